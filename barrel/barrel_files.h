// What the three barrel programs share: a raw map file shown on the screen
// while it is read.
#pragma once

#include "host_services.h"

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

}  // namespace barrel
