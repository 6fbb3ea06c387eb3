#include "okno_fixture.h"
#include "przycisk.h"
#include "wiersze.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

#include <set>

namespace {

using Wywolania = std::vector<std::string>;

TEST_F(OknoTest, PierwszeKlikniecieGraDrugieZatrzymuje) {
    Okno& o = zbuduj(Tryb::normalny);
    timery_->wstrzymaj(Rola::krok_vu);  // the test steps the VU meter
    vlc_.wywolania.clear();
    logo(o)->click();
    EXPECT_EQ(vlc_.wywolania, Wywolania({"volume 100", "play"}));
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(logo(o)->tlo().rgb(), 0xFF00FFFFu);
    EXPECT_EQ(logo(o)->aktywne_tlo().rgb(), 0xFF00FFFFu);
    EXPECT_EQ(o.palette().color(QPalette::Window).rgb(), 0xFF4169E1u);
    EXPECT_TRUE(timery_->czeka_co(Rola::krok_vu));

    std::set<int> widziane{vu(o)->klatka()};
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(timery_->uruchom(Rola::krok_vu));  // each step arms the next
        widziane.insert(vu(o)->klatka());
    }
    for (int k : widziane) {
        EXPECT_GE(k, 1);
        EXPECT_LE(k, 10);
    }
    EXPECT_GT(widziane.size(), 2u);  // it does move

    vlc_.wywolania.clear();
    logo(o)->click();
    EXPECT_EQ(vlc_.wywolania, Wywolania({"volume 100", "stop"}));
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(logo(o)->tlo().rgb(), 0xFF40E0D0u);
    EXPECT_EQ(o.palette().color(QPalette::Window).rgb(), 0xFF40E0D0u);
    EXPECT_FALSE(timery_->czeka_co(Rola::krok_vu));
    EXPECT_FALSE(timery_->uruchom(Rola::krok_vu));
    EXPECT_EQ(vu(o)->klatka(), 0);
}

TEST_F(OknoTest, SpacjaNaPrzyciskuPrzelacza) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();  // the failed first request has put the status text in
    o.show();
    logo(o)->setFocus();
    EXPECT_EQ(logo(o)->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(logo(o), Qt::Key_Space);
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(logo(o)->accessibleName(), QStringLiteral("Wyłącz radio"));
    EXPECT_EQ(skala(o)->accessibleName(), QStringLiteral("Głośność"));
    EXPECT_EQ(etykieta_tytulu(o)->accessibleName(), QStringLiteral("<Brak informacji!>"));
}

struct Suwak {
    const char* nazwa;
    bool gra;
    int wartosc;
    Wywolania wywolania;
};

using wiersze::PrintTo;

class SuwakTest : public OknoTest, public testing::WithParamInterface<Suwak> {};

TEST_P(SuwakTest, PonawiaGranieLubZatrzymanie) {
    Okno& o = zbuduj(Tryb::normalny);
    if (GetParam().gra) logo(o)->click();
    vlc_.wywolania.clear();
    skala(o)->setValue(GetParam().wartosc);
    EXPECT_EQ(vlc_.wywolania, GetParam().wywolania);
    EXPECT_EQ(odtwarzanie_->glosnosc(), GetParam().wartosc);
}

INSTANTIATE_TEST_SUITE_P(Wiersze, SuwakTest,
                         testing::Values(Suwak{"cisza", false, 10, {"volume 50", "stop"}},
                                         Suwak{"cisza_zero", false, 0, {"volume 0", "stop"}},
                                         Suwak{"gra", true, 10, {"volume 50", "play"}},
                                         Suwak{"gra_zero", true, 0, {"volume 0", "play"}}),
                         wiersze::nazwa);

TEST_F(OknoTest, OdpytanieGlosnosciCo300msTakzeWCiszy) {
    Okno& o = zbuduj(Tryb::normalny);
    timery_->wstrzymaj(Rola::glosnosc);
    skala(o)->blockSignals(true);
    skala(o)->setValue(2);
    vlc_.wywolania.clear();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(timery_->uruchom(Rola::glosnosc));  // each poll arms the next
    EXPECT_TRUE(timery_->czeka_co(Rola::glosnosc));
    EXPECT_EQ(vlc_.wywolania, Wywolania(3, "volume 15"));
}

}  // namespace
