// The connectivity probe over https, against stunnel in front of a scripted
// HTTP server and in front of the local station. probe.sh runs this binary
// in a mount namespace whose system CA bundle also holds the test authority
// of $RADIO_TLS_DIR (made by tls-station); the other certificates there are signed
// by nobody the bundle knows, or name another host.

#include "blad.h"
#include "fake_icy_server.h"
#include "wiersze.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

namespace {

QString plik_tls(const QString& nazwa) { return QDir(katalog_tls()).filePath(nazwa); }

// stunnel on 127.0.0.1 with the certificate and key of `pem` (one file), in
// front of 127.0.0.1:`cel`.
TunelTls tunel(const QString& pem, quint16 cel) { return TunelTls({{pem, pem, cel}}); }

Odpowiedz pusta_odpowiedz() {
    Odpowiedz o;
    o.status = "HTTP/1.1 200 OK";
    o.naglowki = {"Content-Length: 0"};
    return o;
}

struct Przypadek {
    const char* nazwa;
    const char* pem;   // in $RADIO_TLS_DIR
    const char* host;  // in the probe address
    bool wynik;
    const char* linia;
};

using wiersze::PrintTo;

class SondaTlsTest : public testing::TestWithParam<Przypadek> {};

TEST_P(SondaTlsTest, CertyfikatDecyduje) {
    FakeIcyServer serwer(pusta_odpowiedz());
    const TunelTls tls = tunel(plik_tls(QString::fromLatin1(GetParam().pem)), serwer.port());
    Konfiguracja k;
    k.url_test = QStringLiteral("https://%1:%2/").arg(QString::fromLatin1(GetParam().host)).arg(tls.port(0));
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_EQ(b.czy_internet(), GetParam().wynik);
    EXPECT_EQ(log.str(), std::string(GetParam().linia) + "\n");
    // A certificate that does not verify ends the handshake: the server
    // behind the terminator never sees a request.
    if (!GetParam().wynik) {
        EXPECT_EQ(serwer.zadania().size(), 0u);
    }
}

constexpr const char* kOk = "Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!";
constexpr const char* kInna = "Nowy błąd: 100 Nie połączony!";

INSTANTIATE_TEST_SUITE_P(
    Certyfikaty, SondaTlsTest,
    testing::Values(Przypadek{"zaufany_adres_ip", "server.pem", "127.0.0.1", true, kOk},
                    Przypadek{"zaufany_nazwa_hosta", "server.pem", "localhost", true, kOk},
                    Przypadek{"nieznany_wystawca", "self-signed.pem", "127.0.0.1", false, kInna},
                    Przypadek{"cudza_nazwa", "other-host.pem", "127.0.0.1", false, kInna}),
    wiersze::nazwa);

// Each try is a fresh connection with its own handshake: a server that is
// silent the first time is reached on the second try, within the limit.
TEST(SondaTls, CiszaPotemOdpowiedzZaDrugimRazem) {
    std::atomic<int> numer{0};
    FakeIcyServer serwer([&numer](const Zadanie&) {
        Odpowiedz o = pusta_odpowiedz();
        if (numer++ == 0) o.tryb = Odpowiedz::Tryb::Milczy;
        return o;
    });
    const TunelTls tls = tunel(plik_tls(QStringLiteral("server.pem")), serwer.port());
    Konfiguracja k;
    k.url_test = QStringLiteral("https://127.0.0.1:%1/").arg(tls.port(0));
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_TRUE(b.czy_internet());
    EXPECT_EQ(log.str(), std::string(kOk) + "\n");
    EXPECT_EQ(serwer.zadania().size(), 2u);
}

// The local station through tls-station: Icecast answers a HEAD over TLS.
TEST(SondaTls, StacjaPrzezTerminatorTls) {
    Konfiguracja k;
    k.url_test = QStringLiteral("https://127.0.0.1:8443/");
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_TRUE(b.czy_internet());
    EXPECT_EQ(log.str(), std::string(kOk) + "\n");
}

}  // namespace
