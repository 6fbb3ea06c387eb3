#pragma once

#include "vlc_api.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <functional>
#include <mutex>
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

// A libVLC function table that records every call and plays nothing. The
// player calls it on the playback's libVLC thread: a test reads what it
// recorded once that thread has caught up (Odtwarzanie::zaczekaj_na_vlc),
// or while a call waits at the gate.
struct NagrywajacyVlc {
    std::vector<std::string> wywolania;
    bool bez_instancji = false;    // libvlc_new fails
    bool bez_mediow = false;       // libvlc_media_new_location fails
    bool bez_odtwarzacza = false;  // libvlc_media_player_new fails
    bool bez_tozsamosci = false;   // an older libVLC: none of RADIO_VLC_OPTIONAL_FUNCTIONS
    // What libVLC's thread reads while the test moves it on: atomics.
    std::atomic<libvlc_state_t> stan{libvlc_NothingSpecial};
    std::atomic<bool> zmienia_stan{true};  // play and stop move the state (a live server)
    // What the input has read and the time played; a test moves them on as
    // a flowing stream would, or leaves them still.
    std::atomic<int> bajty{0};
    std::atomic<libvlc_time_t> czas{0};
    // The log callback the player set, and what the next line says of its
    // writer.
    std::function<void()> przy_stopie;  // runs inside libvlc_media_player_stop
    libvlc_log_cb log_cb = nullptr;
    void* log_dane = nullptr;
    const char* log_modul = "";
    const char* log_typ = "";

    // The gate: the next call of this kind ("stop", "play", "player_new",
    // "volume", ...) waits inside the fake, as a call into a frozen sound
    // server does, until the test opens it.
    void zamknij(const std::string& wywolanie) {
        const std::lock_guard<std::mutex> b(brama_mutex_);
        brama_ = wywolanie;
        w_bramie_ = false;
    }
    // Waits until a call stands at the closed gate.
    bool czeka_w_bramie(std::chrono::milliseconds ile = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> b(brama_mutex_);
        return brama_cv_.wait_for(b, ile, [this] { return w_bramie_; });
    }
    void otworz() {
        const std::lock_guard<std::mutex> b(brama_mutex_);
        brama_.clear();
        brama_cv_.notify_all();
    }

    // libVLC writes a line to its log, as one of its threads would.
    void loguj(int poziom, const char* typ, const char* modul, const char* tekst) {
        if (log_cb == nullptr) return;
        log_typ = typ;
        log_modul = modul;
        fake_vlc_detail::wyslij(log_cb, log_dane, poziom, reinterpret_cast<const libvlc_log_t*>(0x40), "%s", tekst);
    }

    // Records a call; at a closed gate for its kind, waits there.
    void zapisz(const std::string& w) {
        wywolania.push_back(w);
        std::unique_lock<std::mutex> b(brama_mutex_);
        if (brama_.empty() || w.substr(0, w.find(' ')) != brama_) return;
        w_bramie_ = true;
        brama_cv_.notify_all();
        brama_cv_.wait(b, [this] { return brama_.empty(); });
    }

    // One recording stand-in for each entry point of RADIO_VLC_FUNCTIONS,
    // by its libVLC name; api() hands them over as the table.
    libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
        std::string w = "new";
        for (int i = 0; i < argc; ++i) w += std::string(" ") + argv[i];
        zapisz(w);
        return bez_instancji ? nullptr : reinterpret_cast<libvlc_instance_t*>(0x10);
    }
    libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t*) {
        zapisz("player_new");
        return bez_odtwarzacza ? nullptr : reinterpret_cast<libvlc_media_player_t*>(0x20);
    }
    libvlc_media_t* libvlc_media_new_location(libvlc_instance_t*, const char* mrl) {
        zapisz(std::string("media_new ") + mrl);
        return bez_mediow ? nullptr : reinterpret_cast<libvlc_media_t*>(0x30);
    }
    void libvlc_media_player_set_media(libvlc_media_player_t*, libvlc_media_t*) { zapisz("set_media"); }
    int libvlc_media_player_play(libvlc_media_player_t*) {
        zapisz("play");
        if (zmienia_stan) stan = libvlc_Playing;
        return 0;
    }
    void libvlc_media_player_stop(libvlc_media_player_t*) {
        zapisz("stop");
        if (przy_stopie) przy_stopie();
        if (zmienia_stan) stan = libvlc_Stopped;
    }
    int libvlc_audio_set_volume(libvlc_media_player_t*, int v) {
        zapisz("volume " + std::to_string(v));
        return 0;
    }
    void libvlc_set_user_agent(libvlc_instance_t*, const char* nazwa, const char* http) {
        zapisz(std::string("user_agent ") + nazwa + " | " + http);
    }
    void libvlc_set_app_id(libvlc_instance_t*, const char* id, const char* wersja, const char* ikona) {
        zapisz(std::string("app_id ") + id + " " + wersja + " " + ikona);
    }
    int libvlc_media_player_set_role(libvlc_media_player_t*, unsigned rola) {
        zapisz("role " + std::to_string(rola));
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

    // The table over the stand-ins: a name of the lists without one here
    // does not compile.
    VlcApi api() {
        VlcApi a;
#define FAKE_VLC_POLE(name) \
    a.name = [this](auto... argumenty) { return this->name(argumenty...); };
        RADIO_VLC_FUNCTIONS(FAKE_VLC_POLE)
        if (!bez_tozsamosci) {
            RADIO_VLC_OPTIONAL_FUNCTIONS(FAKE_VLC_POLE)
        }
#undef FAKE_VLC_POLE
        return a;
    }

    VlcLoader loader() {
        return [this] { return std::optional<VlcApi>(api()); };
    }

private:
    std::mutex brama_mutex_;
    std::condition_variable brama_cv_;
    std::string brama_;  // the kind of call held at the gate; none when open
    bool w_bramie_ = false;
};
