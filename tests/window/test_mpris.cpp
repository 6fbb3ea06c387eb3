#include "mpris.h"
#include "okno_fixture.h"
#include "qstring_print.h"
#include "wiersze.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace {

const QString kUsluga = "org.mpris.MediaPlayer2.tesmora";
const QString kSciezka = "/org/mpris/MediaPlayer2";
const QString kKorzen = "org.mpris.MediaPlayer2";
const QString kOdtwarzacz = "org.mpris.MediaPlayer2.Player";
const QString kWlasciwosci = "org.freedesktop.DBus.Properties";
const QString kBrakUtworu = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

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
    p.start("gdbus", QStringList{"call", "--session", "--dest", kUsluga, "--object-path", kSciezka} + argumenty);
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000)) return "timeout";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString metoda(const QString& nazwa) { return gdbus({"--method", kOdtwarzacz + "." + nazwa}); }

QString wlasciwosc(const QString& interfejs, const QString& nazwa) {
    return gdbus({"--method", "org.freedesktop.DBus.Properties.Get", interfejs, nazwa});
}

// Another client on the bus, over a connection of its own; the event loop
// runs while it waits, so that the player can answer.
QDBusConnection klient() { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "klient"); }

QDBusMessage wywolaj(const QString& interfejs, const QString& nazwa, const QVariantList& argumenty = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(kUsluga, kSciezka, interfejs, nazwa);
    m.setArguments(argumenty);
    QDBusPendingCall wywolanie = klient().asyncCall(m, 5000);
    if (!QTest::qWaitFor([&] { return wywolanie.isFinished(); }, 6000)) return {};
    return wywolanie.reply();
}

QVariant odczytaj(const QString& nazwa, const QString& interfejs = kOdtwarzacz) {
    const QDBusMessage odp = wywolaj(kWlasciwosci, "Get", {interfejs, nazwa});
    if (odp.type() != QDBusMessage::ReplyMessage) return {};
    return qvariant_cast<QDBusVariant>(odp.arguments().value(0)).variant();
}

// The reply's error name, empty for a plain reply.
QString ustaw(const QString& nazwa, const QVariant& wartosc) {
    const QDBusMessage odp =
        wywolaj(kWlasciwosci, "Set", {kOdtwarzacz, nazwa, QVariant::fromValue(QDBusVariant(wartosc))});
    if (odp.type() == QDBusMessage::ReplyMessage) return {};
    return odp.type() == QDBusMessage::ErrorMessage ? odp.errorName() : "no reply";
}

QVariantMap metadane() { return qdbus_cast<QVariantMap>(odczytaj("Metadata")); }

QString id_utworu() { return metadane().value("mpris:trackid").value<QDBusObjectPath>().path(); }

class Obserwator : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> zmiany;
    // The last value told for a property, or an invalid one.
    QVariant ostatnia(const QString& nazwa) const {
        for (auto it = zmiany.crbegin(); it != zmiany.crend(); ++it)
            if (it->contains(nazwa)) return it->value(nazwa);
        return {};
    }
    int ile(const QString& nazwa) const {
        return static_cast<int>(
            std::count_if(zmiany.begin(), zmiany.end(), [&](const QVariantMap& m) { return m.contains(nazwa); }));
    }
public slots:
    void zmiana(const QString&, const QVariantMap& w, const QStringList&) { zmiany << w; }
};

// The MPRIS object of the window's playback, wired to the window as the
// start-up wires it, with the start-up's outcome.
struct MprisOkna : Mpris {
    MprisOkna(Odtwarzanie& o_odtwarzanie, Okno& o, bool ok, const Konfiguracja& k = Konfiguracja())
        : Mpris(o_odtwarzanie, ok, k) {
        connect(this, &Mpris::podnies, &o, &Okno::podnies);
        connect(this, &Mpris::zakoncz, &o, &Okno::zakoncz);
    }
};

class MprisTest : public OknoTest {
protected:
    // The player's PropertiesChanged signals, as a client receives them.
    void sluchaj() {
        ASSERT_TRUE(klient().connect(kUsluga, kSciezka, kWlasciwosci, "PropertiesChanged", &obserwator_,
                                     SLOT(zmiana(QString, QVariantMap, QStringList))));
    }
    void TearDown() override {
        klient().disconnect(kUsluga, kSciezka, kWlasciwosci, "PropertiesChanged", &obserwator_,
                            SLOT(zmiana(QString, QVariantMap, QStringList)));
        OknoTest::TearDown();
    }
    Obserwator obserwator_;
};

