// The footer's clock, weekday and date in the window, with a clock that the
// test sets: the real tick, armed by the window, brings the new texts.
#include "okno_fixture.h"
#include "wiersze.h"

#include <QLabel>

#include <memory>
#include <ostream>
#include <string>

namespace {

struct TekstyStopki {
    const char* dzien;
    const char* data;
    const char* zegar;
};

struct WierszZegara {
    const char* nazwa;
    QDateTime przed;  // the clock as the window is built
    QDateTime po;     // the clock when the next tick comes
    TekstyStopki przed_tekst, po_tekst;
};

using wiersze::PrintTo;

class ZegarOknaTest : public OknoTest, public testing::WithParamInterface<WierszZegara> {
protected:
    static std::string tekst(const Okno& o, const char* nazwa) { return o.findChild<QLabel*>(nazwa)->text().toStdString(); }
    static void oczekuj(const Okno& o, const TekstyStopki& s) {
        EXPECT_EQ(tekst(o, "dzien"), s.dzien);
        EXPECT_EQ(tekst(o, "data"), s.data);
        EXPECT_EQ(tekst(o, "zegar"), s.zegar);
    }
};

TEST_P(ZegarOknaTest, TykniecieNaMinuciePrzynosiZegarDzienIDate) {
    const WierszZegara& w = GetParam();
    auto teraz = std::make_shared<QDateTime>(w.przed);
    Konfiguracja z_zegarem;
    z_zegarem.data = DataPL([teraz] { return *teraz; });
    Okno& o = zbuduj(Tryb::bledu, z_zegarem);
    oczekuj(o, w.przed_tekst);
    // Every row starts 200 ms before a minute's turn: the window's tick comes
    // about a quarter of a second later, long before a 60 s period would.
    *teraz = w.po;
    const QString zegar = QString::fromUtf8(w.po_tekst.zegar);
    EXPECT_TRUE(QTest::qWaitFor([&] { return etykieta(o, "zegar")->text() == zegar; }, 10000)) << etykieta(o, "zegar")->text().toStdString();
    oczekuj(o, w.po_tekst);
    EXPECT_TRUE(timery_->zegar_czeka());
}

QDateTime chwila(int r, int m, int d, int g, int min, int s, int ms = 0) {
    return QDateTime(QDate(r, m, d), QTime(g, min, s, ms));
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, ZegarOknaTest,
    testing::Values(
        WierszZegara{"ta_sama_doba", chwila(2026, 12, 20, 12, 0, 59, 800), chwila(2026, 12, 20, 12, 1, 0, 60),
                     {"Niedziela", "20. grudnia 2026", "12:00"},
                     {"Niedziela", "20. grudnia 2026", "12:01"}},
        WierszZegara{"polnoc", chwila(2026, 12, 20, 23, 59, 59, 800), chwila(2026, 12, 21, 0, 0, 0, 60),
                     {"Niedziela", "20. grudnia 2026", "23:59"},
                     {"Poniedziałek", "21. grudnia 2026", "24:00"}},
        WierszZegara{"nowy_rok", chwila(2026, 12, 31, 23, 59, 59, 800), chwila(2027, 1, 1, 0, 0, 0, 60),
                     {"Czwartek", "31. grudnia 2026", "23:59"},
                     {"Piątek", "1. stycznia 2027", "24:00"}},
        // Set back across midnight: the day goes back with it.
        WierszZegara{"zegar_cofniety", chwila(2026, 12, 21, 0, 0, 59, 800), chwila(2026, 12, 20, 23, 58, 30),
                     {"Poniedziałek", "21. grudnia 2026", "24:00"},
                     {"Niedziela", "20. grudnia 2026", "23:58"}},
        // Asleep for two nights: the tick after waking shows the day it is.
        WierszZegara{"uspienie_przez_dwie_noce", chwila(2026, 12, 20, 23, 59, 59, 800),
                     chwila(2026, 12, 22, 7, 15, 20),
                     {"Niedziela", "20. grudnia 2026", "23:59"},
                     {"Wtorek", "22. grudnia 2026", "07:15"}}),
    wiersze::nazwa);

}  // namespace
