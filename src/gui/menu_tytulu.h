#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Odtwarzanie;
class QMenu;
class QPoint;
class QStyle;
class QWidget;
class Spiker;

// The title's menu, for every station: "Kopiuj tytuł" while a title is on
// air, "Ostatnio grane" (the titles shown lately, disabled while there are
// none; choosing one copies it) and "Wyłącz radio za" (the sleep timer,
// while the radio plays). Once it has closed, the focus
// is given back with a word to assistive technology, and what was chosen is
// confirmed aloud.
class MenuTytulu : public QObject {
    Q_OBJECT
public:
    MenuTytulu(Odtwarzanie& odtwarzanie, Spiker& spiker, QWidget* okno);

    // Opens at `gdzie` (global) unless it is open already; from the keyboard
    // with its first entry selected, enabled or not.
    void pokaz(const QPoint& gdzie, bool z_klawiatury);

private:
    // `komunikat` is what is said once the menu has closed.
    void dodaj_historie(QMenu* menu, const std::shared_ptr<QString>& komunikat);
    void dodaj_wylacznik(QMenu* menu, const std::shared_ptr<QString>& komunikat);

    Odtwarzanie& odtwarzanie_;
    Spiker& spiker_;
    QWidget* okno_;
    QStyle* styl_;          // the menu's: the keys reach every entry
    QPointer<QMenu> menu_;  // while it is open
};
