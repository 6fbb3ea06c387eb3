// The playback's own policy over a recording libVLC table and a clock of
// the test's own: every look of the watch is a call, and libVLC's thread
// answers it before the next. A look acts on the snapshot that the look
// before it asked for, half a period old.
#include "odtwarzanie_na_nagraniu.h"
#include "wiersze.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Chwila = std::chrono::steady_clock::time_point;
using Wywolania = std::vector<std::string>;

class OdtwarzanieTest : public testing::Test {
protected:
    // Gaps between the tries, the first counted from the stall's start.
    std::vector<std::chrono::milliseconds> odstepy(std::chrono::milliseconds od) const {
        std::vector<std::chrono::milliseconds> w;
        auto poprzednia = od;
        for (auto g : p_.gry) {
            const auto p = std::chrono::duration_cast<std::chrono::milliseconds>(g);
            w.push_back(p - poprzednia);
            poprzednia = p;
        }
        return w;
    }

    // Plays, with the stream flowing for a while; the tries are counted from here.
    void graj_i_plyn() {
        odtwarzanie_.wlacz();
        p_.minie(5s, true);
        p_.start = p_.teraz;
        p_.gry.clear();
        p_.wyczysc();
    }
    void minie(std::chrono::milliseconds czas, bool plynie) { p_.minie(czas, plynie); }
    const Wywolania& wywolania() { return p_.wywolania(); }

    OdtwarzanieNaNagraniu p_;
    NagrywajacyVlc& vlc_ = p_.vlc;
    Odtwarzanie& odtwarzanie_ = p_.odtwarzanie;
    std::vector<Chwila::duration>& proby_ = p_.gry;
};

// How the stream goes wrong, and when the tries fall: the first a second
// after the stall is seen (a stalled stream is seen once neither bytes nor
// time have moved for kZastoj, counted from the look that saw them last
// move), then a doubling pause up to kMaksPrzerwa.
struct Awaria {
    const char* nazwa;
    libvlc_state_t stan;                            // what libVLC says meanwhile
    std::chrono::milliseconds pierwsza;             // first try after the stall began
    std::vector<std::chrono::milliseconds> potem;   // the gaps that follow
};

using wiersze::PrintTo;

class AwariaTest : public OdtwarzanieTest, public testing::WithParamInterface<Awaria> {};

TEST_P(AwariaTest, ProbyCorazRzadziejNajwyzejCoMaksPrzerwe) {
    graj_i_plyn();
    vlc_.zmienia_stan = false;
    vlc_.stan = GetParam().stan;
    minie(30s, false);
    const auto w = odstepy(0ms);
    ASSERT_GE(w.size(), 1 + GetParam().potem.size());
    EXPECT_EQ(w[0], GetParam().pierwsza);
    for (size_t i = 0; i < GetParam().potem.size(); ++i) EXPECT_EQ(w[i + 1], GetParam().potem[i]) << i;
    for (size_t i = 1; i < w.size(); ++i) EXPECT_LE(w[i], StrazOdtwarzania::kMaksPrzerwa);
    // Each try stops, then plays again.
    EXPECT_EQ(wywolania()[0], "stop");
    EXPECT_EQ(wywolania()[1], "play");
    EXPECT_EQ(odtwarzanie_.czy_gra(), true);  // the toggle stays as the listener left it
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, AwariaTest,
    testing::Values(
        // Every packet dropped: libVLC waits in Playing for data that never comes.
        Awaria{"czarna_dziura", libvlc_Playing, 500ms + 3000ms + 1000ms, {2000ms, 3000ms, 3000ms, 3000ms}},
        // A new connection that hangs before any data.
        Awaria{"otwieranie_wisi", libvlc_Opening, 500ms + 3000ms + 1000ms, {2000ms, 3000ms, 3000ms}},
        // The server closed the stream or refused it: seen at once.
        Awaria{"serwer_zamknal", libvlc_Ended, 1000ms + 1000ms, {2000ms, 3000ms, 3000ms, 3000ms}},
        Awaria{"blad", libvlc_Error, 1000ms + 1000ms, {2000ms, 3000ms}}),
    wiersze::nazwa);

