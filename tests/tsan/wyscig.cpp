// A race that scripts/tsan must see, under its suppressions: a worker posts
// a queued call to the GUI thread and then goes on writing the value that
// the call reads, with no lock between the two. The read runs inside Qt's
// event loop, with Qt's frames under it, as the program's own would.
#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication aplikacja(argc, argv);
    int stan = 0;
    int odczytany = 0;
    std::thread watek([&] {
        QMetaObject::invokeMethod(
            &aplikacja,
            [&] {
                odczytany = stan;
                aplikacja.quit();
            },
            Qt::QueuedConnection);
        stan = 42;
    });
    aplikacja.exec();
    watek.join();
    std::printf("read %d\n", odczytany);
    return 0;
}
