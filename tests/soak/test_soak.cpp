// 2,000 title requests through CzytnikTytulu, as the window makes them,
// against a local server that misbehaves in turn: a title, no icy-metaint,
// silence, 404, garbage, a reset in the middle of the body, a chunked body,
// and https (stunnel4 in front, the test CA trusted through
// tests/icy/z_testowym_ca.sh). Open descriptors, threads and resident
// memory are sampled every 100 requests and must stay flat after warm-up.
//
// The servers run in a child process forked before anything else starts,
// so that only the reader's own resources are counted here.

#include "czytnik_tytulu.h"
#include "fake_icy_server.h"
#include "pamiec_procesu.h"
#include "icy.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kZapytania = 2000;
constexpr int kCoIle = 100;
constexpr int kRozgrzewka = 200;  // requests before the baseline sample

enum Zachowanie { Tytul, BezMetaint, Cisza, NieMa, Smieci, Zerwane, Chunked, Https, kZachowan };
const std::array<const char*, kZachowan> kNazwy = {"title",   "no icy-metaint", "silence", "404",
                                                   "garbage", "reset mid-body", "chunked", "https"};

quint16 g_http = 0;
quint16 g_https = 0;

Odpowiedz odpowiedz(const Zadanie& z) {
    const int n = z.sciezka.mid(3).toInt();
    const QByteArray blok = blok_metadanych("StreamTitle='Song " + QByteArray::number(n) + "';");
    Odpowiedz o = stacja(1000, blok);
    switch (n % kZachowan) {
        case BezMetaint: o.naglowki = {"Content-Type: audio/mpeg"}; break;
        case Cisza: o.tryb = Odpowiedz::Tryb::Milczy; break;
        case NieMa: o.status = "HTTP/1.0 404 Not Found"; break;
        case Smieci:
            o.status = QByteArray("\x16\x03\x01\xff garbage \x00\x01", 16);
            o.naglowki = {"\xff\xfe: \x80", "::::"};
            break;
        case Zerwane:
            o.tresc = {Kawalek{600, {}}};
            o.zerwij = true;
            break;
        case Chunked:
            o.status = "HTTP/1.1 200 OK";
            o.chunked = 7;
            break;
        default: break;
    }
    return o;
}

// The child: servers until the parent goes away (its end of the pipe closes).
[[noreturn]] void serwery(int do_rodzica, int od_rodzica) {
    {
        FakeIcyServer serwer(odpowiedz);
        std::unique_ptr<TunelTls> tunel;
        const QString k = katalog_tls();
        if (!k.isEmpty())
            tunel = std::make_unique<TunelTls>(
                std::vector<TunelTls::Usluga>{{k + u"/dobry.crt"_s, k + u"/dobry.key"_s, serwer.port()}});
        const std::array<quint16, 2> porty = {serwer.port(), static_cast<quint16>(tunel ? tunel->port(0) : 0)};
        if (::write(do_rodzica, porty.data(), sizeof porty) != sizeof porty) ::_exit(1);
        char c;
        while (::read(od_rodzica, &c, 1) > 0) {
        }
    }
    ::_exit(0);
}

int wpisy(const char* katalog) { return static_cast<int>(QDir(QString::fromLatin1(katalog)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()); }

struct Probka {
    int zapytania, deskryptory, watki;
    long long rss_kib;
};

}  // namespace

