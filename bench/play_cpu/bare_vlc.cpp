// libVLC alone playing the station's stream, with the player's instance
// options: the reference for what the player adds on top of playback.
// Usage: bare_vlc SECONDS [URL]
#include <vlc/vlc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[]) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const char* url = argc > 2 ? argv[2] : "http://127.0.0.1:8014/stream";
    const char* const options[] = {"--input-repeat=-1", "--fullscreen"};
    libvlc_instance_t* vlc = libvlc_new(2, options);
    if (vlc == nullptr) {
        std::fprintf(stderr, "bare_vlc: no libVLC instance\n");
        return 1;
    }
    libvlc_media_t* media = libvlc_media_new_location(vlc, url);
    libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    libvlc_media_player_play(player);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_release(vlc);
    return 0;
}
