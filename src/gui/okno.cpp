#include "okno.h"

#include "blad.h"
#include "filtr_zdarzen.h"
#include "marquee.h"
#include "odtwarzanie.h"
#include "powiadomienie.h"
#include "przycisk.h"
#include "ramka.h"
#include "wskaznik_vu.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSlider>
#include <QUrl>

namespace {

// Desktop fonts of the layout with the stand-ins this system has for them.
QFont czcionka(const QStringList& rodziny, int punkty, bool kursywa, QFont::Weight waga = QFont::Normal) {
    QFont f;
    f.setFamilies(rodziny);
    f.setPointSize(punkty);
    f.setItalic(kursywa);
    f.setWeight(waga);
    return f;
}

QFont courier(int punkty) { return czcionka({"Courier", "Liberation Mono", "DejaVu Sans Mono"}, punkty, false); }
QFont courier_new_pogrubiona_kursywa(int punkty) {
    return czcionka({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}, punkty, true, QFont::Bold);
}
QFont arial_black_kursywa(int punkty) {
    return czcionka({"Arial Black", "Liberation Sans", "DejaVu Sans"}, punkty, true, QFont::Black);
}
QFont impact(int punkty) {
    return czcionka({"Impact", "Liberation Sans Narrow", "DejaVu Sans Condensed"}, punkty, false, QFont::Bold);
}

QPalette paleta(const QColor& tlo, const QColor& tekst = Qt::black) {
    QPalette p(tlo);
    p.setColor(QPalette::WindowText, tekst);
    return p;
}

// Look of a label: font, colours, one line of `znaki` digit widths.
void wyglad_etykiety(QWidget* l, const QFont& czcionka_, int znaki, const QColor& tlo, const QColor& tekst) {
    l->setFont(czcionka_);
    l->setPalette(paleta(tlo, tekst));
    // A label in its frame's own colour paints no background of its own, so
    // what the frame draws beneath it stays in view: the footer's weekday
    // reaches up into the caption band, over the caption's lowest rows.
    const QWidget* rodzic = l->parentWidget();
    l->setAutoFillBackground(!rodzic || rodzic->palette().color(QPalette::Window) != tlo);
    // A width in characters is that many widths of the digit 0, plus the
    // label's padding of one pixel a side.
    const QFontMetrics fm(czcionka_);
    l->setFixedSize(znaki * fm.horizontalAdvance(QLatin1Char('0')) + 2, fm.height() + 2);
}

const QString kWlacz = QStringLiteral("Włącz radio");
const QString kWylacz = QStringLiteral("Wyłącz radio");

}  // namespace

Okno::Okno(bool ok_, kVLC& kvlc_, Blad& bladsys_, Odtwarzanie& odtwarzanie_, Konfiguracja konfiguracja)
    : bladsys(bladsys_),
      k(std::move(konfiguracja)),
      ok(ok_),
      kvlc(kvlc_),
      odtwarzanie(odtwarzanie_),
      r(odtwarzanie_.r),
      szerokosc(k.szerokosc),
      wysokosc(k.wysokosc),
      CZY_MENU(k.CZY_MENU),
      n_tekst(marquee::dlugosc(r.tekst)),
      colour_day(k.kolor0),
      colour_night(k.kolor4),
      colour_day2(k.kolor3),
      colour_0(k.kolor0),
      colour_1(k.kolor1),
      colour_2(k.kolor2),
      colour_3(k.kolor5),
      colour_4(k.kolor4),
      colour_blad(k.kolor7) {
    powierzchnia_ = new QWidget(this);
    powierzchnia_->setFixedSize(szerokosc, wysokosc);
    setCentralWidget(powierzchnia_);
    setWindowTitle(k.nazwa_programu());
    if (CZY_MENU != 0) dodaj_menu();
    // Fixed size in both directions; a menu bar sits above the 400 x 250.
    const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setFixedSize(szerokosc, wysokosc + menu);

    widgety_glowne();
    if (ok) {
        widgety_internet(0);
        widgety_logo(0);
        updater_glosnosc();
        updater_tekst();
        widgety_stopka2();
        widgety_stopka1(0);
    } else {
        const int tryb = bladsys.aktualny == 7 ? 2 : 1;
        widgety_internet(1);
        widgety_logo(tryb);
        widgety_stopka2();
        widgety_stopka1(tryb);
    }
    dodaj_klawisze();
    dodaj_mowe();
    updater_zegarek();
}

