#pragma once

#include "harmonogram.h"

#include <map>
#include <set>

// The window's timers as a test sees them: every arming with its role and
// its delay. The tasks of a held role wait for the test to run them, in
// place of the clock; the others run on their real timers.
class HarmonogramTestowy : public Harmonogram {
public:
    // From now on the tasks of `rola` wait for `uruchom`; one already armed
    // is taken over.
    void wstrzymaj(Rola rola) {
        wstrzymane_.insert(rola);
        for (auto& [uchwyt, u] : czekajace_) {
            if (u.rola != rola || u.wstrzymane || !Harmonogram::czeka(uchwyt)) continue;
            Harmonogram::anuluj(uchwyt);
            u.wstrzymane = true;
        }
    }
    // Runs the held task of `rola` that was armed first; false when none
    // waits.
    bool uruchom(Rola rola) {
        for (auto it = czekajace_.begin(); it != czekajace_.end(); ++it) {
            if (it->second.rola != rola || !it->second.wstrzymane) continue;
            const std::function<void()> zadanie = std::move(it->second.zadanie);
            czekajace_.erase(it);
            zadanie();
            return true;
        }
        return false;
    }
    // A task of `rola` is pending, held or on its timer.
    bool czeka_co(Rola rola) const { return ile_czeka([rola](const Uzbrojenie& u) { return u.rola == rola; }) > 0; }
    // The clock's tick is pending, on a precise timer.
    bool zegar_czeka() const {
        return ile_czeka([](const Uzbrojenie& u) { return u.rola == Rola::zegar && u.rodzaj == Qt::PreciseTimer; }) > 0;
    }
    int ile_czeka() const {
        return ile_czeka([](const Uzbrojenie&) { return true; });
    }
    // Armings of `rola` since the window was built, run and cancelled
    // included.
    int ile_uzbrojen(Rola rola) const {
        const auto it = uzbrojenia_.find(rola);
        return it == uzbrojenia_.end() ? 0 : it->second;
    }
    // The delay of the latest arming of `rola` in ms; 0 before the first.
    int zwloka(Rola rola) const {
        const auto it = zwloki_.find(rola);
        return it == zwloki_.end() ? 0 : it->second;
    }

    int po(Rola rola, int ms, std::function<void()> zadanie, Qt::TimerType rodzaj = Qt::CoarseTimer) override {
        ++uzbrojenia_[rola];
        zwloki_[rola] = ms;
        std::erase_if(czekajace_, [this](const auto& w) { return !czeka(w.first); });  // run meanwhile
        const bool wstrzymane = wstrzymane_.count(rola) > 0;
        const int uchwyt = wstrzymane ? nastepny_wstrzymany_-- : Harmonogram::po(rola, ms, zadanie, rodzaj);
        czekajace_[uchwyt] = {rola, rodzaj, std::move(zadanie), wstrzymane};
        return uchwyt;
    }
    void anuluj(const Uchwyt& uchwyt) override {
        if (!uchwyt) return;
        Harmonogram::anuluj(uchwyt);
        czekajace_.erase(*uchwyt);
    }
    bool czeka(const Uchwyt& uchwyt) const override {
        if (!uchwyt) return false;
        const auto it = czekajace_.find(*uchwyt);
        return it != czekajace_.end() && (it->second.wstrzymane || Harmonogram::czeka(uchwyt));
    }

private:
    struct Uzbrojenie {
        Rola rola;
        Qt::TimerType rodzaj;
        std::function<void()> zadanie;  // kept for a hold that takes it over
        bool wstrzymane;
    };
    template <class Warunek>
    int ile_czeka(Warunek warunek) const {
        int n = 0;
        for (const auto& [uchwyt, u] : czekajace_) n += czeka(uchwyt) && warunek(u);
        return n;
    }

    std::map<int, Uzbrojenie> czekajace_;  // by handle; held ones have negative handles
    std::map<Rola, int> uzbrojenia_;       // armings by role
    std::map<Rola, int> zwloki_;           // the latest delay by role
    std::set<Rola> wstrzymane_;
    int nastepny_wstrzymany_ = -1;
};
