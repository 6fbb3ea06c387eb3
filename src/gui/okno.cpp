#include "okno.h"

#include "blad.h"
#include "klawisze.h"
#include "menu_tytulu.h"
#include "odtwarzanie.h"
#include "program.h"
#include "przewijanie.h"
#include "przycisk.h"
#include "ramka.h"
#include "skala.h"
#include "spiker.h"
#include "stopka.h"
#include "styl.h"
#include "tytul_na_antenie.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSlider>
#include <QUrl>

Tryb tryb_okna(bool ok, int kod) {
    if (ok) return Tryb::normalny;
    return kod == 7 ? Tryb::brak_grafiki : Tryb::bledu;
}

Okno::Okno(bool ok_, Blad& bladsys_, Odtwarzanie& odtwarzanie, Konfiguracja konfiguracja, Harmonogram* timery)
    : bladsys(bladsys_),
      k(std::move(konfiguracja)),
      ok(ok_),
      odtwarzanie_(odtwarzanie),
      timery_(timery ? timery : new Harmonogram(this)),
      przewijanie_(std::make_unique<Przewijanie>(
          *timery_, odtwarzanie.tytul(),
          [this](const QString& wycinek, const QString& calosc) { ustaw_current_song(wycinek, calosc); })) {
    powierzchnia_ = new QWidget(this);
    powierzchnia_->setFixedSize(szerokosc, wysokosc);
    setCentralWidget(powierzchnia_);
    setWindowTitle(k.nazwa_programu());
    if (CZY_MENU != 0) dodaj_menu();
    // Fixed size in both directions; a menu bar sits above the 400 x 250.
    const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setFixedSize(szerokosc, wysokosc + menu);

    const Tryb tryb = tryb_okna(ok, bladsys.aktualny);
    widgety_glowne();
    widgety_internet(tryb);
    widgety_logo(tryb);
    if (tryb == Tryb::normalny) {
        updater_glosnosc();
        updater_tekst();
    }
    widgety_stopka2();
    widgety_stopka1(tryb);
    dodaj_klawisze();
    dodaj_mowe();
    updater_zegarek();
}

Okno::~Okno() = default;

// ---- construction -----------------------------------------------------------

void Okno::widgety_glowne() {
    frame1 = new RamkaOpisana(QStringLiteral("Aktualnie na antenie ") + k.radio, styl::courier(8), colour_2,
                              powierzchnia_);
    frame1->setObjectName(QStringLiteral("frame1"));
    frame1->setGeometry(0, 0, szerokosc, 45);
    frame2 = new QWidget(powierzchnia_);
    frame2->setObjectName(QStringLiteral("frame2"));
    frame2->setAutoFillBackground(true);
    frame2->setPalette(styl::paleta(colour_0));
    frame2->setGeometry(0, 45, szerokosc, 140);
    frame3 = new RamkaOpisana(QStringLiteral(">>>>>>>>>> ") + k.www + QStringLiteral(" <<<<<<<<<"),
                              styl::courier_new_pogrubiona_kursywa(12), colour_0, powierzchnia_);
    frame3->setObjectName(QStringLiteral("frame3"));
    frame3->setCursor(Qt::PointingHandCursor);
    frame3->przy_nacisnieciu([this] { callback(odtwarzanie_.strona_www()); });
    frame3->setGeometry(0, 185, szerokosc, 65);
}

void Okno::widgety_internet(Tryb blad) {
    if (blad == Tryb::normalny) {
        // The first title is asked for now and shown when it arrives: the
        // window never waits on the network.
        connect(&odtwarzanie_, &Odtwarzanie::tytul_odebrany, this, &Okno::pokaz_tytul);
        connect(&odtwarzanie_, &Odtwarzanie::gra_zmienione, this, &Okno::pokaz_gre);
        // The scale follows the volume set from elsewhere (remote control).
        connect(&odtwarzanie_, &Odtwarzanie::glosnosc_zmieniona, this, [this](int v) { slider->setValue(v); });
        aktualizuj_stream();
    }
    tytul_ = new TytulNaAntenie(frame1, blad == Tryb::normalny ? colour_3 : colour_blad);
    // Until the first title comes: not connected yet, or why the radio
    // cannot play.
    const QString poczatek = blad == Tryb::normalny ? k.tekst_off : bladsys.opis();
    ustaw_current_song(poczatek, poczatek);
    // A right click on the title, or the menu key anywhere in the window,
    // offers to copy the title.
    connect(tytul_, &TytulNaAntenie::menu_zadane, this, [this](const QPoint& gdzie) { pokaz_menu_tytulu(gdzie); });

    slider = nowa_skala_glosnosci(frame2, QPoint(szerokosc - 70, 10), colour_0, colour_night);
    slider->setObjectName(QStringLiteral("slider"));
    if (blad == Tryb::normalny) connect(slider, &QSlider::valueChanged, this, &Okno::slider_changed);
    odtwarzanie_.ustaw_glosnosc(slider->value());
}

