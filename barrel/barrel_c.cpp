// barrel_c. Start-up shows both map files on the screen with put_pixel and
// reads them back. Each frame draws every texture row from the bottom up, in
// four quarters from the silhouettes, each sample a 4x4 square of its grey
// level; later squares cover earlier ones. The frame the program shows draws
// each square as one store (see "The same picture, as stamps").
#include "barrel_c.h"
#include "barrel_c_stamps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "display.h"
#include "host_services.h"
#include "lanes.h"
#include "numbers.h"

namespace barrel_c {

namespace {

// Single-precision constants, used in double expressions.
constexpr double full_turn = 6.283184f;
constexpr double half_turn = 3.141592f;
constexpr double sine_step = 0.02454375f;
constexpr double grey_scale = 4.1f;
constexpr double radius_scale = 1.4f;
constexpr double tilt_step = 0.3f;

constexpr int texture_file_rows = 128;  // rows 100..127 are shown, not used
constexpr int max_radius = 60;
constexpr int square_left = 63;         // image column of a square's left edge at h = 0
constexpr int square_top = 75;          // image row of its top edge at v + d = 0
constexpr int min_tilt = 5;  // tilt = round(sin(tilt_phase) * 25 + 30)
constexpr int tilts = 51;    // 5..55
constexpr int radii = 61;    // radius_map holds 0..60
constexpr int row_columns = 2 * barrel::angle_columns;
constexpr int places = barrel::angle_columns * radii;

struct State {
    // Two-dimensional tables T(i, j) hold element j * (range of i) + i.
    std::array<std::int16_t, barrel::angle_columns * texture_rows> texture_map{};
    std::array<std::int16_t, barrel::angle_columns * texture_rows> radius_map{};
    std::array<std::int16_t, cosine_angles * cosine_radii> cosine_table{};
    std::array<std::int16_t, 64> sine_table{};
    // work_image as the plain path draws it: grey levels 0..63 as bytes.
    std::array<std::uint8_t, image_stride * (image_margin + image_height)> work_image{};
    // Per texture row its radii and grey levels as bytes, columns 256..511
    // repeating 0..255 so that rotation + q needs no wrapping.
    std::array<std::uint8_t, texture_rows * row_columns> row_radius{};
    std::array<std::uint8_t, texture_rows * row_columns> row_grey{};
    std::int16_t rotation = 0;
    float tilt_phase = 0;
    std::int16_t tilt = 0;
    // For every angle index q and radius r, at element q * 61 + r: h plus
    // square_left, and the signed cosine that d scales by the tilt.
    std::array<std::int16_t, places> square_h{};
    std::array<std::int16_t, places> square_e{};
    std::array<bool, tilts> tilt_placed{};  // the tilt's part of square_offset is filled
    bool image_in_stamps = false;           // the last picture was drawn as stamps
};

State state;

// Where each square goes, for every tilt: element (tilt - 5) * 256 * 61 +
// q * 61 + r is the image offset of the square of angle index q at radius r
// from the top-left of its row's squares at d = 0: 63 + h + image_stride * d.
// A tilt's part is filled when a frame first takes that tilt (tilt_placed),
// so that start-up does not build and touch all 1.6 MB of it; it lies
// outside State, as every part is written before it is read.
std::array<std::int16_t, tilts * places> square_offset;

std::int16_t& texture_at(int u, int y) { return state.texture_map[y * barrel::angle_columns + u]; }
std::int16_t& radius_at(int u, int y) { return state.radius_map[y * barrel::angle_columns + u]; }
std::int16_t& cosine_at(int a, int r) { return state.cosine_table[r * cosine_angles + a]; }
std::uint8_t& image_at(int column, int row) { return state.work_image[(row + image_margin) * image_stride + column]; }

void show_on_screen(const char* name, int rows) {
    barrel::show_raw_file(name, rows, [](int u, int r, int b) { put_pixel(u, r, b); });
}

// The two cosine_table entries that give h and e for angle index q, and
// their signs, as the four quarters take them.
struct Placement {
    int h_angle, h_sign, e_angle, e_sign;
};
Placement placement(int q) {
    if (q < 128) return {q, 1, q + 64, 1};  // left and right near
    if (q < 192) return {q, 1, q - 64, -1}; // right far
    return {q - 128, -1, q - 192, 1};       // left far
}

void fill_square_places() {
    for (int q = 0; q < barrel::angle_columns; ++q) {
        const Placement p = placement(q);
        for (int r = 0; r < radii; ++r) {
            state.square_h[q * radii + r] = static_cast<std::int16_t>(square_left + p.h_sign * cosine_at(p.h_angle, r));
            state.square_e[q * radii + r] = static_cast<std::int16_t>(p.e_sign * cosine_at(p.e_angle, r));
        }
    }
}

// Fills the tilt's part of square_offset. Kept out of line, away from the
// frame's drawing.
[[gnu::noinline]] void place_tilt(int tilt) {
    std::int16_t* const offset = &square_offset[(tilt - min_tilt) * places];
    const int depth_to_height = state.sine_table[tilt];
    // |e| <= 63 and depth_to_height <= 100, so the product fits 16 bits and
    // the loop runs on 16-bit lanes.
    const std::int16_t scale = static_cast<std::int16_t>(depth_to_height);
    for (int i = 0; i < places; ++i) {
        const std::int16_t d = static_cast<std::int16_t>(static_cast<std::int16_t>(state.square_e[i] * scale) / 100);
        offset[i] = static_cast<std::int16_t>(state.square_h[i] + image_stride * d);
    }
    state.tilt_placed[tilt - min_tilt] = true;
}

void fill_rows() {
    for (int y = 0; y < texture_rows; ++y)
        for (int u = 0; u < row_columns; ++u) {
            state.row_radius[y * row_columns + u] = static_cast<std::uint8_t>(radius_at(u % barrel::angle_columns, y));
            state.row_grey[y * row_columns + u] = static_cast<std::uint8_t>(texture_at(u % barrel::angle_columns, y));
        }
}

// Draws the 64 samples of angle indices q = from, from + step, ... of one
// texture row, whose radii and grey levels start at angle column `rotation`
// in `radius` and `grey`. `rows` is the image address of the row's squares
// at d = 0, `offset` the tilt's square_offset.
template <int step>
inline void draw_samples(int from, const std::uint8_t* radius, const std::uint8_t* grey, std::uint8_t* rows,
                         const std::int16_t* offset) {
    const std::int16_t* const place = offset + from * radii;
#pragma GCC unroll 64
    for (int k = 0; k < 64; ++k) {
        const int q = from + step * k;
        std::uint8_t* cell = rows + place[step * k * radii + radius[q]];
        const std::uint32_t line = grey[q] * 0x01010101u;
        std::memcpy(cell, &line, 4);
        std::memcpy(cell + image_stride, &line, 4);
        std::memcpy(cell + 2 * image_stride, &line, 4);
        std::memcpy(cell + 3 * image_stride, &line, 4);
    }
}

// The tilt's part of square_offset, filled when first needed.
const std::int16_t* tilt_offsets(int tilt) {
    if (!state.tilt_placed[tilt - min_tilt]) place_tilt(tilt);
    return &square_offset[(tilt - min_tilt) * places];
}


}  // namespace

void start_up() {
    enter_graphics_mode();
    clear_screen();
    dac_write_index(0);
    for (int i = 0; i < 256; ++i)
        for (int component = 0; component < 3; ++component) dac_write(i / 4);
    reset_state(state);

    show_on_screen("DIST3.RAW", texture_file_rows);
    const auto grey = barrel::of_every_byte([](int p) { return rounded(p / grey_scale + 1); });
    for (int y = 0; y < texture_rows; ++y)
        for (int u = 0; u < barrel::angle_columns; ++u) texture_at(u, y) = wrap16(grey[get_pixel(u, y)]);

    show_on_screen("DIST2.RAW", texture_rows);
    const auto radius = barrel::of_every_byte([](int p) { return rounded(p / radius_scale); });
    for (int y = 0; y < texture_rows; ++y)
        for (int u = 0; u < barrel::angle_columns; ++u)
            radius_at(u, y) = wrap16(std::min(radius[get_pixel(u, y)], max_radius));
    clear_screen();

    barrel::fill_cosine_table(state.cosine_table.data(), cosine_angles, cosine_radii, full_turn, half_turn);
    state.rotation = 0;
    for (int i = 0; i < 64; ++i)
        state.sine_table[i] = wrap16(rounded(std::sin(i * sine_step) * 100));
    fill_square_places();
    fill_rows();
}

namespace {

// draw(y, top, radius, grey, offset) for every texture row y from the bottom
// up: `top` the image row of its squares' top edge at d = 0, radius and grey
// its radii and grey levels from angle column `rotation` on, offset the
// tilt's square_offset.
template <class Draw>
void for_each_texture_row(int rotation, int tilt, Draw draw) {
    const int height_scale = state.sine_table[63 - tilt];
    const std::int16_t* offset = tilt_offsets(tilt);
    for (int y = texture_rows - 1; y >= 0; --y) {
        const int v = ((y - 50) * height_scale) / 100;
        draw(y, v + square_top, &state.row_radius[y * row_columns + rotation], &state.row_grey[y * row_columns + rotation],
             offset);
    }
}

void draw_plain(int rotation, int tilt) {
    // Rows 0..199 are the image; the margin above it is never read.
    std::memset(&image_at(0, 0), 0, image_stride * image_height);
    for_each_texture_row(rotation, tilt, [](int, int top, const std::uint8_t* radius, const std::uint8_t* grey,
                                            const std::int16_t* offset) {
        std::uint8_t* rows = &image_at(0, top);
        draw_samples<-1>(255, radius, grey, rows, offset);  // left, far
        draw_samples<1>(0, radius, grey, rows, offset);     // left, near
        draw_samples<1>(128, radius, grey, rows, offset);   // right, far
        draw_samples<-1>(127, radius, grey, rows, offset);  // right, near
    });
    for (int row = first_copied_row; row <= last_copied_row; ++row) {
        const std::uint8_t* in = &image_at(0, row);
        std::uint8_t* out = frame_buffer + screen_width * row;
        for (int column = 0; column < copied_columns; ++column) out[column] = static_cast<std::uint8_t>(4 * in[column]);
    }
}

// ---- The same picture, as stamps (barrel_c_stamps.h), on a lanes path.
static_assert(stamps::places_per_angle == radii);

void draw_stamps(Path path, int rotation, int tilt) {
    stamps::clear();
    for_each_texture_row(rotation, tilt, [path](int y, int top, const std::uint8_t* radius, const std::uint8_t* grey,
                                                const std::int16_t* offset) {
        // The row's first sample comes after those of every row below it.
        const std::uint32_t first = stamps::order_bits(barrel::angle_columns * (texture_rows - 1 - y));
        stamps::stamp_row(path, radius, grey, stamps::row(top), offset, first);
    });
    stamps::show(path);
}

}  // namespace

bool available(Path path) { return lanes::available(path); }

void draw_picture(Path path, int rotation, int tilt) {
    if (path != Path::plain) {
        draw_stamps(path, rotation, tilt);
        state.image_in_stamps = true;
        return;
    }
    draw_plain(rotation, tilt);
    state.image_in_stamps = false;
}

void frame() {
    static const Path path = lanes::fastest<Path>();
    state.tilt_phase = stored(state.tilt_phase + tilt_step);
    state.tilt = wrap16(rounded(std::sin(static_cast<double>(state.tilt_phase)) * 25 + 30));
    draw_picture(path, state.rotation, state.tilt);
    state.rotation = wrap16(state.rotation + 1 == 256 ? 0 : state.rotation + 1);
}

std::span<const std::int16_t> texture_map() { return state.texture_map; }
std::span<const std::int16_t> radius_map() { return state.radius_map; }
std::span<const std::int16_t> cosine_table() { return state.cosine_table; }
std::span<const std::int16_t> sine_table() { return state.sine_table; }
int work_image(int column, int row) {
    return state.image_in_stamps ? stamps::grey_at(column, row) : image_at(column, row);
}
int rotation() { return state.rotation; }
int tilt() { return state.tilt; }
float tilt_phase() { return state.tilt_phase; }

}  // namespace barrel_c

void run_barrel_c() {
    barrel_c::start_up();
    frames_until_key(barrel_c::frame);
    end_program();
}
