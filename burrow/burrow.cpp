// The tunnel: the start-up builds the shade table, the texture tile from
// "ANGELS.PKQ" and the geometry of one quarter of the view; each frame scrolls
// two offsets, composes the quarter by table lookups and shows it four times.
#include "burrow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display.h"
#include "host_services.h"
#include "picture.h"

namespace burrow {

namespace {

// Single-precision constants, used in double expressions.
constexpr double eye_distance = 150;        // E
constexpr double radius_squared = 35000;    // W
constexpr double brightness = 5500;         // K
constexpr double angle_scale = 114.5913f;   // S
constexpr double turn_degrees = 720;
constexpr double full_turn = 6.283184f;

constexpr int tile_left = 30;
constexpr int tile_right = tile_left + tile - 1;  // texture column u shows picture column 119 - u

float stored(double value) { return static_cast<float>(value); }

bool cell_computed(const Tunnel& tunnel, int u, int v) {
    return tunnel.every_cell || u >= hidden || v >= hidden;
}

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i < 192; ++i) dac_write(i / 3);  // 0..63: grey levels
    for (int i = 0; i < 192; ++i) dac_write(63);     // 64..127: white
}

void build_shade_lut() {
    for (int v = 1; v < lut_side; ++v)
        for (int u = 0; u < lut_side; ++u)
            state.shade_lut[v * lut_side + u] =
                static_cast<std::uint8_t>(std::nearbyint(u * v / 64.0));
}

void read_texture() {
    load_picture("ANGELS.PKQ");
    for (int v = 0; v < tile; ++v)
        for (int u = 0; u < tile; ++u) {
            auto t = static_cast<std::uint8_t>(get_pixel(tile_right - u, v) / 4);
            for (int copy_v : {v, v + tile})
                for (int copy_u : {u, u + tile}) state.tunnel_texture[copy_v * texture_side + copy_u] = t;
        }
    clear_screen();
}

void build_geometry() {
    for (int v = 0; v < quarter; ++v)
        for (int u = 0; u < quarter; ++u) {
            if (!cell_computed(state.tunnel, u, v)) continue;
            const Cell cell = cell_geometry(state.tunnel, u, v);
            const int k = v * quarter + u;
            state.depth_table[k] = static_cast<std::uint8_t>(cell.depth);
            state.angle_table[k] = static_cast<std::uint8_t>(cell.angle);
            state.shade_table[k] = static_cast<std::uint8_t>(cell.shade);
            state.texel_index[k] = static_cast<std::uint16_t>(cell.angle * texture_side + cell.depth);
            state.shade_row[k] = static_cast<std::uint16_t>(cell.shade * lut_side);
        }
}

}  // namespace

State state;

Cell cell_geometry(const Tunnel& tunnel, int u, int v) {
    const float x = stored(u - 159.5);
    const float y = stored(v - 159.5);
    const double xx = static_cast<double>(x) * x;
    const double yy = static_cast<double>(y) * y;
    const float len = stored(std::sqrt(xx + yy + eye_distance * eye_distance));
    const float dx = stored(x / static_cast<double>(len));
    const float dy = stored(y / static_cast<double>(len));
    const float dz = stored((tunnel.ray_away ? -eye_distance : eye_distance) / len);
    const double ddx = dx, ddy = dy, ddz = dz;
    const float a = tunnel.a_from_direction ? stored(ddx * ddx + ddy * ddy) : stored(1 - ddz * ddz);
    const float b = stored((x * ddx + y * ddy) * 2);
    const float c = stored(xx + (yy - radius_squared));
    const double da = a, db = b, dc = c;
    const float t = stored((-db + std::sqrt(db * db - 4 * da * dc)) / (da * 2));

    Cell cell{};
    cell.t = t;
    const long n = static_cast<long>(std::nearbyint(ddz * t));
    cell.depth = static_cast<int>(std::labs(n) % tile);

    const double turn = std::atan(static_cast<double>(y) / x);
    const double scaled = tunnel.angle_scale_split ? turn * turn_degrees / full_turn : turn * angle_scale;
    cell.angle = static_cast<int>(static_cast<long>(std::nearbyint(scaled)) % tile);

    const double s = tunnel.shade_unrounded ? brightness / t + 1 : static_cast<double>(stored(brightness / t + 1));
    cell.shade = (s >= 0 && s <= 63) ? static_cast<int>(std::nearbyint(s)) : 63;
    return cell;
}

void start_up(const Tunnel& tunnel) {
    state = State{};
    state.tunnel = tunnel;
    enter_graphics_mode();
    clear_screen();
    write_palette();
    build_shade_lut();
    read_texture();
    build_geometry();
}

void advance_offsets() {
    int angle = state.angle_offset + 1;
    int depth = state.depth_offset + state.tunnel.depth_step;
    if (angle >= tile) angle -= tile;
    if (depth >= tile) depth -= tile;
    state.angle_offset = static_cast<std::int16_t>(angle);
    state.depth_offset = static_cast<std::int16_t>(depth);
}

void compose() {
    const std::uint8_t* texture = state.tunnel_texture.data() + state.angle_offset * texture_side + state.depth_offset;
    const std::uint8_t* lut = state.shade_lut.data();
    const std::uint16_t* texel = state.texel_index.data();
    const std::uint16_t* shade = state.shade_row.data();
    std::uint8_t* out = state.quadrant_frame.data();
    std::uint8_t* turned = state.quadrant_turned.data();
    for (int v = 0; v < quarter; ++v) {
        // Rows 0..59 start at column 60 unless every cell is composed.
        const int first_column = cell_computed(state.tunnel, 0, v) ? 0 : hidden;
        for (int u = first_column; u < quarter; ++u) {
            const int k = v * quarter + u;
            const std::uint8_t value = lut[shade[k] + texture[texel[k]]];
            out[k] = value;
            turned[u * quarter + v] = value;
        }
    }
}

void show() {
    const std::uint8_t* q = state.quadrant_frame.data();
    const std::uint8_t* turned = state.quadrant_turned.data();
    for (int y = 0; y < 100; ++y) {
        std::uint8_t* row = frame_buffer + y * screen_width;
        // Upper left: the quarter as computed, rows 60..159.
        std::memcpy(row, q + (y + hidden) * quarter, quarter);
        // Upper right: quadrant_frame(y + 60, 319 - x), a column read upward.
        const std::uint8_t* column = turned + (y + hidden) * quarter;
        for (int x = 0; x < quarter; ++x) row[quarter + x] = column[quarter - 1 - x];
    }
    for (int y = 100; y < screen_height; ++y) {
        std::uint8_t* row = frame_buffer + y * screen_width;
        // Lower left: quadrant_frame(259 - y, x), a column read downward.
        std::memcpy(row, turned + (259 - y) * quarter, quarter);
        // Lower right: quadrant_frame(319 - x, 259 - y), a row read backward.
        const std::uint8_t* source = q + (259 - y) * quarter;
        for (int x = 0; x < quarter; ++x) row[quarter + x] = source[quarter - 1 - x];
    }
}

void frame() {
    state.frame_count = static_cast<float>(state.frame_count + 1.0);
    advance_offsets();
    compose();
    show();
}

void finish() {
    print_at(1, 1, 63, state.frame_count);
    wait_key();
    end_program();
}

namespace {

void run(const Tunnel& tunnel) {
    start_up(tunnel);
    while (poll_key().empty()) frame();
    finish();
}

}  // namespace

}  // namespace burrow

void run_burrow_a() { burrow::run(burrow::burrow_a); }
void run_burrow_b() { burrow::run(burrow::burrow_b); }
