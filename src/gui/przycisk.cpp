#include "przycisk.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

// The usual active background of a button until one is set.
static const QColor kDomyslneAktywne(0xEC, 0xEC, 0xEC);

PrzyciskObrazkowy::PrzyciskObrazkowy(const QPixmap& obraz, const QColor& tlo, QWidget* rodzic)
    : QAbstractButton(rodzic), obraz_(obraz), tlo_(tlo), aktywne_(kDomyslneAktywne) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
}

void PrzyciskObrazkowy::ustaw_tlo(const QColor& tlo, const QColor& aktywne) {
    tlo_ = tlo;
    aktywne_ = aktywne;
    update();
}

QSize PrzyciskObrazkowy::sizeHint() const { return obraz_.isNull() ? QSize(1, 1) : obraz_.deviceIndependentSize().toSize(); }

void PrzyciskObrazkowy::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), (isDown() || underMouse()) ? aktywne_ : tlo_);
    if (!obraz_.isNull()) p.drawPixmap(0, 0, obraz_);
    if (hasFocus()) {
        QStyleOptionFocusRect opcja;
        opcja.initFrom(this);
        opcja.backgroundColor = tlo_;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opcja, &p, this);
    }
}

void PrzyciskObrazkowy::enterEvent(QEnterEvent* zdarzenie) {
    update();
    QAbstractButton::enterEvent(zdarzenie);
}

void PrzyciskObrazkowy::leaveEvent(QEvent* zdarzenie) {
    update();
    QAbstractButton::leaveEvent(zdarzenie);
}
