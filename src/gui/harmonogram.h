#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <optional>

// Handle of one arming of a one-shot timer.
using Uchwyt = std::optional<int>;

// One-shot timers addressed by handle. Cancelling a handle whose timer has
// already run or been cancelled does nothing. An arming costs no object of
// its own: the timers are this object's own, so nothing is left to delete
// after one has run. The three operations are virtual so that a test can
// hold a task and run it when it chooses, in place of the clock.
class Harmonogram : public QObject {
public:
    using QObject::QObject;

    // A precise timer keeps to the millisecond; the toolkit's default may
    // round a long period to whole seconds.
    virtual int po(int ms, std::function<void()> zadanie, Qt::TimerType rodzaj = Qt::CoarseTimer);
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
