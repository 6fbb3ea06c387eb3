#include "vlc_api.h"

#include <QLibrary>

namespace {

template <typename Fn>
bool wez(QLibrary& lib, const char* nazwa, std::function<Fn>& cel) {
    const QFunctionPointer adres = lib.resolve(nazwa);
    if (adres == nullptr) return false;
    cel = reinterpret_cast<Fn*>(adres);
    return true;
}

}  // namespace

std::optional<VlcApi> zaladuj_libvlc() {
#ifdef Q_OS_WIN
    QLibrary lib(QStringLiteral("libvlc"));
#else
    QLibrary lib(QStringLiteral("vlc"), 5);
#endif
    if (!lib.load()) return std::nullopt;
    VlcApi api;
#define RADIO_WEZ(name) wez(lib, #name, api.name)
    const bool komplet = RADIO_WEZ(libvlc_new) && RADIO_WEZ(libvlc_media_player_new) &&
                         RADIO_WEZ(libvlc_media_new_location) && RADIO_WEZ(libvlc_media_player_set_media) &&
                         RADIO_WEZ(libvlc_media_player_play) && RADIO_WEZ(libvlc_media_player_stop) &&
                         RADIO_WEZ(libvlc_audio_set_volume) && RADIO_WEZ(libvlc_media_player_get_state) &&
                         RADIO_WEZ(libvlc_media_player_get_time) && RADIO_WEZ(libvlc_media_get_stats) &&
                         RADIO_WEZ(libvlc_log_set) && RADIO_WEZ(libvlc_log_unset) &&
                         RADIO_WEZ(libvlc_log_get_context) && RADIO_WEZ(libvlc_log_get_object);
#undef RADIO_WEZ
    if (!komplet) return std::nullopt;
    return api;
}
