// scanfield: two hot spots stamp a cross pattern into a heat field that is
// enlarged from its centre, cooled and blurred every frame, so the heat
// streams outward and fades through white, yellow and red to black.
#include "scanfield.h"

#include <cmath>
#include <cstring>

#include "display.h"
#include "host_services.h"

namespace scanfield {

namespace {

// Single-precision constants, used in double expressions.
constexpr double zoom_factor = 0.9f;
constexpr double phase_step = 0.1f;
constexpr double half_turn = 3.14f;

constexpr int stamp_reach = 4;
constexpr double target_rate = 30;

// The delay loop counts a float, which stops advancing at 2^24: the loop ends
// there at the latest. Each pass does a little fixed work so that the delay
// needed for 30 frames a second stays far below that.
constexpr float delay_pass_limit = 16777216.0f;
constexpr int delay_pass_work = 64;

int16_t& heat(int column, int row) { return state.heat_field[row * field_width + column]; }

void write_palette() {
    dac_write_index(1);
    auto entry = [](double red, double green, double blue) {
        dac_write(static_cast<int>(std::nearbyint(red)));
        dac_write(static_cast<int>(std::nearbyint(green)));
        dac_write(static_cast<int>(std::nearbyint(blue)));  // 64..72 keep their low six bits
    };
    for (int i = 0; i <= 30; ++i) entry(i * 7 / 5.0, 0, 0);
    for (int i = 0; i <= 40; ++i) entry(60, i * 6 / 5.0, 0);
    for (int i = 0; i <= 120; ++i) entry(60, 60, i * 3 / 5.0);
}

void stamp(double row_centre, double column_centre, int i, int j) {
    int row = static_cast<int>(std::nearbyint(row_centre + i));
    int column = static_cast<int>(std::nearbyint(column_centre + j));
    double square = static_cast<double>(i * j) * (i * j);
    int16_t& cell = heat(column, row);
    cell = static_cast<int16_t>(std::nearbyint(cell + 16 - square / 16));
}

void delay() {
    const float limit = state.delay_count;
    volatile float pass = 0;
    while (pass <= limit && pass < delay_pass_limit) {
        volatile int work = 0;
        while (work < delay_pass_work) work = work + 1;
        pass = pass + 1;
    }
}

void pace() {
    if (static_cast<double>(timer_seconds()) - state.start_time <= 0) return;
    state.counted_frames = static_cast<float>(state.counted_frames + 1.0);
    state.frame_rate = static_cast<float>(
        state.counted_frames / (static_cast<double>(timer_seconds()) - state.start_time));
    double miss = target_rate - state.frame_rate;
    if (state.frame_rate > target_rate)
        state.delay_count = static_cast<float>(state.delay_count + miss * miss);
    if (state.frame_rate < target_rate)
        state.delay_count = static_cast<float>(state.delay_count - miss * miss);
}

}  // namespace

State state;

void start_up() {
    state = State{};
    enter_graphics_mode();
    crtc_write(9, 3);  // each memory row four scan lines tall: rows 0..99 fill the screen
    write_palette();
    clear_screen();
    for (int x = 0; x < field_width; ++x)
        state.zoom_column_table[x] = static_cast<int16_t>(std::floor(zoom_factor * x + 8));
    for (int y = 0; y < field_height; ++y)
        state.zoom_row_table[y] = static_cast<int16_t>(std::floor(zoom_factor * y + 5));
    for (int s = 0; s < 768; ++s)
        state.mean_table[s] = static_cast<int16_t>(std::nearbyint(s / 3.0));
    state.start_time = timer_seconds();
    state.counted_frames = 0;
    state.delay_count = 0;
}

void stamp_spots() {
    state.spot_phase = static_cast<float>(state.spot_phase + phase_step);
    const double phase = state.spot_phase;
    const float s1 = static_cast<float>(15 * std::sin(phase));
    const float c1 = static_cast<float>(15 * std::cos(phase / 1.5));
    const float s2 = static_cast<float>(15 * std::sin(phase + half_turn));
    const float c2 = static_cast<float>(15 * std::cos(phase * 1.5 + half_turn));
    for (int i = -stamp_reach; i <= stamp_reach; ++i)
        for (int j = -stamp_reach; j <= stamp_reach; ++j) {
            stamp(49.0 + c1, 79.0 + s1, i, j);
            stamp(49.0 + c2, 79.0 + s2, i, j);
        }
}

void enlarge_and_cool() {
    for (int y = 0; y < field_height; ++y) {
        const int16_t* source = &state.heat_field[state.zoom_row_table[y] * field_width];
        int16_t* zoomed = &state.zoom_field[y * field_width];
        for (int x = 0; x < field_width; ++x) zoomed[x] = source[state.zoom_column_table[x]];
    }
    for (std::size_t k = 0; k < state.heat_field.size(); ++k) {
        int16_t z = state.zoom_field[k];
        state.heat_field[k] = z > 3 ? static_cast<int16_t>(z - 3) : 0;
    }
}

void blur() {
    // In place: the right and lower neighbours are read before they change.
    for (int y = 0; y < field_height - 1; ++y) {
        int16_t* row = &state.heat_field[y * field_width];
        const int16_t* below = row + field_width;
        for (int x = 0; x < field_width - 1; ++x)
            row[x] = state.mean_table[row[x] + row[x + 1] + below[x]];
    }
}

void show() {
    for (int y = 0; y < field_height; ++y) {
        const int16_t* row = &state.heat_field[y * field_width];
        std::uint8_t* out = frame_buffer + y * screen_width;
        for (int x = 0; x < field_width; ++x) {
            auto shown = static_cast<std::uint8_t>(row[x]);
            out[2 * x] = shown;
            out[2 * x + 1] = shown;
        }
    }
}

void frame() {
    stamp_spots();
    enlarge_and_cool();
    blur();
    show();
    delay();
    pace();
}

void finish() {
    double elapsed = static_cast<double>(timer_seconds()) - state.start_time;
    // No clock time at all (a key within the first tick): the rate shows as 0.
    state.frame_rate = elapsed == 0 ? 0.0f : static_cast<float>(state.counted_frames / elapsed);
    print_at(1, 1, 63, state.frame_rate);
    wait_key();
    end_program();
}

}  // namespace scanfield

void run_scanfield() {
    scanfield::start_up();
    while (poll_key().empty()) scanfield::frame();
    scanfield::finish();
}
