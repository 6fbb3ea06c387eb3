#include "ogg.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace ogg {

namespace {

// The page header (RFC 3533): capture pattern "OggS", version 0, header
// type flags, granule position, serial number, page sequence number, CRC,
// then the number of segments and as many lacing values, each the length of
// one segment of the page's body. A packet is its segments up to the first
// lacing value below 255; one that ends on 255 goes on on the next page.
constexpr QByteArrayView kWzorzec("OggS");
constexpr qsizetype kNaglowek = 27;
constexpr qsizetype kPozycjaNumeru = 14;
constexpr qsizetype kPozycjaCrc = 22;
constexpr qsizetype kPozycjaSegmentow = 26;
constexpr unsigned kKontynuacja = 0x01;  // the page begins inside a packet
constexpr unsigned kPoczatek = 0x02;     // the first page of a logical stream
constexpr unsigned kKoniec = 0x04;       // the last page of a logical stream

constexpr QByteArrayView kVorbisId("\x01vorbis");
constexpr QByteArrayView kVorbisKomentarz("\x03vorbis");
constexpr QByteArrayView kOpusId("OpusHead");
constexpr QByteArrayView kOpusKomentarz("OpusTags");

constexpr std::array<std::uint32_t, 256> kTablicaCrc = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
        t[i] = r;
    }
    return t;
}();

std::uint32_t le32(QByteArrayView b, qsizetype pozycja) { return qFromLittleEndian<quint32>(b.data() + pozycja); }

std::uint8_t bajt(QByteArrayView b, qsizetype pozycja) { return static_cast<std::uint8_t>(b[pozycja]); }

}  // namespace

std::uint32_t crc(QByteArrayView bajty, std::uint32_t poprzednie) {
    std::uint32_t c = poprzednie;
    for (const char b : bajty) c = (c << 8) ^ kTablicaCrc[((c >> 24) ^ static_cast<std::uint8_t>(b)) & 0xff];
    return c;
}

std::optional<QString> tytul_komentarza(QByteArrayView pakiet) {
    // Vorbis I, section 5, and RFC 7845, section 5.2: after the packet's
    // magic, a vendor string, the number of fields, then each field as
    // "NAME=value"; every string is a 32-bit little-endian length and that
    // many bytes. What follows the last field (Vorbis's framing bit) is not
    // read.
    qsizetype poz = 0;
    if (pakiet.startsWith(kVorbisKomentarz)) poz = kVorbisKomentarz.size();
    else if (pakiet.startsWith(kOpusKomentarz)) poz = kOpusKomentarz.size();
    else return std::nullopt;
    const auto liczba = [&]() -> std::optional<std::uint32_t> {
        if (pakiet.size() - poz < 4) return std::nullopt;
        poz += 4;
        return le32(pakiet, poz - 4);
    };
    const auto napis = [&]() -> std::optional<QByteArrayView> {
        const std::optional<std::uint32_t> n = liczba();
        if (!n || *n > static_cast<std::uint64_t>(pakiet.size() - poz)) return std::nullopt;
        poz += *n;
        return pakiet.sliced(poz - *n, *n);
    };
    if (!napis()) return std::nullopt;  // the vendor
    const std::optional<std::uint32_t> pola = liczba();
    if (!pola) return std::nullopt;
    std::optional<QByteArrayView> artysta, tytul;
    // Every field takes at least its 4-byte length, so a count larger than
    // the packet ends at its end.
    for (std::uint32_t i = 0; i < *pola; ++i) {
        const std::optional<QByteArrayView> pole = napis();
        if (!pole) return std::nullopt;
        const qsizetype rowna = pole->indexOf('=');
        if (rowna < 0) continue;
        const QByteArrayView nazwa = pole->first(rowna);
        const QByteArrayView wartosc = pole->sliced(rowna + 1);
        if (!artysta && nazwa.compare("ARTIST", Qt::CaseInsensitive) == 0) artysta = wartosc;
        else if (!tytul && nazwa.compare("TITLE", Qt::CaseInsensitive) == 0) tytul = wartosc;
    }
    const QString a = artysta ? QString::fromUtf8(*artysta).trimmed() : QString();
    const QString t = tytul ? QString::fromUtf8(*tytul).trimmed() : QString();
    if (a.isEmpty()) return t;
    if (t.isEmpty()) return a;
    return a + QStringLiteral(" - ") + t;
}

