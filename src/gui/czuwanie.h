#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Odtwarzanie;

// What the keep-awake request needs of the session bus: calls whose answer
// comes back later on this thread, and, as the program ends, calls that wait.
class SzynaCzuwania {
public:
    using Odpowiedz = std::function<void(const QDBusMessage& odpowiedz)>;
    virtual ~SzynaCzuwania() = default;
    // Sends the call; `odpowiedz` gets its reply or its error (a missing
    // service, a timeout) from the event loop, never from inside this call.
    virtual void wywolaj(const QDBusMessage& wywolanie, Odpowiedz odpowiedz) = 0;
    // Sends the call and waits a short while for its answer, so that it has
    // left the process before the process ends.
    virtual QDBusMessage wywolaj_i_czekaj(const QDBusMessage& wywolanie) = 0;
    // Waits a short while for the answers of the calls still on their way,
    // handing each to its `odpowiedz`.
    virtual void dokoncz() = 0;
    // Runs `co` from the event loop after `ms` milliseconds.
    virtual void pozniej(int ms, std::function<void()> co) = 0;
    // Waits `ms` milliseconds here: only while the program ends.
    virtual void czekaj(int ms) = 0;
};

// The session bus itself: every call asynchronous, nothing printed.
std::unique_ptr<SzynaCzuwania> szyna_sesji();

// While the radio plays, asks the desktop not to suspend the computer on
// idle (the screen may still blank and lock); withdraws the request on stop
// and when the program ends. The desktop portal is asked first, then the
// GNOME session manager, then the freedesktop power management; whichever
// answers first holds the request. A missing service costs a failed call
// and nothing else.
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
    // The program ends: a held request is withdrawn at once and the
    // withdrawal waited for; nothing is asked afterwards.
    void zakoncz();

    // Who holds the request now, if anyone.
    std::optional<Usluga> trzyma() const;
    bool w_toku() const { return w_toku_; }

    static const QString kPowod;

private:
    struct Uchwyt {
        Usluga usluga;
        QString sciezka;       // the portal's request object
        quint32 ciasteczko{};  // the session manager's cookie
        bool operator==(const Uchwyt&) const = default;
    };

    void popros(Usluga usluga);
    void odebrano(Usluga usluga, const QDBusMessage& odpowiedz);
    void wycofaj(const Uchwyt& uchwyt, int proba = 0);
    void wycofaj_teraz(const Uchwyt& uchwyt);
    void wycofane(const Uchwyt& uchwyt);
    QDBusMessage prosba(Usluga usluga);
    static QDBusMessage wycofanie(const Uchwyt& uchwyt);

    IdOkna id_okna_;
    QString aplikacja_;
    std::unique_ptr<SzynaCzuwania> szyna_;
    bool chce_ = false;      // the radio plays: a request should be held
    bool w_toku_ = false;    // a request is on its way, its answer not yet here
    bool konczy_ = false;    // the program ends: every call waits for its answer
    bool koniec_ = false;    // nothing is asked any more
    int numer_ = 0;          // requests made; names each portal request
    std::optional<Uchwyt> uchwyt_;
    std::vector<Uchwyt> wycofywane_;  // withdrawals not yet answered
};
