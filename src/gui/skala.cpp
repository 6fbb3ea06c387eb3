#include "skala.h"

#include "filtr_zdarzen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSlider>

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
    // lit in the playing colour under the pointer.
    skala->setStyleSheet(QStringLiteral("QSlider { background: %1; border: 3px solid %1; }"
                                        "QSlider::groove:vertical { background: #b3b3b3; width: 30px;"
                                        " border: 1px solid; border-color: #8a8a8a #e0e0e0 #e0e0e0 #8a8a8a; }"
                                        "QSlider::handle:vertical { background: %1; height: 46px; margin: 0;"
                                        " border: 2px solid; border-color: %3 %4 %4 %3; }"
                                        "QSlider::handle:vertical:hover { background: %2; }"
                                        // The keyboard focus: a dotted black border.
                                        "QSlider:focus { border: 3px dotted black; }")
                             .arg(tlo.name(), podswietlenie.name(), tlo.lighter(150).name(), tlo.darker(180).name()));
    skala->setValue(100);
    skala->move(gdzie);
    podpis->setGeometry(skala->geometry());
    // Home and End go to the scale's ends as it is drawn: 100 at the top, 0
    // at the bottom (the arrows and Page Up/Down are the toolkit's own).
    skala->installEventFilter(new FiltrZdarzen(
        [skala](QEvent* e) {
            if (e->type() != QEvent::KeyPress) return false;
            const int klawisz = static_cast<QKeyEvent*>(e)->key();
            if (klawisz != Qt::Key_Home && klawisz != Qt::Key_End) return false;
            skala->triggerAction(klawisz == Qt::Key_Home ? QAbstractSlider::SliderToMaximum
                                                         : QAbstractSlider::SliderToMinimum);
            return true;
        },
        skala));
    return skala;
}
