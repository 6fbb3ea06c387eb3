// The title of an Ogg Vorbis or Ogg Opus stream: the page reader and the
// comment parser over small streams written here, and the title request
// against a scripted server that answers with such a stream.

#include "fake_icy_server.h"
#include "icy.h"
#include "ogg.h"
#include "qstring_print.h"
#include "wiersze.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstdint>
#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// The page CRC computed bit by bit, apart from the reader's table.
std::uint32_t crc_bitami(QByteArrayView b) {
    std::uint32_t c = 0;
    for (const char z : b) {
        c ^= static_cast<std::uint32_t>(static_cast<std::uint8_t>(z)) << 24;
        for (int i = 0; i < 8; ++i) c = (c & 0x80000000u) ? (c << 1) ^ 0x04c11db7u : c << 1;
    }
    return c;
}

QByteArray le32(std::uint32_t n) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(n, b.data());
    return b;
}

enum Flaga : unsigned { kCiag = 0x01, kBos = 0x02, kEos = 0x04 };

// One page with its lacing values and body, and a correct CRC.
QByteArray strona(unsigned flagi, std::uint32_t numer, std::uint32_t kolejna, const QByteArray& laczenia,
                  const QByteArray& tresc) {
    QByteArray s = "OggS";
    s += '\0';
    s += static_cast<char>(flagi);
    s += QByteArray(8, '\0');  // granule position
    s += le32(numer) + le32(kolejna) + le32(0);
    s += static_cast<char>(laczenia.size());
    s += laczenia + tresc;
    qToLittleEndian<quint32>(crc_bitami(s), s.data() + 22);
    return s;
}

// A logical stream: the first packet alone on its first page, the others
// one after another on pages of at most `na_stronie` body bytes, a packet
// that does not fit going on on the next page (continued there).
QByteArray strumien(const QList<QByteArray>& pakiety, std::uint32_t numer, qsizetype na_stronie = 4096) {
    std::uint32_t kolejna = 0;
    QByteArray wynik = strona(kBos, numer, kolejna++, QByteArray(1, static_cast<char>(pakiety[0].size())), pakiety[0]);
    // Segments: 255 bytes each, then the rest (0 to 254 bytes) ends the packet.
    QList<QByteArray> segmenty;
    for (qsizetype i = 1; i < pakiety.size(); ++i) {
        qsizetype p = 0;
        for (; pakiety[i].size() - p >= 255; p += 255) segmenty.append(pakiety[i].mid(p, 255));
        segmenty.append(pakiety[i].mid(p));
    }
    bool ciag = false;
    for (qsizetype i = 0; i < segmenty.size();) {
        QByteArray laczenia, tresc;
        while (i < segmenty.size() && laczenia.size() < 255 && tresc.size() + segmenty[i].size() <= na_stronie) {
            laczenia += static_cast<char>(segmenty[i].size());
            tresc += segmenty[i++];
        }
        wynik += strona(ciag ? unsigned{kCiag} : 0u, numer, kolejna++, laczenia, tresc);
        ciag = static_cast<std::uint8_t>(laczenia.back()) == 255;
    }
    return wynik;
}

QByteArray komentarz(QByteArrayView magia, const QList<QByteArray>& pola, const QByteArray& dostawca = "test") {
    QByteArray k = magia.toByteArray() + le32(dostawca.size()) + dostawca + le32(pola.size());
    for (const QByteArray& p : pola) k += le32(p.size()) + p;
    return k;
}

const QByteArray kVorbisId = QByteArray("\x01vorbis") + QByteArray::fromHex("00000000024ac40000000000000000000000000000b801");
const QByteArray kVorbisSetup = QByteArray("\x05vorbis") + QByteArray(300, 'S');
const QByteArray kOpusId = QByteArray("OpusHead") + QByteArray::fromHex("0102380180bb0000000000");

QByteArray vorbis(const QList<QByteArray>& pola, std::uint32_t numer = 0x1234, qsizetype na_stronie = 4096) {
    return strumien({kVorbisId, komentarz("\x03vorbis", pola), kVorbisSetup}, numer, na_stronie);
}

