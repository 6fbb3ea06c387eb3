/*
 * Resolves libVLC's entry points by name into a typed table; a missing required one discards the
 * whole table, a missing optional one leaves its field empty.
 */
#include "vlc_api.h"

#include <QLibrary>

namespace {

template <typename Fn>
bool wez(const VlcSymbol& symbol, const char* nazwa, std::function<Fn>& cel) {
    const auto adres = symbol(nazwa);
    if (adres == nullptr) return false;
    cel = reinterpret_cast<Fn*>(adres);
    return true;
}

}  // namespace

std::optional<VlcApi> wypelnij_vlc_api(const VlcSymbol& symbol) {
    VlcApi api;
#define RADIO_VLC_WEZ(name) \
    if (!wez(symbol, #name, api.name)) return std::nullopt;
    RADIO_VLC_FUNCTIONS(RADIO_VLC_WEZ)
#undef RADIO_VLC_WEZ
#define RADIO_VLC_WEZ_JESLI_JEST(name) wez(symbol, #name, api.name);
    RADIO_VLC_OPTIONAL_FUNCTIONS(RADIO_VLC_WEZ_JESLI_JEST)
#undef RADIO_VLC_WEZ_JESLI_JEST
    return api;
}

std::optional<VlcApi> zaladuj_libvlc() {
#ifdef Q_OS_WIN
    QLibrary lib(QStringLiteral("libvlc"));
#else
    QLibrary lib(QStringLiteral("vlc"), 5);
#endif
    if (!lib.load()) return std::nullopt;
    // QLibrary's destructor does not unload the library, so the addresses in the table stay valid
    // after the local lib is gone.
    return wypelnij_vlc_api([&lib](const char* nazwa) { return lib.resolve(nazwa); });
}
