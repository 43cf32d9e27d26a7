// ripple: the picture is read into a texture of brightness levels 64..192;
// each frame computes the wave height per texture column from square, ring
// distance and sine tables, samples the texture shifted by the slope and
// writes each sample as a 2x2 block whose left and upper halves are means
// with the neighbouring samples.
#include "ripple.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "display.h"
#include "host_services.h"
#include "lanes.h"
#include "numbers.h"
#include "picture.h"

namespace ripple {

namespace {

// The ring centre, in texture columns and rows.
constexpr int centre_column = 84;
constexpr int centre_row = 50;
constexpr int ring_map_columns = centre_column - first_height_column + 1;
constexpr int rows = last_row - first_row + 1;

constexpr int phase_step = 7;
// Added to the phase when it falls below 0. wave_table repeats every 100*pi
// entries, which is not a whole number; 44 periods are 13823.0077 entries, so
// the jump lands within 0.008 entries of the same wave. The phase then stays
// in 0..13822 and every wave_table index (phase plus a ring distance of at
// most 806, the corner farthest from the centre) within 0..14628.
constexpr int phase_wrap = 13823;

// A table of signed 16-bit values indexed first..last (first may be below 0).
template <int first, int last>
struct Table {
    std::array<std::int16_t, last - first + 1> values{};
    std::int16_t& operator()(int i) { return values[static_cast<std::size_t>(i - first)]; }
    std::int16_t operator()(int i) const { return values[static_cast<std::size_t>(i - first)]; }
};

struct State {
    // ripple_texture(u, v) is element (v - 10) * 181 + u.
    std::array<std::int16_t, texture_columns * rows> ripple_texture{};
    Table<-500, 500> slope_shift_table;
    Table<-511, 511> half_table;
    Table<-180, 180> square_table;
    Table<0, 16000> ring_table;
    Table<0, 16000> wave_table;
    // ring_table(square_table(84 - u) + square_table(50 - v)) for u = 14..84
    // in each row v: the ring distance of every point left of the centre,
    // looked up once at start-up instead of in every frame (the right half
    // mirrors it). Element (v - 10) * 71 + (u - 14).
    std::array<std::int16_t, ring_map_columns * rows> ring_map{};
    // The frame's column_heights, each row 161 entries from row 10 on. The
    // fast frame fills rows 10..50 only: the rows below 50 mirror those above.
    std::array<std::int16_t, height_columns * rows> frame_heights{};
    // The fast kernel's tables: the texture as bytes and the step from each
    // texel to the next (modulo 256), element (v - 10) * 181 + u.
    std::array<std::uint8_t, texture_columns * rows> texture_bytes{}, texture_steps{};
    int wave_phase = 0;
};

State state;

std::int16_t& texture(int u, int v) {
    return state.ripple_texture[static_cast<std::size_t>((v - first_row) * texture_columns + u)];
}

std::int16_t& ring_distance(int u, int v) {
    return state.ring_map[static_cast<std::size_t>((v - first_row) * ring_map_columns + u - first_height_column)];
}

std::int16_t* heights_of_row(int v) {
    return &state.frame_heights[static_cast<std::size_t>((v - first_row) * height_columns)];
}

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i < 256; ++i)
        for (int component = 0; component < 3; ++component) dac_write(i / 4);
}

void show_title() {
    enter_graphics_mode();
    clear_screen();
    write_palette();
    load_picture("angels.PKQ");
    for (int v = first_row; v <= last_row; ++v)
        for (int u = 0; u < texture_columns; ++u) texture(u, v) = wrap16(rounded(get_pixel(u, v) / 2.0 + 64));
    print_at(15, 1, 200, "What a girls... don't you think?");
    // 50 characters: the last ten, "present XD", continue on row 18.
    print_at(17, 1, 200, "I would like one of these as Christmas  present XD");
    print_at(20, 1, 200, "MoRiX");
    print_at(23, 1, 100, "Press a key...");
    wait_key();
    clear_screen();
}

// The sample of texture column u in row v for the slope s: the texel moved
// by slope_shift_table(s), brightened by half_table(s), at most 255.
int sample(int u, int v, int s) {
    return std::min(texture(u - 3 + state.slope_shift_table(s), v) + state.half_table(s), 255);
}

}  // namespace

