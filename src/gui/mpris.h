/*
 * Declares the window's bridge to the session bus: one object that owns the registration, and two
 * adaptors that describe what a client sees. The adaptors' class info, properties and public slots
 * are the bus interface itself, so renaming one of them changes what clients must call. Both
 * adaptors reach the window through the object they are attached to.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

class Okno;

// The player on the session bus as an MPRIS 2 media player, so that media
// keys and the desktop's now-playing widgets reach it. Without a session bus
// nothing is registered and nothing is said.
class Mpris : public QObject {
    Q_OBJECT
public:
    explicit Mpris(Okno& okno);
    ~Mpris() override;

    // False without a session bus, or when the object or the name was refused; the destructor then
    // has nothing to withdraw.
    bool zarejestrowany() const { return zarejestrowany_; }
    // A reference, not owned: the window has to outlive this object, as each request goes through
    // it.
    Okno& okno;

private:
    void zmienione(const QString& interfejs, const QVariantMap& wlasciwosci);
    bool zarejestrowany_ = false;
};

// The application's side of the interface: identity, raising the window and quitting.
class MprisKorzen : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit MprisKorzen(Mpris* mpris);
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Tesmora Player"); }
    QString DesktopEntry() const { return QStringLiteral("tesmora-player"); }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }
public slots:
    void Raise();
    void Quit();

private:
    Mpris* mpris_;
};

// The playback side. Several properties share a getter, so a change to `Nie`, `Rate` or
// `CanControl` shows in each property that reads it.
class MprisOdtwarzacz : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ Nie)
    Q_PROPERTY(bool CanGoPrevious READ Nie)
    Q_PROPERTY(bool CanSeek READ Nie)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit MprisOdtwarzacz(Mpris* mpris);
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    // Also the minimum and the maximum, which tells clients that the speed is fixed.
    double Rate() const { return 1.0; }
    qlonglong Position() const { return 0; }
    bool Nie() const { return false; }
    bool CanControl() const;
public slots:
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    // These do nothing, in line with the false capabilities above, but they exist so that a call
    // gets a reply and not an unknown-method error.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

private:
    // Private and not a slot, so it stays off the bus.
    bool gra() const;
    Mpris* mpris_;
};
