#include "blad.h"

#include "curl_util.h"

#include <QFileInfo>

Blad::Blad(const Konfiguracja& konfiguracja, int aktualny_, int internet_, int sprawdzaj, std::ostream& log)
    : k(konfiguracja),
      aktualny(aktualny_),
      internet(internet_),
      pliki{konfiguracja.plik_logo, konfiguracja.plik1},
      blad_text1{QStringLiteral("Nie ma błędów! Jest połaczenie z Internetem!"),
                 QStringLiteral("Brak Internetu!"),
                 QStringLiteral("Brak programu VideoLAN (VLC)! ") + konfiguracja.www10,
                 QStringLiteral("Nie połączony!"),
                 QStringLiteral("Serwer Radia nie działa!"),
                 QStringLiteral("Błąd programu!"),
                 QStringLiteral("Brak informacji!"),
                 QStringLiteral("Brak pliku graficznego!")},
      log_(log) {
    if (sprawdzaj != 0) sprawdz_pliki();
}

void Blad::aktualizuj(int numer) {
    aktualny = numer;
    // One whole UTF-8 line per record, flushed at once: standard output may
    // be a pipe or a file.
    const QByteArray linia = (QStringLiteral("Nowy błąd: %1 %2\n").arg(numer).arg(opis())).toUtf8();
    log_.write(linia.constData(), linia.size());
    log_.flush();
}

QString Blad::opis() const {
    const int indeks = (aktualny >= 0 && aktualny <= 7) ? aktualny : 3;
    return blad_text1.at(indeks);
}

bool Blad::sprawdz_pliki() {
    for (const QString& plik : pliki) {
        if (!QFileInfo::exists(plik)) {
            aktualizuj(7);
            return false;
        }
    }
    return true;
}

int Blad::jedna_proba(int czekaj) const {
    CurlEasy easy(curl_easy_init());
    if (!easy) return CURLE_FAILED_INIT;
    CURL* e = easy.get();
    const QByteArray adres = k.url_test.toUtf8();
    ustaw_opcje_wspolne(e);
    curl_easy_setopt(e, CURLOPT_URL, adres.constData());
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);  // HEAD
    // The limit bounds the whole request: lookup, connection, TLS handshake
    // and answer.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 1000L * czekaj);
    return curl_easy_perform(e);
}

bool Blad::czy_internet(int czekaj) {
    // A lost packet or a link that is just coming up should not put the
    // window in error mode: a failed try is repeated at once, each try a
    // fresh connection. Only the last outcome counts and is recorded, so a
    // probe writes one log line however many tries it took.
    int wynik = CURLE_FAILED_INIT;
    for (int proba = 0; proba < PROBY_SONDY; ++proba) {
        wynik = jedna_proba(czekaj);
        if (wynik == CURLE_OK) break;
    }
    // Any response, whatever its status, means the Internet answers.
    if (wynik == CURLE_OK) {
        internet = 1;
        aktualizuj(0);
        return true;
    }
    internet = 0;
    aktualizuj(kod_sondy(wynik));
    return false;
}

int Blad::kod_sondy(int curl_wynik) {
    // libcurl result                               -> class            -> code
    // COULDNT_RESOLVE_PROXY, COULDNT_RESOLVE_HOST,    connection failed   1
    //   COULDNT_CONNECT, SEND_ERROR, RECV_ERROR,      or broke down
    //   GOT_NOTHING, SSL_CONNECT_ERROR (the TLS
    //   handshake broke down)
    // WEIRD_SERVER_REPLY, HTTP2, HTTP2_STREAM,        HTTP error           1
    //   HTTP_RETURNED_ERROR, PARTIAL_FILE,
    //   UNSUPPORTED_PROTOCOL (for the http probe
    //   address: an answer that is not HTTP)
    // OPERATION_TIMEDOUT                              timed out            4
    // anything else (bad address, a certificate     other failure      100
    //   that does not verify, out of memory ...)
    switch (static_cast<CURLcode>(curl_wynik)) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP_RETURNED_ERROR:
        case CURLE_PARTIAL_FILE:
            return 1;
        case CURLE_OPERATION_TIMEDOUT:
            return 4;
        default:
            return 100;
    }
}
