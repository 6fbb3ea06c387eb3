#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class EtykietaTytulu;
class QColor;
class RamkaOpisana;

// The top frame's title label: one line of plain text on `tlo` (the title,
// a marquee slice, a status or an error text), the whole text for
// assistive technology, and a right click that asks for the title's menu.
class TytulNaAntenie : public QObject {
    Q_OBJECT
public:
    TytulNaAntenie(RamkaOpisana* ramka, const QColor& tlo);

    // Shows `pokazane` for the whole text `calosc`; gives the line shown.
    QString pokaz(const QString& pokazane, const QString& calosc);
    // Where a menu opened from the keyboard appears: under the label's
    // left end, in global coordinates.
    QPoint pod_etykieta() const;

signals:
    void menu_zadane(const QPoint& gdzie);  // global coordinates

private:
    EtykietaTytulu* etykieta_;
};