Okno::~Okno() = default;

QLabel* Okno::etykieta(QWidget* rodzic, const QFont& czcionka_, int znaki, const QColor& tlo, const QColor& tekst) {
    auto* l = new QLabel(rodzic);
    l->setTextFormat(Qt::PlainText);  // text is shown as it is, never as markup
    l->setAlignment(Qt::AlignCenter);
    wyglad_etykiety(l, czcionka_, znaki, tlo, tekst);
    return l;
}

void Okno::widgety_glowne() {
    current_song = k.tekst_off;
    frame1 = new RamkaOpisana(QStringLiteral("Aktualnie na antenie Tesmora"), courier(8), colour_2, powierzchnia_);
    frame1->setGeometry(0, 0, szerokosc, 45);
    frame2 = new QWidget(powierzchnia_);
    frame2->setAutoFillBackground(true);
    frame2->setPalette(paleta(colour_0));
    frame2->setGeometry(0, 45, szerokosc, 140);
    frame3 = new RamkaOpisana(QStringLiteral(">>>>>>>>>> ") + k.www + QStringLiteral(" <<<<<<<<<"),
                              courier_new_pogrubiona_kursywa(12), colour_0, powierzchnia_);
    frame3->setCursor(Qt::PointingHandCursor);
    frame3->przy_nacisnieciu([this] { callback(r.strona_www()); });
    frame3->setGeometry(0, 185, szerokosc, 65);
}

