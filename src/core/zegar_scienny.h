#pragma once

#include <QString>

#include <chrono>
#include <functional>

// The wall clock, as the footer's clock reads it: it jumps when the clock
// is set and goes on while the machine sleeps. Tests give their own.
using ChwilaScienna = std::chrono::system_clock::time_point;
using ZegarScienny = std::function<ChwilaScienna()>;

// `chwila` in local time as the footer's clock shows it ("24:05").
QString na_zegarze(ChwilaScienna chwila);
