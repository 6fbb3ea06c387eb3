// The stall watch on its own: what the player shows look after look, on a
// clock of the test's own, and when the watch asks for the stream anew.
#include "odtwarzanie.h"
#include "straz_odtwarzania.h"
#include "wiersze.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;
using Straz = StrazOdtwarzania;

// A stretch of a play: how long it lasts and whether the stream moves
// (bytes read and time played) between looks.
struct Odcinek {
    ms czas;
    bool plynie;
    bool od_zera = false;  // the counters start again from zero first (a new play inside libVLC)
};

constexpr Odcinek plynie(ms czas) { return {czas, true}; }
constexpr Odcinek stoi(ms czas) { return {czas, false}; }
// Nothing moves, and the counters have started again from zero.
constexpr Odcinek od_zera(ms czas) { return {czas, false, true}; }

struct Scenariusz {
    const char* nazwa;
    std::vector<Odcinek> odcinki;  // after five seconds of a flowing stream
    std::vector<ms> proby;         // when the watch asks for the stream anew, from the end of those
    ms przerwa;                    // the pause the watch holds at the end
};

using wiersze::PrintTo;

std::vector<Odcinek> powtorz(int ile, const std::vector<Odcinek>& wzor) {
    std::vector<Odcinek> w;
    for (int i = 0; i < ile; ++i) w.insert(w.end(), wzor.begin(), wzor.end());
    return w;
}

class StrazTest : public testing::TestWithParam<Scenariusz> {
protected:
    // The watch looks every period, as its owner's timer makes it.
    void minie(const Odcinek& o) {
        if (o.od_zera) obraz_.postep = {};
        for (auto t = 0ms; t < o.czas; t += Odtwarzanie::kOkresStrazy) {
            teraz_ += Odtwarzanie::kOkresStrazy;
            if (o.plynie) {
                obraz_.postep.bajty += 8000;
                obraz_.postep.czas += 500;
            }
            if (straz_.pilnuj(obraz_)) proby_.push_back(std::chrono::duration_cast<ms>(teraz_ - start_));
        }
    }

    Straz::Chwila teraz_{};
    Straz::Chwila start_{};
    Straz::Obraz obraz_;
    Straz straz_{[this] { return teraz_; }};
    std::vector<ms> proby_;
};

TEST_P(StrazTest, ProbyIPrzerwa) {
    straz_.zacznij(obraz_);
    minie(plynie(5s));
    start_ = teraz_;
    proby_.clear();
    for (const Odcinek& o : GetParam().odcinki) minie(o);
    EXPECT_EQ(proby_, GetParam().proby);
    EXPECT_EQ(straz_.przerwa(), GetParam().przerwa);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Wiersze, StrazTest, testing::Values(
    // A slow, lossy link delivers in bursts with pauses: as long as bytes or
    // time move within kZastoj, nothing is retried.
    Scenariusz{"wolne_lacze", powtorz(40, {stoi(2500ms), plynie(500ms)}), {}, Straz::kPierwszaPrzerwa},
    // Nothing moves: the first try kZastoj + a second in, then the pause
    // doubles up to kMaksPrzerwa.
    Scenariusz{"zastoj", {stoi(12s)}, {4s, 6s, 9s, 12s}, Straz::kMaksPrzerwa},
    // A new play that begins its counters at zero is not taken for progress.
    Scenariusz{"liczniki_od_zera_to_nie_postep", {stoi(12s), od_zera(500ms)}, {4s, 6s, 9s, 12s},
               Straz::kMaksPrzerwa},
    // Once sound flows again the pauses start from the first one.
    Scenariusz{"powrot_dzwieku_zeruje_przerwe", {stoi(12s), od_zera(500ms), plynie(1s)}, {4s, 6s, 9s, 12s},
               Straz::kPierwszaPrzerwa}
), wiersze::nazwa);
// clang-format on

}  // namespace
