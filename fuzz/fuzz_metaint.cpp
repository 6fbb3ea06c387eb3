// The icy-metaint header's value.

#include "icy.h"

#include <QByteArray>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t n) {
    const QByteArray wartosc(reinterpret_cast<const char*>(dane), static_cast<qsizetype>(n));
    const std::optional<long long> liczba = parsuj_metaint(wartosc);
    if (!liczba) return 0;
    // A number read back must be the same number written in decimal, once
    // white space, a sign and leading zeros are set aside.
    QByteArray t = wartosc.trimmed();
    const bool minus = t.startsWith('-');
    if (t.startsWith('+') || minus) t.remove(0, 1);
    while (t.size() > 1 && t.startsWith('0')) t.remove(0, 1);
    const QByteArray zapis = QByteArray::number(*liczba);
    if ((minus && *liczba != 0 ? "-" + t : t) != zapis) std::abort();
    return 0;
}
