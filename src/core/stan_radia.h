#pragma once

#include "konfiguracja.h"

#include <QString>
#include <QtGlobal>

// What shows that the stream flows: the bytes the input has read and the
// time played. Both stand still once sound stops arriving.
struct PostepStrumienia {
    qint64 bajty = 0;
    qint64 czas = 0;
};

// Whether the radio plays and the title text on air.
class RadioInternet {
public:
    RadioInternet(const Konfiguracja& konfiguracja, int gra);

    int gra;
    const Konfiguracja& k;
    const QString tekst2;
    QString tekst;

    int czy_gra() const { return gra; }
    void resetuj() { tekst = tekst2; }
    QString strona_www() const { return QStringLiteral("http://") + k.www; }
};
