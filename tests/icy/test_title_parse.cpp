// Reading the title out of a metadata window, and the two helpers under it:
// the icy-metaint value and the title's text encoding.

#include "icy.h"
#include "qstring_print.h"
#include "wiersze.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// The window as the reader gets it: at most 255 bytes.
QByteArray okno(QByteArray bajty) { return bajty.left(255); }

// Hands the bytes to odczytaj_tytul exactly as they come, without cutting them to 255. A test that
// depends on the window's limit has to call okno itself first, as GranicaOknaTest does. Inside
// this function the parameter hides that helper of the same name.
QString tytul_z(const QByteArray& okno) {
    // The pattern is built on the first call and then reused by the rows of both suites that go
    // through here. Sharing is possible because the object is const and matching leaves it
    // unchanged, so no row depends on the order in which the tests run.
    static const QRegularExpression wzor = wzor_tytulu();
    return odczytaj_tytul(okno, wzor);
}

// razy counts copies, not bytes: the two-byte letter taken 119 times gives 238 bytes, and "ab;"
// taken 79 times gives 237. The text ends at its first NUL, because it arrives as a plain C
// string, so this helper can't repeat a NUL byte.
QByteArray powtorz(const char* tekst, int razy) { return QByteArray(tekst).repeated(razy); }

}  // namespace

// ---------------------------------------------------------------------------
// The title out of a metadata window

struct WierszTytulu {
    // Label of the row. The instantiations pass wiersze::nazwa as the name generator, and
    // GoogleTest takes only ASCII letters, digits and underscores in such names, without
    // duplicates in a suite. That is why the Polish words here go without their diacritics.
    const char* nazwa;
    // Raw bytes, as they would stand in the window. A row with a NUL inside needs the _ba suffix,
    // since a plain literal would be cut at the first NUL: 'a\0;b' would end after the a. Where a
    // hex escape is followed by a letter that is also a hex digit, the literal is split, as in
    // "\xb3" "d", or the d would be read as part of the escape.
    QByteArray tag;
    // The expected title; QString() stands both for no title found and for one with nothing left
    // in it, as with '' or a value of one or two characters. A NUL inside the text needs fromUtf16
    // with an explicit length, 4 for a, NUL, ; and b.
    QString tytul;
};

using wiersze::PrintTo;

// Holds no state; it only ties the rows to the test below, so each row runs and fails by itself.
// The using-declaration above brings PrintTo into the global namespace, where the row types live,
// so that GoogleTest's argument-dependent lookup can reach it.
class TytulTest : public testing::TestWithParam<WierszTytulu> {};