TEST_F(MprisTest, PlayPauseToTenSamPrzelacznikCoLogo) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    EXPECT_EQ(wlasciwosc(kOdtwarzacz, "PlaybackStatus"), "(<'Stopped'>,)");
    EXPECT_EQ(wlasciwosc(kKorzen, "CanQuit"), "(<true>,)");

    metoda("PlayPause");
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    EXPECT_EQ(logo(o)->tlo().rgb(), 0xFF00FFFFu);
    EXPECT_EQ(ile("play"), 1);
    EXPECT_EQ(wlasciwosc(kOdtwarzacz, "PlaybackStatus"), "(<'Playing'>,)");
    metoda("Play");  // already playing: nothing
    EXPECT_EQ(ile("play"), 1);
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    metoda("Stop");
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(ile("stop"), 1);
    metoda("Stop");  // already silent: nothing
    EXPECT_EQ(ile("stop"), 1);
    metoda("Play");
    EXPECT_TRUE(odtwarzanie_->czy_gra());
    metoda("Pause");  // a stream cannot pause: it stops
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    metoda("PlayPause");
    metoda("PlayPause");
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(logo(o)->tlo().rgb(), 0xFF40E0D0u);
}

TEST_F(MprisTest, MetadaneIdaZaTytulem) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    sluchaj();
    EXPECT_FALSE(wlasciwosc(kOdtwarzacz, "Metadata").contains("xesam:title"));
    odbierz_tytul(QStringLiteral("Zespół - Łódź"));
    const QString m = wlasciwosc(kOdtwarzacz, "Metadata");
    EXPECT_TRUE(m.contains("'xesam:artist': <['Zespół']>, 'xesam:title': <'Łódź'>")) << m.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return obserwator_.ile("Metadata") > 0; }, 3000));
    odbierz_tytul(std::nullopt);
    EXPECT_FALSE(wlasciwosc(kOdtwarzacz, "Metadata").contains("xesam:title"));
    metoda("PlayPause");
    ASSERT_TRUE(QTest::qWaitFor([&] { return obserwator_.ostatnia("PlaybackStatus").toString() == "Playing"; }, 3000));
}

// The track id names the title on air: a path of the player's own, a new
// one for every new title (also when a title comes back after none), the
// same while the title stays, NoTrack while there is no title.
TEST_F(MprisTest, IdUtworuZmieniaSieZTytulem) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    sluchaj();
    EXPECT_EQ(id_utworu(), kBrakUtworu);

    QStringList widziane;
    for (const QString& tytul :
         {QString("Pierwszy"), QString("Drugi"), QString("Drugi"), QString(), QString("Drugi")}) {
        odbierz_tytul(tytul.isEmpty() ? std::nullopt : std::optional<QString>(tytul));
        const QString id = id_utworu();
        SCOPED_TRACE(("after '" + tytul + "': " + id).toStdString());
        EXPECT_EQ(id, mpris.id_utworu());
        if (tytul.isEmpty()) {
            EXPECT_EQ(id, kBrakUtworu);
            continue;
        }
        EXPECT_TRUE(id.startsWith("/pl/tesmora/Player/Track/"));
        EXPECT_FALSE(id.startsWith("/org/mpris"));
        EXPECT_EQ(metadane().value("xesam:title").toString(), tytul);
        if (!widziane.isEmpty() && widziane.last() == id) continue;  // the same title again
        EXPECT_FALSE(widziane.contains(id));
        widziane << id;
    }
    EXPECT_EQ(widziane.size(), 3);  // Pierwszy, Drugi, and Drugi once more after no title

    // The change is told with the new id.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QVariantMap m = qdbus_cast<QVariantMap>(obserwator_.ostatnia("Metadata"));
            return m.value("mpris:trackid").value<QDBusObjectPath>().path() == widziane.last();
        },
        3000));
}

TEST_F(MprisTest, TytulSprzedRejestracjiMaId) {
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    odbierz_tytul(QStringLiteral("Już na antenie"));
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    EXPECT_TRUE(id_utworu().startsWith("/pl/tesmora/Player/Track/"));
}

// ---- what the media controls show ---------------------------------------------

struct Rozdzielenie {
    const char* nazwa;
    QString tekst;
    QString artysta, tytul;  // both empty: nothing to show
};

using wiersze::PrintTo;

class RozdzielenieTest : public testing::TestWithParam<Rozdzielenie> {};

TEST_P(RozdzielenieTest, ArtystaITytul) {
    const Rozdzielenie& r = GetParam();
    const TytulPulpitu t = rozdziel_tytul(r.tekst, QStringLiteral("Stacja"));
    EXPECT_EQ(t.artysta, r.artysta);
    EXPECT_EQ(t.tytul, r.tytul);
}

