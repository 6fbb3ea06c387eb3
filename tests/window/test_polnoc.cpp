// The window across midnight on a clock shifted by libfaketime: the program
// is started (see CMakeLists.txt) at 23:59:45 on Sunday 20 December 2026, and
// the whole process, Qt's own clock reading included, lives in that time.
#include "okno_fixture.h"

#include <QLabel>

#include <string>

namespace {

const QDateTime kPolnoc(QDate(2026, 12, 21), QTime(0, 0));

std::string tekst(const Okno& o, const char* nazwa) { return o.findChild<QLabel*>(nazwa)->text().toStdString(); }

TEST_F(OknoTest, StopkaPrzechodziPrzezPolnoc) {
    ASSERT_EQ(QDate::currentDate().toString(Qt::ISODate).toStdString(), "2026-12-20") << "not started under faketime";
    Okno& o = zbuduj(Tryb::bledu);
    o.show();
    ASSERT_LT(QDateTime::currentDateTime(), kPolnoc) << "the window was built after midnight";
    EXPECT_EQ(tekst(o, "dzien"), "Niedziela");
    EXPECT_EQ(tekst(o, "data"), "20. grudnia 2026");
    EXPECT_EQ(tekst(o, "zegar"), "23:59");
    // A second past midnight; the timers that were due meanwhile run before
    // the labels are read, however busy the machine was.
    ASSERT_TRUE(QTest::qWaitFor([] { return QDateTime::currentDateTime() >= kPolnoc.addSecs(1); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(tekst(o, "dzien"), "Poniedziałek");
    EXPECT_EQ(tekst(o, "data"), "21. grudnia 2026");
    EXPECT_EQ(tekst(o, "zegar"), "24:00");
}

}  // namespace
