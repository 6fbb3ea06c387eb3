#include "stopka.h"

#include "data_pl.h"
#include "ramka.h"
#include "styl.h"
#include "wskaznik_vu.h"

#include <QImageReader>
#include <QLabel>
#include <QRandomGenerator>

Stopka::Stopka(RamkaOpisana* ramka, DataPL& kalendarz, const QColor& tlo, const QColor& tekst,
               const QColor& tlo_zegara)
    : ramka_(ramka), zegarek_(kalendarz) {
    dzien_ = styl::etykieta(ramka, styl::arial_black_kursywa(15), 13, tlo, tekst);
    dzien_->setObjectName(QStringLiteral("dzien"));
    // The weekday reaches up into the caption band; at this height its
    // tallest glyph (the accent of "Ś") stays clear of the caption's letters.
    ramka->umiesc(dzien_, 142, -5);
    data_ = styl::etykieta(ramka, styl::arial_black_kursywa(9), 20, tlo, tekst);
    data_->setObjectName(QStringLiteral("data"));
    ramka->umiesc(data_, 152, 18);
    zegar_ = styl::etykieta(ramka, styl::impact(24), 5, tlo_zegara, tekst);
    zegar_->setObjectName(QStringLiteral("zegar"));
    ramka->umiesc(zegar_, 314, -3);
}

void Stopka::dodaj_vu(const QString& plik, int klatki, const QColor& tlo) {
    // Frames are read in order; a picture with fewer of them leaves the rest
    // empty rather than failing.
    QImageReader czytnik(plik);
    QList<QPixmap> obrazy;
    for (int i = 0; i < klatki; ++i) {
        QImage klatka;
        if (czytnik.canRead()) klatka = czytnik.read();
        obrazy.append(QPixmap::fromImage(klatka));
    }
    vu_ = new WskaznikVU(obrazy, tlo, ramka_);
    vu_->setObjectName(QStringLiteral("stopka1b"));
    ramka_->umiesc(vu_, 2, 0);
}

void Stopka::tik() {
    zegar_->setText(zegarek_.czas_teraz());
    if (zegarek_.dt.date() != dzien_stopki_) pokaz_dzien();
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
