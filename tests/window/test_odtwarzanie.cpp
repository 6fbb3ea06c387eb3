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
    wyczysc();
    logo(o)->click();
    EXPECT_EQ(wywolania(), Wywolania({"play"}));  // libVLC has the volume since the window came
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

    wyczysc();
    logo(o)->click();
    EXPECT_EQ(wywolania(), Wywolania({"stop"}));
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(logo(o)->tlo().rgb(), 0xFF40E0D0u);
    EXPECT_EQ(o.palette().color(QPalette::Window).rgb(), 0xFF40E0D0u);
    EXPECT_FALSE(timery_->czeka_co(Rola::krok_vu));
    EXPECT_FALSE(timery_->uruchom(Rola::krok_vu));
    EXPECT_EQ(vu(o)->klatka(), 0);
}

// An older libVLC, without the calls that name the player: the window opens
// in its normal mode and plays all the same.
TEST_F(OknoTest, StarszyVlcBezNazwyGraJakZwykle) {
    start_.z_tozsamoscia = false;
    Okno& o = zbuduj(Tryb::normalny);
    ASSERT_TRUE(logo(o)->isCheckable());  // the normal mode's toggle
    wyczysc();
    logo(o)->click();
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(wywolania(), Wywolania({"play"}));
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
    wyczysc();
    skala(o)->setValue(GetParam().wartosc);
    EXPECT_EQ(wywolania(), GetParam().wywolania);
    EXPECT_EQ(odtwarzanie_->glosnosc(), GetParam().wartosc);
}

INSTANTIATE_TEST_SUITE_P(Wiersze, SuwakTest,
                         // The play or stop re-issued with the move changes nothing and is not sent.
                         testing::Values(Suwak{"cisza", false, 10, {"volume 50"}},
                                         Suwak{"cisza_zero", false, 0, {"volume 0"}},
                                         Suwak{"gra", true, 10, {"volume 50"}},
                                         Suwak{"gra_zero", true, 0, {"volume 0"}}),
                         wiersze::nazwa);

TEST_F(OknoTest, OdpytanieGlosnosciCo300msTakzeWCiszy) {
    Okno& o = zbuduj(Tryb::normalny);
    timery_->wstrzymaj(Rola::glosnosc);
    skala(o)->blockSignals(true);
    skala(o)->setValue(2);
    wyczysc();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(timery_->uruchom(Rola::glosnosc));  // each poll arms the next
    EXPECT_TRUE(timery_->czeka_co(Rola::glosnosc));
    // Each poll hands the volume over; only the first changes what libVLC has.
    EXPECT_EQ(wywolania(), Wywolania({"volume 15"}));
}

}  // namespace
