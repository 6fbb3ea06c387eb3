// Cost of one title refresh.
//
// 1. Against a stream server (the local station, 127.0.0.1:8014/stream, by
//    default; another address as the first argument): wall time and bytes
//    read from the socket for kVLC::stream_tekst, beside a plain libcurl GET
//    of the same icy-metaint + 255 bytes, the floor for any ICY client.
//    When nothing answers there, the scripted fake server stands in.
// 2. The GUI thread's worst timer lateness during 20 refreshes through
//    CzytnikTytulu against a server that never answers (and one that trickles).
//
// Prints tables; asserts nothing.
//
//   bench_icy [URL] [REFRESHES] [--only-refresh|--only-reader|--only-floor]
//   bench_icy URL SECONDS --watch
//
// --only-reader and --only-floor make REFRESHES requests of the one kind
// alone, a fifth of a second apart, and print their times: bench/icy/bytes
// reads what the station sent for each kind from its access log.
// --watch asks for the title every fifth of a second for SECONDS and prints
// "<unix time> <title>" at each change: bench/icy/ogg times how soon after
// a change on air a request gets the new title.
//
// CPU ms is the time the calling thread spent on one refresh (user + system).

#include "czytnik_tytulu.h"
#include "fake_icy_server.h"
#include "icy.h"
#include "konfiguracja.h"
#include "radio_internet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Bytes read from sockets by the calling thread. libcurl receives with recv(),
// OpenSSL with read(); this executable's own recv() and read() (exported, so
// they win over libc's for the shared libraries too) count and forward.

namespace {
thread_local long long g_odebrane = 0;
}

extern "C" ssize_t recv(int gniazdo, void* bufor, size_t n, int flagi) {
    using Recv = ssize_t (*)(int, void*, size_t, int);
    static const auto prawdziwy = reinterpret_cast<Recv>(dlsym(RTLD_NEXT, "recv"));
    const ssize_t wynik = prawdziwy(gniazdo, bufor, n, flagi);
    if (wynik > 0) g_odebrane += wynik;
    return wynik;
}

// OpenSSL reads its sockets with read(): those count too, files do not.
extern "C" ssize_t read(int fd, void* bufor, size_t n) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const auto prawdziwy = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    const ssize_t wynik = prawdziwy(fd, bufor, n);
    struct stat st {};
    if (wynik > 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) g_odebrane += wynik;
    return wynik;
}

namespace {

using Zegar = std::chrono::steady_clock;

double ms_od(Zegar::time_point t0) { return std::chrono::duration<double, std::milli>(Zegar::now() - t0).count(); }

// CPU time (user + system) of the calling thread, in milliseconds.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Pomiar {
    double ms;
    long long bajty;
    bool ok;
    double cpu = 0;
};

// The floor: GET with Icy-MetaData, read icy-metaint + 255 body bytes, hang up.
struct Podloga {
    long long metaint = -1;
    long long potrzeba = -1;
    long long tresc = 0;
};

size_t podloga_naglowek(char* dane, size_t r, size_t n, void* ud) {
    auto* p = static_cast<Podloga*>(ud);
    const QByteArray linia(dane, static_cast<qsizetype>(r * n));
    const qsizetype d = linia.indexOf(':');
    if (p->metaint < 0 && d > 0 && linia.left(d).trimmed().toLower() == "icy-metaint") {
        p->metaint = linia.mid(d + 1).trimmed().toLongLong();
        p->potrzeba = p->metaint + 255;
    }
    return r * n;
}

size_t podloga_tresc(char*, size_t r, size_t n, void* ud) {
    auto* p = static_cast<Podloga*>(ud);
    if (p->potrzeba < 0) return 0;
    p->tresc += static_cast<long long>(r * n);
    return p->tresc >= p->potrzeba ? 0 : r * n;
}

Pomiar podloga(const QByteArray& url) {
    Podloga p;
    CURL* e = curl_easy_init();
    curl_slist* naglowki = curl_slist_append(nullptr, "Icy-MetaData: 1");
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, naglowki);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, podloga_naglowek);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &p);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, podloga_tresc);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &p);
    g_odebrane = 0;
    const double c0 = cpu_ms();
    const auto t0 = Zegar::now();
    curl_easy_perform(e);
    const double ms = ms_od(t0);
    curl_slist_free_all(naglowki);
    curl_easy_cleanup(e);
    return {ms, g_odebrane, p.potrzeba >= 0 && p.tresc >= p.potrzeba, cpu_ms() - c0};
}