void build_tables() {
    for (int i = -500; i <= 500; ++i) state.slope_shift_table(i) = wrap16(rounded(i / 24.0));
    for (int i = -511; i <= 511; ++i) state.half_table(i) = wrap16(rounded(i / 2.0));
    for (int i = -180; i <= 180; ++i) state.square_table(i) = wrap16(i * i);
    for (int i = 0; i <= 16000; ++i) state.ring_table(i) = wrap16(rounded(10 * std::sqrt(i)));
    for (int i = 0; i <= 16000; ++i) state.wave_table(i) = wrap16(rounded(300 * std::sin(i / 50.0) + 300));
    for (int v = first_row; v <= last_row; ++v)
        for (int u = first_height_column; u <= centre_column; ++u)
            ring_distance(u, v) =
                state.ring_table(state.square_table(centre_column - u) + state.square_table(centre_row - v));
    for (int v = first_row; v <= last_row; ++v)
        for (int u = 0; u < texture_columns; ++u) {
            const std::size_t i = static_cast<std::size_t>((v - first_row) * texture_columns + u);
            state.texture_bytes[i] = static_cast<std::uint8_t>(texture(u, v));
            if (u + 1 < texture_columns)
                state.texture_steps[i] = static_cast<std::uint8_t>(texture(u + 1, v) - texture(u, v));
        }
    state.wave_phase = start_phase;
}

void start_up() {
    reset_state(state);
    show_title();
    build_tables();
}

int next_phase(int phase) {
    phase -= phase_step;
    return phase < 0 ? phase + phase_wrap : phase;  // first at the 1,430th frame: 4 - 7 = -3 becomes 13820
}

void compose_row(int v, std::span<const std::int16_t, height_columns> column_heights,
                 std::span<std::int16_t, 320> upper_row) {
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v);
    std::uint8_t* lower = upper + screen_width;
    int prev = 0;
    for (int u = first_sample_column; u <= last_sample_column; ++u) {
        const int e = 2 * u, o = 2 * u + 1;
        const int s = column_heights[u] - column_heights[u + 1];
        const int cur = sample(u, v, s);
        const int m = state.half_table(prev + cur);
        upper[e] = static_cast<std::uint8_t>(state.half_table(upper_row[e] + m));
        upper[o] = static_cast<std::uint8_t>(state.half_table(upper_row[o] + cur));
        upper_row[e] = static_cast<std::int16_t>(m);
        upper_row[o] = static_cast<std::int16_t>(cur);
        lower[e] = static_cast<std::uint8_t>(m);
        lower[o] = static_cast<std::uint8_t>(cur);
        prev = cur;
    }
}

namespace {

void draw_waves_plain(int phase) {
    std::array<std::int16_t, 320> upper_row{};
    for (int v = first_row; v <= last_row; ++v) {
        std::int16_t* column_heights = heights_of_row(v);
        const int q = state.square_table(centre_row - v);
        for (int u = first_height_column; u <= last_height_column; ++u)
            column_heights[u] = state.wave_table(state.ring_table(state.square_table(centre_column - u) + q) + phase);
        compose_row(v, std::span<const std::int16_t, height_columns>(column_heights, height_columns), upper_row);
    }
}

// The last sample of row v, u = 143, after the fast kernel has drawn the
// others (a whole vector would draw past column 287): from its slope and its
// left neighbour, and the lower row above it at screen columns 286 and 287,
// as the screen holds them.
void last_block(int v) {
    constexpr int u = last_sample_column;
    const std::int16_t* heights = heights_of_row(std::min(v, 2 * centre_row - v));
    std::uint8_t* upper = frame_buffer + screen_width * (2 * v);
    std::uint8_t* lower = upper + screen_width;
    const int cur = sample(u, v, heights[u] - heights[u + 1]);
    const int below[2] = {state.half_table(lower[2 * u - 1] + cur), cur};
    for (int k = 0; k < 2; ++k) {
        const int above = v == first_row ? 0 : upper[2 * u + k - screen_width];
        upper[2 * u + k] = static_cast<std::uint8_t>(state.half_table(above + below[k]));
        lower[2 * u + k] = static_cast<std::uint8_t>(below[k]);
    }
}

}  // namespace

bool available(Path path) { return lanes::available(path); }

void draw_waves(Path path, int phase) {
    if (path == Path::plain) return draw_waves_plain(phase);
    draw_waves_lanes(path,
                     {state.ring_map.data(), state.wave_table.values.data(), state.frame_heights.data(),
                      state.texture_bytes.data(), state.texture_steps.data()},
                     phase);
    for (int v = first_row; v <= last_row; ++v) last_block(v);
}

void draw_waves(int phase) { draw_waves(lanes::fastest<Path>(), phase); }

void frame() {
    draw_waves(state.wave_phase);
    state.wave_phase = next_phase(state.wave_phase);
}

std::int16_t ripple_texture(int u, int v) { return texture(u, v); }
std::int16_t slope_shift_table(int i) { return state.slope_shift_table(i); }
std::int16_t half_table(int i) { return state.half_table(i); }
std::int16_t ring_table(int i) { return state.ring_table(i); }
std::span<const std::int16_t> wave_table() { return state.wave_table.values; }
int wave_phase() { return state.wave_phase; }
std::int16_t height(int u, int v) { return heights_of_row(std::min(v, 2 * centre_row - v))[u]; }
int slope(int u, int v) { return height(u, v) - height(u + 1, v); }

}  // namespace ripple

void run_ripple() {
    ripple::start_up();
    frames_until_key(ripple::frame);
    end_program();
}