TEST_P(TytulTest, Wiersz) {
    const WierszTytulu& w = GetParam();
    // No okno here: the tags are all far shorter than 255 bytes, so the cut would change nothing.
    // QString's == treats null and empty strings as equal, so this check can't tell a missing
    // title from an empty one.
    EXPECT_EQ(tytul_z(w.tag), w.tytul);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Przyklady, TytulTest, testing::Values(
    WierszTytulu{"Zwykly",             "StreamTitle='Artist - Song';StreamUrl='';", u"Artist - Song"_s},
    WierszTytulu{"UkosnikiPrzedCytatem", "StreamTitle=\\'Artist - Song\\';",        u"Artist - Song"_s},
    WierszTytulu{"WieleUkosnikow",     "StreamTitle=\\\\\\'Song\\';",                u"Song"_s},
    WierszTytulu{"SpacjeWokolCytatu",  "StreamTitle= 'Song' ;",                      u"Song"_s},
    // White space after the closing quote ends the value too, whatever field follows.
    WierszTytulu{"SpacjaPrzedSrednikiemIPoleZa", "StreamTitle='Song' ;StreamUrl='';",   u"Song"_s},
    WierszTytulu{"SpacjeWokolCytatuIPoleZa", "StreamTitle= 'Song' ;StreamUrl='';",      u"Song"_s},
    WierszTytulu{"TabulatorPrzedSrednikiemIPoleZa", "StreamTitle='Song'\t;StreamUrl='x';", u"Song"_s},
    WierszTytulu{"SrednikWTytuleSpacjaIPoleZa", "StreamTitle='AC;DC - Song'  ;StreamUrl='';", u"AC;DC - Song"_s},
    WierszTytulu{"SpacjeWCytacie",     "StreamTitle=' Song ';",                      u" Song "_s},
    WierszTytulu{"UkosnikWSrodku",     "StreamTitle='AC\\DC';",                      u"ACDC"_s},
    // A quoted value runs to the first quote followed by ';'.
    WierszTytulu{"SrednikWTytule",     "StreamTitle='AC;DC - Song';",                u"AC;DC - Song"_s},
    WierszTytulu{"SrednikWTytuleIPoleZa", "StreamTitle='A;B';StreamUrl='x;y';",      u"A;B"_s},
    WierszTytulu{"CytatISrednikWTytule", "StreamTitle='It's;me';",                   u"It's;me"_s},
    WierszTytulu{"CytatSrednikWTytule", "StreamTitle='a';b';",                       u"a"_s},
    WierszTytulu{"SrednikZaUkosnikami", "StreamTitle=\\'AC;DC\';",               u"AC;DC"_s},
    WierszTytulu{"UkosnikPrzedZamknieciem", "StreamTitle='AC\';DC';",               u"AC"_s},
    WierszTytulu{"NulISrednikWTytule", "StreamTitle='a\0;b';"_ba,                   QString::fromUtf16(u"a\0;b", 4)},
    WierszTytulu{"KoniecLiniiWTytule", "StreamTitle='Raz\r\nDwa';",                u"Raz\r\nDwa"_s},
    // Without its closing quote and ';' the value runs to the first ';'.
    WierszTytulu{"CytatBezZamkniecia", "StreamTitle='AC;DC - Song",                  u"A"_s},
    WierszTytulu{"CytatBezSrednikaPoNim", "StreamTitle='AC;DC' ",                    u"A"_s},
    // Without its opening quote the value runs to the first ';' as ever.
    WierszTytulu{"SrednikBezCytatow",  "StreamTitle=(AC;DC);",                       u"A"_s},
    WierszTytulu{"SpacjaPrzedCytatem", "StreamTitle= 'AC;DC';",                      u"A"_s},
    WierszTytulu{"BezCytatow",         "StreamTitle=Artist;",                        u"rtis"_s},
    WierszTytulu{"PustyCytat",         "StreamTitle='';",                            QString()},
    WierszTytulu{"JedenZnak",          "StreamTitle=x;",                             QString()},
    WierszTytulu{"DwaZnaki",           "StreamTitle=xy;",                            QString()},
    WierszTytulu{"TrzyZnaki",          "StreamTitle=xyz;",                           u"y"_s},
    WierszTytulu{"PustePole",          "StreamTitle=;",                              QString()},
    WierszTytulu{"SameUkosniki",       "StreamTitle=\\\\\\;",                        QString()},
    WierszTytulu{"UkosnikMiedzyCytatami", "StreamTitle='\\';",                       QString()},
    WierszTytulu{"BezSrednika",        "StreamTitle='Song'",                         QString()},
    WierszTytulu{"BezPola",            "StreamUrl='http://x/';",                     QString()},
    WierszTytulu{"PustyTag",           "",                                           QString()},
    WierszTytulu{"MaleLitery",         "streamtitle='Song';",                        QString()},
    WierszTytulu{"WielkieLitery",      "STREAMTITLE='Song';",                        QString()},
    WierszTytulu{"NajbardziejNaLewo",  "StreamTitle='A1';StreamTitle='B2';",         u"A1"_s},
    WierszTytulu{"PoleNiePierwsze",    "StreamUrl='u';StreamTitle='Song';",          u"Song"_s},
    WierszTytulu{"MalePoleNieZaslania", "streamtitle='x';StreamTitle='Song';",       u"Song"_s},
    // White space goes before the backslashes: a space hidden behind one stays.
    WierszTytulu{"NajpierwPrzycinanie", "StreamTitle='Song' \\;",                    u"Song'"_s},
    WierszTytulu{"TabulatoryIKoniecLinii", "StreamTitle=\t'Song'\r\n;",              u"Song"_s},
    // Unicode white space: no-break space, ideographic space, line separator.
    WierszTytulu{"TwardaSpacja",       "StreamTitle=\xc2\xa0'Song'\xc2\xa0;",        u"Song"_s},
    WierszTytulu{"SpacjaIdeograficzna", "StreamTitle=\xe3\x80\x80'Song'\xe2\x80\xa8;", u"Song"_s},
    // Length bytes that happen to be printable characters.
    WierszTytulu{"BajtDlugosciA",      "AStreamTitle='Song';",                       u"Song"_s},
    WierszTytulu{"BajtDlugosciS",      "SStreamTitle='Song';",                       u"Song"_s},
    WierszTytulu{"BajtDlugosciUkosnik", "\\StreamTitle='Song';",                     u"Song"_s},
    WierszTytulu{"BajtDlugosciSrednik", ";StreamTitle='Song';",                      u"Song"_s},
    WierszTytulu{"BajtDlugosci2",      "\x02StreamTitle='Song';\0\0\0\0\0\0\0\0\0\0\0\0\0"_ba, u"Song"_s},
    // Non-ASCII first and last characters go whole, counted in code points.
    WierszTytulu{"CudzyslowyFrancuskie", "StreamTitle=\xc2\xabPiosenka\xc2\xbb;",    u"Piosenka"_s},
    WierszTytulu{"CudzyslowyPolskie",  "StreamTitle=\xe2\x80\x9ePiosenka\xe2\x80\x9d;", u"Piosenka"_s},
    WierszTytulu{"PozaBMP",            "StreamTitle=\xf0\x9f\x8e\xb5Song\xf0\x9f\x8e\xb5;", u"Song"_s},
    WierszTytulu{"PolskieLiteryNaBrzegach", "StreamTitle=\xc5\xbb\xc3\xb3\xc5\x82w\xc4\x99;",
                 u"\u00f3\u0142w"_s},
    WierszTytulu{"DwaZnakiPozaBMP",    "StreamTitle=\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb6;", QString()},
    WierszTytulu{"Utf8WSrodku",        "StreamTitle='Zaż\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85';",
                 u"Zażółć gęślą"_s},
    // Windows-1250 titles (invalid as UTF-8) come out as the same Polish letters.
    WierszTytulu{"Cp1250",             "StreamTitle='Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1';",
                 u"Zażółć gęślą jaźń"_s},
    WierszTytulu{"Cp1250NaBrzegach",   "StreamTitle=\xa3\xf3" "d\xbf;",                 u"ód"_s},
    WierszTytulu{"Cp1250WielkieLitery", "StreamTitle='\xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf';", u"ĄĆĘŁŃÓŚŹŻ"_s},
    // Only the title's bytes decide the encoding: audio after the block is not text.
    WierszTytulu{"SmieciPoSredniku",   "StreamTitle='\xc5\x81\xc3\xb3" "d\xc5\xba';\xff\xfb\x90\x64", u"Łódź"_s},
    WierszTytulu{"SmieciPrzedPolem",   "\xff\xfb\x90StreamTitle='\xc5\x81\xc3\xb3" "d\xc5\xba';",     u"Łódź"_s},
    // A byte order mark is a character like any other (U+FEFF, not white space).
    WierszTytulu{"ZnakKolejnosciBajtow", "StreamTitle=\xef\xbb\xbf'Song';",          u"'Song"_s},
    // ... and it stays when it opens the title.
    WierszTytulu{"ZnakKolejnosciBajtowWTytule", "StreamTitle='\xef\xbb\xbfSong';",   u"\uFEFFSong"_s},
    WierszTytulu{"SamZnakKolejnosciBajtow", "StreamTitle='\xef\xbb\xbf';",           u"\uFEFF"_s},
    WierszTytulu{"ZnakKolejnosciBajtowPozaBMP", "StreamTitle='\xef\xbb\xbf\xf0\x9f\x8e\xb5';", u"\uFEFF\U0001F3B5"_s},
    WierszTytulu{"ZnakKolejnosciBajtowCp1250", "StreamTitle='\xef\xbb\xbf\xa3\xf3" "d\x9f';", u"ď»żŁódź"_s}
), wiersze::nazwa);
// clang-format on

