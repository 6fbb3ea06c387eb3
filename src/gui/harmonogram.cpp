#include "harmonogram.h"

#include <QTimer>

int Harmonogram::po(int ms, std::function<void()> zadanie) {
    const int uchwyt = nastepny_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, uchwyt, timer, zadanie = std::move(zadanie)] {
        timery_.erase(uchwyt);
        timer->deleteLater();
        zadanie();
    });
    timery_[uchwyt] = timer;
    timer->start(ms);
    return uchwyt;
}

void Harmonogram::anuluj(const Uchwyt& uchwyt) {
    if (!uchwyt) return;
    const auto it = timery_.find(*uchwyt);
    if (it == timery_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timery_.erase(it);
}

bool Harmonogram::czeka(const Uchwyt& uchwyt) const { return uchwyt && timery_.count(*uchwyt) > 0; }
