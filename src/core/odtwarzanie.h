#pragma once

#include "czytnik_tytulu.h"
#include "serwer_dzwieku.h"
#include "stan_radia.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class kVLC;

// Playback of the station apart from any window: whether the radio plays,
// the volume handed to libVLC through the curve, the title on air, and a
// watch that brings the stream back when sound stops arriving while the
// listener wants it. Says what changed through signals; the window paints
// it, remote control drives it.
class Odtwarzanie : public QObject {
    Q_OBJECT
public:
    using Chwila = std::chrono::steady_clock::time_point;
    using Zegar = std::function<Chwila()>;
    using StanSerwera = std::function<SerwerDzwieku()>;
    using ms = std::chrono::milliseconds;

    // Sound that neither grows in bytes read nor in time played for this
    // long has stopped arriving.
    static constexpr ms kZastoj{3000};
    // Pauses between tries to bring the stream back: the first, and the
    // most that doubling reaches while the network or the station stays away.
    static constexpr ms kPierwszaPrzerwa{1000};
    static constexpr ms kMaksPrzerwa{3000};
    // How often the watch looks at the player while the radio plays.
    static constexpr ms kOkresStrazy{500};
    // Tries to bring the sound back after the audio output failed: the
    // first few this far apart, then at most one every kRzadkaProba. Each
    // one opens the stream anew, so they are spaced out while the sound
    // server stays away; a quiet kRzadkaProba after a try starts the count
    // again.
    static constexpr int kSzybkieProby = 5;
    static constexpr ms kSzybkaProba{2000};
    static constexpr ms kRzadkaProba{60000};

    Odtwarzanie(kVLC& kvlc, const Konfiguracja& konfiguracja, Zegar zegar = std::chrono::steady_clock::now,
                StanSerwera serwer = stan_serwera_dzwieku);

    // Makes libVLC's media player unless it exists: once the window is up,
    // or at the first play if that comes first.
    void przygotuj();

    // The listener's start and stop: a title refresh first when starting.
    void wlacz();
    void wylacz();
    // Hands the volume to libVLC and tells it to play (1) or stop (0).
    void ustaw_gre(int start);
    bool czy_gra() const { return r_.czy_gra() == 1; }

    // The scale's position, 0 to 100; libVLC gets it through the curve at
    // the next `zastosuj_glosnosc` or `ustaw_gre`.
    void ustaw_glosnosc(int suwak);
    int glosnosc() const;
    void zastosuj_glosnosc();

    // Title on air.
    void odswiez_tytul();
    // Takes one refresh's result: 1 for a new title, 0 otherwise.
    int aktualizuj_tytul(const std::optional<QString>& wynik);
    // The title text: the title on air, or the status text of no title.
    const QString& tytul() const { return r_.tekst; }
    // A title is on air (not the status text of no title).
    bool czy_jest_tytul() const { return r_.tekst != r_.tekst2; }
    // The station's web site.
    QString strona_www() const { return r_.strona_www(); }

    // One look of the watch; runs every kOkresStrazy while the radio plays.
    void pilnuj();
    ms przerwa() const { return przerwa_; }

    // The machine has woken from sleep: the stream's connection is most
    // likely dead, so while the radio plays it is opened anew at once.
    void po_wybudzeniu();

    // Ends the watch and cuts a title request in flight short.
    void zakoncz();

signals:
    void gra_zmienione(bool gra);
    void glosnosc_zmieniona(int suwak);
    // The title text changed: a new title, or no title any more.
    void tytul_zmieniony(const QString& tekst);
    // A refresh's result has been taken: `tekst` is the title text now
    // (the title on air, or the status text of no title), `nowy` is 1 for
    // a new title, `jest_tytul` tells whether a title is on air.
    void tytul_odebrany(const QString& tekst, int nowy, bool jest_tytul);

private:
    void zacznij_straz();
    // Stops and plays again; what the old audio output logs on its way out
    // is not a new failure.
    void od_nowa();
    void przywroc_dzwiek(Chwila teraz);

    kVLC& kvlc_;
    RadioInternet r_;  // playing flag and title text
    Zegar zegar_;
    StanSerwera serwer_;
    CzytnikTytulu czytnik_;
    QTimer straz_;
    PostepStrumienia ostatni_postep_;
    Chwila kiedy_postep_;
    std::optional<Chwila> nastepna_proba_;
    ms przerwa_ = kPierwszaPrzerwa;
    // The audio output's failures: how many were seen, whether one waits
    // for a try, the tries since the sound last stayed, and whether the
    // sound server was away at the last look.
    unsigned znane_awarie_ = 0;
    bool dzwiek_zerwany_ = false;
    int proby_dzwieku_ = 0;
    Chwila ostatnia_proba_dzwieku_{};
    bool serwer_zniknal_ = false;
    // The scale's position, handed to libVLC at each application.
    int suwak_;
};
