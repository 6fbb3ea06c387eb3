#include "radio_internet.h"

#include "icy.h"

#include <cmath>

kVLC::kVLC(const Konfiguracja& konfiguracja, int glosnosc_, VlcLoader loader)
    : glosnosc(glosnosc_),
      k(konfiguracja),
      SRCHTITLE(wzor_tytulu()),
      loader_(std::move(loader)) {}

bool kVLC::inicjuj_vlc() {
    api_ = loader_ ? loader_() : std::nullopt;
    if (!api_) {
        blad = 1;
        return false;
    }
    const char* const opcje[] = {"--input-repeat=-1", "--fullscreen"};
    instancja = api_->libvlc_new(2, opcje);
    if (instancja == nullptr) {
        blad = 1;
        return false;
    }
    dziennik_.podlacz(*api_, instancja);
    // What the sound server lists the player as (its mixer entry, with the
    // launcher's icon) and what the station's log sees of its requests;
    // libVLC names itself VLC otherwise. Older libraries lack the calls.
    if (api_->libvlc_set_user_agent)
        api_->libvlc_set_user_agent(instancja, k.aplikacja.toUtf8().constData(), k.agent.toUtf8().constData());
    if (api_->libvlc_set_app_id)
        api_->libvlc_set_app_id(instancja, k.id_pulpitu.toUtf8().constData(), k.wersja.toUtf8().constData(),
                                k.id_pulpitu.toUtf8().constData());
    // The instance lives on in the player and the media item; none of them is
    // ever released, the process ends with them.
    media = api_->libvlc_media_new_location(instancja, k.url.toUtf8().constData());
    return true;
}

// Once the window is up, every player call below runs on the playback's
// libVLC thread (WatekVlc), never on the GUI thread: a stop joins the
// stream's threads, which may wait for a frozen sound server or a name
// lookup for minutes. What a call reports is ignored: the next look tries
// again.
void kVLC::media_vlc() {
    if (!api_ || instancja == nullptr || media == nullptr) return;
    const bool nowy = player == nullptr;
    if (nowy) player = api_->libvlc_media_player_new(instancja);
    if (player == nullptr) {  // out of resources: nothing to play with
        blad = 1;
        return;
    }
    api_->libvlc_media_player_set_media(player, media);
    // A radio, not a film, to the sound server; before the first play,
    // which opens the sound server's stream.
    if (nowy && api_->libvlc_media_player_set_role) api_->libvlc_media_player_set_role(player, libvlc_role_Music);
}

void kVLC::start() {
    if (player) api_->libvlc_media_player_play(player);
}

void kVLC::stop() {
    if (player) api_->libvlc_media_player_stop(player);
}

void kVLC::ustaw_glosnosc(int suwak) {
    glosnosc = suwak;
    if (player) api_->libvlc_audio_set_volume(player, przelicz());
}

libvlc_state_t kVLC::stan() const {
    return player ? api_->libvlc_media_player_get_state(player) : libvlc_NothingSpecial;
}

kVLC::Postep kVLC::postep() const {
    if (!player) return {};
    libvlc_media_stats_t statystyki{};  // stays zero when libVLC has none
    api_->libvlc_media_get_stats(media, &statystyki);
    return {statystyki.i_read_bytes, api_->libvlc_media_player_get_time(player)};
}

int kVLC::krzywa(int x) {
    if (x == 100) return 100;
    if (x == 0) return 0;
    // 50 * log10(x), ratio first, truncated toward zero.
    return static_cast<int>(100.0 * (std::log(static_cast<double>(x)) / std::log(100.0)));
}

std::optional<QString> kVLC::stream_tekst(Przerwanie* przerwanie) const {
    return pobierz_tytul(k.url, SRCHTITLE, przerwanie);
}

QString kVLC::stream_odczyt_tytulu(const QByteArray& tag) const { return odczytaj_tytul(tag, SRCHTITLE); }
