// scanfield: two hot spots stamp a cross pattern into a heat field that is
// enlarged from its centre, cooled and blurred every frame, so the heat
// streams outward and fades through white, yellow and red to black.
#include "scanfield.h"

#include <cmath>
#include <cstring>

#include "display.h"
#include "host_services.h"
#include "lanes.h"
#include "numbers.h"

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

constexpr int palette_entries = 193;  // written from entry 1
constexpr int mean_entries = 768;

struct State {
    Field heat_field{};
    Field zoom_field{};
    std::array<std::int16_t, field_width> zoom_column_table{};
    std::array<std::int16_t, field_height> zoom_row_table{};
    std::array<std::int16_t, mean_entries> mean_table{};
    std::array<std::uint8_t, palette_entries * 3> palette{};
    // The enlargement as byte shuffles, 8 cells a group: group g's cells come
    // from the 8 starting at zoom_column_table[8g], element 2x, 2x + 1 the
    // bytes of cell x's source among them. Made at start-up where they fit.
    std::array<std::uint8_t, 2 * field_width> zoom_shuffles{};
    bool zoom_shuffles_fit = false;
    float spot_phase = 0;
    float start_time = 0;
    float counted_frames = 0;
    float delay_count = 0;
    float frame_rate = 0;
};

State state;

// Three ramps: red, then green over full red, then blue over yellow.
void build_palette() {
    std::uint8_t* out = state.palette.data();
    auto entry = [&](double red, double green, double blue) {
        for (double c : {red, green, blue}) *out++ = static_cast<std::uint8_t>(rounded(c));
    };
    for (int i = 0; i <= 30; ++i) entry(i * 7 / 5.0, 0, 0);
    for (int i = 0; i <= 40; ++i) entry(60, i * 6 / 5.0, 0);
    for (int i = 0; i <= 120; ++i) entry(60, 60, i * 3 / 5.0);
}

void write_palette() {
    dac_write_index(1);
    for (std::uint8_t c : state.palette) dac_write(c);  // blue 64..72 keeps its low six bits
}

void stamp(double row_centre, double column_centre, int i, int j) {
    const auto row = static_cast<int>(rounded(row_centre + i));
    const auto column = static_cast<int>(rounded(column_centre + j));
    const double square = static_cast<double>(i * j) * (i * j);
    std::int16_t& cell = state.heat_field[row * field_width + column];
    cell = wrap16(rounded(cell + 16 - square / 16));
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

void build_zoom_shuffles() {
    bool fit = true;
    for (int first = 0; first < field_width; first += 8) {
        const int from = state.zoom_column_table[first];
        fit = fit && from >= 0 && from + 8 <= field_width;
        for (int x = first; x < first + 8; ++x) {
            const int at = state.zoom_column_table[x] - from;
            fit = fit && at >= 0 && at < 8;
            state.zoom_shuffles[2 * x] = static_cast<std::uint8_t>(2 * at);
            state.zoom_shuffles[2 * x + 1] = static_cast<std::uint8_t>(2 * at + 1);
        }
    }
    state.zoom_shuffles_fit = fit;
}

void pace() {
    if (static_cast<double>(timer_seconds()) - state.start_time <= 0) return;
    state.counted_frames = stored(state.counted_frames + 1.0);
    state.frame_rate = stored(state.counted_frames / (static_cast<double>(timer_seconds()) - state.start_time));
    double miss = target_rate - state.frame_rate;
    if (state.frame_rate > target_rate) state.delay_count = stored(state.delay_count + miss * miss);
    if (state.frame_rate < target_rate) state.delay_count = stored(state.delay_count - miss * miss);
}

}  // namespace

void start_up() {
    reset_state(state);
    enter_graphics_mode();
    crtc_write(9, 3);  // each memory row four scan lines tall: rows 0..99 fill the screen
    build_palette();
    write_palette();
    clear_screen();
    for (int x = 0; x < field_width; ++x)
        state.zoom_column_table[x] = static_cast<std::int16_t>(std::floor(zoom_factor * x + 8));
    for (int y = 0; y < field_height; ++y)
        state.zoom_row_table[y] = static_cast<std::int16_t>(std::floor(zoom_factor * y + 5));
    for (int s = 0; s < mean_entries; ++s) state.mean_table[s] = wrap16(rounded(s / 3.0));
    build_zoom_shuffles();
    state.start_time = timer_seconds();
}

