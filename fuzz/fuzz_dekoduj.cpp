// Title bytes to text.

#include "icy.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t n) {
    const QByteArray bajty(reinterpret_cast<const char*>(dane), static_cast<qsizetype>(n));
    const QString tekst = dekoduj_tytul(bajty);
    // Valid UTF-8 comes through unchanged, every character kept.
    if (bajty.isValidUtf8() && tekst.toUtf8() != bajty) std::abort();
    // Nothing in, nothing out; something in, something out.
    if (bajty.isEmpty() != tekst.isEmpty()) std::abort();
    return 0;
}
