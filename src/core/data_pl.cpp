/*
 * Builds Polish date and clock texts from one stored reading, dt. Calling data_teraz, directly or
 * through czas_teraz, renews it; the weekday, month and full-date texts reuse it, so refresh first
 * or they may show yesterday.
 */
#include "data_pl.h"

// Members initialise in declaration order: dt must stay declared before zrodlo_, because it calls
// the parameter that zrodlo_ then moves from.
DataPL::DataPL(Zrodlo zrodlo)
    : dzien{QStringLiteral("poniedziałek"), QStringLiteral("wtorek"), QStringLiteral("środa"),
            QStringLiteral("czwartek"), QStringLiteral("piątek"), QStringLiteral("sobota"),
            QStringLiteral("niedziela")},
      miesiac{QStringLiteral("stycznia"), QStringLiteral("lutego"), QStringLiteral("marca"),
              QStringLiteral("kwietnia"), QStringLiteral("maja"), QStringLiteral("czerwca"),
              QStringLiteral("lipca"), QStringLiteral("sierpnia"), QStringLiteral("września"),
              QStringLiteral("października"), QStringLiteral("listopada"), QStringLiteral("grudnia")},
      dt(zrodlo()),
      zrodlo_(std::move(zrodlo)) {}

QDateTime DataPL::data_teraz() {
    dt = zrodlo_();
    return dt;
}

QString DataPL::zegar(const QTime& t) {
    // The clock never shows hour 00: the first hour of the day reads 24.
    const int godzina = t.hour() > 0 ? t.hour() : 24;
    return QStringLiteral("%1:%2").arg(godzina, 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

int DataPL::do_nastepnej_minuty(const QTime& t) {
    // At 59.990 s this gives 60000 - 59990 + 50 = 60 ms; exactly on the minute, 60050.
    return 60000 - (t.second() * 1000 + t.msec()) + kZapas_ms;
}

QString DataPL::data_dzien() const {
    // Needs a valid dt: an invalid date has weekday 0, hence index -1.
    return dzien.at(dt.date().dayOfWeek() - 1);  // Qt counts Monday as 1
}

QString DataPL::data_miesiac() const { return miesiac.at(dt.date().month() - 1); }

QString DataPL::data_pelna() const {
    return QStringLiteral("%1. %2 %3").arg(dt.date().day()).arg(data_miesiac()).arg(dt.date().year());
}

QString DataPL::czas_teraz() { return zegar(data_teraz().time()); }
