// The title's menu as a listener meets it: what it offers in each state,
// the titles shown lately and the sleep timer's choices, and what is said
// once it has closed. Over a recording libVLC table and a wall clock of the
// test's own; the radio plays through `ustaw_gre`, which asks for no title:
// the test alone gives the titles.
#include "menu_tytulu.h"
#include "odtwarzanie_na_nagraniu.h"
#include "powiadomienie.h"
#include "qstring_print.h"
#include "spiker.h"
#include "wiersze.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

ChwilaScienna o(int godzina, int minuta) { return OdtwarzanieNaNagraniu::o(godzina, minuta); }

// A menu's entries as a sighted listener reads them: the text ("—" for a
// separator), with "(nieaktywne)" after a disabled one.
QStringList pozycje(const QMenu* menu) {
    QStringList w;
    for (const QAction* a : menu->actions()) {
        QString t = a->isSeparator() ? QStringLiteral("—") : a->text();
        if (!a->isEnabled()) t += QStringLiteral(" (nieaktywne)");
        w << t;
    }
    return w;
}

QMenu* podmenu(const QMenu* menu, const QString& tekst) {
    for (const QAction* a : menu->actions())
        if (a->text() == tekst) return a->menu();
    return nullptr;
}

QAction* pozycja(const QMenu* menu, const QString& tekst) {
    for (QAction* a : menu->actions())
        if (a->text() == tekst) return a;
    return nullptr;
}

class MenuWieczoremTest : public testing::Test {
protected:
    void SetUp() override {
        okno_.resize(400, 250);
        przycisk_ = new QPushButton(&okno_);
        spiker_ = std::make_unique<Spiker>(odtwarzanie_, &okno_, przycisk_);
        menu_ = std::make_unique<MenuTytulu>(odtwarzanie_, *spiker_, &okno_);
        okno_.show();
        okno_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&okno_));
        przycisk_->setFocus();
    }
    void TearDown() override {
        if (QWidget* m = QApplication::activePopupWidget()) m->close();
    }

    // Opens the menu as the Menu key does; nothing when it does not open.
    QMenu* otworz() {
        menu_->pokaz(okno_.mapToGlobal(QPoint(10, 10)), true);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Chooses `a` and lets the menu close; what was said then, if anything.
    QString wybierz(QMenu* menu, QAction* a) {
        auto* p = okno_.findChild<Powiadomienie*>();
        p->setAccessibleName(QString());
        a->trigger();
        menu->close();
        // The off-screen platform gives the window no activation back
        // after a popup, as a desktop does; the notice needs it.
        okno_.activateWindow();
        // The menu goes at the next turn of the event loop, and the notice with it.
        const bool powiedziano = QTest::qWaitFor([&] { return !p->accessibleName().isEmpty(); }, 1000);
        return powiedziano ? p->accessibleName() : QString();
    }
    void tytul(ChwilaScienna kiedy, const std::optional<QString>& t) {
        sciana_ = kiedy;
        odtwarzanie_.aktualizuj_tytul(t);
    }

    OdtwarzanieNaNagraniu p_;
    ChwilaScienna& sciana_ = p_.sciana;
    Odtwarzanie& odtwarzanie_ = p_.odtwarzanie;
    QWidget okno_;
    QPushButton* przycisk_ = nullptr;
    std::unique_ptr<Spiker> spiker_;
    std::unique_ptr<MenuTytulu> menu_;
};

// ---- what the menu offers, state by state ---------------------------------------

enum class Stan {
    nic,
    nic_gra,
    nic_z_wylacznikiem,  // no title ever read
    tytul,
    tytul_gra,
    tylko_historia,
    tylko_historia_gra,
    z_wylacznikiem
};

struct Wiersz {
    const char* nazwa;
    Stan stan;
    QStringList menu;
    QStringList wylacz;
    QStringList grane{QStringLiteral("23:01 Artysta - Utwór")};
};

using wiersze::PrintTo;

class StanyMenuTest : public MenuWieczoremTest, public testing::WithParamInterface<Wiersz> {};

