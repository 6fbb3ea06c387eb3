#pragma once

#include <QDate>
#include <QString>

class DataPL;
class QColor;
class QLabel;
class RamkaOpisana;
class WskaznikVU;

// The footer's moving parts inside the link frame: the weekday, the date,
// the clock and the VU meter. The window decides when each steps.
class Stopka {
public:
    // The weekday, date and clock labels in `tekst` on `tlo` (the clock on
    // `tlo_zegara`), reading `kalendarz`; their texts come with the first
    // `tik`.
    Stopka(RamkaOpisana* ramka, DataPL& kalendarz, const QColor& tlo, const QColor& tekst, const QColor& tlo_zegara);

    // The VU meter at the footer's left end, `klatki` frames of the picture
    // `plik` on `tlo`, over the labels that it reaches. Without it (no
    // graphics) the VU steps are never asked for.
    void dodaj_vu(const QString& plik, int klatki, const QColor& tlo);

    // Reads the clock and shows the time; the tick that enters another day
    // (or, with the clock set back, an earlier one) brings the weekday and
    // the date along.
    void tik();
    // Milliseconds from the latest reading to just past the next minute.
    int do_nastepnej_minuty() const;

    // The VU meter's next step: a frame from 1 to 10 at random; `cisza`
    // shows frame 0.
    void krok_vu();
    void cisza();

private:
    void pokaz_dzien();

    RamkaOpisana* ramka_;
    DataPL& zegarek_;
    WskaznikVU* vu_ = nullptr;
    QLabel* dzien_ = nullptr;
    QLabel* data_ = nullptr;
    QLabel* zegar_ = nullptr;
    QDate dzien_stopki_;  // the day that the footer shows
};