// The title field first in the block, in plain quotes: the window holds
// the length byte, "StreamTitle='" (13 bytes), the title, "';" (2 bytes).
struct WierszGranicy {
    // The number in the label is the title's length in bytes, not in characters: 59 four-byte
    // characters make 236, and 79 times "ab;" plus "xx" makes 239. Keep the two in step when
    // adding a row.
    const char* nazwa;
    // Goes between the quotes as it is and is also the expected result, so it must hold nothing
    // that parsing would change or stop at: no backslash, and no quote directly followed by ';'.
    QByteArray tytul;  // UTF-8
    // True for titles of up to 239 bytes. A row with false must not have a ';' in its title: once
    // the closing "';" is out of the window, the value would run to that inner ';' and give a
    // short title instead of none. With "ab;" repeated, the value would be 'ab and the result a.
    bool znaleziony;
};

class GranicaOknaTest : public testing::TestWithParam<WierszGranicy> {};

// The limit is 255 - 1 - 13 - 2 = 239. At 239 bytes the ';' is the last byte of the window; at 240
// the window ends with the closing quote and has no ';' left, so nothing is found.
TEST_P(GranicaOknaTest, TytulMiesciSieDo239Bajtow) {
    const WierszGranicy& w = GetParam();
    // The first byte takes one place in the window and is the same whatever the title's length.
    // The NUL padding is a sized QByteArray because a literal of NULs would add nothing. With
    // titles of 236 bytes or more, at most three bytes of the StreamUrl field get into the window
    // and the padding lies wholly beyond it.
    const QByteArray blok = "\x10StreamTitle='" + w.tytul + "';StreamUrl='http://www.tesmora.pl/';" +
                            QByteArray(64, '\0');
    // The cut has to come before the parsing. Without it the rows of 240 and 300 bytes would still
    // have their closing quote and ';' in sight, and the limit would not be tested at all.
    const QString wynik = tytul_z(okno(blok));
    // A title is expected whole or not at all: one that doesn't fit must give an empty result, not
    // its first 239 bytes or a text broken in the middle of a multi-byte letter.
    if (w.znaleziony)
        EXPECT_EQ(wynik, QString::fromUtf8(w.tytul));
    else
        EXPECT_EQ(wynik, QString());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Granica, GranicaOknaTest, testing::Values(
    WierszGranicy{"Ascii238", QByteArray(238, 'x'), true},
    WierszGranicy{"Ascii239", QByteArray(239, 'x'), true},
    WierszGranicy{"Ascii240", QByteArray(240, 'x'), false},
    WierszGranicy{"Ascii300", QByteArray(300, 'x'), false},
    // 239 bytes as 1 + 119 two-byte letters, 240 as 120 of them.
    WierszGranicy{"DwubajtoweLitery239", "x" + powtorz("\xc4\x85", 119), true},
    WierszGranicy{"DwubajtoweLitery240", powtorz("\xc4\x85", 120), false},
    WierszGranicy{"Czterobajtowe236", powtorz("\xf0\x9f\x8e\xb5", 59), true},
    WierszGranicy{"Czterobajtowe240", powtorz("\xf0\x9f\x8e\xb5", 60), false},
    // A ';' inside counts like any other byte of the title.
    WierszGranicy{"ZeSrednikami239", powtorz("ab;", 79) + "xx", true}
), wiersze::nazwa);
// clang-format on

