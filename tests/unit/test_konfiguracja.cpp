#include "build_settings.h"
#include "konfiguracja.h"
#include "wiersze.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

struct Zegar {
    int godzina, minuta;
    const char* tekst;
};

class ZegarTest : public testing::TestWithParam<Zegar> {};

TEST_P(ZegarTest, GodzinaZeroToDwudziestaCzwarta) {
    EXPECT_EQ(DataPL::zegar(QTime(GetParam().godzina, GetParam().minuta)), QString::fromUtf8(GetParam().tekst));
}

INSTANTIATE_TEST_SUITE_P(Wiersze, ZegarTest,
                         testing::Values(Zegar{0, 0, "24:00"}, Zegar{0, 59, "24:59"}, Zegar{1, 0, "01:00"},
                                         Zegar{9, 5, "09:05"}, Zegar{12, 0, "12:00"}, Zegar{23, 59, "23:59"}));

struct Dzien {
    int r, m, d;
    const char* dzien;
    const char* miesiac;
    const char* pelna;
};

class KalendarzTest : public testing::TestWithParam<Dzien> {};

// The calendar's texts on a clock that reads the row's day.
TEST_P(KalendarzTest, DzienMiesiacIDataPoPolsku) {
    const QDateTime chwila(QDate(GetParam().r, GetParam().m, GetParam().d), QTime(12, 0));
    const DataPL kal([chwila] { return chwila; });
    EXPECT_EQ(kal.data_dzien(), QString::fromUtf8(GetParam().dzien));
    EXPECT_EQ(kal.data_miesiac(), QString::fromUtf8(GetParam().miesiac));
    EXPECT_EQ(kal.data_pelna(), QString::fromUtf8(GetParam().pelna));
}

INSTANTIATE_TEST_SUITE_P(Wiersze, KalendarzTest,
                         testing::Values(Dzien{2025, 1, 1, "środa", "stycznia", "1. stycznia 2025"},
                                         Dzien{2024, 3, 5, "wtorek", "marca", "5. marca 2024"},
                                         Dzien{2025, 10, 28, "wtorek", "października", "28. października 2025"},
                                         Dzien{2026, 12, 14, "poniedziałek", "grudnia", "14. grudnia 2026"},
                                         Dzien{2026, 9, 20, "niedziela", "września", "20. września 2026"}));

// The name joins "ver." and the project's version with no blank; the name
// the desktop lists, the desktop id and the User-Agent token are the ones
// the package and the station see; the test build points the stream at the
// local station, and the site names are bare host names.
TEST(Konfiguracja, NazwaProgramuIAdresyZBudowania) {
    const Konfiguracja a;
    const QString wersja = QStringLiteral(RADIO_VERSION);
    EXPECT_EQ(a.wersja, wersja);
    EXPECT_EQ(a.nazwa_programu(), "Tesmora Player ver." + wersja);
    EXPECT_EQ(a.radio, QStringLiteral("Tesmora"));
    EXPECT_EQ(a.nazwa, a.radio);
    EXPECT_EQ(a.aplikacja, QStringLiteral("Tesmora Player"));
    EXPECT_EQ(a.id_pulpitu, QStringLiteral("tesmora-player"));
    EXPECT_EQ(a.agent, "TesmoraPlayer/" + wersja);
    EXPECT_TRUE(a.url.startsWith("http://") && a.url.endsWith(":8014/stream")) << a.url.toStdString();
    EXPECT_FALSE(a.www.contains('/'));
    EXPECT_FALSE(a.www10.contains('/'));
}

TEST(DataPL, CzasTerazMaPiecZnakowIGodzineOdJedenDoDwudziestuCztery) {
    DataPL kal;
    const QString czas = kal.czas_teraz();
    ASSERT_EQ(czas.size(), 5);
    const int godzina = czas.left(2).toInt();
    EXPECT_GE(godzina, 1);
    EXPECT_LE(godzina, 24);
}

// ---- the clock's tick: aimed at the next whole minute -------------------------

struct Zwloka {
    const char* nazwa;
    QTime t;
    int ms;
};

using wiersze::PrintTo;

class ZwlokaTest : public testing::TestWithParam<Zwloka> {};

