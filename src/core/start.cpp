#include "start.h"

#include "blad.h"
#include "radio_internet.h"

bool inicjuj_radio(kVLC& kvlc, Blad& bladsys) {
    // The loader reports every failure to load libVLC or create its instance
    // as false; it raises nothing, so the other failure classes of the
    // start-up table cannot occur here.
    if (!kvlc.inicjuj_vlc()) {
        bladsys.aktualizuj(2);
        return false;
    }
    if (kvlc.media == nullptr) {
        bladsys.aktualizuj(4);
        return false;
    }
    // The media player itself is made once the window is up (its audio
    // output takes as long as the window): see Odtwarzanie::przygotuj.
    bladsys.aktualizuj(0);
    return true;
}
