#pragma once

#include "czytnik_tytulu.h"
#include "historia_tytulow.h"
#include "stan_radia.h"
#include "straz_odtwarzania.h"
#include "watek_vlc.h"
#include "wylacznik_czasowy.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class kVLC;

// Playback of the station apart from any window: whether the radio plays,
// the volume handed to libVLC through the curve, the title on air and the
// titles shown lately, a watch that brings the stream back when sound stops
// arriving while the listener wants it, and the sleep timer. Says what
// changed through signals; the window paints it, remote control drives it.
//
// It lives on the GUI thread and holds the listener's word, which counts at
// once: the signals follow it, whatever libVLC is doing. libVLC itself is
// driven by a thread of the playback's own (WatekVlc), which takes the
// newest word and posts back what the watch looks at.
class Odtwarzanie : public QObject {
    Q_OBJECT
public:
    using Zegar = StrazOdtwarzania::Zegar;
    using StanSerwera = WatekVlc::StanSerwera;

    // How often the watch looks at the player while the radio plays.
    static constexpr std::chrono::milliseconds kOkresStrazy{500};

    // `zegar` times the watch; `serwer` asks the sound server (on the libVLC
    // thread); `scienny`, the wall clock, dates the titles and holds the
    // sleep timer's deadline.
    Odtwarzanie(kVLC& kvlc, const Konfiguracja& konfiguracja, Zegar zegar = std::chrono::steady_clock::now,
                StanSerwera serwer = stan_serwera_dzwieku, ZegarScienny scienny = std::chrono::system_clock::now);

    // Makes libVLC's media player unless it exists: once the window is up,
    // or at the first play if that comes first.
    void przygotuj();

    // The listener's start and stop: a title refresh first when starting.
    void wlacz();
    void wylacz();
    // Hands the volume to libVLC and tells it to play (1) or stop (0). A
    // stop ends the sleep timer.
    void ustaw_gre(int start);
    bool czy_gra() const { return r_.czy_gra() == 1; }

    // The scale's position, 0 to 100; libVLC gets it through the curve at
    // the next `zastosuj_glosnosc` or `ustaw_gre`.
    void ustaw_glosnosc(int suwak);
    int glosnosc() const;
    // Hands the scale's position to libVLC, as the sleep timer's fade
    // leaves it; the scale and `glosnosc` stay as the listener set them.
    void zastosuj_glosnosc();

    // The sleep timer: while the radio plays, it stops `za` from now, as
    // the listener's stop does; a new choice replaces the old one.
    void wylacz_za(std::chrono::minutes za);
    void nie_wylaczaj();
    // When it stops, on the wall clock, if a timer runs.
    const std::optional<ChwilaScienna>& kiedy_wylaczy() const { return wylacznik_.termin(); }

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
    // The titles shown lately, newest first.
    const HistoriaTytulow& historia() const { return historia_; }

    // One look of the watch and of the sleep timer; runs every kOkresStrazy
    // while the radio plays.
    void pilnuj();

    // The machine has woken from sleep: a sleep timer whose deadline has
    // passed stops the radio at once; otherwise the stream's connection is
    // most likely dead, so while the radio plays it is opened anew at once.
    void po_wybudzeniu();

    // Ends the watch and the sleep timer and cuts a title request in flight
    // short.
    void zakoncz();

    // Waits until libVLC's thread has carried out every request so far;
    // false when `czas` passed first. For tests: the GUI never waits.
    bool zaczekaj_na_vlc(std::chrono::milliseconds czas) const { return watek_.zaczekaj(czas); }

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
    // One look of the watch at the newest snapshot of libVLC's thread.
    void spojrz();

    kVLC& kvlc_;
    RadioInternet r_;  // playing flag and title text
    CzytnikTytulu czytnik_;
    StrazOdtwarzania straz_;
    QTimer okres_strazy_;
    ZegarScienny scienny_;
    HistoriaTytulow historia_;
    WylacznikCzasowy wylacznik_;
    // The scale's position, handed to libVLC at each application.
    int suwak_;
    // What the watch took of the last snapshot: its plays, its progress,
    // and whether one was late because a call held the thread up.
    unsigned long gry_ = 0;
    PostepStrumienia postep_;
    bool spozniony_ = false;
    // Last: its thread ends before the rest goes.
    WatekVlc watek_;
};
