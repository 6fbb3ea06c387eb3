#include "icy.h"

#include "curl_util.h"
#include "marquee.h"
#include "ogg.h"

#include <QList>
#include <QStringDecoder>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

namespace {

constexpr qsizetype kOknoMetadanych = 255;
// As many as libVLC follows when it opens the same address.
constexpr int kMaksPrzekierowan = 4;
// How long the trust store read for the first https request is kept for the
// next ones (in the multi handle of a Przerwanie).
constexpr long kPamiecCaSekundy = 3600;

// A stream server pushes its burst of recent audio (64 KB on Icecast) into
// a new connection at once, and all that its kernel takes counts as sent,
// though the request reads only icy-metaint + 255 bytes and hangs up. What
// the server can put on the connection beyond what is read is the receive
// window plus its own send buffer, and the reader keeps both small: the
// window through a small receive buffer (the kernel doubles the value
// given), the server's send buffer through a small segment size, from which
// the server's kernel sizes it. Both are agreed in the handshake, so they are
// set before the connection is made. A smaller window costs round trips on a
// long link: these sizes keep the request within about twice its time with
// the system's defaults there.
constexpr int kBuforOdbioru = 4096;
constexpr int kRozmiarSegmentu = 320;
// When the metadata window lies far behind the head, the burst is a small
// part of what has to be read anyway: the receive window opens to the widest
// one that needs no window scaling (left off by the small buffer).
constexpr long long kDalekieOkno = 256 * 1024;
constexpr int kSzerokiBufor = 256 * 1024;
constexpr int kSzerokieOkno = 65535;

struct CurlMultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// What the callbacks learn while the response streams in.
struct Wymiana {
    QList<QByteArray> naglowki;  // header lines of the latest response
    long status = 0;             // its status code, once judged
    bool zdecydowano = false;    // the response head has been judged
    bool z_metadanymi = false;   // a 2xx answer with a usable icy-metaint
    long long do_pominiecia = 0; // audio bytes still to discard
    QByteArray okno;             // the metadata window collected so far
    // A 2xx answer without icy-metaint is read as an Ogg stream, which
    // carries its title in the stream itself.
    std::optional<ogg::CzytnikOgg> ogg;
    CURL* easy = nullptr;
    // The last socket made for the connection (libcurl tells the
    // connection's own only after the transfer).
    curl_socket_t gniazdo = CURL_SOCKET_BAD;

    void zdecyduj() {
        zdecydowano = true;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return;
        const std::optional<QByteArray> metaint = wartosc("icy-metaint");
        if (!metaint) {
            ogg.emplace();
            return;
        }
        const std::optional<long long> n = parsuj_metaint(*metaint);
        z_metadanymi = n && *n >= 0;
        do_pominiecia = n.value_or(0);
        if (do_pominiecia > kDalekieOkno && to_gniazdo_polaczenia()) {
            ::setsockopt(gniazdo, SOL_SOCKET, SO_RCVBUF, &kSzerokiBufor, sizeof kSzerokiBufor);
            ::setsockopt(gniazdo, IPPROTO_TCP, TCP_WINDOW_CLAMP, &kSzerokieOkno, sizeof kSzerokieOkno);
        }
    }

    // The last socket made is the one the transfer runs on: an attempt that
    // lost a race to connect was closed, and its number may stand for
    // another socket by now, with another local port.
    bool to_gniazdo_polaczenia() const {
        long port = -1;
        sockaddr_storage adres{};
        socklen_t dlugosc = sizeof adres;
        if (gniazdo == CURL_SOCKET_BAD || curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &port) != CURLE_OK ||
            ::getsockname(gniazdo, reinterpret_cast<sockaddr*>(&adres), &dlugosc) != 0)
            return false;
        if (adres.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(adres).sin_port) == port;
        if (adres.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(adres).sin6_port) == port;
        return false;
    }

    // The value of the latest response's first header called `nazwa`
    // (lower case), whatever its letter case, white space around it removed.
    std::optional<QByteArray> wartosc(QByteArrayView nazwa) const {
        for (const QByteArray& linia : naglowki) {
            const qsizetype dwukropek = linia.indexOf(':');
            if (dwukropek >= 0 && linia.left(dwukropek).trimmed().toLower() == nazwa)
                return linia.mid(dwukropek + 1).trimmed();
        }
        return std::nullopt;
    }
};

