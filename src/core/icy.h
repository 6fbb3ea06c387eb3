#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <optional>
#include <variant>

// Lets another thread cut a running title request short at once.
class Przerwanie {
public:
    Przerwanie();
    ~Przerwanie();
    Przerwanie(const Przerwanie&) = delete;
    Przerwanie& operator=(const Przerwanie&) = delete;

    void przerwij();  // safe from any thread
    void wznow();     // clears the flag for the next request
    bool czy_przerwane() const { return przerwane_.load(); }
    void* multi() const { return multi_; }

private:
    void* multi_;  // CURLM*, kept opaque so that users need no curl header
    std::atomic<bool> przerwane_{false};
};

// Request limits of the title reader.
struct LimityIcy {
    long polaczenie_ms = 3000;
    long calosc_ms = 5000;
};

// What a title request read: the metadata window of an ICY answer, or the
// title in the comment header of an Ogg stream (see ogg::CzytnikOgg).
using Metadane = std::variant<QByteArray, QString>;

// One title request: GET `url` with "Icy-MetaData: 1" on a new connection.
// An answer with icy-metaint: skip the first icy-metaint bytes of the body
// and return the 255 that follow (fewer when the body ends). An answer
// without it: read the body as an Ogg stream up to its first comment header
// (at most ogg::kLimitBajtow bytes) and return its title. Then the
// connection is dropped. Nothing when the server offers neither, or the
// request fails, times out, is cut short or is not a 2xx.
// http and https; certificates are checked against the system's trust
// store, host name included. Up to 4 redirects are followed, each on a new
// connection: http to https, but never https back to http nor to any other
// scheme. The whole-exchange limit covers the whole chain.
std::optional<Metadane> pobierz_metadane(const QString& url, Przerwanie* przerwanie = nullptr, LimityIcy limity = {});

// The same request for an ICY metadata window alone: nothing for an Ogg stream.
std::optional<QByteArray> pobierz_okno_metadanych(const QString& url, Przerwanie* przerwanie = nullptr,
                                                  LimityIcy limity = {});

// The icy-metaint header's value: optional sign and decimal digits, white
// space around them ignored. Nothing when it is not such a number or does
// not fit.
std::optional<long long> parsuj_metaint(const QByteArray& wartosc);

// Title bytes as text: UTF-8 when valid, otherwise Windows-1250.
QString dekoduj_tytul(const QByteArray& bajty);

// The pattern of the title field in a metadata window. A value that opens
// with a quote runs to the first quote followed by ';' (white space between
// them allowed), so a ';' inside the title is kept, and the title ends
// there whatever field follows; any other value, or a quoted one whose
// closing quote is not in the window, runs to the first ';'.
QRegularExpression wzor_tytulu();

// The title in a metadata window, found with `wzor` (see wzor_tytulu):
// decoded, trimmed, backslashes removed and the first and last characters
// (the quotes) dropped. Empty when there is no title field.
QString odczytaj_tytul(const QByteArray& okno, const QRegularExpression& wzor);

// One title request (pobierz_metadane), an ICY window read with `wzor`:
// nothing when the server offers no metadata or cannot be read, otherwise
// the title or the empty text.
std::optional<QString> pobierz_tytul(const QString& url, const QRegularExpression& wzor,
                                     Przerwanie* przerwanie = nullptr, LimityIcy limity = {});
