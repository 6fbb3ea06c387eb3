#include "mpris.h"

#include "odtwarzanie.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kSciezka = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kUsluga = QStringLiteral("org.mpris.MediaPlayer2.tesmora");
const QString kKorzen = QStringLiteral("org.mpris.MediaPlayer2");
const QString kOdtwarzacz = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kWlasciwosci = QStringLiteral("org.freedesktop.DBus.Properties");
// Track ids live under the player's own name, never under /org/mpris.
const QString kUtwor = QStringLiteral("/pl/tesmora/Player/Track/");
const QString kBrakUtworu = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// What Introspect shows besides Qt's own standard interfaces.
const char kOpis[] = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek">
      <arg name="Offset" type="x" direction="in"/>
    </method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri">
      <arg name="Uri" type="s" direction="in"/>
    </method>
    <signal name="Seeked">
      <arg name="Position" type="x"/>
    </signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read">
      <annotation name="org.qtproject.QtDBus.QtTypeName" value="QVariantMap"/>
    </property>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
  </interface>
)";

const QStringList kMetodyKorzenia{QStringLiteral("Raise"), QStringLiteral("Quit")};

// The properties a caller may set; the rest are read-only.
const QStringList kZapisywalne{QStringLiteral("Volume"), QStringLiteral("Rate")};

// The error answer when `interfejs`, whose properties are `wszystkie`, has
// no property `nazwa`; nothing when it has.
std::optional<QDBusMessage> brak_wlasciwosci(const QDBusMessage& wiadomosc, const QVariantMap& wszystkie,
                                             const QString& interfejs, const QString& nazwa) {
    if (wszystkie.isEmpty())
        return wiadomosc.createErrorReply(QDBusError::UnknownInterface, "No interface " + interfejs);
    if (!wszystkie.contains(nazwa))
        return wiadomosc.createErrorReply(QDBusError::UnknownProperty, "No property " + nazwa);
    return std::nullopt;
}

// A D-Bus double, and nothing that only converts to one.
std::optional<double> liczba(const QVariant& v) {
    if (v.metaType().id() != QMetaType::Double) return std::nullopt;
    return v.toDouble();
}

}  // namespace

Mpris::Mpris(Odtwarzanie& odtwarzanie_, bool sterowanie) : odtwarzanie(odtwarzanie_), sterowanie_(sterowanie) {
    if (odtwarzanie.czy_jest_tytul()) numer_utworu_ = 1;
    connect(&odtwarzanie, &Odtwarzanie::tytul_zmieniony, this, [this] {
        if (odtwarzanie.czy_jest_tytul()) ++numer_utworu_;
        zmienione(QStringLiteral("Metadata"), metadane());
    });
    connect(&odtwarzanie, &Odtwarzanie::gra_zmienione, this,
            [this] { zmienione(QStringLiteral("PlaybackStatus"), stan_odtwarzania()); });
    // Every move of the scale, by hand or through Volume, is told.
    connect(&odtwarzanie, &Odtwarzanie::glosnosc_zmieniona, this,
            [this] { zmienione(QStringLiteral("Volume"), glosnosc()); });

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

QString Mpris::stan_odtwarzania() const { return gra() ? QStringLiteral("Playing") : QStringLiteral("Stopped"); }

QVariantMap Mpris::metadane() const {
    QVariantMap m{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id_utworu()))}};
    if (odtwarzanie.czy_jest_tytul()) m.insert(QStringLiteral("xesam:title"), odtwarzanie.tytul());
    return m;
}

double Mpris::glosnosc() const { return odtwarzanie.glosnosc() / 100.0; }

