#include "mpris.h"

#include "odtwarzanie.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kSciezka = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kUsluga = QStringLiteral("org.mpris.MediaPlayer2.tesmora");
const QString kWlasciwosci = QStringLiteral("org.freedesktop.DBus.Properties");
// Track ids live under the player's own name, never under /org/mpris.
const QString kUtwor = QStringLiteral("/pl/tesmora/Player/Track/");
const QString kBrakUtworu = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString kSeparator = QStringLiteral(" - ");

// One element of the introspection XML at `wciecie` spaces, closed at once
// when it has nothing inside.
QString element(int wciecie, const QString& znacznik, const QString& atrybuty, const QString& wnetrze = {}) {
    const QString odstep(wciecie, QLatin1Char(' '));
    const QString poczatek = odstep + '<' + znacznik + ' ' + atrybuty;
    if (wnetrze.isEmpty()) return poczatek + "/>\n";
    return poczatek + ">\n" + wnetrze + odstep + "</" + znacznik + ">\n";
}

QString atrybut(const char* nazwa, const QString& wartosc) { return QString::fromLatin1(nazwa) + "=\"" + wartosc + '"'; }

}  // namespace

TytulPulpitu rozdziel_tytul(const QString& tekst, const QString& stacja) {
    const qsizetype i = tekst.indexOf(kSeparator);
    if (i >= 0) {
        TytulPulpitu t{tekst.left(i).trimmed(), tekst.mid(i + kSeparator.size()).trimmed()};
        if (!t.artysta.isEmpty() && !t.tytul.isEmpty()) return t;
    }
    const QString calosc = tekst.trimmed();
    if (calosc.isEmpty()) return {};
    return {stacja, calosc};
}

