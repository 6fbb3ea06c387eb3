// The title label on Ogg mounts of the real local Icecast station: an Ogg
// Vorbis and an Ogg Opus mount, each fed a chained stream of files made
// here by ffmpeg with comments of their own (tests/support/ogg_source.py).
// The label shows the first file's title, then the next one's after the
// source moves on to it, the same text that ffprobe reads from the mount;
// libVLC plays the mount. Run with a PulseAudio of its own (z_dzwiekiem.sh).
#include "okno_fixture.h"
#include "wiersze.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The local station (scripts/station), where its STATION_PORT and STATION_DIR put it.
const QString kStacja = u"http://127.0.0.1:"_s + qEnvironmentVariable("STATION_PORT", u"8014"_s);

struct Plik {
    QString artysta, tytul;  // an empty one is left out of the comment
};

struct Montowanie {
    const char* nazwa;
    QString sciezka;
    QStringList koder;  // ffmpeg's encoder options
    QString rozszerzenie;
    Plik pierwszy, drugi;
    QString tytul_pierwszego, tytul_drugiego;  // as the label shows them
};

using wiersze::PrintTo;

// A 440 Hz sine at half of full scale, as the MP3 mount's, at a constant
// 128 kbit/s: 4 seconds a file.
bool zrob_plik(const Montowanie& m, const Plik& p, const QString& sciezka) {
    QStringList a = {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                     u"aevalsrc=exprs=0.5*sin(2*PI*440*t):sample_rate=48000:channel_layout=stereo:duration=4"_s};
    a += m.koder;
    // Lower-case names in one file, upper-case in the other: both are read.
    if (!p.artysta.isEmpty()) a += {u"-metadata"_s, u"artist="_s + p.artysta};
    if (!p.tytul.isEmpty()) a += {u"-metadata"_s, u"TITLE="_s + p.tytul};
    a += sciezka;
    QProcess f;
    f.start(u"ffmpeg"_s, a);
    return f.waitForFinished(60000) && f.exitCode() == 0;
}

// The title as ffprobe reads it from `url`: the first stream's ARTIST and
// TITLE tags, joined as the player joins them.
QString tytul_ffprobe(const QString& url) {
    QProcess p;
    p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream_tags"_s, u"-of"_s, u"json"_s, url});
    if (!p.waitForFinished(15000)) return {};
    const QJsonArray strumienie = QJsonDocument::fromJson(p.readAllStandardOutput())[u"streams"_s].toArray();
    if (strumienie.isEmpty()) return {};
    QString artysta, tytul;
    const QJsonObject znaczniki = strumienie[0][u"tags"_s].toObject();
    for (auto z = znaczniki.begin(); z != znaczniki.end(); ++z) {
        if (z.key().compare(u"artist"_s, Qt::CaseInsensitive) == 0) artysta = z.value().toString();
        if (z.key().compare(u"title"_s, Qt::CaseInsensitive) == 0) tytul = z.value().toString();
    }
    if (artysta.isEmpty() || tytul.isEmpty()) return artysta + tytul;
    return artysta + u" - "_s + tytul;
}

// RMS (0 to 1) of one second of the default sink's monitor.
double rms_sekundy() {
    constexpr qsizetype kBajty = 44100 * 2 * 2;  // s16le, stereo
    QProcess p;
    p.start(u"parec"_s, {u"--latency-msec=50"_s, u"-d"_s, u"@DEFAULT_MONITOR@"_s, u"--format=s16le"_s,
                         u"--rate=44100"_s, u"--channels=2"_s});
    QByteArray dane;
    QElapsedTimer zegar;
    zegar.start();
    // Counted in samples: a parec that connects late still gives a whole second.
    while (dane.size() < kBajty && zegar.elapsed() < 20000) {
        p.waitForReadyRead(500);
        dane += p.readAllStandardOutput();
    }
    p.kill();
    p.waitForFinished();
    const qsizetype n = std::min(dane.size(), kBajty) / 2;
    if (n == 0) return 0;
    double suma = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double x = qFromLittleEndian<qint16>(dane.constData() + 2 * i) / 32768.0;
        suma += x * x;
    }
    return std::sqrt(suma / static_cast<double>(n));
}

class TytulOggTest : public OknoTest, public testing::WithParamInterface<Montowanie> {
protected:
    // Both mounts are fed from the start, side by side.
    static void SetUpTestSuite();
    static void TearDownTestSuite() {
        for (auto& [nazwa, zrodlo] : zrodla_) {
            zrodlo->terminate();
            zrodlo->waitForFinished(5000);
        }
        zrodla_.clear();
        katalog_.reset();
    }

