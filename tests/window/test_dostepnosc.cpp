// What a screen reader and a keyboard user meet in the window: accessible
// names, states and events, Tab and the keys of each control, the title's
// copy menu and the toolkit's Polish texts.
#include "okno_fixture.h"
#include "powiadomienie.h"
#include "tlumaczenie.h"
#include "wiersze.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSlider>
#include <QTranslator>

#include <set>

namespace {

// One accessibility event cut down to what the tests count. The object pointer is compared and not
// followed, so an entry may outlast its widget.
struct Zdarzenie {
    QObject* obiekt;
    QAccessible::Event typ;
};
// A global, because Qt takes the update handler as a plain function pointer with no room for
// context. The counts add up until the list is cleared, so a test clears it after building the
// window and just before the action it measures.
std::vector<Zdarzenie> g_zdarzenia;
// Copies the two fields out during the call, as the event belongs to whoever raised it. The
// handler that was installed before is not called from here.
void zapisz(QAccessibleEvent* e) { g_zdarzenia.push_back({e->object(), e->type()}); }

// Adds to the window fixture a recorder of accessibility events, installed for the length of one
// test, and the key helpers.
class DostepnoscTest : public OknoTest {
protected:
    void SetUp() override {
        OknoTest::SetUp();
        g_zdarzenia.clear();
        poprzedni_ = QAccessible::installUpdateHandler(zapisz);
    }
    // Runs after a failed ASSERT too. The earlier handler comes back so that other tests of this
    // binary record nothing, and a menu left open by a test that ended early is closed, since an
    // open popup would take the next test's input.
    void TearDown() override {
        QAccessible::installUpdateHandler(poprzedni_);
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    }

    // Matches the exact object, so events of a child or a parent widget are not counted. The cast
    // gives the int that the expectations compare with.
    int ile_zdarzen(QObject* obiekt, QAccessible::Event typ) const {
        return static_cast<int>(std::count_if(g_zdarzenia.begin(), g_zdarzenia.end(), [&](const Zdarzenie& z) {
            return z.obiekt == obiekt && z.typ == typ;
        }));
    }
    // Qt caches and owns the interface: a test may keep the pointer while the widget lives, but
    // must not delete it. The result may be null, so the tests assert it first.
    static QAccessibleInterface* dostep(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

    // Shows the window and makes it the active one, as keys need.
    void pokaz(Okno& o) {
        o.show();
        o.activateWindow();
        // A fatal failure here leaves this helper alone; the test's own body goes on to its next
        // line.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&o));
    }
    void klawisz(Okno& o, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // The key goes to the native window and not to a widget, so Qt routes it through shortcuts
        // and the current focus as it would a real press. The native window must exist by then, so
        // call pokaz first.
        QTest::keyClick(o.windowHandle(), k, m);
    }

    QAccessible::UpdateHandler poprzedni_ = nullptr;
};

// Qt raises accessibility events only while assistive technology listens:
// on a desktop with an accessibility bus (tests/a11y runs these tests there
// with RADIO_A11Y_BUS set), never off screen.
bool zdarzenia_wlaczone() {
    // Answers at once off screen, where the wait below could end only by running out its five
    // seconds.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    // The bridge is switched on from the event loop some time after the start, so one look is not
    // enough; the wait keeps the loop turning.
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
}

// A macro, since FAIL and GTEST_SKIP return from the function they stand in and must therefore end
// the test's own body. The break leaves the one-pass loop when events are on. With RADIO_A11Y_BUS
// set, a missing bridge is a failure and not a skip, so a run meant to check events can't pass by
// skipping them all.
#define WYMAGA_ZDARZEN()                                                                  \
    do {                                                                                  \
        if (zdarzenia_wlaczone()) break;                                                  \
        if (qEnvironmentVariableIsSet("RADIO_A11Y_BUS")) FAIL() << "the bridge is not on"; \
        GTEST_SKIP() << "no accessibility bus: Qt raises no events";                      \
    } while (false)

// 73 characters with Polish letters and a dash, long enough to set the marquee going.
QString dlugi_tytul() {
    return QStringLiteral("Łódzcy Skrzypkowie – Żółta łódź i ćma na ścianie, wersja rozszerzona 2026");
}

// ---- the title label -----------------------------------------------------------

TEST_F(DostepnoscTest, EtykietaPodajeCalyTytulNieWycinek) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    EtykietaTytulu* l = etykieta_tytulu(o);
    QAccessibleInterface* a = dostep(l);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Aktualnie na antenie"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("<Brak informacji!>"));

