// scanfield: a glowing 160x100 heat field, each memory row shown four scan
// lines tall, self-paced at 30 frames a second.
#pragma once

#include <array>
#include <cstdint>

namespace scanfield {

constexpr int field_width = 160;
constexpr int field_height = 100;

struct State {
    // Maps are indexed (column, row), column fastest: element r * 160 + c.
    std::array<std::int16_t, field_width * field_height> heat_field{};
    std::array<std::int16_t, field_width * field_height> zoom_field{};
    std::array<std::int16_t, field_width> zoom_column_table{};
    std::array<std::int16_t, field_height> zoom_row_table{};
    std::array<std::int16_t, 768> mean_table{};
    float spot_phase = 0;
    float start_time = 0;
    float counted_frames = 0;
    float delay_count = 0;
    float frame_rate = 0;
};

extern State state;

void start_up();
// One pass of the animation, in its steps.
void stamp_spots();       // advance spot_phase, stamp both spots
void enlarge_and_cool();  // zoom_field from heat_field, then back, 3 cooler
void blur();
void show();              // heat_field into memory rows 0..99, two pixels a cell
void frame();             // the steps above, then the delay and the pacing
void finish();  // the rate, the second key, the end

}  // namespace scanfield

void run_scanfield();
