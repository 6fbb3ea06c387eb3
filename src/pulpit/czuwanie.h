#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Odtwarzanie;

// What the keep-awake request needs of the session bus. Every answer comes
// later, from the event loop, never from inside the call that asks for it.
class SzynaCzuwania {
public:
    using Odpowiedz = std::function<void(const QDBusMessage& odpowiedz)>;
    virtual ~SzynaCzuwania() = default;
    // This process's unique name on the bus (":1.42"); empty without a bus.
    virtual QString nazwa() const = 0;
    // Sends the call; `odpowiedz` gets its reply or its error (a missing
    // service, a time-out).
    virtual void wywolaj(const QDBusMessage& wywolanie, Odpowiedz odpowiedz) = 0;
    // Sends the call and waits a short while for its answer, so that it has
    // left the process before the process ends: only while the program ends.
    virtual void wywolaj_i_czekaj(const QDBusMessage& wywolanie) = 0;
    // Hands the response code of each `Response` signal that `usluga` sends
    // from the portal request at `sciezka` to `co`, until `przestan_sluchac`.
    // One path at a time: a new one takes the old one's place.
    virtual void sluchaj(const QString& usluga, const QString& sciezka, std::function<void(quint32 kod)> co) = 0;
    virtual void przestan_sluchac() = 0;
    // Runs `co` when the name `usluga` leaves the bus or changes hands,
    // until `przestan_pilnowac`. One name at a time, as with `sluchaj`.
    virtual void pilnuj(const QString& usluga, std::function<void()> co) = 0;
    virtual void przestan_pilnowac() = 0;
    // Runs `co` from the event loop after `ms` milliseconds.
    virtual void pozniej(int ms, std::function<void()> co) = 0;
};

// The session bus itself: every call asynchronous, nothing printed.
std::unique_ptr<SzynaCzuwania> szyna_sesji();

// While the radio plays, asks the desktop not to suspend the computer on
// idle (the screen may still blank and lock); withdraws the request on stop
// and when the program ends. The desktop portal is asked first, then the
// GNOME session manager, then the freedesktop power management; the first
// that holds the request keeps it. The portal's answer is the `Response`
// signal of its request, which can be a refusal (the GTK backend refuses
// suspend on desktops without GNOME's session), not the handle its call
// returns. A missing service costs a failed call and nothing else.
//
// One request at a time: asked of one service, held by it, or being
// withdrawn from it. Play and stop that come meanwhile are settled when its
// answer comes. When the holding service leaves the bus, the request dies
// with it and, the radio playing, is asked again from the first service.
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
    // ever asked.
    Czuwanie(Odtwarzanie& odtwarzanie, bool wlaczone, IdOkna id_okna, QString aplikacja,
             std::unique_ptr<SzynaCzuwania> szyna = szyna_sesji());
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

private:
    enum class Etap { Brak, Pytana, Trzymana, Wycofywana };

    void popros(Usluga usluga);
    // The request numbered `numer` is still the one whose answer is awaited.
    bool czeka(int numer) const { return !koniec_ && numer == numer_ && etap_ == Etap::Pytana; }
    void odebrano(const QDBusMessage& odpowiedz);
    void odpowiedz_portalu(quint32 kod);
    void bez_odpowiedzi();
    void trzymana();
    void nietrzymana();
    void wycofaj();
    void od_nowa();
    QDBusMessage wycofanie() const;

    IdOkna id_okna_;
    QString aplikacja_;
    std::unique_ptr<SzynaCzuwania> szyna_;
    bool chce_ = false;    // the radio plays: a request should be held
    bool koniec_ = false;  // the program ends: nothing is asked any more
    Etap etap_ = Etap::Brak;
    Usluga usluga_ = Usluga::Portal;  // asked, holding, or being withdrawn from
    int numer_ = 0;                   // requests made; names each portal request
    QString sciezka_;                 // the portal's request object
    quint32 ciasteczko_ = 0;          // the others' cookie
};
