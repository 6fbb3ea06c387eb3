#include "wybudzenie.h"

void Wybudzenie::sluchaj(QDBusConnection magistrala) {
    // Naming the service makes the bus deliver only what its owner sends.
    magistrala.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(przed_snem(bool)));
}

void Wybudzenie::przed_snem(bool zasypia) {
    if (!zasypia) emit wybudzony();
}
