// The title request over https: stunnel4 with certificates made for the
// test in front of the scripted server, a test CA trusted only inside this
// process's private mount namespace (tests/icy/z_testowym_ca.sh), and
// redirect chains between http, https and other schemes.

#include "fake_icy_server.h"
#include "icy.h"
#include "konfiguracja.h"
#include "qstring_print.h"
#include "radio_internet.h"
#include "wiersze.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kBlok = blok_metadanych("StreamTitle='Artist - Song';StreamUrl='';");
const QString kTytul = u"Artist - Song"_s;

// One scripted server behind three TLS services: a trusted certificate, one
// signed by a CA nobody trusts, and a trusted one for another host name.
//
// A chain is written as letters, one per address: t = https (trusted),
// o = https (untrusted CA), n = https (wrong host name), p = plain http,
// f = ftp, g = gopher, s = an unknown scheme, l = a local file; T and P
// are https and http written in capitals, r is the trusted TLS port
// without a scheme (the scheme of the address before it). The request
// for "/l/<letters>" answers with the station when only one letter is left,
// otherwise with a redirect to the address of the next letter, whose path
// holds the rest of the chain.
class Tls : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString k = katalog_tls();
        if (k.isEmpty()) return;
        serwer_ = std::make_unique<FakeIcyServer>([](const Zadanie& z) { return odpowiedz(z); });
        tunel_ = std::make_unique<TunelTls>(std::vector<TunelTls::Usluga>{
            {k + u"/dobry.crt"_s, k + u"/dobry.key"_s, serwer_->port()},
            {k + u"/obcy.crt"_s, k + u"/obcy.key"_s, serwer_->port()},
            {k + u"/zla_nazwa.crt"_s, k + u"/zla_nazwa.key"_s, serwer_->port()}});
    }
    static void TearDownTestSuite() {
        tunel_.reset();
        serwer_.reset();
    }
    void SetUp() override {
        ASSERT_FALSE(katalog_tls().isEmpty()) << "run this program through tests/icy/z_testowym_ca.sh";
        poczatek_ = static_cast<int>(serwer_->zadania().size());
    }

    static QByteArray adres(char litera, const QByteArray& reszta) {
        const QByteArray sciezka = "/l/" + reszta;
        const QByteArray host = "127.0.0.1:";
        switch (litera) {
            case 't': return "https://" + host + QByteArray::number(tunel_->port(0)) + sciezka;
            case 'o': return "https://" + host + QByteArray::number(tunel_->port(1)) + sciezka;
            case 'n': return "https://" + host + QByteArray::number(tunel_->port(2)) + sciezka;
            case 'p': return "http://" + host + QByteArray::number(serwer_->port()) + sciezka;
            case 'f': return "ftp://" + host + QByteArray::number(serwer_->port()) + sciezka;
            case 'g': return "gopher://" + host + QByteArray::number(serwer_->port()) + sciezka;
            case 's': return "icyx://" + host + QByteArray::number(serwer_->port()) + sciezka;
            case 'l': return "file:///proc/self/status";
            case 'T': return "HTTPS://" + host + QByteArray::number(tunel_->port(0)) + sciezka;
            case 'P': return "HTTP://" + host + QByteArray::number(serwer_->port()) + sciezka;
            case 'r': return "//" + host + QByteArray::number(tunel_->port(0)) + sciezka;
        }
        return {};
    }
    static QString poczatek(const QByteArray& lancuch) { return QString::fromLatin1(adres(lancuch[0], lancuch)); }

    static Odpowiedz odpowiedz(const Zadanie& z) {
        const QByteArray lancuch = z.sciezka.mid(3);
        if (lancuch.size() <= 1) return stacja(100, kBlok);
        Odpowiedz o;
        o.status = "HTTP/1.1 302 Found";
        o.naglowki = {"Location: " + adres(lancuch[1], lancuch.mid(1)), "Content-Length: 0"};
        return o;
    }

    // Requests the server saw in this test.
    int zadania() const { return static_cast<int>(serwer_->zadania().size()) - poczatek_; }

    static std::unique_ptr<FakeIcyServer> serwer_;
    static std::unique_ptr<TunelTls> tunel_;
    int poczatek_ = 0;
};

std::unique_ptr<FakeIcyServer> Tls::serwer_;
std::unique_ptr<TunelTls> Tls::tunel_;

std::optional<QString> tytul(const QString& url, Przerwanie* przerwanie = nullptr) {
    Konfiguracja k;
    k.url = url;
    return kVLC(k).stream_tekst(przerwanie);
}

struct WierszLancucha {
    const char* nazwa;
    QByteArray lancuch;
    bool z_tytulem;
    int zadania;  // requests that reached the server
};

void PrintTo(const WierszLancucha& w, std::ostream* os) { *os << w.nazwa << " " << w.lancuch.toStdString(); }

class LancuchTest : public Tls, public testing::WithParamInterface<WierszLancucha> {};