// Time played alone shows the stream flowing too: libVLC plays out what it
// has read ahead while the read counter stands.
TEST_F(OdtwarzanieTest, CzasGraniaBezNowychBajtowToNieAwaria) {
    graj_i_plyn();
    for (int i = 0; i < 10; ++i) {
        minie(500ms, false);
        vlc_.czas += 500;
    }
    EXPECT_TRUE(proby_.empty());
}

// The listener's stop ends every retry at once; a later play starts afresh.
TEST_F(OdtwarzanieTest, StopKonczyProbyAGraniePotemZaczynaOdNowa) {
    graj_i_plyn();
    vlc_.zmienia_stan = false;
    minie(10s, false);
    ASSERT_GE(proby_.size(), 2u);
    QSignalSpy gra(&odtwarzanie_, &Odtwarzanie::gra_zmienione);
    odtwarzanie_.wylacz();
    EXPECT_EQ(wywolania().back(), "stop");
    EXPECT_EQ(gra.count(), 1);
    vlc_.stan = libvlc_Stopped;
    p_.wyczysc();
    minie(60s, false);
    EXPECT_TRUE(wywolania().empty());

    odtwarzanie_.wlacz();
    EXPECT_EQ(wywolania(), Wywolania({"play"}));  // libVLC has the volume already
    p_.start = p_.teraz;
    proby_.clear();
    minie(10s, false);
    ASSERT_FALSE(proby_.empty());
    EXPECT_EQ(odstepy(0ms)[0], StrazOdtwarzania::kZastoj + StrazOdtwarzania::kPierwszaPrzerwa);
}

TEST_F(OdtwarzanieTest, WCiszyNicNiePilnuje) {
    vlc_.stan = libvlc_Ended;
    minie(30s, false);
    EXPECT_TRUE(wywolania().empty());
}

// What libVLC's log says while the listener wants sound: the audio
// output's errors bring one try, and nothing else does.
struct Wpis {
    const char* nazwa;
    int poziom;
    const char* typ;
    const char* modul;
    const char* tekst;
    bool gra;      // the radio plays when the line is written
    size_t proby;  // tries in the ten seconds after
};

class WpisTest : public OdtwarzanieTest, public testing::WithParamInterface<Wpis> {};

TEST_P(WpisTest, TylkoAwariaWyjsciaPodczasGraniaProbuje) {
    const Wpis& w = GetParam();
    if (w.gra) graj_i_plyn();
    vlc_.loguj(w.poziom, w.typ, w.modul, w.tekst);
    if (!w.gra) graj_i_plyn();
    minie(10s, true);
    EXPECT_EQ(proby_.size(), w.proby);
    if (w.proby > 0) {
        // The look after the next: the snapshot that shows it is taken at the next.
        EXPECT_EQ(proby_[0], 2 * Odtwarzanie::kOkresStrazy);
    }
    EXPECT_TRUE(odtwarzanie_.czy_gra());
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, WpisTest,
    testing::Values(
        // The sound server went away under the playing output.
        Wpis{"serwer_zniknal", LIBVLC_ERROR, "audio output", "vlcpulse", "cannot write: Connection terminated", true, 1},
        Wpis{"zly_stan", LIBVLC_ERROR, "audio output", "vlcpulse", "cannot write: Bad state", true, 1},
        // No sound server when play was pressed.
        Wpis{"brak_serwera", LIBVLC_ERROR, "audio output", "vlcpulse", "PulseAudio server connection failure: Connection refused", true, 1},
        Wpis{"wyjscie_zawiodlo", LIBVLC_ERROR, "audio output", "main", "Audio output failed", true, 1},
        Wpis{"dekoder_bez_wyjscia", LIBVLC_ERROR, "decoder", "main", "failed to create audio output", true, 1},
        // The same while stopped (the player is made with the window).
        Wpis{"w_ciszy", LIBVLC_ERROR, "audio output", "vlcpulse", "PulseAudio server connection failure: Connection refused", false, 0},
        // Errors of other objects, and the output's warnings.
        Wpis{"blad_strumienia", LIBVLC_ERROR, "stream", "http", "cannot connect", true, 0},
        Wpis{"blad_dekodera", LIBVLC_ERROR, "decoder", "mpga", "emulation failed", true, 0},
        Wpis{"ostrzezenie_wyjscia", LIBVLC_WARNING, "audio output", "main", "playback too early", true, 0},
        Wpis{"debug_wyjscia", LIBVLC_DEBUG, "audio output", "vlcpulse", "cannot write", true, 0}),
    wiersze::nazwa);

