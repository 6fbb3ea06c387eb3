/*
 * Cuts a wall-clock moment to milliseconds and has DataPL format its local time.
 */
#include "zegar_scienny.h"

#include "data_pl.h"

#include <QDateTime>

QString na_zegarze(ChwilaScienna chwila) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(chwila.time_since_epoch());
    return DataPL::zegar(QDateTime::fromMSecsSinceEpoch(ms.count()).time());
}
