// seraph: the pictures read into the tables, the tables and constants, the
// lamp, the 16-bit light and pixel arithmetic, shade_rows across frames, the
// black border, and whole runs on fixture, bad and default pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "display.h"
#include "host/machine.h"
#include "seraph.h"
#include "test_support.h"

namespace {

using seraph::shade;
using seraph::state;
using Colour = std::array<std::uint8_t, 3>;
using Image = std::vector<std::uint8_t>;

Image random_image(unsigned seed) {
    std::mt19937 random(seed);
    Image image(frame_bytes);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    return image;
}

// A data directory with the two pictures.
struct Pictures {
    test::TempDir dir;
    Pictures(const Image& relief, const Image& colours) {
        dir.write("ANGEL1.PKQ", test::pkq(relief));
        dir.write("seraph.PKQ", test::pkq(colours));
    }
    RunResult run(long frames, const std::string& keys = "") const {
        HostOptions options;
        options.data_dir = dir.path().string();
        options.frames = frames;
        options.keys = keys;
        return test::run("seraph", options);
    }
};

// Start-up on random pictures (frames 0: the host ends the program at its
// first poll), then a flat relief and one colour pair everywhere, so that a
// test can set up the state it needs and draw.
void start_flat(int height, int pair) {
    Pictures pictures(random_image(1), random_image(2));
    ASSERT_EQ(pictures.run(0).status, 0);
    state.relief_map.fill(static_cast<std::int16_t>(height));
    state.colour_pairs.fill(static_cast<std::int16_t>(pair));
}

std::int16_t& relief(int x, int y) { return state.relief_map[y * 160 + x]; }
std::int16_t& pair(int x, int y) { return state.colour_pairs[y * 160 + x]; }
std::uint8_t pixel(int column, int row) { return frame_buffer[row * 320 + column]; }

TEST(SeraphStartUp, ReadsTheReliefThenTheColoursLoadedOverIt) {
    // seraph.PKQ covers rows 0..9 only: below them the colour pairs come from
    // the bytes that ANGEL1.PKQ left in the frame buffer.
    Image relief(frame_bytes), colours(320 * 10);
    for (int i = 0; i < frame_bytes; ++i) relief[i] = static_cast<std::uint8_t>(i % 320 * 7 + i / 320 * 13);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint8_t>(255 - i * 3);
    Pictures pictures(relief, colours);
    RunResult result = pictures.run(0);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.frames, 0);

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) ASSERT_EQ(seraph::state.relief_map[y * 160 + x], relief[y * 320 + x]) << x << ", " << y;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 160; ++x) {
            const Image& shown = y < 10 ? colours : relief;
            int p0 = shown[y * 320 + 2 * x], p1 = shown[y * 320 + 2 * x + 1];
            ASSERT_EQ(pair(x, y), p0 / 4 + 64 * (p1 / 4)) << x << ", " << y;
        }
    Screen screen = test::last_screen();
    EXPECT_TRUE(std::all_of(screen.memory.begin(), screen.memory.end(), [](auto p) { return p == 0; }))
        << "the screen is cleared after the pictures are read";

    struct Case {
        int entry;
        Colour colour;
    } cases[] = {
        {0, {0, 0, 0}},     {1, {1, 0, 0}},     {5, {5, 2, 1}},     {63, {63, 31, 21}},
        {64, {63, 31, 21}}, {66, {63, 32, 21}}, {127, {63, 62, 21}}, {128, {0, 0, 0}},
        {200, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(screen.palette[c.entry], c.colour) << "entry " << c.entry;
}

TEST(SeraphStartUp, TablesAndConstantsHoldTheirCheckValues) {
    start_flat(0, 0);
    struct Case {
        int i, falloff;
    } falloffs[] = {{0, 0}, {4, 0}, {5, 1}, {-5, 1}, {-47, 110}, {183, 1674}, {300, 4500}, {-300, 4500}};
    for (const Case& c : falloffs) EXPECT_EQ(seraph::falloff(c.i), c.falloff) << "falloff_table(" << c.i << ")";
    struct Pair {
        int i, low, high;
    } pairs[] = {{0, 0, 0}, {63, 63, 0}, {64, 0, 1}, {100, 36, 1}, {4095, 63, 63}};
    for (const Pair& c : pairs) {
        EXPECT_EQ(state.pair_low[c.i], c.low) << "pair_low(" << c.i << ")";
        EXPECT_EQ(state.pair_high[c.i], c.high) << "pair_high(" << c.i << ")";
    }
    EXPECT_EQ(state.falloff_bias, 65);
    EXPECT_EQ(state.facing_bias, 4230);
}

TEST(SeraphLamp, FirstFramesPlaceTheLampAndItStaysOverTheRelief) {
    Pictures pictures(random_image(3), random_image(4));
    ASSERT_EQ(pictures.run(1).status, 0);
    EXPECT_EQ(state.lamp_angle, 0.04f);
    EXPECT_EQ(state.lamp_x, 83);
    EXPECT_EQ(state.lamp_y, 90);
    ASSERT_EQ(pictures.run(2).status, 0);
    EXPECT_EQ(state.lamp_angle, static_cast<float>(0.04f + static_cast<double>(0.04f)));
    EXPECT_EQ(state.lamp_x, 86);  // sin(0.08) * 70 + 80 = 85.59
    EXPECT_EQ(state.lamp_y, 90);  // cos(0.08) * 40 + 50 = 89.87
    // The falloff_table indices dx and dy stay inside -300..300 over many turns.
    for (int frame = 0; frame < 5000; ++frame) {
        seraph::move_lamp();
        ASSERT_TRUE(state.lamp_x >= 10 && state.lamp_x <= 150) << state.lamp_x;
        ASSERT_TRUE(state.lamp_y >= 10 && state.lamp_y <= 90) << state.lamp_y;
    }
}

// One sample's light and its lower right pixel (sample light times the colour
// of the odd column, div 39) on an otherwise flat relief. The samples lie in
// the last relief row, whose light shade_rows still holds after the frame.
TEST(SeraphLight, SampleLightAndPixelIn16BitArithmetic) {
    struct Edit {
        int x, y, height;
    };
    struct Case {
        const char* what;
        int lamp_x, lamp_y, x, y;
        std::vector<Edit> edits;
        int high_colour;  // pair_high of the sample's lower row
        int light, pixel;
    } cases[] = {
        {"flat under the lamp: 4230 div 65", 80, 97, 80, 97, {}, 63, 65, 105},
        {"flat, 10 samples to the right: 4230 div (5 + 65)", 70, 97, 80, 97, {}, 63, 60, 96},
        {"facing away: (20 * -218 + 4230) div 85 = -1, pixel -1 shown as 255",
         40, 77, 40, 97, {{40, 97, 218}, {42, 97, 218}}, 39, -1, 255},
        {"dx -150, gx -255: product 38250 wraps to -27286; -23056 div 1190",
         150, 97, 0, 97, {{0, 97, 255}, {0, 99, 255}}, 63, -19, 226},
        {"slope facing away: (10 * -100 + 4230) div (5 + 65) = 46", 50, 97, 60, 97,
         {{60, 97, 100}, {60, 99, 100}}, 10, 46, 11},
    };
    for (const Case& c : cases) {
        start_flat(0, 0);
        for (const Edit& e : c.edits) relief(e.x, e.y) = static_cast<std::int16_t>(e.height);
        pair(c.x, 2 * c.y + 1) = static_cast<std::int16_t>(64 * c.high_colour);
        state.lamp_x = static_cast<std::int16_t>(c.lamp_x);
        state.lamp_y = static_cast<std::int16_t>(c.lamp_y);
        seraph::draw_relief();
        EXPECT_EQ(shade(2 * c.x + 2, 1), c.light) << c.what;
        EXPECT_EQ(pixel(2 * c.x + 3, 2 * c.y + 1), c.pixel) << c.what;
    }
}

TEST(SeraphLight, BlockPixelsAverageWithTheLeftAndUpperLight) {
    // Lamp at (80, 10): on a flat relief samples 79 and 80 of row 0 both get
    // 4230 div (5 + 65) = 60. Row 0 of shade_rows holds the light above.
    start_flat(100, 0);
    pair(80, 0) = 40 + 64 * 50;  // top row: even column 40, odd column 50
    pair(80, 1) = 30 + 64 * 20;  // bottom row: even column 30, odd column 20
    state.lamp_x = 80;
    state.lamp_y = 10;
    shade(162, 0) = 10;  // light of the sample above
    shade(163, 0) = 20;  // its sum with its left neighbour
    seraph::draw_relief();
    EXPECT_EQ(pixel(162, 0), (20 + 120) * 40 / 156);  // 35
    EXPECT_EQ(pixel(163, 0), (10 + 60) * 50 / 78);    // 44
    EXPECT_EQ(pixel(162, 1), 120 * 30 / 78);          // 46
    EXPECT_EQ(pixel(163, 1), 60 * 20 / 39);           // 30
}

TEST(SeraphLight, ColourProductsWrapAt16BitsAndShowTheirLow8Bits) {
    // Flat under the lamp: light 65, with the left neighbour 130. With 400 as
    // the light above, (400 + 130) * 63 = 33390 wraps to -32146: div 156 gives
    // -206, shown as 50; (400 + 65) * 63 div 78 = 375 is shown as 119.
    start_flat(100, 63 + 64 * 63);
    state.lamp_x = 100;
    state.lamp_y = 0;
    shade(202, 0) = 400;
    shade(203, 0) = 400;
    seraph::draw_relief();
    EXPECT_EQ(pixel(202, 1), 130 * 63 / 78);
    EXPECT_EQ(pixel(203, 1), 65 * 63 / 39);
    EXPECT_EQ(pixel(202, 0), 50);
    EXPECT_EQ(pixel(203, 0), 119);
}

TEST(SeraphFrame, ShadeRowsCarryTheLastRowIntoTheNextFramesTopRow) {
    start_flat(100, 63 + 64 * 63);
    state.lamp_x = 80;
    state.lamp_y = 90;
    seraph::draw_relief();
    // Frame 1 started from zero light above row 0.
    const std::uint8_t first_top = pixel(163, 0);
    // After the frame both rows of shade_rows hold the light of relief row 97.
    const int light_97 = 63;  // 4230 div (falloff_table(7) = 2, + 65)
    EXPECT_EQ(shade(162, 0), light_97);
    EXPECT_EQ(shade(162, 1), light_97);
    EXPECT_EQ(shade(163, 0), 2 * light_97);  // sample 79 has the same light
    const int light_0 = 9;    // row 0: 4230 div (falloff_table(-90) = 405, + 65)
    EXPECT_EQ(first_top, (0 + light_0) * 63 / 78);
    seraph::draw_relief();
    EXPECT_EQ(pixel(163, 0), (light_97 + light_0) * 63 / 78);
    EXPECT_EQ(pixel(162, 0), (2 * light_97 + 2 * light_0) * 63 / 156);
}

TEST(SeraphFrame, BorderColumnsAndBottomRowsStayBlack) {
    Pictures pictures(random_image(5), random_image(6));
    ASSERT_EQ(pictures.run(40).status, 0);
    Screen screen = test::last_screen();
    long lit = 0;
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 320; ++column) {
            const int p = screen.memory[row * 320 + column];
            if (column < 2 || column > 317 || row > 195)
                ASSERT_EQ(p, 0) << column << ", " << row;
            else
                lit += p != 0;
        }
    EXPECT_GT(lit, 30000);  // the picture itself is drawn
}

