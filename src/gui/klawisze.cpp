/*
 * Wires the quit and menu keys: shortcuts take the key presses, and an event filter on the surface
 * takes a menu request that arrives as an event instead.
 */
#include "klawisze.h"

#include "filtr_zdarzen.h"

#include <QContextMenuEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void klawisze_okna(QWidget* okno, QWidget* powierzchnia, std::function<void()> zamknij, std::function<void()> menu) {
    auto* wyjscie = new QShortcut(okno);
    QList<QKeySequence> klawisze{QKeySequence(Qt::CTRL | Qt::Key_Q)};
    // Where the platform's Quit key is Ctrl+Q itself, the check keeps it from being listed twice.
    for (const QKeySequence& sekwencja : QKeySequence::keyBindings(QKeySequence::Quit))
        if (!klawisze.contains(sekwencja)) klawisze << sekwencja;
    wyjscie->setKeys(klawisze);
    QObject::connect(wyjscie, &QShortcut::activated, okno, std::move(zamknij));
    // Neither the logo button nor the scale has a menu of its own.
    auto* menu_klawisz = new QShortcut(okno);
    menu_klawisz->setKeys({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    // Copied, not moved as `zamknij` is: the filter below needs `menu` too.
    QObject::connect(menu_klawisz, &QShortcut::activated, okno, menu);
    powierzchnia->installEventFilter(new FiltrZdarzen(
        [menu](QEvent* e) {
            // A right click is let through to the widget's own handling.
            if (e->type() != QEvent::ContextMenu ||
                static_cast<QContextMenuEvent*>(e)->reason() != QContextMenuEvent::Keyboard)
                return false;
            menu();
            return true;
        },
        powierzchnia));
}