    const QString dlugi = dlugi_tytul();
    ASSERT_GT(dlugi.size(), 52);
    // Must come before the title arrives: the step that the title arms then waits for uruchom, and
    // the test decides when the text moves.
    timery_->wstrzymaj(Rola::krok_napisu);
    odbierz_tytul(dlugi);
    // The marquee moves on for ten steps: the name stays whole.
    std::set<QString> pokazane{l->text()};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));
        pokazane.insert(l->text());
        EXPECT_EQ(a->text(QAccessible::Name), dlugi);
    }
    // Proves that the shown text did change while the name stayed whole. The set starts with the
    // first text and could reach 11 after ten steps; four different ones are enough, as a step
    // need not give a new text.
    EXPECT_GE(pokazane.size(), 4u);
    odbierz_tytul(QStringLiteral("Krótki"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Krótki"));
    odbierz_tytul(std::nullopt);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("<Brak informacji!>"));
}

TEST_F(DostepnoscTest, NowyTytulOglaszanyRazNieNaKazdymKrokuMarquee) {
    WYMAGA_ZDARZEN();
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    EtykietaTytulu* l = etykieta_tytulu(o);
    timery_->wstrzymaj(Rola::krok_napisu);
    // Drops the events of the construction and of the first title answer, which would otherwise be
    // in the counts below.
    g_zdarzenia.clear();
    const QString dlugi = dlugi_tytul();
    odbierz_tytul(dlugi);
    // The count is not reset from here on: 1 for the long title, still 1 after four steps and
    // after the same title again, 2 with the short title, 3 when there is none.
    EXPECT_EQ(ile_zdarzen(l, QAccessible::NameChanged), 1);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));  // four marquee steps
    EXPECT_EQ(ile_zdarzen(l, QAccessible::NameChanged), 1);
    // The marquee rewrites the label's text at each step, and a text event from it would make a
    // screen reader talk without end.
    EXPECT_EQ(ile_zdarzen(l, QAccessible::TextUpdated), 0);
    // The same title again tells nothing; a short one and no title are
    // told once each.
    odbierz_tytul(dlugi);
    EXPECT_EQ(ile_zdarzen(l, QAccessible::NameChanged), 1);
    odbierz_tytul(QStringLiteral("Krótki"));
    EXPECT_EQ(ile_zdarzen(l, QAccessible::NameChanged), 2);
    odbierz_tytul(std::nullopt);
    EXPECT_EQ(ile_zdarzen(l, QAccessible::NameChanged), 3);
}

TEST_F(DostepnoscTest, PrzelaczenieISkalaZglaszajaZmiany) {
    WYMAGA_ZDARZEN();
    Okno& o = zbuduj(Tryb::normalny);
    g_zdarzenia.clear();
    logo(o)->click();
    EXPECT_EQ(ile_zdarzen(logo(o), QAccessible::NameChanged), 1);
    // At least one and not exactly one: the click changes more than one state of the button, and
    // how they are grouped into events is left open.
    EXPECT_GE(ile_zdarzen(logo(o), QAccessible::StateChanged), 1);
    // The scale starts at 100, so 37 is a real change; setting the value it already has would
    // raise nothing.
    skala(o)->setValue(37);
    EXPECT_EQ(ile_zdarzen(skala(o), QAccessible::ValueChanged), 1);
}

// ---- what a screen reader says by itself ---------------------------------------------

