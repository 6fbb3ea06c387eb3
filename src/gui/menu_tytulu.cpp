#include "menu_tytulu.h"

#include "odtwarzanie.h"
#include "spiker.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include <memory>

MenuTytulu::MenuTytulu(Odtwarzanie& odtwarzanie, Spiker& spiker, QWidget* okno)
    : QObject(okno), odtwarzanie_(odtwarzanie), spiker_(spiker), okno_(okno) {}

void MenuTytulu::pokaz(const QPoint& gdzie, bool z_klawiatury) {
    if (!odtwarzanie_.czy_jest_tytul() || menu_) return;
    auto* menu = new QMenu(okno_);
    menu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto skopiowano = std::make_shared<bool>(false);
    // The title at the moment the menu opened is the one the listener saw.
    QAction* kopiuj =
        menu->addAction(QStringLiteral("Kopiuj tytuł"), this, [tytul = odtwarzanie_.tytul(), skopiowano] {
            QGuiApplication::clipboard()->setText(tytul);
            *skopiowano = true;
        });
    // Once the menu has closed, a screen reader is told where the focus is
    // again (the toolkit gives it back to the same control, but without a
    // word to assistive technology) and that the title was copied. A menu
    // still open when the window goes is deleted after the announcer, which
    // ends the connection.
    connect(menu, &QObject::destroyed, &spiker_,
            [s = &spiker_, fokus = QPointer<QWidget>(QApplication::focusWidget()), skopiowano] {
                if (fokus) {
                    fokus->setFocus(Qt::PopupFocusReason);
                    QAccessibleEvent zdarzenie(fokus.data(), QAccessible::Focus);
                    QAccessible::updateAccessibility(&zdarzenie);
                }
                if (*skopiowano) s->powiedz(QStringLiteral("Skopiowano tytuł"));
            });
    menu->popup(gdzie);
    if (z_klawiatury) menu->setActiveAction(kopiuj);
}