// One refresh as the window makes it: through the reader's lasting handle,
// which keeps libcurl's trust store from one request to the next.
Pomiar tekst(const kVLC& vlc, Przerwanie& przerwanie, QString* tytul) {
    g_odebrane = 0;
    const double c0 = cpu_ms();
    const auto t0 = Zegar::now();
    const std::optional<QString> t = vlc.stream_tekst(&przerwanie);
    const double ms = ms_od(t0);
    *tytul = t ? *t : QStringLiteral("(nothing)");
    return {ms, g_odebrane, t.has_value(), cpu_ms() - c0};
}

struct Podsumowanie {
    double min, mediana, max;
};

Podsumowanie podsumuj(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// The address serves an ICY stream: the floor's read succeeds there.
bool odpowiada(const QByteArray& url) { return podloga(url).ok; }

void odswiezenia(const QString& url, int ile) {
    Konfiguracja k;
    k.url = url;
    const kVLC vlc(k);
    const QByteArray adres = url.toUtf8();
    std::vector<double> t_tekst, t_podloga, b_tekst, b_podloga, c_tekst, c_podloga;
    QString tytul;
    Przerwanie przerwanie;
    int nieudane = 0, tytuly = 0;
    for (int i = 0; i < ile; ++i) {
        const Pomiar a = tekst(vlc, przerwanie, &tytul);
        const Pomiar b = podloga(adres);
        if (!a.ok || !b.ok) ++nieudane;
        if (a.ok) ++tytuly;
        t_tekst.push_back(a.ms);
        b_tekst.push_back(static_cast<double>(a.bajty));
        c_tekst.push_back(a.cpu);
        t_podloga.push_back(b.ms);
        b_podloga.push_back(static_cast<double>(b.bajty));
        c_podloga.push_back(b.cpu);
    }
    std::printf("%d refreshes of %s, title \"%s\"%s\n\n", ile, adres.constData(), tytul.toUtf8().constData(),
                nieudane ? " (some requests failed)" : "");
    std::printf("%-22s %10s %10s %10s %14s %14s %10s\n", "", "min ms", "median ms", "max ms", "median bytes",
                "max bytes", "CPU ms");
    for (const auto& [nazwa, t, b, c] : {std::tuple{"stream_tekst", &t_tekst, &b_tekst, &c_tekst},
                                         std::tuple{"libcurl N+255 (floor)", &t_podloga, &b_podloga, &c_podloga}}) {
        if (t == &t_tekst && tytuly == 0) {
            // Nothing came back while the plain read worked: the reader
            // refused the address (an https address where it speaks only
            // http) or the metadata had no title.
            std::printf("%-22s %10s %10s %10s %14s %14s %10s   (no title from the reader: it refused %s)\n",
                        nazwa, "n/a", "n/a", "n/a", "n/a", "n/a", "n/a", url.startsWith(u"https:") ? "https" : "the address");
            continue;
        }
        const Podsumowanie pt = podsumuj(*t);
        const Podsumowanie pb = podsumuj(*b);
        const Podsumowanie pc = podsumuj(*c);
        std::printf("%-22s %10.2f %10.2f %10.2f %14.0f %14.0f %10.2f\n", nazwa, pt.min, pt.mediana, pt.max,
                    pb.mediana, pb.max, pc.mediana);
    }
    std::printf("\n");
}

// 20 refreshes through the reader, each ended by a short limit, while a
// 10 ms GUI timer measures how late it fires.
void responsywnosc(const char* nazwa, Odpowiedz::Tryb tryb, int ile) {
    Odpowiedz o = stacja(16000, blok_metadanych("StreamTitle='x';"));
    o.tryb = tryb;
    FakeIcyServer serwer(o);
    Konfiguracja k;
    k.url = serwer.url();
    const kVLC vlc(k);
    const QString url = k.url;
    // stream_tekst with the whole-exchange limit cut to 300 ms, so that 20
    // refreshes take seconds rather than the 100 s of 20 real 5 s limits.
    CzytnikTytulu czytnik([&vlc, url](Przerwanie* p) -> std::optional<QString> {
        const std::optional<QByteArray> okno = pobierz_okno_metadanych(url, p, LimityIcy{3000, 300});
        if (!okno) return std::nullopt;
        return vlc.stream_odczyt_tytulu(*okno);
    });
    int dostarczone = 0;
    QEventLoop petla;
    QObject::connect(&czytnik, &CzytnikTytulu::tytul, &petla, [&](const std::optional<QString>&) {
        if (++dostarczone < ile)
            czytnik.popros();
        else
            petla.quit();
    });

    constexpr qint64 kOkresNs = 10'000'000;
    QElapsedTimer zegar;
    qint64 poprzedni = -1;
    std::vector<double> spoznienia;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 teraz = zegar.nsecsElapsed();
        if (poprzedni >= 0) spoznienia.push_back(static_cast<double>(teraz - poprzedni - kOkresNs) / 1e6);
        poprzedni = teraz;
    });
    zegar.start();
    timer.start();
    czytnik.popros();
    QTimer::singleShot(60000, &petla, &QEventLoop::quit);
    petla.exec();
    timer.stop();
    const double sekundy = static_cast<double>(zegar.nsecsElapsed()) / 1e9;
    std::sort(spoznienia.begin(), spoznienia.end());
    const double p99 = spoznienia.empty() ? 0 : spoznienia[spoznienia.size() * 99 / 100];
    const double najgorsze = spoznienia.empty() ? 0 : spoznienia.back();
    std::printf("%-26s %6d %8.1f %8zu %12.2f %12.2f %8d\n", nazwa, dostarczone, sekundy, spoznienia.size(), p99,
                najgorsze, serwer.polaczenia());
}

}  // namespace

