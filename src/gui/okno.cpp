#include "okno.h"

#include "blad.h"
#include "filtr_zdarzen.h"
#include "marquee.h"
#include "menu_tytulu.h"
#include "odtwarzanie.h"
#include "przycisk.h"
#include "ramka.h"
#include "skala.h"
#include "spiker.h"
#include "stopka.h"
#include "styl.h"
#include "tytul_na_antenie.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QSlider>
#include <QUrl>

namespace {

const QString kWlacz = QStringLiteral("Włącz radio");
const QString kWylacz = QStringLiteral("Wyłącz radio");

}  // namespace

Okno::Okno(bool ok_, Blad& bladsys, Odtwarzanie& odtwarzanie, Konfiguracja konfiguracja)
    : k(std::move(konfiguracja)),
      ok(ok_),
      CZY_MENU(k.CZY_MENU),
      n_tekst(marquee::dlugosc(odtwarzanie.tytul())),
      colour_day(k.kolor0),
      colour_night(k.kolor4),
      colour_day2(k.kolor3),
      colour_0(k.kolor0),
      colour_1(k.kolor1),
      colour_2(k.kolor2),
      colour_3(k.kolor5),
      colour_4(k.kolor4),
      colour_blad(k.kolor7),
      bladsys_(bladsys),
      odtwarzanie_(odtwarzanie),
      szerokosc_(k.szerokosc),
      wysokosc_(k.wysokosc) {
    powierzchnia_ = new QWidget(this);
    powierzchnia_->setFixedSize(szerokosc_, wysokosc_);
    setCentralWidget(powierzchnia_);
    setWindowTitle(k.nazwa_programu());
    if (CZY_MENU != 0) dodaj_menu();
    // Fixed size in both directions; a menu bar sits above the 400 x 250.
    const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setFixedSize(szerokosc_, wysokosc_ + menu);

    widgety_glowne();
    if (ok) {
        widgety_internet(0);
        widgety_logo(0);
        updater_glosnosc();
        updater_tekst();
        widgety_stopka(0);
    } else {
        const int tryb = bladsys_.aktualny == 7 ? 2 : 1;
        widgety_internet(1);
        widgety_logo(tryb);
        widgety_stopka(tryb);
    }
    dodaj_klawisze();
    dodaj_mowe();
    updater_zegarek();
}

Okno::~Okno() = default;

void Okno::widgety_glowne() {
    current_song = k.tekst_off;
    frame1 = new RamkaOpisana(QStringLiteral("Aktualnie na antenie Tesmora"), styl::courier(8), colour_2, powierzchnia_);
    frame1->setGeometry(0, 0, szerokosc_, 45);
    frame2 = new QWidget(powierzchnia_);
    frame2->setAutoFillBackground(true);
    frame2->setPalette(styl::paleta(colour_0));
    frame2->setGeometry(0, 45, szerokosc_, 140);
    frame3 = new RamkaOpisana(QStringLiteral(">>>>>>>>>> ") + k.www + QStringLiteral(" <<<<<<<<<"),
                              styl::courier_new_pogrubiona_kursywa(12), colour_0, powierzchnia_);
    frame3->setCursor(Qt::PointingHandCursor);
    frame3->przy_nacisnieciu([this] { callback(odtwarzanie_.strona_www()); });
    frame3->setGeometry(0, 185, szerokosc_, 65);
}

void Okno::widgety_internet(int blad) {
    if (blad == 0) {
        // The first title is asked for now and shown when it arrives: the
        // window never waits on the network.
        connect(&odtwarzanie_, &Odtwarzanie::tytul_odebrany, this, [this](const QString&, int nowy) {
            pokaz_tytul(nowy);
            if (updater_czeka_) {
                updater_czeka_ = false;
                id2 = timery.po(1000 * sekundy_, [this] { updater_tekst(); });
            }
        });
        connect(&odtwarzanie_, &Odtwarzanie::gra_zmienione, this, &Okno::pokaz_gre);
        // The scale follows the volume set from elsewhere (remote control).
        connect(&odtwarzanie_, &Odtwarzanie::glosnosc_zmieniona, this, [this](int v) { slider->setValue(v); });
        odswiez_tytul();
    } else {
        current_song = bladsys_.opis();
    }
    tytul_ = new TytulNaAntenie(frame1, blad == 0 ? colour_3 : colour_blad);
    ustaw_current_song(current_song, current_song);
    // A right click on the title, or the menu key anywhere in the window,
    // offers to copy the title.
    connect(tytul_, &TytulNaAntenie::menu_zadane, this, [this](const QPoint& gdzie) { pokaz_menu_tytulu(gdzie); });

    slider = nowa_skala_glosnosci(frame2, QPoint(szerokosc_ - 70, 10), colour_0, colour_night);
    if (blad == 0) connect(slider, &QSlider::valueChanged, this, &Okno::slider_changed);
    odtwarzanie_.ustaw_glosnosc(slider->value());
}

