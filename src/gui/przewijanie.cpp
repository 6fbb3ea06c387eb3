/*
 * Scrolls by a chain of timed steps, each arming the next. nowy_tytul only prepares the chain; the
 * caller must then run animuj_tekst once to start it.
 */
#include "przewijanie.h"

#include "marquee.h"

Przewijanie::Przewijanie(Harmonogram& timery, const QString& tekst, Pokaz pokaz)
    : timery_(timery), pokaz_(std::move(pokaz)), tekst_(tekst), n_tekst(marquee::dlugosc(tekst)) {}

bool Przewijanie::nowy_tytul(const QString& tekst) {
    tekst_ = tekst;
    n_tekst = marquee::dlugosc(tekst);
    zatrzymaj();  // never more than one chain of steps
    // A title of 52 characters still fits; 53 scroll.
    anim_tekst = n_tekst > n_wyswietlacz;
    return anim_tekst;
}

void Przewijanie::zatrzymaj() {
    if (anim_tekst) timery_.anuluj(id1);
    anim_tekst = false;
}

void Przewijanie::animuj_tekst() {
    if (!anim_tekst) return;
    pokaz_(marquee::wycinek(tekst_, n1_tekst, n_wyswietlacz), tekst_);
    n1_tekst = marquee::nastepny(n1_tekst, n_tekst);
    // The new handle lets zatrzymaj cancel this step.
    id1 = timery_.po(Rola::krok_napisu, 250, [this] { animuj_tekst(); });
}
