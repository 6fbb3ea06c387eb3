#pragma once

#include <QObject>
#include <QString>

class Odtwarzanie;
class Powiadomienie;
class QWidget;

// What a screen reader says without being asked: play and stop, and each
// new title. The toggle's description holds the title on air for a listener
// who asks where the focus is.
class Spiker : public QObject {
    Q_OBJECT
public:
    // Speaks through a notification on `powierzchnia`. Without `przelacznik`
    // (the error modes) the playback is not followed: there is none.
    Spiker(Odtwarzanie& odtwarzanie, QWidget* powierzchnia, QWidget* przelacznik);

    void powiedz(const QString& tekst);

private:
    Powiadomienie* powiadomienie_;
};
