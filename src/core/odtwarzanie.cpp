#include "odtwarzanie.h"

#include "radio_internet.h"

Odtwarzanie::Odtwarzanie(kVLC& kvlc, const Konfiguracja& konfiguracja, Zegar zegar, StanSerwera serwer,
                         ZegarScienny scienny)
    : kvlc_(kvlc),
      r_(konfiguracja, 0),
      czytnik_([&kv = kvlc](Przerwanie* p) { return kv.stream_tekst(p); }),
      straz_(std::move(zegar), std::move(serwer)),
      scienny_(std::move(scienny)),
      historia_({r_.tekst2, konfiguracja.tekst_off}),
      wylacznik_(scienny_),
      suwak_(kvlc.glosnosc) {
    connect(&czytnik_, &CzytnikTytulu::tytul, this,
            [this](const std::optional<QString>& wynik) { aktualizuj_tytul(wynik); });
    okres_strazy_.setInterval(kOkresStrazy);
    connect(&okres_strazy_, &QTimer::timeout, this, &Odtwarzanie::pilnuj);
}

void Odtwarzanie::przygotuj() {
    if (kvlc_.player != nullptr) return;
    kvlc_.media_vlc();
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
    // Asked to play before the window was up: the player is made now.
    if (r_.gra == 1 && kvlc_.player == nullptr) kvlc_.media_vlc();
    zastosuj_glosnosc();
    if (r_.gra == 1) {
        if (!bylo) {  // first: what this play logs counts
            straz_.zacznij(obraz());
            okres_strazy_.start();
        }
        kvlc_.start();
    } else {
        kvlc_.stop();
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

void Odtwarzanie::zastosuj_glosnosc() { kvlc_.ustaw_glosnosc(wylacznik_.glosnosc(suwak_)); }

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

StrazOdtwarzania::Obraz Odtwarzanie::obraz() const {
    const libvlc_state_t stan = kvlc_.stan();
    return {kvlc_.postep(), kvlc_.awarie_dzwieku(), stan == libvlc_Ended || stan == libvlc_Error};
}

void Odtwarzanie::od_nowa() {
    kvlc_.stop();
    // The stop has ended the old output's threads: all they logged is in.
    straz_.zatrzymany(kvlc_.awarie_dzwieku());
    kvlc_.start();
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
    if (straz_.pilnuj(obraz())) od_nowa();
}

void Odtwarzanie::po_wybudzeniu() {
    if (!czy_gra()) return;
    if (wylacznik_.czy_minal()) {
        wylacz();
        return;
    }
    od_nowa();
    // From here the watch counts as from a new play: if the network is
    // still coming up, the usual tries follow.
    straz_.otwarty_od_nowa();
}

void Odtwarzanie::zakoncz() {
    okres_strazy_.stop();
    wylacznik_.anuluj();
    czytnik_.przerwij();
}
