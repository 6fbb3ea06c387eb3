// libVLC alone playing the station's stream with the player's instance
// options, and opening it anew as the player's watch does (stop, then play)
// when libVLC ends it, fails on it, or reads nothing for 3 s: the reference
// for the player's memory across station restarts. Each new open is
// written to standard error.
// Usage: bare_vlc_again SECONDS [URL]
#include <vlc/vlc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[]) {
    using namespace std::chrono;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const char* url = argc > 2 ? argv[2] : "http://127.0.0.1:8014/stream";
    const char* const options[] = {"--input-repeat=-1", "--fullscreen"};
    libvlc_instance_t* vlc = libvlc_new(2, options);
    if (vlc == nullptr) {
        std::fprintf(stderr, "bare_vlc_again: no libVLC instance\n");
        return 1;
    }
    libvlc_media_t* media = libvlc_media_new_location(vlc, url);
    libvlc_media_player_t* player = libvlc_media_player_new(vlc);
    libvlc_media_player_set_media(player, media);
    libvlc_media_player_play(player);
    const auto start = steady_clock::now(), end = start + seconds * 1s;
    auto last_change = start;
    int last_read = -1;
    while (steady_clock::now() < end) {
        std::this_thread::sleep_for(500ms);
        libvlc_media_stats_t stats{};
        libvlc_media_get_stats(media, &stats);
        const auto now = steady_clock::now();
        if (stats.i_read_bytes != last_read) {
            last_read = stats.i_read_bytes;
            last_change = now;
        }
        const libvlc_state_t state = libvlc_media_player_get_state(player);
        if (state == libvlc_Ended || state == libvlc_Error || now - last_change >= 3s) {
            std::fprintf(stderr, "bare_vlc_again: opened anew at %.1f s\n",
                         duration<double>(now - start).count());
            libvlc_media_player_stop(player);
            libvlc_media_player_play(player);
            last_change = now;
        }
    }
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    libvlc_release(vlc);
    return 0;
}