const Rozdzielenie kRozdzielenia[] = {
    {"artysta_tytul", "Zespół Jezioro - Poranek nad Świtezią", "Zespół Jezioro", "Poranek nad Świtezią"},
    {"bez_separatora", "Audycja poranna", "Stacja", "Audycja poranna"},
    {"pierwszy_separator", "AC - DC - Highway - Live", "AC", "DC - Highway - Live"},
    {"odstepy", "  Ola Wróbel   -   Żółte liście  ", "Ola Wróbel", "Żółte liście"},
    {"tabulator_i_twarda_spacja", "Ola\t - \u00a0Liście\u00a0", "Ola", "Liście"},
    {"emoji", "Kayah 🎵 - Śpiewam 💃", "Kayah 🎵", "Śpiewam 💃"},
    {"polpauza_to_nie_separator", "Wolne łącze – Źródło", "Stacja", "Wolne łącze – Źródło"},
    {"lacznik_to_nie_separator", "Jean-Michel Jarre-Oxygène", "Stacja", "Jean-Michel Jarre-Oxygène"},
    {"separator_na_poczatku", " - Tytuł", "Stacja", "- Tytuł"},
    {"separator_na_koncu", "Artysta - ", "Stacja", "Artysta -"},
    {"pusty_artysta_przed_drugim", "  -  - B", "Stacja", "-  - B"},
    {"sam_separator", " - ", "Stacja", "-"},
    {"pusty", "", "", ""},
    {"same_odstepy", " \t ", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Tytuly, RozdzielenieTest, testing::ValuesIn(kRozdzielenia),
                         wiersze::nazwa);

// Writes a PNG of `szerokosc` x `wysokosc` at `sciezka`, folders included.
void zapisz_obraz(const QString& sciezka, int szerokosc, int wysokosc) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sciezka).path()));
    QImage obraz(szerokosc, wysokosc, QImage::Format_ARGB32);
    obraz.fill(Qt::darkCyan);
    ASSERT_TRUE(obraz.save(sciezka, "PNG")) << sciezka.toStdString();
}

struct Obraz {
    const char* nazwa;
    // Icons to make: "<folder 0 or 1>/<size folder>/<file name> <width>x<height>".
    QStringList ikony;
    // The picture beside the program: "" none, "ico" the program's own icon
    // (16 to 256 px), "logo" the station's logo (320 x 124), "kwadrat" a
    // square PNG, "tekst" a text file.
    const char* obok;
    // What is picked: an icon as given above, the picture beside, or "".
    QString wybrany;
};

class ObrazStacjiTest : public testing::TestWithParam<Obraz> {};

// The station's picture is a square picture that exists; the icon theme's
// largest first, what lies beside the program only when the theme has none.
TEST_P(ObrazStacjiTest, Wybiera) {
    const Obraz& p = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QStringList katalogi{tmp.filePath("dane pierwsze"), tmp.filePath("dane2")};
    auto sciezka_ikony = [&](const QString& opis) {
        const QString gdzie = opis.section(' ', 0, 0);
        return katalogi.at(gdzie.section('/', 0, 0).toInt()) + "/icons/hicolor/" + gdzie.section('/', 1);
    };
    for (const QString& opis : p.ikony) {
        const QStringList bok = opis.section(' ', 1).split('x');
        if (bok.size() == 2)
            zapisz_obraz(sciezka_ikony(opis), bok[0].toInt(), bok[1].toInt());
        else {  // not a picture at all
            ASSERT_TRUE(QDir().mkpath(QFileInfo(sciezka_ikony(opis)).path()));
            QFile plik(sciezka_ikony(opis));
            ASSERT_TRUE(plik.open(QIODevice::WriteOnly));
            plik.write("nie obraz\n");
        }
    }
    const QString obok_kind = p.obok;
    QString obok = tmp.filePath("obok/brak.png");
    if (obok_kind == "ico") obok = QCoreApplication::applicationDirPath() + "/tesmora.ico";
    if (obok_kind == "logo") obok = QFileInfo("tesmora.png").absoluteFilePath();  // the tests run in assets/
    if (obok_kind == "kwadrat") zapisz_obraz(obok = tmp.filePath("obok/kwadrat.png"), 40, 40);
    if (obok_kind == "tekst") {
        QFile plik(obok = tmp.filePath("obok.png"));
        ASSERT_TRUE(plik.open(QIODevice::WriteOnly));
        plik.write("nie obraz\n");
    }

    const QString url = obraz_stacji(katalogi, QStringLiteral("tesmora-player"), obok);
    if (p.wybrany.isEmpty()) {
        EXPECT_EQ(url, QString());
        return;
    }
    const QString oczekiwany = p.wybrany == "obok" ? obok : sciezka_ikony(p.wybrany);
    EXPECT_TRUE(url.startsWith("file:///")) << url.toStdString();
    EXPECT_FALSE(url.contains(' ')) << url.toStdString();  // a URL, encoded
    EXPECT_EQ(QUrl(url).toLocalFile(), oczekiwany);
    EXPECT_TRUE(QFileInfo::exists(QUrl(url).toLocalFile()));
}

