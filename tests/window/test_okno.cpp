#include "build_settings.h"
#include "okno_fixture.h"
#include "przycisk.h"
#include "ramka.h"
#include "wiersze.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Receives what the footer link asks the desktop to open.
class Przegladarka : public QObject {
    Q_OBJECT
public:
    QStringList otwarte;
public slots:
    void otworz(const QUrl& url) { otwarte << url.toString(); }
};

QColor tlo(const QWidget* w) { return w->palette().color(QPalette::Window); }

// ---- modes and layout -------------------------------------------------------

struct WierszTrybu {
    const char* nazwa;
    Tryb tryb;
    const char* tytul;
    QRgb tlo_tytulu;
    bool logo, vu, timery_normalne;
    const char* nazwa_logo;
    const char* opis_skali;
};

using wiersze::PrintTo;

class TrybOknaTest : public OknoTest, public testing::WithParamInterface<WierszTrybu> {};

TEST_P(TrybOknaTest, WidzetyTekstyKoloryITimery) {
    const WierszTrybu& w = GetParam();
    Okno& o = zbuduj(w.tryb);
    EXPECT_EQ(o.windowTitle(), QStringLiteral("Tesmora Player ver." RADIO_VERSION));
    EXPECT_EQ(o.size(), QSize(400, 250));
    EXPECT_EQ(o.minimumSize(), o.maximumSize());
    EXPECT_EQ(o.menuWidget(), nullptr);
    // Normal mode asks for the first title and shows it when it comes; the
    // error modes show their text from the start.
    if (w.timery_normalne) {
        EXPECT_EQ(etykieta_tytulu(o)->text(), QStringLiteral("<Nie połączony!>"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return etykieta_tytulu(o)->text() == QString::fromUtf8(w.tytul); }, 3000))
        << etykieta_tytulu(o)->text().toStdString();
    EXPECT_TRUE(pokazany_doslownie(etykieta_tytulu(o), QString::fromUtf8(w.tytul)));  // "<...>" kept
    // A screen reader reads the text shown, and what the label is for.
    EXPECT_EQ(etykieta_tytulu(o)->accessibleName(), QString::fromUtf8(w.tytul));
    EXPECT_EQ(etykieta_tytulu(o)->accessibleDescription(), QStringLiteral("Aktualnie na antenie"));
    if (logo(o)) {
        EXPECT_EQ(logo(o)->accessibleName(), QString::fromUtf8(w.nazwa_logo));
    }
    EXPECT_EQ(skala(o)->accessibleDescription(), QString::fromUtf8(w.opis_skali));
    EXPECT_EQ(tlo(etykieta_tytulu(o)).rgb(), w.tlo_tytulu);
    EXPECT_EQ(logo(o) != nullptr, w.logo);
    EXPECT_EQ(vu(o) != nullptr, w.vu);
    EXPECT_EQ(skala(o)->value(), 100);
    EXPECT_EQ(odtwarzanie_->glosnosc(), 100);
    // The clock ticks in every mode; no VU step and no marquee step yet.
    EXPECT_TRUE(timery_->zegar_czeka());
    EXPECT_EQ(timery_->ile_uzbrojen(Rola::krok_vu), 0);
    EXPECT_EQ(timery_->ile_uzbrojen(Rola::krok_napisu), 0);
    EXPECT_EQ(timery_->czeka_co(Rola::glosnosc), w.timery_normalne);
    if (w.timery_normalne) {
        // The periodic refresh is armed once its first result is in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return timery_->czeka_co(Rola::tytul); }, 3000));
        EXPECT_EQ(timery_->ile_czeka(), 3);
    } else {
        QTest::qWait(100);
        EXPECT_EQ(timery_->ile_uzbrojen(Rola::tytul), 0);
        EXPECT_EQ(timery_->ile_czeka(), 1);  // the clock alone
    }
    // In the error modes the scale and the logo change nothing.
    if (!w.timery_normalne) {
        skala(o)->setValue(30);
        if (logo(o)) logo(o)->click();
        EXPECT_TRUE(wywolania().empty());
        EXPECT_EQ(etykieta_tytulu(o)->text(), QString::fromUtf8(w.tytul));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tryby, TrybOknaTest,
    testing::Values(WierszTrybu{"normalny", Tryb::normalny, "<Brak informacji!>", 0xFFDAA520, true, true, true,
                                "Włącz radio", ""},
                    WierszTrybu{"bledu", Tryb::bledu, "Brak Internetu!", 0xFFFF4500, true, true, false,
                                "Radio niedostępne: Brak Internetu!", ""},
                    WierszTrybu{"brak_grafiki", Tryb::brak_grafiki, "Brak pliku graficznego!", 0xFFFF4500, false,
                                false, false, "", "Radio niedostępne: Brak pliku graficznego!"}),
    wiersze::nazwa);

// Each periodic task keeps its period (the clock aims at the next minute):
// the tests pick the tasks by their role, and this holds the delays.
TEST_F(OknoTest, OkresyZadanOkna) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    EXPECT_EQ(timery_->zwloka(Rola::tytul), 5000);
    EXPECT_EQ(timery_->zwloka(Rola::glosnosc), 300);
    EXPECT_GT(timery_->zwloka(Rola::zegar), 0);
    EXPECT_LE(timery_->zwloka(Rola::zegar), 60000 + DataPL::kZapas_ms);
    timery_->wstrzymaj(Rola::krok_vu);
    logo(o)->click();
    EXPECT_EQ(timery_->zwloka(Rola::krok_vu), 150);
    timery_->wstrzymaj(Rola::krok_napisu);
    odbierz_tytul(QString(60, u'x'));
    EXPECT_EQ(timery_->zwloka(Rola::krok_napisu), 250);
}

