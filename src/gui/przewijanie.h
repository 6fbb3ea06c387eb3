#pragma once

#include "harmonogram.h"

#include <QString>

#include <functional>

// The marquee over a title longer than the display: one step every 250 ms,
// one character further each, wrapping round with one blank between the
// title's end and its beginning. Its offset outlives a title: a new long
// title starts scrolling where the last one stopped.
class Przewijanie {
public:
    // `pokaz` shows one slice of the title `calosc`. `tekst` is the title
    // text that the window starts with.
    using Pokaz = std::function<void(const QString& wycinek, const QString& calosc)>;
    Przewijanie(Harmonogram& timery, const QString& tekst, Pokaz pokaz);

    // A new title was taken: longer than the display it is to scroll, from
    // a first step that the caller runs at once; otherwise the marquee
    // stops. Gives whether it scrolls.
    bool nowy_tytul(const QString& tekst);
    // No title any more, or the window closes: no step follows.
    void zatrzymaj();
    // One step: shows the slice at the offset, moves the offset on and arms
    // the next step.
    void animuj_tekst();

private:
    Harmonogram& timery_;
    Pokaz pokaz_;
    QString tekst_;              // the title that scrolls
    int n_tekst;                 // its length in characters
    int n1_tekst = 0;            // the offset of the next slice
    const int n_wyswietlacz = 52;  // display width in characters
    bool anim_tekst = false;     // running: exactly one step is pending, in id1
    Uchwyt id1;
};
