// Start-up: builds the long-lived objects, runs the checks and opens the
// window in the mode they found.
#include "blad.h"
#include "czuwanie.h"
#include "filtr_zdarzen.h"
#include "konfiguracja.h"
#include "mpris.h"
#include "odtwarzanie.h"
#include "okno.h"
#include "radio_internet.h"
#include "start.h"
#include "tlumaczenie.h"
#include "wybudzenie.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <curl/curl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[]) {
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

    QApplication aplikacja(argc, argv);
    // The launcher's name: Wayland desktops match the window to it by this
    // application id, MPRIS names it as DesktopEntry.
    QGuiApplication::setDesktopFileName(QStringLiteral("tesmora-player"));
    zaladuj_tlumaczenie_qt(aplikacja);
    przygotowanie.join();

    Odtwarzanie odtwarzanie(kvlc, konfiguracja);
    Okno okno(ok, bladsys, odtwarzanie);
    okno.dodaj_ikone();
    // The window manager's close request asks the closing question instead
    // of closing the window at once.
    FiltrZdarzen filtr([&okno](QEvent* zdarzenie) {
        if (zdarzenie->type() != QEvent::Close) return false;
        zdarzenie->ignore();
        okno.zamkniecie();
        return true;
    });
    okno.installEventFilter(&filtr);
    // While the radio plays the desktop is asked not to suspend on idle; the
    // request is withdrawn on a confirmed close before the process ends below.
    Czuwanie czuwanie(
        odtwarzanie, ok,
        [&okno] { return QGuiApplication::platformName() == QLatin1String("xcb") ? quint64(okno.winId()) : 0; },
        QGuiApplication::desktopFileName());
    QObject::connect(&okno, &Okno::koniec_programu, &czuwanie, &Czuwanie::zakoncz);
    // A confirmed close ends the process at once, while libVLC may still be
    // playing on its own threads: nothing is torn down that could race them.
    QObject::connect(&okno, &Okno::koniec_programu, [] {
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    });
    Mpris mpris(odtwarzanie, ok);  // media keys and now-playing widgets
    QObject::connect(&mpris, &Mpris::podnies, &okno, &Okno::podnies);
    QObject::connect(&mpris, &Mpris::zakoncz, &okno, &Okno::zakoncz);
    // Woken from sleep, the stream's connection is dead: it is opened anew
    // at once instead of when the watch finds it stalled.
    Wybudzenie wybudzenie;
    QObject::connect(&wybudzenie, &Wybudzenie::wybudzony, &odtwarzanie, &Odtwarzanie::po_wybudzeniu);
    okno.show();
    // libVLC's media player opens the audio output, which takes about as
    // long as the window itself: it is made once the window is on screen.
    bool na_ekranie = false;
    FiltrZdarzen pierwsze_odslonienie([&](QEvent* zdarzenie) {
        if (zdarzenie->type() == QEvent::Expose && !na_ekranie && okno.windowHandle()->isExposed()) {
            na_ekranie = true;
            QTimer::singleShot(0, &odtwarzanie, &Odtwarzanie::przygotuj);
            QTimer::singleShot(0, &wybudzenie, [&wybudzenie] { wybudzenie.sluchaj(); });
        }
        return false;
    });
    if (ok) okno.windowHandle()->installEventFilter(&pierwsze_odslonienie);
    return QApplication::exec();
}
