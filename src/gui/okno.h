#pragma once

#include "harmonogram.h"
#include "konfiguracja.h"
#include "radio_internet.h"
#include "wskaznik_vu.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <optional>

class Blad;
class EtykietaTytulu;
class Odtwarzanie;
class Powiadomienie;
class PrzyciskObrazkowy;
class QLabel;
class QMenu;
class QSlider;
class QWidget;
class RamkaOpisana;

// The player's one window, in the mode that the start-up found: normal,
// error or missing graphics.
class Okno : public QMainWindow {
    Q_OBJECT
public:
    // `konfiguracja` is the window's own record; the built-in one unless a
    // caller needs another. `odtwarzanie` plays; the window shows it.
    Okno(bool ok, kVLC& kvlc, Blad& bladsys, Odtwarzanie& odtwarzanie, Konfiguracja konfiguracja = Konfiguracja());
    ~Okno() override;

    Blad& bladsys;
    Konfiguracja k;
    bool ok;
    kVLC& kvlc;
    Odtwarzanie& odtwarzanie;
    RadioInternet& r;  // the playback's radio state
    int szerokosc;
    int wysokosc;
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
    QPixmap logo_radio_file;
    QList<QPixmap> gif_anim;

    RamkaOpisana* frame1 = nullptr;
    QWidget* frame2 = nullptr;
    RamkaOpisana* frame3 = nullptr;
    QSlider* slider = nullptr;
    PrzyciskObrazkowy* logo_radio = nullptr;
    WskaznikVU* stopka1b = nullptr;
    QLabel* stopka2a = nullptr;
    QLabel* stopka2b = nullptr;
    QLabel* stopka2c = nullptr;
    EtykietaTytulu* etykieta_tytulu = nullptr;

    Harmonogram timery;

    // Title on air.
    int aktualizuj_stream(const std::optional<QString>& wynik);
    void animuj_tekst();
    void updater_tekst(int sekundy = 5);
    void odswiez_tytul();
    // Offers "Kopiuj tytuł" at `gdzie` (global) while there is a title.
    void pokaz_menu_tytulu(const QPoint& gdzie, bool z_klawiatury = false);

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
    void widgety_stopka1(int blad);
    void widgety_stopka2();
    void pokaz_dzien();
    void ustaw_current_song(const QString& pokazane, const QString& calosc);
    void ustaw_stan_logo(bool gra);
    void pokaz_gre(bool gra);
    void pokaz_tytul(int nowy);
    void dodaj_mowe();
    QString radio_niedostepne() const;
    void dodaj_klawisze();
    void ustaw_zegarek(const QString& tekst);
    void ustaw_tlo_okna(const QColor& kolor);
    QLabel* etykieta(QWidget* rodzic, const QFont& czcionka, int znaki, const QColor& tlo, const QColor& tekst);

    QWidget* powierzchnia_ = nullptr;
    QPointer<QMenu> menu_tytulu_;  // the title's menu while it is open
    Powiadomienie* powiadomienie_ = nullptr;  // what a screen reader says by itself
    bool updater_czeka_ = false;  // the periodic refresh waits for its result
    int sekundy_ = 5;
    QDate dzien_stopki_;  // the day that the footer shows
};
