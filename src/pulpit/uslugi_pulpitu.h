#pragma once

#include "czuwanie.h"
#include "mpris.h"
#include "wybudzenie.h"

class Odtwarzanie;
class QWidget;

// What the program offers the desktop besides its window, each over a bus:
// MPRIS for media keys and now-playing widgets, the keep-awake request while
// the radio plays, and the wake listener that opens the stream anew after
// sleep. Made once the window is on screen; the start-up wires MPRIS's Raise
// and Quit to the window.
struct UslugiPulpitu {
    // `ok`: the player can play (normal mode).
    UslugiPulpitu(const QWidget& okno, Odtwarzanie& odtwarzanie, bool ok);

    Czuwanie czuwanie;
    Mpris mpris;
    Wybudzenie wybudzenie;
};