// The frame as the per-sample steps describe it, one sample after another.
void reference_frame(std::array<std::uint8_t, frame_bytes>& screen, std::array<std::int16_t, 640>& rows) {
    auto w = [](int v) { return static_cast<int>(static_cast<std::int16_t>(v)); };
    auto s = [&](int u, int v) -> std::int16_t& { return rows[v * 320 + u]; };
    for (int y = 0; y < 98; ++y) {
        const int dy = y - state.lamp_y;
        for (int x = 0; x < 158; ++x) {
            const int dx = x - state.lamp_x, e = 2 * x + 2, o = 2 * x + 3;
            const int den = w(seraph::falloff(dx) + seraph::falloff(dy) + state.falloff_bias);
            const int gx = w(relief(x + 2, y) - relief(x, y));
            const int gy = w(relief(x, y + 2) - relief(x, y));
            s(e, 1) = static_cast<std::int16_t>(w(w(w(dx * gx) + w(dy * gy)) + state.facing_bias) / den);
            s(o, 1) = static_cast<std::int16_t>(s(e, 1) + s(e - 2, 1));
            const int top = pair(x, 2 * y), bottom = pair(x, 2 * y + 1);
            screen[2 * y * 320 + e] = static_cast<std::uint8_t>(w(w(s(o, 0) + s(o, 1)) * state.pair_low[top]) / 156);
            screen[2 * y * 320 + o] = static_cast<std::uint8_t>(w(w(s(e, 0) + s(e, 1)) * state.pair_high[top]) / 78);
            screen[(2 * y + 1) * 320 + o] = static_cast<std::uint8_t>(w(s(e, 1) * state.pair_high[bottom]) / 39);
            screen[(2 * y + 1) * 320 + e] = static_cast<std::uint8_t>(w(s(o, 1) * state.pair_low[bottom]) / 78);
            s(o, 0) = s(o, 1);
            s(e, 0) = s(e, 1);
        }
    }
}

