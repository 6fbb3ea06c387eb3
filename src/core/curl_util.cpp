#include "curl_util.h"

#include "build_settings.h"

void ustaw_opcje_wspolne(CURL* e) {
    // The station sees who asks: the same product token as the stream's own
    // requests (Konfiguracja::agent, which libVLC is given).
    curl_easy_setopt(e, CURLOPT_USERAGENT, RADIO_AGENT);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl's defaults, spelt out: the certificate must chain to the
    // system's trust store and name the host.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Where the system has a bundle file, that file alone, without the hashed
    // directory beside it: the same certificates, and libcurl keeps a store
    // read from a file alone for the next requests of a multi handle.
    char* pakiet = nullptr;
    curl_easy_getinfo(e, CURLINFO_CAINFO, &pakiet);
    if (pakiet && *pakiet) curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    // No signals for time limits: the requests run beside other threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A request that ends during a slow name lookup does not wait for it.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
}
