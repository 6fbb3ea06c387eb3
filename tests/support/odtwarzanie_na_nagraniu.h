#pragma once

#include "fake_vlc.h"
#include "odtwarzanie.h"
#include "radio_internet.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

// How far the start-up got before the playback came.
struct StartNagrania {
    bool z_vlc = true;           // libVLC started
    bool z_odtwarzaczem = true;  // the media player made, as after the window's first expose
    bool z_tozsamoscia = true;   // a libVLC with the calls that name the player
};

// The playback over the recording libVLC table, its clocks and the sound
// server's answer in the test's hands: the watch's clock stands still and
// the wall clock shows 23:15 on a Saturday until a test moves them. libVLC
// is started and, unless `bez_odtwarzacza`, the media player made; the
// stream points at an address nobody answers (RADIO_TEST_NIEOSIAGALNY).
//
// The playback drives libVLC from a thread of its own: a test reads what
// reached the fake once that thread has caught up (`dogon`), and the gate
// of the fake (vlc.zamknij) holds a call there as a frozen sound server
// would.
struct OdtwarzanieNaNagraniu {
    using Chwila = std::chrono::steady_clock::time_point;
    using Wywolania = std::vector<std::string>;

    // A local time of the wall clock on 2026-12-19, as the footer reads it.
    static ChwilaScienna o(int godzina, int minuta, int sekunda = 0) {
        const QDateTime t(QDate(2026, 12, 19), QTime(godzina, minuta, sekunda));
        return ChwilaScienna(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
    }

    static Konfiguracja konfiguracja_testowa() {
        Konfiguracja k;
        k.url = QStringLiteral(RADIO_TEST_NIEOSIAGALNY);
        return k;
    }

    using Start = StartNagrania;

    explicit OdtwarzanieNaNagraniu(Konfiguracja konfiguracja = konfiguracja_testowa(), Start jak = {})
        : k(std::move(konfiguracja)),
          kvlc(k, 100, vlc.loader()),
          odtwarzanie(kvlc, k, [this] { return teraz; }, [this] { return serwer.load(); }, [this] { return sciana; }) {
        if (!jak.z_vlc) return;
        vlc.bez_tozsamosci = !jak.z_tozsamoscia;
        EXPECT_TRUE(kvlc.inicjuj_vlc());
        if (jak.z_odtwarzaczem) odtwarzanie.przygotuj();
        wyczysc();
    }
    // A call held at the gate goes on, so that libVLC's thread can end.
    ~OdtwarzanieNaNagraniu() { vlc.otworz(); }

    // Waits until libVLC's thread has done everything asked so far.
    void dogon() { EXPECT_TRUE(odtwarzanie.zaczekaj_na_vlc(std::chrono::seconds(5))) << "libVLC's thread is stuck"; }
    // What reached libVLC since the last `wyczysc`, once its thread has caught up.
    const Wywolania& wywolania() {
        dogon();
        return vlc.wywolania;
    }
    void wyczysc() {
        dogon();
        vlc.wywolania.clear();
    }
    int ile(const std::string& wywolanie) {
        const Wywolania& w = wywolania();
        return static_cast<int>(std::count(w.begin(), w.end(), wywolanie));
    }
    // The volumes handed to libVLC since the last `wyczysc`.
    std::vector<int> glosnosci() {
        std::vector<int> v;
        for (const std::string& w : wywolania())
            if (w.rfind("volume ", 0) == 0) v.push_back(std::stoi(w.substr(7)));
        return v;
    }

    // Lets `czas` pass on both clocks, the watch looking every period as its
    // timer does and libVLC's thread answering each look before the next;
    // while `plynie` the stream delivers bytes and time between looks. The
    // moments of the plays that follow from it are added to `gry`, counted
    // from `start`.
    void minie(std::chrono::milliseconds czas, bool plynie = true) {
        for (auto t = std::chrono::milliseconds(0); t < czas; t += Odtwarzanie::kOkresStrazy) {
            teraz += Odtwarzanie::kOkresStrazy;
            sciana += Odtwarzanie::kOkresStrazy;
            if (plynie) {
                vlc.bajty += 8000;
                vlc.czas += 500;
            }
            const int przed = ile("play");
            odtwarzanie.pilnuj();
            if (ile("play") > przed) gry.push_back(teraz - start);
        }
    }

    Konfiguracja k;
    NagrywajacyVlc vlc;
    kVLC kvlc;
    Chwila teraz{};
    Chwila start{};
    ChwilaScienna sciana = o(23, 15);
    // Asked on libVLC's thread.
    std::atomic<SerwerDzwieku> serwer{SerwerDzwieku::Dostepny};
    std::vector<Chwila::duration> gry;
    Odtwarzanie odtwarzanie;
};
