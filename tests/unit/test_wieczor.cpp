// A listener's evening, in the playback alone: the titles shown lately and
// the sleep timer, over a recording libVLC table and clocks of the test's
// own (the wall clock apart from the watch's monotonic one).
#include "odtwarzanie_na_nagraniu.h"
#include "qstring_print.h"
#include "wiersze.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Wywolania = std::vector<std::string>;

ChwilaScienna o(int godzina, int minuta, int sekunda = 0) { return OdtwarzanieNaNagraniu::o(godzina, minuta, sekunda); }

class WieczorTest : public testing::Test {
protected:
    void minie(std::chrono::milliseconds czas) { p_.minie(czas); }
    std::vector<int> glosnosci() { return p_.glosnosci(); }
    const Wywolania& wywolania() { return p_.wywolania(); }

    OdtwarzanieNaNagraniu p_;
    ChwilaScienna& sciana_ = p_.sciana;
    Odtwarzanie& odtwarzanie_ = p_.odtwarzanie;
};

// ---- the titles shown lately ------------------------------------------------

// One refresh's result and the wall clock's time when it is taken.
struct Odczyt {
    ChwilaScienna kiedy;
    std::optional<QString> wynik;
};

struct Historia {
    const char* nazwa;
    std::vector<Odczyt> odczyty;
    std::vector<HistoriaTytulow::Wpis> lista;  // newest first
};

using wiersze::PrintTo;

class HistoriaTest : public WieczorTest, public testing::WithParamInterface<Historia> {};

TEST_P(HistoriaTest, ListaOstatnioGranych) {
    for (const Odczyt& od : GetParam().odczyty) {
        sciana_ = od.kiedy;
        odtwarzanie_.aktualizuj_tytul(od.wynik);
    }
    const auto& wpisy = odtwarzanie_.historia().wpisy();
    EXPECT_EQ(std::vector<HistoriaTytulow::Wpis>(wpisy.begin(), wpisy.end()), GetParam().lista);
}

const QString kA = QStringLiteral("Artysta - Utwór"), kB = QStringLiteral("Inny - Łąka");

Historia ponad_dwadziescia() {
    Historia h{"ponad_20_najnowsze_20", {}, {}};
    for (int i = 1; i <= 25; ++i) h.odczyty.push_back({o(20, i), QStringLiteral("Utwór %1").arg(i)});
    for (int i = 25; i > 5; --i)
        h.lista.push_back({QStringLiteral("20:%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Utwór %1").arg(i)});
    return h;
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, HistoriaTest,
    testing::Values(
        Historia{"pusta_na_poczatku", {}, {}},
        // The same title at every refresh is one entry, at its first time.
        Historia{"powtorka_w_rzedzie",
                 {{o(23, 1), kA}, {o(23, 2), kA}, {o(23, 4), kB}},
                 {{"23:04", kB}, {"23:01", kA}}},
        Historia{"tytul_wraca_po_innym", {{o(23, 1), kA}, {o(23, 4), kB}, {o(23, 8), kA}},
                 {{"23:08", kA}, {"23:04", kB}, {"23:01", kA}}},
        // A refresh or two without a title is no other song between.
        Historia{"tytul_wraca_po_braku",
                 {{o(23, 1), kA}, {o(23, 2), std::nullopt}, {o(23, 3), kA}, {o(23, 4), QString()}, {o(23, 5), kA}},
                 {{"23:01", kA}}},
        // The status texts, also when a station sends one as its title.
        Historia{"teksty_stanu_nigdy",
                 {{o(23, 1), std::nullopt}, {o(23, 2), QString()}, {o(23, 3), QStringLiteral("<Brak informacji!>")},
                  {o(23, 4), QStringLiteral("<Nie połączony!>")}, {o(23, 5), kB}},
                 {{"23:05", kB}}},
        ponad_dwadziescia(),
        Historia{"polskie_litery_i_emoji",
                 {{o(21, 7), QStringLiteral("Zażółć gęślą jaźń – ŻÓŁW")},
                  {o(21, 9), QStringLiteral("🎵 Noc 🌙 & dzień")}},
                 {{"21:09", QStringLiteral("🎵 Noc 🌙 & dzień")}, {"21:07", QStringLiteral("Zażółć gęślą jaźń – ŻÓŁW")}}},
        // The footer's clock form: the hour after midnight reads 24.
        Historia{"po_polnocy", {{o(0, 5), kA}, {o(1, 0), kB}}, {{"01:00", kB}, {"24:05", kA}}}),
    wiersze::nazwa);

