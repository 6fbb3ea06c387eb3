// kVLC::stream_tekst and the ICY exchange under it, against a scripted
// server on 127.0.0.1; what every request of the program sends.

#include "blad.h"
#include "build_settings.h"
#include "fake_icy_server.h"
#include "icy.h"
#include "konfiguracja.h"
#include "pamiec_procesu.h"
#include "qstring_print.h"
#include "radio_internet.h"
#include "wiersze.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Zegar = std::chrono::steady_clock;

// Elapsed milliseconds since `t0`, with fractions. The steady clock does not jump when the system
// time is set, so the bounds in the tests hold.
double ms_od(Zegar::time_point t0) { return std::chrono::duration<double, std::milli>(Zegar::now() - t0).count(); }

// The block that most servers here send. The trailing StreamUrl field shows that the title ends at
// its own closing quote and semicolon, not at the end of the block.
const QByteArray kBlok = blok_metadanych("StreamTitle='Artist - Song';StreamUrl='';");
const QString kTytul = u"Artist - Song"_s;

// `tytul` has two kinds of nothing. nullopt means the request gave no usable answer (bad status,
// no icy-metaint, a limit, an interruption), while an empty string means the answer was accepted
// but no whole title stood in its window.
struct Wynik {
    std::optional<QString> tytul;
    double ms;
};

// One title refresh as the player does it.
Wynik zapytaj(const QString& url, Przerwanie* przerwanie = nullptr) {
    Konfiguracja k;
    k.url = url;
    const kVLC vlc(k);
    // The clock starts after the kVLC is built, so `ms` covers the request alone.
    const auto t0 = Zegar::now();
    // Held in a local first, so that the time is taken after the request has returned.
    std::optional<QString> tytul = vlc.stream_tekst(przerwanie);
    return {std::move(tytul), ms_od(t0)};
}

// The same, but a request still running after `nadzor_ms` is cut short, so
// that a missing time limit fails the test instead of hanging it.
Wynik zapytaj_pod_nadzorem(const QString& url, int nadzor_ms = 10000) {
    // Declared before the thread that uses it by reference, and still alive at the join below, as
    // are the promise and `url`.
    Przerwanie przerwanie;
    std::promise<Wynik> obietnica;
    std::future<Wynik> wynik = obietnica.get_future();
    std::thread watek([&] { obietnica.set_value(zapytaj(url, &przerwanie)); });
    // The supervisor's 10 s lie above both the 5 s limit and the 8000 ms bound its callers check.
    // A request cut short here also gives nullopt, but its `ms` is then about 10000 and fails that
    // bound.
    if (wynik.wait_for(std::chrono::milliseconds(nadzor_ms)) == std::future_status::timeout) przerwanie.przerwij();
    // The join comes after the interruption, otherwise a request without a time limit would block
    // here. It is needed on the normal path too, because destroying a joinable std::thread ends
    // the program.
    watek.join();
    return wynik.get();
}

