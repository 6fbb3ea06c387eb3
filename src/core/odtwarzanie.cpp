#include "odtwarzanie.h"

#include "radio_internet.h"

Odtwarzanie::Odtwarzanie(kVLC& kvlc, const Konfiguracja& konfiguracja, Zegar zegar, StanSerwera serwer,
                         ZegarScienny scienny)
    : kvlc_(kvlc),
      r_(konfiguracja, 0),
      czytnik_([&kv = kvlc](Przerwanie* p) { return kv.stream_tekst(p); }),
      straz_(std::move(zegar)),
      scienny_(std::move(scienny)),
      historia_({r_.tekst2, konfiguracja.tekst_off}),
      wylacznik_(scienny_),
      suwak_(kvlc.glosnosc),
      watek_(kvlc, std::move(serwer)) {
    connect(&czytnik_, &CzytnikTytulu::tytul, this,
            [this](const std::optional<QString>& wynik) { aktualizuj_tytul(wynik); });
    okres_strazy_.setInterval(kOkresStrazy);
    connect(&okres_strazy_, &QTimer::timeout, this, &Odtwarzanie::pilnuj);
}

void Odtwarzanie::przygotuj() {
    watek_.przygotuj();
    zastosuj_glosnosc();  // the window's first hand-over came before the player
}

void Odtwarzanie::wlacz() {
    if (czy_gra()) return;
    odswiez_tytul();
    ustaw_gre(1);
}

void Odtwarzanie::wylacz() {
    if (czy_gra()) ustaw_gre(0);
}

void Odtwarzanie::ustaw_gre(int start) {
    const bool bylo = czy_gra();
    r_.gra = start == 1 ? 1 : 0;
    zastosuj_glosnosc();
    if (r_.gra == 1) {
        if (!bylo) {  // first: what this play logs counts
            straz_.zacznij({postep_, kvlc_.awarie_dzwieku()});
            okres_strazy_.start();
        }
        // Asked to play before the window was up: the player is made first.
        watek_.graj(true);
    } else {
        watek_.graj(false);
        okres_strazy_.stop();  // a stop by the listener ends every retry at once
        // Only now: the stop above went out at the fade's volume, and the
        // next play has the listener's volume again.
        wylacznik_.anuluj();
    }
    if (bylo != czy_gra()) emit gra_zmienione(czy_gra());
}

void Odtwarzanie::ustaw_glosnosc(int suwak) {
    if (suwak == suwak_) return;
    suwak_ = suwak;
    emit glosnosc_zmieniona(suwak);
}

int Odtwarzanie::glosnosc() const { return suwak_; }

void Odtwarzanie::zastosuj_glosnosc() { watek_.glosnosc(wylacznik_.glosnosc(suwak_)); }

void Odtwarzanie::wylacz_za(std::chrono::minutes za) {
    if (!czy_gra()) return;
    wylacznik_.nastaw(za);
    zastosuj_glosnosc();  // a fade in progress ends here
}

void Odtwarzanie::nie_wylaczaj() {
    wylacznik_.anuluj();
    zastosuj_glosnosc();
}

void Odtwarzanie::odswiez_tytul() { czytnik_.popros(); }

int Odtwarzanie::aktualizuj_tytul(const std::optional<QString>& wynik) {
    int nowy = 0;
    if (wynik && !wynik->isEmpty()) {
        if (*wynik != r_.tekst) {
            r_.tekst = *wynik;
            nowy = 1;
            emit tytul_zmieniony(r_.tekst);
        }
    } else if (czy_jest_tytul()) {
        r_.resetuj();
        emit tytul_zmieniony(r_.tekst);
    }
    if (nowy == 1) historia_.pokazany(r_.tekst, na_zegarze(scienny_()));
    emit tytul_odebrany(r_.tekst, nowy, czy_jest_tytul());
    return nowy;
}

void Odtwarzanie::pilnuj() {
    if (!czy_gra()) return;
    if (wylacznik_.termin()) {
        if (wylacznik_.czy_minal()) {
            wylacz();
            return;
        }
        zastosuj_glosnosc();  // the fade's next step, if it has begun
    }
    spojrz();
    watek_.popros_o_obraz();  // for the next look
}

// The snapshot answers the previous look. While a call holds libVLC's
// thread up there is none: nothing is known of the stream then, and no
// restart is asked for behind the call. Once the thread is back, the stall
// is timed from there.
void Odtwarzanie::spojrz() {
    const std::optional<ObrazOdtwarzacza> o = watek_.obraz();
    if (!o) {
        spozniony_ = true;
        return;
    }
    if (std::exchange(spozniony_, false)) straz_.otwarty_od_nowa();
    // Each play since the last look: what the old audio output logged on
    // its way out is no new failure.
    if (o->gry != gry_) {
        gry_ = o->gry;
        straz_.zatrzymany(o->awarie_przed_gra);
    }
    postep_ = o->postep;
    const bool zerwany = o->stan == libvlc_Ended || o->stan == libvlc_Error;
    if (straz_.pilnuj({o->postep, o->awarie, zerwany, o->serwer})) watek_.od_nowa();
}

void Odtwarzanie::po_wybudzeniu() {
    if (!czy_gra()) return;
    if (wylacznik_.czy_minal()) {
        wylacz();
        return;
    }
    watek_.od_nowa();
    // From here the watch counts as from a new play: if the network is
    // still coming up, the usual tries follow.
    straz_.otwarty_od_nowa();
}

void Odtwarzanie::zakoncz() {
    okres_strazy_.stop();
    wylacznik_.anuluj();
    czytnik_.przerwij();
}
