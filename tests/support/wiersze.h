#pragma once

// Rows of a table of cases (TEST_P) carry their name in a field `nazwa`.
// GoogleTest prints a row by that name, and the cases of a table are named
// after their rows:
//
//   namespace {
//   using wiersze::PrintTo;  // found for the rows declared in this namespace
//   struct Wiersz { const char* nazwa; ... };
//   ...
//   INSTANTIATE_TEST_SUITE_P(Tabela, WierszTest, testing::ValuesIn(kWiersze), wiersze::nazwa);
//   }
//
// A row that should print more than its name keeps a PrintTo of its own,
// which wins over this one.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace wiersze {

template <typename W>
concept Nazwany = requires(const W& w) { std::string(w.nazwa); };

template <Nazwany W>
void PrintTo(const W& w, std::ostream* os) {
    *os << w.nazwa;
}

// The name of a row's case.
inline constexpr auto nazwa = [](const auto& info) { return std::string(info.param.nazwa); };

}  // namespace wiersze