int nowe_gniazdo(void* ud, curl_socket_t gniazdo, curlsocktype rodzaj) {
    if (rodzaj != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
    ::setsockopt(gniazdo, SOL_SOCKET, SO_RCVBUF, &kBuforOdbioru, sizeof kBuforOdbioru);
    ::setsockopt(gniazdo, IPPROTO_TCP, TCP_MAXSEG, &kRozmiarSegmentu, sizeof kRozmiarSegmentu);
    static_cast<Wymiana*>(ud)->gniazdo = gniazdo;
    return CURL_SOCKOPT_OK;
}

size_t naglowek(char* dane, size_t rozmiar, size_t n, void* ud) {
    auto* w = static_cast<Wymiana*>(ud);
    const QByteArray linia(dane, static_cast<qsizetype>(rozmiar * n));
    // A new status line starts a new response (after a redirect): forget the
    // headers of the one before.
    if (linia.startsWith("HTTP/") || linia.startsWith("ICY ")) w->naglowki.clear();
    w->naglowki.append(linia);
    return rozmiar * n;
}

size_t tresc(char* dane, size_t rozmiar, size_t n, void* ud) {
    auto* w = static_cast<Wymiana*>(ud);
    if (!w->zdecydowano) w->zdecyduj();
    // An Ogg stream is read up to its comment (or given up at its first byte
    // when it is none), then dropped like an ICY one.
    if (w->ogg) return w->ogg->dodaj(QByteArrayView(dane, static_cast<qsizetype>(rozmiar * n))) ? rozmiar * n : 0;
    if (!w->z_metadanymi) return 0;  // drops the connection: nothing to read
    qsizetype dlugosc = static_cast<qsizetype>(rozmiar * n);
    // Audio before the first metadata block is discarded as it arrives; it
    // is never buffered, however large icy-metaint is.
    const qsizetype pomijane = static_cast<qsizetype>(std::min<long long>(w->do_pominiecia, dlugosc));
    w->do_pominiecia -= pomijane;
    dane += pomijane;
    dlugosc -= pomijane;
    const qsizetype brakuje = kOknoMetadanych - w->okno.size();
    w->okno.append(dane, std::min(brakuje, dlugosc));
    // Once the window is full the connection is dropped at once.
    return w->okno.size() == kOknoMetadanych ? 0 : rozmiar * n;
}

}  // namespace

Przerwanie::Przerwanie() : multi_(curl_multi_init()) {}

Przerwanie::~Przerwanie() { curl_multi_cleanup(static_cast<CURLM*>(multi_)); }

void Przerwanie::przerwij() {
    przerwane_ = true;
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void Przerwanie::wznow() { przerwane_ = false; }

std::optional<long long> parsuj_metaint(const QByteArray& wartosc) {
    QByteArray t = wartosc.trimmed();
    // from_chars reads a minus but no plus: drop one plus that stands before a digit.
    if (t.size() > 1 && t[0] == '+' && std::isdigit(static_cast<unsigned char>(t[1]))) t.remove(0, 1);
    long long n = 0;
    const auto [koniec, blad] = std::from_chars(t.constData(), t.constData() + t.size(), n);
    if (blad != std::errc() || koniec != t.constData() + t.size()) return std::nullopt;
    return n;
}

QString dekoduj_tytul(const QByteArray& bajty) {
    // A byte-order mark is a character of the title like any other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString tekst = utf8.decode(bajty);
    if (!utf8.hasError()) return tekst;
    // Polish stations still send Windows-1250.
    QStringDecoder cp1250("windows-1250");
    if (!cp1250.isValid()) return tekst;
    return cp1250.decode(bajty);
}

namespace {

using Zegar = std::chrono::steady_clock;

bool jest_przekierowaniem(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How one exchange ended: what it read, nothing, or a redirect to follow.
struct Krok {
    std::optional<Metadane> metadane;
    std::optional<QByteArray> dokad;  // Location, as the server sent it
};

// One request on a new connection, without following redirects.
Krok wymiana(const QByteArray& adres, Przerwanie& p, long polaczenie_ms, long calosc_ms) {
    CurlEasy easy(curl_easy_init());
    if (!easy) return {};
    Wymiana w;
    w.easy = easy.get();
    CurlSlist naglowki(curl_slist_append(nullptr, "Icy-MetaData: 1"));
    // SHOUTcast-style servers answer "ICY 200 OK" instead of an HTTP status
    // line; libcurl takes a line that starts with the alias as a 200, so the
    // alias carries the status and other ICY answers stay failures.
    CurlSlist aliasy(curl_slist_append(nullptr, "ICY 200"));
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, adres.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, naglowki.get());
    curl_easy_setopt(e, CURLOPT_HTTP200ALIASES, aliasy.get());
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // Redirects are followed by the caller, one hop at a time, so that each
    // target is checked before anything is sent to it.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    ustaw_opcje_wspolne(e);
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, kPamiecCaSekundy);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, polaczenie_ms);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, calosc_ms);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, naglowek);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &w);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, tresc);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &w);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, nowe_gniazdo);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &w);

    // Run through a multi handle so that another thread can wake the wait
    // and end the request at once.
    auto* multi = static_cast<CURLM*>(p.multi());
    curl_multi_add_handle(multi, e);
    CURLcode wynik = CURLE_OK;
    for (int biegnie = 1; biegnie > 0 && !p.czy_przerwane();) {
        if (curl_multi_perform(multi, &biegnie) != CURLM_OK) break;
        if (biegnie > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int w_kolejce = 0;
    bool skonczone = false;
    while (CURLMsg* msg = curl_multi_info_read(multi, &w_kolejce)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
            wynik = msg->data.result;
            skonczone = true;
        }
    }
    curl_multi_remove_handle(multi, e);
    if (!skonczone || p.czy_przerwane()) return {};

    const bool okno_pelne = wynik == CURLE_WRITE_ERROR && w.okno.size() == kOknoMetadanych;
    // A judged head whose body was refused (not a 2xx, or no metadata).
    const bool glowa_odrzucona = wynik == CURLE_WRITE_ERROR && w.zdecydowano && !w.z_metadanymi;
    if (wynik != CURLE_OK && !okno_pelne && !glowa_odrzucona) return {};
    if (!w.zdecydowano) w.zdecyduj();  // a response without a body
    if (jest_przekierowaniem(w.status)) return {std::nullopt, w.wartosc("location")};
    if (w.ogg && w.ogg->tytul()) return {Metadane(*w.ogg->tytul()), std::nullopt};
    if (!w.z_metadanymi) return {};
    return {Metadane(w.okno), std::nullopt};
}

