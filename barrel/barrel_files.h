// What the three barrel programs share: a raw map file shown on the screen
// while it is read.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "host_services.h"
#include "numbers.h"

namespace barrel {

constexpr int angle_columns = 256;  // one full turn

// Reads `rows` records of 256 bytes from the start of data file `name`, a
// record at a time, and hands each byte in file order to store(u, r, byte).
template <class Store>
void show_raw_file(const char* name, int rows, Store store) {
    open_data_file(name);
    std::array<std::uint8_t, angle_columns> record;
    for (int r = 0; r < rows; ++r) {
        read_bytes(record);
        for (int u = 0; u < angle_columns; ++u) store(u, r, record[u]);
    }
    close_data_file();
}

// value(b) for every byte b 0..255: what start-up makes of a map byte, taken
// from here rather than computed again for each of the maps' bytes.
template <class Value>
std::array<int, 256> of_every_byte(Value value) {
    std::array<int, 256> values{};
    for (int b = 0; b < 256; ++b) values[b] = static_cast<int>(value(b));
    return values;
}

// cosine_table(a, r) = round(cos(a full_turn / 256 + half_turn) r) at element
// r * angles + a, for a = 0 .. angles - 1 and r = 0 .. radii - 1. The cosine
// depends on the angle alone: it is taken once per angle (at most 256), then
// multiplied, a radius at a time.
inline void fill_cosine_table(std::int16_t* table, int angles, int radii, double full_turn, double half_turn) {
    std::array<double, angle_columns> cosine;
    for (int a = 0; a < angles; ++a) cosine[a] = std::cos(a * full_turn / 256 + half_turn);
    for (int r = 0; r < radii; ++r)
        for (int a = 0; a < angles; ++a) table[r * angles + a] = wrap16(rounded_small(cosine[a] * r));
}

}  // namespace barrel
