#include "watek_vlc.h"

#include "dziennik_vlc.h"
#include "radio_internet.h"

#include <cstdio>

WatekVlc::WatekVlc(kVLC& kvlc, StanSerwera serwer, std::chrono::milliseconds dlugie)
    : kvlc_(kvlc), serwer_(std::move(serwer)), dlugie_(dlugie), suwak_(kvlc.glosnosc) {
    watek_ = std::thread([this] { petla(); });
    straznik_ = std::thread([this] { pilnuj_wywolan(); });
}

WatekVlc::~WatekVlc() {
    std::unique_lock blokada(mutex_);
    koniec_ = true;
    prosba_.notify_all();
    straz_.notify_all();
    blokada.unlock();
    straznik_.join();  // it never calls libVLC: it leaves at once
    blokada.lock();
    const bool wyszedl = gotowe_.wait_for(blokada, std::chrono::seconds(1), [this] { return zakonczony_; });
    blokada.unlock();
    if (wyszedl)
        watek_.join();
    else
        watek_.detach();
}

void WatekVlc::zlec(const std::function<void(Prosby&)>& zmiana, bool liczy) {
    const std::lock_guard blokada(mutex_);
    zmiana(prosby_);
    if (liczy) ++zlecone_;
    if (!prosby_.puste()) prosba_.notify_one();
}

void WatekVlc::przygotuj() {
    zlec([](Prosby& p) { p.przygotuj = true; }, true);
}

void WatekVlc::graj(bool gra) {
    zlec([gra](Prosby& p) { p.gra = gra; }, true);
}

// The window hands the volume over at every poll: one that the thread has
// been given already wakes nothing.
void WatekVlc::glosnosc(int suwak) {
    zlec(
        [this, suwak](Prosby& p) {
            if (suwak != podany_suwak_) p.glosnosc = podany_suwak_ = suwak;
        },
        false);
}

void WatekVlc::od_nowa() {
    zlec([](Prosby& p) { p.od_nowa = true; }, true);
}

void WatekVlc::popros_o_obraz() {
    zlec([](Prosby& p) { p.obraz = true; }, true);
}

std::optional<ObrazOdtwarzacza> WatekVlc::obraz() const {
    const std::lock_guard blokada(mutex_);
    if (wykonane_ != zlecone_) return std::nullopt;
    return obraz_;
}

bool WatekVlc::zaczekaj(std::chrono::milliseconds czas) const {
    std::unique_lock blokada(mutex_);
    return gotowe_.wait_for(blokada, czas, [this] { return !zajety_ && prosby_.puste(); });
}

template <class F>
auto WatekVlc::wywolaj(const char* nazwa, F&& f) {
    {
        const std::lock_guard blokada(mutex_);
        wywolanie_ = {nazwa, Zegar::now(), wywolanie_.numer + 1, false};
        // A watchdog that sleeps on an earlier call's time wakes then and
        // takes this one up; only one that sleeps with nothing to watch is woken.
        if (straznik_spi_) straz_.notify_one();
    }
    // Whatever the call gives is handed on once the watchdog knows it is over.
    struct Koniec {
        WatekVlc& w;
        ~Koniec() {
            std::unique_lock blokada(w.mutex_);
            const Wywolanie skonczone = w.wywolanie_;
            w.wywolanie_.nazwa = nullptr;
            blokada.unlock();
            if (!skonczone.zgloszone) return;
            const std::chrono::duration<double> trwalo = Zegar::now() - skonczone.od;
            char linia[160];
            std::snprintf(linia, sizeof linia, "radio_player: %s returned after %.1f s\n", skonczone.nazwa,
                          trwalo.count());
            DziennikVlc::napisz_bez_sigpipe(linia);
        }
    } koniec{*this};
    return f();
}

void WatekVlc::petla() {
    std::unique_lock blokada(mutex_);
    while (true) {
        prosba_.wait(blokada, [this] { return koniec_ || !prosby_.puste(); });
        if (koniec_) break;
        const Prosby prosby = std::exchange(prosby_, {});
        const unsigned long numer = zlecone_;
        zajety_ = true;
        blokada.unlock();
        wykonaj(prosby);
        // A snapshot for the watch, unless only the volume moved.
        std::optional<ObrazOdtwarzacza> obraz;
        if (numer != wykonane_) obraz = zrob_obraz();
        blokada.lock();
        if (obraz) obraz_ = *obraz;
        wykonane_ = numer;
        zajety_ = false;
        gotowe_.notify_all();
    }
    zakonczony_ = true;
    gotowe_.notify_all();
}

