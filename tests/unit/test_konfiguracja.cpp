#include "konfiguracja.h"

#include <gtest/gtest.h>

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
    const char* pelna;
};

class KalendarzTest : public testing::TestWithParam<Dzien> {};

TEST_P(KalendarzTest, DzienIDataPoPolsku) {
    const DataPL kal;
    const QDate data(GetParam().r, GetParam().m, GetParam().d);
    EXPECT_EQ(kal.dzien_dla(data), QString::fromUtf8(GetParam().dzien));
    EXPECT_EQ(kal.pelna_dla(data), QString::fromUtf8(GetParam().pelna));
}

INSTANTIATE_TEST_SUITE_P(Wiersze, KalendarzTest,
                         testing::Values(Dzien{2025, 1, 1, "środa", "1. stycznia 2025"},
                                         Dzien{2024, 3, 5, "wtorek", "5. marca 2024"},
                                         Dzien{2025, 10, 28, "wtorek", "28. października 2025"},
                                         Dzien{2026, 12, 14, "poniedziałek", "14. grudnia 2026"},
                                         Dzien{2026, 9, 20, "niedziela", "20. września 2026"}));

TEST(Konfiguracja, NazwaProgramuIDwaRekordyRowne) {
    const Konfiguracja a;
    const Konfiguracja b;
    EXPECT_EQ(a.nazwa_programu(), QStringLiteral("Tesmora Player ver.1.14"));
    EXPECT_EQ(a.url, b.url);
    EXPECT_EQ(a.url_test, b.url_test);
    EXPECT_EQ(a.www, b.www);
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

}  // namespace