TEST_P(ZwlokaTest, DoNastepnejMinutyZZapasem) {
    EXPECT_EQ(DataPL::do_nastepnej_minuty(GetParam().t), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, ZwlokaTest,
    testing::Values(Zwloka{"rowno_minuta", QTime(12, 0, 0, 0), 60000 + DataPL::kZapas_ms},
                    Zwloka{"tykniecie_z_zapasem", QTime(12, 0, 0, DataPL::kZapas_ms), 60000},
                    Zwloka{"pol_sekundy_przed", QTime(12, 0, 59, 500), 500 + DataPL::kZapas_ms},
                    Zwloka{"wczesne_tykniecie", QTime(12, 0, 59, 990), 10 + DataPL::kZapas_ms},
                    Zwloka{"sekunda_przed_polnoca", QTime(23, 59, 59, 0), 1000 + DataPL::kZapas_ms},
                    Zwloka{"polowa_minuty", QTime(0, 30, 30, 0), 30000 + DataPL::kZapas_ms}),
    wiersze::nazwa);

// A clock that the test moves: what the footer's DataPL reads.
struct ZegarTestowy {
    std::shared_ptr<QDateTime> teraz;
    explicit ZegarTestowy(const QDateTime& poczatek) : teraz(std::make_shared<QDateTime>(poczatek)) {}
    DataPL data() const {
        return DataPL([t = teraz] { return *t; });
    }
};

const QDate kNiedziela(2026, 12, 20);

// One tick as the window runs it: read the clock, show it, aim the next one.
struct Tykniecie {
    QString tekst;
    int zwloka;
};

Tykniecie tyknij(DataPL& data) {
    const QString tekst = data.czas_teraz();
    return {tekst, DataPL::do_nastepnej_minuty(data.dt.time())};
}

// Ticks left to themselves from 23:59:40 on a Sunday for 25 hours: every
// minute shows once, in order, each tick just past its minute's turn, and
// the hour after midnight reads 24.
TEST(ZegarekTykniecia, DobaBezDryfuKazdaMinutaRaz) {
    const ZegarTestowy zegar(QDateTime(kNiedziela, QTime(23, 59, 40)));
    DataPL data = zegar.data();
    Tykniecie t = tyknij(data);
    EXPECT_EQ(t.tekst, "23:59");
    QTime oczekiwana(23, 59);
    for (int i = 0; i < 25 * 60; ++i) {
        *zegar.teraz = zegar.teraz->addMSecs(t.zwloka);
        t = tyknij(data);
        oczekiwana = oczekiwana.addSecs(60);
        ASSERT_EQ(t.tekst, DataPL::zegar(oczekiwana)) << "tick " << i;
        ASSERT_EQ(zegar.teraz->time(), oczekiwana.addMSecs(DataPL::kZapas_ms)) << "tick " << i;
    }
    EXPECT_EQ(zegar.teraz->date(), kNiedziela.addDays(2));
}

// The timer runs on a monotonic clock: after the wall clock was set or the
// machine slept, a tick comes at another wall time than it aimed at. The
// label is right at that tick, and the tick after it is back on the turn.
struct Zaklocenie {
    const char* nazwa;
    QTime uzbrojone;      // wall time at the arming
    qint64 przesuniecie;  // ms by which the tick's wall time differs from its aim
    const char* tekst;    // the label at that tick
    int zwloka;           // the next arming
    const char* nastepny; // the label at the next tick
};

class ZaklocenieTest : public testing::TestWithParam<Zaklocenie> {};

TEST_P(ZaklocenieTest, EtykietaOdRazuINastepneTykniecieNaMinucie) {
    const Zaklocenie& w = GetParam();
    const ZegarTestowy zegar(QDateTime(kNiedziela, w.uzbrojone));
    DataPL data = zegar.data();
    const int zwloka = tyknij(data).zwloka;
    *zegar.teraz = zegar.teraz->addMSecs(zwloka + w.przesuniecie);
    const Tykniecie zaklocone = tyknij(data);
    EXPECT_EQ(zaklocone.tekst, QString::fromUtf8(w.tekst));
    EXPECT_EQ(zaklocone.zwloka, w.zwloka);
    *zegar.teraz = zegar.teraz->addMSecs(zaklocone.zwloka);
    EXPECT_EQ(tyknij(data).tekst, QString::fromUtf8(w.nastepny));
    EXPECT_EQ(zegar.teraz->time().second(), 0);
    EXPECT_EQ(zegar.teraz->time().msec(), DataPL::kZapas_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, ZaklocenieTest,
    testing::Values(
        Zaklocenie{"bez_zaklocen", QTime(12, 0, 0, 50), 0, "12:01", 60000, "12:02"},
        Zaklocenie{"sekunda_przed_polnoca", QTime(23, 59, 59), 0, "24:00", 60000, "24:01"},
        Zaklocenie{"ostatnia_minuta_24", QTime(0, 59, 10), 0, "01:00", 60000, "01:01"},
        // The tick comes a little before the turn: the same minute, and a
        // short arming for its rest.
        Zaklocenie{"wczesne", QTime(12, 0, 0, 50), -100, "12:00", 100, "12:01"},
        Zaklocenie{"zegar_cofniety_o_godzine", QTime(12, 0, 0, 50), -3600000 - 20000, "11:00", 20000, "11:01"},
        Zaklocenie{"zegar_do_przodu", QTime(12, 0, 0, 50), 7 * 60000 + 12345, "12:08", 60000 - 12345, "12:09"},
        // The machine slept: the tick comes an hour and 17.3 s late.
        Zaklocenie{"uspienie_na_godzine", QTime(12, 0, 0, 50), 3600000 + 17300, "13:01", 60000 - 17300, "13:02"},
        Zaklocenie{"uspienie_przez_polnoc", QTime(23, 30, 0, 50), 3600000 + 5000, "24:31", 55000, "24:32"}),
    wiersze::nazwa);

}  // namespace
