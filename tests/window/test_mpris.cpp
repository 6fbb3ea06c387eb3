#include "mpris.h"
#include "okno_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

namespace {

// A private session bus for this test binary, started before anything
// touches the session bus.
class PrywatnaMagistrala : public testing::Environment {
public:
    void SetUp() override {
        demon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(demon_.waitForReadyRead(5000)) << "no dbus-daemon";
        const QByteArray adres = demon_.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", adres);
    }
    void TearDown() override {
        demon_.kill();
        demon_.waitForFinished();
    }

private:
    QProcess demon_;
};

const auto* const kMagistrala = testing::AddGlobalTestEnvironment(new PrywatnaMagistrala);

// What another program on the bus gets: gdbus, run while our event loop runs.
QString gdbus(const QStringList& argumenty) {
    QProcess p;
    p.start("gdbus", QStringList{"call", "--session", "--dest", "org.mpris.MediaPlayer2.tesmora", "--object-path",
                                 "/org/mpris/MediaPlayer2"} + argumenty);
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000)) return "timeout";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString metoda(const QString& nazwa) { return gdbus({"--method", "org.mpris.MediaPlayer2.Player." + nazwa}); }

QString wlasciwosc(const QString& interfejs, const QString& nazwa) {
    return gdbus({"--method", "org.freedesktop.DBus.Properties.Get", interfejs, nazwa});
}

class Obserwator : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> zmiany;
public slots:
    void zmiana(const QString&, const QVariantMap& w, const QStringList&) { zmiany << w; }
};

class MprisTest : public OknoTest {};

TEST_F(MprisTest, PlayPauseToTenSamPrzelacznikCoLogo) {
    Okno& o = zbuduj(Tryb::normalny);
    Mpris mpris(o);
    ASSERT_TRUE(mpris.zarejestrowany());
    EXPECT_EQ(wlasciwosc("org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "(<'Stopped'>,)");
    EXPECT_EQ(wlasciwosc("org.mpris.MediaPlayer2", "CanQuit"), "(<true>,)");

    metoda("PlayPause");
    EXPECT_EQ(o.r.gra, 1);
    EXPECT_EQ(o.logo_radio->tlo().rgb(), 0xFF00FFFFu);
    EXPECT_EQ(ile("play"), 1);
    EXPECT_EQ(wlasciwosc("org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "(<'Playing'>,)");
    metoda("Play");  // already playing: nothing
    EXPECT_EQ(ile("play"), 1);
    EXPECT_EQ(o.r.gra, 1);
    metoda("Stop");
    EXPECT_EQ(o.r.gra, 0);
    EXPECT_EQ(ile("stop"), 1);
    metoda("Stop");  // already silent: nothing
    EXPECT_EQ(ile("stop"), 1);
    metoda("Play");
    EXPECT_EQ(o.r.gra, 1);
    metoda("PlayPause");
    EXPECT_EQ(o.r.gra, 0);
    EXPECT_EQ(o.logo_radio->tlo().rgb(), 0xFF40E0D0u);
}

TEST_F(MprisTest, MetadaneIdaZaTytulem) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    Mpris mpris(o);
    ASSERT_TRUE(mpris.zarejestrowany());
    Obserwator obserwator;
    QDBusConnection::sessionBus().connect(QString(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                          "PropertiesChanged", &obserwator,
                                          SLOT(zmiana(QString, QVariantMap, QStringList)));
    EXPECT_FALSE(wlasciwosc("org.mpris.MediaPlayer2.Player", "Metadata").contains("xesam:title"));
    o.aktualizuj_stream(QStringLiteral("Zespół - Łódź"));
    EXPECT_TRUE(wlasciwosc("org.mpris.MediaPlayer2.Player", "Metadata").contains("'xesam:title': <'Zespół - Łódź'>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !obserwator.zmiany.isEmpty(); }, 3000));
    EXPECT_TRUE(obserwator.zmiany.last().contains("Metadata"));
    o.aktualizuj_stream(std::nullopt);
    EXPECT_FALSE(wlasciwosc("org.mpris.MediaPlayer2.Player", "Metadata").contains("xesam:title"));
    metoda("PlayPause");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return obserwator.zmiany.last().value("PlaybackStatus").toString() == "Playing"; }, 3000));
}

TEST_F(MprisTest, QuitKonczyJakPotwierdzoneZamkniecie) {
    Okno& o = zbuduj(Tryb::normalny);
    Mpris mpris(o);
    QSignalSpy koniec(&o, &Okno::koniec_programu);
    gdbus({"--method", "org.mpris.MediaPlayer2.Quit"});
    EXPECT_EQ(koniec.count(), 1);
    for (const Uchwyt& u : {o.id2, o.id3, o.id4}) EXPECT_FALSE(o.timery.czeka(u));
}

TEST_F(MprisTest, WTrybieBleduPolecenieNicNieRobi) {
    Okno& o = zbuduj(Tryb::bledu);
    Mpris mpris(o);
    metoda("PlayPause");
    EXPECT_EQ(o.r.gra, 0);
    EXPECT_TRUE(vlc_.wywolania.empty());
    EXPECT_EQ(wlasciwosc("org.mpris.MediaPlayer2.Player", "CanPlay"), "(<false>,)");
}

}  // namespace

#include "test_mpris.moc"
