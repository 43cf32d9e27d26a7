// What barrel.cpp hands barrel_a and barrel_b's fast kernel at start-up, and
// the kernel's picture (barrel_fast.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "barrel.h"

namespace barrel::fast {

// The kernel's own tables, from the maps ((u, p) at p * 256 + u) and
// cosine_table ((a, r) at r * cosine_angles + a).
void prepare(std::span<const std::int16_t> texture_map, std::span<const std::int16_t> radius_map,
             std::span<const std::int16_t> cosine_table);

// A lanes path is available where the processor has its lanes and every
// angle of cosine_table has its 16-bit multiplier.
bool available(Path path);
// The picture of `rotation` on a lanes path that is available.
void draw_picture(Path path, int rotation);

}  // namespace barrel::fast
