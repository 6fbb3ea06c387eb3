#pragma once

// A scripted HTTP/ICY stream server on 127.0.0.1 (ephemeral port) for the
// title reader's tests. Every accepted connection reads one request and is
// answered from the script: status line, header lines and a body made of
// pieces, audio produced on the fly (so a stream may run for ever without
// memory behind it) or fixed bytes such as a metadata block.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <mutex>
#include <thread>
#include <vector>

// One piece of a response body: `audio` filler bytes (-1: for ever), then `bajty`.
struct Kawalek {
    long long audio = 0;
    QByteArray bajty;
};

struct Odpowiedz {
    enum class Tryb {
        Normalnie,  // the whole answer at full speed
        Milczy,     // accepts and reads the request, then never answers
        Kropla,     // the whole answer, status line first, one byte per second
        Zrywa,      // reads the request, then resets the connection (RST) without a word
    };
    Tryb tryb = Tryb::Normalnie;
    int zwloka_ms = 0;  // silence after the request, before the answer starts
    QByteArray status = "HTTP/1.0 200 OK";
    QList<QByteArray> naglowki;  // "Name: value", without line ends
    QList<Kawalek> tresc;        // the body; the connection is closed after it
    int chunked = 0;             // > 0: Transfer-Encoding: chunked, chunks of this many bytes
    bool utrzymuj = false;       // keep the connection for more requests (give a Content-Length)
    bool zerwij = false;         // end with a reset (RST) instead of an orderly close
    // Audio filler, repeated; continuous across the pieces of one body.
    QByteArray wypelnienie = QByteArray("\xff\xfb\x90\x64\x00\x01\x02\x03", 8);
};

inline void PrintTo(Odpowiedz::Tryb t, std::ostream* os) {
    *os << (t == Odpowiedz::Tryb::Milczy   ? "Milczy"
            : t == Odpowiedz::Tryb::Kropla ? "Kropla"
            : t == Odpowiedz::Tryb::Zrywa  ? "Zrywa"
                                           : "Normalnie");
}

struct Zadanie {
    QByteArray sciezka;          // request target, e.g. "/stream"
    QList<QByteArray> naglowki;  // header lines as received, without line ends
    bool ma_naglowek(const QByteArray& linia) const;  // letter case of the name ignored
};

// Metadata block as a stream carries it: length byte (in 16-byte units),
// then `tekst` padded with NUL bytes.
QByteArray blok_metadanych(const QByteArray& tekst);

// The usual station: "icy-metaint: metaint", `metaint` audio bytes, `blok`,
// then audio for ever.
Odpowiedz stacja(long long metaint, const QByteArray& blok);

// A port on 127.0.0.1 that nothing listens on.
int wolny_port();

class FakeIcyServer {
public:
    using Skrypt = std::function<Odpowiedz(const Zadanie&)>;

    explicit FakeIcyServer(Skrypt skrypt);
    explicit FakeIcyServer(Odpowiedz zawsze);
    ~FakeIcyServer();
    FakeIcyServer(const FakeIcyServer&) = delete;
    FakeIcyServer& operator=(const FakeIcyServer&) = delete;

    quint16 port() const { return port_; }
    QString url(const QString& sciezka = QStringLiteral("/stream")) const;

    // What the server saw so far.
    int polaczenia() const;                  // connections accepted
    std::vector<Zadanie> zadania() const;    // requests read, in order
    long long wyslane(int polaczenie) const; // body bytes the kernel took on that connection
    // Bytes the client's kernel acknowledged on that connection (the head
    // included), once it is over: all that reached the client's buffers.
    long long przyjete(int polaczenie) const;
    bool zakonczone(int polaczenie) const;   // that connection is over (closed by either side)
    // Waits up to `ms` until `n` connections were accepted and all of them are over.
    bool czekaj_na_koniec(int n, int ms) const;
    // Waits up to `ms` until `n` connections were accepted.
    bool czekaj_na_polaczenia(int n, int ms) const;

private:
    struct Polaczenie {
        std::atomic<long long> wyslane{0};
        std::atomic<long long> przyjete{0};
        std::atomic<bool> koniec{false};
        std::thread watek;
    };

    void akceptuj();
    void obsluz(int gniazdo, Polaczenie& stan);
    bool odpowiedz(int gniazdo, Polaczenie& stan);  // one request; true: the connection stays
    bool wyslij(int gniazdo, const char* dane, size_t n);
    bool czekaj_sekunde(int gniazdo);

    Skrypt skrypt_;
    int nasluch_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Polaczenie>> polaczenia_;  // guarded by mutex_
    std::vector<Zadanie> zadania_;                         // guarded by mutex_
    std::thread watek_;
};

// stunnel4, a real TLS terminator, in front of local plain servers: each
// service takes TLS on a 127.0.0.1 port of its own with the given
// certificate and passes the plain bytes on to its target port.
class TunelTls {
public:
    struct Usluga {
        QString certyfikat;  // PEM files
        QString klucz;
        quint16 cel;         // plain server behind it
    };

    // Throws when stunnel4 cannot be started or does not listen within 10 s.
    explicit TunelTls(const std::vector<Usluga>& uslugi);
    ~TunelTls();
    TunelTls(const TunelTls&) = delete;
    TunelTls& operator=(const TunelTls&) = delete;

    quint16 port(size_t usluga) const { return porty_.at(usluga); }

private:
    int pid_ = -1;
    QString katalog_;
    std::vector<quint16> porty_;
};

// The directory of the test certificates (made by tests/icy/z_testowym_ca.sh
// or tests/tls/probe.sh), or empty when the program was started without them.
QString katalog_tls();