TEST_F(DostepnoscTest, PowiadomienieMowiTytulIPrzelaczenieTylkoGdyOknoAktywne) {
    Okno& o = zbuduj(Tryb::normalny);
    pokaz(o);
    bez_odswiezania();
    auto* p = o.findChild<Powiadomienie*>();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(dostep(p), nullptr);
    EXPECT_EQ(dostep(p)->role(), QAccessible::Notification);
    // The widget counts as visible for a screen reader while its empty geometry leaves nothing to
    // draw.
    EXPECT_TRUE(p->geometry().isEmpty());  // nothing for the eye
    // Both halves matter: the notification keeps its last name, so the text alone would not show
    // that it is still up.
    const auto mowi = [&](const QString& tekst) { return p->isVisible() && p->accessibleName() == tekst; };

    odbierz_tytul(QStringLiteral("Zespół – Utwór"));
    EXPECT_TRUE(mowi(QStringLiteral("Na antenie: Zespół – Utwór")));
    // "Where am I" on the logo button tells the title on air.
    EXPECT_EQ(logo(o)->accessibleDescription(), QStringLiteral("Na antenie: Zespół – Utwór"));
    logo(o)->click();
    EXPECT_TRUE(mowi(QStringLiteral("Radio włączone")));
    logo(o)->click();
    EXPECT_TRUE(mowi(QStringLiteral("Radio wyłączone")));
    odbierz_tytul(std::nullopt);
    EXPECT_TRUE(mowi(QStringLiteral("Na antenie: brak informacji")));
    EXPECT_EQ(logo(o)->accessibleDescription(), QStringLiteral("Na antenie: brak informacji"));

    // Another window is active: nothing is said, the description follows.
    QWidget inne;
    inne.show();
    inne.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&inne));
    // Neither this title nor the click may be spoken. The proof is that the notification still
    // holds the text from before the other window became active, while the button's description
    // has moved on to the new title.
    odbierz_tytul(QStringLiteral("Inny – Tytuł"));
    logo(o)->click();
    EXPECT_TRUE(mowi(QStringLiteral("Na antenie: brak informacji")));
    EXPECT_EQ(logo(o)->accessibleDescription(), QStringLiteral("Na antenie: Inny – Tytuł"));
}

TEST_F(DostepnoscTest, PowiadomienieRazNaTytulNieNaKrokachMarquee) {
    WYMAGA_ZDARZEN();
    Okno& o = zbuduj(Tryb::normalny);
    pokaz(o);
    bez_odswiezania();
    auto* p = o.findChild<Powiadomienie*>();
    ASSERT_NE(p, nullptr);
    timery_->wstrzymaj(Rola::krok_napisu);
    g_zdarzenia.clear();
    odbierz_tytul(dlugi_tytul());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));  // four marquee steps
    odbierz_tytul(dlugi_tytul());
    // An announcement is made by showing the notification, so the shows are what is counted: one
    // for the title, none for the four steps or for the repeated title.
    EXPECT_EQ(ile_zdarzen(p, QAccessible::ObjectShow), 1);
}

TEST_F(DostepnoscTest, KopiowaniePotwierdzoneIFokusWracaDoKontrolki) {
    Okno& o = zbuduj(Tryb::normalny);
    pokaz(o);
    bez_odswiezania();
    odbierz_tytul(QStringLiteral("Zespół – Utwór"));
    auto* p = o.findChild<Powiadomienie*>();
    ASSERT_NE(p, nullptr);
    // Moves the focus off the logo button, where it starts, so that finding it on the scale at the
    // end means it came back and did not merely fall to the default.
    klawisz(o, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), skala(o));
    g_zdarzenia.clear();
    // Opened from the keyboard, the menu has its first entry active already, and that is the one
    // triggered below.
    klawisz(o, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->activeAction()->trigger();
    menu->close();
    // The confirmation comes through the event loop after the menu has closed, so it is waited for
    // and not read at once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return p->isVisible() && p->accessibleName() == QStringLiteral("Skopiowano tytuł"); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), skala(o));
    // A screen reader is told where the focus is once the menu has gone.
    if (QAccessible::isActive()) {
        // Checked only with a listener present; the rest of the test holds without one, so it is
        // not skipped as a whole.
        EXPECT_GE(ile_zdarzen(skala(o), QAccessible::Focus), 1);
    }
}

// ---- the logo button and the volume scale ------------------------------------------

