#pragma once

#include <functional>

class QWidget;

// The window's keys, wherever the focus is: Ctrl+Q (and the platform's own
// Quit keys) run `zamknij`; the menu key and Shift+F10 run `menu`, also
// where the platform turns the menu key into a context-menu request over
// `powierzchnia`.
void klawisze_okna(QWidget* okno, QWidget* powierzchnia, std::function<void()> zamknij, std::function<void()> menu);
