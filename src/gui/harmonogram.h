#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <optional>

// Handle of one arming of a one-shot timer.
using Uchwyt = std::optional<int>;

// What a timer is armed for: the window's periodic tasks. A test picks the
// task it runs by this, never by its delay.
enum class Rola {
    krok_vu,        // the VU meter's next frame
    glosnosc,       // the volume poll
    tytul,          // the title refresh
    krok_napisu,    // the marquee's next step
    zegar,          // the clock's next minute
};

// One-shot timers addressed by handle. Cancelling a handle whose timer has
// already run or been cancelled does nothing. An arming costs no object of
// its own: the timers are this object's own, so nothing is left to delete
// after one has run. The three operations are virtual so that a test can
// hold a task and run it when it chooses, in place of the clock.
class Harmonogram : public QObject {
public:
    using QObject::QObject;

    // Runs `zadanie` for `rola` once, `ms` from now. A precise timer keeps
    // to the millisecond; the toolkit's default may round a long period to
    // whole seconds.
    virtual int po(Rola rola, int ms, std::function<void()> zadanie, Qt::TimerType rodzaj = Qt::CoarseTimer);
    virtual void anuluj(const Uchwyt& uchwyt);
    virtual bool czeka(const Uchwyt& uchwyt) const;

protected:
    void timerEvent(QTimerEvent* zdarzenie) override;

private:
    struct Zadanie {
        int uchwyt;
        std::function<void()> praca;
    };
    std::map<int, Zadanie> zadania_;  // by the toolkit's timer id
    std::map<int, int> timery_;       // toolkit's timer id by handle
    int nastepny_ = 1;
};
