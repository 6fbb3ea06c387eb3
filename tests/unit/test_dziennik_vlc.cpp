// The log's repeat filter: what of a flood of libVLC's lines reaches
// standard error.
#include "dziennik_vlc.h"

#include "wiersze.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Each letter one line of a failing audio output's, as libVLC sends them.
std::string linia(char litera) { return std::string("blad nr ") + litera; }

struct Wiersz {
    const char* nazwa;
    const char* przyszlo;  // the lines in the order libVLC sends them
    const char* napisane;  // what standard error gets
};

using wiersze::PrintTo;

class PowtorkiTest : public testing::TestWithParam<Wiersz> {};

// Every line still counts as an audio output failure, written or not.
TEST_P(PowtorkiTest, CyklNapisanyRaz) {
    DziennikVlc dziennik;
    testing::internal::CaptureStderr();
    for (const char* c = GetParam().przyszlo; *c; ++c) dziennik.wpis(LIBVLC_ERROR, "alsa", "audio output", linia(*c));
    const std::string napisane = testing::internal::GetCapturedStderr();
    std::string oczekiwane;
    for (const char* c = GetParam().napisane; *c; ++c)
        oczekiwane += "alsa audio output error: " + linia(*c) + "\n";
    EXPECT_EQ(napisane, oczekiwane);
    EXPECT_EQ(dziennik.awarie_dzwieku(), std::string(GetParam().przyszlo).size());
}

INSTANTIATE_TEST_SUITE_P(
    Wiersze, PowtorkiTest,
    testing::Values(Wiersz{"jedna_linia", "AAAAAAAA", "A"},
                    Wiersz{"dwie_linie", "ABABABABAB", "AB"},
                    Wiersz{"trzy_linie_alsy", "ABCABCABCABCABCAB", "ABC"},
                    Wiersz{"cztery_linie", "ABCDABCDABCDABCD", "ABCD"},
                    Wiersz{"piec_linii_to_nie_cykl", "ABCDEABCDEABCDE", "ABCDEABCDEABCDE"},
                    Wiersz{"rozne_linie", "ABCDEFGH", "ABCDEFGH"},
                    Wiersz{"nowa_linia_przerywa_cykl", "ABCABCABCDABCABC", "ABCDABC"},
                    Wiersz{"po_przerwie_ta_sama_linia", "AAAABA", "ABA"},
                    Wiersz{"po_przerwie_nowy_cykl", "AAAABABABAB", "ABA"},
                    Wiersz{"cykl_krotszy_po_dluzszym", "ABCABCBCBCBC", "ABCBC"},
                    Wiersz{"linia_jak_przed_przerwa", "AAABB", "AB"}),
    wiersze::nazwa);

// A warning and an error of the same text are two lines; the debug chatter
// and notices are neither seen nor break a fold.
TEST(Powtorki, PoziomyIGadanina) {
    DziennikVlc dziennik;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        dziennik.wpis(LIBVLC_ERROR, "alsa", "audio output", "cannot write");
        dziennik.wpis(LIBVLC_DEBUG, "main", "input", "Buffering 10%");
        dziennik.wpis(LIBVLC_NOTICE, "main", "input", "playing");
        dziennik.wpis(LIBVLC_WARNING, "alsa", "audio output", "cannot write");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "alsa audio output error: cannot write\n"
              "alsa audio output warning: cannot write\n");
}

// libVLC writes from its own threads at once: a cycle that two of them
// keep sending is still written once, whole lines each.
TEST(Powtorki, ZDwochWatkow) {
    DziennikVlc dziennik;
    testing::internal::CaptureStderr();
    const auto pisz = [&] {
        for (int i = 0; i < 2000; ++i) dziennik.wpis(LIBVLC_ERROR, "alsa", "audio output", "cannot write");
    };
    std::thread inny(pisz);
    pisz();
    inny.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "alsa audio output error: cannot write\n");
    EXPECT_EQ(dziennik.awarie_dzwieku(), 4000u);
}

}  // namespace