void stamp_spots() {
    state.spot_phase = stored(state.spot_phase + phase_step);
    const double phase = state.spot_phase;
    const float s1 = stored(15 * std::sin(phase));
    const float c1 = stored(15 * std::cos(phase / 1.5));
    const float s2 = stored(15 * std::sin(phase + half_turn));
    const float c2 = stored(15 * std::cos(phase * 1.5 + half_turn));
    for (int i = -stamp_reach; i <= stamp_reach; ++i)
        for (int j = -stamp_reach; j <= stamp_reach; ++j) {
            stamp(49.0 + c1, 79.0 + s1, i, j);
            stamp(49.0 + c2, 79.0 + s2, i, j);
        }
}

void enlarge_and_cool(Field& field) {
    for (int y = 0; y < field_height; ++y) {
        const std::int16_t* source = &field[state.zoom_row_table[y] * field_width];
        std::int16_t* zoomed = &state.zoom_field[y * field_width];
        for (int x = 0; x < field_width; ++x) zoomed[x] = source[state.zoom_column_table[x]];
    }
    for (std::size_t k = 0; k < field.size(); ++k) {
        std::int16_t z = state.zoom_field[k];
        field[k] = z > 3 ? static_cast<std::int16_t>(z - 3) : 0;
    }
}

namespace {

// In place, rows top down, each left to right: the right and lower
// neighbours are read before they change. Row 99 and column 159 stay.
void blur_plain(Field& field) {
    for (int y = 0; y < field_height - 1; ++y) {
        std::int16_t* row = &field[y * field_width];
        for (int x = 0; x < field_width - 1; ++x) {
            int sum = 0;
            for (Offset o : blur_stencil) sum += row[o.row * field_width + x + o.column];
            row[x] = state.mean_table[sum];
        }
    }
}

}  // namespace

bool available(Path path) { return lanes::available(path); }

void blur(Field& field, Path path) {
    if (path == Path::plain) return blur_plain(field);
    blur_lanes(field, path);
}

void show(const Field& field) {
    for (int y = 0; y < field_height; ++y) {
        const std::int16_t* row = &field[y * field_width];
        std::uint8_t* out = frame_buffer + y * screen_width;
        for (int x = 0; x < field_width; ++x) {
            auto shown = static_cast<std::uint8_t>(row[x]);
            out[2 * x] = shown;
            out[2 * x + 1] = shown;
        }
    }
}

void spread(Field& field, Path path) {
    if (path != Path::plain && state.zoom_shuffles_fit)
        return spread_lanes(field, state.zoom_field,
                            {state.zoom_row_table, state.zoom_column_table, state.zoom_shuffles}, path);
    enlarge_and_cool(field);
    blur_plain(field);
    show(field);
}

void draw(Path path) {
    stamp_spots();
    spread(state.heat_field, path);
}

void draw() { draw(lanes::fastest<Path>()); }

void frame() {
    draw();
    delay();
    pace();
}

Tables tables() {
    return {state.palette, state.zoom_column_table, state.zoom_row_table, state.mean_table, state.heat_field};
}

Pacing pacing() { return {state.counted_frames, state.delay_count, state.frame_rate}; }

namespace {

void finish() {
    double elapsed = static_cast<double>(timer_seconds()) - state.start_time;
    // No clock time at all (a key within the first tick): the rate shows as 0.
    state.frame_rate = elapsed == 0 ? 0.0f : stored(state.counted_frames / elapsed);
    print_at(1, 1, 63, state.frame_rate);
    wait_key();
    end_program();
}

}  // namespace

}  // namespace scanfield

void run_scanfield() {
    scanfield::start_up();
    frames_until_key(scanfield::frame);
    scanfield::finish();
}
