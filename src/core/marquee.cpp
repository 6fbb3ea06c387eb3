#include "marquee.h"

#include <QList>

#include <algorithm>

namespace {

// Where each code point of `tekst` starts, in UTF-16 units, and one entry
// more for the end of the text.
QList<qsizetype> poczatki(const QString& tekst) {
    QList<qsizetype> p;
    p.reserve(tekst.size() + 1);
    for (qsizetype i = 0; i < tekst.size(); ++i) {
        if (i > 0 && tekst[i].isLowSurrogate() && tekst[i - 1].isHighSurrogate()) continue;
        p.append(i);
    }
    p.append(tekst.size());
    return p;
}

// fragment() over the code point starts `p` of `tekst`.
QString z_kodow(const QString& tekst, const QList<qsizetype>& p, int od, int ile) {
    const qsizetype n = p.size() - 1;
    const qsizetype poczatek = std::clamp<qsizetype>(od, 0, n);
    const qsizetype koniec = std::clamp<qsizetype>(poczatek + std::max(ile, 0), poczatek, n);
    return tekst.mid(p[poczatek], p[koniec] - p[poczatek]);
}

}  // namespace

namespace marquee {

int dlugosc(const QString& tekst) { return static_cast<int>(poczatki(tekst).size() - 1); }

QString fragment(const QString& tekst, int od, int ile) { return z_kodow(tekst, poczatki(tekst), od, ile); }

QString wycinek(const QString& tekst, int o, int w) {
    const QList<qsizetype> p = poczatki(tekst);
    const int n = static_cast<int>(p.size() - 1);
    if (o + w < n) return z_kodow(tekst, p, o, w - 1);
    const QString ogon = z_kodow(tekst, p, o, n);
    return ogon + QLatin1Char(' ') + z_kodow(tekst, p, 0, w - dlugosc(ogon));
}

QString jedna_linia(const QString& tekst) {
    QString wynik = tekst;
    // All of these lie in the BMP: one UTF-16 unit each, never a surrogate.
    for (QChar& c : wynik) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return wynik;
}

}  // namespace marquee
