#pragma once
// Lookups in a table of names: an array of rows that each carry a `value` of
// an enumeration and its `name`. The name is what the settings file stores
// and the toolkit knows; the first row is the default for any other text.

#include <array>
#include <cstddef>
#include <string_view>

/// The name of `value`'s row; "" when no row has it.
template <typename Row, std::size_t N>
constexpr std::string_view name_in(const std::array<Row, N>& table, decltype(Row::value) value) {
    for (const Row& row : table)
        if (row.value == value) return row.name;
    return {};
}

/// The value of the row named exactly `name` (case-sensitive); the first row's value for any other text.
template <typename Row, std::size_t N>
constexpr decltype(Row::value) value_in(const std::array<Row, N>& table, std::string_view name) {
    for (const Row& row : table)
        if (row.name == name) return row.value;
    return table.front().value;
}

/// The position of `value`'s row, which is also its entry in a menu built from the table; 0 when none has it.
template <typename Row, std::size_t N>
constexpr int index_in(const std::array<Row, N>& table, decltype(Row::value) value) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].value == value) return static_cast<int>(i);
    return 0;
}