TEST_F(DostepnoscTest, PrzyciskMowiCoZrobiNacisniecieISkalaPodajeWartosc) {
    Okno& o = zbuduj(Tryb::normalny);
    QAccessibleInterface* a = dostep(logo(o));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    // The name tells what the next press will do and the checked state tells what is on now, so
    // the two change together: off is "Włącz radio" and unchecked, on is "Wyłącz radio" and
    // checked.
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Włącz radio"));
    EXPECT_TRUE(a->state().checkable);
    EXPECT_FALSE(a->state().checked);
    EXPECT_TRUE(a->state().focusable);

    logo(o)->click();
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Wyłącz radio"));
    EXPECT_TRUE(a->state().checked);
    EXPECT_TRUE(a->state().pressed);

    // The press action of assistive technology is a click.
    QAccessibleActionInterface* akcje = a->actionInterface();
    ASSERT_NE(akcje, nullptr);
    ASSERT_TRUE(akcje->actionNames().contains(QAccessibleActionInterface::pressAction()));
    akcje->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Włącz radio"));
    EXPECT_FALSE(a->state().checked);

    QAccessibleInterface* s = dostep(skala(o));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->valueInterface(), nullptr);
    EXPECT_EQ(s->text(QAccessible::Name), QStringLiteral("Głośność"));
    EXPECT_EQ(s->valueInterface()->currentValue().toInt(), 100);
    EXPECT_EQ(s->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(s->valueInterface()->maximumValue().toInt(), 100);
    skala(o)->setValue(37);
    EXPECT_EQ(s->valueInterface()->currentValue().toInt(), 37);
}

TEST_F(DostepnoscTest, SkalaMaNazweWPrzegladzieOknaNiewidocznaDlaOka) {
    Okno& o = zbuduj(Tryb::normalny);
    pokaz(o);
    // A screen reader's review of the window reads labels by place: one
    // named like the scale lies beneath it, as large, without text.
    QLabel* podpis = nullptr;
    // Only labels are searched, so the scale, which has the same accessible name, can't be taken
    // for its own caption.
    for (auto* l : widzet<QWidget>(o, "frame2")->findChildren<QLabel*>())
        if (l->accessibleName() == QStringLiteral("Głośność")) podpis = l;
    ASSERT_NE(podpis, nullptr);
    EXPECT_EQ(podpis->geometry(), skala(o)->geometry());
    EXPECT_TRUE(podpis->text().isEmpty());
    EXPECT_TRUE(podpis->isVisible());
    // Taken with the label shown and compared with a picture after hiding it: equal pictures mean
    // that the label adds no pixel.
    const QImage z_podpisem = widzet<QWidget>(o, "frame2")->grab().toImage();
    podpis->hide();
    EXPECT_EQ(widzet<QWidget>(o, "frame2")->grab().toImage(), z_podpisem);
}

// ---- keyboard ----------------------------------------------------------------------

TEST_F(DostepnoscTest, TabPrzechodziMiedzyPrzyciskiemASkalaIFokusWidac) {
    Okno& o = zbuduj(Tryb::normalny);
    pokaz(o);
    EXPECT_EQ(QApplication::focusWidget(), logo(o));
    EXPECT_FALSE(logo(o)->czy_widac_fokus());  // not before the keyboard is used
    // Both pictures are taken before the first Tab. The button has the focus already but doesn't
    // show it yet, so this is its look without the frame.
    const QImage logo_bez = logo(o)->grab().toImage();
    const QImage suwak_bez = skala(o)->grab().toImage();

    klawisz(o, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), skala(o));
    EXPECT_NE(skala(o)->grab().toImage(), suwak_bez);  // its focus look
    // There are two stops, so the second Tab comes round to the button again.
    klawisz(o, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), logo(o));
    EXPECT_TRUE(logo(o)->czy_widac_fokus());
    EXPECT_NE(logo(o)->grab().toImage(), logo_bez);  // its focus frame
    // Shift+Tab reaches a program either as Backtab or as Tab with Shift, depending on the
    // platform; both must go backwards.
    klawisz(o, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), skala(o));
    EXPECT_NE(skala(o)->grab().toImage(), suwak_bez);
    klawisz(o, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), logo(o));
}

