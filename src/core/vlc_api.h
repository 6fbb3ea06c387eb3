#pragma once

#include <vlc/vlc.h>

#include <functional>
#include <optional>
#include <type_traits>

// Every libVLC entry point the player uses, written once: the function
// table's fields, its loader and the tests' recording fake all expand these
// lists, so a name added here is loaded and faked everywhere or does not
// compile.
#define RADIO_VLC_FUNCTIONS(X)        \
    X(libvlc_new)                     \
    X(libvlc_media_player_new)        \
    X(libvlc_media_new_location)      \
    X(libvlc_media_player_set_media)  \
    X(libvlc_media_player_play)       \
    X(libvlc_media_player_stop)       \
    X(libvlc_audio_set_volume)        \
    X(libvlc_media_player_get_state)  \
    X(libvlc_media_player_get_time)   \
    X(libvlc_media_get_stats)         \
    X(libvlc_log_set)                 \
    X(libvlc_log_unset)               \
    X(libvlc_log_get_context)         \
    X(libvlc_log_get_object)

// Entry points the player uses when the library has them: how the player
// names itself to the sound server and to the station. A libVLC without
// them plays all the same, as VLC.
#define RADIO_VLC_OPTIONAL_FUNCTIONS(X) \
    X(libvlc_set_user_agent)            \
    X(libvlc_set_app_id)                \
    X(libvlc_media_player_set_role)

// The entry points as a table of functions. The signatures are taken from
// the real header; the library itself is loaded at run time, so a machine
// without VLC still starts the program. Tests fill the table with recording
// fakes.
struct VlcApi {
#define RADIO_VLC_POLE(name) std::function<std::remove_pointer_t<decltype(&::name)>> name;
    RADIO_VLC_FUNCTIONS(RADIO_VLC_POLE)
    RADIO_VLC_OPTIONAL_FUNCTIONS(RADIO_VLC_POLE)  // empty when the library lacks them
#undef RADIO_VLC_POLE
};

#define RADIO_VLC_JEDNA(name) +1
inline constexpr int kVlcLiczbaFunkcji =
    0 RADIO_VLC_FUNCTIONS(RADIO_VLC_JEDNA) RADIO_VLC_OPTIONAL_FUNCTIONS(RADIO_VLC_JEDNA);
#undef RADIO_VLC_JEDNA
// The table holds the list's fields and nothing else: a field written into
// it by hand would be one that the loader never fills.
static_assert(sizeof(VlcApi) == kVlcLiczbaFunkcji * sizeof(std::function<void()>),
              "VlcApi has a field outside RADIO_VLC_FUNCTIONS");

// Gives the table, or nothing when libVLC cannot be had.
using VlcLoader = std::function<std::optional<VlcApi>()>;

// An entry point's address by its name, null when the library lacks it
// (QLibrary::resolve).
using VlcSymbol = std::function<void (*(const char* nazwa))()>;

// The whole table from `symbol`: every entry point of the first list, and
// those of the optional list that it has; nothing when one of the first
// list is missing.
std::optional<VlcApi> wypelnij_vlc_api(const VlcSymbol& symbol);

// Loads the system's libVLC (libvlc.so.5, libvlc.dll). Nothing when the
// library or one of its entry points is missing. The library stays loaded
// until the process ends.
std::optional<VlcApi> zaladuj_libvlc();
