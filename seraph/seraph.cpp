// seraph: the light of a lamp circling at height 47 over the relief of
// "ANGEL1.PKQ" falls on the colours of "seraph.PKQ". Light is computed once per
// 2x2 block; the block's other pixels average it with the left and upper
// neighbours. All frame arithmetic is signed 16-bit: products keep their low
// 16 bits, sums wrap, division truncates toward zero.
#include "seraph.h"

#include <array>
#include <cmath>

#include "display.h"
#include "host_services.h"
#include "lanes.h"
#include "numbers.h"
#include "picture.h"

namespace seraph {

namespace {

// The lamp turns by lamp_step a frame, at lamp_height over the relief; the
// relief normal is (-gx, -gy, normal_weight). light_factor sets the light
// directly under the lamp: falloff_table(-47) / 1.7, so that light times a
// colour div 39 is about 1.7 times the colour.
constexpr double lamp_step = 0.04f, light_factor = 1.7f;
constexpr int lamp_height = 47, normal_weight = 90;
constexpr int falloff_reach = 300;

struct State {
    // Two-dimensional tables are indexed (u, v), u fastest: element v * width + u.
    std::array<std::int16_t, relief_width * relief_height> relief_map{};
    std::array<std::int16_t, pairs_width * pairs_height> colour_pairs{};
    // falloff_table(i) for i = -300..300 is element i + 300.
    std::array<std::int16_t, 2 * falloff_reach + 1> falloff_table{};
    // shade_rows(u, v): v = 1 for the relief row being drawn, v = 0 for the
    // row drawn before it; element v * 320 + u.
    std::array<std::int16_t, 320 * 2> shade_rows{};
    float lamp_angle = 0;
    std::int16_t lamp_x = 0;
    std::int16_t lamp_y = 0;
    std::int16_t falloff_bias = 0;
    std::int16_t facing_bias = 0;
};

State state;

std::int16_t falloff(int i) { return state.falloff_table[static_cast<std::size_t>(i + falloff_reach)]; }
std::int16_t& shade(int u, int v) { return state.shade_rows[static_cast<std::size_t>(v * 320 + u)]; }
std::int16_t relief(int u, int v) { return state.relief_map[static_cast<std::size_t>(v * relief_width + u)]; }
std::int16_t pair(int u, int v) { return state.colour_pairs[static_cast<std::size_t>(v * pairs_width + u)]; }

void write_palette() {
    dac_write_index(0);
    auto entry = [](int red, int green, int blue) {
        dac_write(red);
        dac_write(green);
        dac_write(blue);
    };
    for (int i = 0; i < 64; ++i) entry(i, i / 2, i / 3);
    for (int i = 0; i < 64; ++i) entry(63, i / 2 + 31, 21);
    for (int i = 128; i < 256; ++i) entry(0, 0, 0);
}

}  // namespace

void start_up() {
    reset_state(state);
    enter_graphics_mode();
    clear_screen();
    write_palette();

    load_picture("ANGEL1.PKQ");
    for (int y = 0; y < relief_height; ++y)
        for (int x = 0; x < relief_width; ++x)
            state.relief_map[static_cast<std::size_t>(y * relief_width + x)] = frame_buffer[screen_width * y + x];

    // Loaded over the relief picture: bytes its image does not cover keep
    // what "ANGEL1.PKQ" put there.
    load_picture("seraph.PKQ");
    for (int y = 0; y < pairs_height; ++y)
        for (int x = 0; x < pairs_width; ++x) {
            const int p0 = frame_buffer[screen_width * y + 2 * x];
            const int p1 = frame_buffer[screen_width * y + 2 * x + 1];
            state.colour_pairs[static_cast<std::size_t>(y * pairs_width + x)] = wrap16(p0 / 4 + 64 * (p1 / 4));
        }
    clear_screen();

    for (int i = -falloff_reach; i <= falloff_reach; ++i)
        state.falloff_table[static_cast<std::size_t>(i + falloff_reach)] = wrap16(i * i / 20);
    state.falloff_bias = wrap16(rounded(falloff(-lamp_height) / light_factor));
    state.facing_bias = wrap16((-lamp_height) * (-normal_weight));
}

void move_lamp() {
    state.lamp_angle = stored(state.lamp_angle + lamp_step);
    const double angle = state.lamp_angle;
    state.lamp_x = wrap16(rounded(std::sin(angle) * 70 + 80));
    state.lamp_y = wrap16(rounded(std::cos(angle) * 40 + 50));
}

namespace {

void draw_relief_plain(int lamp_x, int lamp_y) {
    for (int y = 0; y < samples_y; ++y) {
        const int dy = y - lamp_y;
        for (int x = 0; x < samples_x; ++x) {
            const int dx = x - lamp_x, e = 2 * x + 2, o = 2 * x + 3;
            const int den = wrap16(falloff(dx) + falloff(dy) + state.falloff_bias);
            const int gx = wrap16(relief(x + 2, y) - relief(x, y));
            const int gy = wrap16(relief(x, y + 2) - relief(x, y));
            shade(e, 1) = wrap16(wrap16(wrap16(wrap16(dx * gx) + wrap16(dy * gy)) + state.facing_bias) / den);
            shade(o, 1) = wrap16(shade(e, 1) + shade(e - 2, 1));
            const int top = pair(x, 2 * y), bottom = pair(x, 2 * y + 1);
            std::uint8_t* row = frame_buffer + screen_width * (2 * y);
            row[e] = static_cast<std::uint8_t>(wrap16(wrap16(shade(o, 0) + shade(o, 1)) * even_colour(top)) / 156);
            row[o] = static_cast<std::uint8_t>(wrap16(wrap16(shade(e, 0) + shade(e, 1)) * odd_colour(top)) / 78);
            row[screen_width + o] = static_cast<std::uint8_t>(wrap16(shade(e, 1) * odd_colour(bottom)) / 39);
            row[screen_width + e] = static_cast<std::uint8_t>(wrap16(shade(o, 1) * even_colour(bottom)) / 78);
            shade(o, 0) = shade(o, 1);
            shade(e, 0) = shade(e, 1);
        }
    }
}

}  // namespace

bool available(Path path) { return lanes::available(path); }

void draw_relief(Path path, int lamp_x, int lamp_y) {
    if (path != Path::plain &&
        draw_relief_lanes(path, {state.relief_map, state.colour_pairs, state.shade_rows, state.falloff_bias,
                                 state.facing_bias},
                          lamp_x, lamp_y))
        return;
    draw_relief_plain(lamp_x, lamp_y);
}

void draw_relief(int lamp_x, int lamp_y) { draw_relief(lanes::fastest<Path>(), lamp_x, lamp_y); }

void frame() {
    move_lamp();
    draw_relief(state.lamp_x, state.lamp_y);
}

std::span<const std::int16_t> relief_map() { return state.relief_map; }
std::span<const std::int16_t> colour_pairs() { return state.colour_pairs; }
std::int16_t falloff_table(int i) { return falloff(i); }
Lamp lamp() { return {state.lamp_angle, state.lamp_x, state.lamp_y}; }
std::span<const std::int16_t, 640> shade_rows() { return state.shade_rows; }

}  // namespace seraph

void run_seraph() {
    seraph::start_up();
    frames_until_key(seraph::frame);
    end_program();
}
