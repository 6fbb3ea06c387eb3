#include "okno_fixture.h"
#include "przycisk.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

namespace {

using Wywolania = std::vector<std::string>;

TEST_F(OknoTest, PierwszeKlikniecieGraDrugieZatrzymuje) {
    Okno& o = zbuduj(Tryb::normalny);
    vlc_.wywolania.clear();
    o.logo_radio->click();
    EXPECT_EQ(vlc_.wywolania, Wywolania({"volume 100", "play"}));
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(o.logo_radio->tlo().rgb(), 0xFF00FFFFu);
    EXPECT_EQ(o.logo_radio->aktywne_tlo().rgb(), 0xFF00FFFFu);
    EXPECT_EQ(o.palette().color(QPalette::Window).rgb(), 0xFF4169E1u);
    EXPECT_TRUE(o.timery.czeka(o.id0));

    std::set<int> widziane;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(150);
        widziane.insert(o.stopka1b->klatka());
    }
    for (int k : widziane) {
        EXPECT_GE(k, 1);
        EXPECT_LE(k, 10);
    }
    EXPECT_GT(widziane.size(), 2u);  // it does move

    vlc_.wywolania.clear();
    o.logo_radio->click();
    EXPECT_EQ(vlc_.wywolania, Wywolania({"volume 100", "stop"}));
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(o.logo_radio->tlo().rgb(), 0xFF40E0D0u);
    EXPECT_EQ(o.palette().color(QPalette::Window).rgb(), 0xFF40E0D0u);
    EXPECT_FALSE(o.timery.czeka(o.id0));
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(100);
        EXPECT_EQ(o.stopka1b->klatka(), 0);
    }
}

TEST_F(OknoTest, SpacjaNaPrzyciskuPrzelacza) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();  // the failed first request has put the status text in
    o.show();
    o.logo_radio->setFocus();
    EXPECT_EQ(o.logo_radio->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(o.logo_radio, Qt::Key_Space);
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(o.logo_radio->accessibleName(), QStringLiteral("Wyłącz radio"));
    EXPECT_EQ(o.slider->accessibleName(), QStringLiteral("Głośność"));
    EXPECT_EQ(etykieta_tytulu(o)->accessibleName(), QStringLiteral("<Brak informacji!>"));
}

struct Suwak {
    const char* nazwa;
    bool gra;
    int wartosc;
    Wywolania wywolania;
};

void PrintTo(const Suwak& w, std::ostream* os) { *os << w.nazwa; }

class SuwakTest : public OknoTest, public testing::WithParamInterface<Suwak> {};

TEST_P(SuwakTest, PonawiaGranieLubZatrzymanie) {
    Okno& o = zbuduj(Tryb::normalny);
    if (GetParam().gra) o.logo_radio->click();
    vlc_.wywolania.clear();
    o.slider->setValue(GetParam().wartosc);
    EXPECT_EQ(vlc_.wywolania, GetParam().wywolania);
    EXPECT_EQ(odtwarzanie_->glosnosc(), GetParam().wartosc);
}

INSTANTIATE_TEST_SUITE_P(Wiersze, SuwakTest,
                         testing::Values(Suwak{"cisza", false, 10, {"volume 50", "stop"}},
                                         Suwak{"cisza_zero", false, 0, {"volume 0", "stop"}},
                                         Suwak{"gra", true, 10, {"volume 50", "play"}},
                                         Suwak{"gra_zero", true, 0, {"volume 0", "play"}}),
                         [](const auto& p) { return std::string(p.param.nazwa); });

TEST_F(OknoTest, OdpytanieGlosnosciCo300msTakzeWCiszy) {
    Okno& o = zbuduj(Tryb::normalny);
    o.slider->blockSignals(true);
    o.slider->setValue(2);
    vlc_.wywolania.clear();
    QTest::qWait(1000);
    EXPECT_GE(ile("volume 15"), 2);
    EXPECT_LE(ile("volume 15"), 4);
    EXPECT_EQ(ile("play"), 0);
    EXPECT_EQ(ile("stop"), 0);
}

}  // namespace
