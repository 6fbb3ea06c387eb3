#pragma once

#include "harmonogram.h"

#include <map>
#include <set>

// The window's timers as a test sees them: every arming with its delay.
// The tasks of a held delay wait for the test to run them, in place of the
// clock; the others run on their real timers.
class HarmonogramTestowy : public Harmonogram {
public:
    // From now on the tasks of `ms` wait for `uruchom`; one already armed is
    // taken over.
    void wstrzymaj(int ms) {
        wstrzymane_.insert(ms);
        for (auto& [uchwyt, u] : czekajace_) {
            if (u.ms != ms || u.wstrzymane || !Harmonogram::czeka(uchwyt)) continue;
            Harmonogram::anuluj(uchwyt);
            u.wstrzymane = true;
        }
    }
    // Runs the held task of `ms` that was armed first; false when none waits.
    bool uruchom(int ms) {
        for (auto it = czekajace_.begin(); it != czekajace_.end(); ++it) {
            if (it->second.ms != ms || !it->second.wstrzymane) continue;
            const std::function<void()> zadanie = std::move(it->second.zadanie);
            czekajace_.erase(it);
            zadanie();
            return true;
        }
        return false;
    }
    // A task of `ms` is pending, held or on its timer.
    bool czeka_co(int ms) const { return ile_czeka([ms](const Uzbrojenie& u) { return u.ms == ms; }) > 0; }
    // The clock's tick, the one precise timer, is pending.
    bool zegar_czeka() const {
        return ile_czeka([](const Uzbrojenie& u) { return u.rodzaj == Qt::PreciseTimer; }) > 0;
    }
    int ile_czeka() const {
        return ile_czeka([](const Uzbrojenie&) { return true; });
    }
    // Armings of `ms` since the window was built, run and cancelled included.
    int ile_uzbrojen(int ms) const {
        const auto it = uzbrojenia_.find(ms);
        return it == uzbrojenia_.end() ? 0 : it->second;
    }

    int po(int ms, std::function<void()> zadanie, Qt::TimerType rodzaj = Qt::CoarseTimer) override {
        ++uzbrojenia_[ms];
        std::erase_if(czekajace_, [this](const auto& w) { return !czeka(w.first); });  // run meanwhile
        const bool wstrzymane = wstrzymane_.count(ms) > 0;
        const int uchwyt = wstrzymane ? nastepny_wstrzymany_-- : Harmonogram::po(ms, zadanie, rodzaj);
        czekajace_[uchwyt] = {ms, rodzaj, std::move(zadanie), wstrzymane};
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
        int ms;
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
    std::map<int, int> uzbrojenia_;        // armings by delay
    std::set<int> wstrzymane_;
    int nastepny_wstrzymany_ = -1;
};
