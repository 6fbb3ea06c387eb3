#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // In-process window tests draw off screen, also when tests are listed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplikacja(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
