#include "czytnik_tytulu.h"

#include <chrono>

CzytnikTytulu::CzytnikTytulu(Zrodlo zrodlo, QObject* rodzic) : QObject(rodzic), zrodlo_(std::move(zrodlo)) {}

CzytnikTytulu::~CzytnikTytulu() {
    przerwanie_.przerwij();
    if (watek_.joinable()) watek_.join();
}

void CzytnikTytulu::popros() {
    if (w_toku_) return;
    if (watek_.joinable()) watek_.join();  // the previous one has finished
    w_toku_ = true;
    watek_ = std::thread([this] {
        std::optional<QString> wynik = zrodlo_(&przerwanie_);
        {
            std::lock_guard blokada(mutex_);
            wynik_ = std::move(wynik);
            gotowe_ = true;
        }
        gotowe_cv_.notify_all();
        // Posted to this object: if it is destroyed first, the call is dropped.
        QMetaObject::invokeMethod(this, &CzytnikTytulu::dostarcz, Qt::QueuedConnection);
    });
}

bool CzytnikTytulu::czekaj(int ms) {
    {
        std::unique_lock blokada(mutex_);
        if (!gotowe_cv_.wait_for(blokada, std::chrono::milliseconds(ms), [this] { return gotowe_; })) return false;
    }
    dostarcz();
    return true;
}

void CzytnikTytulu::dostarcz() {
    std::optional<QString> wynik;
    {
        std::lock_guard blokada(mutex_);
        if (!gotowe_) return;  // already delivered by czekaj()
        gotowe_ = false;
        wynik = std::move(wynik_);
    }
    if (watek_.joinable()) watek_.join();
    w_toku_ = false;
    emit tytul(wynik);
}
