// A whole server answer, fed to the title request over loopback: a small
// server on 127.0.0.1 answers every connection with the input, and
// pobierz_metadane reads it as it would a station, an ICY window or an Ogg
// stream's comment (redirects back to the same server included). Run it
// without a network beyond loopback (scripts/fuzz starts it in a network
// namespace of its own).

#include "icy.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class Serwer {
public:
    Serwer() {
        nasluch_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in adres{};
        adres.sin_family = AF_INET;
        adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t dlugosc = sizeof adres;
        if (nasluch_ < 0 || ::bind(nasluch_, reinterpret_cast<sockaddr*>(&adres), sizeof adres) != 0 ||
            ::listen(nasluch_, 16) != 0 || ::getsockname(nasluch_, reinterpret_cast<sockaddr*>(&adres), &dlugosc) != 0)
            std::abort();
        port_ = ntohs(adres.sin_port);
        std::thread([this] { akceptuj(); }).detach();  // lives as long as the process
    }

    quint16 port() const { return port_; }
    void ustaw(QByteArray odpowiedz) {
        std::lock_guard blokada(mutex_);
        odpowiedz_ = std::move(odpowiedz);
    }

private:
    void akceptuj() {
        for (;;) {
            const int g = ::accept4(nasluch_, nullptr, nullptr, SOCK_CLOEXEC);
            if (g < 0) continue;
            obsluz(g);
            ::close(g);
        }
    }

    // Reads the request head (at most 1 s), sends the answer, closes.
    void obsluz(int g) {
        QByteArray zadanie;
        while (!zadanie.contains("\r\n\r\n") && zadanie.size() < 65536) {
            pollfd p{g, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return;
            char bufor[4096];
            const ssize_t n = ::recv(g, bufor, sizeof bufor, 0);
            if (n <= 0) return;
            zadanie.append(bufor, n);
        }
        QByteArray odpowiedz;
        {
            std::lock_guard blokada(mutex_);
            odpowiedz = odpowiedz_;
        }
        const timeval limit{1, 0};
        ::setsockopt(g, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        for (qsizetype wyslane = 0; wyslane < odpowiedz.size();) {
            const ssize_t n = ::send(g, odpowiedz.constData() + wyslane, odpowiedz.size() - wyslane, MSG_NOSIGNAL);
            if (n <= 0) return;
            wyslane += n;
        }
        ::shutdown(g, SHUT_WR);
    }

    int nasluch_ = -1;
    quint16 port_ = 0;
    std::mutex mutex_;
    QByteArray odpowiedz_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t n) {
    static Serwer serwer;
    serwer.ustaw(QByteArray(reinterpret_cast<const char*>(dane), static_cast<qsizetype>(n)));
    const QString url = QStringLiteral("http://127.0.0.1:%1/stream").arg(serwer.port());
    const std::optional<Metadane> m = pobierz_metadane(url, nullptr, LimityIcy{500, 1000});
    const QByteArray* okno = m ? std::get_if<QByteArray>(&*m) : nullptr;
    if (okno && okno->size() > 255) std::abort();
    return 0;
}
