// The start-up's own work with nothing in the window: the connectivity
// probe (a HEAD request through libcurl) and libVLC's start with the
// player's options, on a thread that runs while Qt connects to the display
// and is joined before an empty 400 x 250 window is shown, as the player
// does. libVLC is loaded at run time, as the player loads it. What the
// player's start costs before anything is drawn in its window.
// Usage: empty_start SECONDS PROBE_URL
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <curl/curl.h>
#include <dlfcn.h>
#include <vlc/vlc.h>

#include <cstdlib>
#include <thread>

int main(int argc, char* argv[]) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const char* probe = argc > 2 ? argv[2] : "http://127.0.0.1:18080/";
    std::thread start([probe] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        if (CURL* e = curl_easy_init()) {
            curl_easy_setopt(e, CURLOPT_URL, probe);
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 1000L);
            curl_easy_perform(e);
            curl_easy_cleanup(e);
        }
        void* vlc = dlopen("libvlc.so.5", RTLD_NOW | RTLD_LOCAL);
        if (vlc == nullptr) return;
        const auto nowa = reinterpret_cast<decltype(&libvlc_new)>(dlsym(vlc, "libvlc_new"));
        const char* const options[] = {"--input-repeat=-1", "--fullscreen"};
        if (nowa != nullptr) nowa(2, options);  // kept until the process ends
    });
    QApplication app(argc, argv);
    start.join();
    QWidget window;
    window.setWindowTitle(QStringLiteral("empty start"));
    window.setFixedSize(400, 250);
    window.show();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return QApplication::exec();
}