void Okno::widgety_internet(int blad) {
    if (blad == 0) {
        // The first title is asked for now and shown when it arrives: the
        // window never waits on the network.
        connect(&odtwarzanie, &Odtwarzanie::tytul_odebrany, this, [this](int nowy) {
            pokaz_tytul(nowy);
            if (updater_czeka_) {
                updater_czeka_ = false;
                id2 = timery.po(1000 * sekundy_, [this] { updater_tekst(); });
            }
        });
        connect(&odtwarzanie, &Odtwarzanie::gra_zmienione, this, &Okno::pokaz_gre);
        // The scale follows the volume set from elsewhere (remote control).
        connect(&odtwarzanie, &Odtwarzanie::glosnosc_zmieniona, this, [this](int v) { slider->setValue(v); });
        odswiez_tytul();
    } else {
        current_song = bladsys.opis();
    }
    etykieta_tytulu = new EtykietaTytulu(frame1);
    wyglad_etykiety(etykieta_tytulu, courier(8), 54, blad == 0 ? colour_3 : colour_blad, Qt::black);
    etykieta_tytulu->setAccessibleDescription(QStringLiteral("Aktualnie na antenie"));
    ustaw_current_song(current_song, current_song);
    frame1->umiesc(etykieta_tytulu, 5, 2);
    // A right click on the title, or the menu key anywhere in the window,
    // offers to copy the title.
    etykieta_tytulu->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(etykieta_tytulu, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pokaz_menu_tytulu(etykieta_tytulu->mapToGlobal(p)); });

    // The scale's name for a screen reader's review of the window, which
    // reads a scale's value but not its name: a label without text,
    // beneath the scale and as large, so it is never seen.
    auto* podpis = new QLabel(frame2);
    podpis->setAccessibleName(QStringLiteral("Głośność"));
    slider = new QSlider(Qt::Vertical, frame2);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setFixedSize(30 + 2 * 3, 120 + 2 * 3);
    slider->setAccessibleName(QStringLiteral("Głośność"));
    // A flat scale: a grey trough and a raised slider in the frame's colour,
    // lit in the playing colour under the pointer.
    slider->setStyleSheet(QStringLiteral("QSlider { background: %1; border: 3px solid %1; }"
                                         "QSlider::groove:vertical { background: #b3b3b3; width: 30px;"
                                         " border: 1px solid; border-color: #8a8a8a #e0e0e0 #e0e0e0 #8a8a8a; }"
                                         "QSlider::handle:vertical { background: %1; height: 46px; margin: 0;"
                                         " border: 2px solid; border-color: %3 %4 %4 %3; }"
                                         "QSlider::handle:vertical:hover { background: %2; }"
                                         // The keyboard focus: a dotted black border.
                                         "QSlider:focus { border: 3px dotted black; }")
                              .arg(colour_0.name(), colour_night.name(), colour_0.lighter(150).name(),
                                   colour_0.darker(180).name()));
    slider->setValue(100);
    slider->move(szerokosc - 70, 10);
    podpis->setGeometry(slider->geometry());
    if (blad == 0) connect(slider, &QSlider::valueChanged, this, &Okno::slider_changed);
    odtwarzanie.ustaw_glosnosc(slider->value());
    // Home and End go to the scale's ends as it is drawn: 100 at the top, 0
    // at the bottom (the arrows and Page Up/Down are the toolkit's own).
    slider->installEventFilter(new FiltrZdarzen(
        [s = slider](QEvent* e) {
            if (e->type() != QEvent::KeyPress) return false;
            const int klawisz = static_cast<QKeyEvent*>(e)->key();
            if (klawisz != Qt::Key_Home && klawisz != Qt::Key_End) return false;
            s->triggerAction(klawisz == Qt::Key_Home ? QAbstractSlider::SliderToMaximum
                                                     : QAbstractSlider::SliderToMinimum);
            return true;
        },
        slider));
}

