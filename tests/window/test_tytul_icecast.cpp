// The title label against the real local Icecast station (scripts/station),
// its title changed live through the server's admin interface.
#include "okno_fixture.h"

#include <QLabel>
#include <QProcess>

namespace {

bool ustaw_tytul_stacji(const QString& tytul) {
    QProcess p;
    p.start(QStringLiteral(RADIO_STATION_SCRIPT), {QStringLiteral("title"), tytul});
    // The event loop keeps running meanwhile, as the window's timers need.
    return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000) && p.exitCode() == 0;
}

class TytulIcecastTest : public OknoTest {
protected:
    void SetUp() override { k_.url = QStringLiteral("http://127.0.0.1:8014/stream"); }
};

TEST_F(TytulIcecastTest, EtykietaIdzieZaTytulemNaAntenie) {
    Okno& o = zbuduj(Tryb::normalny);
    const QString krotki = QStringLiteral("Zespół – Gęślą jaźń");
    ASSERT_TRUE(ustaw_tytul_stacji(krotki));
    // Within one refresh period (plus the request itself).
    EXPECT_TRUE(QTest::qWaitFor([&] { return etykieta_tytulu(o)->text() == krotki; }, 7000))
        << etykieta_tytulu(o)->text().toStdString();
    EXPECT_FALSE(timery_->czeka_co(Rola::krok_napisu));  // no marquee step

    const QString dlugi = QStringLiteral("Łódzcy Skrzypkowie – Żółta łódź i ćma na ścianie, wersja rozszerzona 2026");
    ASSERT_GT(dlugi.size(), 52);
    ASSERT_TRUE(ustaw_tytul_stacji(dlugi));
    EXPECT_TRUE(QTest::qWaitFor([&] { return odtwarzanie_->tytul() == dlugi; }, 7000)) << odtwarzanie_->tytul().toStdString();
    EXPECT_TRUE(timery_->czeka_co(Rola::krok_napisu));
    const QString pierwszy = etykieta_tytulu(o)->text();
    EXPECT_TRUE(QTest::qWaitFor([&] { return etykieta_tytulu(o)->text() != pierwszy; }, 1000));
    const QString petla = dlugi + QLatin1Char(' ') + dlugi;
    EXPECT_TRUE(petla.contains(etykieta_tytulu(o)->text())) << etykieta_tytulu(o)->text().toStdString();
}

}  // namespace
