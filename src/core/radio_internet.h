#pragma once

#include "dziennik_vlc.h"
#include "konfiguracja.h"
#include "stan_radia.h"
#include "vlc_api.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>

class Przerwanie;

// Drives libVLC for the station's stream, converts the volume scale into the
// player's volume and reads the title on air from the stream server.
class kVLC {
public:
    explicit kVLC(const Konfiguracja& konfiguracja, int glosnosc = 100, VlcLoader loader = zaladuj_libvlc);

    int glosnosc;
    const Konfiguracja& k;
    int blad = 0;
    const QRegularExpression SRCHTITLE;
    libvlc_instance_t* instancja = nullptr;
    libvlc_media_player_t* player = nullptr;
    libvlc_media_t* media = nullptr;

    // Loads libVLC, makes its instance and the stream's media item.
    bool inicjuj_vlc();
    // Makes the media player (and with it libVLC's audio output) unless it
    // exists, and attaches the media item to it.
    void media_vlc();
    void start();
    void stop();
    int przelicz() const { return krzywa(glosnosc); }
    // Takes the scale's position `suwak` (0-100) as the volume and hands it
    // to the player through the curve.
    void ustaw_glosnosc(int suwak);
    libvlc_state_t stan() const;

    // What shows that the stream flows (see PostepStrumienia).
    using Postep = PostepStrumienia;
    Postep postep() const;
    // Audio output failures in libVLC's log so far (see DziennikVlc).
    unsigned awarie_dzwieku() const { return dziennik_.awarie_dzwieku(); }

    // The title on air: nothing when the server offers no metadata (or cannot
    // be read), otherwise the title or the empty text. Blocking, bounded by
    // the request's time limits; `przerwanie` lets another thread end it early.
    std::optional<QString> stream_tekst(Przerwanie* przerwanie = nullptr) const;
    QString stream_odczyt_tytulu(const QByteArray& tag) const;

    // Logarithmic volume curve: scale position 0-100 to player volume 0-100.
    static int krzywa(int x);

private:
    VlcLoader loader_;
    std::optional<VlcApi> api_;
    DziennikVlc dziennik_;  // after api_: handed back before the table goes
};
