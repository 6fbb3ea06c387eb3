// An empty 400 x 250 Qt window, shown for a number of seconds: the memory a
// window of the player's size costs before anything is in it.
// Usage: bare_window SECONDS
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(400, 250);
    window.show();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return QApplication::exec();
}
