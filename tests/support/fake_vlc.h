#pragma once

#include "vlc_api.h"

#include <string>
#include <vector>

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
        return a;
    }

    VlcLoader loader() {
        return [this] { return std::optional<VlcApi>(api()); };
    }
};
