#include "ramka.h"

#include "dostepnosc.h"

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

QRect RamkaOpisana::pole_napisu() const {
    const QFontMetrics fm = fontMetrics();
    return {2 * kRamka + 3, 0, fm.horizontalAdvance(napis_) + 4, fm.height()};
}

void RamkaOpisana::umiesc(QWidget* dziecko, int x, int y) { dziecko->move(poczatek_wnetrza() + QPoint(x, y)); }

void RamkaOpisana::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The groove runs through the middle of the caption band.
    const QRect brzeg = rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
    qDrawShadeRect(&p, brzeg, palette(), true, 1, 0);
    const QRect pole = pole_napisu();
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

EtykietaTytulu::EtykietaTytulu(QWidget* rodzic) : QWidget(rodzic) {
    zglos_dostepnosc<EtykietaTytulu, QAccessibleWidget, QAccessible::StaticText>();
}

void EtykietaTytulu::pokaz(const QString& pokazane, const QString& calosc) {
    if (pokazane != pokazane_) {
        pokazane_ = pokazane;
        update();
    }
    // setAccessibleName tells assistive technology of the change; a marquee
    // step keeps the name and so tells it nothing.
    if (calosc != accessibleName()) setAccessibleName(calosc);
}

void EtykietaTytulu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().windowText().color());
    // The label's padding of one pixel a side, as the other labels have.
    p.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextSingleLine, pokazane_);
}
