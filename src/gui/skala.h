#pragma once

#include <QColor>
#include <QPoint>

class QSlider;
class QWidget;

// The volume scale: vertical, 0 to 100 with 100 at the top, flat in the
// frame's colour `tlo` and lit in `podswietlenie` under the pointer, named
// "Głośność" for assistive technology, at `gdzie` in `rodzic`. Starts at 100.
QSlider* nowa_skala_glosnosci(QWidget* rodzic, const QPoint& gdzie, const QColor& tlo, const QColor& podswietlenie);