TEST_F(DostepnoscTest, SpacjaIEnterPrzelaczajaRadio) {
    Okno& o = zbuduj(Tryb::normalny);
    pokaz(o);
    ASSERT_EQ(QApplication::focusWidget(), logo(o));
    // The Enter of the numeric keypad is a key of its own and carries the keypad modifier, unlike
    // Return.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> klawisze[] = {
        {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    int gra = 0;
    for (const auto& [k, m] : klawisze) {
        klawisz(o, k, m);
        gra = 1 - gra;
        EXPECT_EQ(odtwarzanie_->czy_gra(), gra == 1) << QKeySequence(k).toString().toStdString();
        EXPECT_EQ(logo(o)->accessibleName(), gra ? QStringLiteral("Wyłącz radio") : QStringLiteral("Włącz radio"));
        // libVLC's thread keeps only the newest word: each key's is let through first.
        gra_->dogon();
    }
    // The three keys turn the radio on, off and on again, which makes two plays and one stop.
    EXPECT_EQ(ile("play"), 2);
    EXPECT_EQ(ile("stop"), 1);
}

// One row: the name for the test's title, the key, the volume before it and the volume expected
// after it.
struct KlawiszSkali {
    const char* nazwa;
    Qt::Key klawisz;
    int od, wynik;
};

using wiersze::PrintTo;

class SkalaKlawiszeTest : public DostepnoscTest, public testing::WithParamInterface<KlawiszSkali> {};

TEST_P(SkalaKlawiszeTest, KlawiszPrzesuwaGlosnosc) {
    const KlawiszSkali& w = GetParam();
    Okno& o = zbuduj(Tryb::normalny);
    pokaz(o);
    skala(o)->setValue(w.od);
    klawisz(o, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), skala(o));
    // Forgets the volume call made by setValue above, so that only the key's own calls are
    // counted.
    wyczysc();
    klawisz(o, w.klawisz);
    EXPECT_EQ(skala(o)->value(), w.wynik);
    EXPECT_EQ(odtwarzanie_->glosnosc(), w.wynik);
    // Applied at once, and silent: the stop that the move re-issues changes nothing and is not sent.
    EXPECT_EQ(ile("volume " + std::to_string(kVLC::krzywa(w.wynik))), w.od == w.wynik ? 0 : 1);
    EXPECT_EQ(ile("stop"), 0);
}

// Arrows move by 1 and the page keys by 10. Home goes to 100 and End to 0, although Qt's own
// slider takes Home to its minimum. The last two rows press against the ends of the range.
INSTANTIATE_TEST_SUITE_P(Klawisze, SkalaKlawiszeTest,
                         testing::Values(KlawiszSkali{"gora", Qt::Key_Up, 50, 51},
                                         KlawiszSkali{"dol", Qt::Key_Down, 50, 49},
                                         KlawiszSkali{"prawo", Qt::Key_Right, 50, 51},
                                         KlawiszSkali{"lewo", Qt::Key_Left, 50, 49},
                                         KlawiszSkali{"strona_w_gore", Qt::Key_PageUp, 50, 60},
                                         KlawiszSkali{"strona_w_dol", Qt::Key_PageDown, 50, 40},
                                         KlawiszSkali{"home_na_gore", Qt::Key_Home, 50, 100},
                                         KlawiszSkali{"end_na_dol", Qt::Key_End, 50, 0},
                                         KlawiszSkali{"gora_przy_100", Qt::Key_Up, 100, 100},
                                         KlawiszSkali{"dol_przy_0", Qt::Key_Down, 0, 0}),
                         wiersze::nazwa);

TEST_F(DostepnoscTest, CtrlQPytaJakZamkniecieOkna) {
    // The second mode builds a window without playback, which must ask the same question. Each
    // zbuduj destroys the window before it, so the spy is made anew for each one.
    for (Tryb tryb : {Tryb::normalny, Tryb::brak_grafiki}) {
        Okno& o = zbuduj(tryb);
        pokaz(o);
        QSignalSpy koniec(&o, &Okno::koniec_programu);
        {
            // Set up before the key, because the question holds klawisz in its own event loop
            // until it is answered. If no box appears, the title and text stay empty and the
            // checks below fail.
            OdpowiedzNaPytanie odp(QMessageBox::Cancel);
            klawisz(o, Qt::Key_Q, Qt::ControlModifier);
            EXPECT_EQ(odp.tytul, QStringLiteral("Zakończenie programu!"));
            EXPECT_EQ(odp.tekst, QStringLiteral("Czy chcesz zamknąć program?"));
        }
        EXPECT_EQ(koniec.count(), 0);
        EXPECT_TRUE(o.isVisible());
        // The box took the activation, and the next key needs the window active again.
        pokaz(o);
        {
            OdpowiedzNaPytanie odp(QMessageBox::Ok);
            klawisz(o, Qt::Key_Q, Qt::ControlModifier);
            EXPECT_EQ(odp.tytul, QStringLiteral("Zakończenie programu!"));
        }
        EXPECT_EQ(koniec.count(), 1);
    }
}

