#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine has woken from sleep, as logind announces it on the
// system bus (org.freedesktop.login1.Manager's PrepareForSleep, false once
// awake). Only logind's own announcements count. Where no logind answers
// (a container, another init), nothing ever comes.
class Wybudzenie : public QObject {
    Q_OBJECT
public:
    explicit Wybudzenie(QObject* rodzic = nullptr) : QObject(rodzic) {}

    // Starts listening on `magistrala`; called once the window is up, so that
    // finding the system bus adds nothing to the start.
    void sluchaj(QDBusConnection magistrala = QDBusConnection::systemBus());

signals:
    void wybudzony();

private slots:
    void przed_snem(bool zasypia);
};