QByteArray opus(const QList<QByteArray>& pola, std::uint32_t numer = 0x4321, qsizetype na_stronie = 4096) {
    return strumien({kOpusId, komentarz("OpusTags", pola), QByteArray(200, 'a')}, numer, na_stronie);
}

QByteArray z_bajtem(QByteArray b, qsizetype pozycja, char bajt) {
    b[pozycja] = bajt;
    return b;
}

// The stream with its third page's continuation flag cleared (and its CRC
// written again), so that the packet begun on the page before does not go on.
QByteArray bez_kontynuacji(QByteArray b) {
    qsizetype p = b.indexOf("OggS", b.indexOf("OggS", 4) + 4);
    const int segmenty = static_cast<std::uint8_t>(b[p + 26]);
    qsizetype dlugosc = 27 + segmenty;
    for (int i = 0; i < segmenty; ++i) dlugosc += static_cast<std::uint8_t>(b[p + 27 + i]);
    QByteArray s = b.mid(p, dlugosc);
    s[5] = 0;
    qToLittleEndian<quint32>(0, s.data() + 22);
    qToLittleEndian<quint32>(crc_bitami(s), s.data() + 22);
    return b.replace(p, dlugosc, s);
}

// A page of the stream that is not its start, nothing else on it.
QByteArray strona_audio(std::uint32_t numer) { return strona(0, numer, 7, QByteArray(1, '\x64'), QByteArray(100, 'x')); }

struct WierszOgg {
    const char* nazwa;
    QByteArray bajty;
    std::optional<QString> tytul;
};

using wiersze::PrintTo;

class CzytnikOggTest : public testing::TestWithParam<WierszOgg> {};

// The same stream taken whole, a byte at a time and in pieces of 7 bytes
// gives the same result.
TEST_P(CzytnikOggTest, TytulZKomentarza) {
    const WierszOgg& w = GetParam();
    for (const qsizetype kawalek : {w.bajty.size(), qsizetype{1}, qsizetype{7}}) {
        ogg::CzytnikOgg czytnik;
        for (qsizetype p = 0; p < w.bajty.size() && czytnik.dodaj(QByteArrayView(w.bajty).sliced(p).first(
                                                         std::min(kawalek, w.bajty.size() - p)));
             p += kawalek) {
        }
        EXPECT_EQ(czytnik.tytul(), w.tytul) << "pieces of " << kawalek;
    }
}

const QByteArray kVorbis = vorbis({"ARTIST=Artysta", "TITLE=Utwór"});
const QByteArray kDlugiKomentarz = "COMMENT=" + QByteArray(1000, 'c');
const QByteArray kKomentarzOpus = komentarz("OpusTags", {kDlugiKomentarz, "TITLE=Utwór"});

