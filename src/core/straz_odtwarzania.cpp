#include "straz_odtwarzania.h"

#include <algorithm>

StrazOdtwarzania::StrazOdtwarzania(Zegar zegar) : zegar_(std::move(zegar)) {}

void StrazOdtwarzania::zacznij(const Obraz& obraz) {
    ostatni_postep_ = obraz.postep;
    od_chwili(zegar_());
    znane_awarie_ = obraz.awarie;
    dzwiek_zerwany_ = false;
    proby_dzwieku_ = 0;
    serwer_zniknal_ = false;
}

void StrazOdtwarzania::otwarty_od_nowa() { od_chwili(zegar_()); }

void StrazOdtwarzania::od_chwili(Chwila teraz) {
    kiedy_postep_ = teraz;
    nastepna_proba_.reset();
    przerwa_ = kPierwszaPrzerwa;
}

// libVLC stays Playing when the network drops every packet (its reads wait
// for data that never comes) and stays Ended when the server drops the
// stream, even with input repeat; neither comes back by itself in good time.
// While the listener wants sound and none arrives, stop and play again: the
// first try a second after the stall is seen, then with a doubling pause up
// to kMaksPrzerwa, so that a try falls soon after the network or the station
// is back. A slow link still moves bytes and time, so it is left alone.
bool StrazOdtwarzania::pilnuj(const Obraz& obraz) {
    const Chwila teraz = zegar_();
    const PostepStrumienia& p = obraz.postep;
    // A new play may start the counters again from zero: only growth counts.
    if (p.bajty > ostatni_postep_.bajty || p.czas > ostatni_postep_.czas) kiedy_postep_ = teraz;
    ostatni_postep_ = p;

    if (obraz.awarie != znane_awarie_) {
        znane_awarie_ = obraz.awarie;
        dzwiek_zerwany_ = true;
    }
    // libVLC goes on reading and decoding without an audio output: its
    // counters grow, so only the failure itself tells.
    if (dzwiek_zerwany_) return przywroc_dzwiek(teraz, obraz.serwer);
    if (proby_dzwieku_ > 0 && teraz - ostatnia_proba_dzwieku_ >= kRzadkaProba) proby_dzwieku_ = 0;

    if (!obraz.zerwany && teraz - kiedy_postep_ < kZastoj) {
        przerwa_ = kPierwszaPrzerwa;
        nastepna_proba_.reset();
        return false;
    }
    if (!nastepna_proba_) {
        nastepna_proba_ = teraz + przerwa_;
        return false;
    }
    if (teraz < *nastepna_proba_) return false;
    przerwa_ = std::min(2 * przerwa_, kMaksPrzerwa);
    nastepna_proba_ = teraz + przerwa_;
    return true;
}

// A try opens a new stream connection and takes the station's burst, so
// while the sound server is away none is made: asking its socket costs the
// station nothing. Once it takes connections again, one try brings the
// sound back. Where there is no socket to ask, or the server takes
// connections but the output fails again, the tries are spaced out.
bool StrazOdtwarzania::przywroc_dzwiek(Chwila teraz, SerwerDzwieku serwer) {
    if (serwer != SerwerDzwieku::Dostepny) serwer_zniknal_ = true;
    if (serwer == SerwerDzwieku::Niedostepny) return false;
    if (serwer == SerwerDzwieku::Dostepny && serwer_zniknal_) {
        serwer_zniknal_ = false;
        proby_dzwieku_ = 0;  // the server is back: no reason to wait
    }
    const ms odstep = proby_dzwieku_ < kSzybkieProby ? kSzybkaProba : kRzadkaProba;
    if (proby_dzwieku_ > 0 && teraz - ostatnia_proba_dzwieku_ < odstep) return false;
    dzwiek_zerwany_ = false;
    ++proby_dzwieku_;
    ostatnia_proba_dzwieku_ = teraz;
    // The stall is timed from this try; its pauses go on as they were.
    kiedy_postep_ = teraz;
    nastepna_proba_.reset();
    return true;
}