// A server gone away makes its output fail dozens of times a second; while
// its socket takes no connections nothing opens the stream again, then one
// try brings the sound back.
TEST_F(OdtwarzanieTest, CzekaNaSerwerDzwiekuIProbujeRaz) {
    graj_i_plyn();
    p_.serwer = SerwerDzwieku::Niedostepny;
    for (int i = 0; i < 20; ++i) {
        vlc_.loguj(LIBVLC_ERROR, "audio output", "vlcpulse", "cannot write: Connection terminated");
        minie(500ms, true);
    }
    minie(100s, true);
    EXPECT_TRUE(proby_.empty());
    p_.serwer = SerwerDzwieku::Dostepny;
    minie(30s, true);
    ASSERT_EQ(proby_.size(), 1u);
    EXPECT_EQ(proby_[0], 110s + 2 * Odtwarzanie::kOkresStrazy);
    EXPECT_EQ(wywolania(), Wywolania({"stop", "play"}));
}

// The old output's last words, logged while the try stops it, are not a
// new failure.
TEST_F(OdtwarzanieTest, OstatnieSlowaStaregoWyjsciaToNieNowaAwaria) {
    graj_i_plyn();
    vlc_.loguj(LIBVLC_ERROR, "audio output", "vlcpulse", "cannot write: Bad state");
    vlc_.przy_stopie = [this] { vlc_.loguj(LIBVLC_ERROR, "audio output", "vlcpulse", "cannot write: Bad state"); };
    minie(30s, true);
    EXPECT_EQ(proby_.size(), 1u);
}

// Where the output fails again after every try (no socket to ask, ALSA
// alone, or a server that takes connections and fails), the tries come
// kSzybkaProba apart a few times, then at most once every kRzadkaProba.
// The listener's stop ends them at once.
struct Uparta {
    const char* nazwa;
    SerwerDzwieku serwer;
};

class UpartaAwariaTest : public OdtwarzanieTest, public testing::WithParamInterface<Uparta> {};

TEST_P(UpartaAwariaTest, ProbyRzedniejaDoJednejNaMinute) {
    graj_i_plyn();
    p_.serwer = GetParam().serwer;
    for (int i = 0; i < 600; ++i) {  // five minutes, the output failing all along
        vlc_.loguj(LIBVLC_ERROR, "audio output", "alsa", "cannot open ALSA device");
        minie(500ms, true);
    }
    const auto w = odstepy(0ms);
    ASSERT_EQ(w.size(), static_cast<size_t>(StrazOdtwarzania::kSzybkieProby) + 4);
    for (int i = 1; i < StrazOdtwarzania::kSzybkieProby; ++i) EXPECT_EQ(w[i], StrazOdtwarzania::kSzybkaProba) << i;
    for (size_t i = StrazOdtwarzania::kSzybkieProby; i < w.size(); ++i)
        EXPECT_EQ(w[i], StrazOdtwarzania::kRzadkaProba) << i;

    odtwarzanie_.wylacz();
    p_.wyczysc();
    vlc_.loguj(LIBVLC_ERROR, "audio output", "alsa", "cannot open ALSA device");
    minie(120s, false);
    EXPECT_TRUE(wywolania().empty());
}

