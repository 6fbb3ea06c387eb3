#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <optional>

class QTimer;

// Handle of one arming of a one-shot timer.
using Uchwyt = std::optional<int>;

// One-shot timers addressed by handle. Cancelling a handle whose timer has
// already run or been cancelled does nothing.
class Harmonogram : public QObject {
public:
    using QObject::QObject;

    int po(int ms, std::function<void()> zadanie);
    void anuluj(const Uchwyt& uchwyt);
    bool czeka(const Uchwyt& uchwyt) const;

private:
    std::map<int, QTimer*> timery_;
    int nastepny_ = 1;
};