QString obraz_stacji(const QStringList& katalogi_danych, const QString& ikona, const QString& obok) {
    QString najlepszy;
    int bok = 0;
    auto rozwaz = [&](const QString& plik) {
        if (!QFileInfo(plik).isFile()) return;
        // The header alone tells the size: a file that is no picture has none.
        const QSize rozmiar = QImageReader(plik).size();
        if (rozmiar.width() > bok && rozmiar.width() == rozmiar.height()) {
            najlepszy = plik;
            bok = rozmiar.width();
        }
    };
    if (!ikona.isEmpty()) {
        for (const QString& katalog : katalogi_danych) {
            const QDir motyw(katalog + "/icons/hicolor");
            for (const QString& rozmiar : motyw.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                rozwaz(motyw.filePath(rozmiar + "/apps/" + ikona + ".png"));
        }
    }
    if (najlepszy.isEmpty()) rozwaz(obok);
    if (najlepszy.isEmpty()) return {};
    return QUrl::fromLocalFile(QFileInfo(najlepszy).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// A method (or a signal) and its arguments, each a name and a D-Bus type.
struct Mpris::Metoda {
    const char* nazwa;
    std::vector<std::pair<const char*, const char*>> argumenty = {};
    // Runs once the call is answered. None: the call is accepted and
    // nothing is done (what a live stream has no use for).
    void (*dzialanie)(Mpris&) = nullptr;

    QString podpis() const {
        QString p;
        for (const auto& argument : argumenty) p += QLatin1String(argument.second);
        return p;
    }
};

struct Mpris::Wlasciwosc {
    const char* nazwa;
    const char* typ;
    // The value: read from the player, or the same for ever.
    QVariant (*odczyt)(const Mpris&) = nullptr;
    QVariant stala = {};
    // Sets it from a D-Bus double (readwrite); an invalid QDBusError means
    // done. None: read only.
    QDBusError (*zapis)(Mpris&, double) = nullptr;
    // Connects the playback's signal after which PropertiesChanged tells
    // the new value.
    void (*zmiany)(Mpris&, const Interfejs&, const Wlasciwosc&) = nullptr;
    // False: changes are never told (EmitsChangedSignal false).
    bool oglaszana = true;
};

struct Mpris::Interfejs {
    QString nazwa;
    std::vector<Metoda> metody;
    std::vector<Metoda> sygnaly;
    std::vector<Wlasciwosc> wlasciwosci;
    // A known method called with other arguments: answered as a method
    // that does not exist, as Qt's own adaptors answer; otherwise the
    // caller is told what the method takes.
    bool podpis_w_nazwie;

    const Metoda* metoda(const QString& n) const {
        for (const Metoda& m : metody)
            if (n == QLatin1String(m.nazwa)) return &m;
        return nullptr;
    }
    const Wlasciwosc* wlasciwosc(const QString& n) const {
        for (const Wlasciwosc& w : wlasciwosci)
            if (n == QLatin1String(w.nazwa)) return &w;
        return nullptr;
    }
};

template <auto sygnal>
void Mpris::sledz(Mpris& m, const Interfejs& i, const Wlasciwosc& w) {
    connect(&m.odtwarzanie, sygnal, &m, [&m, &i, &w] { m.zmienione(i, w); });
}

// What the player offers, in the order Introspect lists it.
const Mpris::Interfejs Mpris::kInterfejsy[] = {
    {
        .nazwa = QStringLiteral("org.mpris.MediaPlayer2"),
        .metody =
            {
                {.nazwa = "Raise", .dzialanie = [](Mpris& m) { emit m.podnies(); }},
                {.nazwa = "Quit", .dzialanie = [](Mpris& m) { m.zakoncz_po_odpowiedzi(); }},
            },
        .sygnaly = {},
        .wlasciwosci =
            {
                {.nazwa = "CanQuit", .typ = "b", .stala = true},
                {.nazwa = "CanRaise", .typ = "b", .stala = true},
                {.nazwa = "HasTrackList", .typ = "b", .stala = false},
                {.nazwa = "Identity", .typ = "s", .odczyt = [](const Mpris& m) -> QVariant { return m.aplikacja_; }},
                // The launcher's name, as the start-up gives it.
                {.nazwa = "DesktopEntry",
                 .typ = "s",
                 .odczyt = [](const Mpris&) -> QVariant { return QGuiApplication::desktopFileName(); }},
                {.nazwa = "SupportedUriSchemes", .typ = "as", .stala = QStringList()},
                {.nazwa = "SupportedMimeTypes", .typ = "as", .stala = QStringList()},
            },
        .podpis_w_nazwie = true,
    },
    {
        .nazwa = QStringLiteral("org.mpris.MediaPlayer2.Player"),
        .metody =
            {
                {.nazwa = "Next"},
                {.nazwa = "Previous"},
                // A radio stream cannot pause, so pausing stops it.
                {.nazwa = "Pause", .dzialanie = [](Mpris& m) { m.steruj(false); }},
                {.nazwa = "PlayPause", .dzialanie = [](Mpris& m) { m.steruj(!m.gra()); }},
                {.nazwa = "Stop", .dzialanie = [](Mpris& m) { m.steruj(false); }},
                {.nazwa = "Play", .dzialanie = [](Mpris& m) { m.steruj(true); }},
                {.nazwa = "Seek", .argumenty = {{"Offset", "x"}}},
                {.nazwa = "SetPosition", .argumenty = {{"TrackId", "o"}, {"Position", "x"}}},
                {.nazwa = "OpenUri", .argumenty = {{"Uri", "s"}}},
            },
        .sygnaly = {{.nazwa = "Seeked", .argumenty = {{"Position", "x"}}}},
        .wlasciwosci =
            {
                {.nazwa = "PlaybackStatus",
                 .typ = "s",
                 .odczyt = [](const Mpris& m) -> QVariant {
                     return m.gra() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
                 },
                 .zmiany = sledz<&Odtwarzanie::gra_zmienione>},
                // A live stream plays at its own pace only.
                {.nazwa = "Rate",
                 .typ = "d",
                 .stala = 1.0,
                 .zapis = [](Mpris&, double v) {
                     return v == 1.0 ? QDBusError() : QDBusError(QDBusError::InvalidArgs, "Rate can only be 1.0");
                 }},
                {.nazwa = "Metadata",
                 .typ = "a{sv}",
                 .odczyt = [](const Mpris& m) -> QVariant { return m.metadane(); },
                 .zmiany = sledz<&Odtwarzanie::tytul_zmieniony>},
                // The scale's position, 0.0 to 1.0 for 0 to 100; values
                // beyond either end stand at that end. The window's scale
                // follows, and moving it does what moving it by hand does;
                // every move, by hand or through Volume, is told.
                {.nazwa = "Volume",
                 .typ = "d",
                 .odczyt = [](const Mpris& m) -> QVariant { return m.odtwarzanie.glosnosc() / 100.0; },
                 .zapis =
                     [](Mpris& m, double v) {
                         if (!m.sterowanie_)
                             return QDBusError(QDBusError::NotSupported, "The player cannot be controlled");
                         m.odtwarzanie.ustaw_glosnosc(static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 100.0)));
                         return QDBusError();
                     },
                 .zmiany = sledz<&Odtwarzanie::glosnosc_zmieniona>},
                {.nazwa = "Position", .typ = "x", .stala = qlonglong(0), .oglaszana = false},
                {.nazwa = "MinimumRate", .typ = "d", .stala = 1.0},
                {.nazwa = "MaximumRate", .typ = "d", .stala = 1.0},
                {.nazwa = "CanGoNext", .typ = "b", .stala = false},
                {.nazwa = "CanGoPrevious", .typ = "b", .stala = false},
                {.nazwa = "CanPlay", .typ = "b", .odczyt = [](const Mpris& m) -> QVariant { return m.sterowanie_; }},
                {.nazwa = "CanPause", .typ = "b", .odczyt = [](const Mpris& m) -> QVariant { return m.sterowanie_; }},
                {.nazwa = "CanSeek", .typ = "b", .stala = false},
                {.nazwa = "CanControl",
                 .typ = "b",
                 .odczyt = [](const Mpris& m) -> QVariant { return m.sterowanie_; },
                 .oglaszana = false},
            },
        .podpis_w_nazwie = false,
    },
};

const Mpris::Interfejs* Mpris::interfejs(const QString& nazwa) {
    for (const Interfejs& i : kInterfejsy)
        if (i.nazwa == nazwa) return &i;
    return nullptr;
}

Mpris::Mpris(Odtwarzanie& odtwarzanie_, bool sterowanie, const Konfiguracja& konfiguracja)
    : odtwarzanie(odtwarzanie_),
      sterowanie_(sterowanie),
      aplikacja_(konfiguracja.aplikacja),
      stacja_(konfiguracja.nazwa),
      // The launcher's icon, installed in the icon theme; in the build tree
      // (and on Windows) the program's icon beside it.
      obraz_(obraz_stacji(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
                          QGuiApplication::desktopFileName(),
                          QCoreApplication::applicationDirPath() + '/' + konfiguracja.plik_ikony)) {
    if (odtwarzanie.czy_jest_tytul()) numer_utworu_ = 1;
    // Connected before the table's own: the Metadata told carries the new id.
    connect(&odtwarzanie, &Odtwarzanie::tytul_zmieniony, this, [this] {
        if (odtwarzanie.czy_jest_tytul()) ++numer_utworu_;
    });
    for (const Interfejs& i : kInterfejsy)
        for (const Wlasciwosc& w : i.wlasciwosci)
            if (w.zmiany) w.zmiany(*this, i, w);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerVirtualObject(kSciezka, this)) return;
    // A second player running at the same time takes a name of its own, as
    // MPRIS names instances.
    for (const QString& nazwa :
         {kUsluga, kUsluga + ".instance" + QString::number(QCoreApplication::applicationPid())}) {
        if (bus.registerService(nazwa)) {
            usluga_ = nazwa;
            zarejestrowany_ = true;
            return;
        }
    }
    bus.unregisterObject(kSciezka);
}