const Obraz kObrazy[] = {
    {"najwiekszy_kwadrat",
     {"0/16x16/apps/tesmora-player.png 16x16", "0/256x256/apps/tesmora-player.png 256x256",
      "0/48x48/apps/tesmora-player.png 48x48"},
     "ico",
     "0/256x256/apps/tesmora-player.png"},
    {"niekwadratowy_pominiety",
     {"0/512x512/apps/tesmora-player.png 512x256", "0/48x48/apps/tesmora-player.png 48x48"},
     "",
     "0/48x48/apps/tesmora-player.png"},
    {"remis_dla_pierwszego_katalogu",
     {"1/48x48/apps/tesmora-player.png 48x48", "0/48x48/apps/tesmora-player.png 48x48"},
     "",
     "0/48x48/apps/tesmora-player.png"},
    {"wiekszy_w_drugim_katalogu",
     {"0/48x48/apps/tesmora-player.png 48x48", "1/128x128/apps/tesmora-player.png 128x128"},
     "",
     "1/128x128/apps/tesmora-player.png"},
    {"nie_obraz_pominiety", {"0/256x256/apps/tesmora-player.png tekst"}, "kwadrat", "obok"},
    {"ikona_innego_programu", {"0/256x256/apps/inny-program.png 256x256"}, "", ""},
    {"ikona_programu_obok", {}, "ico", "obok"},
    {"kwadrat_obok", {}, "kwadrat", "obok"},
    {"logo_obok_niekwadratowe", {}, "logo", ""},
    {"tekst_obok", {}, "tekst", ""},
    {"nic", {}, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Pliki, ObrazStacjiTest, testing::ValuesIn(kObrazy),
                         wiersze::nazwa);

struct Metadane {
    const char* nazwa;
    std::optional<QString> wynik;  // what the title refresh brings
    const char* artysta;           // nullptr: no title, so no artist either
    QString tytul;
};

// The player with a station picture installed in an icon theme of its own
// (XDG data folders), named as the start-up names the launcher.
class MetadaneTest : public MprisTest, public testing::WithParamInterface<Metadane> {
protected:
    void SetUp() override {
        MprisTest::SetUp();
        ASSERT_TRUE(dane_.isValid());
        ikona_ = dane_.filePath("share/icons/hicolor/64x64/apps/tesmora-player.png");
        zapisz_obraz(ikona_, 64, 64);
        for (const char* zmienna : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            if (qEnvironmentVariableIsSet(zmienna)) przedtem_.insert(zmienna, qgetenv(zmienna));
        }
        qputenv("XDG_DATA_HOME", dane_.filePath("home").toUtf8());
        qputenv("XDG_DATA_DIRS", dane_.filePath("share").toUtf8());
        QGuiApplication::setDesktopFileName(QStringLiteral("tesmora-player"));
    }
    void TearDown() override {
        QGuiApplication::setDesktopFileName(QString());
        for (const char* zmienna : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            if (przedtem_.contains(zmienna))
                qputenv(zmienna, przedtem_.value(zmienna));
            else
                qunsetenv(zmienna);
        }
        MprisTest::TearDown();
    }

    // Waits until the Metadata told so far ends with one that carries
    // `tytul` (empty: no title), and gives it.
    QVariantMap czekaj_na_metadane(const QString& tytul) {
        QVariantMap m;
        const bool jest = QTest::qWaitFor(
            [&] {
                m = qdbus_cast<QVariantMap>(obserwator_.ostatnia("Metadata"));
                return !m.isEmpty() && m.value("xesam:title").toString() == tytul;
            },
            5000);
        return jest ? m : QVariantMap();
    }

    QTemporaryDir dane_;
    QString ikona_;
    QHash<QByteArray, QByteArray> przedtem_;
};

// Each title on air reaches the media controls as an artist and a title,
// with the station's picture; the window keeps the whole text. The change
// is told once: the same title again tells nothing, which shows once a
// later change, told after it, has arrived alone.
TEST_P(MetadaneTest, ArtystaTytulIObraz) {
    const Metadane& p = GetParam();
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    MprisOkna mpris(*odtwarzanie_, o, ok_, k_);
    ASSERT_TRUE(mpris.zarejestrowany());
    sluchaj();
    // A title before, so that every row is a change.
    odbierz_tytul(QStringLiteral("Przedtem - Poprzedni utwór"));
    ASSERT_EQ(czekaj_na_metadane("Poprzedni utwór").value("xesam:artist").toStringList(), QStringList{"Przedtem"});
    obserwator_.zmiany.clear();

    odbierz_tytul(p.wynik);
    const QVariantMap m = metadane();
    const QString obraz = QUrl::fromLocalFile(ikona_).toString(QUrl::FullyEncoded);
    EXPECT_EQ(m.value("mpris:artUrl").toString(), obraz);
    ASSERT_TRUE(QFileInfo::exists(QUrl(m.value("mpris:artUrl").toString()).toLocalFile()));
    if (p.artysta) {
        EXPECT_EQ(m.value("xesam:title").toString(), p.tytul);
        EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{p.artysta});
        EXPECT_EQ(qdbus_cast<QVariantMap>(odczytaj("Metadata")).value("xesam:artist").metaType().id(),
                  QMetaType::QStringList);  // a list of one, as MPRIS has it
        EXPECT_EQ(etykieta_tytulu(o)->text(), *p.wynik);  // the window: the whole text
        EXPECT_TRUE(id_utworu().startsWith("/pl/tesmora/Player/Track/"));
    } else {
        EXPECT_FALSE(m.contains("xesam:title"));
        EXPECT_FALSE(m.contains("xesam:artist"));
        EXPECT_EQ(id_utworu(), kBrakUtworu);
    }

    const QVariantMap powiedziane = czekaj_na_metadane(p.artysta ? p.tytul : QString());
    EXPECT_EQ(powiedziane, m);
    odbierz_tytul(p.wynik);  // the same again
    skala(o)->setValue(42);
    ASSERT_TRUE(QTest::qWaitFor([&] { return obserwator_.ile("Volume") > 0; }, 5000));
    EXPECT_EQ(obserwator_.ile("Metadata"), 1);
}

