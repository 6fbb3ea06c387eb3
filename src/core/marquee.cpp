#include "marquee.h"

#include <algorithm>
#include <string>

namespace {

// Characters from `od` on, at most `ile` of them, clamped to the text.
QString z_kodow(const std::u32string& kody, int od, int ile) {
    const size_t poczatek = std::min(kody.size(), static_cast<size_t>(std::max(od, 0)));
    return QString::fromStdU32String(kody.substr(poczatek, static_cast<size_t>(std::max(ile, 0))));
}

}  // namespace

namespace marquee {

int dlugosc(const QString& tekst) { return static_cast<int>(tekst.toStdU32String().size()); }

QString wycinek(const QString& tekst, int o, int w) {
    const std::u32string kody = tekst.toStdU32String();
    const int n = static_cast<int>(kody.size());
    if (o + w < n) return z_kodow(kody, o, w - 1);
    const QString ogon = z_kodow(kody, o, n);
    return ogon + QLatin1Char(' ') + z_kodow(kody, 0, w - dlugosc(ogon));
}

}  // namespace marquee