void Okno::widgety_logo(int blad) {
    if (blad == 2) return;
    logo_radio_file = QPixmap(k.plik_logo);
    logo_radio = new PrzyciskObrazkowy(logo_radio_file, colour_day, frame2);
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

void Okno::widgety_stopka1(int blad) {
    if (blad == 2) return;
    // Frames are read in order; a picture with fewer of them leaves the rest
    // empty rather than failing.
    QImageReader czytnik(k.plik1);
    for (int i = 0; i < k.GIF_LICZBA; ++i) {
        QImage klatka;
        if (czytnik.canRead()) klatka = czytnik.read();
        gif_anim.append(QPixmap::fromImage(klatka));
    }
    stopka1b = new WskaznikVU(gif_anim, colour_day, frame3);
    frame3->umiesc(stopka1b, 2, 0);
}

// The footer's weekday, date and clock; their texts come with the clock's
// first tick, at the end of the construction.
void Okno::widgety_stopka2() {
    stopka2a = etykieta(frame3, arial_black_kursywa(15), 13, colour_0, colour_1);
    stopka2a->setObjectName(QStringLiteral("dzien"));
    // The weekday reaches up into the caption band; at this height its
    // tallest glyph (the accent of "Ś") stays clear of the caption's letters.
    frame3->umiesc(stopka2a, 142, -5);
    stopka2b = etykieta(frame3, arial_black_kursywa(9), 20, colour_0, colour_1);
    stopka2b->setObjectName(QStringLiteral("data"));
    frame3->umiesc(stopka2b, 152, 18);
    stopka2c = etykieta(frame3, impact(24), 5, colour_4, colour_1);
    stopka2c->setObjectName(QStringLiteral("zegar"));
    frame3->umiesc(stopka2c, 314, -3);
}

// The weekday and the date of the clock's latest reading.
void Okno::pokaz_dzien() {
    dzien_stopki_ = k.data.dt.date();
    QString dzien = k.data.data_dzien();
    dzien = dzien.left(1).toUpper() + dzien.mid(1).toLower();
    stopka2a->setText(dzien);
    stopka2b->setText(k.data.data_pelna());
}

// The one place where the title label's text changes. `pokazane` is what
// the label shows (a whole text or a marquee slice), `calosc` the whole text
// that it stands for, which assistive technology reads.
void Okno::ustaw_current_song(const QString& pokazane, const QString& calosc) {
    // The label has one line: a line break or another control character in
    // a title shows as a space, and the rest of the title stays in view.
    current_song = marquee::jedna_linia(pokazane);
    if (etykieta_tytulu) etykieta_tytulu->pokaz(current_song, marquee::jedna_linia(calosc));
}

void Okno::ustaw_stan_logo(bool gra) {
    logo_radio->setChecked(gra);
    logo_radio->setAccessibleName(gra ? kWylacz : kWlacz);
}

// Why the radio cannot play, as a screen reader says it in the error modes.
QString Okno::radio_niedostepne() const { return QStringLiteral("Radio niedostępne: ") + bladsys.opis(); }

// What a screen reader says without being asked: play and stop, and each new
// title. The logo button's description holds the title on air for a
// listener who asks where the focus is.
void Okno::dodaj_mowe() {
    powiadomienie_ = new Powiadomienie(powierzchnia_);
    if (!ok) {
        // Without the logo button the volume scale, the one control left,
        // tells why the radio is not there.
        if (!logo_radio) slider->setAccessibleDescription(radio_niedostepne());
        return;
    }
    connect(&odtwarzanie, &Odtwarzanie::gra_zmienione, this, [this](bool gra) {
        powiadomienie_->powiedz(gra ? QStringLiteral("Radio włączone") : QStringLiteral("Radio wyłączone"));
    });
    connect(&odtwarzanie, &Odtwarzanie::tytul_zmieniony, this, [this](const QString& tekst) {
        const QString zdanie = QStringLiteral("Na antenie: ") +
                               (odtwarzanie.czy_jest_tytul() ? marquee::jedna_linia(tekst) : QStringLiteral("brak informacji"));
        logo_radio->setAccessibleDescription(zdanie);
        powiadomienie_->powiedz(zdanie);
    });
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
        pokaz_menu_tytulu(etykieta_tytulu->mapToGlobal(etykieta_tytulu->rect().bottomLeft()), true);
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

void Okno::ustaw_zegarek(const QString& tekst) {
    zegarek_stopka = tekst;
    stopka2c->setText(tekst);
}

void Okno::ustaw_tlo_okna(const QColor& kolor) {
    setAutoFillBackground(true);
    setPalette(paleta(kolor));
}

// ---- title on air ---------------------------------------------------------

void Okno::odswiez_tytul() { odtwarzanie.odswiez_tytul(); }

int Okno::aktualizuj_stream(const std::optional<QString>& wynik) { return odtwarzanie.aktualizuj_tytul(wynik); }

// Paints a refresh's result: a new title whole or as a marquee; no title
// stops the marquee (its offset is kept for the next long title); the same
// title again leaves a running marquee undisturbed.
void Okno::pokaz_tytul(int nowy) {
    if (nowy == 1) {
        n_tekst = marquee::dlugosc(r.tekst);
        if (anim_tekst) timery.anuluj(id1);
        if (n_tekst > n_wyswietlacz) {
            anim_tekst = true;
            animuj_tekst();
        } else {
            anim_tekst = false;
            ustaw_current_song(r.tekst, r.tekst);
        }
        return;
    }
    if (odtwarzanie.czy_jest_tytul()) return;
    if (anim_tekst) timery.anuluj(id1);
    anim_tekst = false;
    ustaw_current_song(r.tekst, r.tekst);
}

void Okno::animuj_tekst() {
    const QString wycinek = marquee::wycinek(r.tekst, n1_tekst, n_wyswietlacz);
    if (anim_tekst) ustaw_current_song(wycinek, r.tekst);
    n1_tekst = marquee::nastepny(n1_tekst, n_tekst);
    if (anim_tekst) id1 = timery.po(250, [this] { animuj_tekst(); });
}

void Okno::pokaz_menu_tytulu(const QPoint& gdzie, bool z_klawiatury) {
    if (!ok || !odtwarzanie.czy_jest_tytul() || menu_tytulu_) return;
    auto* menu = new QMenu(this);
    menu_tytulu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto skopiowano = std::make_shared<bool>(false);
    // The title at the moment the menu opened is the one the listener saw.
    QAction* kopiuj = menu->addAction(QStringLiteral("Kopiuj tytuł"), this, [tytul = r.tekst, skopiowano] {
        QGuiApplication::clipboard()->setText(tytul);
        *skopiowano = true;
    });
    // Once the menu has closed, a screen reader is told where the focus is
    // again (the toolkit gives it back to the same control, but without a
    // word to assistive technology) and that the title was copied. A menu
    // still open when the window goes is deleted after the notification,
    // which ends the connection.
    connect(menu, &QObject::destroyed, powiadomienie_,
            [p = powiadomienie_, fokus = QPointer<QWidget>(QApplication::focusWidget()), skopiowano] {
                if (fokus) {
                    fokus->setFocus(Qt::PopupFocusReason);
                    QAccessibleEvent zdarzenie(fokus.data(), QAccessible::Focus);
                    QAccessible::updateAccessibility(&zdarzenie);
                }
                if (*skopiowano) p->powiedz(QStringLiteral("Skopiowano tytuł"));
            });
    menu->popup(gdzie);
    if (z_klawiatury) menu->setActiveAction(kopiuj);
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
        stopka1b->pokaz(0);
        ustaw_tlo_okna(colour_day);
    }
    ustaw_stan_logo(gra);
}

void Okno::play_radio() { odswiez_tytul(); }

void Okno::update_radio(int start) { odtwarzanie.ustaw_gre(start); }

void Okno::update_volume(int /*suwak*/) { odtwarzanie.zastosuj_glosnosc(); }

void Okno::animuj_gifa(int milisekundy) {
    const int i = static_cast<int>(QRandomGenerator::global()->bounded(1, 11));  // 1 to 10
    stopka1b->pokaz(i);
    id0 = timery.po(milisekundy, [this] { animuj_gifa(); });
}

void Okno::slider_changed(int /*wartosc*/) {
    odtwarzanie.ustaw_glosnosc(slider->value());
    update_radio(r.czy_gra() == 1 ? 1 : 0);
}

void Okno::updater_glosnosc(int milisekundy) {
    odtwarzanie.ustaw_glosnosc(slider->value());
    update_volume();
    id3 = timery.po(milisekundy, [this] { updater_glosnosc(); });
}

// ---- clock -----------------------------------------------------------------

void Okno::updater_zegarek() {
    ustaw_zegarek(k.data.czas_teraz());
    // The tick that enters another day (or, with the clock set back, an
    // earlier one) brings the weekday and the date along.
    if (k.data.dt.date() != dzien_stopki_) pokaz_dzien();
    // Every tick aims anew at the next turn of the wall clock's minute: the
    // timer runs on a monotonic clock, so after the wall clock was set or the
    // machine slept a tick may come early or late. An early one finds the
    // same minute and aims at its short rest; no arming is longer than a
    // minute, so a late one is at most that late.
    id4 = timery.po(DataPL::do_nastepnej_minuty(k.data.dt.time()), [this] { updater_zegarek(); },
                    Qt::PreciseTimer);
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
    odtwarzanie.zakoncz();  // cuts a title request in flight short, ends the watch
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
