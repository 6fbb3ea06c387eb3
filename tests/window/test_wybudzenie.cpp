// Waking from sleep as logind tells it, on the test binary's private bus
// standing in for the system bus: only logind's own announcement of the
// wake counts.
#include "wybudzenie.h"
#include "wiersze.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QDBusMessage przed_snem(bool zasypia) {
    QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                QStringLiteral("org.freedesktop.login1.Manager"),
                                                QStringLiteral("PrepareForSleep"));
    m << zasypia;
    return m;
}

struct Zapowiedz {
    const char* nazwa;
    bool od_logind;  // sent by the owner of org.freedesktop.login1
    bool zasypia;
    int wybudzenia;
};

using wiersze::PrintTo;

class WybudzenieTest : public testing::TestWithParam<Zapowiedz> {};

TEST_P(WybudzenieTest, TylkoPobudkaOdLogind) {
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
    QDBusConnection obcy = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("obcy"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    Wybudzenie wybudzenie;
    QSignalSpy wybudzony(&wybudzenie, &Wybudzenie::wybudzony);
    wybudzenie.sluchaj(QDBusConnection::sessionBus());
    // A wake from logind follows the announcement under test: the bus keeps
    // one sender's order, and logind's marker comes after the other's
    // announcement too, since the test sends it later and waits on it.
    const Zapowiedz& z = GetParam();
    (z.od_logind ? logind : obcy).send(przed_snem(z.zasypia));
    logind.send(przed_snem(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wybudzony.count() >= 1 + z.wybudzenia; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(wybudzony.count(), 1 + z.wybudzenia);

    logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("obcy"));
}

INSTANTIATE_TEST_SUITE_P(Wiersze, WybudzenieTest,
                         testing::Values(Zapowiedz{"pobudka", true, false, 1}, Zapowiedz{"zasypianie", true, true, 0},
                                         Zapowiedz{"obcy_nadawca", false, false, 0}),
                         wiersze::nazwa);

}  // namespace