void Okno::widgety_logo(int blad) {
    if (blad == 2) return;
    logo_radio = new PrzyciskObrazkowy(QPixmap(k.plik_logo), colour_day, frame2);
    logo_radio->move(2, 10);
    if (blad == 0) {
        // A toggle for assistive technology, named after what a press does.
        logo_radio->setCheckable(true);
        ustaw_stan_logo(false);
        connect(logo_radio, &QAbstractButton::clicked, this, &Okno::klik_logo);
    } else {
        // The reason is in the name, so it is heard as the window opens.
        logo_radio->setAccessibleName(radio_niedostepne());
    }
}

// The footer's VU meter (unless the graphics are missing), weekday, date and
// clock; their texts come with the clock's first tick, at the end of the
// construction.
void Okno::widgety_stopka(int blad) {
    stopka_ = std::make_unique<Stopka>(frame3, k, blad != 2);
    stopka1b = stopka_->vu();
    stopka2a = stopka_->dzien();
    stopka2b = stopka_->data();
    stopka2c = stopka_->zegar();
}

// The one place where the title label's text changes. `pokazane` is what
// the label shows (a whole text or a marquee slice), `calosc` the whole text
// that it stands for, which assistive technology reads.
void Okno::ustaw_current_song(const QString& pokazane, const QString& calosc) {
    current_song = tytul_->pokaz(pokazane, calosc);
}

void Okno::ustaw_stan_logo(bool gra) {
    logo_radio->setChecked(gra);
    logo_radio->setAccessibleName(gra ? kWylacz : kWlacz);
}