    void SetUp() override {
        const auto z = zrodla_.find(GetParam().nazwa);
        ASSERT_TRUE(z != zrodla_.end() && z->second->state() == QProcess::Running)
            << "no source for " << GetParam().nazwa;
        k_.url = kStacja + GetParam().sciezka;
    }

    // Moves the mount's source on to its second file at its next round.
    static void przelacz(const Montowanie& m) {
        QFile f(katalog_->filePath(QString::fromLatin1(m.nazwa) + u".przelacz"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("1") == 1);
    }

    static inline std::unique_ptr<QTemporaryDir> katalog_;
    static inline std::map<std::string, std::unique_ptr<QProcess>> zrodla_;
};

const Montowanie kMontowania[] = {
    {"Vorbis", u"/ogg-vorbis"_s, {u"-c:a"_s, u"libvorbis"_s, u"-b:a"_s, u"128k"_s, u"-minrate"_s, u"128k"_s,
                                   u"-maxrate"_s, u"128k"_s}, u"ogg"_s,
     {u"Zespół Próbny"_s, u"Pierwszy utwór"_s}, {u"Zespół Próbny"_s, u"Żółta łódź"_s},
     u"Zespół Próbny - Pierwszy utwór"_s, u"Zespół Próbny - Żółta łódź"_s},
    {"Opus", u"/ogg-opus"_s, {u"-c:a"_s, u"libopus"_s, u"-b:a"_s, u"128k"_s, u"-vbr"_s, u"off"_s}, u"opus"_s,
     {u"Kwartet Opus"_s, u"Gęślą jaźń"_s}, {QString(), u"Bez wykonawcy"_s},
     u"Kwartet Opus - Gęślą jaźń"_s, u"Bez wykonawcy"_s},
};

void TytulOggTest::SetUpTestSuite() {
    katalog_ = std::make_unique<QTemporaryDir>();
    const QString haslo = qEnvironmentVariable("STATION_DIR", u"/tmp/tesmora-station"_s) + u"/source.pass"_s;
    for (const Montowanie& m : kMontowania) {
        QStringList pliki;
        for (const Plik* p : {&m.pierwszy, &m.drugi}) {
            pliki += katalog_->filePath(u"%1-%2.%3"_s.arg(QLatin1StringView(m.nazwa)).arg(pliki.size()).arg(m.rozszerzenie));
            if (!zrob_plik(m, *p, pliki.back())) return;  // SetUp reports the missing source
        }
        auto zrodlo = std::make_unique<QProcess>();
        zrodlo->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zrodlo->start(u"python3"_s, QStringList{QStringLiteral(RADIO_OGG_SOURCE), kStacja + m.sciezka, haslo,
                                                 katalog_->filePath(QString::fromLatin1(m.nazwa) + u".przelacz"_s)} +
                                        pliki);
        if (zrodlo->waitForStarted()) zrodla_[m.nazwa] = std::move(zrodlo);
    }
}

TEST_P(TytulOggTest, EtykietaIdzieZaKomentarzemStrumienia) {
    const Montowanie& m = GetParam();
    // The mount is live once ffprobe reads a title from it.
    QString z_ffprobe;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(z_ffprobe = tytul_ffprobe(k_.url)).isEmpty(); }, 20000));
    EXPECT_EQ(z_ffprobe, m.tytul_pierwszego);

    Okno& o = zbuduj(Tryb::normalny);
    EXPECT_TRUE(QTest::qWaitFor([&] { return etykieta_tytulu(o)->text() == m.tytul_pierwszego; }, 8000))
        << etykieta_tytulu(o)->text().toStdString();

    // The next file's comment: a new listener gets it once the server's
    // burst of recent sound starts past the change (64 KB, about 4 s).
    przelacz(m);

    // Meanwhile libVLC itself plays the mount into the test's own sound server.
    kVLC gracz(k_);
    ASSERT_TRUE(gracz.inicjuj_vlc());
    gracz.media_vlc();
    gracz.start();
    gracz.ustaw_glosnosc(100);
    double rms = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (rms = rms_sekundy()) > 0.2; }, 20000)) << "RMS " << rms;
    gracz.stop();

    EXPECT_TRUE(QTest::qWaitFor([&] { return etykieta_tytulu(o)->text() == m.tytul_drugiego; }, 30000))
        << etykieta_tytulu(o)->text().toStdString();
    EXPECT_EQ(tytul_ffprobe(k_.url), m.tytul_drugiego);
}

INSTANTIATE_TEST_SUITE_P(Montowania, TytulOggTest, testing::ValuesIn(kMontowania),
                         wiersze::nazwa);

}  // namespace