// ---- the sleep timer -----------------------------------------------------------

// Reached: the fade over the last 10 s through libVLC's volume alone, then
// the stop as the listener's; the next play is as loud as before.
TEST_F(WieczorTest, TerminWyciszaIWylaczaANastepneGranieJakPrzedtem) {
    odtwarzanie_.ustaw_glosnosc(80);
    odtwarzanie_.wlacz();
    QSignalSpy gra(&odtwarzanie_, &Odtwarzanie::gra_zmienione);
    QSignalSpy glosnosc(&odtwarzanie_, &Odtwarzanie::glosnosc_zmieniona);
    odtwarzanie_.wylacz_za(15min);
    ASSERT_TRUE(odtwarzanie_.kiedy_wylaczy());
    EXPECT_EQ(*odtwarzanie_.kiedy_wylaczy(), o(23, 30));
    minie(15min - 10s);
    EXPECT_TRUE(odtwarzanie_.czy_gra());
    for (int v : glosnosci()) EXPECT_EQ(v, kVLC::krzywa(80));
    p_.wyczysc();

    minie(10s);
    EXPECT_FALSE(odtwarzanie_.czy_gra());
    EXPECT_EQ(gra.count(), 1);
    EXPECT_FALSE(odtwarzanie_.kiedy_wylaczy());
    // Every look of the fade goes lower, down to nothing before the stop.
    const std::vector<int> v = glosnosci();
    ASSERT_GE(v.size(), 15u);
    EXPECT_LT(v.front(), kVLC::krzywa(80));
    EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend())) << testing::PrintToString(v);
    EXPECT_EQ(v.back(), 0);
    EXPECT_EQ(wywolania().back(), "stop");
    // Halfway through the scale's position is halved: 40 through the curve.
    EXPECT_NE(std::find(v.begin(), v.end(), kVLC::krzywa(40)), v.end());
    // The scale and the listener's volume were never touched.
    EXPECT_EQ(glosnosc.count(), 0);
    EXPECT_EQ(odtwarzanie_.glosnosc(), 80);

    p_.wyczysc();
    odtwarzanie_.wlacz();
    EXPECT_EQ(wywolania(), Wywolania({"volume " + std::to_string(kVLC::krzywa(80)), "play"}));
    minie(30min);
    EXPECT_TRUE(odtwarzanie_.czy_gra());  // no timer is left over
}

// The scale moved during the fade, or the volume poll: both give the
// fade's volume for the scale's new position, never the full one.
TEST_F(WieczorTest, SkalaWCzasieWyciszaniaIdzieZaWyciszaniem) {
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(15min);
    minie(15min - 5s);
    p_.wyczysc();
    odtwarzanie_.ustaw_glosnosc(60);
    odtwarzanie_.zastosuj_glosnosc();
    odtwarzanie_.ustaw_gre(1);  // as a move of the scale re-issues play
    // The second hand-over changes nothing and is not sent.
    EXPECT_EQ(glosnosci(), std::vector<int>({kVLC::krzywa(30)}));
    EXPECT_TRUE(odtwarzanie_.kiedy_wylaczy());
}