// The order of a hand-over on the GUI thread: the player is made first if
// it is wanted, the volume goes out before a play or a stop, a restart
// stops and plays again.
void WatekVlc::wykonaj(const Prosby& p) {
    if (p.glosnosc) suwak_ = *p.glosnosc;
    if (p.gra) chce_grac_ = *p.gra;
    const bool gra_teraz = chce_grac_ && (p.gra || p.od_nowa);
    if ((p.przygotuj || gra_teraz) && kvlc_.player == nullptr)
        wywolaj("libvlc_media_player_new", [this] { kvlc_.media_vlc(); });
    if (wyslany_ != suwak_) {
        // Without a player the scale's position is only kept.
        wywolaj("libvlc_audio_set_volume", [this] { kvlc_.ustaw_glosnosc(suwak_); });
        if (kvlc_.player != nullptr) wyslany_ = suwak_;
    }
    if (p.od_nowa && chce_grac_) {
        wywolaj("libvlc_media_player_stop", [this] { kvlc_.stop(); });
        graj_teraz();
        return;
    }
    if (!p.gra && !p.od_nowa) return;
    const libvlc_state_t stan = wywolaj("libvlc_media_player_get_state", [this] { return kvlc_.stan(); });
    if (chce_grac_) {
        if (stan != libvlc_Opening && stan != libvlc_Buffering && stan != libvlc_Playing) graj_teraz();
    } else if (stan != libvlc_NothingSpecial && stan != libvlc_Stopped) {
        wywolaj("libvlc_media_player_stop", [this] { kvlc_.stop(); });
    }
}

// A play: what the audio output logs from here on is new. A stop before it
// has ended the old output's threads, so all they logged is in.
void WatekVlc::graj_teraz() {
    awarie_przed_gra_ = kvlc_.awarie_dzwieku();
    ++gry_;
    wywolaj("libvlc_media_player_play", [this] { kvlc_.start(); });
}

ObrazOdtwarzacza WatekVlc::zrob_obraz() {
    ObrazOdtwarzacza o;
    o.stan = wywolaj("libvlc_media_player_get_state", [this] { return kvlc_.stan(); });
    o.postep = wywolaj("libvlc_media_get_stats", [this] { return kvlc_.postep(); });
    o.awarie = kvlc_.awarie_dzwieku();
    // Asking the socket takes up to kOdpowiedzSerweraMs, and is only worth
    // it while the watch waits for the server to bring the sound back.
    if (o.awarie != awarie_przed_gra_) o.serwer = serwer_();
    o.gry = gry_;
    o.awarie_przed_gra = awarie_przed_gra_;
    return o;
}

// Sleeps until a call has gone on for `dlugie_`, says so once, and
// sleeps again.
void WatekVlc::pilnuj_wywolan() {
    std::unique_lock blokada(mutex_);
    while (!koniec_) {
        if (wywolanie_.nazwa == nullptr || wywolanie_.zgloszone) {
            straznik_spi_ = true;
            straz_.wait(blokada);
            straznik_spi_ = false;
            continue;
        }
        const unsigned long numer = wywolanie_.numer;
        const bool minelo = !straz_.wait_until(blokada, wywolanie_.od + dlugie_, [&] {
            return koniec_ || wywolanie_.numer != numer || wywolanie_.nazwa == nullptr;
        });  // woken at the time or at the end, not when the call returns
        if (!minelo) continue;
        wywolanie_.zgloszone = true;
        char linia[160];
        std::snprintf(linia, sizeof linia, "radio_player: %s has not returned for %.1f s\n", wywolanie_.nazwa,
                      std::chrono::duration<double>(dlugie_).count());
        blokada.unlock();
        DziennikVlc::napisz_bez_sigpipe(linia);
        blokada.lock();
    }
}
