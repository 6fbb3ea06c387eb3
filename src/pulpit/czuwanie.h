#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Odtwarzanie;

// What the keep-awake request needs of the session bus. Every answer comes
// later, from the event loop, never from inside the call that asks for it.
class SzynaCzuwania {
public:
    // The reply or the error (a missing service, a time-out), and the unique
    // name of the connection that sent it (empty when the bus answered for
    // a name nobody owns).
    using Odpowiedz = std::function<void(const QDBusMessage& odpowiedz, const QString& nadawca)>;
    // A name changed hands: its old and new owners' unique names, either
    // empty when nobody owned it.
    using Zmiana = std::function<void(const QString& nazwa, const QString& stary, const QString& nowy)>;
    virtual ~SzynaCzuwania() = default;
    // This process's unique name on the bus (":1.42"); empty without a bus.
    virtual QString nazwa() const = 0;
    // Sends the call; `odpowiedz` gets its answer.
    virtual void wywolaj(const QDBusMessage& wywolanie, Odpowiedz odpowiedz) = 0;
    // Sends the call and waits a short while for its answer, so that it has
    // left the process before the process ends: only while the program ends.
    virtual void wywolaj_i_czekaj(const QDBusMessage& wywolanie) = 0;
    // Hands the response code of each `Response` signal that `usluga` sends
    // from the portal request at `sciezka` to `co`, until `przestan_sluchac`.
    // One path at a time: a new one takes the old one's place.
    virtual void sluchaj(const QString& usluga, const QString& sciezka, std::function<void(quint32 kod)> co) = 0;
    virtual void przestan_sluchac() = 0;
    // From now on, tells `co` of every change of owner of the well-known
    // names `wzory` give: a name, or "prefix.*" for every name under it.
    virtual void obserwuj(const QStringList& wzory, Zmiana co) = 0;
    // Runs `co` from the event loop after `ms` milliseconds.
    virtual void pozniej(int ms, std::function<void()> co) = 0;

    // The bus's own name and interface, and the interface of the portal's
    // request objects.
    static const QString kSzyna;
    static const QString kZadanie;
    // `nazwa` is one of the names `wzory` give (see obserwuj).
    static bool pasuje(const QStringList& wzory, const QString& nazwa);
};

// While the radio plays, asks the desktop not to suspend the computer on
// idle (the screen may still blank and lock); withdraws the request on stop
// and when the program ends. The desktop portal is asked first, then the
// GNOME session manager, then the freedesktop power management; the first
// that holds the request keeps it. The portal's answer is the `Response`
// signal of its request, which can be a refusal (the GTK backend refuses
// suspend on desktops without GNOME's session), not the handle its call
// returns. A missing service costs a failed call and nothing else.
//
// Only services that keep the screen's blanking and lock as the desktop's
// owner set them are asked: suspend alone (flags 4, never 8 for idle).
// xfce4-power-manager's freedesktop power management is never asked: it
// turns any inhibit into presentation mode (no blanking, the locker held
// off). It is told by its own name, org.xfce.PowerManager, which it takes
// before the freedesktop one. So on XFCE nothing is held.
//
// One request at a time: asked of one service, held by it, or being
// withdrawn from it. Play and stop that come meanwhile are settled when its
// answer comes. While the radio plays the request follows its holder: when
// the holder, or what stands behind it (the portal's backend, the session
// or power manager the backend passes it to), leaves the bus or changes
// hands, what still exists of the request is withdrawn, that answer waited
// for (a restarted power manager numbers its cookies anew, and a late
// withdrawal could take back the new request), and the request is asked
// again from the first service (a second after, when what changed is a
// newcomer). When nothing holds it, a service of the list coming onto the
// bus is asked too, a second after. Withdrawals go to the connection
// that took the request, never to whoever owns its name now.
//
// Only the listener's play and stop count (`gra_zmienione`): the stall
// watch's retries leave the request alone.
class Czuwanie : public QObject {
    Q_OBJECT
public:
    // The desktop's services, in the order they are asked.
    enum class Usluga { Portal, SesjaGnome, ZarzadzanieEnergia };

    // The native window id of the player's window on X11, 0 elsewhere.
    using IdOkna = std::function<quint64()>;

    // `wlaczone`: the player can play (normal mode); otherwise nothing is
    // ever asked. `szyna`: the session bus (szyna_sesji.h) or a test's own.
    Czuwanie(Odtwarzanie& odtwarzanie, bool wlaczone, IdOkna id_okna, QString aplikacja,
             std::unique_ptr<SzynaCzuwania> szyna);
    ~Czuwanie() override;

    // The listener wants sound (true) or not.
    void ustaw(bool gra);
    // The program ends: the request held, or asked of the portal, is
    // withdrawn at once and the withdrawal waited for; nothing is asked
    // afterwards. What is still on its way elsewhere dies with the process,
    // as every one of these services drops what a client leaving the bus
    // held.
    void zakoncz();

    // Who holds the request now, if anyone.
    std::optional<Usluga> trzyma() const;
    // A request or its withdrawal is on its way, its answer not yet here.
    bool w_toku() const { return etap_ == Etap::Pytana || etap_ == Etap::Wycofywana; }

    static const QString kPowod;
    // How long the portal's `Response` is waited for, from the call on,
    // before the next service is asked.
    static constexpr int kCzasOdpowiedzi = 5000;
    // How long a service that came onto the bus, or one behind the holder,
    // is given before the request is asked again.
    static constexpr int kCzasPrzyjscia = 1000;

private:
    enum class Etap { Brak, Pytana, Trzymana, Wycofywana };

    void popros(Usluga usluga);
    // The request numbered `numer` is still the one whose answer is awaited.
    bool czeka(int numer) const { return !koniec_ && numer == numer_ && etap_ == Etap::Pytana; }
    void odpowiedz_portalu(quint32 kod);
    void bez_odpowiedzi();
    void wyslij_prosbe(int numer);
    void odebrano(const QDBusMessage& odpowiedz, const QString& nadawca);
    void trzymana();
    void nietrzymana();
    void wycofaj(bool odczekaj = false);
    // Nothing held: asked again from the first service, at once or after
    // kCzasPrzyjscia.
    void od_nowa(bool odczekaj = false);
    void zmiana(const QString& nazwa, const QString& stary, const QString& nowy);
    QDBusMessage wycofanie() const;

    IdOkna id_okna_;
    QString aplikacja_;
    std::unique_ptr<SzynaCzuwania> szyna_;
    bool chce_ = false;    // the radio plays: a request should be held
    bool koniec_ = false;  // the program ends: nothing is asked any more
    Etap etap_ = Etap::Brak;
    Usluga usluga_ = Usluga::Portal;  // asked, holding, or being withdrawn from
    int numer_ = 0;                   // requests made; names each portal request
    // The request's holder changed, or a service passed over came, while
    // its answer was awaited: once it comes, asked again from the first.
    bool znowu_ = false;
    bool odczekaj_ = false;  // ... and what changed came: asked after kCzasPrzyjscia
    int chwila_ = 0;         // waits for a newcomer begun; names the latest
    QString wlasciciel_;              // the connection that took the request
    QString sciezka_;                 // the portal's request object
    quint32 ciasteczko_ = 0;          // the others' cookie
};
