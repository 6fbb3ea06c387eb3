// The title out of any metadata window, and what the label makes of it.

#include "icy.h"
#include "marquee.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t n) {
    static const QRegularExpression wzor = wzor_tytulu();
    const QByteArray tag(reinterpret_cast<const char*>(dane), static_cast<qsizetype>(n));
    const QString tytul = odczytaj_tytul(tag, wzor);
    // The one-line form keeps the length in code points.
    const QString linia = marquee::jedna_linia(tytul);
    if (marquee::dlugosc(linia) != marquee::dlugosc(tytul)) std::abort();
    // A marquee slice at an offset taken from the input: w - 1 or w + 1 characters.
    const int dlugosc = marquee::dlugosc(tytul);
    if (dlugosc > 52) {
        const int o = n > 0 ? dane[0] % (dlugosc + 3) : 0;
        const int wycinek = marquee::dlugosc(marquee::wycinek(tytul, o, 52));
        if (wycinek != 51 && wycinek != 53) std::abort();
    }
    return 0;
}
