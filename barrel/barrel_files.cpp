/*
 * Tabulates how column sums wrap back into one turn.
 */
#include "barrel_files.h"

namespace barrel {

void fill_wrap_table(std::array<std::int16_t, 512>& wrap_table) {
    // Below 512 one subtraction is enough: 300 gives 44.
    for (int i = 0; i < 512; ++i)
        wrap_table[i] = static_cast<std::int16_t>(i < angle_columns ? i : i - angle_columns);
}

}  // namespace barrel
