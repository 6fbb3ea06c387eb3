#pragma once

#include <QDate>
#include <QString>

class DataPL;
class QLabel;
class RamkaOpisana;
class WskaznikVU;
struct Konfiguracja;

// The footer's moving parts inside the link frame: the VU meter, the
// weekday, the date and the clock. The window decides when each steps.
class Stopka {
public:
    // Without graphics (`z_vu` false) the footer has no VU meter. The texts
    // come with the first `tik`.
    Stopka(RamkaOpisana* ramka, Konfiguracja& k, bool z_vu);

    // Reads the clock and shows the time; the tick that enters another day
    // (or, with the clock set back, an earlier one) brings the weekday and
    // the date along. Gives the time shown.
    QString tik();
    // Milliseconds from the latest reading to just past the next minute.
    int do_nastepnej_minuty() const;

    // The VU meter's next step: a frame from 1 to 10 at random; `cisza`
    // shows frame 0.
    void krok_vu();
    void cisza();

    WskaznikVU* vu() const { return vu_; }
    QLabel* dzien() const { return dzien_; }
    QLabel* data() const { return data_; }
    QLabel* zegar() const { return zegar_; }

private:
    void pokaz_dzien();

    DataPL& zegarek_;
    WskaznikVU* vu_ = nullptr;
    QLabel* dzien_ = nullptr;
    QLabel* data_ = nullptr;
    QLabel* zegar_ = nullptr;
    QDate dzien_stopki_;  // the day that the footer shows
};
