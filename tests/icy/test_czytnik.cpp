// CzytnikTytulu: title requests off the GUI thread, results back on it.

#include "czytnik_tytulu.h"
#include "fake_icy_server.h"
#include "konfiguracja.h"
#include "qstring_print.h"
#include "radio_internet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Zegar = std::chrono::steady_clock;

double ms_od(Zegar::time_point t0) { return std::chrono::duration<double, std::milli>(Zegar::now() - t0).count(); }

// Runs the GUI thread's event loop for `ms`.
void petla(int ms) {
    QEventLoop p;
    QTimer::singleShot(ms, &p, &QEventLoop::quit);
    p.exec();
}

// Runs the event loop until `warunek` holds, at most `ms`.
template <typename F>
bool petla_az(F warunek, int ms) {
    QElapsedTimer t;
    t.start();
    while (!warunek()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A title source the test releases by hand (or the reader cuts short, or
// 3 s pass, so that a wrong join fails a test rather than hangs it); counts its calls.
class Zawor {
public:
    CzytnikTytulu::Zrodlo zrodlo(std::optional<QString> wynik) {
        return [this, wynik](Przerwanie* p) -> std::optional<QString> {
            ++wywolania;
            const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            std::unique_lock blokada(mutex_);
            while (!otwarty_ && std::chrono::steady_clock::now() < koniec)
                if (p->czy_przerwane()) return std::nullopt;
                else cv_.wait_for(blokada, std::chrono::milliseconds(5));
            return wynik;
        };
    }
    void otworz() {
        {
            std::lock_guard blokada(mutex_);
            otwarty_ = true;
        }
        cv_.notify_all();
    }
    ~Zawor() { otworz(); }

    std::atomic<int> wywolania{0};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool otwarty_ = false;
};

// What reached the receiver, and on which thread: connected directly, so the
// thread seen is the one that emitted.
struct Odbiorca {
    std::vector<std::optional<QString>> wyniki;
    std::vector<QThread*> watki;
    void podlacz(CzytnikTytulu& c, QObject* kontekst) {
        QObject::connect(&c, &CzytnikTytulu::tytul, kontekst, [this](const std::optional<QString>& w) {
            wyniki.push_back(w);
            watki.push_back(QThread::currentThread());
        }, Qt::DirectConnection);
    }
};

}  // namespace

TEST(CzytnikTytulu, WynikPrzychodziNaWatkuWlascicielaPrzezPetleZdarzen) {
    std::atomic<bool> zrodlo_skonczylo{false};
    std::atomic<QThread*> watek_zrodla{nullptr};
    CzytnikTytulu czytnik([&](Przerwanie*) -> std::optional<QString> {
        watek_zrodla = QThread::currentThread();
        zrodlo_skonczylo = true;
        return u"Artist - Song"_s;
    });
    QObject kontekst;
    Odbiorca odbiorca;
    odbiorca.podlacz(czytnik, &kontekst);

    czytnik.popros();
    EXPECT_TRUE(czytnik.w_toku());
    while (!zrodlo_skonczylo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(odbiorca.wyniki.empty()) << "delivered without the event loop";

    ASSERT_TRUE(petla_az([&] { return !odbiorca.wyniki.empty(); }, 2000));
    EXPECT_EQ(odbiorca.wyniki.at(0), u"Artist - Song"_s);
    EXPECT_EQ(odbiorca.watki.at(0), QThread::currentThread());
    EXPECT_NE(watek_zrodla.load(), QThread::currentThread()) << "the request ran on the GUI thread";
    EXPECT_FALSE(czytnik.w_toku());
    petla(100);
    EXPECT_EQ(odbiorca.wyniki.size(), 1u);
}

// "No metadata" (nothing) and "no title" (empty text) reach the receiver as they are.
TEST(CzytnikTytulu, BrakWynikuIPustyTytulDocierajaRozne) {
    for (const std::optional<QString>& wynik : {std::optional<QString>(), std::optional<QString>(QString())}) {
        CzytnikTytulu czytnik([wynik](Przerwanie*) { return wynik; });
        QObject kontekst;
        Odbiorca odbiorca;
        odbiorca.podlacz(czytnik, &kontekst);
        czytnik.popros();
        ASSERT_TRUE(petla_az([&] { return !odbiorca.wyniki.empty(); }, 2000));
        EXPECT_EQ(odbiorca.wyniki.at(0).has_value(), wynik.has_value());
    }
}

TEST(CzytnikTytulu, PoprosWTrakcieNieZaczynaDrugiegoZapytania) {
    Zawor zawor;
    CzytnikTytulu czytnik(zawor.zrodlo(u"Song"_s));
    QObject kontekst;
    Odbiorca odbiorca;
    odbiorca.podlacz(czytnik, &kontekst);

    czytnik.popros();
    for (int i = 0; i < 5; ++i) {
        petla(20);
        czytnik.popros();
    }
    EXPECT_EQ(zawor.wywolania, 1);
    zawor.otworz();
    ASSERT_TRUE(petla_az([&] { return !odbiorca.wyniki.empty(); }, 2000));
    petla(100);
    EXPECT_EQ(zawor.wywolania, 1);
    EXPECT_EQ(odbiorca.wyniki.size(), 1u);

    // Once delivered, the next ask is a new request.
    czytnik.popros();
    ASSERT_TRUE(petla_az([&] { return odbiorca.wyniki.size() == 2; }, 2000));
    EXPECT_EQ(zawor.wywolania, 2);
}

// Destroyed while the request hangs against a server that never answers:
// the request is cut short and nothing arrives afterwards.
TEST(CzytnikTytulu, ZniszczenieWTrakcieZawieszonegoZapytania) {
    Odpowiedz cisza = stacja(16000, {});
    cisza.tryb = Odpowiedz::Tryb::Milczy;
    FakeIcyServer serwer(cisza);
    Konfiguracja k;
    k.url = serwer.url();
    const kVLC vlc(k);
    QObject kontekst;
    Odbiorca odbiorca;
    {
        auto czytnik = std::make_unique<CzytnikTytulu>([&vlc](Przerwanie* p) { return vlc.stream_tekst(p); });
        odbiorca.podlacz(*czytnik, &kontekst);
        czytnik->popros();
        ASSERT_TRUE(serwer.czekaj_na_polaczenia(1, 2000));
        petla(200);
        const auto t0 = Zegar::now();
        czytnik.reset();
        const double ms = ms_od(t0);
        std::printf("  destroyed in %.1f ms\n", ms);
        EXPECT_LT(ms, 500);
    }
    petla(300);
    EXPECT_TRUE(odbiorca.wyniki.empty());
    EXPECT_TRUE(serwer.czekaj_na_koniec(1, 2000)) << "the request's connection outlived the reader";
}

// Destroyed after the request ended but before the event loop ran the
// queued delivery: the posted call must not reach the dead object.
TEST(CzytnikTytulu, ZniszczenieGdyDostarczenieCzekaWKolejce) {
    QObject kontekst;
    Odbiorca odbiorca;
    std::atomic<bool> skonczone{false};
    {
        auto czytnik = std::make_unique<CzytnikTytulu>([&](Przerwanie*) -> std::optional<QString> {
            skonczone = true;
            return u"Song"_s;
        });
        odbiorca.podlacz(*czytnik, &kontekst);
        czytnik->popros();
        while (!skonczone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    petla(100);
    EXPECT_TRUE(odbiorca.wyniki.empty());
}

// The GUI thread keeps its pace while a request hangs or reads a stream
// that never reaches its window.
class ResponsywnoscTest : public testing::TestWithParam<Odpowiedz::Tryb> {};

TEST_P(ResponsywnoscTest, TimerGuiSieNieSpoznia) {
    Odpowiedz o = stacja(9223372036854775807LL, {});  // audio for ever, no window ever
    o.tryb = GetParam();
    FakeIcyServer serwer(o);
    Konfiguracja k;
    k.url = serwer.url();
    const kVLC vlc(k);
    auto czytnik = std::make_unique<CzytnikTytulu>([&vlc](Przerwanie* p) { return vlc.stream_tekst(p); });

    constexpr int kOkres = 10;
    QElapsedTimer zegar;
    qint64 poprzedni = -1;
    qint64 najgorsze = 0;
    int tykniecia = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kOkres);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 teraz = zegar.nsecsElapsed();
        if (poprzedni >= 0) najgorsze = std::max(najgorsze, teraz - poprzedni - kOkres * 1000000LL);
        poprzedni = teraz;
        ++tykniecia;
        if (tykniecia % 10 == 0) czytnik->popros();  // the GUI asks again now and then
    });
    zegar.start();
    czytnik->popros();
    timer.start();
    petla(1500);
    timer.stop();
    EXPECT_TRUE(czytnik->w_toku()) << "the request should still hang";
    czytnik.reset();
    std::printf("  %d ticks, worst lateness %.1f ms\n", tykniecia, najgorsze / 1e6);
    EXPECT_LT(najgorsze, 200 * 1000000LL);
    EXPECT_GT(tykniecia, 20);
    EXPECT_EQ(serwer.polaczenia(), 1) << "asking again while one is in flight opened more connections";
}

INSTANTIATE_TEST_SUITE_P(Serwery, ResponsywnoscTest,
                         testing::Values(Odpowiedz::Tryb::Milczy, Odpowiedz::Tryb::Normalnie),
                         [](const testing::TestParamInfo<Odpowiedz::Tryb>& i) {
                             return i.param == Odpowiedz::Tryb::Milczy ? "Milczy" : "AudioBezKonca";
                         });