Mpris::~Mpris() {
    if (!zarejestrowany_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(usluga_);
    bus.unregisterObject(kSciezka);
}

QString Mpris::id_utworu() const {
    if (!odtwarzanie.czy_jest_tytul()) return kBrakUtworu;
    return kUtwor + QString::number(numer_utworu_);
}

bool Mpris::gra() const { return odtwarzanie.czy_gra(); }

void Mpris::steruj(bool graj) {
    if (!sterowanie_) return;
    if (graj)
        odtwarzanie.wlacz();
    else
        odtwarzanie.wylacz();
}

// The title on air as artist and title; a status text is no title. The
// picture is the station's, so it stands with or without a title.
QVariantMap Mpris::metadane() const {
    QVariantMap m{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id_utworu()))}};
    if (odtwarzanie.czy_jest_tytul()) {
        const TytulPulpitu t = rozdziel_tytul(odtwarzanie.tytul(), stacja_);
        if (!t.tytul.isEmpty()) {
            m.insert(QStringLiteral("xesam:title"), t.tytul);
            m.insert(QStringLiteral("xesam:artist"), QStringList{t.artysta});
        }
    }
    if (!obraz_.isEmpty()) m.insert(QStringLiteral("mpris:artUrl"), obraz_);
    return m;
}

QVariant Mpris::wartosc(const Wlasciwosc& w) const { return w.odczyt ? w.odczyt(*this) : w.stala; }

