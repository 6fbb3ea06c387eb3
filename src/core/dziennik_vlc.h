#pragma once

#include "vlc_api.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

// libVLC's log, taken over from its default printer: warnings and errors
// still reach standard error (a line, or a cycle of up to four lines, that
// repeats is written once), its debug chatter does not, and the errors
// that show a failed audio output are counted. libVLC stays Playing when
// the sound server goes away, its counters keep growing and no event
// fires: the log is the only place where that shows.
class DziennikVlc {
public:
    // Takes the instance's log; `api` must outlive the hand-back.
    void podlacz(const VlcApi& api, libvlc_instance_t* instancja);
    // Gives the log back; waits for a line being written on another thread.
    void odlacz();
    ~DziennikVlc() { odlacz(); }

    // How many audio output failures libVLC has logged so far. Read on any
    // thread; grows on libVLC's.
    unsigned awarie_dzwieku() const { return awarie_dzwieku_.load(std::memory_order_relaxed); }

    // One line of the log: `typ` is the kind of object that wrote it
    // ("audio output", "decoder", ...), `modul` the module.
    void wpis(int poziom, std::string_view modul, std::string_view typ, std::string_view tekst);

    // An error that says the audio output failed: any error of an audio
    // output, or the decoder's when it cannot make one.
    static bool czy_awaria_dzwieku(int poziom, std::string_view typ, std::string_view tekst);

    // Writes a line to standard error; a reader that has gone loses it.
    static void napisz_bez_sigpipe(const std::string& linia);

private:

    // libVLC's callback; runs on libVLC's threads.
    static void przyjmij(void* dane, int poziom, const libvlc_log_t* kontekst, const char* format, va_list argumenty);

    // Whether `linia` is new, not a repeat of the fold going on; called under `powtorki_mutex_`.
    bool czy_nowa(const std::string& linia);

    const VlcApi* api_ = nullptr;
    libvlc_instance_t* instancja_ = nullptr;
    std::atomic<unsigned> awarie_dzwieku_{0};
    // The repeat filter: the lines seen since the last fold ended, the
    // newest four of them in a ring, and the length of the cycle being
    // folded, 0 while none is.
    static constexpr std::size_t kNajdluzszyCykl = 4;
    std::mutex powtorki_mutex_;
    std::array<std::string, kNajdluzszyCykl> ostatnie_;
    std::size_t ile_ostatnich_ = 0;
    std::size_t cykl_ = 0;
};
