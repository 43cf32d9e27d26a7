// .PKQ pictures: a 7-byte header (marker, segment, offset, length, all but the
// marker little-endian 16-bit) and an image of the display memory.
#pragma once

#include <string_view>

// Copies the picture's image into frame_buffer from its offset on. A missing
// file stops with "File not found", a short one with "Bad file mode". The
// image lands at segment * 16 + offset in the PC's memory; what would fall
// outside the display memory is left out, with one warning.
void load_picture(std::string_view name);
