#pragma once

#include "serwer_dzwieku.h"
#include "stan_radia.h"

#include <chrono>
#include <functional>
#include <optional>

// Watches a playing stream and says when to open it anew: when sound stops
// arriving (a stall, or libVLC giving up on the stream) and when the audio
// output fails. It only decides; the player is stopped and played again by
// its owner, which tells it what the old output logged up to the stop.
class StrazOdtwarzania {
public:
    using Chwila = std::chrono::steady_clock::time_point;
    using Zegar = std::function<Chwila()>;
    using ms = std::chrono::milliseconds;

    // Sound that neither grows in bytes read nor in time played for this
    // long has stopped arriving.
    static constexpr ms kZastoj{3000};
    // Pauses between tries to bring the stream back: the first, and the
    // most that doubling reaches while the network or the station stays away.
    static constexpr ms kPierwszaPrzerwa{1000};
    static constexpr ms kMaksPrzerwa{3000};
    // Tries to bring the sound back after the audio output failed: the
    // first few this far apart, then at most one every kRzadkaProba. Each
    // one opens the stream anew, so they are spaced out while the sound
    // server stays away; a quiet kRzadkaProba after a try starts the count
    // again.
    static constexpr int kSzybkieProby = 5;
    static constexpr ms kSzybkaProba{2000};
    static constexpr ms kRzadkaProba{60000};

    // What the player shows at one look.
    struct Obraz {
        PostepStrumienia postep;
        unsigned awarie = 0;   // audio output failures logged so far
        bool zerwany = false;  // libVLC has ended the stream or failed on it
        // Whether the sound server answers, asked while the output has failed.
        SerwerDzwieku serwer = SerwerDzwieku::Nieznany;
    };

    explicit StrazOdtwarzania(Zegar zegar);

    // A new play: everything counts from here.
    void zacznij(const Obraz& obraz);
    // One look while the radio plays: true when the stream is to be opened
    // anew now (the try is counted already).
    bool pilnuj(const Obraz& obraz);
    // The player has been stopped to be played again: what the old output
    // logged up to here, `awarie`, is not a new failure.
    void zatrzymany(unsigned awarie) { znane_awarie_ = awarie; }
    // The stream has been opened anew outside the watch (after the machine
    // slept): the stall is timed as from a new play.
    void otwarty_od_nowa();

    // The pause before the next try while the stream stays away.
    ms przerwa() const { return przerwa_; }

private:
    // The stall is timed from `teraz`, its tries start from the first pause.
    void od_chwili(Chwila teraz);
    bool przywroc_dzwiek(Chwila teraz, SerwerDzwieku serwer);

    Zegar zegar_;
    PostepStrumienia ostatni_postep_;
    Chwila kiedy_postep_{};
    std::optional<Chwila> nastepna_proba_;
    ms przerwa_ = kPierwszaPrzerwa;
    // The audio output's failures: how many were seen, whether one waits
    // for a try, the tries since the sound last stayed, and whether the
    // sound server was away at the last look.
    unsigned znane_awarie_ = 0;
    bool dzwiek_zerwany_ = false;
    int proby_dzwieku_ = 0;
    Chwila ostatnia_proba_dzwieku_{};
    bool serwer_zniknal_ = false;
};
