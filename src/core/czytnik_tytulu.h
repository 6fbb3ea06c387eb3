#pragma once

#include "icy.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <thread>

// Runs title requests off the GUI thread, one at a time, and hands each
// result back on the thread that owns this object, through one queued call.
class CzytnikTytulu : public QObject {
    Q_OBJECT
public:
    using Zrodlo = std::function<std::optional<QString>(Przerwanie*)>;

    explicit CzytnikTytulu(Zrodlo zrodlo, QObject* rodzic = nullptr);
    ~CzytnikTytulu() override;

    // Asks for the title. While a request is in flight it serves this ask too.
    void popros();
    // Cuts a request in flight short and waits for its thread; no result is
    // delivered afterwards and later asks are ignored.
    void przerwij();
    bool w_toku() const { return w_toku_; }

signals:
    void tytul(const std::optional<QString>& wynik);

private:
    void dostarcz();

    Zrodlo zrodlo_;
    // Outlives the requests: its transfer machinery keeps the trust store
    // read once for later https requests.
    Przerwanie przerwanie_;
    std::thread watek_;
    bool w_toku_ = false;  // GUI thread only
    bool przerwany_ = false;
    // Written by the request's thread before it posts the delivery, read
    // after joining that thread.
    std::optional<QString> wynik_;
};