void Okno::widgety_logo(Tryb blad) {
    if (blad == Tryb::brak_grafiki) return;
    logo_radio = new PrzyciskObrazkowy(QPixmap(k.plik_logo), colour_day, frame2);
    logo_radio->setObjectName(QStringLiteral("logo_radio"));
    logo_radio->move(2, 10);
    if (blad == Tryb::normalny) {
        // A toggle for assistive technology, named after what a press does.
        logo_radio->setCheckable(true);
        ustaw_stan_logo(false);
        connect(logo_radio, &QAbstractButton::clicked, this, &Okno::klik_logo);
    } else {
        // The reason is in the name, so it is heard as the window opens.
        logo_radio->setAccessibleName(radio_niedostepne());
    }
}

// The weekday, date and clock labels; their texts come with the clock's
// first tick, at the end of the construction.
void Okno::widgety_stopka2() { stopka_ = std::make_unique<Stopka>(frame3, k.data, colour_0, colour_1, colour_4); }

void Okno::widgety_stopka1(Tryb blad) {
    if (blad != Tryb::brak_grafiki) stopka_->dodaj_vu(k.plik1, k.GIF_LICZBA, colour_day);
}

// What a screen reader hears without asking, and the title's menu.
void Okno::dodaj_mowe() {
    spiker_ = new Spiker(odtwarzanie_, powierzchnia_, ok ? logo_radio : nullptr);
    menu_tytulu_ = new MenuTytulu(odtwarzanie_, *spiker_, this);
    // Without the logo button the volume scale, the one control left, tells
    // why the radio is not there.
    if (!ok && !logo_radio) slider->setAccessibleDescription(radio_niedostepne());
}

void Okno::dodaj_klawisze() {
    // Tab goes from the logo button to the volume scale and back; the logo
    // button has the focus when the window opens.
    if (logo_radio) {
        setTabOrder(logo_radio, slider);
        logo_radio->setFocus();
    }
    // Ctrl+Q asks the question of the window manager's close button.
    klawisze_okna(this, powierzchnia_, [this] { zamkniecie(); },
                  [this] { pokaz_menu_tytulu(tytul_->pod_etykieta(), true); });
}

// Why the radio cannot play, as a screen reader says it in the error modes.
QString Okno::radio_niedostepne() const { return QStringLiteral("Radio niedostępne: ") + bladsys.opis(); }

// ---- title on air ---------------------------------------------------------

// One title refresh: asked for here, taken in `pokaz_tytul`.
void Okno::aktualizuj_stream() { odtwarzanie_.odswiez_tytul(); }

// Paints a refresh's result: a new title whole or as a marquee; no title
// stops the marquee (its offset is kept for the next long title); the same
// title again leaves a running marquee undisturbed. The periodic refresh
// arms its next run once its result is in.
void Okno::pokaz_tytul(const QString& tekst, int nowy, bool jest_tytul) {
    if (nowy == 1) {
        if (przewijanie_->nowy_tytul(tekst))
            animuj_tekst();  // the first slice at once
        else
            ustaw_current_song(tekst, tekst);
    } else if (!jest_tytul) {
        przewijanie_->zatrzymaj();
        ustaw_current_song(tekst, tekst);
    }
    if (updater_czeka_) {
        updater_czeka_ = false;
        id2 = timery_->po(Rola::tytul, 1000 * sekundy_, [this] { updater_tekst(); });
    }
}

void Okno::animuj_tekst() { przewijanie_->animuj_tekst(); }

void Okno::updater_tekst(int sekundy) {
    sekundy_ = sekundy;
    updater_czeka_ = true;
    aktualizuj_stream();
}