// Stopped by the listener before the deadline: the timer is gone, and a
// play after it runs on past the old deadline.
TEST_F(WieczorTest, StopPrzedTerminemKonczyWylacznik) {
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(15min);
    minie(15min - 3s);  // in the fade
    odtwarzanie_.wylacz();
    EXPECT_FALSE(odtwarzanie_.kiedy_wylaczy());
    p_.wyczysc();
    odtwarzanie_.wlacz();
    EXPECT_EQ(glosnosci(), std::vector<int>({100}));
    minie(20min);
    EXPECT_TRUE(odtwarzanie_.czy_gra());
    for (int v : glosnosci()) EXPECT_EQ(v, 100);
}

// A new choice replaces the old; "Nie wyłączaj" ends it, also mid-fade.
TEST_F(WieczorTest, NowyWyborZastepujeStary) {
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(15min);
    minie(10min);
    odtwarzanie_.wylacz_za(30min);
    EXPECT_EQ(*odtwarzanie_.kiedy_wylaczy(), o(23, 55));
    minie(29min);
    EXPECT_TRUE(odtwarzanie_.czy_gra());
    minie(1min);
    EXPECT_FALSE(odtwarzanie_.czy_gra());

    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(15min);
    minie(15min - 4s);
    p_.wyczysc();
    odtwarzanie_.nie_wylaczaj();
    EXPECT_EQ(glosnosci(), std::vector<int>({100}));  // the fade undone at once
    minie(1h);
    EXPECT_TRUE(odtwarzanie_.czy_gra());
}

// Nothing plays: no timer to set. Quit and the program's end cancel it.
TEST_F(WieczorTest, BezGraniaNicIZakonczenieAnuluje) {
    odtwarzanie_.wylacz_za(15min);
    EXPECT_FALSE(odtwarzanie_.kiedy_wylaczy());
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(60min);
    odtwarzanie_.zakoncz();
    EXPECT_FALSE(odtwarzanie_.kiedy_wylaczy());
}

// The machine slept past the deadline: the wall clock went on, the
// monotonic one did not. The wake stops the radio at once, without a
// reconnect and without a fade's volume in between.
TEST_F(WieczorTest, UspionyPozaTerminWylaczaPoWybudzeniu) {
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(15min);
    minie(1min);
    sciana_ += 2h;
    p_.wyczysc();
    QSignalSpy gra(&odtwarzanie_, &Odtwarzanie::gra_zmienione);
    odtwarzanie_.po_wybudzeniu();
    EXPECT_FALSE(odtwarzanie_.czy_gra());
    EXPECT_EQ(gra.count(), 1);
    EXPECT_EQ(wywolania(), Wywolania({"volume 0", "stop"}));
}

// The same when no wake is told: the next look finds the deadline passed.
TEST_F(WieczorTest, ZegarPrzestawionyNaprzodWylaczaPrzyNastepnymSpojrzeniu) {
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(90min);
    sciana_ += 3h;
    p_.wyczysc();
    minie(Odtwarzanie::kOkresStrazy);
    EXPECT_FALSE(odtwarzanie_.czy_gra());
    EXPECT_EQ(wywolania(), Wywolania({"volume 0", "stop"}));
}

// The wall clock set back an hour: the deadline stands where the footer's
// clock shows it, an hour further off; set back mid-fade, the volume comes
// back until the fade begins again.
TEST_F(WieczorTest, ZegarCofnietyMierzonyNaZegarzeSciennym) {
    odtwarzanie_.wlacz();
    odtwarzanie_.wylacz_za(15min);  // 23:30
    minie(15min - 4s);
    sciana_ -= 1h;
    p_.wyczysc();
    minie(Odtwarzanie::kOkresStrazy);
    EXPECT_EQ(glosnosci(), std::vector<int>({100}));
    minie(1h - 10s);
    EXPECT_TRUE(odtwarzanie_.czy_gra());
    EXPECT_EQ(*odtwarzanie_.kiedy_wylaczy(), o(23, 30));
    minie(14s);  // 23:30 by the wall clock
    EXPECT_FALSE(odtwarzanie_.czy_gra());
}

}  // namespace
