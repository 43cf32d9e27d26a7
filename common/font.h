// 8x8 code page 437 glyphs: 8 bytes a glyph, top row first, bit 7 leftmost.
#pragma once

#include <cstdint>

namespace font {
const std::uint8_t* glyph(unsigned char code);
}
