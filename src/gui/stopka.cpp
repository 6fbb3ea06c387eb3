#include "stopka.h"

#include "konfiguracja.h"
#include "ramka.h"
#include "styl.h"
#include "wskaznik_vu.h"

#include <QImageReader>
#include <QLabel>
#include <QRandomGenerator>

Stopka::Stopka(RamkaOpisana* ramka, Konfiguracja& k, bool z_vu) : zegarek_(k.data) {
    dzien_ = styl::etykieta(ramka, styl::arial_black_kursywa(15), 13, QColor(k.kolor0), QColor(k.kolor1));
    dzien_->setObjectName(QStringLiteral("dzien"));
    // The weekday reaches up into the caption band; at this height its
    // tallest glyph (the accent of "Ś") stays clear of the caption's letters.
    ramka->umiesc(dzien_, 142, -5);
    data_ = styl::etykieta(ramka, styl::arial_black_kursywa(9), 20, QColor(k.kolor0), QColor(k.kolor1));
    data_->setObjectName(QStringLiteral("data"));
    ramka->umiesc(data_, 152, 18);
    zegar_ = styl::etykieta(ramka, styl::impact(24), 5, QColor(k.kolor4), QColor(k.kolor1));
    zegar_->setObjectName(QStringLiteral("zegar"));
    ramka->umiesc(zegar_, 314, -3);
    if (!z_vu) return;
    // Frames are read in order; a picture with fewer of them leaves the rest
    // empty rather than failing.
    QImageReader czytnik(k.plik1);
    QList<QPixmap> klatki;
    for (int i = 0; i < k.GIF_LICZBA; ++i) {
        QImage klatka;
        if (czytnik.canRead()) klatka = czytnik.read();
        klatki.append(QPixmap::fromImage(klatka));
    }
    vu_ = new WskaznikVU(klatki, QColor(k.kolor0), ramka);
    ramka->umiesc(vu_, 2, 0);
}

QString Stopka::tik() {
    const QString czas = zegarek_.czas_teraz();
    zegar_->setText(czas);
    if (zegarek_.dt.date() != dzien_stopki_) pokaz_dzien();
    return czas;
}

int Stopka::do_nastepnej_minuty() const { return DataPL::do_nastepnej_minuty(zegarek_.dt.time()); }

// The weekday and the date of the clock's latest reading.
void Stopka::pokaz_dzien() {
    dzien_stopki_ = zegarek_.dt.date();
    QString dzien = zegarek_.data_dzien();
    dzien = dzien.left(1).toUpper() + dzien.mid(1).toLower();
    dzien_->setText(dzien);
    data_->setText(zegarek_.data_pelna());
}

void Stopka::krok_vu() { vu_->pokaz(static_cast<int>(QRandomGenerator::global()->bounded(1, 11))); }  // 1 to 10

void Stopka::cisza() { vu_->pokaz(0); }