TEST_P(StanyMenuTest, PozycjeMenu) {
    const Stan s = GetParam().stan;
    const bool bez_tytulu = s == Stan::nic || s == Stan::nic_gra || s == Stan::nic_z_wylacznikiem;
    const bool z_wylacznikiem = s == Stan::z_wylacznikiem || s == Stan::nic_z_wylacznikiem;
    if (!bez_tytulu) tytul(o(23, 1), QStringLiteral("Artysta - Utwór"));
    if (s == Stan::tylko_historia || s == Stan::tylko_historia_gra) tytul(o(23, 5), std::nullopt);
    if (s == Stan::tytul_gra || s == Stan::tylko_historia_gra || s == Stan::nic_gra || z_wylacznikiem)
        odtwarzanie_.ustaw_gre(1);
    sciana_ = o(23, 15);
    if (z_wylacznikiem) odtwarzanie_.wylacz_za(30min);

    QMenu* menu = otworz();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(pozycje(menu), GetParam().menu);
    // From the keyboard the first entry is selected, enabled or not, so
    // that a screen reader reads it; Enter chooses it when it is enabled.
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    QMenu* wylacz = podmenu(menu, QStringLiteral("Wyłącz radio za"));
    ASSERT_NE(wylacz, nullptr);
    EXPECT_EQ(pozycje(wylacz), GetParam().wylacz);
    EXPECT_EQ(pozycje(podmenu(menu, QStringLiteral("Ostatnio grane"))), GetParam().grane);
}

const QString kKopiuj = QStringLiteral("Kopiuj tytuł"), kGrane = QStringLiteral("Ostatnio grane");
const QString kGraneNieaktywne = QStringLiteral("Ostatnio grane (nieaktywne)");
const QString kWylacz = QStringLiteral("Wyłącz radio za");
const QString kWylaczNieaktywne = QStringLiteral("Wyłącz radio za (nieaktywne)");
const QStringList kCzasy{QStringLiteral("15 minut"), QStringLiteral("30 minut"), QStringLiteral("60 minut"),
                         QStringLiteral("90 minut")};
const QStringList kZWylacznikiem = QStringList{QStringLiteral("Radio wyłączy się o 23:45"), QStringLiteral("—")} +
                                   kCzasy + QStringList{QStringLiteral("Nie wyłączaj")};

INSTANTIATE_TEST_SUITE_P(
    Wiersze, StanyMenuTest,
    testing::Values(
        Wiersz{"bez_tytulu", Stan::nic, {kGraneNieaktywne, kWylaczNieaktywne}, kCzasy, {}},
        Wiersz{"bez_tytulu_gra", Stan::nic_gra, {kGraneNieaktywne, kWylacz}, kCzasy, {}},
        Wiersz{"bez_tytulu_z_wylacznikiem", Stan::nic_z_wylacznikiem, {kGraneNieaktywne, kWylacz}, kZWylacznikiem, {}},
        Wiersz{"tytul_bez_grania", Stan::tytul, {kKopiuj, kGrane, kWylaczNieaktywne}, kCzasy},
        Wiersz{"tytul_gra", Stan::tytul_gra, {kKopiuj, kGrane, kWylacz}, kCzasy},
        Wiersz{"tylko_historia", Stan::tylko_historia, {kGrane, kWylaczNieaktywne}, kCzasy},
        Wiersz{"tylko_historia_gra", Stan::tylko_historia_gra, {kGrane, kWylacz}, kCzasy},
        Wiersz{"z_wylacznikiem", Stan::z_wylacznikiem, {kKopiuj, kGrane, kWylacz}, kZWylacznikiem}),
    wiersze::nazwa);

// ---- the titles shown lately ---------------------------------------------------

