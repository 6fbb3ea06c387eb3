#pragma once

#include "konfiguracja.h"

#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class Odtwarzanie;
class QDBusConnection;
class QDBusMessage;

// The title on air as the desktop's media controls show it.
struct TytulPulpitu {
    QString artysta;
    QString tytul;
};

// Splits the title text at its first " - ": the artist before it, the title
// after it, each trimmed. A text without " - ", or whose first " - " leaves
// one side empty, is the title as a whole (trimmed), with `stacja` as the
// artist. Both are empty only for a text that is empty once trimmed.
TytulPulpitu rozdziel_tytul(const QString& tekst, const QString& stacja);

// The file:// URL of the station's picture: the largest square PNG icon
// `ikona` of the hicolor theme under one of `katalogi_danych` (the first
// folder wins a tie), else the picture `obok` when it is square; empty
// when there is none.
QString obraz_stacji(const QStringList& katalogi_danych, const QString& ikona, const QString& obok);

// The player on the session bus as an MPRIS 2 media player, so that media
// keys, volume controls and the desktop's now-playing widgets reach it.
// Without a session bus nothing is registered and nothing is said.
//
// The object answers every message at its path itself (properties
// included), so that a refused value is an error its caller sees and Quit
// can answer before the process ends. It drives the playback; Raise and
// Quit are passed on as signals for the window.
class Mpris : public QDBusVirtualObject {
    Q_OBJECT
public:
    // `sterowanie`: the player can play (normal mode); otherwise commands
    // are accepted and do nothing, as the window offers no toggle either.
    // The station's name and the icon's file come from `konfiguracja`.
    Mpris(Odtwarzanie& odtwarzanie, bool sterowanie, const Konfiguracja& konfiguracja = Konfiguracja());
    ~Mpris() override;

    bool zarejestrowany() const { return zarejestrowany_; }
    QString usluga() const { return usluga_; }
    Odtwarzanie& odtwarzanie;

    // The object path of the title on air: a new one for each new title,
    // NoTrack while there is none.
    QString id_utworu() const;

    QString introspect(const QString& sciezka) const override;
    bool handleMessage(const QDBusMessage& wiadomosc, const QDBusConnection& polaczenie) override;

signals:
    void podnies();
    // Quit has been answered: the program is to end as on a confirmed close.
    void zakoncz();

private:
    // The MPRIS interfaces as one table (mpris.cpp): introspection, the
    // property reads and writes, PropertiesChanged and the method dispatch
    // all come from it.
    struct Metoda;
    struct Wlasciwosc;
    struct Interfejs;
    static const Interfejs kInterfejsy[];
    static const Interfejs* interfejs(const QString& nazwa);
    // Tells the property's new value each time the playback emits `sygnal`.
    template <auto sygnal>
    static void sledz(Mpris& m, const Interfejs& i, const Wlasciwosc& w);

    bool gra() const;
    QVariantMap metadane() const;
    // Play (true) or stop, when the player can be controlled.
    void steruj(bool graj);

    QVariant wartosc(const Wlasciwosc& w) const;
    QVariantMap wlasciwosci(const Interfejs& i) const;
    QDBusMessage odczytaj(const QDBusMessage& wiadomosc) const;
    QDBusMessage odczytaj_wszystkie(const QDBusMessage& wiadomosc) const;
    QDBusMessage ustaw(const QDBusMessage& wiadomosc);
    bool wywolaj(const QDBusMessage& wiadomosc, const QDBusConnection& polaczenie);
    void zakoncz_po_odpowiedzi();
    void zmienione(const Interfejs& i, const Wlasciwosc& w);

    const bool sterowanie_;
    const QString aplikacja_;  // Identity: the program's name
    const QString stacja_;     // the artist of a title without one
    const QString obraz_;      // mpris:artUrl, empty without a picture
    bool zarejestrowany_ = false;
    QString usluga_;        // the bus name taken
    int numer_utworu_ = 0;  // titles taken so far; the track id's last part
};
