// barrel_c. Start-up shows both map files on the screen with put_pixel and
// reads them back. Each frame draws every texture row from the bottom up, in
// four quarters from the silhouettes, each sample a 4x4 square of its grey
// level; later squares cover earlier ones.
#include "barrel_c.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display.h"
#include "host_services.h"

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
constexpr int first_copied_row = 20;
constexpr int last_copied_row = 180;
constexpr int copied_columns = 128;

void reset_state() {
    state.texture_map.fill(0);
    state.radius_map.fill(0);
    state.wrap_table.fill(0);
    state.cosine_table.fill(0);
    state.sine_table.fill(0);
    state.work_image.fill(0);
    state.rotation = 0;
    state.tilt_phase = 0;
    state.tilt = 0;
}

void show_on_screen(const char* name, int rows) {
    barrel::show_raw_file(name, rows, [](int u, int r, int b) { put_pixel(u, r, b); });
}

// A 4x4 square of grey level g with its top-left corner at (column, row).
// Rows outside the image (above row 0 when a far sample rises that high) are
// left out; columns always fall inside.
void square(int column, int row, std::int16_t g) {
    const std::int16_t line[4] = {g, g, g, g};
    if (row >= 0 && row + 3 < image_height) {
        std::int16_t* cell = &work_image(column, row);
        for (int y = 0; y < 4; ++y) std::memcpy(cell + y * image_width, line, sizeof line);
        return;
    }
    const int top = std::max(row, 0);
    const int bottom = std::min(row + 3, image_height - 1);
    for (int y = top; y <= bottom; ++y) std::memcpy(&work_image(column, y), line, sizeof line);
}

}  // namespace

State state;

void start_up() {
    enter_graphics_mode();
    clear_screen();
    dac_write_index(0);
    for (int i = 0; i < 256; ++i)
        for (int component = 0; component < 3; ++component) dac_write(i / 4);
    reset_state();

    show_on_screen("DIST3.RAW", texture_file_rows);
    for (int y = 0; y < texture_rows; ++y)
        for (int u = 0; u < barrel::angle_columns; ++u)
            texture_map(u, y) = static_cast<std::int16_t>(std::nearbyint(get_pixel(u, y) / grey_scale + 1));

    show_on_screen("DIST2.RAW", texture_rows);
    for (int y = 0; y < texture_rows; ++y)
        for (int u = 0; u < barrel::angle_columns; ++u) {
            auto r = static_cast<int>(std::nearbyint(get_pixel(u, y) / radius_scale));
            radius_map(u, y) = static_cast<std::int16_t>(std::min(r, max_radius));
        }
    clear_screen();

    barrel::fill_wrap_table(state.wrap_table);
    for (int a = 0; a < cosine_angles; ++a)
        for (int r = 0; r < cosine_radii; ++r)
            cosine_table(a, r) = static_cast<std::int16_t>(
                std::nearbyint(std::cos(a * full_turn / 256 + half_turn) * r));
    state.rotation = 0;
    for (int i = 0; i < 64; ++i)
        state.sine_table[i] = static_cast<std::int16_t>(std::nearbyint(std::sin(i * sine_step) * 100));
}

void draw_frame() {
    state.work_image.fill(0);
    state.tilt_phase = static_cast<float>(state.tilt_phase + tilt_step);
    state.tilt = static_cast<std::int16_t>(
        std::nearbyint(std::sin(static_cast<double>(state.tilt_phase)) * 25 + 30));

    const int depth_to_height = state.sine_table[state.tilt];
    const int height_scale = state.sine_table[63 - state.tilt];
    const int rotation = state.rotation;
    const auto& wrap = state.wrap_table;
    // (e * sine_table(tilt)) / 100 for every e = -63..63, worked out once a frame.
    std::array<int, 2 * cosine_radii - 1> lift{};
    for (int e = -(cosine_radii - 1); e < cosine_radii; ++e)
        lift[e + cosine_radii - 1] = (e * depth_to_height) / 100;

    for (int y = texture_rows - 1; y >= 0; --y) {
        const int v = ((y - 50) * height_scale) / 100;
        const std::int16_t* radius_row = &radius_map(0, y);
        const std::int16_t* texture_row = &texture_map(0, y);
        // One sample at angle index q; `h_sign`/`e_sign` and the two angles
        // pick the quarter's h and e from cosine_table.
        auto sample = [&](int q, int h_angle, int h_sign, int e_angle, int e_sign) {
            const int u = wrap[rotation + q];
            const std::int16_t* cosine = &cosine_table(0, radius_row[u]);
            const int h = h_sign * cosine[h_angle];
            const int d = lift[e_sign * cosine[e_angle] + cosine_radii - 1];
            square(square_left + h, v + d + square_top, texture_row[u]);
        };
        for (int x = 63; x >= 0; --x) sample(x + 192, x + 64, -1, x, 1);    // left, far
        for (int x = 0; x <= 63; ++x) sample(x, x, 1, x + 64, 1);           // left, near
        for (int x = 64; x <= 127; ++x) sample(x + 64, x + 64, 1, x, -1);   // right, far
        for (int x = 127; x >= 64; --x) sample(x, x, 1, x + 64, 1);         // right, near
    }

    for (int row = first_copied_row; row <= last_copied_row; ++row) {
        const std::int16_t* in = &work_image(0, row);
        std::uint8_t* out = frame_buffer + screen_width * row;
        for (int column = 0; column < copied_columns; ++column)
            out[column] = static_cast<std::uint8_t>(4 * in[column]);
    }

    state.rotation = static_cast<std::int16_t>(rotation + 1 == 256 ? 0 : rotation + 1);
}

}  // namespace barrel_c

void run_barrel_c() {
    barrel_c::start_up();
    while (poll_key().empty()) barrel_c::draw_frame();
    end_program();
}
