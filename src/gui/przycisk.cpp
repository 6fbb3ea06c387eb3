/*
 * Draws a picture button on top of QAbstractButton and describes it to assistive technology
 * through DostepnyPrzycisk. Pointer, key and focus events change the state, and paintEvent picks
 * the background and the focus frame from it. The flag fokus_z_klawiatury_ links them: a focus
 * event sets it from its reason, a key press turns it on and a mouse press turns it off. Enter and
 * the accessible actions go through click(), so they raise the same signals as a mouse click.
 */
#include "przycisk.h"

#include "dostepnosc.h"

#include <QKeyEvent>
#include <QPainter>

// The usual active background of a button until one is set.
static const QColor kDomyslneAktywne(0xEC, 0xEC, 0xEC);

namespace {

// A push button for assistive technology; a checkable one is a toggle with
// its checked state, and can be pressed or toggled through its actions.
class DostepnyPrzycisk : public QAccessibleWidget {
public:
    explicit DostepnyPrzycisk(QAbstractButton* przycisk) : QAccessibleWidget(przycisk, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State stan = QAccessibleWidget::state();
        const auto* b = static_cast<const QAbstractButton*>(widget());
        stan.checkable = b->isCheckable();
        stan.checked = b->isCheckable() && b->isChecked();
        // A toggle that is on is reported as pressed too, even while nothing holds it down.
        stan.pressed = b->isDown() || stan.checked;
        return stan;
    }

    QStringList actionNames() const override {
        QStringList nazwy = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) {
            nazwy.prepend(pressAction());
            // Index 1 relies on the prepend above: an enabled toggle lists press, toggle, then the
            // inherited actions.
            if (static_cast<const QAbstractButton*>(widget())->isCheckable()) nazwy.insert(1, toggleAction());
        }
        return nazwy;
    }

    void doAction(const QString& akcja) override {
        // Both actions end in click(), so on a checkable button "press" flips the state as well.
        if (widget()->isEnabled() && (akcja == pressAction() || akcja == toggleAction())) {
            static_cast<QAbstractButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(akcja);
    }
};

}  // namespace

PrzyciskObrazkowy::PrzyciskObrazkowy(const QPixmap& obraz, const QColor& tlo, QWidget* rodzic)
    : QAbstractButton(rodzic), obraz_(obraz), tlo_(tlo), aktywne_(kDomyslneAktywne) {
    zglos_dostepnosc<PrzyciskObrazkowy, DostepnyPrzycisk>();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
}

void PrzyciskObrazkowy::ustaw_tlo(const QColor& tlo, const QColor& aktywne) {
    tlo_ = tlo;
    aktywne_ = aktywne;
    update();
}

// The size is in logical pixels: a picture 200 pixels wide with a device pixel ratio of 2 gives
// 100.
QSize PrzyciskObrazkowy::sizeHint() const { return obraz_.isNull() ? QSize(1, 1) : obraz_.deviceIndependentSize().toSize(); }

void PrzyciskObrazkowy::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), (isDown() || underMouse()) ? aktywne_ : tlo_);
    if (!obraz_.isNull()) p.drawPixmap(0, 0, obraz_);
    if (czy_widac_fokus()) {
        // Black dots on white, two pixels wide, inside the edge: seen on
        // either background and over the picture.
        const QRectF brzeg = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The solid white goes first, or it would cover the dots. The inset of 1 keeps a line two
        // pixels wide wholly inside the widget.
        p.setPen(QPen(Qt::white, 2));
        p.drawRect(brzeg);
        p.setPen(QPen(Qt::black, 2, Qt::DotLine));
        p.drawRect(brzeg);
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

void PrzyciskObrazkowy::keyPressEvent(QKeyEvent* zdarzenie) {
    if (!fokus_z_klawiatury_) {
        fokus_z_klawiatury_ = true;
        update();
    }
    // Enter presses the button as Space does (Space acts on its release).
    const bool enter = zdarzenie->key() == Qt::Key_Return || zdarzenie->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter goes on to
    // the base class.
    if (enter && (zdarzenie->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Holding Enter down clicks once; the repeats are swallowed.
        if (!zdarzenie->isAutoRepeat()) click();
        return;
    }
    QAbstractButton::keyPressEvent(zdarzenie);
}

void PrzyciskObrazkowy::focusInEvent(QFocusEvent* zdarzenie) {
    const Qt::FocusReason r = zdarzenie->reason();
    fokus_z_klawiatury_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(zdarzenie);
}

void PrzyciskObrazkowy::mousePressEvent(QMouseEvent* zdarzenie) {
    // Cleared before the base class runs, because pressing the button down repaints it at once.
    fokus_z_klawiatury_ = false;
    QAbstractButton::mousePressEvent(zdarzenie);
}
