// How the window shows the 320x200 picture: its looks, where the picture
// lies in a window, and the picture drawn on the CPU at a given size (the
// window's pixel and sharp looks; also for captures that should look like it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"

enum class Look { pixel, sharp, crt };

namespace looks {

inline constexpr Look default_look = Look::sharp;
inline constexpr int raster_lines = 400;  // the mode's scan lines, two a memory row

const char* name(Look look);
std::optional<Look> parse(std::string_view text);
Look next(Look look);  // pixel -> sharp -> crt -> pixel

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest 4:3 area that fits, centred (sharp and crt).
Area four_by_three(int window_width, int window_height);

// Whole multiples for pixel: the largest picture of kx by ky pixels a source
// pixel that fits, with a pixel shape between square and 1:1.5 (the mode's
// own is 1:1.2); at least 1 by 1.
struct Multiples {
    int kx = 1, ky = 1;
};
Multiples pixel_multiples(int window_width, int window_height);
Area pixel_area(int window_width, int window_height);

// Where the picture of a look lies in a window.
Area picture_area(Look look, int window_width, int window_height);

// 8-bit RGB, top row first, 3 bytes a pixel, no padding.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The visible picture as 320x200 RGB (palette applied, scan-line height applied).
void visible_rgb(const Screen& screen, Image& out);
// The same from the visible indices (machine::visible_indices) and the palette.
void indices_rgb(const std::uint8_t* indices, const Palette& palette, Image& out);

// Sharp scaling to width x height (any size; 4:3 keeps the mode's shape):
// each output pixel is the area-weighted mean of the source pixels under it,
// so every source row and column covers the same length and only the one
// output pixel that a boundary crosses is blended. Smaller than the source,
// it samples the nearest pixel.
void sharp_picture(const Screen& screen, int width, int height, Image& out);
void sharp_picture(const Image& visible, int width, int height, Image& out);

// Each source pixel as a kx by ky block.
void pixel_picture(const Screen& screen, Multiples multiples, Image& out);
void pixel_picture(const Image& visible, Multiples multiples, Image& out);

// The crt look drawn on the CPU at width x height, as the window's shader
// draws it; `origin_x` is the picture's first column in the frame it lies in
// (the aperture grille's stripes follow the frame's columns).
void crt_picture(const Image& visible, int width, int height, int origin_x, Image& out);

// The visible 320x200 RGB picture (visible_rgb) in a look at width x height,
// the size picture_area gives it: pixel as width/320 by height/200 blocks.
void draw(const Image& visible, Look look, int width, int height, Image& out, int origin_x = 0);

// The picture of picture_area for a window of that size, drawn on the CPU:
// pixel or sharp (crt, which the CPU does not draw, as sharp).
void area_picture(const Screen& screen, Look look, int window_width, int window_height, Image& out);

}  // namespace looks
