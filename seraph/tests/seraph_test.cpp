// seraph: the pictures read into the tables, the falloff table, the colour
// division, the lamp, the 16-bit light and pixel arithmetic, shade_rows across
// frames, the black border, the fast way against the plain one, and whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "display.h"
#include "host/machine.h"
#include "seraph.h"
#include "seraph_arithmetic.h"
#include "paths_check.h"
#include "test_support.h"

namespace {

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

// A relief picture of one height and a colour picture of one byte, which
// gives every colour pair the colour byte / 4 in both columns.
Image flat(int value) { return Image(frame_bytes, static_cast<std::uint8_t>(value)); }

int shade(int u, int v) { return seraph::shade_rows()[static_cast<std::size_t>(v * 320 + u)]; }
int pixel(int column, int row) { return frame_buffer[row * 320 + column]; }

// The ways of drawing a frame, for tests that hold for each: the frame this
// build draws, and each path available here.
struct Way {
    const char* name;
    std::function<void(int, int)> draw;
};
std::vector<Way> all_ways() {
    std::vector<Way> ways{{"the frame's", [](int x, int y) { seraph::draw_relief(x, y); }}};
    for (const auto& [path, name] : seraph::paths)
        if (seraph::available(path)) ways.push_back({name, [path](int x, int y) { seraph::draw_relief(path, x, y); }});
    return ways;
}
const std::vector<Way> ways = all_ways();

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

    const auto relief_map = seraph::relief_map();
    const auto pairs = seraph::colour_pairs();
    ASSERT_EQ(relief_map.size(), 160u * 100);
    ASSERT_EQ(pairs.size(), 160u * 200);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) ASSERT_EQ(relief_map[y * 160 + x], relief[y * 320 + x]) << x << ", " << y;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 160; ++x) {
            const Image& shown = y < 10 ? colours : relief;
            int p0 = shown[y * 320 + 2 * x], p1 = shown[y * 320 + 2 * x + 1];
            const int pair = pairs[y * 160 + x];
            ASSERT_EQ(pair, p0 / 4 + 64 * (p1 / 4)) << x << ", " << y;
            ASSERT_EQ(seraph::even_colour(pair), p0 / 4) << x << ", " << y;
            ASSERT_EQ(seraph::odd_colour(pair), p1 / 4) << x << ", " << y;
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

    struct Falloff {
        int i, falloff;
    } falloffs[] = {{0, 0}, {4, 0}, {5, 1}, {-5, 1}, {-47, 110}, {183, 1674}, {300, 4500}, {-300, 4500}};
    for (const Falloff& c : falloffs)
        EXPECT_EQ(seraph::falloff_table(c.i), c.falloff) << "falloff_table(" << c.i << ")";
}

// divide(lanes consecutive 16-bit values) against value / divisor, for every
// 16-bit value: the first quotient that differs, or success.
template <std::size_t lanes = 8, class Divide>
testing::AssertionResult divides_every_value(Divide divide, int divisor) {
    for (int first = -32768; first <= 32767; first += static_cast<int>(lanes)) {
        std::array<std::int16_t, lanes> values;
        for (int lane = 0; lane < static_cast<int>(lanes); ++lane)
            values[lane] = static_cast<std::int16_t>(first + lane);
        const std::array<std::int16_t, lanes> quotients = divide(values);
        for (int lane = 0; lane < static_cast<int>(lanes); ++lane)
            if (quotients[lane] != (first + lane) / divisor)
                return testing::AssertionFailure() << first + lane << " div " << divisor << " gives "
                                                   << quotients[lane] << " (lane " << lane << ")";
    }
    return testing::AssertionSuccess();
}

// The lanes paths available here, for the divisions' tests.
std::vector<seraph::Path> lanes_paths() {
    std::vector<seraph::Path> found;
    for (const auto& [path, name] : seraph::paths)
        if (path != seraph::Path::plain && seraph::available(path)) found.push_back(path);
    return found;
}

const char* name_of(seraph::Path path) {
    for (const auto& [p, name] : seraph::paths)
        if (p == path) return name;
    return "?";
}

// The fast kernel's division of the colour products, over every 16-bit
// value, on each lanes path, sixteen consecutive values at a time.
TEST(SeraphDivision, By39TimesOneTwoAndFourTruncatesEvery16BitValue) {
    for (seraph::Path path : lanes_paths())
        for (int shift = 0; shift <= 2; ++shift)
            ASSERT_TRUE(divides_every_value<16>(
                [path, shift](std::array<std::int16_t, 16> values) {
                    return seraph::divided_by_39_times(path, values, shift);
                },
                39 << shift))
                << name_of(path);
}

// The fast kernel's division of the light's numerator by its falloff, a
// product with a float reciprocal: every 16-bit numerator by every divisor
// that the reciprocals stand for, on each lanes path.
TEST(SeraphDivision, ByTheFalloffThroughAReciprocalTruncatesEvery16BitValue) {
    for (seraph::Path path : lanes_paths())
        for (int den = 65; den <= 2115; ++den)
            ASSERT_TRUE(divides_every_value<16>(
                [path, den](std::array<std::int16_t, 16> values) { return seraph::divided(path, values, den); }, den))
                << name_of(path);
}

