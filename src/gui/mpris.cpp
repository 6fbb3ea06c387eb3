/*
 * Puts the player on the session bus: two adaptors attached to one object answer calls and
 * property reads, and turn commands into operations on the window. Playback state and title are
 * read from the window at each request, not stored here, while the window's signals announce their
 * changes. Play, Pause and Stop all end in the one toggle, PlayPause, so they look at the current
 * state first.
 */
#include "mpris.h"

#include "okno.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

const QString kSciezka = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kUsluga = QStringLiteral("org.mpris.MediaPlayer2.tesmora");
const QString kOdtwarzacz = QStringLiteral("org.mpris.MediaPlayer2.Player");

}  // namespace

Mpris::Mpris(Okno& okno_) : okno(okno_) {
    // Both adaptors are children of this object: registering it exports them, and they are deleted
    // with it.
    new MprisKorzen(this);
    auto* odtwarzacz = new MprisOdtwarzacz(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The object comes before the name, so a client that sees the name appear finds the object in
    // place; if the object is refused, the name is not requested.
    zarejestrowany_ = bus.registerObject(kSciezka, this) && bus.registerService(kUsluga);
    if (!zarejestrowany_) return;
    connect(&okno, &Okno::gra_zmienione, this, [this, odtwarzacz] {
        zmienione(kOdtwarzacz, {{QStringLiteral("PlaybackStatus"), odtwarzacz->PlaybackStatus()}});
    });
    connect(&okno, &Okno::tytul_zmieniony, this, [this, odtwarzacz] {
        zmienione(kOdtwarzacz, {{QStringLiteral("Metadata"), odtwarzacz->Metadata()}});
    });
}

Mpris::~Mpris() {
    if (!zarejestrowany_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kUsluga);
    bus.unregisterObject(kSciezka);
}

void Mpris::zmienione(const QString& interfejs, const QVariantMap& wlasciwosci) {
    QDBusMessage sygnal = QDBusMessage::createSignal(kSciezka, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without their new value being sent; here the
    // values always go along, so it is empty.
    sygnal << interfejs << wlasciwosci << QStringList();
    QDBusConnection::sessionBus().send(sygnal);
}

MprisKorzen::MprisKorzen(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}

void MprisKorzen::Raise() {
    Okno& o = mpris_->okno;
    o.showNormal();
    o.raise();
    o.activateWindow();
}

// After the reply has gone out: the caller is answered before the process ends.
void MprisKorzen::Quit() { QMetaObject::invokeMethod(&mpris_->okno, &Okno::zakoncz, Qt::QueuedConnection); }

MprisOdtwarzacz::MprisOdtwarzacz(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}

bool MprisOdtwarzacz::gra() const { return mpris_->okno.r.czy_gra() == 1; }

// Only a window that can play takes the commands: in the error modes the
// logo button has none either.
bool MprisOdtwarzacz::CanControl() const { return mpris_->okno.ok; }

QString MprisOdtwarzacz::PlaybackStatus() const {
    return gra() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisOdtwarzacz::Metadata() const {
    const RadioInternet& r = mpris_->okno.r;
    QVariantMap m{{QStringLiteral("mpris:trackid"),
                   QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    // With equal texts the map holds the track id alone, and a client sees no title.
    if (r.tekst != r.tekst2) m.insert(QStringLiteral("xesam:title"), r.tekst);
    return m;
}

void MprisOdtwarzacz::PlayPause() {
    if (CanControl()) mpris_->okno.klik_logo();
}

void MprisOdtwarzacz::Play() {
    if (!gra()) PlayPause();
}

// A radio stream cannot pause: pausing stops it.
void MprisOdtwarzacz::Pause() { Stop(); }

void MprisOdtwarzacz::Stop() {
    // Without the check, a stop sent to a silent radio would start it.
    if (gra()) PlayPause();
}
