// seraph: a colour picture lit by a lamp circling over a relief, drawn at half
// resolution as 2x2 blocks in signed 16-bit arithmetic.
#pragma once

#include <array>
#include <cstdint>

namespace seraph {

constexpr int relief_width = 160;
constexpr int relief_height = 100;
constexpr int pairs_width = 160;
constexpr int pairs_height = 200;
constexpr int samples_x = 158;  // relief samples drawn per row
constexpr int samples_y = 98;   // relief rows drawn
constexpr int falloff_reach = 300;

struct State {
    // Two-dimensional tables are indexed (u, v), u fastest: element v * width + u.
    std::array<std::int16_t, relief_width * relief_height> relief_map{};
    std::array<std::int16_t, pairs_width * pairs_height> colour_pairs{};
    std::array<std::int16_t, 4096> pair_low{};
    std::array<std::int16_t, 4096> pair_high{};
    // falloff_table(i) for i = -300..300 is element i + 300.
    std::array<std::int16_t, 2 * falloff_reach + 1> falloff_table{};
    // shade_rows(u, v), u = 0..319, v = 0..1: element v * 320 + u.
    std::array<std::int16_t, 320 * 2> shade_rows{};
    float lamp_angle = 0;
    std::int16_t lamp_x = 0;
    std::int16_t lamp_y = 0;
    std::int16_t falloff_bias = 0;
    std::int16_t facing_bias = 0;
};

extern State state;

inline std::int16_t falloff(int i) { return state.falloff_table[i + falloff_reach]; }
inline std::int16_t& shade(int u, int v) { return state.shade_rows[v * 320 + u]; }

void start_up();
void move_lamp();     // advance lamp_angle, place the lamp
void draw_relief();   // the lit picture for the current lamp, into frame_buffer
void frame();         // move_lamp, then draw_relief

}  // namespace seraph

void run_seraph();