TEST(Soak, DwaTysiaceZapytanBezWyciekow) {
    ASSERT_NE(g_https, 0) << "no TLS server: run this program through tests/icy/z_testowym_ca.sh";
    std::atomic<int> numer{0};
    // Short limits for the silent server only, so that silence does not make the run long.
    CzytnikTytulu czytnik([&numer](Przerwanie* p) -> std::optional<QString> {
        const int n = numer.load();
        const Zachowanie z = static_cast<Zachowanie>(n % kZachowan);
        const QString url = z == Https ? u"https://127.0.0.1:%1/b/%2"_s.arg(g_https).arg(n)
                                       : u"http://127.0.0.1:%1/b/%2"_s.arg(g_http).arg(n);
        static const QRegularExpression wzor = wzor_tytulu();
        return pobierz_tytul(url, wzor, p, z == Cisza ? LimityIcy{100, 100} : LimityIcy{});
    });

    std::vector<Probka> probki;
    std::array<int, kZachowan> zle{};
    std::array<double, kZachowan> czas_ms{};
    const auto t0 = std::chrono::steady_clock::now();
    for (int n = 0; n < kZapytania; ++n) {
        numer = n;
        std::optional<std::optional<QString>> wynik;
        QEventLoop petla;
        QObject::connect(&czytnik, &CzytnikTytulu::tytul, &petla, [&](const std::optional<QString>& w) {
            wynik = w;
            petla.quit();
        });
        QTimer::singleShot(15000, &petla, &QEventLoop::quit);
        const auto t = std::chrono::steady_clock::now();
        czytnik.popros();
        petla.exec();
        const Zachowanie z = static_cast<Zachowanie>(n % kZachowan);
        czas_ms[z] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        ASSERT_TRUE(wynik.has_value()) << "request " << n << " (" << kNazwy[z] << ") gave no answer in 15 s";
        const bool z_tytulem = z == Tytul || z == Chunked || z == Https;
        const std::optional<QString> oczekiwany =
            z_tytulem ? std::optional(u"Song %1"_s.arg(n)) : std::optional<QString>();
        if (*wynik != oczekiwany) ++zle[z];
        if ((n + 1) % kCoIle == 0) probki.push_back({n + 1, wpisy("/proc/self/fd"), wpisy("/proc/self/task"), rss_kib()});
    }
    const double sekundy = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("  %d requests in %.1f s\n", kZapytania, sekundy);
    for (int z = 0; z < kZachowan; ++z)
        std::printf("  %-15s mean %6.1f ms, %d unexpected results\n", kNazwy[z], czas_ms[z] / (kZapytania / kZachowan),
                    zle[z]);
    std::printf("  requests  fds  threads  RSS KiB\n");
    for (const Probka& p : probki)
        std::printf("  %8d %4d %8d %8lld\n", p.zapytania, p.deskryptory, p.watki, p.rss_kib);

    for (int z = 0; z < kZachowan; ++z) EXPECT_EQ(zle[z], 0) << kNazwy[z];
    // Flat: the same descriptors as after warm-up, at most 2 more threads,
    // resident memory up by less than 4 MiB.
    const Probka& baza = probki.at(kRozgrzewka / kCoIle - 1);
    for (const Probka& p : probki) {
        if (p.zapytania <= kRozgrzewka) continue;
        EXPECT_EQ(p.deskryptory, baza.deskryptory) << "after " << p.zapytania << " requests";
        EXPECT_LE(p.watki, baza.watki + 2) << "after " << p.zapytania << " requests";
        EXPECT_LT(p.rss_kib - baza.rss_kib, 4 * 1024) << "after " << p.zapytania << " requests";
    }
}

int main(int argc, char** argv) {
    // Fork while this process has a single thread.
    int do_rodzica[2], od_rodzica[2];
    if (::pipe2(do_rodzica, O_CLOEXEC) != 0 || ::pipe2(od_rodzica, O_CLOEXEC) != 0) return 1;
    const pid_t dziecko = ::fork();
    if (dziecko < 0) return 1;
    if (dziecko == 0) {
        ::close(do_rodzica[0]);
        ::close(od_rodzica[1]);
        serwery(do_rodzica[1], od_rodzica[0]);
    }
    ::close(do_rodzica[1]);
    ::close(od_rodzica[0]);
    std::array<quint16, 2> porty{};
    if (::read(do_rodzica[0], porty.data(), sizeof porty) != sizeof porty) {
        std::fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    ::close(do_rodzica[0]);
    g_http = porty[0];
    g_https = porty[1];

    QCoreApplication aplikacja(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int wynik = RUN_ALL_TESTS();
    ::close(od_rodzica[1]);
    ::waitpid(dziecko, nullptr, 0);
    return wynik;
}
