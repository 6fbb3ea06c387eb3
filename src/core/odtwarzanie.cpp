#include "odtwarzanie.h"

#include "radio_internet.h"

#include <algorithm>

Odtwarzanie::Odtwarzanie(kVLC& kvlc, const Konfiguracja& konfiguracja, Zegar zegar, StanSerwera serwer)
    : kvlc_(kvlc),
      r_(konfiguracja, 0),
      zegar_(std::move(zegar)),
      serwer_(std::move(serwer)),
      czytnik_([&kv = kvlc](Przerwanie* p) { return kv.stream_tekst(p); }),
      suwak_(kvlc.glosnosc) {
    connect(&czytnik_, &CzytnikTytulu::tytul, this,
            [this](const std::optional<QString>& wynik) { aktualizuj_tytul(wynik); });
    straz_.setInterval(kOkresStrazy);
    connect(&straz_, &QTimer::timeout, this, &Odtwarzanie::pilnuj);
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
        if (!bylo) zacznij_straz();  // first: what this play logs counts
        kvlc_.start();
    } else {
        kvlc_.stop();
        straz_.stop();  // a stop by the listener ends every retry at once
        nastepna_proba_.reset();
    }
    if (bylo != czy_gra()) emit gra_zmienione(czy_gra());
}

void Odtwarzanie::ustaw_glosnosc(int suwak) {
    if (suwak == suwak_) return;
    suwak_ = suwak;
    emit glosnosc_zmieniona(suwak);
}

int Odtwarzanie::glosnosc() const { return suwak_; }

void Odtwarzanie::zastosuj_glosnosc() { kvlc_.ustaw_glosnosc(suwak_); }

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
    emit tytul_odebrany(r_.tekst, nowy, czy_jest_tytul());
    return nowy;
}

void Odtwarzanie::zacznij_straz() {
    ostatni_postep_ = kvlc_.postep();
    kiedy_postep_ = zegar_();
    nastepna_proba_.reset();
    przerwa_ = kPierwszaPrzerwa;
    znane_awarie_ = kvlc_.awarie_dzwieku();
    dzwiek_zerwany_ = false;
    proby_dzwieku_ = 0;
    serwer_zniknal_ = false;
    straz_.start();
}

void Odtwarzanie::od_nowa() {
    kvlc_.stop();
    // The stop has ended the old output's threads: all they logged is in.
    znane_awarie_ = kvlc_.awarie_dzwieku();
    kvlc_.start();
}

// libVLC stays Playing when the network drops every packet (its reads wait
// for data that never comes) and stays Ended when the server drops the
// stream, even with input repeat; neither comes back by itself in good time.
// While the listener wants sound and none arrives, stop and play again: the
// first try a second after the stall is seen, then with a doubling pause up
// to kMaksPrzerwa, so that a try falls soon after the network or the station
// is back. A slow link still moves bytes and time, so it is left alone.
void Odtwarzanie::pilnuj() {
    if (!czy_gra()) return;
    const auto teraz = zegar_();
    const kVLC::Postep p = kvlc_.postep();
    // A new play may start the counters again from zero: only growth counts.
    if (p.bajty > ostatni_postep_.bajty || p.czas > ostatni_postep_.czas) kiedy_postep_ = teraz;
    ostatni_postep_ = p;

    if (const auto awarie = kvlc_.awarie_dzwieku(); awarie != znane_awarie_) {
        znane_awarie_ = awarie;
        dzwiek_zerwany_ = true;
    }
    // libVLC goes on reading and decoding without an audio output: its
    // counters grow, so only the failure itself tells.
    if (dzwiek_zerwany_) {
        przywroc_dzwiek(teraz);
        return;
    }
    if (proby_dzwieku_ > 0 && teraz - ostatnia_proba_dzwieku_ >= kRzadkaProba) proby_dzwieku_ = 0;

    const libvlc_state_t stan = kvlc_.stan();
    const bool zerwany = stan == libvlc_Ended || stan == libvlc_Error;
    if (!zerwany && teraz - kiedy_postep_ < kZastoj) {
        przerwa_ = kPierwszaPrzerwa;
        nastepna_proba_.reset();
        return;
    }
    if (!nastepna_proba_) {
        nastepna_proba_ = teraz + przerwa_;
        return;
    }
    if (teraz < *nastepna_proba_) return;
    od_nowa();
    przerwa_ = std::min(2 * przerwa_, kMaksPrzerwa);
    nastepna_proba_ = teraz + przerwa_;
}

// A try opens a new stream connection and takes the station's burst, so
// while the sound server is away none is made: asking its socket costs the
// station nothing. Once it takes connections again, one try brings the
// sound back. Where there is no socket to ask, or the server takes
// connections but the output fails again, the tries are spaced out.
void Odtwarzanie::przywroc_dzwiek(Chwila teraz) {
    const SerwerDzwieku serwer = serwer_();
    if (serwer != SerwerDzwieku::Dostepny) serwer_zniknal_ = true;
    if (serwer == SerwerDzwieku::Niedostepny) return;
    if (serwer == SerwerDzwieku::Dostepny && serwer_zniknal_) {
        serwer_zniknal_ = false;
        proby_dzwieku_ = 0;  // the server is back: no reason to wait
    }
    const ms odstep = proby_dzwieku_ < kSzybkieProby ? kSzybkaProba : kRzadkaProba;
    if (proby_dzwieku_ > 0 && teraz - ostatnia_proba_dzwieku_ < odstep) return;
    od_nowa();
    dzwiek_zerwany_ = false;
    ++proby_dzwieku_;
    ostatnia_proba_dzwieku_ = teraz;
    kiedy_postep_ = teraz;
    nastepna_proba_.reset();
}

void Odtwarzanie::po_wybudzeniu() {
    if (!czy_gra()) return;
    od_nowa();
    // From here the watch counts as from a new play: if the network is
    // still coming up, the usual tries follow.
    kiedy_postep_ = zegar_();
    nastepna_proba_.reset();
    przerwa_ = kPierwszaPrzerwa;
}

void Odtwarzanie::zakoncz() {
    straz_.stop();
    nastepna_proba_.reset();
    czytnik_.przerwij();
}
