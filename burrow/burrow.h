// burrow_a and burrow_b: a textured tunnel seen down its axis. One quarter of
// the view is computed from tables and shown four times, turned about the
// screen centre. The two programs are parameter sets of one implementation.
#pragma once

#include <array>
#include <cstdint>

namespace burrow {

constexpr int quarter = 160;        // cells per side of the quarter tables
constexpr int tile = 90;            // picture tile, texture period
constexpr int texture_side = 180;   // the tile stored twice each way
constexpr int lut_side = 64;        // texture values and shade levels
constexpr int hidden = 60;          // cells with u < 60 and v < 60 are never shown

// What differs between the two programs.
struct Tunnel {
    int depth_step;            // depth_offset growth per frame
    bool every_cell;           // compute and compose all 25,600 cells
    bool ray_away;             // dz = -E / len
    bool a_from_direction;     // a = dx^2 + dy^2 instead of 1 - dz^2
    bool angle_scale_split;    // atan * 720 / 6.283184 instead of atan * 114.5913
    bool shade_unrounded;      // s kept in double, not stored as a float
};

constexpr Tunnel burrow_a{3, false, false, false, false, false};
constexpr Tunnel burrow_b{1, true, true, true, true, true};

// Two-dimensional tables are indexed (u, v), u fastest: element v * side + u.
// Every value fits a byte, so the tables are bytes.
struct State {
    Tunnel tunnel = burrow_a;
    std::array<std::uint8_t, lut_side * lut_side> shade_lut{};            // (texture, shade)
    std::array<std::uint8_t, texture_side * texture_side> tunnel_texture{};  // (depth, angle)
    std::array<std::uint8_t, quarter * quarter> depth_table{};
    std::array<std::uint8_t, quarter * quarter> angle_table{};
    std::array<std::uint8_t, quarter * quarter> shade_table{};
    std::array<std::uint8_t, quarter * quarter> quadrant_frame{};
    // Per cell, the texel it looks up: angle * 180 + depth into tunnel_texture,
    // counted from the frame's offsets.
    std::array<std::uint16_t, quarter * quarter> texel_index{};
    float frame_count = 0;
    std::int16_t angle_offset = 0;
    std::int16_t depth_offset = 0;
};

extern State state;

// The geometry of one cell, as the tables take it.
struct Cell {
    float t;
    int depth, angle, shade;
};
Cell cell_geometry(const Tunnel& tunnel, int u, int v);

// shade_lut's entry computed instead of looked up (the frame loop's form).
std::uint8_t shaded(std::uint8_t value, std::uint8_t level);

// Display, palette, shade_lut, texture from "ANGELS.PKQ", geometry tables.
void start_up(const Tunnel& tunnel);
void advance_offsets();
void compose();
void compose_portable();  // compose() without vector instructions
void show();
void frame();   // count, offsets, compose, show
void finish();  // the count, the second key, the end

}  // namespace burrow

void run_burrow_a();
void run_burrow_b();
