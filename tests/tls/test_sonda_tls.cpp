// The connectivity probe over https, against stunnel in front of a scripted
// HTTP server and in front of the local station. probe.sh runs this binary
// in a mount namespace whose system CA bundle also holds the test authority
// of $TLS_DIR (made by tls-station); the other certificates there are signed
// by nobody the bundle knows, or name another host.

#include "blad.h"
#include "fake_icy_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <sstream>

namespace {

bool przyjmuje(quint16 port) {
    const int g = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = g >= 0 && ::connect(g, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (g >= 0) ::close(g);
    return ok;
}

QString plik_tls(const QString& nazwa) { return QDir(qEnvironmentVariable("TLS_DIR")).filePath(nazwa); }

// stunnel on 127.0.0.1 with the certificate and key of `pem`, in front of
// 127.0.0.1:`cel`.
class Stunnel {
public:
    Stunnel(const QString& pem, quint16 cel) : port_(static_cast<quint16>(wolny_port())) {
        QFile conf(katalog_.filePath(QStringLiteral("stunnel.conf")));
        if (!conf.open(QIODevice::WriteOnly)) throw std::runtime_error("no stunnel.conf");
        conf.write(QStringLiteral("foreground = yes\npid =\ndebug = notice\n[sonda]\n"
                                  "accept = 127.0.0.1:%1\nconnect = 127.0.0.1:%2\ncert = %3\n")
                       .arg(port_)
                       .arg(cel)
                       .arg(pem)
                       .toUtf8());
        conf.close();
        proces_.setProcessChannelMode(QProcess::MergedChannels);
        proces_.start(QStringLiteral("stunnel4"), {conf.fileName()});
        // Ready once it takes connections.
        for (int i = 0; i < 100; ++i) {
            if (przyjmuje(port_)) return;
            QThread::msleep(50);
        }
        throw std::runtime_error("stunnel did not start: " + proces_.readAll().toStdString());
    }
    ~Stunnel() {
        proces_.terminate();
        if (!proces_.waitForFinished(3000)) proces_.kill();
        proces_.waitForFinished(1000);
    }
    quint16 port() const { return port_; }

private:
    QTemporaryDir katalog_;
    quint16 port_;
    QProcess proces_;
};

Odpowiedz pusta_odpowiedz() {
    Odpowiedz o;
    o.status = "HTTP/1.1 200 OK";
    o.naglowki = {"Content-Length: 0"};
    return o;
}

struct Przypadek {
    const char* nazwa;
    const char* pem;   // in $TLS_DIR
    const char* host;  // in the probe address
    bool wynik;
    const char* linia;
};

class SondaTlsTest : public testing::TestWithParam<Przypadek> {};

TEST_P(SondaTlsTest, CertyfikatDecyduje) {
    FakeIcyServer serwer(pusta_odpowiedz());
    Stunnel tls(plik_tls(QString::fromLatin1(GetParam().pem)), serwer.port());
    Konfiguracja k;
    k.url_test = QStringLiteral("https://%1:%2/").arg(QString::fromLatin1(GetParam().host)).arg(tls.port());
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
    [](const auto& p) { return std::string(p.param.nazwa); });

// Each try is a fresh connection with its own handshake: a server that is
// silent the first time is reached on the second try, within the limit.
TEST(SondaTls, CiszaPotemOdpowiedzZaDrugimRazem) {
    std::atomic<int> numer{0};
    FakeIcyServer serwer([&numer](const Zadanie&) {
        Odpowiedz o = pusta_odpowiedz();
        if (numer++ == 0) o.tryb = Odpowiedz::Tryb::Milczy;
        return o;
    });
    Stunnel tls(plik_tls(QStringLiteral("server.pem")), serwer.port());
    Konfiguracja k;
    k.url_test = QStringLiteral("https://127.0.0.1:%1/").arg(tls.port());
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
