// For the browser page's outline of the blocks traced ray by ray: which
// blocks of the frame last rendered were refined, as a mask the page reads
// after each frame it is shown. Only the browser builds compile this.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>

#include "orbtrace.h"

namespace {

// The blocks the refinement looks at: columns 2..77 of rows 6..43.
constexpr int first_column = 2, columns = 76, first_row = 6, rows = 38;
std::array<std::uint8_t, columns * rows> refined_mask{};

}  // namespace

// Fills the mask and returns it: 76 bytes a row, 38 rows; byte 76 y + x is 1
// when block (2 + x, 6 + y), the 4x4 pixels from screen pixel (8 + 4 x,
// 24 + 4 y), was refined.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* orbtrace_refined_blocks() {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            refined_mask[columns * y + x] = orbtrace::block_refined(first_column + x, first_row + y) ? 1 : 0;
    return refined_mask.data();
}
