#include "marquee.h"

#include <QList>

namespace {

QString z_kodow(const QList<uint>& kody, qsizetype od, qsizetype ile) {
    od = std::clamp<qsizetype>(od, 0, kody.size());
    ile = std::clamp<qsizetype>(ile, 0, kody.size() - od);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kody.constData()) + od, ile);
}

}  // namespace

namespace marquee {

int dlugosc(const QString& tekst) { return static_cast<int>(tekst.toUcs4().size()); }

QString wycinek(const QString& tekst, int o, int w) {
    const QList<uint> kody = tekst.toUcs4();
    const int n = static_cast<int>(kody.size());
    if (o + w < n) return z_kodow(kody, o, w - 1);
    const QString ogon = z_kodow(kody, o, n);
    return ogon + QLatin1Char(' ') + z_kodow(kody, 0, w - dlugosc(ogon));
}

}  // namespace marquee
