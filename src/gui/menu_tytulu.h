#pragma once

#include <QObject>
#include <QPointer>

class Odtwarzanie;
class QMenu;
class QPoint;
class QWidget;
class Spiker;

// The title's menu: "Kopiuj tytuł" while a title is on air. Once it has
// closed, the focus is given back with a word to assistive technology, and
// a copy is confirmed aloud.
class MenuTytulu : public QObject {
    Q_OBJECT
public:
    MenuTytulu(Odtwarzanie& odtwarzanie, Spiker& spiker, QWidget* okno);

    // Opens at `gdzie` (global) unless there is no title or it is open
    // already; from the keyboard with its one entry selected.
    void pokaz(const QPoint& gdzie, bool z_klawiatury);

private:
    Odtwarzanie& odtwarzanie_;
    Spiker& spiker_;
    QWidget* okno_;
    QPointer<QMenu> menu_;  // while it is open
};
