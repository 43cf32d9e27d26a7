// scanfield: tables, palette, the first frame's stamps, the field's steps (the
// blur and all that follows the stamps on every path) and the run from start
// to the second key.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "display.h"
#include "host/machine.h"
#include "scanfield.h"
#include "paths_check.h"
#include "test_support.h"

namespace {

using Colour = std::array<std::uint8_t, 3>;

std::int16_t heat(int column, int row) { return scanfield::tables().heat_field[row * 160 + column]; }

TEST(ScanfieldStartUp, TablesHoldTheirCheckValues) {
    scanfield::start_up();
    const scanfield::Tables tables = scanfield::tables();
    const std::int16_t* zoom_column_table = tables.zoom_column.data();
    const std::int16_t* zoom_row_table = tables.zoom_row.data();
    const std::int16_t* mean_table = tables.mean.data();
    struct Case {
        const std::int16_t* table;
        int index, value;
    } cases[] = {
        {zoom_column_table, 0, 8},   {zoom_column_table, 1, 8},
        {zoom_column_table, 2, 9},   {zoom_column_table, 10, 16},
        {zoom_column_table, 11, 17}, {zoom_column_table, 159, 151},
        {zoom_row_table, 0, 5},      {zoom_row_table, 10, 13},
        {zoom_row_table, 99, 94},    {mean_table, 1, 0},
        {mean_table, 2, 1},          {mean_table, 4, 1},
        {mean_table, 5, 2},          {mean_table, 766, 255},
        {mean_table, 767, 256},      {mean_table, 7, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.table[c.index], c.value) << "index " << c.index;
    EXPECT_EQ(machine::lines_per_row(), 4);  // the scan-line register write
}

TEST(ScanfieldStartUp, PaletteRampsFromColourOneAndBlueKeepsItsLowSixBits) {
    scanfield::start_up();
    const Palette& dac = machine::dac();
    struct Case {
        int entry;
        Colour colour;
    } cases[] = {
        {1, {0, 0, 0}},     {2, {1, 0, 0}},    {31, {42, 0, 0}},   {32, {60, 0, 0}},
        {72, {60, 48, 0}},  {73, {60, 60, 0}}, {74, {60, 60, 1}},  {178, {60, 60, 63}},
        {179, {60, 60, 0}}, {193, {60, 60, 8}}, {63, {60, 37, 0}}, {188, {60, 60, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(dac[c.entry], c.colour) << "entry " << c.entry;
    // Entry 0 and 194..255 keep the mode's defaults.
    for (int entry : {0, 194, 200, 255}) EXPECT_EQ(dac[entry], machine::default_palette()[entry]);
}

TEST(ScanfieldFrame, FirstFrameStampsBothSpotsWithTheCrossIncrements) {
    scanfield::start_up();
    scanfield::stamp_spots();
    const int increments[9][9] = {
        {0, 7, 12, 15, 16, 15, 12, 7, 0},       {7, 11, 14, 15, 16, 15, 14, 11, 7},
        {12, 14, 15, 16, 16, 16, 15, 14, 12},   {15, 15, 16, 16, 16, 16, 16, 15, 15},
        {16, 16, 16, 16, 16, 16, 16, 16, 16},   {15, 15, 16, 16, 16, 16, 16, 15, 15},
        {12, 14, 15, 16, 16, 16, 15, 14, 12},   {7, 11, 14, 15, 16, 15, 14, 11, 7},
        {0, 7, 12, 15, 16, 15, 12, 7, 0}};
    long total = 0;
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 160; ++c) total += heat(c, r);
    long expected_total = 0;
    for (auto [column, row] : {std::pair{80, 64}, std::pair{78, 34}})
        for (int i = -4; i <= 4; ++i)
            for (int j = -4; j <= 4; ++j) {
                EXPECT_EQ(heat(column + j, row + i), increments[i + 4][j + 4])
                    << "spot (" << column << ", " << row << ") i " << i << " j " << j;
                expected_total += increments[i + 4][j + 4];
            }
    EXPECT_EQ(total, expected_total);  // nothing stamped elsewhere
}

TEST(ScanfieldFrame, EnlargementCoolsByThreeAndClearsCellsOfThreeOrLess) {
    scanfield::start_up();
    scanfield::Field field;
    for (int column = 0; column < 160; ++column)
        for (int row = 0; row < 100; ++row) field[row * 160 + column] = static_cast<std::int16_t>(column % 7);
    scanfield::enlarge_and_cool(field);
    for (int x : {0, 1, 2, 10, 80, 159}) {
        int source = scanfield::tables().zoom_column[x] % 7;
        EXPECT_EQ(field[50 * 160 + x], source > 3 ? source - 3 : 0) << "column " << x;
    }
}

// The blur against a step-by-step reference, on every path: noisy fields with
// sums over the mean table's whole range, and the fields of 20,000 frames of
// the program (where a lanes path's multiply and shift must give the
// table's mean for every sum that occurs).
TEST(ScanfieldFrame, BlurReadsRightAndLowerNeighboursBeforeTheyChangeOnEveryPath) {
    scanfield::start_up();
    const auto mean = scanfield::tables().mean;
    auto reference = [&](const scanfield::Field& before) {
        scanfield::Field after = before;
        for (int y = 0; y < 99; ++y)
            for (int x = 0; x < 159; ++x)
                after[y * 160 + x] = mean[before[y * 160 + x] + before[y * 160 + x + 1] + before[(y + 1) * 160 + x]];
        return after;
    };
    auto check = [&](const scanfield::Field& before, const char* what) {
        const scanfield::Field want = reference(before);
        for (const auto& [path, path_name] : scanfield::paths) {
            if (!scanfield::available(path)) continue;
            scanfield::Field field = before;
            scanfield::blur(field, path);
            auto [got, expected] = std::mismatch(field.begin(), field.end(), want.begin());
            ASSERT_TRUE(got == field.end()) << path_name << ", " << what << ": cell (" << (got - field.begin()) % 160
                                            << ", " << (got - field.begin()) / 160 << ")";
        }
    };
    std::mt19937 random(7);
    for (int top : {190, 256}) {
        scanfield::Field noise;
        for (auto& cell : noise) cell = static_cast<std::int16_t>(random() % top);
        check(noise, top == 190 ? "noise below 190" : "noise below 256");
        if (HasFailure()) return;
    }
    // The program's field after each of 20,000 frames, enlarged and cooled
    // once more: what a blur meets.
    scanfield::start_up();
    scanfield::Field field{};
    for (int n = 1; n <= 20000; ++n) {
        scanfield::draw();
        const auto view = scanfield::tables().heat_field;
        std::copy(view.begin(), view.end(), field.begin());
        scanfield::enlarge_and_cool(field);
        check(field, "a frame's field");
        if (HasFailure()) return;
    }
}

TEST(ScanfieldFrame, ShowsEachCellAsTwoPixelsInTheFirstHundredRows) {
    scanfield::start_up();
    scanfield::Field field{};
    field[5 * 160 + 7] = 300;  // shown as its low eight bits
    std::fill(frame_buffer + 100 * 320, frame_buffer + frame_bytes, 9);
    scanfield::show(field);
    EXPECT_EQ(frame_buffer[5 * 320 + 14], 44);
    EXPECT_EQ(frame_buffer[5 * 320 + 15], 44);
    EXPECT_EQ(frame_buffer[5 * 320 + 16], 0);
    EXPECT_EQ(frame_buffer[100 * 320], 9);  // rows 100..199 untouched
}

// What follows the stamps, enlarged, cooled, blurred and shown, on both
// paths over a screen of 0xEE: the same cells and the same whole screen. The
// fields: noise down to -32768 (cooled by a subtraction that must hold there)
// and up to 258 (the mean table's top after cooling), cells around the
// cooling edge of 3, one hot cell on the last column and row (copied, not
// blurred), and the program's field after each of 20,000 frames.
TEST(ScanfieldFrame, SpreadGivesTheSameCellsAndScreenOnEveryPath) {
    scanfield::start_up();
    // The cells, then the screen's pixels.
    auto check = [&](const scanfield::Field& before, const std::string& what) {
        auto spread = [&](scanfield::Path path) {
            scanfield::Field field = before;
            std::fill_n(frame_buffer, frame_bytes, 0xEE);
            scanfield::spread(field, path);
            std::vector<std::int16_t> values(field.begin(), field.end());
            values.insert(values.end(), frame_buffer, frame_buffer + frame_bytes);
            return values;
        };
        test::expect_paths_match_plain(scanfield::paths, scanfield::available, spread, [&](std::size_t i) {
            const std::size_t at = i < before.size() ? i : i - before.size();
            const int width = i < before.size() ? 160 : 320;
            return what + ": " + (i < before.size() ? "cell (" : "pixel (") + std::to_string(at % width) + ", " +
                   std::to_string(at / width) + ")";
        });
    };
    std::mt19937 random(11);
    struct Noise {
        int low, high;
    };
    for (Noise noise : {Noise{-32768, 258}, Noise{0, 258}, Noise{0, 7}}) {
        scanfield::Field field;
        std::uniform_int_distribution<int> cell(noise.low, noise.high);
        for (auto& c : field) c = static_cast<std::int16_t>(cell(random));
        check(field, "noise " + std::to_string(noise.low) + ".." + std::to_string(noise.high));
        if (HasFailure()) return;
    }
    for (int at : {99 * 160 + 159, 99 * 160 + 151, 94 * 160 + 151, 5 * 160 + 8}) {
        scanfield::Field field{};
        field[at] = 250;
        check(field, "one hot cell at " + std::to_string(at));
        if (HasFailure()) return;
    }
    scanfield::Field field{};
    for (int n = 1; n <= 20000; ++n) {
        scanfield::draw();
        const auto view = scanfield::tables().heat_field;
        std::copy(view.begin(), view.end(), field.begin());
        check(field, "the field of frame " + std::to_string(n));
        if (HasFailure()) return;
    }
}

TEST(ScanfieldRun, RateShowsAfterTheFirstKeyAndTheSecondKeyEnds) {
    test::TempDir dir;
    HostOptions options;
    options.keys = "4:a,b";
    options.screenshot = dir.file("end.png");
    RunResult result = test::run("scanfield", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.ended_by_host);
    EXPECT_EQ(result.frames, 4);

    test::Png png = test::read_png(options.screenshot);
    ASSERT_EQ(png.pixels.size(), 64000u);
    Screen last = test::last_screen();
    // Each memory row shows on two picture rows (four scan lines).
    for (int r = 0; r < 200; ++r)
        ASSERT_TRUE(std::equal(png.pixels.begin() + r * 320, png.pixels.begin() + r * 320 + 320,
                               last.memory.begin() + (r / 2) * 320))
            << "picture row " << r;
    // The rate is printed at the top left in colour 63, over the last frame.
    EXPECT_TRUE(std::count(last.memory.begin(), last.memory.begin() + 8 * 320 + 40, 63) > 0);

    // With only one key the program waits on the final screen: the host ends it.
    options.keys = "2:a";
    options.screenshot.clear();
    result = test::run("scanfield", options);
    EXPECT_TRUE(result.ended_by_host);
}

TEST(ScanfieldRun, NoClockTimeMeansNoFramesCountedAndARateOfZero) {
    HostOptions options;
    options.keys = "3:a,b";
    RunHooks hooks;
    hooks.clock = [] { return 1000.0f; };  // the clock never advances
    test::run("scanfield", options, hooks);
    const scanfield::Pacing pacing = scanfield::pacing();
    EXPECT_EQ(pacing.counted_frames, 0.0f);
    EXPECT_EQ(pacing.delay_count, 0.0f);
    EXPECT_EQ(pacing.frame_rate, 0.0f);
}

TEST(ScanfieldRun, PacingPushesTheDelayTowardThirtyFramesASecond) {
    // A clock that advances 1/100 s on every reading: far above 30 frames a
    // second, so the delay grows by (30 - rate) squared each frame.
    static float now;
    now = 500.0f;
    HostOptions options;
    options.keys = "3:a,b";
    RunHooks hooks;
    hooks.clock = [] { return now += 0.01f; };
    test::run("scanfield", options, hooks);
    EXPECT_EQ(scanfield::pacing().counted_frames, 2.0f);  // frames 1 and 2; the key ends at the third poll
    EXPECT_GT(scanfield::pacing().delay_count, 0.0f);
}

}  // namespace