TEST(SeraphFrame, MatchesTheSampleBySampleStepsOnRandomPictures) {
    Pictures pictures(random_image(7), random_image(8));
    ASSERT_EQ(pictures.run(0).status, 0);
    std::array<std::uint8_t, frame_bytes> expected{};
    std::array<std::int16_t, 640> rows = state.shade_rows;
    // The lamp's own path, then its extremes and random places in the range
    // where every table index stays inside.
    std::mt19937 random(9);
    for (int frame = 0; frame < 60; ++frame) {
        if (frame < 20) {
            seraph::move_lamp();
        } else {
            state.lamp_x = static_cast<std::int16_t>(frame == 20 ? 150 : frame == 21 ? -3 : random() % 154 - 3);
            state.lamp_y = static_cast<std::int16_t>(frame == 20 ? 90 : frame == 21 ? 10 : random() % 91);
        }
        reference_frame(expected, rows);
        seraph::draw_relief();
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), frame_buffer)) << "frame " << frame;
        ASSERT_EQ(rows, state.shade_rows) << "frame " << frame;
    }
}

TEST(SeraphRun, RunsAgainFromAFreshStateAndEndsOnAKey) {
    Pictures pictures(random_image(10), random_image(11));
    ASSERT_EQ(pictures.run(5).status, 0);
    const Screen first = test::last_screen();
    const auto first_rows = state.shade_rows;
    ASSERT_EQ(pictures.run(5).status, 0);
    EXPECT_EQ(test::last_screen().memory, first.memory);
    EXPECT_EQ(state.shade_rows, first_rows);

    RunResult result = pictures.run(-1, "4:a");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.ended_by_host);
    EXPECT_EQ(state.lamp_angle, static_cast<float>(static_cast<float>(0.04f + static_cast<double>(0.04f)) +
                                                   static_cast<double>(0.04f)));  // three frames drawn
}

