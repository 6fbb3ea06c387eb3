#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class QMainWindow;
class QWidget;
struct Konfiguracja;

// What the window shows of the program itself: the closing question, the
// Program menu and the icon.

// Asks "Czy chcesz zamknąć program?" over `okno`; true for OK.
bool czy_zamknac(QWidget* okno);

// The menu bar's Program menu: the program's name and version in an
// information box, and `wyjscie`, which ends without a question.
void dodaj_menu_programu(QMainWindow* okno, const Konfiguracja& k, std::function<void()> wyjscie);

// The icon file `plik` that ships with the program: beside the executable
// in a build tree, in the data directory once installed. None when it is
// missing or cannot be read.
std::optional<QIcon> ikona_programu(const QString& plik);
