#include "czytnik_tytulu.h"

#include <utility>

CzytnikTytulu::CzytnikTytulu(Zrodlo zrodlo, QObject* rodzic) : QObject(rodzic), zrodlo_(std::move(zrodlo)) {}

CzytnikTytulu::~CzytnikTytulu() { przerwij(); }

void CzytnikTytulu::przerwij() {
    przerwany_ = true;
    przerwanie_.przerwij();
    if (watek_.joinable()) watek_.join();
}

void CzytnikTytulu::popros() {
    if (w_toku_ || przerwany_) return;
    w_toku_ = true;
    watek_ = std::thread([this] {
        wynik_ = zrodlo_(&przerwanie_);
        // Posted to this object: if it is destroyed first, the call is dropped.
        QMetaObject::invokeMethod(this, &CzytnikTytulu::dostarcz, Qt::QueuedConnection);
    });
}

void CzytnikTytulu::dostarcz() {
    if (watek_.joinable()) watek_.join();  // it has posted this call and ends right after
    w_toku_ = false;
    if (przerwany_) return;
    emit tytul(std::exchange(wynik_, std::nullopt));
}
