#include "styl.h"

#include <QFontMetrics>
#include <QLabel>

namespace styl {

namespace {

QFont czcionka(const QStringList& rodziny, int punkty, bool kursywa, QFont::Weight waga = QFont::Normal) {
    QFont f;
    f.setFamilies(rodziny);
    f.setPointSize(punkty);
    f.setItalic(kursywa);
    f.setWeight(waga);
    return f;
}

}  // namespace

QFont courier(int punkty) { return czcionka({"Courier", "Liberation Mono", "DejaVu Sans Mono"}, punkty, false); }
QFont courier_new_pogrubiona_kursywa(int punkty) {
    return czcionka({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}, punkty, true, QFont::Bold);
}
QFont arial_black_kursywa(int punkty) {
    return czcionka({"Arial Black", "Liberation Sans", "DejaVu Sans"}, punkty, true, QFont::Black);
}
QFont impact(int punkty) {
    return czcionka({"Impact", "Liberation Sans Narrow", "DejaVu Sans Condensed"}, punkty, false, QFont::Bold);
}

QPalette paleta(const QColor& tlo, const QColor& tekst) {
    QPalette p(tlo);
    p.setColor(QPalette::WindowText, tekst);
    return p;
}

void wyglad_etykiety(QWidget* l, const QFont& czcionka_, int znaki, const QColor& tlo, const QColor& tekst) {
    l->setFont(czcionka_);
    l->setPalette(paleta(tlo, tekst));
    // A label in its frame's own colour paints no background of its own, so
    // what the frame draws beneath it stays in view: the footer's weekday
    // reaches up into the caption band, over the caption's lowest rows.
    const QWidget* rodzic = l->parentWidget();
    l->setAutoFillBackground(!rodzic || rodzic->palette().color(QPalette::Window) != tlo);
    // A width in characters is that many widths of the digit 0, plus the
    // label's padding of one pixel a side.
    const QFontMetrics fm(czcionka_);
    l->setFixedSize(znaki * fm.horizontalAdvance(QLatin1Char('0')) + 2, fm.height() + 2);
}

QLabel* etykieta(QWidget* rodzic, const QFont& czcionka_, int znaki, const QColor& tlo, const QColor& tekst) {
    auto* l = new QLabel(rodzic);
    l->setTextFormat(Qt::PlainText);  // text is shown as it is, never as markup
    l->setAlignment(Qt::AlignCenter);
    wyglad_etykiety(l, czcionka_, znaki, tlo, tekst);
    return l;
}

}  // namespace styl
