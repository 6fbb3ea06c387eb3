#include "blad.h"
#include "fake_vlc.h"
#include "marquee.h"
#include "radio_internet.h"
#include "start.h"
#include "wiersze.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sstream>

namespace {

using Wywolania = std::vector<std::string>;

// Pairs of a position on the 0 to 100 volume scale and the volume that libVLC gets for it. The
// rows fit 50 * log10(x) cut to a whole number: 3 gives 23.86, so 23, and 10 gives exactly 50.
// Position 0, which has no logarithm, gives 0.
class KrzywaTest : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(KrzywaTest, WierszeTabeli) {
    const Konfiguracja k;
    // No inicjuj_vlc call comes first: the conversion needs only the volume the object holds, not
    // the library.
    kVLC kvlc(k, GetParam().first);
    EXPECT_EQ(kvlc.przelicz(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Wiersze, KrzywaTest,
                         testing::Values(std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 15}, std::pair{3, 23},
                                         std::pair{5, 34}, std::pair{10, 50}, std::pair{20, 65}, std::pair{24, 69},
                                         std::pair{30, 73}, std::pair{50, 84}, std::pair{70, 92},
                                         std::pair{90, 97}, std::pair{95, 98}, std::pair{96, 99},
                                         std::pair{99, 99}, std::pair{100, 100}));

// Walks all 101 positions. A louder position may share its value with its neighbour, as 96 and 99
// both give 99, but may never give less; the count of 55 pins how many different steps the
// listener gets.
TEST(Krzywa, NigdyNieSpadaI55RoznychGlosnosci) {
    std::set<int> rozne;
    int poprzednia = 0;
    for (int x = 0; x <= 100; ++x) {
        const int v = kVLC::krzywa(x);
        EXPECT_GE(v, poprzednia) << x;
        poprzednia = v;
        rozne.insert(v);
    }
    EXPECT_EQ(rozne.size(), 55u);
}

TEST(RadioInternet, StanPoczatkowyResetIStrona) {
    const Konfiguracja k;
    RadioInternet r(k, 0);
    EXPECT_EQ(r.czy_gra(), 0);
    EXPECT_EQ(r.tekst, QStringLiteral("<Brak informacji!>"));
    EXPECT_EQ(r.tekst2, QStringLiteral("<Brak informacji!>"));
    r.tekst = QStringLiteral("Artysta - Utwór");
    r.resetuj();
    EXPECT_EQ(r.tekst, QStringLiteral("<Brak informacji!>"));
    // The prefix is added here, so the configured site name has to be a bare host name.
    EXPECT_EQ(r.strona_www(), QStringLiteral("http://") + k.www);
}

// inicjuj_radio with a recording function table.
struct Start {
    const char* nazwa;
    bool biblioteka, instancja, media;
    bool wynik;
    const char* log;
    Wywolania wywolania;
    bool tozsamosc = true;  // the library can name the player (libVLC 3.0 can)
};

class InicjujRadioTest : public testing::TestWithParam<Start> {};

TEST_P(InicjujRadioTest, KodIKolejnoscWywolan) {
    const Start& s = GetParam();
    Konfiguracja k;
    k.url = QStringLiteral("http://127.0.0.1:8014/stream");
    NagrywajacyVlc vlc;
    vlc.bez_instancji = !s.instancja;
    vlc.bez_mediow = !s.media;
    vlc.bez_tozsamosci = !s.tozsamosc;
    VlcLoader loader = s.biblioteka ? vlc.loader() : VlcLoader([] { return std::optional<VlcApi>(); });
    kVLC kvlc(k, 100, loader);
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);

