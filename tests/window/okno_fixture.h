#pragma once

#include "blad.h"
#include "fake_icy_server.h"
#include "harmonogram_testowy.h"
#include "odtwarzanie_na_nagraniu.h"
#include "okno.h"
#include "przycisk.h"
#include "ramka.h"
#include "wskaznik_vu.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

// The window's widgets by their object names.
template <class W>
W* widzet(const Okno& o, const char* nazwa) {
    return dynamic_cast<W*>(o.findChild<QWidget*>(QLatin1String(nazwa)));
}
// The top frame's title label.
inline EtykietaTytulu* etykieta_tytulu(const Okno& o) { return widzet<EtykietaTytulu>(o, "tytul"); }
inline PrzyciskObrazkowy* logo(const Okno& o) { return widzet<PrzyciskObrazkowy>(o, "logo_radio"); }
inline QSlider* skala(const Okno& o) { return widzet<QSlider>(o, "slider"); }
inline WskaznikVU* vu(const Okno& o) { return widzet<WskaznikVU>(o, "stopka1b"); }
// "frame1" (top), "frame3" (footer).
inline RamkaOpisana* ramka(const Okno& o, const char* nazwa) { return widzet<RamkaOpisana>(o, nazwa); }
// The footer's "dzien", "data" and "zegar".
inline QLabel* etykieta(const Okno& o, const char* nazwa) { return widzet<QLabel>(o, nazwa); }

// How wide the label's drawn text is: the columns of its picture with a
// pixel other than its background's, from the first to the last. Text drawn
// as markup would be narrower than its characters' advance (the tags are not
// drawn) or absent (an unknown tag such as "<Brak informacji!>").
inline int szerokosc_napisu(QWidget* etykieta) {
    const QImage obraz = etykieta->grab().toImage();
    const QRgb tlo = obraz.pixel(0, 0);
    int lewa = obraz.width(), prawa = -1;
    for (int x = 0; x < obraz.width(); ++x)
        for (int y = 0; y < obraz.height(); ++y)
            if (obraz.pixel(x, y) != tlo) {
                lewa = std::min(lewa, x);
                prawa = std::max(prawa, x);
            }
    return prawa < lewa ? 0 : prawa - lewa + 1;
}

// The label draws `tekst` character for character, as plain text: as wide
// as the characters' advance, within the first and last glyphs' bearings.
inline testing::AssertionResult pokazany_doslownie(QWidget* etykieta, const QString& tekst) {
    const int szerokosc = szerokosc_napisu(etykieta);
    const int posuw = etykieta->fontMetrics().horizontalAdvance(tekst);
    if (szerokosc >= posuw - 6 && szerokosc <= posuw + 2) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "drawn " << szerokosc << " px wide, the characters advance " << posuw
                                       << " px";
}

// Answers the next modal box with `przycisk`; remembers its title and text.
struct OdpowiedzNaPytanie {
    QString tytul, tekst;
    explicit OdpowiedzNaPytanie(QMessageBox::StandardButton przycisk) {
        QTimer::singleShot(50, [this, przycisk] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            tytul = box->windowTitle();
            tekst = box->text();
            box->button(przycisk)->click();
        });
    }
};

// A window in the chosen mode over the playback on a recording libVLC
// table, its timers in the test's hands. The stream address points at a
// closed port, so title requests fail at once.
class OknoTest : public testing::Test {
protected:
    void SetUp() override { k_.url = QString("http://127.0.0.1:%1/stream").arg(wolny_port()); }

    Okno& zbuduj(Tryb tryb, Konfiguracja wlasna = Konfiguracja()) {
        okno_.reset();
        gra_.reset();
        timery_ = std::make_unique<HarmonogramTestowy>();
        const int kod = tryb == Tryb::normalny ? 0 : tryb == Tryb::bledu ? 1 : 7;
        blad_ = std::make_unique<Blad>(k_, kod, 0, 0, log_);
        ok_ = tryb == Tryb::normalny;
        start_.z_vlc = ok_;
        gra_ = std::make_unique<OdtwarzanieNaNagraniu>(k_, start_);
        odtwarzanie_ = &gra_->odtwarzanie;
        okno_ = std::make_unique<Okno>(ok_, *blad_, *odtwarzanie_, std::move(wlasna), timery_.get());
        return *okno_;
    }

    // Lets the construction's title requests finish and holds the periodic
    // refresh, so that a test alone decides what the title refresh gets.
    void bez_odswiezania() {
        timery_->wstrzymaj(Rola::tytul);
        ASSERT_TRUE(QTest::qWaitFor([this] { return timery_->czeka_co(Rola::tytul); }, 8000));
    }

    // A title refresh's result as the title reader hands it to the playback:
    // a title, an empty text or none. Gives 1 for a new title.
    int odbierz_tytul(const std::optional<QString>& wynik) { return odtwarzanie_->aktualizuj_tytul(wynik); }

    // What reached libVLC since the last `wyczysc`, once its thread caught up.
    const OdtwarzanieNaNagraniu::Wywolania& wywolania() { return gra_->wywolania(); }
    void wyczysc() { gra_->wyczysc(); }
    int ile(const std::string& wywolanie) { return gra_->ile(wywolanie); }
    NagrywajacyVlc& vlc() { return gra_->vlc; }

    Konfiguracja k_;
    bool ok_ = false;  // the start-up's outcome that the window was built with
    OdtwarzanieNaNagraniu::Start start_;  // a test may change it before zbuduj
    std::ostringstream log_;
    std::unique_ptr<Blad> blad_;
    std::unique_ptr<HarmonogramTestowy> timery_;
    std::unique_ptr<OdtwarzanieNaNagraniu> gra_;
    Odtwarzanie* odtwarzanie_ = nullptr;
    std::unique_ptr<Okno> okno_;
};
