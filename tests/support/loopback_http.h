#pragma once

#include <string>
#include <thread>

// A one-purpose HTTP server on 127.0.0.1: answers every request with a fixed
// reply, or accepts and never answers when the reply is empty.
class LoopbackHttp {
public:
    explicit LoopbackHttp(std::string odpowiedz);
    ~LoopbackHttp();
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // A port on 127.0.0.1 that nothing listens on.
    static int wolny_port();

private:
    void obsluz();
    std::string odpowiedz_;
    int gniazdo_ = -1;
    int port_ = 0;
    int budzik_[2] = {-1, -1};
    std::thread watek_;
};
