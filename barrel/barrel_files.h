// What the three barrel programs share: a raw map file shown on the screen
// while it is read.
#pragma once

#include <cmath>
#include <cstdint>

#include "host_services.h"
#include "numbers.h"

namespace barrel {

constexpr int angle_columns = 256;  // one full turn

// Reads `rows` records of 256 bytes from the start of data file `name`, one
// byte at a time in file order, and hands each to store(u, r, byte).
template <class Store>
void show_raw_file(const char* name, int rows, Store store) {
    open_data_file(name);
    for (int r = 0; r < rows; ++r)
        for (int u = 0; u < angle_columns; ++u) store(u, r, read_byte());
    close_data_file();
}

// cosine_table(a, r) = round(cos(a full_turn / 256 + half_turn) r) at element
// r * angles + a, for a = 0 .. angles - 1 and r = 0 .. radii - 1. The cosine
// depends on the angle alone: it is taken once per angle, then multiplied.
inline void fill_cosine_table(std::int16_t* table, int angles, int radii, double full_turn, double half_turn) {
    for (int a = 0; a < angles; ++a) {
        const double cosine = std::cos(a * full_turn / 256 + half_turn);
        for (int r = 0; r < radii; ++r) table[r * angles + a] = wrap16(rounded(cosine * r));
    }
}

}  // namespace barrel
