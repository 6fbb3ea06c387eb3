#include "dziennik_vlc.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

void DziennikVlc::podlacz(const VlcApi& api, libvlc_instance_t* instancja) {
    api_ = &api;
    instancja_ = instancja;
    api.libvlc_log_set(instancja, &DziennikVlc::przyjmij, this);
}

void DziennikVlc::odlacz() {
    if (instancja_ == nullptr) return;
    api_->libvlc_log_unset(instancja_);
    instancja_ = nullptr;
}

void DziennikVlc::przyjmij(void* dane, int poziom, const libvlc_log_t* kontekst, const char* format,
                           va_list argumenty) {
    if (poziom < LIBVLC_WARNING) return;  // debug chatter and notices: not even formatted
    auto* dziennik = static_cast<DziennikVlc*>(dane);
    char tekst[1024];
    std::vsnprintf(tekst, sizeof tekst, format, argumenty);
    const char* modul = nullptr;
    const char* plik = nullptr;
    unsigned wiersz = 0;
    dziennik->api_->libvlc_log_get_context(kontekst, &modul, &plik, &wiersz);
    const char* typ = nullptr;
    const char* naglowek = nullptr;
    uintptr_t id = 0;
    dziennik->api_->libvlc_log_get_object(kontekst, &typ, &naglowek, &id);
    dziennik->wpis(poziom, modul ? modul : "", typ ? typ : "", tekst);
}

void DziennikVlc::wpis(int poziom, std::string_view modul, std::string_view typ, std::string_view tekst) {
    if (poziom < LIBVLC_WARNING) return;
    if (czy_awaria_dzwieku(poziom, typ, tekst)) awarie_dzwieku_.fetch_add(1, std::memory_order_relaxed);
    // The form of libVLC's own printer: "vlcpulse audio output error: ...".
    std::string linia;
    linia.append(modul).append(" ").append(typ).append(poziom >= LIBVLC_ERROR ? " error: " : " warning: ");
    linia.append(tekst);
    if (linia.empty() || linia.back() != '\n') linia.push_back('\n');
    // An audio output whose server is gone fails every write, dozens of
    // times a second: the same line, or the same few lines in turn (ALSA
    // writes three), again and again. The flood is written once.
    const std::lock_guard<std::mutex> blokada(powtorki_mutex_);
    if (czy_nowa(linia)) napisz_bez_sigpipe(linia);
}

// A line that repeats the one seen k lines before (k = 1 to 4) begins a
// fold of a cycle of k lines: the cycle has been written once, and while
// every line repeats the one a cycle before, none is written. Any other
// line is new and written. One that ends a fold is the first of the lines
// seen, so that the cycle before it counts no more: a flood of one line,
// another line, then the first again, is three lines written. At most four
// comparisons a line, no allocation once the ring's strings have grown.
bool DziennikVlc::czy_nowa(const std::string& linia) {
    const auto przed = [this](std::size_t k) -> const std::string& {
        return ostatnie_[(ile_ostatnich_ - k) % kNajdluzszyCykl];
    };
    bool powtorka = false;
    if (cykl_ != 0) {
        powtorka = linia == przed(cykl_);
        if (!powtorka) cykl_ = ile_ostatnich_ = 0;
    } else {
        for (std::size_t k = 1; k <= std::min(ile_ostatnich_, kNajdluzszyCykl) && !powtorka; ++k) {
            powtorka = linia == przed(k);
            if (powtorka) cykl_ = k;
        }
    }
    ostatnie_[ile_ostatnich_ % kNajdluzszyCykl] = linia;
    ++ile_ostatnich_;
    return !powtorka;
}

// Standard error may be a pipe whose reader has gone (a terminal's pipeline
// ended, a log collector restarted): a write there raises SIGPIPE, which
// would end the player at the next line of libVLC's, and a failing audio
// output writes many. The signal is held back on this thread for the write
// and the one it raised taken off; the line is lost, the player plays on.
void DziennikVlc::napisz_bez_sigpipe(const std::string& linia) {
    sigset_t pipe_set, stary;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t oczekujace;
    sigpending(&oczekujace);
    const bool juz_czekal = sigismember(&oczekujace, SIGPIPE) == 1;  // not ours to take
    pthread_sigmask(SIG_BLOCK, &pipe_set, &stary);
    std::fputs(linia.c_str(), stderr);
    std::fflush(stderr);
    if (!juz_czekal) {
        const timespec od_razu{};
        while (sigtimedwait(&pipe_set, nullptr, &od_razu) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &stary, nullptr);
}

bool DziennikVlc::czy_awaria_dzwieku(int poziom, std::string_view typ, std::string_view tekst) {
    if (poziom < LIBVLC_ERROR) return false;
    return typ == "audio output" || tekst.starts_with("failed to create audio output");
}