TEST(SeraphRun, MissingOrShortPicturesStopWithTheFileName) {
    const Image full(frame_bytes, 9);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> angel1, seraph;  // empty: no file
        const char* message;
    } cases[] = {
        {"no relief picture", {}, test::pkq(full), "seraph: File not found: ANGEL1.PKQ"},
        {"no colour picture", test::pkq(full), {}, "seraph: File not found: seraph.PKQ"},
        {"relief header cut short", {0xFD, 0, 0xA0}, test::pkq(full), "seraph: Bad file mode: ANGEL1.PKQ"},
        {"colour image shorter than its length", test::pkq(full),
         [&] { auto bytes = test::pkq(full); bytes.resize(1000); return bytes; }(),
         "seraph: Bad file mode: seraph.PKQ"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        if (!c.angel1.empty()) dir.write("ANGEL1.PKQ", c.angel1);
        if (!c.seraph.empty()) dir.write("seraph.PKQ", c.seraph);
        HostOptions options;
        options.data_dir = dir.path().string();
        options.frames = 3;
        testing::internal::CaptureStderr();
        RunResult result = test::run("seraph", options);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.frames, 0) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
}

TEST(SeraphRun, DefaultPictures) {
    const std::filesystem::path data = MODE13_DATA_DIR;
    if (!std::filesystem::exists(data / "ANGEL1.PKQ") || !std::filesystem::exists(data / "seraph.PKQ"))
        GTEST_SKIP() << "no default pictures in " << data;
    HostOptions options;
    options.data_dir = data.string();
    options.frames = 3;
    RunResult result = test::run("seraph", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.ended_by_host);
    Screen screen = test::last_screen();
    EXPECT_GT(std::count_if(screen.memory.begin(), screen.memory.end(), [](auto p) { return p != 0; }), 0);
}

}  // namespace
