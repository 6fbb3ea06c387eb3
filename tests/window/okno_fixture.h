#pragma once

#include "blad.h"
#include "fake_vlc.h"
#include "fake_icy_server.h"
#include "odtwarzanie.h"
#include "okno.h"
#include "radio_internet.h"
#include "przycisk.h"
#include "ramka.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

// The top frame's title label.
inline EtykietaTytulu* etykieta_tytulu(const Okno& o) { return o.findChild<EtykietaTytulu*>(QStringLiteral("tytul")); }

enum class Tryb { normalny, bledu, brak_grafiki };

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

// A window in the chosen mode over a recording libVLC table. The stream
// address points at a closed port, so title requests fail at once.
class OknoTest : public testing::Test {
protected:
    void SetUp() override { k_.url = QString("http://127.0.0.1:%1/stream").arg(wolny_port()); }

    Okno& zbuduj(Tryb tryb, Konfiguracja wlasna = Konfiguracja()) {
        kvlc_ = std::make_unique<kVLC>(k_, 100, vlc_.loader());
        const int kod = tryb == Tryb::normalny ? 0 : tryb == Tryb::bledu ? 1 : 7;
        blad_ = std::make_unique<Blad>(k_, kod, 0, 0, log_);
        if (tryb == Tryb::normalny) {
            kvlc_->inicjuj_vlc();
            kvlc_->media_vlc();
        }
        vlc_.wywolania.clear();
        odtwarzanie_ = std::make_unique<Odtwarzanie>(*kvlc_, k_);
        okno_ = std::make_unique<Okno>(tryb == Tryb::normalny, *blad_, *odtwarzanie_, std::move(wlasna));
        return *okno_;
    }

    // Lets the construction's title requests finish and stops the periodic
    // refresh, so that a test alone decides what the title refresh gets.
    void bez_odswiezania() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return okno_->timery.czeka(okno_->id2); }, 8000));
        okno_->timery.anuluj(okno_->id2);
    }

    int ile(const std::string& wywolanie) const {
        return static_cast<int>(std::count(vlc_.wywolania.begin(), vlc_.wywolania.end(), wywolanie));
    }

    Konfiguracja k_;
    NagrywajacyVlc vlc_;
    std::unique_ptr<kVLC> kvlc_;
    std::ostringstream log_;
    std::unique_ptr<Blad> blad_;
    std::unique_ptr<Odtwarzanie> odtwarzanie_;
    std::unique_ptr<Okno> okno_;
};