// clang-format off
INSTANTIATE_TEST_SUITE_P(Strumienie, CzytnikOggTest, testing::Values(
    WierszOgg{"Vorbis",                 kVorbis,                                           u"Artysta - Utwór"_s},
    WierszOgg{"Opus",                   opus({"ARTIST=Artysta", "TITLE=Utwór"}),           u"Artysta - Utwór"_s},
    WierszOgg{"BezArtysty",             vorbis({"TITLE=Utwór", "ALBUM=Płyta"}),            u"Utwór"_s},
    WierszOgg{"BezTytulu",              opus({"ARTIST=Artysta"}),                           u"Artysta"_s},
    WierszOgg{"PustyArtysta",           vorbis({"ARTIST=", "TITLE=Utwór"}),                u"Utwór"_s},
    WierszOgg{"AniJednegoAniDrugiego",  vorbis({"ALBUM=Płyta"}),                            u""_s},
    WierszOgg{"BezPol",                 opus({}),                                           u""_s},
    WierszOgg{"MaleLitery",             opus({"artist=Artysta", "Title=Utwór"}),           u"Artysta - Utwór"_s},
    WierszOgg{"NazwaNieTylkoPrzedrostek", vorbis({"ARTISTS=Inni", "TITLEX=Inny", "TITLE=Utwór"}), u"Utwór"_s},
    WierszOgg{"PierwszePoleTejNazwy",   vorbis({"TITLE=Pierwszy", "TITLE=Drugi"}),         u"Pierwszy"_s},
    WierszOgg{"PoleBezRownaSiePominiete", vorbis({"TITLE", "TITLE=Utwór"}),                u"Utwór"_s},
    WierszOgg{"RownaSieWWartosci",      opus({"TITLE=a=b"}),                                u"a=b"_s},
    WierszOgg{"BialeZnakiWokolWartosci", opus({"ARTIST= Artysta\t", "TITLE=\u00a0Utwór \n"_ba}), u"Artysta - Utwór"_s},
    WierszOgg{"ZnakiSterujaceZostaja",  opus({"TITLE=Raz\nDwa"}),                           u"Raz\nDwa"_s},
    // The comment on two pages and on many: the packet is put together.
    WierszOgg{"KomentarzNaDwochStronach", vorbis({kDlugiKomentarz, "ARTIST=Artysta", "TITLE=Utwór"}, 1, 800),
              u"Artysta - Utwór"_s},
    WierszOgg{"KomentarzNaWieluStronach", opus({kDlugiKomentarz, kDlugiKomentarz, "TITLE=Utwór"}, 1, 255),
              u"Utwór"_s},
    // Cover art past the limit: no title, even one that stands before it.
    WierszOgg{"KomentarzPonadLimit",    vorbis({"TITLE=Utwór", "METADATA_BLOCK_PICTURE=" + QByteArray(70000, 'p')}),
              std::nullopt},
    WierszOgg{"KomentarzTuzPodLimitem", vorbis({"TITLE=Utwór", "METADATA_BLOCK_PICTURE=" + QByteArray(60000, 'p')}),
              u"Utwór"_s},
    // What comes after the comment's page is not read.
    WierszOgg{"SmieciPoKomentarzu",     kVorbis + "junk that is no page",                  u"Artysta - Utwór"_s},
    // Another logical stream first (a skeleton, say): passed over.
    WierszOgg{"InnyStrumienNajpierw",   strumien({"fishead\0"_ba + QByteArray(40, 'f')}, 9) + kVorbis,
              u"Artysta - Utwór"_s},
    WierszOgg{"StronaInnegoStrumieniaWsrodku",
              kVorbis.first(kVorbis.indexOf("OggS", 4)) + strona_audio(9) + kVorbis.sliced(kVorbis.indexOf("OggS", 4)),
              u"Artysta - Utwór"_s},
    // Joined in the middle of a stream: the next chained stream's comment.
    WierszOgg{"WejscieWSrodkuStrumienia", strona_audio(0x1234) + strona_audio(0x1234) + opus({"TITLE=Następny"}),
              u"Następny"_s},
    WierszOgg{"PierwszyZLancucha",      kVorbis + vorbis({"TITLE=Drugi"}, 0x5678),          u"Artysta - Utwór"_s},
    WierszOgg{"Utf8NiepoprawneZastapione", opus({"TITLE=Zle\xff"}),                          u"Zle\ufffd"_s},
    // Malformed streams: no title.
    WierszOgg{"Pusty",                  QByteArray(),                                       std::nullopt},
    WierszOgg{"ZlyWzorzec",             z_bajtem(kVorbis, 3, 'X'),                          std::nullopt},
    WierszOgg{"Mp3",                    QByteArray::fromHex("fffb9064000102030405"),        std::nullopt},
    WierszOgg{"ZlyWzorzecDrugiejStrony", z_bajtem(kVorbis, kVorbis.indexOf("OggS", 4), 'o'), std::nullopt},
    WierszOgg{"InnaWersja",             z_bajtem(kVorbis, 4, '\1'),                         std::nullopt},
    WierszOgg{"ZleCrcPierwszejStrony",  z_bajtem(kVorbis, 30, 'V'),                         std::nullopt},
    WierszOgg{"ZleCrcKomentarza",       z_bajtem(kVorbis, kVorbis.indexOf("Artysta"), 'a'), std::nullopt},
    WierszOgg{"UcietaTablicaSegmentow", kVorbis.first(kVorbis.indexOf("OggS", 4) + 28),      std::nullopt},
    WierszOgg{"UcietaTresc",            kVorbis.first(kVorbis.indexOf("Utwór")),            std::nullopt},
    WierszOgg{"TylkoStronaIdentyfikacji", kVorbis.first(kVorbis.indexOf("OggS", 4)),         std::nullopt},
    WierszOgg{"BezPoczatkuStrumienia",  strona_audio(1) + strona_audio(1),                  std::nullopt},
    WierszOgg{"KontynuacjaBezPoczatku", strumien({kVorbisId}, 1) + strona(kCiag, 1, 1, "\x05", "abcde"),
              std::nullopt},
    WierszOgg{"BrakKontynuacji",        bez_kontynuacji(strumien({kOpusId, kKomentarzOpus}, 1, 800)), std::nullopt},
    WierszOgg{"IdentyfikacjaNieNaPoczatku", strona(0, 1, 0, QByteArray(1, static_cast<char>(kVorbisId.size())), kVorbisId) +
                                            strona(0, 1, 1, "\x1e", komentarz("\x03vorbis", {"TITLE=x"})),
              std::nullopt},
    WierszOgg{"KoniecPrzedKomentarzem", strona(kBos | kEos, 1, 0, QByteArray(1, static_cast<char>(kVorbisId.size())), kVorbisId) +
                                            strona(0, 1, 1, "\x1e", komentarz("\x03vorbis", {"TITLE=x"})),
              std::nullopt},
    WierszOgg{"DrugiPakietToNieKomentarz", strumien({kVorbisId, kVorbisSetup}, 1),         std::nullopt},
    WierszOgg{"KomentarzOpusWStrumieniuVorbis", strumien({kVorbisId, komentarz("OpusTags", {"TITLE=x"})}, 1),
              std::nullopt},
    WierszOgg{"DlugoscPolaZaPakietem",  strumien({kOpusId, "OpusTags"_ba + le32(4) + "test" + le32(1) + le32(50) + "TITLE=x"}, 1),
              std::nullopt}));