bool CzytnikOgg::dodaj(QByteArrayView dane) {
    if (koniec_) return false;
    dane = dane.first(std::min(dane.size(), limit_ - przyjete_));
    przyjete_ += dane.size();
    bufor_.append(dane);
    for (;;) {
        // The capture pattern is checked byte by byte as it comes, so that a
        // stream of another kind is given up at its first byte.
        const qsizetype n = std::min(bufor_.size(), kWzorzec.size());
        if (QByteArrayView(bufor_).first(n) != kWzorzec.first(n)) return koniec();
        if (bufor_.size() < kNaglowek) break;
        if (bufor_[4] != 0) return koniec();  // a version this reader does not know
        const qsizetype segmenty = bajt(bufor_, kPozycjaSegmentow);
        if (bufor_.size() < kNaglowek + segmenty) break;
        qsizetype dlugosc = kNaglowek + segmenty;
        for (qsizetype i = 0; i < segmenty; ++i) dlugosc += bajt(bufor_, kNaglowek + i);
        if (bufor_.size() < dlugosc) break;
        if (!strona(QByteArrayView(bufor_).first(dlugosc))) return false;
        bufor_.remove(0, dlugosc);
    }
    if (przyjete_ == limit_) return koniec();
    return true;
}

bool CzytnikOgg::strona(QByteArrayView s) {
    // The CRC covers the whole page with its own field taken as zeros.
    static constexpr char kZera[4] = {};
    std::uint32_t c = crc(s.first(kPozycjaCrc));
    c = crc(QByteArrayView(kZera, 4), c);
    c = crc(s.sliced(kPozycjaCrc + 4), c);
    if (c != le32(s, kPozycjaCrc)) return koniec();

    const unsigned flagi = bajt(s, 5);
    const std::uint32_t numer = le32(s, kPozycjaNumeru);
    const qsizetype segmenty = bajt(s, kPozycjaSegmentow);
    const QByteArrayView tresc = s.sliced(kNaglowek + segmenty);
    if (kodek_ == Kodek::nieznany) {
        // The stream to follow is the first that starts with a Vorbis or Opus
        // identification header, which fills its first page alone.
        if (!(flagi & kPoczatek)) return true;
        if (tresc.startsWith(kVorbisId)) kodek_ = Kodek::vorbis;
        else if (tresc.startsWith(kOpusId)) kodek_ = Kodek::opus;
        else return true;
        numer_ = numer;
    } else if (numer != numer_) {
        return true;
    }

    if (((flagi & kKontynuacja) != 0) != w_toku_) return koniec();
    qsizetype poz = 0;
    for (qsizetype i = 0; i < segmenty; ++i) {
        const qsizetype dlugosc = bajt(s, kNaglowek + i);
        // The packet after the identification header is the comment.
        if (pakiety_ == 1) pakiet_.append(tresc.sliced(poz, dlugosc));
        poz += dlugosc;
        w_toku_ = dlugosc == 255;
        if (!w_toku_ && ++pakiety_ == 2) {
            const QByteArrayView magia = kodek_ == Kodek::vorbis ? kVorbisKomentarz : kOpusKomentarz;
            if (!pakiet_.startsWith(magia)) return koniec();
            return koniec(tytul_komentarza(pakiet_));
        }
    }
    if (flagi & kKoniec) return koniec();  // the stream ended before its comment
    return true;
}

bool CzytnikOgg::koniec(std::optional<QString> tytul) {
    koniec_ = true;
    tytul_ = std::move(tytul);
    bufor_.clear();
    pakiet_.clear();
    return false;
}

}  // namespace ogg