    EXPECT_EQ(inicjuj_radio(kvlc, b), s.wynik);
    EXPECT_EQ(vlc.wywolania, s.wywolania);
    std::string linia = s.log;
    if (b.aktualny == 2) linia += k.www10.toStdString();
    EXPECT_EQ(log.str(), linia + "\n");
    EXPECT_EQ(kvlc.blad, (!s.biblioteka || !s.instancja) ? 1 : 0);
}

const Wywolania kUtworzenie = {"new --input-repeat=-1 --fullscreen", "media_new http://127.0.0.1:8014/stream"};
// The player named to the sound server and the station, from the build's
// name, desktop id and version, between the instance and the media item.
const Wywolania kUtworzenieZNazwa = [] {
    const Konfiguracja k;
    const std::string wersja = k.wersja.toStdString(), id = k.id_pulpitu.toStdString();
    return Wywolania{kUtworzenie[0], "user_agent Tesmora Player | TesmoraPlayer/" + wersja,
                     "app_id " + id + " " + wersja + " " + id, kUtworzenie[1]};
}();

INSTANTIATE_TEST_SUITE_P(
    Przypadki, InicjujRadioTest,
    testing::Values(
        Start{"brak_biblioteki", false, true, true, false, "Nowy błąd: 2 Brak programu VideoLAN (VLC)! ", {}},
        Start{"brak_instancji", true, false, true, false, "Nowy błąd: 2 Brak programu VideoLAN (VLC)! ",
              {"new --input-repeat=-1 --fullscreen"}},
        Start{"brak_mediow", true, true, false, false, "Nowy błąd: 4 Serwer Radia nie działa!", kUtworzenieZNazwa},
        Start{"sukces", true, true, true, true, "Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!",
              kUtworzenieZNazwa},
        // An older libVLC without the calls that name the player starts all the same.
        Start{"bez_nazwy", true, true, true, true, "Nowy błąd: 0 Nie ma błędów! Jest połaczenie z Internetem!",
              kUtworzenie, false}),
    wiersze::nazwa);

// The media player is made later than the instance, once: a second call
// only attaches the media again. Without resources for it nothing plays and
// nothing breaks.
TEST(kVLC, OdtwarzaczPowstajeRazPoInicjacji) {
    for (const bool brak : {false, true}) {
        const Konfiguracja k;
        NagrywajacyVlc vlc;
        vlc.bez_odtwarzacza = brak;
        kVLC kvlc(k, 100, vlc.loader());
        ASSERT_TRUE(kvlc.inicjuj_vlc());
        vlc.wywolania.clear();
        kvlc.media_vlc();
        kvlc.media_vlc();
        kvlc.start();
        EXPECT_EQ(vlc.wywolania, brak ? Wywolania({"player_new", "player_new"})
                                      : Wywolania({"player_new", "set_media", "role 1", "set_media", "play"}));
        EXPECT_EQ(kvlc.blad, brak ? 1 : 0);
    }
}

// The volume set on the scale, and start and stop, in each state the player
// control can be in: libVLC hears of them only once there is a player, and
// the control holds the volume either way.
struct Gotowosc {
    const char* nazwa;
    bool biblioteka, instancja, odtwarzacz;
    Wywolania wywolania;  // what reaches libVLC after the set-up
};

using wiersze::PrintTo;

class GotowoscTest : public testing::TestWithParam<Gotowosc> {};

TEST_P(GotowoscTest, GlosnoscStartIStop) {
    const Gotowosc& g = GetParam();
    const Konfiguracja k;
    NagrywajacyVlc vlc;
    vlc.bez_instancji = !g.instancja;
    kVLC kvlc(k, 100, g.biblioteka ? vlc.loader() : VlcLoader([] { return std::optional<VlcApi>(); }));
    EXPECT_EQ(kvlc.inicjuj_vlc(), g.biblioteka && g.instancja);
    // inicjuj_vlc alone makes no player; the row that skips this call shows the state between the
    // two steps.
    if (g.odtwarzacz) kvlc.media_vlc();
    vlc.wywolania.clear();
    kvlc.ustaw_glosnosc(10);
    kvlc.start();
    kvlc.stop();
    EXPECT_EQ(vlc.wywolania, g.wywolania);
    // The field keeps the position on the scale, 10, while libVLC is sent the converted value, 50.
    EXPECT_EQ(kvlc.glosnosc, 10);
    EXPECT_EQ(kvlc.przelicz(), 50);
}

INSTANTIATE_TEST_SUITE_P(
    Stany, GotowoscTest,
    testing::Values(Gotowosc{"bez_biblioteki", false, false, false, {}},
                    Gotowosc{"bez_instancji", true, false, false, {}},
                    Gotowosc{"przed_odtwarzaczem", true, true, false, {}},
                    Gotowosc{"z_odtwarzaczem", true, true, true, {"volume 50", "play", "stop"}}),
    wiersze::nazwa);

// ---- the libVLC function table: every entry point of the list, or none ----

#define NAZWA_VLC(name) #name,
const std::vector<std::string> kNazwyVlc = {RADIO_VLC_FUNCTIONS(NAZWA_VLC)};
const std::vector<std::string> kNazwyNieobowiazkowe = {RADIO_VLC_OPTIONAL_FUNCTIONS(NAZWA_VLC)};
#undef NAZWA_VLC

// Stands in for the library's symbols: any name but `brak` gets a dummy
// address (never called); the names asked for are noted.
struct Symbole {
    std::string brak;
    std::vector<std::string> pytane;
    // The returned function holds a pointer to this object, so the object must outlive every use
    // of it.
    VlcSymbol symbol() {
        return [this](const char* nazwa) -> void (*)() {
            pytane.emplace_back(nazwa);
            // The plus turns the lambda into a plain function pointer, which gives both branches
            // of the conditional a common type.
            return nazwa == brak ? nullptr : +[] {};
        };
    }
};

TEST(VlcApi, PelnaTablicaZKazdejNazwyListy) {
    Symbole s;
    const std::optional<VlcApi> api = wypelnij_vlc_api(s.symbol());
    ASSERT_TRUE(api.has_value());
    std::vector<std::string> wszystkie = kNazwyVlc;
    wszystkie.insert(wszystkie.end(), kNazwyNieobowiazkowe.begin(), kNazwyNieobowiazkowe.end());
    EXPECT_EQ(s.pytane, wszystkie);
#define POLE_VLC(name) EXPECT_TRUE(static_cast<bool>(api->name)) << #name;
    RADIO_VLC_FUNCTIONS(POLE_VLC)
    RADIO_VLC_OPTIONAL_FUNCTIONS(POLE_VLC)
#undef POLE_VLC
}

// A library without one of the calls that name the player still gives
// the table, with that call left out.
class BrakNieobowiazkowegoTest : public testing::TestWithParam<std::string> {};

TEST_P(BrakNieobowiazkowegoTest, TablicaBezTegoWywolania) {
    Symbole s{GetParam(), {}};
    const std::optional<VlcApi> api = wypelnij_vlc_api(s.symbol());
    ASSERT_TRUE(api.has_value());
    int puste = 0;
#define PUSTE_VLC(name) puste += api->name ? 0 : 1;
    RADIO_VLC_OPTIONAL_FUNCTIONS(PUSTE_VLC)
#undef PUSTE_VLC
    EXPECT_EQ(puste, 1);
}

INSTANTIATE_TEST_SUITE_P(KazdaNazwa, BrakNieobowiazkowegoTest, testing::ValuesIn(kNazwyNieobowiazkowe),
                         [](const auto& p) { return p.param; });

// The system's libVLC gives a whole table; the test machine has it.
TEST(VlcApi, BibliotekaSystemuDajePelnaTablice) {
    const std::optional<VlcApi> api = zaladuj_libvlc();
    ASSERT_TRUE(api.has_value());
#define POLE_VLC(name) EXPECT_TRUE(static_cast<bool>(api->name)) << #name;
    RADIO_VLC_FUNCTIONS(POLE_VLC)
    RADIO_VLC_OPTIONAL_FUNCTIONS(POLE_VLC)
#undef POLE_VLC
}

// A library without any one of the entry points gives no table at all, so
// the start-up records VLC as missing instead of failing at the first call.
class BrakSymboluTest : public testing::TestWithParam<std::string> {};

TEST_P(BrakSymboluTest, NicZamiastNiepelnejTablicy) {
    Symbole s{GetParam(), {}};
    EXPECT_FALSE(wypelnij_vlc_api(s.symbol()).has_value());
    ASSERT_FALSE(s.pytane.empty());
    // If the third name is the missing one, exactly three names have been asked for by now.
    EXPECT_EQ(s.pytane.back(), GetParam());  // stops at the missing one

    // At start, as without the library: VLC is missing, code 2.
    Konfiguracja k;
    // The loader runs the same filling again, now from inside the start-up. It refers to s, which
    // is declared earlier and so outlives kvlc.
    kVLC kvlc(k, 100, [&s] { return wypelnij_vlc_api(s.symbol()); });
    std::ostringstream log;
    Blad b(k, 0, 0, 0, log);
    EXPECT_FALSE(inicjuj_radio(kvlc, b));
    EXPECT_EQ(b.aktualny, 2);
}

INSTANTIATE_TEST_SUITE_P(KazdaNazwa, BrakSymboluTest, testing::ValuesIn(kNazwyVlc),
                         [](const auto& p) { return p.param; });

// The marquee slice, counted in code points.
struct Wycinek {
    // n is the title's length and o the offset at which the slice starts, both in code points;
    // dlugosc is the slice's expected length.
    int n, o;
    int dlugosc;
    std::vector<int> pozycje;  // positions of the title in the slice; -1 is the blank
};

QString tytul_z_pozycji(int n) {
    // Distinct characters, among them a letter outside the BMP.
    QString t;
    // Position 3 takes two QChars, so position 4, the letter E, starts at QChar index 5. Slicing
    // by QChar would be off by one from there on. The letters repeat after 26 positions.
    for (int i = 0; i < n; ++i) t += (i == 3) ? QStringLiteral("😀") : QString(QChar(u'A' + i % 26));
    return t;
}

class WycinekTest : public testing::TestWithParam<Wycinek> {};

TEST_P(WycinekTest, PrzykladySzescdziesieciuIPiecdziesieciuTrzech) {
    const Wycinek& w = GetParam();
    // As UCS-4 one element is one code point, so the positions in the rows can index the title
    // directly.
    const QList<uint> tytul = tytul_z_pozycji(w.n).toUcs4();
    const QList<uint> wycinek = marquee::wycinek(tytul_z_pozycji(w.n), w.o, 52).toUcs4();
    ASSERT_EQ(wycinek.size(), w.dlugosc);
    QList<uint> oczekiwany;
    for (int p : w.pozycje) oczekiwany.append(p < 0 ? uint(' ') : tytul[p]);
    EXPECT_EQ(wycinek, oczekiwany);
}

// Both ends are included: od_do(0, 50) has 51 entries.
std::vector<int> od_do(int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
}

std::vector<int> zlacz(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With a width of 52, a title with more than 52 characters left from the offset gives 51 of them:
// 60 at offset 7 has 53 left. At offset 8 just 52 are left, and the slice becomes the tail, a
// blank and the title's head, 53 in all. Offset 9 leaves 51, so one character of the head follows
// the blank. Past the end, as at 70, the tail is empty and the blank comes first.
INSTANTIATE_TEST_SUITE_P(
    Wiersze, WycinekTest,
    testing::Values(Wycinek{60, 0, 51, od_do(0, 50)}, Wycinek{60, 7, 51, od_do(7, 57)},
                    Wycinek{60, 8, 53, zlacz(od_do(8, 59), {-1})},
                    Wycinek{60, 9, 53, zlacz(zlacz(od_do(9, 59), {-1}), {0})},
                    Wycinek{60, 59, 53, zlacz({59, -1}, od_do(0, 50))},
                    Wycinek{60, 70, 53, zlacz({-1}, od_do(0, 51))}, Wycinek{53, 0, 51, od_do(0, 50)},
                    Wycinek{53, 1, 53, zlacz(od_do(1, 52), {-1})}));

TEST(Marquee, CyklTrwaTyleKrokowIleZnakow) {
    for (int n : {53, 60}) {
        int o = 0, kroki = 0;
        // The cycle starts at the same 0 that ends it, so the step has to come before the test.
        do {
            o = marquee::nastepny(o, n);
            ++kroki;
        } while (o != 0);
        EXPECT_EQ(kroki, n);
    }
}

// Every character of the title reaches the slice, a byte-order mark too.
struct WycinekZnakow {
    const char* nazwa;
    QString tytul;
    int o;
    QString wycinek;
};

class WycinekZnakowTest : public testing::TestWithParam<WycinekZnakow> {};

TEST_P(WycinekZnakowTest, NicNieGinie) {
    const WycinekZnakow& w = GetParam();
    EXPECT_EQ(marquee::wycinek(w.tytul, w.o, 52), w.wycinek);
}

// One character in front of these makes 53, the shortest title in these rows that still gives the
// plain 51-character slice at offset 0.
const QString k52 = QString(52, QLatin1Char('x'));

INSTANTIATE_TEST_SUITE_P(
    Znaki, WycinekZnakowTest,
    testing::Values(
        WycinekZnakow{"BomNaPoczatku", QStringLiteral(u"\uFEFF") + k52, 0, QStringLiteral(u"\uFEFF") + k52.left(50)},
        WycinekZnakow{"BomNaPoczatkuGlowy", QStringLiteral(u"\uFEFF") + k52, 52,
                      QStringLiteral(u"x \uFEFF") + k52.left(50)},
        WycinekZnakow{"BomZaPoczatkiemWycinka", QStringLiteral(u"a\uFEFF") + k52, 1,
                      QStringLiteral(u"\uFEFF") + k52.left(50)},
        WycinekZnakow{"PozaBmpNaPoczatkuGlowy", QStringLiteral(u"\U0001F3B5") + k52, 2,
                      k52.left(51) + QStringLiteral(u" \U0001F3B5")},
        WycinekZnakow{"NulWTytule", QString(1, QChar(0)) + k52, 0, QString(1, QChar(0)) + k52.left(50)}),
    wiersze::nazwa);

TEST(Marquee, DlugoscLiczyBomIZnakiPozaBmp) {
    // Three code points, though the string holds four QChars.
    EXPECT_EQ(marquee::dlugosc(QStringLiteral(u"\uFEFF\U0001F3B5a")), 3);
    EXPECT_EQ(marquee::dlugosc(QString()), 0);
}

// The title as one line: each control character becomes one blank, in place.
struct Linia {
    const char* nazwa;
    QString tekst;
    QString wynik;
};

class JednaLiniaTest : public testing::TestWithParam<Linia> {};

TEST_P(JednaLiniaTest, Wiersz) {
    const Linia& w = GetParam();
    const QString wynik = marquee::jedna_linia(w.tekst);
    EXPECT_EQ(wynik, w.wynik);
    // The replacement is one for one, so offsets into the title mean the same before and after it.
    EXPECT_EQ(marquee::dlugosc(wynik), marquee::dlugosc(w.tekst));
}

// Takes a single UTF-16 unit, so a character outside the BMP needs a literal of its own, as in the
// last row.
QString z_kodem(char16_t kod) { return QStringLiteral("A") + QChar(kod) + QStringLiteral("B"); }

INSTANTIATE_TEST_SUITE_P(
    Znaki, JednaLiniaTest,
    testing::Values(
        Linia{"Zwykly", QStringLiteral(u"Artist - Song"), QStringLiteral(u"Artist - Song")},
        Linia{"Pusty", QString(), QString()},
        Linia{"Nul", z_kodem(0x0000), QStringLiteral("A B")},
        Linia{"Tabulator", z_kodem(0x0009), QStringLiteral("A B")},
        Linia{"NowaLinia", z_kodem(0x000A), QStringLiteral("A B")},
        Linia{"PionowyTabulator", z_kodem(0x000B), QStringLiteral("A B")},
        Linia{"NowaStrona", z_kodem(0x000C), QStringLiteral("A B")},
        Linia{"PowrotKaretki", z_kodem(0x000D), QStringLiteral("A B")},
        Linia{"Escape", z_kodem(0x001B), QStringLiteral("A B")},
        Linia{"OstatniC0", z_kodem(0x001F), QStringLiteral("A B")},
        Linia{"Del", z_kodem(0x007F), QStringLiteral("A B")},
        Linia{"PierwszyC1", z_kodem(0x0080), QStringLiteral("A B")},
        Linia{"NastepnaLiniaC1", z_kodem(0x0085), QStringLiteral("A B")},
        Linia{"OstatniC1", z_kodem(0x009F), QStringLiteral("A B")},
        Linia{"SeparatorLinii", z_kodem(0x2028), QStringLiteral("A B")},
        Linia{"SeparatorAkapitu", z_kodem(0x2029), QStringLiteral("A B")},
        Linia{"CrLfToDwieSpacje", QStringLiteral("Raz\r\nDwa"), QStringLiteral("Raz  Dwa")},
        Linia{"NaBrzegach", QStringLiteral("\nSong\n"), QStringLiteral(" Song ")},
        // Not control characters: they stay.
        Linia{"Spacja", z_kodem(0x0020), z_kodem(0x0020)},
        Linia{"Tylda", z_kodem(0x007E), z_kodem(0x007E)},
        Linia{"TwardaSpacja", z_kodem(0x00A0), z_kodem(0x00A0)},
        Linia{"MiekkiDywiz", z_kodem(0x00AD), z_kodem(0x00AD)},
        Linia{"Bom", z_kodem(0xFEFF), z_kodem(0xFEFF)},
        Linia{"ZnakZerowejSzerokosci", z_kodem(0x200B), z_kodem(0x200B)},
        Linia{"PolskieLitery", QStringLiteral(u"Zażółć gęślą"), QStringLiteral(u"Zażółć gęślą")},
        Linia{"PozaBmp", QStringLiteral(u"\U0001F3B5\nA"), QStringLiteral(u"\U0001F3B5 A")}),
    wiersze::nazwa);

}  // namespace
