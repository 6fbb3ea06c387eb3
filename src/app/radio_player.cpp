// Start-up: builds the long-lived objects, runs the checks and opens the
// window in the mode they found.
#include "blad.h"
#include "filtr_zdarzen.h"
#include "konfiguracja.h"
#include "odtwarzanie.h"
#include "okno.h"
#include "radio_internet.h"
#include "start.h"
#include "tlumaczenie.h"
#include "uslugi_pulpitu.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <curl/curl.h>
#include <fontconfig/fontconfig.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#ifdef __GLIBC__  // defined by the C library's headers above
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // A fixed mmap threshold, set before any thread is made: every block of
    // 128 KiB or more, a stream's buffers among them, is mapped on its own
    // and goes back to the system when the stream ends. Left to itself,
    // glibc raises the threshold once the first such block is freed, and
    // later buffers go into a thread's arena, whose pages stay resident
    // after the stream is gone: memory climbed about 1 MB with every restart
    // of the stream. Setting it also keeps glibc from moving it again.
    mallopt(M_MMAP_THRESHOLD, 131072);
#endif

    // On X11 the window goes to the server through the socket rather than
    // shared memory: for a window this small the copy costs nothing, while
    // shared memory makes every repaint of the same spot (the VU meter, six
    // times a second) wait for a round trip to the server first. An
    // explicit setting in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");

    // The start-up checks (pictures, connectivity probe) and libVLC's start
    // (its plug-in cache) run on a thread of their own while Qt connects to
    // the display; the window is built once they are done, in the mode they
    // found. They touch no widget and no picture: files, curl, libVLC and
    // the log lines on standard output, which only this thread writes
    // meanwhile, in their usual order.
    // The locale Qt sets in QApplication is set here first, so that the
    // checks run under the one they always had and Qt's call changes nothing
    // under them.
    std::setlocale(LC_ALL, "");
    Konfiguracja konfiguracja;
    kVLC kvlc(konfiguracja);
    Blad bladsys(konfiguracja, 0, 0, 0);  // the pictures are checked on the thread
    bool ok = false;
    std::thread przygotowanie([&] {
        // libcurl's global state is made before any curl call, on the only
        // thread that uses curl until the join below.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        if (bladsys.sprawdz_pliki() && bladsys.czy_internet()) ok = inicjuj_radio(kvlc, bladsys);
    });
    // Meanwhile fontconfig reads its configuration (some sixty files), which
    // the window's first text would otherwise wait for; Qt finds it loaded.
    std::thread czcionki([] { FcInit(); });

    QApplication aplikacja(argc, argv);
    // The launcher's name: Wayland desktops match the window to it by this
    // application id, MPRIS names it as DesktopEntry.
    QGuiApplication::setDesktopFileName(konfiguracja.id_pulpitu);
    zaladuj_tlumaczenie_qt(aplikacja);
    czcionki.join();
    przygotowanie.join();

    Odtwarzanie odtwarzanie(kvlc, konfiguracja);
    Okno okno(ok, bladsys, odtwarzanie);
    // The window manager's close request asks the closing question instead
    // of closing the window at once.
    FiltrZdarzen filtr([&okno](QEvent* zdarzenie) {
        if (zdarzenie->type() != QEvent::Close) return false;
        zdarzenie->ignore();
        okno.zamkniecie();
        return true;
    });
    okno.installEventFilter(&filtr);
    // A confirmed close ends the process at once, while libVLC may still be
    // playing on its own threads: nothing is torn down that could race them.
    // The keep-awake request is withdrawn first.
    std::unique_ptr<UslugiPulpitu> uslugi;
    QObject::connect(&okno, &Okno::koniec_programu, [&uslugi] {
        if (uslugi) uslugi->czuwanie.zakoncz();
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    });
    okno.show();
    // What only matters once the window is there waits for its first expose,
    // a few milliseconds later: the icon (its 256-pixel frame is decoded and
    // sent to the display, as long as a third of the window's own start),
    // the desktop services on the buses, and libVLC's media player, whose
    // audio output takes about as long as the window itself.
    bool na_ekranie = false;
    FiltrZdarzen pierwsze_odslonienie([&](QEvent* zdarzenie) {
        if (zdarzenie->type() == QEvent::Expose && !na_ekranie && okno.windowHandle()->isExposed()) {
            na_ekranie = true;
            QTimer::singleShot(0, &okno, [&] {
                okno.dodaj_ikone();
                uslugi = std::make_unique<UslugiPulpitu>(okno, odtwarzanie, ok);
                // The desktop's media controls raise and close the window as
                // its own title bar does.
                QObject::connect(&uslugi->mpris, &Mpris::podnies, &okno, &Okno::podnies);
                QObject::connect(&uslugi->mpris, &Mpris::zakoncz, &okno, &Okno::zakoncz);
                if (ok) odtwarzanie.przygotuj();
            });
        }
        return false;
    });
    okno.windowHandle()->installEventFilter(&pierwsze_odslonienie);
    return QApplication::exec();
}