INSTANTIATE_TEST_SUITE_P(Wiersze, UpartaAwariaTest,
                         testing::Values(Uparta{"bez_gniazda", SerwerDzwieku::Nieznany},
                                         Uparta{"serwer_przyjmuje_i_zawodzi", SerwerDzwieku::Dostepny}),
                         wiersze::nazwa);

// A listener's stop while the sound server is away: its return opens nothing.
TEST_F(OdtwarzanieTest, StopGdySerwerDzwiekuNieodpowiada) {
    graj_i_plyn();
    p_.serwer = SerwerDzwieku::Niedostepny;
    vlc_.loguj(LIBVLC_ERROR, "audio output", "vlcpulse", "cannot write: Connection terminated");
    minie(5s, true);
    odtwarzanie_.wylacz();
    p_.wyczysc();
    p_.serwer = SerwerDzwieku::Dostepny;
    minie(30s, false);
    EXPECT_TRUE(wywolania().empty());
}

// Woken from sleep: a try at once while the radio plays, then the usual
// watch; nothing while it is stopped.
TEST_F(OdtwarzanieTest, PoWybudzeniuProbaOdRazu) {
    odtwarzanie_.po_wybudzeniu();
    EXPECT_TRUE(wywolania().empty());

    graj_i_plyn();
    vlc_.zmienia_stan = false;
    odtwarzanie_.po_wybudzeniu();
    EXPECT_EQ(wywolania(), Wywolania({"stop", "play"}));
    minie(10s, false);  // the network is still coming up
    ASSERT_FALSE(proby_.empty());
    // The first look after waking still sees the last bytes read before the
    // sleep move: the stall is timed from there.
    EXPECT_EQ(odstepy(0ms)[0],
              Odtwarzanie::kOkresStrazy + StrazOdtwarzania::kZastoj + StrazOdtwarzania::kPierwszaPrzerwa);
}

// Play and stop are told once each; volume through the curve, and only
// when libVLC does not have it yet.
TEST_F(OdtwarzanieTest, WlaczWylaczIGlosnosc) {
    QSignalSpy gra(&odtwarzanie_, &Odtwarzanie::gra_zmienione);
    QSignalSpy glosnosc(&odtwarzanie_, &Odtwarzanie::glosnosc_zmieniona);
    odtwarzanie_.ustaw_glosnosc(10);
    odtwarzanie_.ustaw_glosnosc(10);
    odtwarzanie_.wlacz();
    odtwarzanie_.wlacz();
    p_.dogon();
    odtwarzanie_.wylacz();
    odtwarzanie_.wylacz();
    EXPECT_EQ(wywolania(), Wywolania({"volume 50", "play", "stop"}));
    EXPECT_EQ(gra.count(), 2);
    EXPECT_EQ(glosnosc.count(), 1);
}

// Playing asked for before the media player exists makes it at once.
TEST(Odtwarzanie, GranieZanimOknoGotoweRobiOdtwarzacz) {
    OdtwarzanieNaNagraniu p(OdtwarzanieNaNagraniu::konfiguracja_testowa(), {.z_odtwarzaczem = false});
    p.odtwarzanie.ustaw_gre(1);
    p.odtwarzanie.przygotuj();
    EXPECT_EQ(p.wywolania(), Wywolania({"player_new", "set_media", "role 1", "volume 100", "play"}));
}

// The new-title decision: 1 and one change told for a new title; the same
// title again, or no title while there is none, tells nothing.
struct Wynik {
    const char* nazwa;
    std::vector<std::optional<QString>> wyniki;
    std::vector<int> nowe;
    int zmiany;
    QString tekst;
};

