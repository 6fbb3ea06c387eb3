#pragma once

class Blad;
class kVLC;

// Initialises the player through the player control and records the outcome
// in the error register: true when the player holds the station's stream.
bool inicjuj_radio(kVLC& kvlc, Blad& bladsys);
