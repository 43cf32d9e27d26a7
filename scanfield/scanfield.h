// scanfield: a glowing 160x100 heat field, each memory row shown four scan
// lines tall, self-paced at 30 frames a second.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "paths.h"

namespace scanfield {

constexpr int field_width = 160;
constexpr int field_height = 100;

// A map of heat values, indexed (column, row), column fastest: element r * 160 + c.
using Field = std::array<std::int16_t, field_width * field_height>;

// The plain form of a step (its tables, cell by cell) and the fast kernel
// beside it (scanfield_fast.cpp), which gives the same cells and pixels a
// vector of cells at a time: 8 with 128-bit lanes, 16 with 256-bit ones. The
// frame takes the fastest path available.
enum class Path { plain, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);

// Mode, scan-line register, palette, tables, the clock reading the pacing starts from.
void start_up();
// One frame: draw(), then the delay and the pacing.
void frame();
// The frame's work without its delay: stamp, enlarge and cool, blur, show.
void draw();
void draw(Path path);

// The steps of draw(). stamp_spots works on the program's field, the others
// on the field they are given.
void stamp_spots();                    // advance the phase, stamp both spots
void enlarge_and_cool(Field& field);   // enlarged from its centre, then 3 cooler
// The blur, plain (the mean table) or in lanes (the mean as a multiply and shift).
void blur(Field& field, Path path);
void show(const Field& field);         // memory rows 0..99, two pixels a cell
// What follows the stamps: enlarge_and_cool, blur, show. In lanes it
// enlarges with byte shuffles into the program's second field and blurs from
// there back into `field`, showing each row as it is blurred.
void spread(Field& field, Path path);

// The blur's stencil: a cell becomes the mean of itself and these neighbours
// (column, row offsets), all read before the pass changes them.
struct Offset {
    int column, row;
};
constexpr Offset blur_stencil[3] = {{0, 0}, {1, 0}, {0, 1}};

// The program's tables and field, read-only.
struct Tables {
    std::span<const std::uint8_t> palette;  // red, green, blue of entries 1..193 as written (blue up to 72)
    std::span<const std::int16_t> zoom_column;
    std::span<const std::int16_t> zoom_row;
    std::span<const std::int16_t> mean;     // round(s / 3) for s = 0..767
    std::span<const std::int16_t> heat_field;
};
Tables tables();

// The pacing's scalars.
struct Pacing {
    float counted_frames, delay_count, frame_rate;
};
Pacing pacing();

// The fast kernel's entries (scanfield_fast.cpp), for a lanes path that is
// available. The enlargement as the kernel takes it: the source row of each
// row, the first source column of each group of 8 cells, and each group's
// byte shuffle (element 2x, 2x + 1 the bytes of cell x's source among the 8).
struct Enlargement {
    std::span<const std::int16_t> row, column;
    std::span<const std::uint8_t> shuffles;
};
void spread_lanes(Field& field, Field& zoomed, const Enlargement& enlargement, Path path);
void blur_lanes(Field& field, Path path);

}  // namespace scanfield

void run_scanfield();
