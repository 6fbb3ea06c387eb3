#pragma once

#include <QString>
#include <QWidget>

// Words for a screen reader only: an empty widget with the accessible role
// of a notification, which screen readers such as Orca read out each time
// it is shown, wherever the keyboard focus is. Nothing is ever drawn.
class Powiadomienie : public QWidget {
    Q_OBJECT
public:
    explicit Powiadomienie(QWidget* rodzic);

    // Says `tekst` while the window is the active one: a listener working in
    // another program is not interrupted.
    void powiedz(const QString& tekst);
};