// clang-format on

// Pages with no comment for ever: the reader gives up at its limit and
// takes nothing beyond it.
TEST(CzytnikOgg, KomentarzKtoryNieNadchodziKonczySieNaLimicie) {
    ogg::CzytnikOgg czytnik(10000);
    const QByteArray s = strona_audio(5);
    qsizetype podane = 0;
    while (czytnik.dodaj(s)) {
        podane += s.size();
        ASSERT_LT(podane, 10000);
    }
    EXPECT_GE(podane + s.size(), 10000);
    EXPECT_EQ(czytnik.tytul(), std::nullopt);
    EXPECT_FALSE(czytnik.dodaj(opus({"TITLE=Za późno"})));
    EXPECT_EQ(czytnik.tytul(), std::nullopt);
}

TEST(CzytnikOgg, CrcStron) {
    EXPECT_EQ(ogg::crc("123456789"), 0x89a1897fu);
    EXPECT_EQ(ogg::crc("6789", ogg::crc("12345")), 0x89a1897fu);
}

// The comment packet alone, with its lengths wrong in every way.
struct WierszKomentarza {
    const char* nazwa;
    QByteArray pakiet;
    std::optional<QString> tytul;
};

class KomentarzTest : public testing::TestWithParam<WierszKomentarza> {};

TEST_P(KomentarzTest, Wiersz) { EXPECT_EQ(ogg::tytul_komentarza(GetParam().pakiet), GetParam().tytul); }

const QByteArray kPoprawny = komentarz("\x03vorbis", {"ARTIST=A", "TITLE=T"}) + '\1';

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pakiety, KomentarzTest, testing::Values(
    WierszKomentarza{"Vorbis",            kPoprawny,                                    u"A - T"_s},
    WierszKomentarza{"BezBituRamki",      kPoprawny.chopped(1),                         u"A - T"_s},
    WierszKomentarza{"Opus",              komentarz("OpusTags", {"TITLE=T"}) + "extra", u"T"_s},
    WierszKomentarza{"InnaMagia",         komentarz("\x01vorbis", {"TITLE=T"}),         std::nullopt},
    WierszKomentarza{"SamaMagia",         "OpusTags",                                   std::nullopt},
    WierszKomentarza{"UcietaDlugoscDostawcy", "OpusTags\4\0",                           std::nullopt},
    WierszKomentarza{"DostawcaZaPakietem", "OpusTags"_ba + le32(1000) + le32(1) + le32(7) + "TITLE=T", std::nullopt},
    WierszKomentarza{"DostawcaNajwiekszy", "OpusTags"_ba + le32(0xffffffffu) + "test",  std::nullopt},
    WierszKomentarza{"BezLiczbyPol",      "OpusTags"_ba + le32(4) + "test",             std::nullopt},
    WierszKomentarza{"WiecejPolNizJest",  komentarz("OpusTags", {"TITLE=T"}).replace(le32(1), le32(1000000)),
                     std::nullopt},
    WierszKomentarza{"PoleZaPakietem",    komentarz("OpusTags", {"TITLE=T"}).chopped(1), std::nullopt},
    WierszKomentarza{"PoleNajwieksze",    "OpusTags"_ba + le32(0) + le32(1) + le32(0xfffffff0u) + "TITLE=T",
                     std::nullopt}));