QVariantMap Mpris::wlasciwosci(const QString& interfejs) const {
    if (interfejs == kKorzen)
        return {
            {QStringLiteral("CanQuit"), true},
            {QStringLiteral("CanRaise"), true},
            {QStringLiteral("HasTrackList"), false},
            {QStringLiteral("Identity"), QStringLiteral("Tesmora Player")},
            {QStringLiteral("DesktopEntry"), QStringLiteral("tesmora-player")},
            {QStringLiteral("SupportedUriSchemes"), QStringList()},
            {QStringLiteral("SupportedMimeTypes"), QStringList()},
        };
    if (interfejs == kOdtwarzacz) {
        const bool sterowanie = sterowanie_;
        return {
            {QStringLiteral("PlaybackStatus"), stan_odtwarzania()},
            {QStringLiteral("Rate"), 1.0},
            {QStringLiteral("Metadata"), metadane()},
            {QStringLiteral("Volume"), glosnosc()},
            {QStringLiteral("Position"), qlonglong(0)},
            {QStringLiteral("MinimumRate"), 1.0},
            {QStringLiteral("MaximumRate"), 1.0},
            {QStringLiteral("CanGoNext"), false},
            {QStringLiteral("CanGoPrevious"), false},
            {QStringLiteral("CanPlay"), sterowanie},
            {QStringLiteral("CanPause"), sterowanie},
            {QStringLiteral("CanSeek"), false},
            {QStringLiteral("CanControl"), sterowanie},
        };
    }
    return {};
}

QString Mpris::introspect(const QString& /*sciezka*/) const { return QString::fromUtf8(kOpis); }

bool Mpris::handleMessage(const QDBusMessage& wiadomosc, const QDBusConnection& polaczenie) {
    if (wiadomosc.type() != QDBusMessage::MethodCallMessage) return false;
    QString interfejs = wiadomosc.interface();
    const QString nazwa = wiadomosc.member();
    const QString podpis = wiadomosc.signature();
    const QVariantList argumenty = wiadomosc.arguments();
    auto odpowiedz = [&](const QDBusMessage& m) {
        polaczenie.send(m);
        return true;
    };

    if (interfejs == kWlasciwosci) {
        if (nazwa == QLatin1String("Get") && podpis == QLatin1String("ss")) {
            const QString i = argumenty.at(0).toString(), w = argumenty.at(1).toString();
            const QVariantMap wszystkie = wlasciwosci(i);
            if (const std::optional<QDBusMessage> blad = brak_wlasciwosci(wiadomosc, wszystkie, i, w))
                return odpowiedz(*blad);
            return odpowiedz(wiadomosc.createReply(QVariant::fromValue(QDBusVariant(wszystkie.value(w)))));
        }
        if (nazwa == QLatin1String("GetAll") && podpis == QLatin1String("s")) {
            const QString i = argumenty.at(0).toString();
            QVariantMap wszystkie = wlasciwosci(i);
            if (i.isEmpty()) {  // all interfaces at once
                wszystkie = wlasciwosci(kKorzen);
                wszystkie.insert(wlasciwosci(kOdtwarzacz));
            }
            if (wszystkie.isEmpty())
                return odpowiedz(wiadomosc.createErrorReply(QDBusError::UnknownInterface, "No interface " + i));
            return odpowiedz(wiadomosc.createReply(QVariant::fromValue(wszystkie)));
        }
        if (nazwa == QLatin1String("Set") && podpis == QLatin1String("ssv")) return odpowiedz(ustaw(wiadomosc));
        return odpowiedz(
            wiadomosc.createErrorReply(QDBusError::UnknownMethod, "No method " + nazwa + " (" + podpis + ")"));
    }

    // A call without an interface goes to the one that has the method.
    if (interfejs.isEmpty()) interfejs = kMetodyKorzenia.contains(nazwa) ? kKorzen : kOdtwarzacz;
    if (interfejs == kKorzen) {
        if (nazwa == QLatin1String("Quit") && podpis.isEmpty()) {
            zakoncz_po_odpowiedzi(wiadomosc, polaczenie);
            return true;
        }
        return odpowiedz(metoda_korzenia(wiadomosc));
    }
    if (interfejs == kOdtwarzacz) return odpowiedz(metoda_odtwarzacza(wiadomosc));
    return false;  // Introspectable and Peer: Qt answers
}