TEST_P(LancuchTest, Wiersz) {
    const WierszLancucha& w = GetParam();
    EXPECT_EQ(tytul(poczatek(w.lancuch)), w.z_tytulem ? std::optional(kTytul) : std::nullopt);
    EXPECT_EQ(zadania(), w.zadania);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lancuchy, LancuchTest, testing::Values(
    WierszLancucha{"Https",                    "t",      true,  1},
    WierszLancucha{"HttpsJednoPrzekierowanie", "tt",     true,  2},
    WierszLancucha{"HttpsCzteryPrzekierowania", "ttttt", true,  5},
    WierszLancucha{"HttpsPiecPrzekierowan",    "tttttt", false, 5},
    WierszLancucha{"HttpDoHttps",              "pt",     true,  2},
    WierszLancucha{"HttpHttpHttpDoHttps",      "pppt",   true,  4},
    WierszLancucha{"MieszaneCztery",           "ptttt",  true,  5},
    WierszLancucha{"MieszanePiec",             "pttttt", false, 5},
    WierszLancucha{"WielkieLitery",            "T",      true,  1},
    WierszLancucha{"WielkieLiteryHttpDoHttps", "PT",     true,  2},
    WierszLancucha{"BezSchematuZHttps",        "tr",     true,  2},
    // Never back from https to plain http, however far along the chain.
    WierszLancucha{"HttpsDoHttpWielkimi",      "tP",     false, 1},
    // Without a scheme after http the address stays http: plain http to a TLS port.
    WierszLancucha{"BezSchematuZHttp",         "pr",     false, 1},
    WierszLancucha{"HttpsDoHttp",              "tp",     false, 1},
    WierszLancucha{"HttpsHttpsDoHttp",         "ttp",    false, 2},
    WierszLancucha{"HttpDoHttpsDoHttp",        "ptp",    false, 2},
    // Other schemes are refused before anything is sent.
    WierszLancucha{"HttpsDoFtp",               "tf",     false, 1},
    WierszLancucha{"HttpsDoGopher",            "tg",     false, 1},
    WierszLancucha{"HttpsDoNieznanego",        "ts",     false, 1},
    WierszLancucha{"HttpsDoPliku",             "tl",     false, 1},
    WierszLancucha{"HttpDoFtp",                "pf",     false, 1},
    WierszLancucha{"NaPoczatkuFtp",            "f",      false, 0},
    // A certificate that fails verification: no title, and no request is sent.
    WierszLancucha{"ObcyCa",                   "o",      false, 0},
    WierszLancucha{"ZlaNazwa",                 "n",      false, 0},
    WierszLancucha{"HttpDoObcegoCa",           "po",     false, 1},
    WierszLancucha{"HttpsDoZlejNazwy",         "tn",     false, 1}
), wiersze::nazwa);
// clang-format on

// The trust store is read once per Przerwanie and kept: many https requests
// through one keep working, and an untrusted server stays untrusted.
TEST_F(Tls, KolejneZapytaniaPrzezJednoPrzerwanie) {
    Przerwanie przerwanie;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tytul(poczatek("t"), &przerwanie), kTytul);
        EXPECT_EQ(tytul(poczatek("o"), &przerwanie), std::nullopt);
        EXPECT_EQ(tytul(poczatek("n"), &przerwanie), std::nullopt);
    }
    EXPECT_EQ(zadania(), 5);
}

// Figures only: the time of an https request that reads the trust store
// against one through a Przerwanie that has it already.
TEST_F(Tls, CzasZapytaniaZPamieciaCaIBez) {
    auto srednia_ms = [this](Przerwanie* p) {
        constexpr int kIle = 10;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kIle; ++i) EXPECT_EQ(tytul(poczatek("t"), p), kTytul);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kIle;
    };
    Przerwanie wspolne;
    EXPECT_EQ(tytul(poczatek("t"), &wspolne), kTytul);  // reads the trust store once
    const double z_pamiecia = srednia_ms(&wspolne);
    const double bez = srednia_ms(nullptr);
    std::printf("  https request: %.1f ms with the trust store kept, %.1f ms reading it each time\n", z_pamiecia, bez);
}

// SHOUTcast's status line and a chunked body behind TLS.
TEST_F(Tls, IcyIChunkedPrzezTls) {
    FakeIcyServer icy([](const Zadanie&) {
        Odpowiedz o = stacja(1000, kBlok);
        o.status = "ICY 200 OK";
        return o;
    });
    FakeIcyServer chunked([](const Zadanie&) {
        Odpowiedz o = stacja(1000, kBlok);
        o.status = "HTTP/1.1 200 OK";
        o.chunked = 7;
        return o;
    });
    const QString k = katalog_tls();
    TunelTls tunel({{k + u"/dobry.crt"_s, k + u"/dobry.key"_s, icy.port()},
                    {k + u"/dobry.crt"_s, k + u"/dobry.key"_s, chunked.port()}});
    EXPECT_EQ(tytul(u"https://127.0.0.1:%1/stream"_s.arg(tunel.port(0))), kTytul);
    EXPECT_EQ(tytul(u"https://127.0.0.1:%1/stream"_s.arg(tunel.port(1))), kTytul);
    EXPECT_EQ(tytul(u"https://localhost:%1/stream"_s.arg(tunel.port(1))), kTytul);
}

}  // namespace
