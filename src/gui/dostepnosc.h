#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1String>

// Gives assistive technology the interface `Interfejs`, made with the
// arguments `argumenty` after the widget (a role, say), for every widget of
// class W. Called from W's constructor: the factory is installed once, when
// the first W is built, before Qt asks for the widget's interface.
template <class W, class Interfejs = QAccessibleWidget, auto... argumenty>
void zglos_dostepnosc() {
    static const bool zgloszona = [] {
        QAccessible::installFactory([](const QString& klasa, QObject* obiekt) -> QAccessibleInterface* {
            if (klasa != QLatin1String(W::staticMetaObject.className())) return nullptr;
            return new Interfejs(static_cast<W*>(obiekt), argumenty...);
        });
        return true;
    }();
    (void)zgloszona;
}