TEST_F(OknoTest, UkladWPikselachIKolory) {
    Okno& o = zbuduj(Tryb::normalny);
    EXPECT_EQ(ramka(o, "frame1")->geometry(), QRect(0, 0, 400, 45));
    EXPECT_EQ(widzet<QWidget>(o, "frame2")->geometry(), QRect(0, 45, 400, 140));
    EXPECT_EQ(ramka(o, "frame3")->geometry(), QRect(0, 185, 400, 65));
    const QPoint g = ramka(o, "frame1")->poczatek_wnetrza();
    const QPoint s = ramka(o, "frame3")->poczatek_wnetrza();
    EXPECT_EQ(etykieta_tytulu(o)->pos(), g + QPoint(5, 2));
    EXPECT_EQ(skala(o)->pos(), QPoint(330, 10));
    EXPECT_EQ(logo(o)->pos(), QPoint(2, 10));
    EXPECT_EQ(logo(o)->size(), QPixmap(k_.plik_logo).size());
    EXPECT_EQ(vu(o)->pos(), s + QPoint(2, 0));
    EXPECT_EQ(etykieta(o, "dzien")->pos(), s + QPoint(142, -5));
    EXPECT_EQ(etykieta(o, "data")->pos(), s + QPoint(152, 18));
    EXPECT_EQ(etykieta(o, "zegar")->pos(), s + QPoint(314, -3));
    // The pictures fit the room the layout leaves them.
    EXPECT_LE(logo(o)->geometry().right(), 330);
    EXPECT_LE(logo(o)->geometry().bottom(), 140);
    EXPECT_LE(vu(o)->geometry().right(), s.x() + 142);
    EXPECT_LE(etykieta(o, "zegar")->geometry().right(), 400);
    EXPECT_EQ(vu(o)->liczba_klatek(), 16);

    EXPECT_EQ(tlo(ramka(o, "frame1")).rgb(), 0xFFADD8E6u);
    EXPECT_EQ(tlo(widzet<QWidget>(o, "frame2")).rgb(), 0xFF40E0D0u);
    EXPECT_EQ(tlo(ramka(o, "frame3")).rgb(), 0xFF40E0D0u);
    EXPECT_EQ(logo(o)->tlo().rgb(), 0xFF40E0D0u);
    EXPECT_EQ(tlo(vu(o)).rgb(), 0xFF40E0D0u);
    for (QLabel* l : {etykieta(o, "dzien"), etykieta(o, "data"), etykieta(o, "zegar")})
        EXPECT_EQ(l->palette().color(QPalette::WindowText).rgb(), 0xFF4682B4u);
    EXPECT_EQ(tlo(etykieta(o, "dzien")).rgb(), 0xFF40E0D0u);
    EXPECT_EQ(tlo(etykieta(o, "zegar")).rgb(), 0xFF00FFFFu);
    EXPECT_EQ(ramka(o, "frame3")->cursor().shape(), Qt::PointingHandCursor);
    // Later widgets lie on top: the VU meter covers what it reaches.
    EXPECT_GT(ramka(o, "frame3")->children().indexOf(vu(o)), ramka(o, "frame3")->children().indexOf(etykieta(o, "zegar")));
}

