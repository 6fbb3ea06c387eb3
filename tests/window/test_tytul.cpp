#include "okno_fixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QString tytul(int n, QChar znak = u'x') {
    QString t;
    for (int i = 0; i < n; ++i) t += (i % 10 == 0) ? QChar(u'0' + (i / 10) % 10) : znak;
    return t;
}

class MarqueeTest : public OknoTest {
protected:
    QString pokazane() const { return etykieta_tytulu(*okno_)->text(); }
};

TEST_F(MarqueeTest, KrotkiWcalosciDlugiPrzewija) {
    zbuduj(Tryb::normalny);
    bez_odswiezania();
    EXPECT_EQ(odbierz_tytul(tytul(52)), 1);
    EXPECT_EQ(pokazane(), tytul(52));
    EXPECT_EQ(timery_->ile_uzbrojen(Rola::krok_napisu), 0);  // no marquee step
    // 52 characters in 104 UTF-8 bytes: still shown whole.
    const QString polski = QString(52, u'ż');
    EXPECT_EQ(odbierz_tytul(polski), 1);
    EXPECT_EQ(pokazane(), polski);
    EXPECT_EQ(timery_->ile_uzbrojen(Rola::krok_napisu), 0);

    const QString dlugi = tytul(60);
    EXPECT_EQ(odbierz_tytul(dlugi), 1);
    EXPECT_EQ(pokazane(), dlugi.mid(0, 51));
    EXPECT_TRUE(timery_->czeka_co(Rola::krok_napisu));
    // On the real timer, a quarter of a second later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pokazane() == dlugi.mid(1, 51); }, 1000));
    EXPECT_TRUE(timery_->czeka_co(Rola::krok_napisu));
}

// The same long title again: no restart, no jump, no extra step.
TEST_F(MarqueeTest, TenSamDlugiTytulNieZaklocaMarquee) {
    zbuduj(Tryb::normalny);
    bez_odswiezania();
    timery_->wstrzymaj(Rola::krok_napisu);
    const QString dlugi = tytul(60);
    odbierz_tytul(dlugi);
    ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));
    EXPECT_EQ(pokazane(), dlugi.mid(1, 51));
    EXPECT_EQ(odbierz_tytul(dlugi), 0);
    EXPECT_EQ(pokazane(), dlugi.mid(1, 51));
    EXPECT_EQ(timery_->ile_uzbrojen(Rola::krok_napisu), 2);  // the first step's and the second's
    ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));
    EXPECT_EQ(pokazane(), dlugi.mid(2, 51));
}

// The offset outlives a title: a new long title starts where the last one
// stopped, and at or past its end it starts with the wrap.
TEST_F(MarqueeTest, OffsetPrzechodziNaNowyTytul) {
    zbuduj(Tryb::normalny);
    bez_odswiezania();
    timery_->wstrzymaj(Rola::krok_napisu);
    const QString dluzszy = tytul(80, u'w');
    odbierz_tytul(dluzszy);
    for (int i = 0; i < 69; ++i) ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));
    EXPECT_EQ(pokazane(), dluzszy.mid(69, 11) + QLatin1Char(' ') + dluzszy.left(41));  // offset 70 is next

    const QString nowy = tytul(60, u'y');
    odbierz_tytul(nowy);
    EXPECT_EQ(pokazane(), QLatin1Char(' ') + nowy.left(52));
    ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));
    EXPECT_EQ(pokazane(), nowy.mid(0, 51));

    for (int i = 0; i < 6; ++i) ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));  // offset 7 is next
    const QString trzeci = tytul(60, u'z');
    odbierz_tytul(trzeci);
    EXPECT_EQ(pokazane(), trzeci.mid(7, 51));
}

TEST_F(MarqueeTest, DlugiPotemKrotkiLubBrakZatrzymuje) {
    for (const std::optional<QString>& potem : {std::optional<QString>(QStringLiteral("Krótki")),
                                                std::optional<QString>(), std::optional<QString>(QString())}) {
        zbuduj(Tryb::normalny);
        bez_odswiezania();
        timery_->wstrzymaj(Rola::krok_napisu);
        odbierz_tytul(tytul(60));
        ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));
        const int wynik = odbierz_tytul(potem);
        const QString oczekiwane = (potem && !potem->isEmpty()) ? *potem : QStringLiteral("<Brak informacji!>");
        EXPECT_EQ(wynik, (potem && !potem->isEmpty()) ? 1 : 0);
        EXPECT_EQ(pokazane(), oczekiwane);
        EXPECT_FALSE(timery_->czeka_co(Rola::krok_napisu));  // no marquee slice follows
    }
}