QVariantMap Mpris::wlasciwosci(const Interfejs& i) const {
    QVariantMap m;
    for (const Wlasciwosc& w : i.wlasciwosci) m.insert(QLatin1String(w.nazwa), wartosc(w));
    return m;
}

QString Mpris::introspect(const QString& /*sciezka*/) const {
    // Qt adds its own standard interfaces after these.
    auto czlon = [](const char* znacznik, const Metoda& m, bool wejscie) {
        QString argumenty;
        for (const auto& [nazwa, typ] : m.argumenty)
            argumenty += element(6, "arg",
                                 atrybut("name", nazwa) + ' ' + atrybut("type", typ) +
                                     (wejscie ? QStringLiteral(" direction=\"in\"") : QString()));
        return element(4, znacznik, atrybut("name", m.nazwa), argumenty);
    };
    QString xml;
    for (const Interfejs& i : kInterfejsy) {
        QString wnetrze;
        for (const Metoda& m : i.metody) wnetrze += czlon("method", m, true);
        for (const Metoda& s : i.sygnaly) wnetrze += czlon("signal", s, false);
        for (const Wlasciwosc& w : i.wlasciwosci) {
            QString adnotacje;
            // How Qt names the type of a dictionary of variants.
            if (QLatin1String(w.typ) == QLatin1String("a{sv}"))
                adnotacje += element(6, "annotation", R"(name="org.qtproject.QtDBus.QtTypeName" value="QVariantMap")");
            if (!w.oglaszana)
                adnotacje += element(
                    6, "annotation", R"(name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false")");
            wnetrze += element(4, "property",
                               atrybut("name", w.nazwa) + ' ' + atrybut("type", w.typ) + ' ' +
                                   atrybut("access", w.zapis ? "readwrite" : "read"),
                               adnotacje);
        }
        xml += element(2, "interface", atrybut("name", i.nazwa), wnetrze);
    }
    return xml;
}

bool Mpris::handleMessage(const QDBusMessage& wiadomosc, const QDBusConnection& polaczenie) {
    if (wiadomosc.type() != QDBusMessage::MethodCallMessage) return false;
    if (wiadomosc.interface() != kWlasciwosci) return wywolaj(wiadomosc, polaczenie);
    const QString nazwa = wiadomosc.member();
    const QString podpis = wiadomosc.signature();
    QDBusMessage odpowiedz;
    if (nazwa == QLatin1String("Get") && podpis == QLatin1String("ss"))
        odpowiedz = odczytaj(wiadomosc);
    else if (nazwa == QLatin1String("GetAll") && podpis == QLatin1String("s"))
        odpowiedz = odczytaj_wszystkie(wiadomosc);
    else if (nazwa == QLatin1String("Set") && podpis == QLatin1String("ssv"))
        odpowiedz = ustaw(wiadomosc);
    else
        odpowiedz = wiadomosc.createErrorReply(QDBusError::UnknownMethod, "No method " + nazwa + " (" + podpis + ")");
    polaczenie.send(odpowiedz);
    return true;
}

QDBusMessage Mpris::odczytaj(const QDBusMessage& wiadomosc) const {
    const QString i = wiadomosc.arguments().at(0).toString(), n = wiadomosc.arguments().at(1).toString();
    const Interfejs* gdzie = interfejs(i);
    if (!gdzie) return wiadomosc.createErrorReply(QDBusError::UnknownInterface, "No interface " + i);
    const Wlasciwosc* w = gdzie->wlasciwosc(n);
    if (!w) return wiadomosc.createErrorReply(QDBusError::UnknownProperty, "No property " + n);
    return wiadomosc.createReply(QVariant::fromValue(QDBusVariant(wartosc(*w))));
}