// Why the radio cannot play, as a screen reader says it in the error modes.
QString Okno::radio_niedostepne() const { return QStringLiteral("Radio niedostępne: ") + bladsys_.opis(); }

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
    auto* wyjscie = new QShortcut(this);
    QList<QKeySequence> klawisze{QKeySequence(Qt::CTRL | Qt::Key_Q)};
    for (const QKeySequence& sekwencja : QKeySequence::keyBindings(QKeySequence::Quit))
        if (!klawisze.contains(sekwencja)) klawisze << sekwencja;
    wyjscie->setKeys(klawisze);
    connect(wyjscie, &QShortcut::activated, this, &Okno::zamkniecie);
    // The menu key (or Shift+F10), wherever the focus is, opens the title's
    // menu: neither the logo button nor the scale has a menu of its own.
    // Platforms that turn the key into a context-menu request of their own
    // are served by the filter below.
    const auto menu_z_klawiatury = [this] {
        pokaz_menu_tytulu(tytul_->pod_etykieta(), true);
    };
    auto* menu_klawisz = new QShortcut(this);
    menu_klawisz->setKeys({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    connect(menu_klawisz, &QShortcut::activated, this, menu_z_klawiatury);
    powierzchnia_->installEventFilter(new FiltrZdarzen(
        [menu_z_klawiatury](QEvent* e) {
            if (e->type() != QEvent::ContextMenu ||
                static_cast<QContextMenuEvent*>(e)->reason() != QContextMenuEvent::Keyboard)
                return false;
            menu_z_klawiatury();
            return true;
        },
        powierzchnia_));
}

void Okno::ustaw_tlo_okna(const QColor& kolor) {
    setAutoFillBackground(true);
    setPalette(styl::paleta(kolor));
}

// ---- title on air ---------------------------------------------------------

void Okno::odswiez_tytul() { odtwarzanie_.odswiez_tytul(); }

int Okno::aktualizuj_stream(const std::optional<QString>& wynik) { return odtwarzanie_.aktualizuj_tytul(wynik); }

// Paints a refresh's result: a new title whole or as a marquee; no title
// stops the marquee (its offset is kept for the next long title); the same
// title again leaves a running marquee undisturbed.
void Okno::pokaz_tytul(int nowy) {
    if (nowy == 1) {
        n_tekst = marquee::dlugosc(odtwarzanie_.tytul());
        if (anim_tekst) timery.anuluj(id1);
        if (n_tekst > n_wyswietlacz) {
            anim_tekst = true;
            animuj_tekst();
        } else {
            anim_tekst = false;
            ustaw_current_song(odtwarzanie_.tytul(), odtwarzanie_.tytul());
        }
        return;
    }
    if (odtwarzanie_.czy_jest_tytul()) return;
    if (anim_tekst) timery.anuluj(id1);
    anim_tekst = false;
    ustaw_current_song(odtwarzanie_.tytul(), odtwarzanie_.tytul());
}

void Okno::animuj_tekst() {
    const QString wycinek = marquee::wycinek(odtwarzanie_.tytul(), n1_tekst, n_wyswietlacz);
    if (anim_tekst) ustaw_current_song(wycinek, odtwarzanie_.tytul());
    n1_tekst = marquee::nastepny(n1_tekst, n_tekst);
    if (anim_tekst) id1 = timery.po(250, [this] { animuj_tekst(); });
}

void Okno::pokaz_menu_tytulu(const QPoint& gdzie, bool z_klawiatury) {
    if (ok) menu_tytulu_->pokaz(gdzie, z_klawiatury);
}

void Okno::updater_tekst(int sekundy) {
    // The next run is armed when this refresh's result has arrived.
    sekundy_ = sekundy;
    updater_czeka_ = true;
    odswiez_tytul();
}

// ---- play/stop, VU meter and volume ----------------------------------------

void Okno::klik_logo() {
    // The refresh is only asked for: the toggle never waits on the network.
    odswiez_tytul();
    update_logo(0);
}

void Okno::update_logo(int /*radio_info*/) {
    // The logo's colour tells whether the radio plays; the playback says
    // what changed and the window paints it (pokaz_gre).
    if (logo_radio->tlo() == colour_day) {
        play_radio();
        update_radio(1);
    } else {
        update_radio(0);
    }
}

void Okno::pokaz_gre(bool gra) {
    if (gra) {
        logo_radio->ustaw_tlo(colour_night, colour_night);
        animuj_gifa();
        ustaw_tlo_okna(colour_day2);
    } else {
        logo_radio->ustaw_tlo(colour_day, colour_day);
        timery.anuluj(id0);
        stopka_->cisza();
        ustaw_tlo_okna(colour_day);
    }
    ustaw_stan_logo(gra);
}

void Okno::play_radio() { odswiez_tytul(); }

void Okno::update_radio(int start) { odtwarzanie_.ustaw_gre(start); }

void Okno::update_volume(int /*suwak*/) { odtwarzanie_.zastosuj_glosnosc(); }

void Okno::animuj_gifa(int milisekundy) {
    stopka_->krok_vu();
    id0 = timery.po(milisekundy, [this] { animuj_gifa(); });
}

void Okno::slider_changed(int /*wartosc*/) {
    odtwarzanie_.ustaw_glosnosc(slider->value());
    update_radio(odtwarzanie_.czy_gra() ? 1 : 0);
}

void Okno::updater_glosnosc(int milisekundy) {
    odtwarzanie_.ustaw_glosnosc(slider->value());
    update_volume();
    id3 = timery.po(milisekundy, [this] { updater_glosnosc(); });
}

// ---- clock -----------------------------------------------------------------

void Okno::updater_zegarek() {
    zegarek_stopka = stopka_->tik();
    // Every tick aims anew at the next turn of the wall clock's minute: the
    // timer runs on a monotonic clock, so after the wall clock was set or the
    // machine slept a tick may come early or late. An early one finds the
    // same minute and aims at its short rest; no arming is longer than a
    // minute, so a late one is at most that late.
    id4 = timery.po(stopka_->do_nastepnej_minuty(), [this] { updater_zegarek(); }, Qt::PreciseTimer);
}

// ---- closing, menu, icon, web link ----------------------------------------

void Okno::zamkniecie() {
    QMessageBox pytanie(QMessageBox::Question, QStringLiteral("Zakończenie programu!"),
                        QStringLiteral("Czy chcesz zamknąć program?"), QMessageBox::Ok | QMessageBox::Cancel, this);
    pytanie.setDefaultButton(QMessageBox::Ok);
    if (pytanie.exec() == QMessageBox::Ok) zakoncz();
}

void Okno::podnies() {
    showNormal();
    raise();
    activateWindow();
}

void Okno::zakoncz() {
    for (const Uchwyt& slot : {id0, id1, id2, id3, id4}) timery.anuluj(slot);
    odtwarzanie_.zakoncz();  // cuts a title request in flight short, ends the watch
    hide();
    emit koniec_programu();
}

void Okno::dodaj_menu() {
    QMenu* program = menuBar()->addMenu(QStringLiteral("&Program"));
    program->addAction(QStringLiteral("Info o programie"), this,
                       [this] { QMessageBox::information(this, k.nazwa, k.nazwa_programu()); });
    program->addSeparator();
    // Ends at once, without the closing question, as a confirmed close does.
    program->addAction(QStringLiteral("Wyjście z programu"), this, &Okno::zakoncz);
}

void Okno::dodaj_ikone() {
    // The icon ships with the program: beside the executable in a build tree,
    // in the data directory once installed.
    QString sciezka = QApplication::applicationDirPath() + QLatin1Char('/') + k.plik_ikony;
    if (!QFileInfo::exists(sciezka)) sciezka = QStringLiteral(RADIO_DATA_DIR "/") + k.plik_ikony;
    // A missing or unreadable icon leaves the toolkit's default in place.
    if (!QImageReader(sciezka).canRead()) return;
    const QIcon ikona(sciezka);
    QApplication::setWindowIcon(ikona);
    setWindowIcon(ikona);
}

void Okno::callback(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }
