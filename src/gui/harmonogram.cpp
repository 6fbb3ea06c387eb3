/*
 * Runs one-shot tasks on this object's own timers and keeps two maps in step: a handle leads to
 * the toolkit's timer id, and that id to the task.
 */
#include "harmonogram.h"

#include <QTimerEvent>

int Harmonogram::po(Rola, int ms, std::function<void()> zadanie, Qt::TimerType rodzaj) {
    // Handles count up while the toolkit may reuse its ids, so a stale handle cannot cancel a
    // later task.
    const int uchwyt = nastepny_++;
    const int id = startTimer(ms, rodzaj);
    zadania_[id] = {uchwyt, std::move(zadanie)};
    timery_[uchwyt] = id;
    return uchwyt;
}

void Harmonogram::anuluj(const Uchwyt& uchwyt) {
    if (!uchwyt) return;
    const auto it = timery_.find(*uchwyt);
    if (it == timery_.end()) return;
    killTimer(it->second);
    zadania_.erase(it->second);
    timery_.erase(it);
}

bool Harmonogram::czeka(const Uchwyt& uchwyt) const { return uchwyt && timery_.count(*uchwyt) > 0; }

void Harmonogram::timerEvent(QTimerEvent* zdarzenie) {
    const int id = zdarzenie->timerId();
    killTimer(id);  // one shot
    const auto it = zadania_.find(id);
    if (it == zadania_.end()) return;
    // Moved out first, so that the task outlives its entry while it runs.
    std::function<void()> praca = std::move(it->second.praca);
    timery_.erase(it->second.uchwyt);
    zadania_.erase(it);
    praca();  // may arm again, and reuse the id
}
