#pragma once

#include <vlc/vlc.h>

#include <functional>
#include <optional>
#include <type_traits>

// The libVLC entry points the player uses, as a table of functions. The
// signatures are taken from the real header; the library itself is loaded
// at run time, so a machine without VLC still starts the program. Tests fill
// the table with recording fakes.
#define RADIO_VLC_FN(name) std::function<std::remove_pointer_t<decltype(&::name)>> name

struct VlcApi {
    RADIO_VLC_FN(libvlc_new);
    RADIO_VLC_FN(libvlc_media_player_new);
    RADIO_VLC_FN(libvlc_media_new_location);
    RADIO_VLC_FN(libvlc_media_player_set_media);
    RADIO_VLC_FN(libvlc_media_player_play);
    RADIO_VLC_FN(libvlc_media_player_stop);
    RADIO_VLC_FN(libvlc_audio_set_volume);
    RADIO_VLC_FN(libvlc_media_player_get_state);
    RADIO_VLC_FN(libvlc_media_player_get_time);
    RADIO_VLC_FN(libvlc_media_get_stats);
    RADIO_VLC_FN(libvlc_log_set);
    RADIO_VLC_FN(libvlc_log_unset);
    RADIO_VLC_FN(libvlc_log_get_context);
    RADIO_VLC_FN(libvlc_log_get_object);
};

#undef RADIO_VLC_FN

// Gives the table, or nothing when libVLC cannot be had.
using VlcLoader = std::function<std::optional<VlcApi>()>;

// Loads the system's libVLC (libvlc.so.5, libvlc.dll). Nothing when the
// library or one of its entry points is missing. The library stays loaded
// until the process ends.
std::optional<VlcApi> zaladuj_libvlc();