// clang-format on

// ---------------------------------------------------------------------------
// The title request: an answer without icy-metaint that is an Ogg stream.

struct WierszSerwera {
    const char* nazwa;
    QList<QByteArray> naglowki;
    QByteArray poczatek;      // the body's first bytes
    QByteArray wypelnienie;   // then this, for ever
    std::optional<QString> tytul;
};

class OggPrzezSiecTest : public testing::TestWithParam<WierszSerwera> {};

TEST_P(OggPrzezSiecTest, TytulIRozlaczenie) {
    const WierszSerwera& w = GetParam();
    Odpowiedz o;
    o.naglowki = w.naglowki;
    o.tresc = {Kawalek{0, w.poczatek}, Kawalek{-1, {}}};
    if (!w.wypelnienie.isEmpty()) o.wypelnienie = w.wypelnienie;
    FakeIcyServer serwer(o);
    const QRegularExpression wzor = wzor_tytulu();
    EXPECT_EQ(pobierz_tytul(serwer.url(), wzor), w.tytul);
    // The stream runs for ever: the client lets go by itself.
    EXPECT_TRUE(serwer.czekaj_na_koniec(1, 2000)) << "the client kept the connection open";
    EXPECT_EQ(serwer.polaczenia(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Odpowiedzi, OggPrzezSiecTest, testing::Values(
    WierszSerwera{"Vorbis",          {"Content-Type: application/ogg"}, kVorbis, {},   u"Artysta - Utwór"_s},
    WierszSerwera{"OpusBezTypu",     {},                                 opus({"TITLE=Utwór"}), {}, u"Utwór"_s},
    WierszSerwera{"AudioOgg", {"Content-Type: audio/ogg"},       kVorbis, {},    u"Artysta - Utwór"_s},
    WierszSerwera{"ZleCrc",          {"Content-Type: audio/ogg"},       z_bajtem(kVorbis, 40, 'x'), {}, std::nullopt},
    WierszSerwera{"KomentarzNieNadchodzi", {"Content-Type: audio/ogg"}, QByteArray(), strona_audio(3), std::nullopt},
    // With icy-metaint the answer is read as ICY, whatever its type.
    WierszSerwera{"OggZMetaint",     {"Content-Type: application/ogg", "icy-metaint: 0"},
                  "StreamTitle='Z ICY';" + kVorbis, {}, u"Z ICY"_s},
    WierszSerwera{"Mp3BezMetaint",   {"Content-Type: audio/mpeg"},      QByteArray(), {}, std::nullopt}));
// clang-format on

TEST(OggPrzezSiec, ChunkedIPrzekierowanie) {
    FakeIcyServer serwer([](const Zadanie& z) {
        Odpowiedz o;
        if (z.sciezka == "/stary") {
            o.status = "HTTP/1.1 302 Found";
            o.naglowki = {"Location: /stream"};
            return o;
        }
        o.status = "HTTP/1.1 200 OK";
        o.chunked = 100;
        o.tresc = {Kawalek{0, opus({"TITLE=Po przekierowaniu"})}, Kawalek{-1, {}}};
        return o;
    });
    EXPECT_EQ(pobierz_tytul(serwer.url(u"/stary"_s), wzor_tytulu()), u"Po przekierowaniu"_s);
    EXPECT_EQ(pobierz_okno_metadanych(serwer.url()), std::nullopt);
}

}  // namespace
