#include "powiadomienie.h"

#include "dostepnosc.h"

Powiadomienie::Powiadomienie(QWidget* rodzic) : QWidget(rodzic) {
    zglos_dostepnosc<Powiadomienie, QAccessibleWidget, QAccessible::Notification>();
    setGeometry(0, 0, 0, 0);
    hide();
}

void Powiadomienie::powiedz(const QString& tekst) {
    if (!window()->isActiveWindow()) return;
    // Showing it is what a screen reader reads; hidden first, the same
    // words can be said again.
    hide();
    setAccessibleName(tekst);
    show();
}
