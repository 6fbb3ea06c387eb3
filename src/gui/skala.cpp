#include "skala.h"

#include "filtr_zdarzen.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QStyle>

namespace {

// Set while the scale's focus frame is to show: the focus came by the
// keyboard (Tab, Shift+Tab, a shortcut) or a key was pressed on the scale.
// Focus from a click, or the window's first focus, keeps the flat border.
const char* const kFokusZKlawiatury = "fokus_z_klawiatury";

void pokaz_fokus(QSlider* skala, bool widac) {
    if (skala->property(kFokusZKlawiatury).toBool() == widac) return;
    skala->setProperty(kFokusZKlawiatury, widac);
    // A style sheet reads the properties it selects on when it polishes.
    skala->style()->unpolish(skala);
    skala->style()->polish(skala);
    skala->update();
}

bool z_klawiatury(Qt::FocusReason r) {
    return r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
}

}  // namespace

QSlider* nowa_skala_glosnosci(QWidget* rodzic, const QPoint& gdzie, const QColor& tlo, const QColor& podswietlenie) {
    // The scale's name for a screen reader's review of the window, which
    // reads a scale's value but not its name: a label without text,
    // beneath the scale and as large, so it is never seen.
    auto* podpis = new QLabel(rodzic);
    podpis->setAccessibleName(QStringLiteral("Głośność"));
    auto* skala = new QSlider(Qt::Vertical, rodzic);
    skala->setRange(0, 100);
    skala->setSingleStep(1);
    skala->setPageStep(10);
    skala->setFixedSize(30 + 2 * 3, 120 + 2 * 3);
    skala->setAccessibleName(QStringLiteral("Głośność"));
    // A flat scale: a grey trough and a raised slider in the frame's colour,
    // lit in the playing colour under the pointer. Sizes count the edges:
    // the trough 30 pixels wide and the slider 50 long, inside the border.
    skala->setStyleSheet(QStringLiteral("QSlider { background: %1; border: 3px solid %1; }"
                                        "QSlider::groove:vertical { background: #b3b3b3; width: 28px;"
                                        " border: 1px solid; border-color: #8a8a8a #e0e0e0 #e0e0e0 #8a8a8a; }"
                                        "QSlider::handle:vertical { background: %1; height: 46px; margin: 0;"
                                        " border: 2px solid; border-color: %3 %4 %4 %3; }"
                                        "QSlider::handle:vertical:hover { background: %2; }"
                                        // The keyboard focus: a dotted black border.
                                        "QSlider[%5=\"true\"]:focus { border: 3px dotted black; }")
                             .arg(tlo.name(), podswietlenie.name(), tlo.lighter(150).name(), tlo.darker(180).name(),
                                  QLatin1String(kFokusZKlawiatury)));
    skala->setValue(100);
    skala->move(gdzie);
    podpis->setGeometry(skala->geometry());
    // Home and End go to the scale's ends as it is drawn: 100 at the top, 0
    // at the bottom (the arrows and Page Up/Down are the toolkit's own).
    // The focus frame follows how the focus came; back from another window
    // or a menu it stays as it was.
    skala->installEventFilter(new FiltrZdarzen(
        [skala](QEvent* e) {
            if (e->type() == QEvent::FocusIn) {
                const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
                if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
                    pokaz_fokus(skala, z_klawiatury(r));
                return false;
            }
            if (e->type() == QEvent::MouseButtonPress) pokaz_fokus(skala, false);
            if (e->type() != QEvent::KeyPress) return false;
            pokaz_fokus(skala, true);
            const int klawisz = static_cast<QKeyEvent*>(e)->key();
            if (klawisz != Qt::Key_Home && klawisz != Qt::Key_End) return false;
            skala->triggerAction(klawisz == Qt::Key_Home ? QAbstractSlider::SliderToMaximum
                                                         : QAbstractSlider::SliderToMinimum);
            return true;
        },
        skala));
    return skala;
}
