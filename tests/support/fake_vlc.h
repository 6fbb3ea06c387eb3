#pragma once

#include "vlc_api.h"

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

namespace fake_vlc_detail {
// libVLC hands its log callback a va_list: only a variadic call makes one.
inline void wyslij(libvlc_log_cb cb, void* dane, int poziom, const libvlc_log_t* kontekst, const char* format, ...) {
    va_list argumenty;
    va_start(argumenty, format);
    cb(dane, poziom, kontekst, format, argumenty);
    va_end(argumenty);
}
}  // namespace fake_vlc_detail

// A libVLC function table that records every call and plays nothing.
struct NagrywajacyVlc {
    std::vector<std::string> wywolania;
    bool bez_instancji = false;    // libvlc_new fails
    bool bez_mediow = false;       // libvlc_media_new_location fails
    bool bez_odtwarzacza = false;  // libvlc_media_player_new fails
    libvlc_state_t stan = libvlc_NothingSpecial;
    bool zmienia_stan = true;      // play and stop move the state (a live server)
    // What the input has read and the time played; a test moves them on as
    // a flowing stream would, or leaves them still.
    int bajty = 0;
    libvlc_time_t czas = 0;
    // The log callback the player set, and what the next line says of its
    // writer.
    std::function<void()> przy_stopie;  // runs inside libvlc_media_player_stop
    libvlc_log_cb log_cb = nullptr;
    void* log_dane = nullptr;
    const char* log_modul = "";
    const char* log_typ = "";

    // libVLC writes a line to its log, as one of its threads would.
    void loguj(int poziom, const char* typ, const char* modul, const char* tekst) {
        if (log_cb == nullptr) return;
        log_typ = typ;
        log_modul = modul;
        fake_vlc_detail::wyslij(log_cb, log_dane, poziom, reinterpret_cast<const libvlc_log_t*>(0x40), "%s", tekst);
    }

    // One recording stand-in for each entry point of RADIO_VLC_FUNCTIONS,
    // by its libVLC name; api() hands them over as the table.
    libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
        std::string w = "new";
        for (int i = 0; i < argc; ++i) w += std::string(" ") + argv[i];
        wywolania.push_back(w);
        return bez_instancji ? nullptr : reinterpret_cast<libvlc_instance_t*>(0x10);
    }
    libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t*) {
        wywolania.push_back("player_new");
        return bez_odtwarzacza ? nullptr : reinterpret_cast<libvlc_media_player_t*>(0x20);
    }
    libvlc_media_t* libvlc_media_new_location(libvlc_instance_t*, const char* mrl) {
        wywolania.push_back(std::string("media_new ") + mrl);
        return bez_mediow ? nullptr : reinterpret_cast<libvlc_media_t*>(0x30);
    }
    void libvlc_media_player_set_media(libvlc_media_player_t*, libvlc_media_t*) { wywolania.push_back("set_media"); }
    int libvlc_media_player_play(libvlc_media_player_t*) {
        wywolania.push_back("play");
        if (zmienia_stan) stan = libvlc_Playing;
        return 0;
    }
    void libvlc_media_player_stop(libvlc_media_player_t*) {
        wywolania.push_back("stop");
        if (przy_stopie) przy_stopie();
        if (zmienia_stan) stan = libvlc_Stopped;
    }
    int libvlc_audio_set_volume(libvlc_media_player_t*, int v) {
        wywolania.push_back("volume " + std::to_string(v));
        return 0;
    }
    libvlc_state_t libvlc_media_player_get_state(libvlc_media_player_t*) { return stan; }
    libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t*) { return czas; }
    int libvlc_media_get_stats(libvlc_media_t*, libvlc_media_stats_t* s) {
        *s = {};
        s->i_read_bytes = bajty;
        return 1;
    }
    void libvlc_log_set(libvlc_instance_t*, libvlc_log_cb cb, void* dane) {
        log_cb = cb;
        log_dane = dane;
    }
    void libvlc_log_unset(libvlc_instance_t*) { log_cb = nullptr; }
    void libvlc_log_get_context(const libvlc_log_t*, const char** modul, const char** plik, unsigned* wiersz) {
        *modul = log_modul;
        *plik = nullptr;
        *wiersz = 0;
    }
    void libvlc_log_get_object(const libvlc_log_t*, const char** typ, const char** naglowek, uintptr_t* id) {
        *typ = log_typ;
        *naglowek = nullptr;
        *id = 0;
    }

    // The table over the stand-ins: a name of the list without one here
    // does not compile.
    VlcApi api() {
        VlcApi a;
#define FAKE_VLC_POLE(name) \
    a.name = [this](auto... argumenty) { return this->name(argumenty...); };
        RADIO_VLC_FUNCTIONS(FAKE_VLC_POLE)
#undef FAKE_VLC_POLE
        return a;
    }

    VlcLoader loader() {
        return [this] { return std::optional<VlcApi>(api()); };
    }
};