QDBusMessage Mpris::ustaw(const QDBusMessage& wiadomosc) {
    const QVariantList argumenty = wiadomosc.arguments();
    const QString interfejs = argumenty.at(0).toString(), nazwa = argumenty.at(1).toString();
    const QVariant wartosc = qvariant_cast<QDBusVariant>(argumenty.at(2)).variant();
    if (const std::optional<QDBusMessage> blad = brak_wlasciwosci(wiadomosc, wlasciwosci(interfejs), interfejs, nazwa))
        return *blad;
    if (interfejs != kOdtwarzacz || !kZapisywalne.contains(nazwa))
        return wiadomosc.createErrorReply(QDBusError::PropertyReadOnly, "Property " + nazwa + " is read-only");

    const std::optional<double> v = liczba(wartosc);
    if (!v || std::isnan(*v))
        return wiadomosc.createErrorReply(QDBusError::InvalidArgs, nazwa + " takes a number (type d)");
    if (nazwa == QLatin1String("Rate")) {
        // A live stream plays at its own pace only.
        if (*v != 1.0) return wiadomosc.createErrorReply(QDBusError::InvalidArgs, "Rate can only be 1.0");
        return wiadomosc.createReply();
    }
    // Volume: the scale's position, 0.0 to 1.0 for 0 to 100; values beyond
    // either end stand at that end. The window's scale follows, and moving
    // it does what moving it by hand does.
    if (!sterowanie_) return wiadomosc.createErrorReply(QDBusError::NotSupported, "The player cannot be controlled");
    odtwarzanie.ustaw_glosnosc(static_cast<int>(std::lround(std::clamp(*v, 0.0, 1.0) * 100.0)));
    return wiadomosc.createReply();
}

QDBusMessage Mpris::metoda_korzenia(const QDBusMessage& wiadomosc) {
    if (wiadomosc.member() == QLatin1String("Raise") && wiadomosc.signature().isEmpty()) {
        emit podnies();
        return wiadomosc.createReply();
    }
    return wiadomosc.createErrorReply(QDBusError::UnknownMethod, "No method " + wiadomosc.member());
}

QDBusMessage Mpris::metoda_odtwarzacza(const QDBusMessage& wiadomosc) {
    const QString nazwa = wiadomosc.member();
    const QString podpis = wiadomosc.signature();
    // Methods with arguments that a stream has no use for: accepted, nothing done.
    static const QHash<QString, QString> kBezSkutku{{QStringLiteral("Next"), QString()},
                                                    {QStringLiteral("Previous"), QString()},
                                                    {QStringLiteral("Seek"), QStringLiteral("x")},
                                                    {QStringLiteral("SetPosition"), QStringLiteral("ox")},
                                                    {QStringLiteral("OpenUri"), QStringLiteral("s")}};
    static const QStringList kPolecenia{QStringLiteral("PlayPause"), QStringLiteral("Play"), QStringLiteral("Pause"),
                                        QStringLiteral("Stop")};
    if (kBezSkutku.contains(nazwa)) {
        if (podpis != kBezSkutku.value(nazwa))
            return wiadomosc.createErrorReply(QDBusError::InvalidArgs,
                                              nazwa + " takes (" + kBezSkutku.value(nazwa) + ")");
        return wiadomosc.createReply();
    }
    if (!kPolecenia.contains(nazwa)) return wiadomosc.createErrorReply(QDBusError::UnknownMethod, "No method " + nazwa);
    if (!podpis.isEmpty()) return wiadomosc.createErrorReply(QDBusError::InvalidArgs, nazwa + " takes no arguments");
    if (sterowanie_) {
        // A radio stream cannot pause, so pausing stops it.
        const bool graj = nazwa == QLatin1String("Play") || (nazwa == QLatin1String("PlayPause") && !gra());
        if (graj)
            odtwarzanie.wlacz();
        else
            odtwarzanie.wylacz();
    }
    return wiadomosc.createReply();
}

void Mpris::zakoncz_po_odpowiedzi(const QDBusMessage& wiadomosc, const QDBusConnection& polaczenie) {
    polaczenie.send(wiadomosc.createReply());
    // The process ends without flushing its bus connection. The bus daemon
    // reads this connection's messages in order, so once it has answered a
    // call sent after the reply, the reply is in its hands and reaches the
    // caller whatever happens here. A bus that does not answer in time does
    // not hold the closing up.
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    polaczenie.call(ping, QDBus::Block, 250);
    emit zakoncz();
}

void Mpris::zmienione(const QString& wlasciwosc, const QVariant& wartosc) {
    if (!zarejestrowany_) return;
    QDBusMessage sygnal = QDBusMessage::createSignal(kSciezka, kWlasciwosci, QStringLiteral("PropertiesChanged"));
    sygnal << kOdtwarzacz << QVariantMap{{wlasciwosc, wartosc}} << QStringList();
    QDBusConnection::sessionBus().send(sygnal);
}