const Metadane kMetadane[] = {
    {"artysta_i_tytul", "Zespół Jezioro - Poranek nad Świtezią", "Zespół Jezioro", "Poranek nad Świtezią"},
    {"bez_separatora_stacja_artysta", "Audycja poranna", "Tesmora", "Audycja poranna"},
    {"kilka_separatorow", "AC - DC - Highway - Live", "AC", "DC - Highway - Live"},
    {"odstepy", "  Ola Wróbel   -   Żółte liście  ", "Ola Wróbel", "Żółte liście"},
    {"emoji", "Kayah 🎵 - Śpiewam 💃", "Kayah 🎵", "Śpiewam 💃"},
    {"polpauza", "Wolne łącze – Źródło", "Tesmora", "Wolne łącze – Źródło"},
    {"separator_na_koncu", "Artysta - ", "Tesmora", "Artysta -"},
    {"tekst_statusu_ze_stacji_jako_tytul", "<Nie połączony!>", "Tesmora", "<Nie połączony!>"},
    {"brak_tytulu", std::nullopt, nullptr, ""},
    {"pusty_tytul", QString(""), nullptr, ""},
    {"tekst_braku_informacji", "<Brak informacji!>", nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(Tytuly, MetadaneTest, testing::ValuesIn(kMetadane),
                         wiersze::nazwa);

// The artist of a title without one is the station's name, as the
// configuration gives it.
TEST_F(MprisTest, ArtystaBezSeparatoraToNazwaStacji) {
    k_.nazwa = QStringLiteral("Radio Próbne");
    Okno& o = zbuduj(Tryb::normalny);
    bez_odswiezania();
    MprisOkna mpris(*odtwarzanie_, o, ok_, k_);
    ASSERT_TRUE(mpris.zarejestrowany());
    odbierz_tytul(QStringLiteral("Wiadomości"));
    EXPECT_EQ(metadane().value("xesam:artist").toStringList(), QStringList{"Radio Próbne"});
    EXPECT_EQ(metadane().value("xesam:title").toString(), "Wiadomości");
}

// Volume is the scale: 0.0 to 1.0 for 0 to 100.
TEST_F(MprisTest, GlosnoscCzytaSkale) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    for (int poziom : {100, 0, 37, 50}) {
        skala(o)->setValue(poziom);
        EXPECT_DOUBLE_EQ(odczytaj("Volume").toDouble(), poziom / 100.0) << poziom;
    }
}

struct UstawienieGlosnosci {
    const char* nazwa;
    QVariant wartosc;
    int skala;         // where the scale stands after the call
    const char* blad;  // the error the caller gets, or "" for success
};

class GlosnoscTest : public MprisTest, public testing::WithParamInterface<UstawienieGlosnosci> {};

constexpr int kPoczatek = 70;  // where the scale stands before the call

// Setting Volume moves the scale, and the window's own handler applies it
// (libVLC volume through the curve; the stop it re-issues while the radio
// is silent changes nothing and is not sent), just as a hand on the scale
// would; the move is told.
TEST_P(GlosnoscTest, UstawiaSkale) {
    const UstawienieGlosnosci& p = GetParam();
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    skala(o)->setValue(kPoczatek);
    sluchaj();
    wyczysc();

    EXPECT_EQ(ustaw("Volume", p.wartosc), QString(p.blad));
    EXPECT_EQ(skala(o)->value(), p.skala);
    EXPECT_EQ(odtwarzanie_->glosnosc(), p.skala);
    EXPECT_DOUBLE_EQ(odczytaj("Volume").toDouble(), p.skala / 100.0);
    if (p.skala == kPoczatek) {
        EXPECT_EQ(ile("stop"), 0);  // nothing moved, nothing ran
        QTest::qWait(200);
        EXPECT_EQ(obserwator_.ile("Volume"), 0);
        return;
    }
    EXPECT_EQ(ile("stop"), 0);
    EXPECT_EQ(ile("volume " + std::to_string(kVLC::krzywa(p.skala))), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return obserwator_.ile("Volume") > 0; }, 3000));
    EXPECT_DOUBLE_EQ(obserwator_.ostatnia("Volume").toDouble(), p.skala / 100.0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const char* const kBledneArgumenty = "org.freedesktop.DBus.Error.InvalidArgs";

const UstawienieGlosnosci kGlosnosci[] = {
    {"zero", 0.0, 0, ""},
    {"polowa", 0.5, 50, ""},
    {"pelna", 1.0, 100, ""},
    {"zaokraglenie", 0.336, 34, ""},
    {"ponad_jeden", 1.7, 100, ""},
    {"ujemna", -0.2, 0, ""},
    {"nieskonczonosc", kInf, 100, ""},
    {"ta_sama", 0.7, kPoczatek, ""},
    {"nan", kNaN, kPoczatek, kBledneArgumenty},
    {"liczba_calkowita", 50, kPoczatek, kBledneArgumenty},
    {"tekst", QString("0.5"), kPoczatek, kBledneArgumenty},
};

INSTANTIATE_TEST_SUITE_P(Wartosci, GlosnoscTest, testing::ValuesIn(kGlosnosci),
                         wiersze::nazwa);

// While playing, a Volume change re-issues play, as the scale does; libVLC
// plays already, so only the volume reaches it.
TEST_F(MprisTest, GlosnoscWCzasieGraniaGraDalej) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    metoda("PlayPause");
    ASSERT_TRUE(odtwarzanie_->czy_gra());
    wyczysc();
    EXPECT_EQ(ustaw("Volume", 0.25), "");
    EXPECT_EQ(skala(o)->value(), 25);
    EXPECT_EQ(wywolania(), OdtwarzanieNaNagraniu::Wywolania({"volume " + std::to_string(kVLC::krzywa(25))}));
    EXPECT_TRUE(odtwarzanie_->czy_gra());
}

