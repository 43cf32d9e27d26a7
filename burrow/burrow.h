// burrow_a and burrow_b: a textured tunnel seen down its axis. One quarter of
// the view is computed from tables and shown four times, turned about the
// screen centre. The two programs are parameter sets of one implementation.
#pragma once

#include <cstdint>
#include <span>

#include "paths.h"

namespace burrow {

constexpr int quarter = 160;        // cells per side of the quarter tables
constexpr int tile = 90;            // picture tile, texture period
constexpr int texture_side = 180;   // the tile stored twice each way
constexpr int lut_side = 64;        // texture values and shade levels
constexpr int hidden = 60;          // cells with u < 60 and v < 60 are never shown

// What differs between the two programs.
struct Tunnel {
    int depth_step;            // depth_offset growth per frame
    bool every_cell;           // geometry for all 25,600 cells, not only the 22,000 shown
    bool ray_away;             // dz = -E / len
    bool a_from_direction;     // a = dx^2 + dy^2 instead of 1 - dz^2
    bool angle_scale_split;    // atan * 720 / 6.283184 instead of atan * 114.5913
    bool shade_unrounded;      // s kept in double, not stored as a float
};

constexpr Tunnel burrow_a{3, false, false, false, false, false};
constexpr Tunnel burrow_b{1, true, true, true, true, true};

// The geometry of one cell (u, v), which stands for the point
// (u - 159.5, v - 159.5) of the screen plane: the distance t to the wall and
// the depth, angle and shade level the tables take from it.
struct Cell {
    float t;
    int depth, angle, shade;
};
Cell cell_geometry(const Tunnel& tunnel, int u, int v);

// Display, palette, shade table, texture from "ANGELS.PKQ", geometry tables.
void start_up(const Tunnel& tunnel);
// Count, offsets, the picture on the fastest available path (draw).
void frame();

// The frame's picture on a path: plain composes quadrant_frame and then
// shows it; the fast kernel (burrow_fast.cpp), in 128-bit or 256-bit lanes,
// draws the screen straight from the tables, each table read shared by a cell
// and its mirror image across the quarter's diagonal, and leaves
// quadrant_frame alone. frame() takes the fastest available.
enum class Path { plain, lanes128, lanes256 };
inline constexpr NamedPath<Path> paths[] = {
    {Path::plain, "plain"}, {Path::lanes128, "lanes128"}, {Path::lanes256, "lanes256"}};
bool available(Path path);
void draw(Path path);  // this frame's picture onto the screen
void compose();        // quadrant_frame from the tables and this frame's offsets
void show();           // quadrant_frame onto the screen, four times turned

// The program's tables after start-up, read-only. Two-dimensional tables are
// indexed (u, v), u fastest: element v * side + u.
struct Tables {
    std::span<const std::uint8_t> shade_lut;       // (texture value, shade level), 64 x 64
    std::span<const std::uint8_t> texture;         // (depth, angle), 180 x 180
    std::span<const std::uint8_t> depth;           // the quarter's cells, 160 x 160
    std::span<const std::uint8_t> angle;
    std::span<const std::uint8_t> shade;
    std::span<const std::uint8_t> quadrant_frame;  // the last quarter compose() made
};
Tables tables();

// What the fast kernel shares with the plain code: the geometry's constants
// (the eye's distance from the screen plane, the tunnel's squared radius, the
// light's strength), and the mirrored frame's shape: screen rows per turned
// copy, and the frame's pairs, one row per angle and one per depth, padded to
// whole vectors.
constexpr double eye_distance = 150;
constexpr double radius_squared = 35000;
constexpr double brightness = 5500;
constexpr int shown_rows = 100;
constexpr int pair_rows = tile;
constexpr int pair_stride = 96;

// The fast kernel's entries, on a lanes path that is available. The mirrored
// frame reads the texture and the frame's offsets, per shown row v = 60..159
// each cell's offset into the frame's pairs (angle * 96 + depth) and the shade
// table; it writes the frame's pairs and the screen (but for the cells that
// break the symmetry, which the caller fixes).
struct MirroredFrame {
    const std::uint8_t* texture;
    int angle_offset, depth_offset;
    const std::uint16_t* pair_index;
    const std::uint8_t* shade_table;
    std::uint16_t* pairs;
};
void draw_mirrored_lanes(Path path, const MirroredFrame& frame);
// radial_geometry of cells (xs[i], y) for i < count, xs padded to a multiple
// of 4 floats; false (nothing done) where the lanes hold no doubles.
bool radial_geometry_lanes(Path path, const Tunnel& tunnel, const float* xs, float y, int count, Cell* cells);

}  // namespace burrow

void run_burrow_a();
void run_burrow_b();
