#pragma once

// The player's one window, in the mode that the start-up found. It lays out
// and wires small parts (the title label and its marquee, the volume scale,
// the footer, the announcer, the title's menu); the player's named
// operations are its entry points and delegate to them.

#include "harmonogram.h"
#include "konfiguracja.h"

#include <QColor>
#include <QMainWindow>

#include <memory>

class Blad;
class MenuTytulu;
class Odtwarzanie;
class PrzyciskObrazkowy;
class Przewijanie;
class QSlider;
class QWidget;
class RamkaOpisana;
class Spiker;
class Stopka;
class TytulNaAntenie;

// The window's mode, chosen once while it is built: normal when the
// start-up succeeded; otherwise missing graphics for a missing picture
// (error code 7) and the error mode for any other failure.
enum class Tryb { normalny, bledu, brak_grafiki };
Tryb tryb_okna(bool ok, int kod);

class Okno : public QMainWindow {
    Q_OBJECT
public:
    // `konfiguracja` is the window's own record, the built-in one unless a
    // caller needs another. `odtwarzanie` plays; the window shows it.
    // `timery` arms the window's timers: its own unless a test runs them.
    Okno(bool ok, Blad& bladsys, Odtwarzanie& odtwarzanie, Konfiguracja konfiguracja = Konfiguracja(),
         Harmonogram* timery = nullptr);
    ~Okno() override;

    // Asks whether to close; `zakoncz` on yes.
    void zamkniecie();
    // Ends at once: every timer, the playback's watch and a title request
    // in flight; then says `koniec_programu`.
    void zakoncz();
    // Brings the window to the front (remote control's Raise).
    void podnies();
    // The icon that ships with the program, if it can be read.
    void dodaj_ikone();

signals:
    // Closing was confirmed: the program is to end now.
    void koniec_programu();

private:
    // Construction.
    void widgety_glowne();
    void widgety_internet(Tryb blad);
    void widgety_logo(Tryb blad);
    void widgety_stopka1(Tryb blad);
    void widgety_stopka2();
    void dodaj_mowe();
    void dodaj_klawisze();

    // Title on air.
    void aktualizuj_stream();
    void pokaz_tytul(const QString& tekst, int nowy, bool jest_tytul);
    void animuj_tekst();
    void updater_tekst(int sekundy = kOkresTytulu);
    void ustaw_current_song(const QString& pokazane, const QString& calosc);
    void pokaz_menu_tytulu(const QPoint& gdzie, bool z_klawiatury = false);

    // Play/stop, VU meter and volume.
    void klik_logo();
    void update_logo();
    void play_radio();
    void update_radio(int start = 0);
    void update_volume();
    void pokaz_gre(bool gra);
    void animuj_gifa(int milisekundy = 150);
    void slider_changed(int wartosc);
    void updater_glosnosc(int milisekundy = 300);

    // Clock.
    void updater_zegarek();

    // Menu and web link.
    void dodaj_menu();
    void callback(const QString& url);

    QString radio_niedostepne() const;
    void ustaw_stan_logo(bool gra);
    void ustaw_tlo_okna(const QColor& kolor);

    Blad& bladsys;
    Konfiguracja k;
    bool ok;
    Odtwarzanie& odtwarzanie_;
    int szerokosc = k.szerokosc;
    int wysokosc = k.wysokosc;
    int CZY_MENU = k.CZY_MENU;
    Harmonogram* timery_;
    std::unique_ptr<Przewijanie> przewijanie_;
    Uchwyt id0, id2, id3, id4;  // id1, the marquee's step, is the marquee's own

    // Colour roles: each names one use of a colour of the record.
    QColor colour_day{k.kolor0}, colour_night{k.kolor4}, colour_day2{k.kolor3};
    QColor colour_0{k.kolor0}, colour_1{k.kolor1}, colour_2{k.kolor2}, colour_3{k.kolor5}, colour_4{k.kolor4};
    QColor colour_blad{k.kolor7};

    QWidget* powierzchnia_ = nullptr;
    RamkaOpisana* frame1 = nullptr;
    QWidget* frame2 = nullptr;
    RamkaOpisana* frame3 = nullptr;
    QSlider* slider = nullptr;
    PrzyciskObrazkowy* logo_radio = nullptr;
    TytulNaAntenie* tytul_ = nullptr;
    std::unique_ptr<Stopka> stopka_;
    Spiker* spiker_ = nullptr;
    MenuTytulu* menu_tytulu_ = nullptr;
    // The periodic refresh asks for the title again this many seconds after
    // each answer.
    static constexpr int kOkresTytulu = 5;
    bool updater_czeka_ = false;  // the periodic refresh waits for its result
    int sekundy_ = kOkresTytulu;
};