// The scheme of `u`, lower case, or nothing when it has none.
QByteArray schemat(CURLU* u) {
    char* s = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &s, 0) != CURLUE_OK) return {};
    const CurlTekst tekst(s);
    return QByteArray(s).toLower();
}

}  // namespace

std::optional<Metadane> pobierz_metadane(const QString& url, Przerwanie* przerwanie, LimityIcy limity) {
    std::optional<Przerwanie> wlasne;
    Przerwanie& p = przerwanie ? *przerwanie : wlasne.emplace();
    if (p.czy_przerwane()) return std::nullopt;

    const Zegar::time_point koniec = Zegar::now() + std::chrono::milliseconds(limity.calosc_ms);
    CurlUrl adres(curl_url());
    if (!adres || curl_url_set(adres.get(), CURLUPART_URL, url.toUtf8().constData(), CURLU_GUESS_SCHEME) != CURLUE_OK)
        return std::nullopt;
    bool bylo_https = false;
    for (int przekierowania = 0;; ++przekierowania) {
        // Only http and https; once the chain has reached https it never
        // goes back to plain http.
        const QByteArray s = schemat(adres.get());
        if (s == "https") bylo_https = true;
        else if (s != "http" || bylo_https) return std::nullopt;

        // One limit for the whole chain; each hop gets what is left of it.
        const long zostalo = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(koniec - Zegar::now()).count());
        if (zostalo <= 0) return std::nullopt;
        char* tekst = nullptr;
        if (curl_url_get(adres.get(), CURLUPART_URL, &tekst, 0) != CURLUE_OK) return std::nullopt;
        const CurlTekst biezacy(tekst);

        Krok krok = wymiana(QByteArray(biezacy.get()), p, std::min(limity.polaczenie_ms, zostalo), zostalo);
        if (!krok.dokad) return krok.metadane;
        if (przekierowania == kMaksPrzekierowan || krok.dokad->isEmpty()) return std::nullopt;
        // A relative Location is resolved against the address just asked.
        if (curl_url_set(adres.get(), CURLUPART_URL, krok.dokad->constData(),
                         CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
            return std::nullopt;
    }
}

QRegularExpression wzor_tytulu() {
    return QRegularExpression(QStringLiteral(R"(StreamTitle=\\*(?P<title>'.*?'[ \t\r\n]*|[^;]*);)"),
                              QRegularExpression::DotMatchesEverythingOption);
}

QString odczytaj_tytul(const QByteArray& okno, const QRegularExpression& wzor) {
    // The pattern works on bytes: Latin-1 maps each byte to one character, so
    // positions in the match are byte positions in the window.
    const QRegularExpressionMatch m = wzor.match(QString::fromLatin1(okno));
    if (!m.hasMatch()) return {};
    const QByteArray bajty = okno.mid(m.capturedStart(u"title"), m.capturedLength(u"title"));
    QString tytul = dekoduj_tytul(bajty).trimmed();
    tytul.remove(QLatin1Char('\\'));
    // Drop the first and the last character (the quotes of a well-formed
    // field), counted in code points; nothing else is lost.
    const int n = marquee::dlugosc(tytul);
    if (n < 2) return {};
    return marquee::fragment(tytul, 1, n - 2);
}

std::optional<QByteArray> pobierz_okno_metadanych(const QString& url, Przerwanie* przerwanie, LimityIcy limity) {
    std::optional<Metadane> m = pobierz_metadane(url, przerwanie, limity);
    if (!m || !std::holds_alternative<QByteArray>(*m)) return std::nullopt;
    return std::get<QByteArray>(std::move(*m));
}

std::optional<QString> pobierz_tytul(const QString& url, const QRegularExpression& wzor, Przerwanie* przerwanie,
                                     LimityIcy limity) {
    const std::optional<Metadane> m = pobierz_metadane(url, przerwanie, limity);
    if (!m) return std::nullopt;
    if (const QString* tytul = std::get_if<QString>(&*m)) return *tytul;
    return odczytaj_tytul(std::get<QByteArray>(*m), wzor);
}
