#pragma once

class QCoreApplication;

// Loads the toolkit's own Polish texts (the buttons of message boxes, the
// standard context menus) from Qt's translations directory, whatever the
// desktop's language: the player speaks Polish only. Returns false when the
// translation is not installed; the toolkit then stays in English.
bool zaladuj_tlumaczenie_qt(QCoreApplication& aplikacja);
