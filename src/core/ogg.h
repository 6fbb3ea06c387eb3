#pragma once

// The title that an Ogg Vorbis or Ogg Opus stream carries in its comment
// header. A new listener's connection to an Ogg mount starts with the header
// pages of the logical stream on air, the comment among them; the reader
// takes the stream's bytes as they arrive and stops at that comment. Pure:
// no network, no clock.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace ogg {

// What the reader takes at most from a stream before it gives up: the
// header pages of a Vorbis or Opus stream are a few kilobytes, and a
// comment that carries cover art past this is not waited for.
constexpr qsizetype kLimitBajtow = 64 * 1024;

// The CRC-32 of Ogg pages (polynomial 0x04c11db7, no reflection, initial
// value and final XOR 0) over `bajty`.
std::uint32_t crc(QByteArrayView bajty, std::uint32_t poprzednie = 0);

// The title in a comment packet, a Vorbis comment header ("\x03vorbis") or
// Opus's "OpusTags": "ARTIST - TITLE" from the first field of each name
// (names in any letter case, values UTF-8, white space around them
// dropped), the one alone when the other is missing or empty, the empty
// text when both are. Nothing when the packet is no such header or a
// length in it runs past its end.
std::optional<QString> tytul_komentarza(QByteArrayView pakiet);

// Reads an Ogg stream from its first byte up to the comment packet of its
// first Vorbis or Opus logical stream, one CRC-checked page at a time.
// Pages of other logical streams are passed over. A stream that does not
// start with a page, a malformed page (bad capture pattern, version, CRC,
// a packet continued where none was begun, or the reverse), a stream that
// ends before its comment, or kLimitBajtow bytes without the comment end
// the reading without a title.
class CzytnikOgg {
public:
    explicit CzytnikOgg(qsizetype limit = kLimitBajtow) : limit_(limit) {}

    // Takes the next bytes of the stream. True while the reader wants more;
    // false once it has the comment or has given up (later bytes are ignored).
    bool dodaj(QByteArrayView dane);

    // Once the reading is over: the comment's title (see tytul_komentarza),
    // or nothing when it gave up.
    const std::optional<QString>& tytul() const { return tytul_; }

private:
    enum class Kodek { nieznany, vorbis, opus };

    bool strona(QByteArrayView s);  // one whole, checked page; false: reading over
    bool koniec(std::optional<QString> tytul = std::nullopt);

    qsizetype limit_;
    qsizetype przyjete_ = 0;  // bytes taken so far
    bool koniec_ = false;
    QByteArray bufor_;        // the page being received
    Kodek kodek_ = Kodek::nieznany;
    std::uint32_t numer_ = 0;  // serial number of the stream followed
    int pakiety_ = 0;          // its packets completed so far
    bool w_toku_ = false;      // its last packet goes on on the next page
    QByteArray pakiet_;        // the comment packet gathered so far
    std::optional<QString> tytul_;
};

}  // namespace ogg