// The one place where the title label's text changes. `pokazane` is what
// the label shows (a whole text or a marquee slice), `calosc` the whole text
// that it stands for, which assistive technology reads.
void Okno::ustaw_current_song(const QString& pokazane, const QString& calosc) { tytul_->pokaz(pokazane, calosc); }

void Okno::pokaz_menu_tytulu(const QPoint& gdzie, bool z_klawiatury) {
    if (ok) menu_tytulu_->pokaz(gdzie, z_klawiatury);
}

// ---- play/stop, VU meter and volume ----------------------------------------

void Okno::klik_logo() {
    // The refresh is only asked for: the toggle never waits on the network.
    aktualizuj_stream();
    update_logo();
}

void Okno::update_logo() {
    // The logo's colour tells whether the radio plays; the playback says
    // what changed and the window paints it (pokaz_gre).
    if (logo_radio->tlo() == colour_day) {
        play_radio();
        update_radio(1);
    } else {
        update_radio(0);
    }
}

void Okno::play_radio() { aktualizuj_stream(); }

void Okno::update_radio(int start) { odtwarzanie_.ustaw_gre(start); }

void Okno::update_volume() { odtwarzanie_.zastosuj_glosnosc(); }

void Okno::pokaz_gre(bool gra) {
    if (gra) {
        logo_radio->ustaw_tlo(colour_night, colour_night);
        animuj_gifa();
        ustaw_tlo_okna(colour_day2);
    } else {
        logo_radio->ustaw_tlo(colour_day, colour_day);
        timery_->anuluj(id0);
        stopka_->cisza();
        ustaw_tlo_okna(colour_day);
    }
    ustaw_stan_logo(gra);
}

void Okno::ustaw_stan_logo(bool gra) {
    logo_radio->setChecked(gra);
    logo_radio->setAccessibleName(gra ? QStringLiteral("Wyłącz radio") : QStringLiteral("Włącz radio"));
}

void Okno::ustaw_tlo_okna(const QColor& kolor) {
    setAutoFillBackground(true);
    setPalette(styl::paleta(kolor));
}

void Okno::animuj_gifa(int milisekundy) {
    stopka_->krok_vu();
    id0 = timery_->po(Rola::krok_vu, milisekundy, [this] { animuj_gifa(); });
}

void Okno::slider_changed(int /*wartosc*/) {
    odtwarzanie_.ustaw_glosnosc(slider->value());
    update_radio(odtwarzanie_.czy_gra() ? 1 : 0);
}

void Okno::updater_glosnosc(int milisekundy) {
    odtwarzanie_.ustaw_glosnosc(slider->value());
    update_volume();
    id3 = timery_->po(Rola::glosnosc, milisekundy, [this] { updater_glosnosc(); });
}

// ---- clock -----------------------------------------------------------------

void Okno::updater_zegarek() {
    stopka_->tik();
    // Every tick aims anew at the next turn of the wall clock's minute: the
    // timer runs on a monotonic clock, so after the wall clock was set or the
    // machine slept a tick may come early or late. An early one finds the
    // same minute and aims at its short rest; no arming is longer than a
    // minute, so a late one is at most that late.
    id4 = timery_->po(Rola::zegar, stopka_->do_nastepnej_minuty(), [this] { updater_zegarek(); }, Qt::PreciseTimer);
}

// ---- closing, menu, icon, web link ----------------------------------------

void Okno::zamkniecie() {
    if (czy_zamknac(this)) zakoncz();
}

void Okno::podnies() {
    showNormal();
    raise();
    activateWindow();
}

void Okno::zakoncz() {
    przewijanie_->zatrzymaj();
    for (const Uchwyt& slot : {id0, id2, id3, id4}) timery_->anuluj(slot);
    odtwarzanie_.zakoncz();  // cuts a title request in flight short, ends the watch
    hide();
    emit koniec_programu();
}

// Its exit ends at once, without the closing question, as a confirmed close
// does.
void Okno::dodaj_menu() { dodaj_menu_programu(this, k, [this] { zakoncz(); }); }

void Okno::dodaj_ikone() {
    // A missing or unreadable icon leaves the toolkit's default in place.
    const std::optional<QIcon> ikona = ikona_programu(k.plik_ikony);
    if (!ikona) return;
    QApplication::setWindowIcon(*ikona);
    setWindowIcon(*ikona);
}

void Okno::callback(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }
