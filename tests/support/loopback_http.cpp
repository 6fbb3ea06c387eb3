/*
 * Runs a one-thread TCP server on loopback that sends the same stored reply to one client at a
 * time. The constructor opens the listening socket before it starts the thread, so the port is
 * known as soon as construction ends. The thread sleeps in poll on the listener and on a pipe, and
 * the destructor ends that sleep by writing a byte to the pipe.
 */
#include "loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

int nasluch(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(s, 8);
    // The address still holds port 0 here, so the port the kernel picked has to be read back.
    socklen_t dl = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &dl);
    port = ntohs(a.sin_port);
    return s;
}

}  // namespace

LoopbackHttp::LoopbackHttp(std::string odpowiedz) : odpowiedz_(std::move(odpowiedz)) {
    gniazdo_ = nasluch(port_);
    if (::pipe(budzik_) != 0) budzik_[0] = budzik_[1] = -1;
    watek_ = std::thread([this] { obsluz(); });
}

LoopbackHttp::~LoopbackHttp() {
    (void)!::write(budzik_[1], "x", 1);
    // The thread uses these descriptors until it ends, so they are closed after the join.
    watek_.join();
    ::close(gniazdo_);
    ::close(budzik_[0]);
    ::close(budzik_[1]);
}

int LoopbackHttp::wolny_port() {
    int port = 0;
    ::close(nasluch(port));
    return port;
}

void LoopbackHttp::obsluz() {
    std::vector<int> klienci;
    for (;;) {
        pollfd p[2] = {{gniazdo_, POLLIN, 0}, {budzik_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) break;
        const int k = ::accept(gniazdo_, nullptr, nullptr);
        if (k < 0) continue;
        klienci.push_back(k);  // held open until the server ends
        if (odpowiedz_.empty()) continue;
        std::string zadanie;
        char bufor[1024];
        // The blank line that ends the headers may be split between two reads, so the whole text
        // so far is searched.
        while (zadanie.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(k, bufor, sizeof bufor);
            if (n <= 0) break;
            zadanie.append(bufor, static_cast<size_t>(n));
        }
        (void)!::write(k, odpowiedz_.data(), odpowiedz_.size());
        ::shutdown(k, SHUT_WR);
    }
    for (int k : klienci) ::close(k);
}
