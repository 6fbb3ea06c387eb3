#pragma once

#include <curl/curl.h>

#include <memory>

// What every request of the program sets: the program's name and version
// as its User-Agent, http and https only, the certificate checked against
// the system's trust store with the host name, and a name lookup that never
// holds the caller past its time limits.
void ustaw_opcje_wspolne(CURL* e);

// Owning handles for libcurl objects.
struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFreeDeleter {
    void operator()(char* s) const { curl_free(s); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlTekst = std::unique_ptr<char, CurlFreeDeleter>;