// ---- copying the title ---------------------------------------------------------------

enum class Stan { nie_polaczony, brak_informacji, krotki, dlugi, blad };
// The test treats every way but prawy_klik as a keyboard one, and expects the menu to open with
// its first entry active.
enum class Jak { prawy_klik, klawisz_menu, shift_f10, zadanie_menu };

struct WierszMenu {
    const char* nazwa;
    Stan stan;
    Jak jak;
};

class MenuTytuluTest : public DostepnoscTest, public testing::WithParamInterface<WierszMenu> {};

TEST_P(MenuTytuluTest, KopiujTytulTylkoGdyJestTytul) {
    const WierszMenu& w = GetParam();
    // Before the first answer the label says it is not connected.
    std::optional<FakeIcyServer> milczy;
    // A server that accepts and never answers keeps the first request pending, and with it the
    // label's first text. The address has to be in place before zbuduj, as the playback is built
    // from k_.
    if (w.stan == Stan::nie_polaczony) {
        Odpowiedz cisza;
        cisza.tryb = Odpowiedz::Tryb::Milczy;
        milczy.emplace(cisza);
        k_.url = milczy->url();
    }
    Okno& o = zbuduj(w.stan == Stan::blad ? Tryb::bledu : Tryb::normalny);
    timery_->wstrzymaj(Rola::krok_napisu);  // the marquee steps when the test says
    pokaz(o);
    // Left out for the silent server: the helper waits for the first request to end, which does
    // not happen there.
    if (w.stan != Stan::nie_polaczony && w.stan != Stan::blad) bez_odswiezania();
    QString tytul;
    if (w.stan == Stan::krotki) tytul = QStringLiteral("Zespół – Utwór");
    if (w.stan == Stan::dlugi) tytul = dlugi_tytul();
    // An empty title stands for every state without one, and picks the branch further down.
    if (!tytul.isEmpty()) odbierz_tytul(tytul);
    if (w.stan == Stan::nie_polaczony) {
        ASSERT_EQ(etykieta_tytulu(o)->text(), QStringLiteral("<Nie połączony!>"));
    }
    // A marker: finding it afterwards shows that nothing was copied, and a successful copy has to
    // replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("poprzednia zawartość"));

    if (w.jak == Jak::prawy_klik) {
        // Through the window, as the pointer's press comes.
        const QPoint na_tytule = etykieta_tytulu(o)->mapTo(&o, etykieta_tytulu(o)->rect().center());
        QTest::mouseClick(o.windowHandle(), Qt::RightButton, {}, na_tytule);
    } else if (w.jak == Jak::zadanie_menu) {
        // A platform's own context-menu request from the keyboard, with the
        // focus on the volume scale.
        skala(o)->setFocus(Qt::TabFocusReason);
        const QPoint srodek = skala(o)->rect().center();
        QContextMenuEvent menu_klawisz(QContextMenuEvent::Keyboard, srodek, skala(o)->mapToGlobal(srodek));
        QApplication::sendEvent(skala(o), &menu_klawisz);
    } else {
        // The focus is on the logo button here, so the title's menu must open from a control other
        // than the label it belongs to.
        klawisz(o, w.jak == Jak::klawisz_menu ? Qt::Key_Menu : Qt::Key_F10,
                w.jak == Jak::klawisz_menu ? Qt::NoModifier : Qt::ShiftModifier);
    }
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (w.stan == Stan::blad) {
        EXPECT_EQ(menu, nullptr);  // no radio, no menu
        return;
    }
    ASSERT_NE(menu, nullptr);
    if (tytul.isEmpty()) {
        // Every station has the menu; without a title nothing in it copies.
        EXPECT_FALSE(odtwarzanie_->czy_jest_tytul());
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Ostatnio grane"));
        if (w.jak != Jak::prawy_klik) {
            // The keys reach the disabled entry, which a screen reader then
            // reads; it opens nothing and chooses nothing.
            EXPECT_EQ(menu->activeAction(), menu->actions().first());
            for (const Qt::Key k : {Qt::Key_Right, Qt::Key_Return}) {
                // Sent straight to the menu, which is a popup with a window of its own; klawisz
                // would address the main window.
                QKeyEvent nacisniety(QEvent::KeyPress, k, Qt::NoModifier);
                QApplication::sendEvent(menu, &nacisniety);
                EXPECT_EQ(QApplication::activePopupWidget(), menu);
            }
        }
        // Triggers each entry whether enabled or not; Qt ignores the trigger of a disabled one.
        // The clipboard must keep its marker either way.
        for (QAction* a : menu->actions()) a->trigger();
        menu->close();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("poprzednia zawartość"));
        return;
    }
    ASSERT_EQ(menu->actions().size(), 3);  // "Kopiuj tytuł", "Ostatnio grane", "Wyłącz radio za"
    QAction* kopiuj = menu->actions().first();
    EXPECT_EQ(kopiuj->text(), QStringLiteral("Kopiuj tytuł"));
    if (w.jak != Jak::prawy_klik) {
        EXPECT_EQ(menu->activeAction(), kopiuj);  // Enter chooses it
    }
    if (w.stan == Stan::dlugi) {
        // Moves the shown text on before the copy, so that taking it from the label instead of the
        // title would show: all 73 characters are expected.
        ASSERT_TRUE(timery_->uruchom(Rola::krok_napisu));  // the marquee has moved on
    }
    kopiuj->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tytul);
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, MenuTytuluTest,
    testing::Values(WierszMenu{"dlugi_prawy_klik", Stan::dlugi, Jak::prawy_klik},
                    WierszMenu{"krotki_prawy_klik", Stan::krotki, Jak::prawy_klik},
                    WierszMenu{"dlugi_klawisz_menu", Stan::dlugi, Jak::klawisz_menu},
                    WierszMenu{"krotki_shift_f10", Stan::krotki, Jak::shift_f10},
                    WierszMenu{"krotki_zadanie_menu", Stan::krotki, Jak::zadanie_menu},
                    WierszMenu{"nie_polaczony", Stan::nie_polaczony, Jak::prawy_klik},
                    WierszMenu{"brak_informacji", Stan::brak_informacji, Jak::prawy_klik},
                    WierszMenu{"brak_informacji_klawisz", Stan::brak_informacji, Jak::klawisz_menu},
                    WierszMenu{"brak_informacji_zadanie", Stan::brak_informacji, Jak::zadanie_menu},
                    WierszMenu{"tekst_bledu", Stan::blad, Jak::prawy_klik}),
    wiersze::nazwa);

// ---- the toolkit's Polish texts --------------------------------------------------------

TEST_F(OknoTest, PytanieMaPrzyciskiOkIAnuluj) {
    ASSERT_TRUE(zaladuj_tlumaczenie_qt(*qApp)) << "qtbase_pl.qm not found";
    // The other tests of this binary keep the toolkit's own texts.
    struct Usun {
        // Runs on every way out of the test, a failed check included. It finds the translators as
        // children of the application, and removes each before deleting it so that the application
        // doesn't keep a pointer to it.
        ~Usun() {
            for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
                QCoreApplication::removeTranslator(t);
                delete t;
            }
        }
    } usun;
    Okno& o = zbuduj(Tryb::bledu);
    QStringList napisy;
    // Armed before zamkniecie, which does not return until the box is answered. The texts are read
    // while the box is open; without a box the list stays empty and the comparison fails.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* b : box->buttons()) napisy << b->text();
        box->button(QMessageBox::Cancel)->click();
    });
    o.zamkniecie();
    // The order of the buttons follows the platform's style, so the texts are compared sorted.
    napisy.sort();
    EXPECT_EQ(napisy, QStringList({QStringLiteral("Anuluj"), QStringLiteral("OK")}));
}

}  // namespace
