#pragma once

#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Odtwarzanie;
class QDBusConnection;
class QDBusMessage;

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
    Mpris(Odtwarzanie& odtwarzanie, bool sterowanie);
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
    bool gra() const;
    QString stan_odtwarzania() const;
    QVariantMap metadane() const;
    double glosnosc() const;

    QVariantMap wlasciwosci(const QString& interfejs) const;
    QDBusMessage ustaw(const QDBusMessage& wiadomosc);
    QDBusMessage metoda_korzenia(const QDBusMessage& wiadomosc);
    QDBusMessage metoda_odtwarzacza(const QDBusMessage& wiadomosc);
    void zakoncz_po_odpowiedzi(const QDBusMessage& wiadomosc, const QDBusConnection& polaczenie);
    void zmienione(const QString& wlasciwosc, const QVariant& wartosc);

    const bool sterowanie_;
    bool zarejestrowany_ = false;
    QString usluga_;        // the bus name taken
    int numer_utworu_ = 0;  // titles taken so far; the track id's last part
};