QDBusMessage Mpris::odczytaj_wszystkie(const QDBusMessage& wiadomosc) const {
    const QString i = wiadomosc.arguments().at(0).toString();
    QVariantMap wszystkie;
    if (i.isEmpty()) {  // all interfaces at once
        for (const Interfejs& jeden : kInterfejsy) wszystkie.insert(wlasciwosci(jeden));
    } else if (const Interfejs* gdzie = interfejs(i)) {
        wszystkie = wlasciwosci(*gdzie);
    } else {
        return wiadomosc.createErrorReply(QDBusError::UnknownInterface, "No interface " + i);
    }
    return wiadomosc.createReply(QVariant::fromValue(wszystkie));
}

QDBusMessage Mpris::ustaw(const QDBusMessage& wiadomosc) {
    const QVariantList argumenty = wiadomosc.arguments();
    const QString i = argumenty.at(0).toString(), n = argumenty.at(1).toString();
    const QVariant v = qvariant_cast<QDBusVariant>(argumenty.at(2)).variant();
    const Interfejs* gdzie = interfejs(i);
    if (!gdzie) return wiadomosc.createErrorReply(QDBusError::UnknownInterface, "No interface " + i);
    const Wlasciwosc* w = gdzie->wlasciwosc(n);
    if (!w) return wiadomosc.createErrorReply(QDBusError::UnknownProperty, "No property " + n);
    if (!w->zapis) return wiadomosc.createErrorReply(QDBusError::PropertyReadOnly, "Property " + n + " is read-only");
    // A D-Bus double, and nothing that only converts to one.
    if (v.metaType().id() != QMetaType::Double || std::isnan(v.toDouble()))
        return wiadomosc.createErrorReply(QDBusError::InvalidArgs, n + " takes a number (type d)");
    const QDBusError blad = w->zapis(*this, v.toDouble());
    return blad.isValid() ? wiadomosc.createErrorReply(blad) : wiadomosc.createReply();
}

bool Mpris::wywolaj(const QDBusMessage& wiadomosc, const QDBusConnection& polaczenie) {
    const QString nazwa = wiadomosc.member();
    const QString podpis = wiadomosc.signature();
    const Interfejs* gdzie = nullptr;
    if (wiadomosc.interface().isEmpty()) {
        // A call without an interface goes to the one that has the method.
        for (const Interfejs& i : kInterfejsy)
            if (!gdzie && i.metoda(nazwa)) gdzie = &i;
    } else {
        gdzie = interfejs(wiadomosc.interface());
        if (!gdzie) return false;  // Introspectable and Peer: Qt answers
    }
    const Metoda* m = gdzie ? gdzie->metoda(nazwa) : nullptr;
    if (m && podpis != m->podpis() && gdzie->podpis_w_nazwie) m = nullptr;
    if (!m) {
        polaczenie.send(wiadomosc.createErrorReply(QDBusError::UnknownMethod, "No method " + nazwa));
        return true;
    }
    if (podpis != m->podpis()) {
        const QString bierze = m->podpis().isEmpty() ? QStringLiteral("no arguments") : "(" + m->podpis() + ")";
        polaczenie.send(wiadomosc.createErrorReply(QDBusError::InvalidArgs, nazwa + " takes " + bierze));
        return true;
    }
    polaczenie.send(wiadomosc.createReply());
    if (m->dzialanie) m->dzialanie(*this);
    return true;
}

void Mpris::zakoncz_po_odpowiedzi() {
    // The process ends without flushing its bus connection. The bus daemon
    // reads this connection's messages in order, so once it has answered a
    // call sent after the reply, the reply is in its hands and reaches the
    // caller whatever happens here. A bus that does not answer in time does
    // not hold the closing up. (The object lives on the session bus only:
    // the reply went out on this connection.)
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusConnection::sessionBus().call(ping, QDBus::Block, 250);
    emit zakoncz();
}

void Mpris::zmienione(const Interfejs& i, const Wlasciwosc& w) {
    if (!zarejestrowany_) return;
    QDBusMessage sygnal = QDBusMessage::createSignal(kSciezka, kWlasciwosci, QStringLiteral("PropertiesChanged"));
    sygnal << i.nazwa << QVariantMap{{QLatin1String(w.nazwa), wartosc(w)}} << QStringList();
    QDBusConnection::sessionBus().send(sygnal);
}
