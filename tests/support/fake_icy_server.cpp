#include "fake_icy_server.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {

// Also the unit of scripted delays, which are rounded down to whole steps.
constexpr int kKrokMs = 50;  // how often waiting threads look at the stop flag
// Largest piece of audio handed to the sender at once; the filler buffer is sized from it.
constexpr size_t kPorcja = 64 * 1024;

// A zero linger time makes close() send a reset, as a dropped link does.
void zerwij_przy_zamknieciu(int gniazdo) {
    const linger zero{1, 0};
    ::setsockopt(gniazdo, SOL_SOCKET, SO_LINGER, &zero, sizeof zero);
}

// Waits for `zdarzenia` on the socket for at most kKrokMs.
bool gotowe(int gniazdo, short zdarzenia) {
    // poll also reports hang-ups and errors here, so true can mean that the peer is gone; the recv
    // or send that follows finds out. A timeout and an interrupted poll both give false, and
    // callers simply go round again.
    pollfd p{gniazdo, zdarzenia, 0};
    return ::poll(&p, 1, kKrokMs) > 0;
}

}  // namespace

// Names are compared without regard to case, values exactly, both without surrounding spaces:
// "icy-metadata:1" matches "Icy-MetaData: 1". `linia` must hold a colon.
bool Zadanie::ma_naglowek(const QByteArray& linia) const {
    const qsizetype dwukropek = linia.indexOf(':');
    for (const QByteArray& n : naglowki) {
        const qsizetype d = n.indexOf(':');
        if (d >= 0 && n.left(d).trimmed().toLower() == linia.left(dwukropek).trimmed().toLower() &&
            n.mid(d + 1).trimmed() == linia.mid(dwukropek + 1).trimmed())
            return true;
    }
    return false;
}

// Builds a length byte counting units of 16, then the text padded with zeros. A text of 21 bytes
// needs (21 + 15) / 16 = 2 units, so 11 zeros are added and the block is 33 bytes. An empty text
// gives the single byte 0.
QByteArray blok_metadanych(const QByteArray& tekst) {
    const qsizetype jednostki = (tekst.size() + 15) / 16;
    // The count has to fit in one byte, and 255 * 16 = 4080.
    if (jednostki > 255) throw std::invalid_argument("metadata longer than 4080 bytes");
    QByteArray blok(1, static_cast<char>(jednostki));
    blok += tekst;
    blok.append(jednostki * 16 - tekst.size(), '\0');
    return blok;
}

// With metaint 1000 the body is 1000 filler bytes, the block once, then filler without end (-1)
// until the client leaves or the server stops. No second block follows.
Odpowiedz stacja(long long metaint, const QByteArray& blok) {
    Odpowiedz o;
    o.naglowki = {"Content-Type: audio/mpeg", "icy-name: Tesmora", "icy-metaint: " + QByteArray::number(metaint)};
    o.tresc = {Kawalek{metaint, blok}, Kawalek{-1, {}}};
    return o;
}

// Binding to port 0 makes the kernel choose, and getsockname tells what it chose. The port is not
// reserved once this returns.
int wolny_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error("socket");
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t dlugosc = sizeof adres;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&adres), sizeof adres) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&adres), &dlugosc) == 0;
    ::close(s);  // the port was free a moment ago and nobody listens on it
    if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(adres.sin_port);
}

FakeIcyServer::FakeIcyServer(Odpowiedz zawsze) : FakeIcyServer([zawsze](const Zadanie&) { return zawsze; }) {}

// The script runs on the connection threads, so with several clients it can be called concurrently
// and must guard any state it shares.
FakeIcyServer::FakeIcyServer(Skrypt skrypt) : skrypt_(std::move(skrypt)) {
    nasluch_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nasluch_ < 0) throw std::runtime_error("socket");
    const int tak = 1;
    ::setsockopt(nasluch_, SOL_SOCKET, SO_REUSEADDR, &tak, sizeof tak);
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adres.sin_port = 0;
    socklen_t dlugosc = sizeof adres;
    if (::bind(nasluch_, reinterpret_cast<sockaddr*>(&adres), sizeof adres) != 0 || ::listen(nasluch_, 16) != 0 ||
        ::getsockname(nasluch_, reinterpret_cast<sockaddr*>(&adres), &dlugosc) != 0) {
        ::close(nasluch_);
        // The destructor does not run when a constructor throws, hence the close before this.
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    port_ = ntohs(adres.sin_port);
    // Started last, because akceptuj() uses the listening socket at once.
    watek_ = std::thread([this] { akceptuj(); });
}

// The order matters: the flag ends the loops, joining the acceptor fixes the list of connections,
// and only then can the list be walked and each thread joined.
FakeIcyServer::~FakeIcyServer() {
    stop_ = true;
    watek_.join();
    ::close(nasluch_);
    // No lock needed: the accepting thread is gone, nothing adds connections.
    for (auto& p : polaczenia_) p->watek.join();
}