TEST_F(MprisTest, RuchSkaliJestOglaszany) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    sluchaj();
    skala(o)->setFocus();
    QTest::keyClick(skala(o), Qt::Key_Down);  // one step down, as a user would
    ASSERT_EQ(skala(o)->value(), 99);
    ASSERT_TRUE(QTest::qWaitFor([&] { return obserwator_.ile("Volume") > 0; }, 3000));
    EXPECT_DOUBLE_EQ(obserwator_.ostatnia("Volume").toDouble(), 0.99);
    skala(o)->setValue(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return obserwator_.ostatnia("Volume").toDouble() == 0.10; }, 3000));
}

struct UstawienieTempa {
    const char* nazwa;
    QVariant wartosc;
    const char* blad;
};

class TempoTest : public MprisTest, public testing::WithParamInterface<UstawienieTempa> {};

// A live stream plays at its own pace: Rate takes 1.0 and refuses the rest.
TEST_P(TempoTest, TylkoJeden) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    EXPECT_EQ(ustaw("Rate", GetParam().wartosc), QString(GetParam().blad));
    EXPECT_EQ(odczytaj("Rate").toDouble(), 1.0);
    EXPECT_EQ(odczytaj("MinimumRate").toDouble(), 1.0);
    EXPECT_EQ(odczytaj("MaximumRate").toDouble(), 1.0);
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(ile("play"), 0);
}

const UstawienieTempa kTempa[] = {
    {"jeden", 1.0, ""},
    {"dwa", 2.0, kBledneArgumenty},
    {"pol", 0.5, kBledneArgumenty},
    {"zero", 0.0, kBledneArgumenty},
    {"nan", kNaN, kBledneArgumenty},
};

INSTANTIATE_TEST_SUITE_P(Wartosci, TempoTest, testing::ValuesIn(kTempa),
                         wiersze::nazwa);

TEST_F(MprisTest, WlasciwosciTylkoDoOdczytuINieznane) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    EXPECT_EQ(ustaw("PlaybackStatus", QString("Playing")), "org.freedesktop.DBus.Error.PropertyReadOnly");
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_EQ(ustaw("Shuffle", true), "org.freedesktop.DBus.Error.UnknownProperty");
    EXPECT_EQ(wywolaj(kWlasciwosci, "Get", {kOdtwarzacz, "Nic"}).errorName(),
              "org.freedesktop.DBus.Error.UnknownProperty");
    EXPECT_EQ(wywolaj(kWlasciwosci, "GetAll", {"org.example.Nic"}).errorName(),
              "org.freedesktop.DBus.Error.UnknownInterface");
    EXPECT_EQ(wywolaj(kOdtwarzacz, "Rewind").errorName(), "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_EQ(wywolaj(kOdtwarzacz, "Seek", {QString("5")}).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(wywolaj(kOdtwarzacz, "Seek", {qlonglong(5000000)}).type(), QDBusMessage::ReplyMessage);

    // GetAll gives what Get gives, one by one.
    const QDBusMessage wszystkie = wywolaj(kWlasciwosci, "GetAll", {kOdtwarzacz});
    ASSERT_EQ(wszystkie.type(), QDBusMessage::ReplyMessage);
    const QVariantMap mapa = qdbus_cast<QVariantMap>(wszystkie.arguments().value(0));
    for (const char* nazwa : {"PlaybackStatus", "Rate", "Volume", "Position", "MinimumRate", "MaximumRate", "CanGoNext",
                              "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl", "Metadata"})
        EXPECT_TRUE(mapa.contains(nazwa)) << nazwa;
    EXPECT_DOUBLE_EQ(mapa.value("Volume").toDouble(), 1.0);
    EXPECT_TRUE(mapa.value("CanControl").toBool());
}

