#pragma once

#include "zegar_scienny.h"

#include <chrono>
#include <optional>

// The sleep timer: a deadline on the wall clock, so that a machine that
// slept past it finds it passed on waking and a clock set forward or back
// moves it with the footer's clock. Over its last kWyciszanie the scale's
// position handed to libVLC goes down evenly to nothing. It only decides;
// the playback stops.
class WylacznikCzasowy {
public:
    static constexpr std::chrono::seconds kWyciszanie{10};

    explicit WylacznikCzasowy(ZegarScienny zegar);

    // The deadline `za` from now, in place of any earlier one.
    void nastaw(std::chrono::minutes za);
    void anuluj() { termin_.reset(); }
    const std::optional<ChwilaScienna>& termin() const { return termin_; }

    // The deadline is set and the wall clock has reached it.
    bool czy_minal() const;
    // The scale's position `suwak` as libVLC is to get it now: the same
    // until the fade, then less each moment, 0 from the deadline on.
    int glosnosc(int suwak) const;

private:
    ZegarScienny zegar_;
    std::optional<ChwilaScienna> termin_;
};
