#include "powiadomienie.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* dostepnosc_powiadomienia(const QString& klasa, QObject* obiekt) {
    if (klasa != QLatin1String("Powiadomienie")) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(obiekt), QAccessible::Notification);
}

}  // namespace

Powiadomienie::Powiadomienie(QWidget* rodzic) : QWidget(rodzic) {
    static const bool zarejestrowane = [] {
        QAccessible::installFactory(dostepnosc_powiadomienia);
        return true;
    }();
    (void)zarejestrowane;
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