// ---------------------------------------------------------------------------
// parsuj_metaint

struct WierszMetaint {
    const char* nazwa;
    // The value alone, without the header's name. White space is allowed around the number but not
    // inside it or after the sign, so "  8192  " gives 8192 while "1 2" and "+ 5" give nothing.
    QByteArray wartosc;
    // Empty means the text is not a decimal number that fits in 64 bits; a number out of range is
    // refused, not clamped to the nearest limit. Zero and negative numbers are ordinary results,
    // so a caller that needs a positive interval has to check for that itself. The lowest value
    // comes from numeric_limits because 9223372036854775808 without its minus sign doesn't fit in
    // long long.
    std::optional<long long> liczba;
};

// GoogleTest calls this to describe the row, for example as Plus "+5". The quotes make spaces at
// the ends visible. It has to stay in the global namespace beside WierszMetaint, or
// argument-dependent lookup won't find it.
void PrintTo(const WierszMetaint& w, std::ostream* os) { *os << w.nazwa << " \"" << w.wartosc.toStdString() << '"'; }

class MetaintTest : public testing::TestWithParam<WierszMetaint> {};

// Comparing with an optional keeps "no number" apart from 0: an empty optional is not equal to one
// that holds 0, so "-0" and "+-0" are told apart. At most one sign is accepted, and all that
// follows it must be decimal digits, which rules out 0x10, 1e3 and 1_000.
TEST_P(MetaintTest, Wiersz) { EXPECT_EQ(parsuj_metaint(GetParam().wartosc), GetParam().liczba); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Wartosci, MetaintTest, testing::Values(
    WierszMetaint{"Zero",              "0",                     0LL},
    WierszMetaint{"Typowa",            "16000",                 16000LL},
    WierszMetaint{"ZeraWiodace",       "0008192",               8192LL},
    WierszMetaint{"SpacjeWokol",       "  8192  ",              8192LL},
    WierszMetaint{"ZKoncemLinii",      " 8192\r\n",             8192LL},
    WierszMetaint{"Tabulator",         "\t42\t",                42LL},
    WierszMetaint{"Plus",              "+5",                    5LL},
    WierszMetaint{"Minus",             "-1",                    -1LL},
    WierszMetaint{"MinusZero",         "-0",                    0LL},
    WierszMetaint{"DwaDoTrzydziestejPierwszej", "2147483648",   2147483648LL},
    WierszMetaint{"Max64",             "9223372036854775807",   9223372036854775807LL},
    WierszMetaint{"Min64",             "-9223372036854775808",  std::numeric_limits<long long>::min()},
    WierszMetaint{"ZaDuza",            "9223372036854775808",   std::nullopt},
    WierszMetaint{"ZaMala",            "-9223372036854775809",  std::nullopt},
    WierszMetaint{"BardzoDuza",        "99999999999999999999999", std::nullopt},
    WierszMetaint{"Pusta",             "",                      std::nullopt},
    WierszMetaint{"SameSpacje",        "   ",                   std::nullopt},
    WierszMetaint{"Litery",            "abc",                   std::nullopt},
    WierszMetaint{"CyfryILitery",      "12abc",                 std::nullopt},
    WierszMetaint{"SpacjaWSrodku",     "1 2",                   std::nullopt},
    WierszMetaint{"Szesnastkowa",      "0x10",                  std::nullopt},
    WierszMetaint{"Wykladnik",         "1e3",                   std::nullopt},
    WierszMetaint{"Ulamek",            "1.0",                   std::nullopt},
    WierszMetaint{"Podkreslnik",       "1_000",                 std::nullopt},
    WierszMetaint{"SamPlus",           "+",                     std::nullopt},
    WierszMetaint{"SamMinus",          "-",                     std::nullopt},
    WierszMetaint{"DwaPlusy",          "++5",                   std::nullopt},
    WierszMetaint{"DwaMinusy",         "--5",                   std::nullopt},
    WierszMetaint{"MinusPlus",         "-+5",                   std::nullopt},
    WierszMetaint{"PlusMinus",         "+-5",                   std::nullopt},
    WierszMetaint{"PlusMinusZero",     "+-0",                   std::nullopt},
    WierszMetaint{"ZnakPoSpacji",      "+ 5",                   std::nullopt}
), wiersze::nazwa);
// clang-format on