TEST(SeraphLamp, FirstFramesPlaceTheLampAndItStaysOverTheRelief) {
    Pictures pictures(random_image(3), random_image(4));
    ASSERT_EQ(pictures.run(1).status, 0);
    EXPECT_EQ(seraph::lamp().angle, 0.04f);
    EXPECT_EQ(seraph::lamp().x, 83);
    EXPECT_EQ(seraph::lamp().y, 90);
    ASSERT_EQ(pictures.run(2).status, 0);
    EXPECT_EQ(seraph::lamp().angle, static_cast<float>(0.04f + static_cast<double>(0.04f)));
    EXPECT_EQ(seraph::lamp().x, 86);  // sin(0.08) * 70 + 80 = 85.59
    EXPECT_EQ(seraph::lamp().y, 90);  // cos(0.08) * 40 + 50 = 89.87
    // The falloff_table indices dx and dy stay inside -300..300 over many turns.
    for (int frame = 0; frame < 5000; ++frame) {
        seraph::move_lamp();
        const seraph::Lamp lamp = seraph::lamp();
        ASSERT_TRUE(lamp.x >= 10 && lamp.x <= 150) << lamp.x;
        ASSERT_TRUE(lamp.y >= 10 && lamp.y <= 90) << lamp.y;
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
        int odd_colour;  // of the sample's lower row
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
    for (const Way& way : ways)
        for (const Case& c : cases) {
            Image relief = flat(0), colours = flat(0);
            for (const Edit& e : c.edits) relief[e.y * 320 + e.x] = static_cast<std::uint8_t>(e.height);
            colours[(2 * c.y + 1) * 320 + 2 * c.x + 1] = static_cast<std::uint8_t>(4 * c.odd_colour);
            Pictures pictures(relief, colours);
            ASSERT_EQ(pictures.run(0).status, 0);
            way.draw(c.lamp_x, c.lamp_y);
            EXPECT_EQ(shade(2 * c.x + 2, 1), c.light) << way.name << ": " << c.what;
            EXPECT_EQ(pixel(2 * c.x + 3, 2 * c.y + 1), c.pixel) << way.name << ": " << c.what;
        }
}

TEST(SeraphLight, BlockPixelsAverageWithTheLeftAndUpperLight) {
    // Lamp at (80, 10) over a flat relief: samples 79 and 80 get 4230 div
    // (5 + 65) = 60 in row 0, 4230 div (4 + 65) = 61 in row 1.
    Image colours = flat(0);
    colours[2 * 320 + 160] = 4 * 40;  // block (80, 1), top row: even column 40, odd column 50
    colours[2 * 320 + 161] = 4 * 50;
    colours[3 * 320 + 160] = 4 * 30;  // bottom row: even column 30, odd column 20
    colours[3 * 320 + 161] = 4 * 20;
    for (const Way& way : ways) {
        Pictures pictures(flat(100), colours);
        ASSERT_EQ(pictures.run(0).status, 0);
        way.draw(80, 10);
        EXPECT_EQ(pixel(162, 2), (60 + 60 + 61 + 61) * 40 / 156) << way.name;  // 62
        EXPECT_EQ(pixel(163, 2), (60 + 61) * 50 / 78) << way.name;            // 77
        EXPECT_EQ(pixel(162, 3), (61 + 61) * 30 / 78) << way.name;            // 46
        EXPECT_EQ(pixel(163, 3), 61 * 20 / 39) << way.name;                   // 31
    }
}

TEST(SeraphLight, ColourProductsWrapAt16BitsAndShowTheirLow8Bits) {
    // A 2x2 block of height 255 at samples 39..40, rows 0..1, faces the lamp
    // at (59, 21): gx = gy = -255. Sample 40 of row 1: (-19 * -255 - 20 *
    // -255 + 4230) div (18 + 20 + 65) = 137, with its left neighbour 274, and
    // the same above. (274 + 274) * 63 = 34524 wraps to -31012: div 156 gives
    // -198, shown as 58; (137 + 137) * 63 div 78 = 221.
    Image relief = flat(0);
    for (int y : {0, 1})
        for (int x : {39, 40}) relief[y * 320 + x] = 255;
    for (const Way& way : ways) {
        Pictures pictures(relief, flat(252));
        ASSERT_EQ(pictures.run(0).status, 0);
        way.draw(59, 21);
        EXPECT_EQ(pixel(82, 2), 58) << way.name;
        EXPECT_EQ(pixel(83, 2), 221) << way.name;
        EXPECT_EQ(pixel(82, 3), 274 * 63 / 78) << way.name;
        EXPECT_EQ(pixel(83, 3), 137 * 63 / 39) << way.name;
    }
}

TEST(SeraphFrame, ShadeRowsCarryTheLastRowIntoTheNextFramesTopRow) {
    for (const Way& way : ways) {
        Pictures pictures(flat(100), flat(252));
        ASSERT_EQ(pictures.run(0).status, 0);
        way.draw(80, 90);
        // Frame 1 started from zero light above row 0.
        const int first_top = pixel(163, 0);
        // After the frame both rows of shade_rows hold the light of relief row 97.
        const int light_97 = 63;  // 4230 div (falloff_table(7) = 2, + 65)
        EXPECT_EQ(shade(162, 0), light_97) << way.name;
        EXPECT_EQ(shade(162, 1), light_97) << way.name;
        EXPECT_EQ(shade(163, 0), 2 * light_97) << way.name;  // sample 79 has the same light
        const int light_0 = 9;  // row 0: 4230 div (falloff_table(-90) = 405, + 65)
        EXPECT_EQ(first_top, (0 + light_0) * 63 / 78) << way.name;
        way.draw(80, 90);
        EXPECT_EQ(pixel(163, 0), (light_97 + light_0) * 63 / 78) << way.name;
        EXPECT_EQ(pixel(162, 0), (2 * light_97 + 2 * light_0) * 63 / 156) << way.name;
    }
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

// Every path against the plain one over a run of frames on random pictures
// (every light value and product differs): the lamp's own path, then its
// extremes and random places in the range where every table index stays
// inside, and the corners of the vector ways' reciprocals and just past
// them (where they draw the plain way). The screen is preset to a pattern before each frame, so that a
// stray write of either way shows; shade_rows carries from frame to frame.
TEST(SeraphFrame, FastWaysMatchThePlainOneOnRandomPictures) {
    Pictures pictures(random_image(7), random_image(8));
    std::vector<std::pair<int, int>> lamps;
    ASSERT_EQ(pictures.run(0).status, 0);
    for (int frame = 0; frame < 20; ++frame) {
        seraph::move_lamp();
        lamps.emplace_back(seraph::lamp().x, seraph::lamp().y);
    }
    lamps.insert(lamps.end(), {{150, 90}, {-3, 10}, {150, 0}, {-3, 90}});
    lamps.insert(lamps.end(), {{-13, -13}, {170, 110}, {170, -13}, {-13, 110}, {-14, 50}, {171, 50}, {80, 111}, {80, -14}});
    std::mt19937 random(9);
    for (int frame = 0; frame < 40; ++frame)
        lamps.emplace_back(static_cast<int>(random() % 154) - 3, static_cast<int>(random() % 91));

    // Each lamp's screen and then its shade_rows, as 16-bit values.
    constexpr std::size_t per_lamp = frame_bytes + 640;
    auto drawn_by = [&](const std::function<void(int, int)>& draw) {
        std::vector<std::int16_t> values;
        if (pictures.run(0).status != 0) return values;
        for (auto [x, y] : lamps) {
            std::memset(frame_buffer, 0x5A, frame_bytes);
            draw(x, y);
            values.insert(values.end(), frame_buffer, frame_buffer + frame_bytes);
            values.insert(values.end(), seraph::shade_rows().begin(), seraph::shade_rows().end());
        }
        return values;
    };
    auto drawn = [&](seraph::Path path) {
        return drawn_by([path](int x, int y) { seraph::draw_relief(path, x, y); });
    };
    test::expect_paths_match_plain(seraph::paths, seraph::available, drawn, [&](std::size_t i) {
        const std::size_t f = i / per_lamp, at = i % per_lamp;
        return "frame " + std::to_string(f) + ", lamp (" + std::to_string(lamps[f].first) + ", " +
               std::to_string(lamps[f].second) + "): " +
               (at < frame_bytes ? "pixel (" + std::to_string(at % 320) + ", " + std::to_string(at / 320) + ")"
                                 : "shade_rows " + std::to_string(at - frame_bytes));
    });
    // The frame's own choice among them.
    EXPECT_TRUE(drawn_by([](int x, int y) { seraph::draw_relief(x, y); }) == drawn(seraph::Path::plain));
}

TEST(SeraphRun, RunsAgainFromAFreshStateAndEndsOnAKey) {
    Pictures pictures(random_image(10), random_image(11));
    ASSERT_EQ(pictures.run(5).status, 0);
    const Screen first = test::last_screen();
    const std::vector<std::int16_t> first_rows(seraph::shade_rows().begin(), seraph::shade_rows().end());
    ASSERT_EQ(pictures.run(5).status, 0);
    EXPECT_EQ(test::last_screen().memory, first.memory);
    EXPECT_TRUE(std::equal(first_rows.begin(), first_rows.end(), seraph::shade_rows().begin()));

    RunResult result = pictures.run(-1, "4:a");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.ended_by_host);
    EXPECT_EQ(seraph::lamp().angle, static_cast<float>(static_cast<float>(0.04f + static_cast<double>(0.04f)) +
                                                       static_cast<double>(0.04f)));  // three frames drawn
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
