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

// The plain form of a step (its tables, cell by cell) and the vector form
// beside it, which gives the same cells and pixels: the blur in 128-bit
// vectors, and where the processor has AVX2 the enlarging and the blur in
// 256-bit ones. The frame takes the vector form where it is built.
enum class Path { plain, vector };
inline constexpr NamedPath<Path> paths[] = {{Path::plain, "plain"}, {Path::vector, "vector"}};
bool available(Path path);  // vector: built with SSE2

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
// The blur, plain (the mean table) or vector (the mean as a multiply and shift).
void blur(Field& field, Path path);
void show(const Field& field);         // memory rows 0..99, two pixels a cell
// What follows the stamps: enlarge_and_cool, blur, show. The vector form
// (with AVX2) enlarges with byte shuffles into the program's second field and
// blurs from there back into `field`, showing each row as it is blurred.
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

}  // namespace scanfield

void run_scanfield();
