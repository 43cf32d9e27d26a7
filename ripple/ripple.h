// ripple: a picture under water. Circular waves run outward from a point of
// the picture, shift it sideways where the surface slopes and brighten or
// darken it with the slope; every sample is drawn as a 2x2 block.
#pragma once

#include <array>
#include <cstdint>

namespace ripple {

// A table of signed 16-bit values indexed first..last (first may be below 0).
template <int first, int last>
struct Table {
    std::array<std::int16_t, last - first + 1> values{};
    std::int16_t& operator()(int i) { return values[static_cast<std::size_t>(i - first)]; }
    std::int16_t operator()(int i) const { return values[static_cast<std::size_t>(i - first)]; }
};

// The picture area read back: columns 0..180, rows 10..89.
constexpr int texture_columns = 181;
constexpr int first_row = 10;
constexpr int last_row = 89;

// Heights are needed at texture columns 14..144, samples are taken at
// 15..143 and drawn at screen columns 30..287.
constexpr int first_height_column = 14;
constexpr int last_height_column = 144;
constexpr int first_sample_column = 15;
constexpr int last_sample_column = 143;

// The ring centre, in texture columns and rows.
constexpr int centre_column = 84;
constexpr int centre_row = 50;
constexpr int ring_map_columns = centre_column - first_height_column + 1;
constexpr int height_columns = 161;  // column_heights(0..160)

constexpr int start_phase = 10000;
constexpr int phase_step = 7;
// The largest ring_table value that the frames read: the corner of the
// height area farthest from the centre, round(10 * sqrt(70^2 + 40^2)).
constexpr int largest_ring = 806;
// Added to the phase when it falls below 0. wave_table repeats every 100*pi
// entries, which is not a whole number; 44 periods are 13823.0077 entries, so
// the jump lands within 0.008 entries of the same wave. The phase then stays
// in 0..13822 and every wave_table index (phase plus ring) within 0..14628.
constexpr int phase_wrap = 13823;

struct State {
    // ripple_texture(u, v) is element (v - 10) * 181 + u.
    std::array<std::int16_t, texture_columns*(last_row - first_row + 1)> ripple_texture{};
    Table<-500, 500> slope_shift_table;
    Table<-511, 511> half_table;
    Table<-180, 180> square_table;
    Table<0, 16000> ring_table;
    Table<0, 16000> wave_table;
    // ring_table(square_table(84 - u) + square_table(50 - v)) for u = 14..84
    // in each row v: the ring distance of every point left of the centre,
    // looked up once at start-up instead of in every frame (the right half
    // mirrors it). Element (v - 10) * 71 + (u - 14).
    std::array<std::int16_t, ring_map_columns*(last_row - first_row + 1)> ring_map{};
    Table<0, 160> column_heights;
    // The frame's column_heights of rows 10..50, each row 161 entries; the
    // rows below 50 mirror those above.
    std::array<std::int16_t, height_columns*(centre_row - first_row + 1)> frame_heights{};
    Table<0, 320> upper_row;
    std::int16_t wave_phase = 0;
};

extern State state;

inline std::int16_t& texture(int u, int v) {
    return state.ripple_texture[static_cast<std::size_t>((v - first_row) * texture_columns + u)];
}

inline std::int16_t& ring_distance(int u, int v) {
    return state.ring_map[static_cast<std::size_t>((v - first_row) * ring_map_columns + u - first_height_column)];
}

// Start-up, in its two halves: the picture, its texture and the title up to
// the key and the cleared screen; then the tables and the starting phase.
void show_title();
void build_tables();
void start_up();  // a fresh state, then both halves

// One frame, in its steps.
void row_heights(int v);  // column_heights for texture row v
void compose_row(int v);  // texture row v into screen rows 2v and 2v + 1
void compose_row_tables(int v);  // the same, every value looked up, for any slope
void advance_phase();     // the phase falls by 7, wrapped below 0
void frame();             // upper_row cleared, every row, the phase

}  // namespace ripple

void run_ripple();
