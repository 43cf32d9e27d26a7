// What barrel.cpp hands the fast pictures of barrel_a and barrel_b at
// start-up, and the pictures themselves (barrel_fast.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "barrel.h"

namespace barrel::fast {

// The fast pictures' own tables, from the maps ((u, p) at p * 256 + u) and
// cosine_table ((a, r) at r * cosine_angles + a).
void prepare(std::span<const std::int16_t> texture_map, std::span<const std::int16_t> radius_map,
             std::span<const std::int16_t> cosine_table);

bool available(Path path);
// The picture of `rotation` on a path other than plain.
void draw_picture(Path path, int rotation);

}  // namespace barrel::fast
