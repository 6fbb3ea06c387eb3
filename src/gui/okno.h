#pragma once

#include "harmonogram.h"
#include "konfiguracja.h"
#include "wskaznik_vu.h"

#include <QColor>
#include <QMainWindow>

#include <memory>
#include <optional>

class Blad;
class MenuTytulu;
class Odtwarzanie;
class PrzyciskObrazkowy;
class QLabel;
class QSlider;
class QWidget;
class RamkaOpisana;
class Spiker;
class Stopka;
class TytulNaAntenie;

// The player's one window, in the mode that the start-up found: normal,
// error or missing graphics. It lays out and wires small parts (the title
// label, the volume scale, the footer, the announcer, the title's menu) and keeps the player's named operations
// as entry points; the steps of the marquee, the VU meter and the clock are
// armed here, on the window's timers.
class Okno : public QMainWindow {
    Q_OBJECT
public:
    // `konfiguracja` is the window's own record; the built-in one unless a
    // caller needs another. `odtwarzanie` plays; the window shows it.
    Okno(bool ok, Blad& bladsys, Odtwarzanie& odtwarzanie, Konfiguracja konfiguracja = Konfiguracja());
    ~Okno() override;

    Konfiguracja k;
    bool ok;
    int CZY_MENU;
    int n1_tekst = 0;
    int n_wyswietlacz = 52;
    bool anim_tekst = false;
    Uchwyt id0, id1, id2, id3, id4;
    int n_tekst;

    QColor colour_day, colour_night, colour_day2;
    QColor colour_0, colour_1, colour_2, colour_3, colour_4, colour_blad;

    QString current_song;
    QString zegarek_stopka;

    RamkaOpisana* frame1 = nullptr;
    QWidget* frame2 = nullptr;
    RamkaOpisana* frame3 = nullptr;
    QSlider* slider = nullptr;
    PrzyciskObrazkowy* logo_radio = nullptr;
    WskaznikVU* stopka1b = nullptr;
    QLabel* stopka2a = nullptr;
    QLabel* stopka2b = nullptr;
    QLabel* stopka2c = nullptr;

    Harmonogram timery;

    // Title on air.
    int aktualizuj_stream(const std::optional<QString>& wynik);
    void animuj_tekst();
    void updater_tekst(int sekundy = 5);

    // Play/stop, VU meter and volume.
    void klik_logo();
    void update_logo(int radio_info);
    void play_radio();
    void update_radio(int start = 0);
    void update_volume(int suwak = 1);
    void animuj_gifa(int milisekundy = 150);
    void slider_changed(int wartosc);
    void updater_glosnosc(int milisekundy = 300);

    // Clock.
    void updater_zegarek();

    // Brings the window to the front (remote control's Raise).
    void podnies();

    // Closing, menu, icon and web link.
    void zamkniecie();
    void zakoncz();  // what a confirmed close and the menu's exit do
    void dodaj_menu();
    void dodaj_ikone();
    void callback(const QString& url);

signals:
    // Closing was confirmed: the program is to end now.
    void koniec_programu();

private:
    void widgety_glowne();
    void widgety_internet(int blad);
    void widgety_logo(int blad);
    void widgety_stopka(int blad);
    void ustaw_current_song(const QString& pokazane, const QString& calosc);
    void ustaw_stan_logo(bool gra);
    void pokaz_gre(bool gra);
    void pokaz_tytul(int nowy);
    void odswiez_tytul();
    void pokaz_menu_tytulu(const QPoint& gdzie, bool z_klawiatury = false);
    void dodaj_mowe();
    QString radio_niedostepne() const;
    void dodaj_klawisze();
    void ustaw_tlo_okna(const QColor& kolor);

    Blad& bladsys_;
    Odtwarzanie& odtwarzanie_;
    int szerokosc_;
    int wysokosc_;
    QWidget* powierzchnia_ = nullptr;
    TytulNaAntenie* tytul_ = nullptr;
    std::unique_ptr<Stopka> stopka_;
    Spiker* spiker_ = nullptr;
    MenuTytulu* menu_tytulu_ = nullptr;
    bool updater_czeka_ = false;  // the periodic refresh waits for its result
    int sekundy_ = 5;
};
