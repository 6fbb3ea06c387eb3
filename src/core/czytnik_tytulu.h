#pragma once

#include "icy.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Runs title requests off the GUI thread, one at a time, and hands each
// result back on the thread that owns this object, through one queued call.
class CzytnikTytulu : public QObject {
    Q_OBJECT
public:
    using Zrodlo = std::function<std::optional<QString>(Przerwanie*)>;

    explicit CzytnikTytulu(Zrodlo zrodlo, QObject* rodzic = nullptr);
    // Cuts a request in flight short and waits for its thread; no result is
    // delivered afterwards.
    ~CzytnikTytulu() override;

    // Asks for the title. While a request is in flight it serves this ask too.
    void popros();
    // Waits at most `ms` for the request in flight; when it ends in time its
    // result is delivered now, before this returns.
    bool czekaj(int ms);
    bool w_toku() const { return w_toku_; }

signals:
    void tytul(const std::optional<QString>& wynik);

private:
    void dostarcz();

    Zrodlo zrodlo_;
    Przerwanie przerwanie_;
    std::thread watek_;
    bool w_toku_ = false;  // GUI thread only
    std::mutex mutex_;
    std::condition_variable gotowe_cv_;
    bool gotowe_ = false;  // guarded by mutex_
    std::optional<QString> wynik_;
};
