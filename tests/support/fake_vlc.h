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

    VlcApi api() {
        auto* instancja = reinterpret_cast<libvlc_instance_t*>(0x10);
        auto* player = reinterpret_cast<libvlc_media_player_t*>(0x20);
        auto* media = reinterpret_cast<libvlc_media_t*>(0x30);
        VlcApi a;
        a.libvlc_new = [this, instancja](int argc, const char* const* argv) {
            std::string w = "new";
            for (int i = 0; i < argc; ++i) w += std::string(" ") + argv[i];
            wywolania.push_back(w);
            return bez_instancji ? nullptr : instancja;
        };
        a.libvlc_media_player_new = [this, player](libvlc_instance_t*) {
            wywolania.push_back("player_new");
            return bez_odtwarzacza ? nullptr : player;
        };
        a.libvlc_media_new_location = [this, media](libvlc_instance_t*, const char* mrl) {
            wywolania.push_back(std::string("media_new ") + mrl);
            return bez_mediow ? nullptr : media;
        };
        a.libvlc_media_player_set_media = [this](libvlc_media_player_t*, libvlc_media_t*) {
            wywolania.push_back("set_media");
        };
        a.libvlc_media_player_play = [this](libvlc_media_player_t*) {
            wywolania.push_back("play");
            if (zmienia_stan) stan = libvlc_Playing;
            return 0;
        };
        a.libvlc_media_player_stop = [this](libvlc_media_player_t*) {
            wywolania.push_back("stop");
            if (przy_stopie) przy_stopie();
            if (zmienia_stan) stan = libvlc_Stopped;
        };
        a.libvlc_audio_set_volume = [this](libvlc_media_player_t*, int v) {
            wywolania.push_back("volume " + std::to_string(v));
            return 0;
        };
        a.libvlc_media_player_get_state = [this](libvlc_media_player_t*) { return stan; };
        a.libvlc_media_player_get_time = [this](libvlc_media_player_t*) { return czas; };
        a.libvlc_media_get_stats = [this](libvlc_media_t*, libvlc_media_stats_t* s) {
            *s = {};
            s->i_read_bytes = bajty;
            return 1;
        };
        a.libvlc_log_set = [this](libvlc_instance_t*, libvlc_log_cb cb, void* dane) {
            log_cb = cb;
            log_dane = dane;
        };
        a.libvlc_log_unset = [this](libvlc_instance_t*) { log_cb = nullptr; };
        a.libvlc_log_get_context = [this](const libvlc_log_t*, const char** modul, const char** plik, unsigned* wiersz) {
            *modul = log_modul;
            *plik = nullptr;
            *wiersz = 0;
        };
        a.libvlc_log_get_object = [this](const libvlc_log_t*, const char** typ, const char** naglowek, uintptr_t* id) {
            *typ = log_typ;
            *naglowek = nullptr;
            *id = 0;
        };
        return a;
    }

    VlcLoader loader() {
        return [this] { return std::optional<VlcApi>(api()); };
    }
};
