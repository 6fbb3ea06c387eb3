#include "wylacznik_czasowy.h"

WylacznikCzasowy::WylacznikCzasowy(ZegarScienny zegar) : zegar_(std::move(zegar)) {}

void WylacznikCzasowy::nastaw(std::chrono::minutes za) { termin_ = zegar_() + za; }

bool WylacznikCzasowy::czy_minal() const { return termin_ && zegar_() >= *termin_; }

int WylacznikCzasowy::glosnosc(int suwak) const {
    if (!termin_) return suwak;
    const auto reszta = std::chrono::duration_cast<std::chrono::milliseconds>(*termin_ - zegar_());
    if (reszta >= kWyciszanie) return suwak;  // also a clock set back before the fade
    if (reszta.count() <= 0) return 0;
    // The scale's position in proportion to the time left: through the
    // volume curve the loudness falls gently at first and most at the end.
    const auto wyciszanie = std::chrono::duration_cast<std::chrono::milliseconds>(kWyciszanie);
    return static_cast<int>(static_cast<long long>(suwak) * reszta.count() / wyciszanie.count());
}