// Markup in a title is drawn as its characters: rendered as rich text it
// would lose its tags and be far narrower.
TEST_F(MarqueeTest, ZnacznikiWTytulePokazaneJakoTekst) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    for (const QString& z_html : {QStringLiteral("<b>Ala</b> & <i>kot</i>"), QStringLiteral("<b>Bold</b> & <img src=x>")}) {
        odbierz_tytul(z_html);
        EXPECT_EQ(pokazane(), z_html);
        EXPECT_EQ(etykieta_tytulu(o)->accessibleName(), z_html);
        EXPECT_TRUE(pokazany_doslownie(etykieta_tytulu(o), z_html));
    }
}

// A line break or another control character shows as one space in the
// one-line label, whole or scrolling; the title itself keeps it, and a
// byte-order mark stays a character of the title.
TEST_F(MarqueeTest, ZnakiSterujaceJakoSpacjaZnacznikKolejnosciZostaje) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    const QString krotki = QStringLiteral("Artysta\nUtw\u00f3r\u0000\u0085\tkoniec");
    EXPECT_EQ(odbierz_tytul(krotki), 1);
    EXPECT_EQ(odtwarzanie_->tytul(), krotki);
    EXPECT_EQ(pokazane(), QStringLiteral("Artysta Utw\u00f3r   koniec"));
    EXPECT_EQ(etykieta_tytulu(o)->accessibleName(), pokazane());

    const QString dlugi = QStringLiteral("\r\n") + tytul(58);
    EXPECT_EQ(odbierz_tytul(dlugi), 1);
    EXPECT_TRUE(timery_->czeka_co(Rola::krok_napisu));  // it scrolls
    EXPECT_EQ(pokazane(), QStringLiteral("  ") + tytul(58).left(49));

    const QString z_bom = QString(QChar(0xFEFF)) + QStringLiteral("Piosenka");
    EXPECT_EQ(odbierz_tytul(z_bom), 1);
    EXPECT_EQ(pokazane(), z_bom);
}

// The server holds its answer until the test lets it go: the window is
// built, shown and used meanwhile, and takes the title when it comes.
TEST_F(OknoTest, OknoNieCzekaNaSerwerITytulPrzychodziPozniej) {
    std::atomic<bool> odpowiadaj{false};
    FakeIcyServer serwer([&](const Zadanie&) {
        while (!odpowiadaj) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return stacja(8, blok_metadanych("StreamTitle='Zespół – Żółta łódź';"));
    });
    // A failing check must not leave the server's thread waiting.
    struct Zwolnij {
        std::atomic<bool>& a;
        ~Zwolnij() { a = true; }
    } zwolnij{odpowiadaj};
    k_.url = serwer.url();
    Okno& o = zbuduj(Tryb::normalny);
    // Built while the first request still waits for its answer.
    EXPECT_TRUE(serwer.czekaj_na_polaczenia(1, 5000));
    EXPECT_EQ(etykieta_tytulu(o)->text(), QStringLiteral("<Nie połączony!>"));
    o.show();
    logo(o)->click();
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(etykieta_tytulu(o)->text(), QStringLiteral("<Nie połączony!>"));
    odpowiadaj = true;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return etykieta_tytulu(o)->text() == QStringLiteral("Zespół – Żółta łódź"); }, 5000))
        << etykieta_tytulu(o)->text().toStdString();
    EXPECT_EQ(etykieta_tytulu(o)->accessibleName(), QStringLiteral("Zespół – Żółta łódź"));
}

TEST_F(OknoTest, MilczacySerwerNieZamrazaOkna) {
    Odpowiedz milczy;
    milczy.tryb = Odpowiedz::Tryb::Milczy;
    FakeIcyServer serwer(milczy);
    k_.url = serwer.url();
    Okno& o = zbuduj(Tryb::normalny);
    EXPECT_EQ(etykieta_tytulu(o)->text(), QStringLiteral("<Nie połączony!>"));
    // While the request hangs, the GUI thread's timers keep their time.
    qint64 najgorsze = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer krok;
        krok.start();
        QTest::qWait(50);
        najgorsze = std::max(najgorsze, krok.elapsed() - 50);
    }
    EXPECT_LT(najgorsze, 200);
    logo(o)->click();  // the toggle does not wait for the title
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    // The hung request ends at its 5 s limit as no title.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return etykieta_tytulu(o)->text() == QStringLiteral("<Brak informacji!>"); }, 6000));
}

}  // namespace