// The footer as the window opens, on a clock that the test sets: the
// weekday capitalised (a Polish capital too), the date with the month in
// the genitive, the time with a leading zero.
TEST_F(OknoTest, StopkaPokazujeDzienDateIZegar) {
    Konfiguracja z_zegarem;
    z_zegarem.data = DataPL([] { return QDateTime(QDate(2026, 12, 16), QTime(9, 5, 30)); });
    Okno& o = zbuduj(Tryb::bledu, z_zegarem);
    EXPECT_EQ(etykieta(o, "dzien")->text(), QStringLiteral("Środa"));
    EXPECT_EQ(etykieta(o, "data")->text(), QStringLiteral("16. grudnia 2026"));
    EXPECT_EQ(etykieta(o, "zegar")->text(), QStringLiteral("09:05"));
}

TEST_F(OknoTest, ZlyObrazekIKrotkiGifNieKoncza) {
    QTemporaryDir katalog;
    const QString stary = QDir::currentPath();
    QDir::setCurrent(katalog.path());
    QFile zly(k_.plik_logo);
    zly.open(QIODevice::WriteOnly);
    zly.write("not a picture");
    zly.close();
    QImage klatka(20, 10, QImage::Format_RGB32);
    klatka.fill(Qt::red);
    klatka.save(k_.plik1, "GIF");  // one frame only
    Okno& o = zbuduj(Tryb::normalny);
    QDir::setCurrent(stary);
    EXPECT_EQ(vu(o)->liczba_klatek(), 16);
    timery_->wstrzymaj(Rola::krok_vu);
    logo(o)->click();  // plays with blank frames, no crash
    EXPECT_EQ(ile("play"), 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(timery_->uruchom(Rola::krok_vu));
    logo(o)->click();
    EXPECT_EQ(ile("stop"), 1);
}

// ---- web link ----------------------------------------------------------------

TEST_F(OknoTest, StronaOtwieraSieTylkoZPowierzchniRamki) {
    Okno& o = zbuduj(Tryb::normalny);
    o.show();
    Przegladarka przegladarka;
    QDesktopServices::setUrlHandler("http", &przegladarka, "otworz");
    for (QWidget* l : std::initializer_list<QWidget*>{vu(o), etykieta(o, "dzien"), etykieta(o, "data"), etykieta(o, "zegar")})
        QTest::mousePress(l, Qt::LeftButton, {}, l->rect().center());
    EXPECT_TRUE(przegladarka.otwarte.isEmpty());
    QTest::mousePress(ramka(o, "frame3"), Qt::RightButton, {}, QPoint(390, 60));
    EXPECT_TRUE(przegladarka.otwarte.isEmpty());
    QTest::mousePress(ramka(o, "frame3"), Qt::LeftButton, {}, QPoint(390, 60));  // bare background
    QTest::mousePress(ramka(o, "frame3"), Qt::LeftButton, {}, QPoint(100, 3));   // caption
    EXPECT_EQ(przegladarka.otwarte, QStringList({"http://" + k_.www, "http://" + k_.www}));
    QDesktopServices::unsetUrlHandler("http");
}

// ---- closing and menu -----------------------------------------------------------

TEST_F(OknoTest, AnulujZostawiaTimeryOkKonczyProgram) {
    Okno& o = zbuduj(Tryb::normalny);
    logo(o)->click();
    QSignalSpy koniec(&o, &Okno::koniec_programu);
    {
        OdpowiedzNaPytanie odp(QMessageBox::Cancel);
        o.zamkniecie();
        EXPECT_EQ(odp.tytul, QStringLiteral("Zakończenie programu!"));
        EXPECT_EQ(odp.tekst, QStringLiteral("Czy chcesz zamknąć program?"));
    }
    EXPECT_EQ(koniec.count(), 0);
    // Still playing: the VU meter, the volume poll and the clock go on.
    EXPECT_TRUE(timery_->czeka_co(Rola::krok_vu));
    EXPECT_TRUE(timery_->czeka_co(Rola::glosnosc));
    EXPECT_TRUE(timery_->zegar_czeka());
    {
        OdpowiedzNaPytanie odp(QMessageBox::Ok);
        o.zamkniecie();
    }
    EXPECT_EQ(koniec.count(), 1);
    EXPECT_EQ(timery_->ile_czeka(), 0);
}

TEST_F(OknoTest, MenuZRekordemTestowym) {
    Konfiguracja z_menu;
    z_menu.CZY_MENU = 1;
    Okno& o = zbuduj(Tryb::bledu, z_menu);
    auto* pasek = qobject_cast<QMenuBar*>(o.menuWidget());
    ASSERT_NE(pasek, nullptr);
    EXPECT_EQ(o.centralWidget()->size(), QSize(400, 250));
    ASSERT_EQ(pasek->actions().size(), 1);
    QMenu* program = pasek->actions().first()->menu();
    EXPECT_EQ(pasek->actions().first()->text(), QStringLiteral("&Program"));
    const QList<QAction*> pozycje = program->actions();
    ASSERT_EQ(pozycje.size(), 3);
    EXPECT_EQ(pozycje[0]->text(), QStringLiteral("Info o programie"));
    EXPECT_TRUE(pozycje[1]->isSeparator());
    EXPECT_EQ(pozycje[2]->text(), QStringLiteral("Wyjście z programu"));
    {
        OdpowiedzNaPytanie odp(QMessageBox::Ok);
        pozycje[0]->trigger();
        EXPECT_EQ(odp.tytul, QStringLiteral("Tesmora"));
        EXPECT_EQ(odp.tekst, QStringLiteral("Tesmora Player ver." RADIO_VERSION));
    }
    QSignalSpy koniec(&o, &Okno::koniec_programu);
    pozycje[2]->trigger();  // no question asked
    EXPECT_EQ(koniec.count(), 1);
}

// Both ways out, the menu's exit and the confirmed question, end through the
// same shutdown: while the station holds a title request unanswered, the
// request is cut short and every timer stops, and neither way waits on it.
enum class Wyjscie { z_menu, pytaniem };

void PrintTo(Wyjscie w, std::ostream* os) { *os << (w == Wyjscie::z_menu ? "z_menu" : "pytaniem"); }

class WyjscieTest : public OknoTest, public testing::WithParamInterface<Wyjscie> {};

TEST_P(WyjscieTest, KonczyOdRazuIPrzerywaZawieszoneZapytanie) {
    Odpowiedz milczy;
    milczy.tryb = Odpowiedz::Tryb::Milczy;
    FakeIcyServer serwer(milczy);
    k_.url = serwer.url();
    Konfiguracja z_menu;
    z_menu.CZY_MENU = 1;
    Okno& o = zbuduj(Tryb::normalny, z_menu);
    ASSERT_TRUE(serwer.czekaj_na_polaczenia(1, 5000));  // the first title request hangs
    logo(o)->click();                               // plays: the watch and the VU meter run
    ASSERT_TRUE(odtwarzanie_->czy_gra());
    QSignalSpy koniec(&o, &Okno::koniec_programu);
    if (GetParam() == Wyjscie::z_menu) {
        auto* pasek = qobject_cast<QMenuBar*>(o.menuWidget());
        ASSERT_NE(pasek, nullptr);
        pasek->actions().first()->menu()->actions().last()->trigger();  // no question asked
    } else {
        OdpowiedzNaPytanie odp(QMessageBox::Ok);
        o.zamkniecie();
    }
    EXPECT_EQ(koniec.count(), 1);
    EXPECT_TRUE(o.isHidden());
    EXPECT_EQ(timery_->ile_czeka(), 0);
    // The request's own limit is 5 s; cut short, its connection is over at once.
    EXPECT_TRUE(serwer.czekaj_na_koniec(1, 3000));
}

INSTANTIATE_TEST_SUITE_P(Drogi, WyjscieTest, testing::Values(Wyjscie::z_menu, Wyjscie::pytaniem),
                         [](const auto& p) { return p.param == Wyjscie::z_menu ? "z_menu" : "pytaniem"; });

TEST_F(OknoTest, IkonaZKataloguProgramu) {
    Okno& o = zbuduj(Tryb::bledu);
    o.dodaj_ikone();
    ASSERT_FALSE(o.windowIcon().isNull());
    EXPECT_TRUE(o.windowIcon().availableSizes().contains(QSize(16, 16)));
}

}  // namespace


namespace {

// Every text role's font, stand-ins included, has the Polish letters.
TEST_F(OknoTest, CzcionkiMajaPolskieLitery) {
    Okno& o = zbuduj(Tryb::normalny);
    const QString litery = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    for (QWidget* w : std::initializer_list<QWidget*>{etykieta_tytulu(o), ramka(o, "frame1"), ramka(o, "frame3"), etykieta(o, "dzien"), etykieta(o, "data"),
                                                      etykieta(o, "zegar")}) {
        const QFontMetrics fm(w->font());
        for (QChar c : litery) EXPECT_TRUE(fm.inFont(c)) << w->font().family().toStdString() << " lacks " << QString(c).toStdString();
    }
}

}  // namespace

#include "test_okno.moc"