// ---------------------------------------------------------------------------
// dekoduj_tytul

struct WierszKodowania {
    const char* nazwa;
    // The title's own bytes, without the field name, quotes or ';'. Nothing is trimmed or dropped
    // at this level, so the space in "\x80 5" and the leading byte order mark both have to come
    // out again.
    QByteArray bajty;
    // The same word is expected from both encodings: Łódź comes from seven bytes of UTF-8 and from
    // four of Windows-1250. The byte order mark row matters because Qt's QStringDecoder drops a
    // leading mark unless ConvertInitialBom is set.
    QString tekst;
};

class KodowanieTest : public testing::TestWithParam<WierszKodowania> {};

// The choice of encoding is made for the whole input, not byte by byte. In c3 b3 b3 the first two
// bytes would be ó in UTF-8, but the last b3 has no lead byte, so all three are read as
// Windows-1250 and give Ăłł. Overlong forms, encoded surrogates and a sequence cut off at the end
// count as invalid too: "ab\xc3" becomes abĂ, with no replacement character.
TEST_P(KodowanieTest, Wiersz) {
    EXPECT_EQ(dekoduj_tytul(GetParam().bajty), GetParam().tekst);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Bajty, KodowanieTest, testing::Values(
    WierszKodowania{"Pusty",           "",                                  QString()},
    WierszKodowania{"Ascii",           "Artist - Song",                     u"Artist - Song"_s},
    WierszKodowania{"Utf8",            "\xc5\x81\xc3\xb3\x64\xc5\xba",      u"Łódź"_s},
    WierszKodowania{"Utf8PozaBMP",     "\xf0\x9f\x8e\xb5",                  u"\U0001F3B5"_s},
    WierszKodowania{"Cp1250",          "\xa3\xf3\x64\x9f",                  u"Łódź"_s},
    WierszKodowania{"Cp1250Euro",      "\x80 5",                            u"€ 5"_s},
    // One invalid byte makes all of it Windows-1250, valid UTF-8 pairs included.
    WierszKodowania{"MieszanePoCp1250", "\xc3\xb3\xb3",                     u"Ăłł"_s},
    WierszKodowania{"UcietaSekwencja", "ab\xc3",                            u"abĂ"_s},
    WierszKodowania{"ZbytDluga",       "\xc0\xaf",                          u"ŔŻ"_s},
    WierszKodowania{"Surogat",         "\xed\xa0\x80",                      u"í\u00a0€"_s},
    WierszKodowania{"NigdyWUtf8",      "\xf5\x80\x80\x80",                  u"ő€€€"_s},
    WierszKodowania{"BajtNul",         "a\0b"_ba,                          QString::fromUtf16(u"a\0b", 3)},
    WierszKodowania{"ZnakKolejnosciBajtow", "\xef\xbb\xbf" "A",             u"\uFEFFA"_s}
), wiersze::nazwa);
// clang-format on
