#include "ramka.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

RamkaOpisana::RamkaOpisana(const QString& napis, const QFont& czcionka, const QColor& tlo, QWidget* rodzic)
    : QWidget(rodzic), napis_(napis) {
    setFont(czcionka);
    setPalette(QPalette(tlo));
    setAutoFillBackground(true);
}

QPoint RamkaOpisana::poczatek_wnetrza() const { return {kRamka, fontMetrics().height()}; }

void RamkaOpisana::umiesc(QWidget* dziecko, int x, int y) { dziecko->move(poczatek_wnetrza() + QPoint(x, y)); }

void RamkaOpisana::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    // The groove runs through the middle of the caption band.
    const QRect brzeg = rect().adjusted(0, fm.height() / 2, 0, 0);
    qDrawShadeRect(&p, brzeg, palette(), true, 1, 0);
    const int x = 2 * kRamka + 3;
    const QRect pole(x, 0, fm.horizontalAdvance(napis_) + 4, fm.height());
    p.fillRect(pole, palette().window());
    p.setPen(palette().windowText().color());
    p.drawText(pole.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, napis_);
}

void RamkaOpisana::mousePressEvent(QMouseEvent* zdarzenie) {
    // A press a child passed on arrives here too; only the frame's own
    // surface counts.
    if (zdarzenie->button() != Qt::LeftButton || childAt(zdarzenie->position().toPoint()) != nullptr) {
        zdarzenie->ignore();
        return;
    }
    if (akcja_) akcja_();
}