// The process's resident memory at its highest while this lives, above where it started.
class SzczytPamieci {
public:
    // `szczyt_` is initialised from `poczatek_`, which relies on `poczatek_` being declared first.
    // The thread starts in the body, when every member it reads is ready.
    SzczytPamieci() : poczatek_(rss_kib()), szczyt_(poczatek_) {
        watek_ = std::thread([this] {
            while (!koniec_) {
                const long long teraz = rss_kib();
                // A separate load and store are enough, since after construction this thread is
                // the sole writer of `szczyt_`.
                if (teraz > szczyt_) szczyt_ = teraz;
                // The peak is sampled about every 10 ms. It is the highest sample, not a figure
                // kept by the kernel.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~SzczytPamieci() { zatrzymaj(); }
    // Stops the sampling before reading, so the result is final: a second call returns the same
    // number, and memory used later does not count.
    long long przyrost_kib() {
        zatrzymaj();
        return szczyt_ - poczatek_;
    }

private:
    void zatrzymaj() {
        koniec_ = true;
        // Reached twice when `przyrost_kib` was called before the destructor; the second time the
        // thread is already joined and this does nothing.
        if (watek_.joinable()) watek_.join();
    }
    long long poczatek_;
    std::atomic<long long> szczyt_;
    std::atomic<bool> koniec_{false};
    std::thread watek_;
};

// Turns the server's byte count into MiB for the printed line.
constexpr long long kMiB = 1024 * 1024;

}  // namespace

// ---------------------------------------------------------------------------
// The icy-metaint header decides whether the body is read at all.

struct WierszNaglowka {
    const char* nazwa;
    QList<QByteArray> naglowki;
    // Where the server really puts the block, apart from what the header says. With the headers 7
    // and 100 it stands after 7 bytes, so a client going by the second header would read audio and
    // find no title.
    long long blok_po;  // audio bytes before the metadata block
    std::optional<QString> tytul;
};

using wiersze::PrintTo;

class NaglowekMetaintTest : public testing::TestWithParam<WierszNaglowka> {};

TEST_P(NaglowekMetaintTest, WynikIKlientNieCzekaNaLimit) {
    const WierszNaglowka& w = GetParam();
    Odpowiedz o;
    o.naglowki = w.naglowki;
    // The first piece is `blok_po` bytes of audio and then the block; the piece with -1 goes on
    // for ever. The rows that expect nullopt have the block at byte 0, so a client that read
    // "0abc" or a missing header as 0 would return kTytul and fail.
    o.tresc = {Kawalek{w.blok_po, kBlok}, Kawalek{-1, {}}};
    FakeIcyServer serwer(o);

    const Wynik r = zapytaj(serwer.url());
    // Compares optionals, so an empty string does not pass where nullopt is expected.
    EXPECT_EQ(r.tytul, w.tytul);
    // The server streams for ever: the client lets go by itself, long before the limit.
    EXPECT_LT(r.ms, 2500);
    EXPECT_TRUE(serwer.czekaj_na_koniec(1, 2000)) << "the client kept the connection open";
    // One connection also for the refused headers: the client does not try again.
    EXPECT_EQ(serwer.polaczenia(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Wartosci, NaglowekMetaintTest, testing::Values(
    WierszNaglowka{"Zero",              {"icy-metaint: 0"},                      0,    kTytul},
    WierszNaglowka{"Typowa",            {"icy-metaint: 16000"},                  16000, kTytul},
    WierszNaglowka{"Jeden",             {"icy-metaint: 1"},                      1,    kTytul},
    WierszNaglowka{"WielkieLitery",     {"ICY-METAINT: 100"},                    100,  kTytul},
    WierszNaglowka{"MieszaneLitery",    {"Icy-MetaInt:100"},                     100,  kTytul},
    WierszNaglowka{"SpacjeWokolWartosci", {"icy-metaint:    100   "},            100,  kTytul},
    WierszNaglowka{"PosrodInnych",      {"Server: Icecast 2.4.4", "icy-br: 128", "icy-metaint: 100",
                                         "Cache-Control: no-cache"},             100,  kTytul},
    WierszNaglowka{"PierwszyZDwoch",    {"icy-metaint: 7", "icy-metaint: 100"},  7,    kTytul},
    WierszNaglowka{"PierwszyZDwochInneLitery", {"ICY-metaint: 7", "icy-METAINT: 100"}, 7, kTytul},
    WierszNaglowka{"Brak",              {"icy-name: Tesmora"},                   0,    std::nullopt},
    WierszNaglowka{"InnaNazwa",         {"x-icy-metaint: 0", "icy-metaint-x: 0"}, 0,   std::nullopt},
    WierszNaglowka{"MinusJeden",        {"icy-metaint: -1"},                     0,    std::nullopt},
    WierszNaglowka{"Ujemna",            {"icy-metaint: -16000"},                 0,    std::nullopt},
    WierszNaglowka{"Pusta",             {"icy-metaint:"},                        0,    std::nullopt},
    WierszNaglowka{"Litery",            {"icy-metaint: abc"},                    0,    std::nullopt},
    WierszNaglowka{"CyfryILitery",      {"icy-metaint: 0abc"},                   0,    std::nullopt},
    WierszNaglowka{"Ulamek",            {"icy-metaint: 0.5"},                    0,    std::nullopt},
    WierszNaglowka{"DwaZnaki",          {"icy-metaint: +-0"},                    0,    std::nullopt},
    WierszNaglowka{"PonadInt64",        {"icy-metaint: 9223372036854775808"},    0,    std::nullopt},
    WierszNaglowka{"BardzoDuza",        {"icy-metaint: 100000000000000000000000"}, 0,  std::nullopt},
    // The first occurrence counts even when it is unusable.
    WierszNaglowka{"PierwszyZlyDrugiDobry", {"icy-metaint: x", "icy-metaint: 0"}, 0,   std::nullopt}
), wiersze::nazwa);
// clang-format on

// ---------------------------------------------------------------------------
// The status line: only a 2xx answer is read; SHOUTcast's "ICY 200 OK" is one.

struct WierszStatusu {
    const char* nazwa;
    QByteArray status;
    bool z_tytulem;
};

// Prints the status line itself, which says more in a failure than the row's name.
void PrintTo(const WierszStatusu& w, std::ostream* os) { *os << w.status.toStdString(); }

class StatusTest : public testing::TestWithParam<WierszStatusu> {};

TEST_P(StatusTest, TylkoOdpowiedz2xx) {
    // Every row gets the same readable station, with the block at byte 0. The status line is the
    // one thing that differs, so a missing title can be put down to it.
    Odpowiedz o = stacja(0, kBlok);
    o.status = GetParam().status;
    FakeIcyServer serwer(o);
    const Wynik r = zapytaj(serwer.url());
    EXPECT_EQ(r.tytul, GetParam().z_tytulem ? std::optional(kTytul) : std::nullopt);
    EXPECT_LT(r.ms, 2500);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Linie, StatusTest, testing::Values(
    WierszStatusu{"Http10_200",  "HTTP/1.0 200 OK",                      true},
    WierszStatusu{"Http11_200",  "HTTP/1.1 200 OK",                      true},
    WierszStatusu{"Icy200",      "ICY 200 OK",                           true},
    WierszStatusu{"Http10_203",  "HTTP/1.0 203 Non-Authoritative Information", true},
    WierszStatusu{"Http10_404",  "HTTP/1.0 404 Not Found",               false},
    WierszStatusu{"Http11_500",  "HTTP/1.1 500 Internal Server Error",   false},
    WierszStatusu{"Http10_403",  "HTTP/1.0 403 Forbidden",               false},
    WierszStatusu{"Http10_302BezAdresu", "HTTP/1.0 302 Found",           false},
    WierszStatusu{"Http11_199",  "HTTP/1.1 199 Something",               false},
    WierszStatusu{"Icy404",      "ICY 404 Resource Not Found",           false},
    WierszStatusu{"Icy401",      "ICY 401 Service Unavailable",          false}
), wiersze::nazwa);
// clang-format on

// ---------------------------------------------------------------------------
// The window is exactly the 255 bytes after the first icy-metaint audio
// bytes, whatever the framing. The audio itself carries a decoy title, so a
// window taken from the wrong place shows.

struct WierszOkna {
    const char* nazwa;
    // Used both for the header and for the place of the block, so the two agree in this test.
    long long metaint;
    int chunked;  // 0: plain body
    int dlugosc_tytulu;
    // The sum behind 239: one length byte, 13 for "StreamTitle='", 239 for the title and 2 for
    // "';" make 255. With 240 the semicolon is byte 256, just outside the window, and the title
    // does not count.
    bool znaleziony;  // a title of up to 239 bytes fits the window
};

class OknoMetadanychTest : public testing::TestWithParam<WierszOkna> {};

TEST_P(OknoMetadanychTest, TytulWOknieZaAudio) {
    const WierszOkna& w = GetParam();
    const QByteArray tytul(w.dlugosc_tytulu, 'x');
    Odpowiedz o = stacja(w.metaint, blok_metadanych("StreamTitle='" + tytul + "';"));
    o.chunked = w.chunked;
    // Replaces the audio with text that parses as a title. A window that starts too early or too
    // late can then yield "audio", which matches neither the run of x nor the empty string.
    o.wypelnienie = "StreamTitle='audio';";
    FakeIcyServer serwer(o);
    const Wynik r = zapytaj(serwer.url());
    // Holds for the 240-byte rows too: a title cut off by the window gives an empty string, not
    // nullopt. It must be an ASSERT because the next lines dereference the optional.
    ASSERT_TRUE(r.tytul.has_value());
    EXPECT_EQ(*r.tytul, w.znaleziony ? QString::fromLatin1(tytul) : QString());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Przypadki, OknoMetadanychTest, testing::Values(
    WierszOkna{"N0_239",            0,     0,    239, true},
    WierszOkna{"N0_240",            0,     0,    240, false},
    WierszOkna{"N1_239",            1,     0,    239, true},
    WierszOkna{"N1_240",            1,     0,    240, false},
    WierszOkna{"N1000_239",         1000,  0,    239, true},
    WierszOkna{"N1000_240",         1000,  0,    240, false},
    WierszOkna{"N65539_239",        65539, 0,    239, true},
    WierszOkna{"N65539_240",        65539, 0,    240, false},
    WierszOkna{"N300000_10",        300000, 0,   10,  true},
    WierszOkna{"Chunked1_N100_239", 100,   1,    239, true},
    WierszOkna{"Chunked7_N1000_239", 1000, 7,    239, true},
    WierszOkna{"Chunked7_N1000_240", 1000, 7,    240, false},
    WierszOkna{"Chunked16_N0_239",  0,     16,   239, true},
    WierszOkna{"Chunked4096_N5000_239", 5000, 4096, 239, true},
    WierszOkna{"Chunked4096_N5000_240", 5000, 4096, 240, false}
), wiersze::nazwa);
// clang-format on

// ---------------------------------------------------------------------------
// A body that ends early: whatever arrived of the window is the window.

struct WierszKonca {
    const char* nazwa;
    // What the server sends before it ends the body. No row has a piece with -1, so here the end
    // of the body closes the exchange, not the client.
    QList<Kawalek> tresc;
    // A plain QString, not an optional: even a body with no bytes at all counts as an answer, with
    // an empty title.
    QString tytul;
};

class KoniecTresciTest : public testing::TestWithParam<WierszKonca> {};

TEST_P(KoniecTresciTest, OknoKrotszeNiz255) {
    Odpowiedz o;
    // Fixed for all rows, so a piece with 50 audio bytes ends before the window, one with 100 and
    // no data ends right at its start, and data after 100 is the window's beginning.
    o.naglowki = {"icy-metaint: 100"};
    o.tresc = GetParam().tresc;
    FakeIcyServer serwer(o);
    const Wynik r = zapytaj(serwer.url());
    ASSERT_TRUE(r.tytul.has_value()) << "a 2xx answer with icy-metaint gives a text, maybe empty";
    // A short window is searched like a full one. "StreamTitle='Ab';" gives "Ab" although the
    // block's length byte, 2, announces 32 bytes and 17 came; without the semicolon the same text
    // gives an empty string.
    EXPECT_EQ(*r.tytul, GetParam().tytul);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Przypadki, KoniecTresciTest, testing::Values(
    WierszKonca{"BezTresci",           {},                                                 QString()},
    WierszKonca{"PrzedOknem",          {Kawalek{50, {}}},                                  QString()},
    WierszKonca{"TuzPrzedOknem",       {Kawalek{100, {}}},                                 QString()},
    WierszKonca{"WOknieZaPolem",       {Kawalek{100, "\x02StreamTitle='Ab';"}},            u"Ab"_s},
    WierszKonca{"WOknieZaSrednikiem",  {Kawalek{100, "\x02StreamTitle='Ab'"}},             QString()},
    WierszKonca{"WOknieWTytule",       {Kawalek{100, "\x02StreamTitle='Ab"}},              QString()},
    WierszKonca{"CaleOknoIKoniec",     {Kawalek{100, blok_metadanych("StreamTitle='Ab';").leftJustified(255, '\0')}},
                                                                                           u"Ab"_s}
), wiersze::nazwa);
// clang-format on

TEST(Kodowanie, TytulUtf8ICp1250PrzezSiec) {
    FakeIcyServer utf8(stacja(500, blok_metadanych("StreamTitle='Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl"
                                                   "\xc4\x85 ja\xc5\xba\xc5\x84';")));
    // The same sentence in the single-byte encoding: ż is the one byte bf here and the two bytes
    // c5 bc above. This text is not valid UTF-8, and both must come out as the same QString.
    FakeIcyServer cp1250(stacja(500, blok_metadanych("StreamTitle='Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1';")));
    EXPECT_EQ(zapytaj(utf8.url()).tytul, u"Zażółć gęślą jaźń"_s);
    EXPECT_EQ(zapytaj(cp1250.url()).tytul, u"Zażółć gęślą jaźń"_s);
}

// ---------------------------------------------------------------------------
// Connections and what is sent on them.

TEST(Polaczenia, KazdeOdswiezenieToNowePolaczenieZIcyMetaData) {
    FakeIcyServer serwer(stacja(100, kBlok));
    Konfiguracja k;
    k.url = serwer.url();
    const kVLC vlc(k);
    Przerwanie przerwanie;  // one for several requests, as the reader keeps it
    // Two requests without a Przerwanie and two sharing one, so both ways of calling are covered
    // by the count of four below.
    EXPECT_EQ(vlc.stream_tekst(), kTytul);
    EXPECT_EQ(vlc.stream_tekst(), kTytul);
    EXPECT_EQ(vlc.stream_tekst(&przerwanie), kTytul);
    EXPECT_EQ(vlc.stream_tekst(&przerwanie), kTytul);
    // Waits until all four connections have ended before they are counted and their requests
    // compared.
    EXPECT_TRUE(serwer.czekaj_na_koniec(4, 2000));
    EXPECT_EQ(serwer.polaczenia(), 4);
    const std::vector<Zadanie> zadania = serwer.zadania();
    ASSERT_EQ(zadania.size(), 4u);
    for (const Zadanie& z : zadania) {
        EXPECT_EQ(z.sciezka, "/stream");
        // This request header is how a client asks a station for metadata; without it a station
        // normally sends plain audio and no icy-metaint.
        EXPECT_TRUE(z.ma_naglowek("Icy-MetaData: 1")) << z.naglowki.join(" | ").toStdString();
    }
}

// Every request names the program with the same product token, its version
// the one the build gave: the title request, the connectivity probe and
// libVLC's request for the stream itself (which adds its own token after it).
struct WierszAgenta {
    const char* nazwa;
    bool (*zapytaj)(FakeIcyServer& serwer);  // one request as the player makes it; true: it was answered
};

void PrintTo(const WierszAgenta& w, std::ostream* os) { *os << w.nazwa; }

// The first product token of each of the request's User-Agent header lines.
std::vector<std::string> agenci(const Zadanie& z) {
    std::vector<std::string> w;
    for (const QByteArray& linia : z.naglowki)
        if (linia.toLower().startsWith("user-agent:"))
            w.push_back(linia.mid(linia.indexOf(':') + 1).trimmed().split(' ').value(0).toStdString());
    return w;
}

// The real libVLC opens the stream as the player does; without a sound
// server its output fails, which is no matter here: the request has gone.
bool graj_strumien(FakeIcyServer& serwer) {
    Konfiguracja k;
    k.url = serwer.url();
    kVLC vlc(k);
    if (!vlc.inicjuj_vlc()) return false;
    vlc.media_vlc();
    vlc.start();
    for (int i = 0; i < 100 && serwer.zadania().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    vlc.stop();
    return !serwer.zadania().empty();
}

class AgentTest : public testing::TestWithParam<WierszAgenta> {};

TEST_P(AgentTest, NazwaIWersjaProgramu) {
    FakeIcyServer serwer(stacja(100, kBlok));
    ASSERT_TRUE(GetParam().zapytaj(serwer));
    const std::vector<Zadanie> zadania = serwer.zadania();
    ASSERT_FALSE(zadania.empty());
    for (const Zadanie& z : zadania) {
        // The token the configuration also gives libVLC for the stream's requests.
        EXPECT_EQ(agenci(z), std::vector<std::string>{"TesmoraPlayer/" RADIO_VERSION});
        EXPECT_EQ(agenci(z), std::vector<std::string>{Konfiguracja().agent.toStdString()});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zapytania, AgentTest,
    testing::Values(WierszAgenta{"tytul", [](FakeIcyServer& s) { return zapytaj(s.url()).tytul == kTytul; }},
                    WierszAgenta{"sonda",
                                 [](FakeIcyServer& s) {
                                     Konfiguracja k;
                                     k.url_test = s.url();
                                     std::ostringstream log;
                                     return Blad(k, 0, 0, 0, log).czy_internet();
                                 }},
                    WierszAgenta{"strumien", graj_strumien}),
    [](const testing::TestParamInfo<WierszAgenta>& i) { return std::string(i.param.nazwa); });

// A server that would keep the connection for more requests: the next
// refresh still opens a new one, also through the same Przerwanie (whose
// transfer machinery outlives a request).
TEST(Polaczenia, SerwerUtrzymujacyPolaczenieNieJestUzytyPonownie) {
    // A block without its padding: the length byte 2 and 17 characters, 18 bytes in all, which is
    // also the Content-Length. The body thus ends inside the window.
    const QByteArray tresc = "\x02StreamTitle='Ab';";
    Odpowiedz o;
    o.status = "HTTP/1.1 200 OK";
    // With a known length and keep-alive the client can see where the body ends while the
    // connection stays open, which is what would make it fit for a second request.
    o.naglowki = {"icy-metaint: 0", "Content-Length: " + QByteArray::number(tresc.size()), "Connection: keep-alive"};
    o.tresc = {Kawalek{0, tresc}};
    // The server does not close by itself, so the wait at the end of the test succeeds when the
    // client has closed both connections.
    o.utrzymuj = true;
    FakeIcyServer serwer(o);
    Konfiguracja k;
    k.url = serwer.url();
    const kVLC vlc(k);
    Przerwanie przerwanie;
    EXPECT_EQ(vlc.stream_tekst(&przerwanie), u"Ab"_s);
    EXPECT_EQ(vlc.stream_tekst(&przerwanie), u"Ab"_s);
    EXPECT_EQ(serwer.zadania().size(), 2u);
    // Two requests on two connections. Reuse would show as two requests on one, which is why both
    // numbers are checked.
    EXPECT_EQ(serwer.polaczenia(), 2);
    EXPECT_TRUE(serwer.czekaj_na_koniec(2, 2000)) << "a connection was kept open after its request";
}

// The client drops the connection once it has the window: it neither waits
// for the time limit nor keeps reading a stream that never ends.
TEST(Polaczenia, KlientRozlaczaSieZarazPoOknie) {
    constexpr long long kMetaint = 16000;
    FakeIcyServer serwer(stacja(kMetaint, kBlok));
    const Wynik r = zapytaj(serwer.url());
    EXPECT_EQ(r.tytul, kTytul);
    EXPECT_LT(r.ms, 2500);
    ASSERT_TRUE(serwer.czekaj_na_koniec(1, 2000)) << "the server still streams to the client";
    // What the client's kernel took beyond the window sat in its socket
    // buffers, never read. The reader keeps its receive buffer small, so that
    // is the response head and a few KiB; with the system's own buffer size
    // the server fills a whole first receive window (64 KiB) or more.
    const long long wyslane = serwer.wyslane(0);
    // Sent and taken bytes differ by what still sat on the server's side when the client left, so
    // the bound below is set on the taken ones. Both are read after the connection has ended, when
    // they no longer grow.
    const long long przyjete = serwer.przyjete(0);
    std::printf("  sent %lld body bytes for a window ending at %lld, the client took %lld bytes\n", wyslane,
                kMetaint + 255, przyjete);
    EXPECT_GE(przyjete, kMetaint + 255);  // the window itself reached the client
    // In numbers: the window ends at 16255 and the bound is 16255 + 16384 = 32639, well under the
    // 65536 bytes of a first 64 KiB receive window.
    EXPECT_LT(przyjete, kMetaint + 255 + 16 * 1024) << "the client's buffers took in the station's burst";
}

// ---------------------------------------------------------------------------
// Redirects: up to four, each on a new connection. "/r/K" redirects to "/r/K-1";
// "/r/0" is the station. Every redirect answer also carries a metadata
// window of its own, which must never be read.

struct WierszPrzekierowan {
    const char* nazwa;
    int skoki;
    bool wzgledne;  // Location as a path rather than a full address
    bool z_tytulem;
};

class PrzekierowaniaTest : public testing::TestWithParam<WierszPrzekierowan> {};

TEST_P(PrzekierowaniaTest, NajwyzejCztery) {
    const WierszPrzekierowan& w = GetParam();
    // The handler needs the port for its full addresses, but the port is known once the server
    // exists. Hence the capture by reference: it is filled in after construction and before the
    // first request.
    quint16 port = 0;
    FakeIcyServer serwer([&port, &w](const Zadanie& z) {
        // Drops the three characters "/r/", so "/r/3" gives 3. Text that is no number gives 0,
        // which means the station.
        const int k = z.sciezka.mid(3).toInt();
        if (k == 0) return stacja(0, kBlok);
        Odpowiedz o;
        o.status = "HTTP/1.0 302 Found";
        const QByteArray cel = "/r/" + QByteArray::number(k - 1);
        o.naglowki = {"Location: " + (w.wzgledne ? cel : "http://127.0.0.1:" + QByteArray::number(port) + cel),
                      "icy-metaint: 0"};
        // Readable as a title together with the icy-metaint: 0 above. If the client read a
        // redirect's body, the rows with too many hops would return "redirect" instead of nullopt.
        o.tresc = {Kawalek{0, blok_metadanych("StreamTitle='redirect';")}};
        return o;
    });
    port = serwer.port();
    const Wynik r = zapytaj(serwer.url(u"/r/%1"_s.arg(w.skoki)));
    EXPECT_EQ(r.tytul, w.z_tytulem ? std::optional(kTytul) : std::nullopt);
    // The first request and up to four followed redirects. Three hops make 4 connections, four
    // make 5, and both five and ten stop at 5 because the fifth redirect is not followed.
    EXPECT_EQ(serwer.polaczenia(), std::min(w.skoki, 4) + 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lancuchy, PrzekierowaniaTest, testing::Values(
    WierszPrzekierowan{"Bez",            0, false, true},
    WierszPrzekierowan{"Jedno",          1, false, true},
    WierszPrzekierowan{"Trzy",           3, false, true},
    WierszPrzekierowan{"TrzyWzgledne",   3, true,  true},
    WierszPrzekierowan{"Cztery",         4, false, true},
    WierszPrzekierowan{"CzteryWzgledne", 4, true,  true},
    WierszPrzekierowan{"Piec",           5, false, false},
    WierszPrzekierowan{"Dziesiec",       10, true, false}
), wiersze::nazwa);
// clang-format on

TEST(Przekierowania, PetlaNaSiebieKonczySieNaPieciuPolaczeniach) {
    // Filled in after the server is built, as the handler reads it by reference when a request
    // comes.
    quint16 port = 0;
    FakeIcyServer serwer([&port](const Zadanie&) {
        Odpowiedz o;
        o.status = "HTTP/1.1 301 Moved Permanently";
        o.naglowki = {"Location: http://127.0.0.1:" + QByteArray::number(port) + "/stream", "Content-Length: 0"};
        return o;
    });
    port = serwer.port();
    const Wynik r = zapytaj(serwer.url());
    EXPECT_EQ(r.tytul, std::nullopt);
    EXPECT_LT(r.ms, 2500);
    // The first request and four followed redirects, although every answer points to the same
    // address: the count of hops ends the loop, not a time limit.
    EXPECT_EQ(serwer.polaczenia(), 5);
}

// One limit covers the whole chain: four hops of 300 ms each do not fit in 1 s.
TEST(Przekierowania, LimitCaloscObejmujeCalyLancuch) {
    FakeIcyServer serwer([](const Zadanie& z) {
        const int k = z.sciezka.mid(3).toInt();
        Odpowiedz o = stacja(0, kBlok);
        // Each answer is held back by this much, the station's as well, so the five answers from
        // "/r/4" need at least 1500 ms.
        o.zwloka_ms = 300;
        if (k > 0) {
            o.status = "HTTP/1.0 302 Found";
            o.naglowki = {"Location: /r/" + QByteArray::number(k - 1)};
            o.tresc = {};
        }
        return o;
    });
    const auto t0 = Zegar::now();
    // The limits are the connect limit and then the whole exchange, both in milliseconds. Each hop
    // alone takes 300 ms and fits in 1000, so a limit counted anew for each hop would let this
    // chain through.
    EXPECT_EQ(pobierz_okno_metadanych(serwer.url(u"/r/4"_s), nullptr, LimityIcy{3000, 1000}), std::nullopt);
    const double ms = ms_od(t0);
    std::printf("  chain gave up after %.0f ms\n", ms);
    EXPECT_LT(ms, 2500);
    // Answers come at about 300, 600 and 900 ms, so the fourth connection is open when the second
    // runs out and the station itself, the fifth, is not reached.
    EXPECT_LE(serwer.polaczenia(), 4);
    // The same chain with 5000 ms succeeds, which shows that the nullopt above came from the limit
    // and not from the redirects.
    EXPECT_TRUE(pobierz_okno_metadanych(serwer.url(u"/r/4"_s), nullptr, LimityIcy{3000, 5000}).has_value());
}

// A response after a redirect is judged on its own headers only.
TEST(Przekierowania, MetaintPrzekierowaniaNiePrzechodziNaCel) {
    FakeIcyServer serwer([](const Zadanie& z) {
        Odpowiedz o = stacja(0, kBlok);
        if (z.sciezka == "/stream") {
            o.status = "HTTP/1.0 302 Found";
            // The redirect announces icy-metaint: 0 and the target does not.
            o.naglowki = {"icy-metaint: 0", "Location: /bez-metadanych"};
        } else {
            // Replaces the station's headers while its body still begins with kBlok. A metaint
            // carried over from the redirect would therefore yield kTytul.
            o.naglowki = {"Content-Type: audio/mpeg"};
        }
        return o;
    });
    EXPECT_EQ(zapytaj(serwer.url()).tytul, std::nullopt);
    // The second connection proves that the redirect was followed and that the target's own answer
    // was turned down.
    EXPECT_EQ(serwer.polaczenia(), 2);
}

class ObcyProtokolTest : public testing::TestWithParam<const char*> {};

TEST_P(ObcyProtokolTest, NieJestSledzony) {
    quint16 port = 0;
    const QByteArray schemat = GetParam();
    FakeIcyServer serwer([&port, schemat](const Zadanie&) {
        Odpowiedz o;
        o.status = "HTTP/1.0 302 Found";
        // Points back to this very server, so a client that followed the other protocol would show
        // up as a second connection.
        o.naglowki = {"Location: " + schemat + "://127.0.0.1:" + QByteArray::number(port) + "/stream"};
        return o;
    });
    port = serwer.port();
    const Wynik r = zapytaj(serwer.url());
    EXPECT_EQ(r.tytul, std::nullopt);
    EXPECT_LT(r.ms, 2500);
    // Nothing went back to the same host and port under the other protocol.
    EXPECT_FALSE(serwer.czekaj_na_polaczenia(2, 300));
}

INSTANTIATE_TEST_SUITE_P(Schematy, ObcyProtokolTest, testing::Values("ftp", "gopher", "telnet", "ws", "rtsp"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST(Przekierowania, DoPlikuNieJestSledzone) {
    FakeIcyServer serwer([](const Zadanie&) {
        Odpowiedz o;
        o.status = "HTTP/1.0 302 Found";
        o.naglowki = {"Location: file:///proc/self/status"};
        return o;
    });
    EXPECT_EQ(zapytaj(serwer.url()).tytul, std::nullopt);
}

// ---------------------------------------------------------------------------
// Time limits: connecting 3 s, the whole exchange 5 s.

class ZawieszonySerwerTest : public testing::TestWithParam<Odpowiedz::Tryb> {};

TEST_P(ZawieszonySerwerTest, KonczySieNaLimicie) {
    Odpowiedz o = stacja(16000, kBlok);
    // Two ways to stall: complete silence, and one byte a second. The second keeps the connection
    // active, so a limit on idle time that starts again with each byte would not end it.
    o.tryb = GetParam();
    FakeIcyServer serwer(o);
    const Wynik r = zapytaj_pod_nadzorem(serwer.url());
    std::printf("  gave up after %.0f ms\n", r.ms);
    EXPECT_EQ(r.tytul, std::nullopt);
    // Between the 5 s limit and the supervisor's 10 s, with room for a slow machine on both sides.
    EXPECT_LT(r.ms, 8000);
    EXPECT_TRUE(serwer.czekaj_na_koniec(1, 2000)) << "the client left the connection open";
}

INSTANTIATE_TEST_SUITE_P(Tryby, ZawieszonySerwerTest,
                         testing::Values(Odpowiedz::Tryb::Milczy, Odpowiedz::Tryb::Kropla),
                         [](const testing::TestParamInfo<Odpowiedz::Tryb>& i) {
                             return i.param == Odpowiedz::Tryb::Milczy ? "Milczy" : "BajtNaSekunde";
                         });

// A server that answers well within the 5 s is still read.
TEST(Limity, OdpowiedzPoCzterechSekundachZdazy) {
    Odpowiedz o = stacja(100, kBlok);
    // Longer than the 3 s for connecting and shorter than the 5 s for everything, so it also shows
    // that waiting for the answer does not count against the connect limit.
    o.zwloka_ms = 4000;
    FakeIcyServer serwer(o);
    EXPECT_EQ(zapytaj(serwer.url()).tytul, kTytul);
}

TEST(Limity, NikNieSluchaNaPorcie) {
    const Wynik r = zapytaj(u"http://127.0.0.1:%1/stream"_s.arg(wolny_port()));
    EXPECT_EQ(r.tytul, std::nullopt);
    // A closed port on the loopback refuses at once, and the client must pass that on without
    // waiting for its 3 s connect limit.
    EXPECT_LT(r.ms, 2500);
}

// A listening socket with a full accept queue: connecting never completes,
// so the connect limit ends the request, not the whole-exchange limit.
TEST(Limity, PolaczenieKtoreSieNieNawiazuje) {
    const int nasluch = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then writes it
    // into the same structure for the connect and the address below.
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t dlugosc = sizeof adres;
    ASSERT_EQ(::bind(nasluch, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
    // On Linux a backlog of 0 still leaves room for one finished connection.
    ASSERT_EQ(::listen(nasluch, 0), 0);
    ASSERT_EQ(::getsockname(nasluch, reinterpret_cast<sockaddr*>(&adres), &dlugosc), 0);
    const int zajmujacy = ::socket(AF_INET, SOCK_STREAM, 0);
    // Takes that one place. Nothing accepts it, so the queue stays full and the next attempt to
    // connect gets no answer.
    ASSERT_EQ(::connect(zajmujacy, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);

    const QString url = u"http://127.0.0.1:%1/stream"_s.arg(ntohs(adres.sin_port));
    const auto t0 = Zegar::now();
    // 300 ms to connect and 5000 ms in all. Returning under 2500 ms can then be the work of the
    // connect limit alone.
    const std::optional<QByteArray> okno = pobierz_okno_metadanych(url, nullptr, LimityIcy{300, 5000});
    const double ms = ms_od(t0);
    std::printf("  connect gave up after %.0f ms\n", ms);
    EXPECT_EQ(okno, std::nullopt);
    EXPECT_LT(ms, 2500);
    ::close(zajmujacy);
    ::close(nasluch);
}

// ---------------------------------------------------------------------------
// Huge icy-metaint: the audio before the window is discarded as it streams.

TEST(DuzeMetaint, NiekonczaceSieAudioKonczySieNaLimicieBezPamieci) {
    // The largest signed 64-bit number, one below the value that the header test expects to be
    // refused. It is accepted and the client skips audio until its time is up.
    FakeIcyServer serwer(stacja(9223372036854775807LL, kBlok));
    // Built after the server, so that memory the server already holds is part of the starting
    // point.
    SzczytPamieci pamiec;
    const Wynik r = zapytaj_pod_nadzorem(serwer.url());
    const long long przyrost = pamiec.przyrost_kib();
    ASSERT_TRUE(serwer.czekaj_na_koniec(1, 2000));
    std::printf("  %lld MiB streamed in %.0f ms, resident memory grew %lld KiB\n", serwer.wyslane(0) / kMiB, r.ms,
                przyrost);
    EXPECT_EQ(r.tytul, std::nullopt);
    EXPECT_LT(r.ms, 8000);
    // KiB, so 20 MiB: the skipped audio must not pile up in memory however much of it comes.
    EXPECT_LT(przyrost, 20 * 1024);
}

TEST(DuzeMetaint, OknoZaDwomaGigabajtami) {
    // 2147483648, one more than a signed 32-bit int holds, so a count of skipped bytes kept in an
    // int would go wrong here.
    constexpr long long kMetaint = 1LL << 31;
    FakeIcyServer serwer(stacja(kMetaint, kBlok));
    SzczytPamieci pamiec;
    const auto t0 = Zegar::now();
    // The whole exchange gets 120 s, because passing 2 GiB through a socket may need more than the
    // usual 5 s.
    const std::optional<QByteArray> okno = pobierz_okno_metadanych(serwer.url(), nullptr, LimityIcy{3000, 120000});
    const double ms = ms_od(t0);
    const long long przyrost = pamiec.przyrost_kib();
    std::printf("  2^31 audio bytes skipped in %.0f ms, resident memory grew %lld KiB\n", ms, przyrost);
    ASSERT_TRUE(okno.has_value());
    EXPECT_EQ(okno->size(), 255);
    // The block fills the beginning of the window and audio the rest. A window off by a single
    // byte would not start with kBlok.
    EXPECT_TRUE(okno->startsWith(kBlok));
    // 20 MiB allowed against 2048 MiB skipped.
    EXPECT_LT(przyrost, 20 * 1024);
}

// ---------------------------------------------------------------------------
// Przerwanie: another thread ends a request at once.

struct WierszPrzerwania {
    const char* nazwa;
    Odpowiedz odpowiedz;
};

class PrzerwanieTest : public testing::TestWithParam<WierszPrzerwania> {};

TEST_P(PrzerwanieTest, KonczyZapytanieOdRazu) {
    FakeIcyServer serwer(GetParam().odpowiedz);
    Przerwanie przerwanie;
    // Starts with a title, so the nullopt expected below must have been written by the request
    // itself.
    Wynik r{kTytul, 0};
    std::thread zapytanie([&] { r = zapytaj(serwer.url(), &przerwanie); });
    ASSERT_TRUE(serwer.czekaj_na_polaczenia(1, 2000));
    // Lets the request get past connecting, so that it is interrupted while waiting for the server
    // or reading from it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = Zegar::now();
    przerwanie.przerwij();
    // The join ends the measured time and also makes `r`, written by the other thread, ready to be
    // read here.
    zapytanie.join();
    const double ms = ms_od(t0);
    std::printf("  returned %.1f ms after the interruption\n", ms);
    EXPECT_EQ(r.tytul, std::nullopt);
    // Far below the 5 s limit, and shorter than the second between two bytes of the dripping
    // server, so the client cannot be relying on incoming data to notice the interruption.
    EXPECT_LT(ms, 500);
    EXPECT_TRUE(serwer.czekaj_na_koniec(1, 2000)) << "the connection outlived the request";
}

// Works on its own copy, so that a station can be changed within the list of values below.
Odpowiedz w_trybie(Odpowiedz o, Odpowiedz::Tryb tryb) {
    o.tryb = tryb;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Serwery, PrzerwanieTest,
    testing::Values(WierszPrzerwania{"Milczy", w_trybie(stacja(100, kBlok), Odpowiedz::Tryb::Milczy)},
                    WierszPrzerwania{"BajtNaSekunde", w_trybie(stacja(100, kBlok), Odpowiedz::Tryb::Kropla)},
                    WierszPrzerwania{"AudioBezKonca", stacja(9223372036854775807LL, kBlok)}),
    wiersze::nazwa);

TEST(Przerwanie, UstawionePrzedZapytaniemNieLaczyAWznowionePozwala) {
    FakeIcyServer serwer(stacja(100, kBlok));
    Przerwanie przerwanie;
    // No request is running yet. The interruption is remembered and ends the next one before it
    // connects.
    przerwanie.przerwij();
    EXPECT_EQ(zapytaj(serwer.url(), &przerwanie).tytul, std::nullopt);
    EXPECT_FALSE(serwer.czekaj_na_polaczenia(1, 300));
    // Without this the same object would go on refusing requests: an interruption lasts until it
    // is lifted, not for one request.
    przerwanie.wznow();
    EXPECT_EQ(zapytaj(serwer.url(), &przerwanie).tytul, kTytul);
    // One connection for two requests: the first made none, even after the 300 ms waited above.
    EXPECT_EQ(serwer.polaczenia(), 1);
}
