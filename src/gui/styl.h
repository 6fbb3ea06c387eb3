#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

class QLabel;
class QWidget;

// The window's look: the desktop fonts of the layout with the stand-ins this
// system has for them, palettes, and the look of a one-line label.
namespace styl {

QFont courier(int punkty);
QFont courier_new_pogrubiona_kursywa(int punkty);
QFont arial_black_kursywa(int punkty);
QFont impact(int punkty);

QPalette paleta(const QColor& tlo, const QColor& tekst = Qt::black);

// Look of a label: font, colours, one line of `znaki` digit widths.
void wyglad_etykiety(QWidget* l, const QFont& czcionka, int znaki, const QColor& tlo, const QColor& tekst);
// A centred plain-text label with that look.
QLabel* etykieta(QWidget* rodzic, const QFont& czcionka, int znaki, const QColor& tlo, const QColor& tekst);

}  // namespace styl