// `ile` requests of one kind, the reader's or the floor's, one after another.
void seria(const QString& url, int ile, bool czy_podloga) {
    Konfiguracja k;
    k.url = url;
    const kVLC vlc(k);
    Przerwanie przerwanie;
    QString tytul;
    std::vector<double> czasy;
    int nieudane = 0;
    for (int i = 0; i < ile; ++i) {
        const Pomiar p = czy_podloga ? podloga(url.toUtf8()) : tekst(vlc, przerwanie, &tytul);
        if (!p.ok) ++nieudane;
        czasy.push_back(p.ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const Podsumowanie p = podsumuj(czasy);
    std::printf("%-22s %4d requests, ms min %.1f median %.1f max %.1f, failed %d\n",
                czy_podloga ? "libcurl N+255 (floor)" : "stream_tekst", ile, p.min, p.mediana, p.max, nieudane);
}

void sledz(const QString& url, int sekundy) {
    Konfiguracja k;
    k.url = url;
    const kVLC vlc(k);
    std::optional<QString> poprzedni;
    for (const auto koniec = Zegar::now() + std::chrono::seconds(sekundy); Zegar::now() < koniec;) {
        const std::optional<QString> tytul = vlc.stream_tekst();
        if (tytul != poprzedni) {
            const auto teraz = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%.3f %s\n", std::chrono::duration<double>(teraz).count(),
                        tytul ? tytul->toUtf8().constData() : "<none>");
            std::fflush(stdout);
            poprzedni = tytul;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

int main(int argc, char** argv) {
    QCoreApplication aplikacja(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const QString url = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("http://127.0.0.1:8014/stream");
    const int ile = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    // --only-refresh: the first table only, and no stand-in server.
    const char* tryb = argc > 3 ? argv[3] : "";
    if (std::strcmp(tryb, "--watch") == 0) {
        sledz(url, ile);
        curl_global_cleanup();
        return 0;
    }
    if (std::strcmp(tryb, "--only-reader") == 0 || std::strcmp(tryb, "--only-floor") == 0) {
        seria(url, ile, std::strcmp(tryb, "--only-floor") == 0);
        curl_global_cleanup();
        return 0;
    }
    const bool tylko = std::strcmp(tryb, "--only-refresh") == 0;
    if (tylko) {
        std::printf("== One refresh: stream_tekst against a plain libcurl read of icy-metaint + 255 bytes\n\n");
        if (odpowiada(url.toUtf8()))
            odswiezenia(url, ile);
        else
            std::printf("%s does not answer: n/a\n", url.toUtf8().constData());
        curl_global_cleanup();
        return 0;
    }

    std::printf("== One refresh: stream_tekst against a plain libcurl read of icy-metaint + 255 bytes\n\n");
    if (odpowiada(url.toUtf8())) {
        odswiezenia(url, ile);
    } else {
        std::printf("%s does not answer (start it with scripts/station start); the fake server stands in,\n"
                    "icy-metaint 16000, audio for ever.\n\n",
                    url.toUtf8().constData());
        FakeIcyServer zastepca(stacja(16000, blok_metadanych("StreamTitle='Tesmora - Na zywo';")));
        odswiezenia(zastepca.url(), ile);
    }
    // The same read with a huge icy-metaint from the fake server: 64 MiB of audio skipped.
    {
        FakeIcyServer duzy(stacja(64LL << 20, blok_metadanych("StreamTitle='64 MiB later';")));
        odswiezenia(duzy.url(), std::min(ile, 5));
    }

    std::printf("== GUI thread during 20 refreshes through CzytnikTytulu (10 ms timer; each refresh ends at a\n"
                "   300 ms limit)\n\n");
    std::printf("%-26s %6s %8s %8s %12s %12s %8s\n", "server", "done", "s", "ticks", "p99 late ms", "worst ms",
                "conns");
    responsywnosc("accepts, never answers", Odpowiedz::Tryb::Milczy, 20);
    responsywnosc("one byte per second", Odpowiedz::Tryb::Kropla, 20);
    curl_global_cleanup();
    return 0;
}
