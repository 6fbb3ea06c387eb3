// The Ogg page reader and the comment parser. The first byte chooses: the
// comment parser on the rest; or the page reader on the rest, fed whole and
// in pieces, either as it is or with every page's CRC made right first (so
// that the fuzzer's pages get past the check to the packets inside).

#include "ogg.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Writes the right CRC into each whole page from the start, as far as the
// pages run one after another.
void popraw_crc(QByteArray& b) {
    for (qsizetype p = 0; p + 27 <= b.size() && b.sliced(p).startsWith("OggS");) {
        const qsizetype segmenty = static_cast<std::uint8_t>(b[p + 26]);
        if (p + 27 + segmenty > b.size()) return;
        qsizetype dlugosc = 27 + segmenty;
        for (qsizetype i = 0; i < segmenty; ++i) dlugosc += static_cast<std::uint8_t>(b[p + 27 + i]);
        if (p + dlugosc > b.size()) return;
        qToLittleEndian<quint32>(0, b.data() + p + 22);
        qToLittleEndian<quint32>(ogg::crc(QByteArrayView(b).sliced(p, dlugosc)), b.data() + p + 22);
        p += dlugosc;
    }
}

std::optional<QString> czytaj(QByteArrayView b, qsizetype kawalek, qsizetype limit) {
    ogg::CzytnikOgg czytnik(limit);
    for (qsizetype p = 0; p < b.size() && czytnik.dodaj(b.sliced(p, std::min(kawalek, b.size() - p))); p += kawalek) {
    }
    return czytnik.tytul();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t n) {
    if (n < 2) return 0;
    const std::uint8_t tryb = dane[0] % 3, kawalek = dane[1] % 64 + 1;
    QByteArray b(reinterpret_cast<const char*>(dane + 2), static_cast<qsizetype>(n - 2));
    if (tryb == 0) {
        ogg::tytul_komentarza(b);
        return 0;
    }
    if (tryb == 2) popraw_crc(b);
    // A limit inside the input now and then, so that it is met too.
    const qsizetype limit = kawalek % 2 ? ogg::kLimitBajtow : std::max<qsizetype>(1, b.size() - kawalek);
    // The pieces the bytes come in change nothing.
    if (czytaj(b, b.size(), limit) != czytaj(b, kawalek, limit)) std::abort();
    return 0;
}