// Newest first, each on one line and with a '&' shown as itself; choosing
// one copies the whole title and says so, as "Kopiuj tytuł" does.
TEST_F(MenuWieczoremTest, OstatnioGraneKopiujeTytul) {
    const QString rock = QStringLiteral("Rock & Roll\nczęść 2 🎸");
    tytul(o(23, 1), QStringLiteral("Zażółć gęślą jaźń"));
    tytul(o(0, 5), rock);
    QMenu* menu = otworz();
    ASSERT_NE(menu, nullptr);
    QMenu* grane = podmenu(menu, kGrane);
    ASSERT_NE(grane, nullptr);
    EXPECT_EQ(pozycje(grane),
              QStringList({QStringLiteral("24:05 Rock && Roll część 2 🎸"), QStringLiteral("23:01 Zażółć gęślą jaźń")}));
    // Assistive technology reads the entry as it is shown.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(grane);
    ASSERT_NE(a, nullptr);
    ASSERT_GE(a->childCount(), 1);
    EXPECT_EQ(a->child(0)->text(QAccessible::Name), QStringLiteral("24:05 Rock & Roll część 2 🎸"));

    QGuiApplication::clipboard()->setText(QStringLiteral("poprzednia zawartość"));
    EXPECT_EQ(wybierz(menu, grane->actions().first()), QStringLiteral("Skopiowano tytuł"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rock);
}

// ---- the sleep timer ------------------------------------------------------------

// A time chosen: the deadline on the wall clock, said once the menu has
// closed and shown in the submenu; a new choice replaces it and "Nie
// wyłączaj" ends it without a word.
TEST_F(MenuWieczoremTest, WylacznikWybranyPotwierdzonyIZmieniony) {
    tytul(o(23, 14), QStringLiteral("Artysta - Utwór"));
    odtwarzanie_.ustaw_gre(1);
    sciana_ = o(23, 15);
    QMenu* menu = otworz();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(wybierz(menu, pozycja(podmenu(menu, QStringLiteral("Wyłącz radio za")), QStringLiteral("30 minut"))),
              QStringLiteral("Radio wyłączy się o 23:45"));
    EXPECT_EQ(odtwarzanie_.kiedy_wylaczy(), o(23, 45));

    sciana_ = o(23, 20);
    menu = otworz();
    ASSERT_NE(menu, nullptr);
    QMenu* wylacz = podmenu(menu, QStringLiteral("Wyłącz radio za"));
    EXPECT_EQ(wylacz->actions().first()->text(), QStringLiteral("Radio wyłączy się o 23:45"));
    // Reached by the keyboard first, as a screen reader reads it.
    wylacz->popup(QPoint(20, 20));
    QKeyEvent dol(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(wylacz, &dol);
    EXPECT_EQ(wylacz->activeAction(), wylacz->actions().first());
    wylacz->close();
    EXPECT_EQ(wybierz(menu, pozycja(wylacz, QStringLiteral("90 minut"))), QStringLiteral("Radio wyłączy się o 24:50"));
    EXPECT_EQ(odtwarzanie_.kiedy_wylaczy(), o(0, 50) + 24h);

    menu = otworz();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(wybierz(menu, pozycja(podmenu(menu, QStringLiteral("Wyłącz radio za")), QStringLiteral("Nie wyłączaj"))),
              QString());
    EXPECT_FALSE(odtwarzanie_.kiedy_wylaczy());
    menu = otworz();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(pozycje(podmenu(menu, QStringLiteral("Wyłącz radio za"))), kCzasy);
}

// At the deadline the radio stops: the submenu is disabled again and shows
// no deadline; "Radio wyłączone" is said as for the listener's stop.
TEST_F(MenuWieczoremTest, PoTerminieWylaczone) {
    tytul(o(23, 14), QStringLiteral("Artysta - Utwór"));
    odtwarzanie_.ustaw_gre(1);
    odtwarzanie_.wylacz_za(15min);
    auto* p = okno_.findChild<Powiadomienie*>();
    sciana_ = o(23, 30);
    odtwarzanie_.pilnuj();
    EXPECT_FALSE(odtwarzanie_.czy_gra());
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->accessibleName() == QStringLiteral("Radio wyłączone"); }, 1000));
    QMenu* menu = otworz();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(pozycje(menu), QStringList({kKopiuj, kGrane, kWylaczNieaktywne}));
    EXPECT_EQ(pozycje(podmenu(menu, QStringLiteral("Wyłącz radio za"))), kCzasy);
}

}  // namespace