class TytulTest : public OdtwarzanieTest, public testing::WithParamInterface<Wynik> {};

TEST_P(TytulTest, NowyTytulTylkoGdyInny) {
    QSignalSpy zmiany(&odtwarzanie_, &Odtwarzanie::tytul_zmieniony);
    QSignalSpy odebrane(&odtwarzanie_, &Odtwarzanie::tytul_odebrany);
    std::vector<int> nowe;
    for (const auto& w : GetParam().wyniki) nowe.push_back(odtwarzanie_.aktualizuj_tytul(w));
    EXPECT_EQ(nowe, GetParam().nowe);
    EXPECT_EQ(zmiany.count(), GetParam().zmiany);
    EXPECT_EQ(odtwarzanie_.tytul(), GetParam().tekst);
    const bool jest_tytul = GetParam().tekst != QStringLiteral("<Brak informacji!>");
    EXPECT_EQ(odtwarzanie_.czy_jest_tytul(), jest_tytul);
    // Each result is told with the text to show and whether it is new.
    ASSERT_EQ(odebrane.size(), static_cast<qsizetype>(nowe.size()));
    for (size_t i = 0; i < nowe.size(); ++i)
        EXPECT_EQ(odebrane.at(static_cast<qsizetype>(i)).at(1).toInt(), nowe[i]) << i;
    EXPECT_EQ(odebrane.last().at(0).toString(), GetParam().tekst);
    EXPECT_EQ(odebrane.last().at(2).toBool(), jest_tytul);
}

const QString kA = QStringLiteral("Artysta - Utwór"), kB = QStringLiteral("Inny - Łąka");
const QString kBrak = QStringLiteral("<Brak informacji!>");

INSTANTIATE_TEST_SUITE_P(
    Wiersze, TytulTest,
    testing::Values(Wynik{"nowy_potem_ten_sam", {kA, kA}, {1, 0}, 1, kA},
                    Wynik{"dwa_rozne", {kA, kB}, {1, 1}, 2, kB},
                    Wynik{"tytul_potem_brak", {kA, std::nullopt}, {1, 0}, 2, kBrak},
                    Wynik{"pusty_to_brak", {kA, QString()}, {1, 0}, 2, kBrak},
                    Wynik{"brak_przy_braku", {std::nullopt, std::nullopt}, {0, 0}, 0, kBrak},
                    Wynik{"po_braku_ten_sam_jest_nowy", {kA, std::nullopt, kA}, {1, 0, 1}, 3, kA}),
    wiersze::nazwa);

// A call that hangs is written to standard error once when it has taken
// long, and again with its duration when it returns; a quick one never.
TEST(WatekVlc, DlugieWywolanieRazIPowrotZCzasem) {
    const Konfiguracja k = OdtwarzanieNaNagraniu::konfiguracja_testowa();
    NagrywajacyVlc vlc;
    kVLC kvlc(k, 100, vlc.loader());
    ASSERT_TRUE(kvlc.inicjuj_vlc());
    WatekVlc watek(kvlc, [] { return SerwerDzwieku::Dostepny; }, 100ms);
    testing::internal::CaptureStderr();
    watek.przygotuj();
    ASSERT_TRUE(watek.zaczekaj(5s));
    vlc.zamknij("play");
    watek.graj(true);
    ASSERT_TRUE(vlc.czeka_w_bramie());
    std::this_thread::sleep_for(400ms);  // four times the limit: still one line
    vlc.otworz();
    ASSERT_TRUE(watek.zaczekaj(5s));
    const std::string wyjscie = testing::internal::GetCapturedStderr();
    const std::regex oczekiwane(
        "radio_player: libvlc_media_player_play has not returned for 0\\.1 s\n"
        "radio_player: libvlc_media_player_play returned after 0\\.[4-9] s\n");
    EXPECT_TRUE(std::regex_match(wyjscie, oczekiwane)) << wyjscie;
}

}  // namespace