// What Introspect says: the two MPRIS interfaces with Volume and Rate
// writable, and the Seeked signal with its position.
TEST_F(MprisTest, IntrospekcjaOpisujeInterfejsy) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    const QDBusMessage odp = wywolaj("org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_EQ(odp.type(), QDBusMessage::ReplyMessage);
    QXmlStreamReader xml(odp.arguments().value(0).toString());
    QString interfejs, sygnal;
    QStringList interfejsy, zapisywalne, sygnaly;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("interface")) {
            interfejs = a.value("name").toString();
            interfejsy << interfejs;
        } else if (xml.name() == QLatin1String("property") && a.value("access") == QLatin1String("readwrite")) {
            zapisywalne << interfejs + "." + a.value("name").toString() + ":" + a.value("type").toString();
        } else if (xml.name() == QLatin1String("signal")) {
            sygnal = interfejs + "." + a.value("name").toString();
        } else if (xml.name() == QLatin1String("arg") && !sygnal.isEmpty()) {
            sygnaly << sygnal + "(" + a.value("type").toString() + ")";  // the first argument
            sygnal.clear();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(interfejsy.contains(kKorzen));
    EXPECT_TRUE(interfejsy.contains(kOdtwarzacz));
    EXPECT_TRUE(interfejsy.contains(kWlasciwosci));
    EXPECT_EQ(zapisywalne, QStringList({kOdtwarzacz + ".Rate:d", kOdtwarzacz + ".Volume:d"}));
    EXPECT_TRUE(sygnaly.contains(kOdtwarzacz + ".Seeked(x)")) << sygnaly.join(' ').toStdString();
}

// With the name taken by another player, this one takes an instance name
// of its own and answers there.
TEST_F(MprisTest, DrugiOdtwarzaczBierzeNazweInstancji) {
    Okno& o = zbuduj(Tryb::normalny);
    ASSERT_TRUE(klient().registerService(kUsluga));
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    klient().unregisterService(kUsluga);
    ASSERT_TRUE(mpris.zarejestrowany());
    EXPECT_EQ(mpris.usluga(), kUsluga + ".instance" + QString::number(QCoreApplication::applicationPid()));
    QDBusMessage m = QDBusMessage::createMethodCall(mpris.usluga(), kSciezka, kWlasciwosci, "Get");
    m.setArguments({kKorzen, "Identity"});
    QDBusPendingCall wywolanie = klient().asyncCall(m, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wywolanie.isFinished(); }, 6000));
    EXPECT_EQ(qvariant_cast<QDBusVariant>(wywolanie.reply().arguments().value(0)).variant().toString(),
              "Tesmora Player");
}

// Quit answers its caller, then closes as a confirmed close does.
TEST_F(MprisTest, QuitOdpowiadaIKonczyJakPotwierdzoneZamkniecie) {
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    QSignalSpy koniec(&o, &Okno::koniec_programu);
    const QDBusMessage odp = wywolaj(kKorzen, "Quit");
    EXPECT_EQ(odp.type(), QDBusMessage::ReplyMessage) << odp.errorMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return koniec.count() == 1; }, 1000));
    EXPECT_EQ(timery_->ile_czeka(), 0);
}