QString FakeIcyServer::url(const QString& sciezka) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(sciezka);
}

int FakeIcyServer::polaczenia() const {
    std::lock_guard blokada(mutex_);
    return static_cast<int>(polaczenia_.size());
}

std::vector<Zadanie> FakeIcyServer::zadania() const {
    std::lock_guard blokada(mutex_);
    return zadania_;
}

// Body bytes only, without the head or chunk framing. Connections are numbered from 0 in the order
// they were accepted; a number out of range throws.
long long FakeIcyServer::wyslane(int polaczenie) const {
    std::lock_guard blokada(mutex_);
    return polaczenia_.at(static_cast<size_t>(polaczenie))->wyslane.load();
}

// Bytes acknowledged by the client's side of TCP, taken as the connection ends. Wait for
// zakonczone() or czekaj_na_koniec() before relying on it.
long long FakeIcyServer::przyjete(int polaczenie) const {
    std::lock_guard blokada(mutex_);
    return polaczenia_.at(static_cast<size_t>(polaczenie))->przyjete.load();
}

bool FakeIcyServer::zakonczone(int polaczenie) const {
    std::lock_guard blokada(mutex_);
    return polaczenia_.at(static_cast<size_t>(polaczenie))->koniec.load();
}

// The count is checked before the deadline, so a limit of 0 ms still succeeds if the connections
// are already there.
bool FakeIcyServer::czekaj_na_polaczenia(int n, int ms) const {
    const auto koniec = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (polaczenia() < n) {
        if (std::chrono::steady_clock::now() > koniec) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool FakeIcyServer::czekaj_na_koniec(int n, int ms) const {
    const auto koniec = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard blokada(mutex_);
            // Without the count, an empty list would pass all_of and the wait would end before any
            // client had come.
            if (static_cast<int>(polaczenia_.size()) >= n &&
                std::all_of(polaczenia_.begin(), polaczenia_.end(), [](const auto& p) { return p->koniec.load(); }))
                return true;
        }
        if (std::chrono::steady_clock::now() > koniec) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void FakeIcyServer::akceptuj() {
    while (!stop_) {
        if (!gotowe(nasluch_, POLLIN)) continue;
        const int gniazdo = ::accept4(nasluch_, nullptr, nullptr, SOCK_CLOEXEC);
        if (gniazdo < 0) continue;
        // Held until the thread is stored, so that nobody sees a half-made entry. The entries sit
        // behind unique_ptr, so `stan` stays valid when the vector grows.
        std::lock_guard blokada(mutex_);
        polaczenia_.push_back(std::make_unique<Polaczenie>());
        Polaczenie& stan = *polaczenia_.back();
        stan.watek = std::thread([this, gniazdo, &stan] {
            obsluz(gniazdo, stan);
            tcp_info info{};
            socklen_t dlugosc = sizeof info;
            if (::getsockopt(gniazdo, IPPROTO_TCP, TCP_INFO, &info, &dlugosc) == 0)
                stan.przyjete = static_cast<long long>(info.tcpi_bytes_acked);
            ::close(gniazdo);
            // Set last: whoever sees true also finds the final `przyjete` and a closed socket.
            stan.koniec = true;
        });
    }
}

// Sends all of `dane`; false once the peer is gone or the server stops.
bool FakeIcyServer::wyslij(int gniazdo, const char* dane, size_t n) {
    while (n > 0) {
        if (stop_) return false;
        if (!gotowe(gniazdo, POLLOUT)) continue;
        // MSG_DONTWAIT keeps a full buffer from blocking past stop_, and MSG_NOSIGNAL turns a
        // vanished peer into an error instead of SIGPIPE. A partial send just moves the pointer
        // on.
        const ssize_t wyslano = ::send(gniazdo, dane, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wyslano < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (wyslano <= 0) return false;
        dane += wyslano;
        n -= static_cast<size_t>(wyslano);
    }
    return true;
}

// One second of a trickle; false when the peer closed meanwhile or the server stops.
bool FakeIcyServer::czekaj_sekunde(int gniazdo) {
    // 1000 / 50 = 20 steps. Readiness is used to notice an orderly close, where recv gives 0; a
    // byte that does arrive is thrown away.
    for (int i = 0; i < 1000 / kKrokMs; ++i) {
        if (stop_) return false;
        if (gotowe(gniazdo, POLLIN)) {
            char c;
            if (::recv(gniazdo, &c, 1, MSG_DONTWAIT) == 0) return false;
        }
    }
    return true;
}

// Goes round again only after a complete answer with `utrzymuj` set; everything else returns false
// and the accepting lambda closes the socket.
void FakeIcyServer::obsluz(int gniazdo, Polaczenie& stan) {
    while (odpowiedz(gniazdo, stan)) {
    }
}

bool FakeIcyServer::odpowiedz(int gniazdo, Polaczenie& stan) {
    // The request: everything up to the empty line, read byte by byte so
    // that nothing of a next request is taken with it.
    QByteArray wejscie;
    while (!wejscie.endsWith("\r\n\r\n")) {
        if (stop_) return false;
        if (!gotowe(gniazdo, POLLIN)) continue;
        char c;
        if (::recv(gniazdo, &c, 1, 0) <= 0) return false;
        wejscie.append(c);
    }
    Zadanie zadanie;
    // chopped(4) drops the empty line, and trimming removes the "\r" left by the split at "\n".
    QList<QByteArray> linie = wejscie.chopped(4).split('\n');
    for (QByteArray& l : linie) l = l.trimmed();
    // value() gives an empty string for a missing part, so a malformed request line cannot index
    // out of range. "GET /b/5 HTTP/1.0" gives the path "/b/5".
    const QList<QByteArray> pierwsza = linie.value(0).split(' ');
    zadanie.sciezka = pierwsza.value(1);
    zadanie.naglowki = linie.mid(1);
    {
        // Recorded before the script runs, so a test sees the request even when no answer follows.
        // The lock is released first, so a slow script does not hold up the others.
        std::lock_guard blokada(mutex_);
        zadania_.push_back(zadanie);
    }
    const Odpowiedz o = skrypt_(zadanie);
    // A delay of 120 ms makes 2 steps, 100 ms; one below 50 ms makes none.
    for (int i = 0; i < o.zwloka_ms / kKrokMs; ++i) {
        if (stop_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kKrokMs));
    }

    if (o.tryb == Odpowiedz::Tryb::Zrywa) {
        // The reset itself goes out when the accepting lambda closes the socket.
        zerwij_przy_zamknieciu(gniazdo);
        return false;
    }
    if (o.tryb == Odpowiedz::Tryb::Milczy) {
        // Hold the connection open, answer nothing, until the client leaves.
        while (!stop_) {
            if (!gotowe(gniazdo, POLLIN)) continue;
            char bufor[256];
            if (::recv(gniazdo, bufor, sizeof bufor, 0) <= 0) return false;
        }
        return false;
    }

    const bool kropla = o.tryb == Odpowiedz::Tryb::Kropla;
    // Raw bytes onto the wire, at full speed or one per second.
    auto na_lacze = [&](const char* dane, size_t n) {
        // The status line, headers and chunk framing pass through here too, so in a trickle they
        // also take a second per byte.
        if (!kropla) return wyslij(gniazdo, dane, n);
        for (size_t i = 0; i < n; ++i)
            if (!wyslij(gniazdo, dane + i, 1) || !czekaj_sekunde(gniazdo)) return false;
        return true;
    };
    // Body bytes, framed as chunks when asked; counted once the kernel took them.
    auto tresc = [&](const char* dane, size_t n) {
        // A piece is counted once it has gone out whole; if sending fails midway, none of it is
        // added.
        if (o.chunked <= 0) {
            if (!na_lacze(dane, n)) return false;
            stan.wyslane += static_cast<long long>(n);
            return true;
        }
        while (n > 0) {
            // With `chunked` 7, a block of 33 bytes goes out as chunks of 7, 7, 7, 7 and 5. Sizes
            // are written in hex, so a chunk of 16 is announced as "10".
            const size_t kawalek = std::min(n, static_cast<size_t>(o.chunked));
            const QByteArray ramka = QByteArray::number(static_cast<qulonglong>(kawalek), 16) + "\r\n";
            if (!na_lacze(ramka.constData(), ramka.size()) || !na_lacze(dane, kawalek) || !na_lacze("\r\n", 2))
                return false;
            stan.wyslane += static_cast<long long>(kawalek);
            dane += kawalek;
            n -= kawalek;
        }
        return true;
    };

    // Status and headers go out exactly as scripted, which is how a test sends garbage.
    QByteArray glowa = o.status + "\r\n";
    for (const QByteArray& n : o.naglowki) glowa += n + "\r\n";
    if (o.chunked > 0) glowa += "Transfer-Encoding: chunked\r\n";
    glowa += "\r\n";
    if (!na_lacze(glowa.constData(), glowa.size())) return false;

    // Audio comes from one buffer of the repeated filler, read at the right offset.
    const QByteArray& wzor = o.wypelnienie.isEmpty() ? QByteArray(1, '\0') : o.wypelnienie;
    // The two extra repeats leave room for a start anywhere within the filler. For a filler of 3
    // bytes the buffer holds 21847 * 3 = 65541, and the furthest read ends at 2 + 65536 = 65538.
    const QByteArray audio = wzor.repeated(static_cast<qsizetype>(kPorcja / wzor.size() + 2));
    // Carried across the pieces, so the filler continues unbroken once the client has taken the
    // metadata out.
    long long pozycja = 0;  // audio bytes produced so far
    for (const Kawalek& k : o.tresc) {
        // 150000 bytes go out as 65536, 65536 and 18928. A negative count never reaches 0, so this
        // runs until sending fails and later pieces are not reached; 0 sends no audio.
        for (long long zostalo = k.audio; zostalo != 0;) {
            const size_t n = zostalo < 0 ? kPorcja : static_cast<size_t>(std::min<long long>(zostalo, kPorcja));
            if (!tresc(audio.constData() + pozycja % wzor.size(), n)) return false;
            pozycja += static_cast<long long>(n);
            if (zostalo > 0) zostalo -= static_cast<long long>(n);
        }
        if (!k.bajty.isEmpty() && !tresc(k.bajty.constData(), static_cast<size_t>(k.bajty.size()))) return false;
    }
    if (o.chunked > 0 && !na_lacze("0\r\n\r\n", 5)) return false;
    if (o.zerwij) {
        zerwij_przy_zamknieciu(gniazdo);
        return false;
    }
    // The socket stays open and obsluz() reads the next request from it.
    if (o.utrzymuj) return true;
    ::shutdown(gniazdo, SHUT_WR);
    // Let the client read to the end before the socket is closed.
    for (int i = 0; i < 2000 / kKrokMs && !stop_; ++i) {
        // At most 40 rounds, about 2 s with a silent client. Closing with unread input could reset
        // the connection and cost the client the end of the body.
        if (!gotowe(gniazdo, POLLIN)) continue;
        char bufor[256];
        if (::recv(gniazdo, bufor, sizeof bufor, 0) <= 0) return false;
    }
    return false;
}

// Empty when the variable is not set, which callers can take as "no TLS here".
QString katalog_tls() { return qEnvironmentVariable("RADIO_TLS_DIR"); }

extern char** environ;

// One stunnel4 process serves all entries, each in its own section; porty_ keeps the order of
// `uslugi`, so the same index finds both.
TunelTls::TunelTls(const std::vector<Usluga>& uslugi) {
    QTemporaryDir katalog;
    // The directory must outlive this local object; the destructor removes it. If the constructor
    // throws, it stays, and the log named in the error can still be read.
    katalog.setAutoRemove(false);
    if (!katalog.isValid()) throw std::runtime_error("temporary directory");
    katalog_ = katalog.path();
    // Staying in the foreground keeps the spawned process as the server itself, so pid_ is the one
    // to signal and wait for.
    QByteArray konfiguracja = "foreground = quiet\npid =\nsyslog = no\ndebug = 4\noutput = " +
                              QFile::encodeName(katalog_) + "/stunnel.log\n";
    for (size_t i = 0; i < uslugi.size(); ++i) {
        porty_.push_back(static_cast<quint16>(wolny_port()));
        konfiguracja += "[u" + QByteArray::number(static_cast<qulonglong>(i)) + "]\naccept = 127.0.0.1:" +
                        QByteArray::number(porty_.back()) + "\nconnect = 127.0.0.1:" +
                        QByteArray::number(uslugi[i].cel) + "\ncert = " + QFile::encodeName(uslugi[i].certyfikat) +
                        "\nkey = " + QFile::encodeName(uslugi[i].klucz) + "\n";
    }
    const QByteArray plik = QFile::encodeName(katalog_) + "/stunnel.conf";
    QFile f(QString::fromLocal8Bit(plik));
    if (!f.open(QIODevice::WriteOnly) || f.write(konfiguracja) != konfiguracja.size()) throw std::runtime_error("stunnel.conf");
    // Flushes the file before stunnel4 reads it.
    f.close();

    char program[] = "stunnel4";
    char* argv[] = {program, const_cast<char*>(plik.constData()), nullptr};
    pid_t pid = -1;
    // Searches PATH, and returns the error number directly instead of setting errno.
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("stunnel4 not found");
    pid_ = pid;
    // Ready once every port takes a connection.
    const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (quint16 port : porty_) {
        for (;;) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in adres{};
            adres.sin_family = AF_INET;
            adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            adres.sin_port = htons(port);
            const bool jest = ::connect(s, reinterpret_cast<sockaddr*>(&adres), sizeof adres) == 0;
            ::close(s);
            if (jest) break;
            // The 10 s are shared by all ports. An stunnel4 that has already exited, for example
            // over a bad certificate, ends the wait at once.
            if (std::chrono::steady_clock::now() > koniec || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                throw std::runtime_error("stunnel4 did not start; see " + katalog_.toStdString() + "/stunnel.log");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

TunelTls::~TunelTls() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Done after the wait, since a running stunnel4 still has its log in there.
    QDir(katalog_).removeRecursively();
}
