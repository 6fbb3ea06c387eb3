#include "icy.h"

#include "curl_util.h"

#include <QList>
#include <QStringDecoder>

#include <cctype>
#include <charconv>

namespace {

constexpr qsizetype kOknoMetadanych = 255;

struct CurlMultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// What the callbacks learn while the response streams in.
struct Wymiana {
    QList<QByteArray> naglowki;  // header lines of the latest response
    bool zdecydowano = false;    // the response head has been judged
    bool z_metadanymi = false;   // a 2xx answer with a usable icy-metaint
    long long do_pominiecia = 0; // audio bytes still to discard
    QByteArray okno;             // the metadata window collected so far
    CURL* easy = nullptr;

    void zdecyduj() {
        zdecydowano = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return;
        // The first icy-metaint of the response counts, whatever its letter case.
        for (const QByteArray& linia : naglowki) {
            const qsizetype dwukropek = linia.indexOf(':');
            if (dwukropek < 0 || linia.left(dwukropek).trimmed().toLower() != "icy-metaint") continue;
            const std::optional<long long> n = parsuj_metaint(linia.mid(dwukropek + 1));
            z_metadanymi = n && *n >= 0;
            do_pominiecia = n.value_or(0);
            return;
        }
    }
};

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

std::optional<QByteArray> pobierz_okno_metadanych(const QString& url, Przerwanie* przerwanie, LimityIcy limity) {
    std::optional<Przerwanie> wlasne;
    Przerwanie& p = przerwanie ? *przerwanie : wlasne.emplace();
    if (p.czy_przerwane()) return std::nullopt;

    CurlEasy easy(curl_easy_init());
    if (!easy) return std::nullopt;
    Wymiana w;
    w.easy = easy.get();
    CurlSlist naglowki(curl_slist_append(nullptr, "Icy-MetaData: 1"));
    // SHOUTcast-style servers answer "ICY 200 OK" instead of an HTTP status
    // line; libcurl takes a line that starts with the alias as a 200, so the
    // alias carries the status and other ICY answers stay failures.
    CurlSlist aliasy(curl_slist_append(nullptr, "ICY 200"));
    CURL* e = easy.get();
    const QByteArray adres = url.toUtf8();
    curl_easy_setopt(e, CURLOPT_URL, adres.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, naglowki.get());
    curl_easy_setopt(e, CURLOPT_HTTP200ALIASES, aliasy.get());
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limity.polaczenie_ms);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limity.calosc_ms);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A request cut short during a slow name lookup must not wait for it.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, naglowek);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &w);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, tresc);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &w);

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
    if (!skonczone || p.czy_przerwane()) return std::nullopt;

    const bool okno_pelne = wynik == CURLE_WRITE_ERROR && w.okno.size() == kOknoMetadanych;
    if (wynik != CURLE_OK && !okno_pelne) {
        // A response head that was judged but offered no metadata ends here too.
        return std::nullopt;
    }
    if (!w.zdecydowano) w.zdecyduj();  // a response without a body
    if (!w.z_metadanymi) return std::nullopt;
    return w.okno;
}