TEST_F(MprisTest, WTrybieBleduPolecenieNicNieRobi) {
    Okno& o = zbuduj(Tryb::bledu);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    metoda("PlayPause");
    metoda("Play");
    EXPECT_FALSE(odtwarzanie_->czy_gra());
    EXPECT_TRUE(wywolania().empty());
    EXPECT_EQ(wlasciwosc(kOdtwarzacz, "CanPlay"), "(<false>,)");
    EXPECT_EQ(wlasciwosc(kOdtwarzacz, "CanControl"), "(<false>,)");
    // Volume reads the scale but cannot move it.
    EXPECT_DOUBLE_EQ(odczytaj("Volume").toDouble(), 1.0);
    EXPECT_EQ(ustaw("Volume", 0.5), "org.freedesktop.DBus.Error.NotSupported");
    EXPECT_EQ(skala(o)->value(), 100);
    EXPECT_TRUE(wywolania().empty());
    EXPECT_EQ(id_utworu(), kBrakUtworu);
    EXPECT_FALSE(metadane().contains("xesam:title"));
    EXPECT_FALSE(metadane().contains("xesam:artist"));
    // Quit still closes.
    QSignalSpy koniec(&o, &Okno::koniec_programu);
    EXPECT_EQ(wywolaj(kKorzen, "Quit").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(koniec.count(), 1);
}

// ---- libVLC's thread held up by a call -----------------------------------------

// What the listener does while a call into libVLC hangs, as one into a
// frozen sound server or a name lookup that never answers does.
enum class Krok { klik, mpris_play, mpris_stop, glosnosc, spojrzenia, termin, wybudzenie };

struct Zawieszenie {
    const char* nazwa;
    const char* zawieszone;  // the kind of call held at the gate
    bool gra_przed;          // the radio plays before it
    std::vector<Krok> kroki;
    bool gra;                                  // what the window and MPRIS say at once
    OdtwarzanieNaNagraniu::Wywolania potem;    // what libVLC gets, from the held call on
};


class ZawieszenieTest : public MprisTest, public testing::WithParamInterface<Zawieszenie> {
protected:
    void TearDown() override {
        vlc().otworz();
        MprisTest::TearDown();
    }
    void zrob(Okno& o, Krok k) {
        switch (k) {
            case Krok::klik: logo(o)->click(); break;
            case Krok::mpris_play: metoda("Play"); break;
            case Krok::mpris_stop: metoda("Stop"); break;
            case Krok::glosnosc: skala(o)->setValue(40); break;
            case Krok::spojrzenia:  // ten seconds of looks with nothing known of the stream
                for (int i = 0; i < 20; ++i) {
                    gra_->teraz += Odtwarzanie::kOkresStrazy;
                    odtwarzanie_->pilnuj();
                }
                break;
            case Krok::termin:
                odtwarzanie_->wylacz_za(std::chrono::minutes(15));
                gra_->sciana += std::chrono::minutes(16);
                odtwarzanie_->pilnuj();
                break;
            case Krok::wybudzenie: odtwarzanie_->po_wybudzeniu(); break;
        }
    }
};

// The window, MPRIS and the keep-awake request follow the listener at once;
// libVLC gets the newest word once the call returns, a restart included,
// and nothing that would change nothing.
TEST_P(ZawieszenieTest, OknoIMprisOdpowiadajaAVlcDostajeNajnowsze) {
    const Zawieszenie& z = GetParam();
    const std::string zawieszone = z.zawieszone;
    start_.z_odtwarzaczem = zawieszone != "player_new";
    Okno& o = zbuduj(Tryb::normalny);
    MprisOkna mpris(*odtwarzanie_, o, ok_);
    ASSERT_TRUE(mpris.zarejestrowany());
    if (z.gra_przed) logo(o)->click();
    wyczysc();

    vlc().zamknij(zawieszone);
    if (zawieszone == "player_new")
        odtwarzanie_->przygotuj();
    else if (zawieszone == "volume")
        skala(o)->setValue(30);
    else
        logo(o)->click();
    ASSERT_TRUE(vlc().czeka_w_bramie()) << "nothing reached the gate";
    for (Krok k : z.kroki) zrob(o, k);

    EXPECT_EQ(odtwarzanie_->czy_gra(), z.gra);
    EXPECT_EQ(logo(o)->isChecked(), z.gra);
    EXPECT_EQ(wlasciwosc(kOdtwarzacz, "PlaybackStatus"), z.gra ? "(<'Playing'>,)" : "(<'Stopped'>,)");
    QSignalSpy koniec(&o, &Okno::koniec_programu);
    EXPECT_EQ(wywolaj(kKorzen, "Quit").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(koniec.count(), 1);  // Quit does not wait for libVLC either

    vlc().otworz();
    EXPECT_EQ(wywolania(), z.potem);
}

using W = OdtwarzanieNaNagraniu::Wywolania;
const std::string kGlosnosc40 = "volume " + std::to_string(kVLC::krzywa(40));
const std::string kGlosnosc30 = "volume " + std::to_string(kVLC::krzywa(30));

INSTANTIATE_TEST_SUITE_P(
    Wiersze, ZawieszenieTest,
    testing::Values(
        // A stop held up by the sound server; play, stop, play meanwhile is one play.
        Zawieszenie{"stop_play_stop_play", "stop", true, {Krok::mpris_play, Krok::mpris_stop, Krok::mpris_play}, true,
                    W{"stop", "play"}},
        Zawieszenie{"stop_klik", "stop", true, {Krok::klik}, true, W{"stop", "play"}},
        Zawieszenie{"stop_glosnosc", "stop", true, {Krok::glosnosc}, false, W{"stop", kGlosnosc40}},
        Zawieszenie{"stop_wybudzenie", "stop", true, {Krok::wybudzenie}, false, W{"stop"}},
        // A play held up by a name lookup: the stop meanwhile follows it.
        Zawieszenie{"play_klik", "play", false, {Krok::klik}, false, W{"play", "stop"}},
        // Looks of the watch while nothing is known of the stream ask for no restart.
        Zawieszenie{"play_spojrzenia", "play", false, {Krok::spojrzenia}, true, W{"play"}},
        // The sleep timer's deadline: the stop at the fade's end goes out after the play.
        Zawieszenie{"play_termin", "play", false, {Krok::termin}, false, W{"play", "volume 0", "stop"}},
        // Woken meanwhile: the restart is a request of its own.
        Zawieszenie{"play_wybudzenie", "play", false, {Krok::wybudzenie}, true, W{"play", "stop", "play"}},
        // The media player still being made when play is pressed.
        Zawieszenie{"player_new_klik", "player_new", false, {Krok::klik}, true,
                    W{"player_new", "set_media", "role 1", "volume 100", "play"}},
        Zawieszenie{"volume_klik", "volume", true, {Krok::klik}, false, W{kGlosnosc30, "stop"}}),
    wiersze::nazwa);

}  // namespace

#include "test_mpris.moc"
