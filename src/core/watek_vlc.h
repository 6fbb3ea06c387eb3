#pragma once

#include "serwer_dzwieku.h"
#include "stan_radia.h"

#include <vlc/vlc.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class kVLC;

// What the libVLC thread saw of the player after its last piece of work.
struct ObrazOdtwarzacza {
    libvlc_state_t stan = libvlc_NothingSpecial;
    PostepStrumienia postep;
    unsigned awarie = 0;  // audio output failures logged so far
    // The sound server's answer, asked only while the audio output has
    // failed since the last play; Nieznany otherwise.
    SerwerDzwieku serwer = SerwerDzwieku::Nieznany;
    // Plays made so far, and the failures logged before the last of them:
    // what the watch counts new failures from.
    unsigned long gry = 0;
    unsigned awarie_przed_gra = 0;
};

// The one thread that calls libVLC's player and its media once the window
// is up. libVLC's stop joins the stream's threads, and those may wait as
// long as a frozen sound server or a name lookup that never answers: so
// the GUI thread only hands over what the listener wants and never waits.
//
// The newest request wins: while a call hangs, later requests replace the
// earlier ones instead of queueing behind it, and a request that would
// change nothing (play while libVLC plays or opens the stream, stop while
// it is stopped, the volume it already has) is not sent. A restart is a
// request of its own and is never dropped that way. After each piece of
// work the thread posts a snapshot of the player for the stall watch.
class WatekVlc {
public:
    using StanSerwera = std::function<SerwerDzwieku()>;

    // A call that has taken this long is written to standard error, and
    // its return with its duration.
    static constexpr std::chrono::seconds kDlugieWywolanie{5};

    WatekVlc(kVLC& kvlc, StanSerwera serwer, std::chrono::milliseconds dlugie = kDlugieWywolanie);
    // Never waits for a call that hangs: a thread still inside one is left
    // to the end of the process, which the objects it uses outlive.
    ~WatekVlc();
    WatekVlc(const WatekVlc&) = delete;
    WatekVlc& operator=(const WatekVlc&) = delete;

    // Requests; each returns at once.
    // Makes libVLC's media player unless it exists.
    void przygotuj();
    // The listener's play or stop.
    void graj(bool gra);
    // The scale's position, handed to libVLC through the curve.
    void glosnosc(int suwak);
    // Stops and plays again, while play is wanted.
    void od_nowa();
    // A new snapshot.
    void popros_o_obraz();

    // The newest snapshot if it covers every request but the volume made
    // so far; nothing while the thread is still at them (a call hangs).
    std::optional<ObrazOdtwarzacza> obraz() const;

    // Waits until every request so far has been carried out; false when
    // `czas` passed first. Tests wait with it; the GUI thread never does.
    bool zaczekaj(std::chrono::milliseconds czas) const;

private:
    using Zegar = std::chrono::steady_clock;

    // What has been asked and not yet taken up; the newest of each kind.
    struct Prosby {
        bool przygotuj = false;
        std::optional<bool> gra;
        std::optional<int> glosnosc;
        bool od_nowa = false;
        bool obraz = false;
        bool puste() const { return !przygotuj && !gra && !glosnosc && !od_nowa && !obraz; }
    };
    // The libVLC call in progress, for the watchdog.
    struct Wywolanie {
        const char* nazwa = nullptr;
        Zegar::time_point od;
        unsigned long numer = 0;
        bool zgloszone = false;
    };

    // Hands a request over and wakes the thread; `liczy` when the watch
    // must see it carried out before it looks again.
    void zlec(const std::function<void(Prosby&)>& zmiana, bool liczy);

    void petla();
    void wykonaj(const Prosby& p);
    void graj_teraz();
    ObrazOdtwarzacza zrob_obraz();
    // Runs one libVLC call, known to the watchdog by `nazwa`.
    template <class F>
    auto wywolaj(const char* nazwa, F&& f);
    void pilnuj_wywolan();

    kVLC& kvlc_;
    StanSerwera serwer_;
    const std::chrono::milliseconds dlugie_;  // a call this long is logged

    // What the GUI thread and this one share, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable prosba_;         // wakes the thread
    mutable std::condition_variable gotowe_;  // a piece of work is done
    std::condition_variable straz_;          // wakes the watchdog
    Prosby prosby_;
    unsigned long zlecone_ = 0;    // counted requests handed over
    unsigned long wykonane_ = 0;   // counted requests the snapshot covers
    bool zajety_ = false;          // the thread is at a piece of work
    ObrazOdtwarzacza obraz_;
    Wywolanie wywolanie_;
    bool koniec_ = false;
    bool straznik_spi_ = false;    // the watchdog waits for a call to begin
    std::optional<int> podany_suwak_;  // the newest volume handed over
    bool zakonczony_ = false;      // the libVLC thread has left its loop

    // The libVLC thread's own.
    bool chce_grac_ = false;
    int suwak_;                    // the newest volume handed over
    std::optional<int> wyslany_;   // the volume libVLC has
    unsigned long gry_ = 0;
    unsigned awarie_przed_gra_ = 0;

    std::thread watek_;
    std::thread straznik_;
};
