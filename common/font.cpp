// The glyphs come from SDL2_gfx's 8x8 font (zlib licence, Andreas Schiffler),
// included from the installed libsdl2-gfx-dev package at build time.
#include "font.h"

#include MODE13_FONT_HEADER

namespace font {
const std::uint8_t* glyph(unsigned char code) { return gfxPrimitivesFontdata + 8 * code; }
}  // namespace font
