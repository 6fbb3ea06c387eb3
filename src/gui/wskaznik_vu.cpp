#include "wskaznik_vu.h"

#include <QPainter>

WskaznikVU::WskaznikVU(const QList<QPixmap>& klatki, const QColor& tlo, QWidget* rodzic)
    : QWidget(rodzic), klatki_(klatki), tlo_(tlo) {
    // Every pixel is painted here: nothing behind needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette p = palette();
    p.setColor(QPalette::Window, tlo_);
    setPalette(p);
    const QPixmap pierwsza = klatki_.value(0);
    // A fixed size: a new frame never asks the parent to lay out again.
    setFixedSize(pierwsza.isNull() ? QSize(0, 0) : pierwsza.deviceIndependentSize().toSize());
}

void WskaznikVU::pokaz(int numer) {
    if (numer == numer_) return;
    numer_ = numer;
    // At once, in this call: no queued request, no second pass of the loop.
    repaint();
}

void WskaznikVU::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap klatka = klatki_.value(numer_);
    const QRect pole = rect();
    QRect obraz(QPoint(0, 0), klatka.deviceIndependentSize().toSize());
    obraz.moveCenter(pole.center());
    // The frame's transparent pixels and any border show the background.
    if (!klatka.hasAlphaChannel() && obraz.contains(pole)) {
        p.drawPixmap(obraz.topLeft(), klatka);
        return;
    }
    p.fillRect(pole, tlo_);
    p.drawPixmap(obraz.topLeft(), klatka);
}
