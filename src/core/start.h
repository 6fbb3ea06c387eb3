#pragma once

class Blad;
class kVLC;

// Initialises the player through the player control and records the outcome
// in the error register: true when libVLC and the stream's media item are
// ready (the media player itself is made later, see Odtwarzanie::przygotuj).
bool inicjuj_radio(kVLC& kvlc, Blad& bladsys);
