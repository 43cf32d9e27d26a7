// ripple: tables, the phase and its wrap, the heights, the composition of a
// row, the fast frame against the plain one at every phase, and whole runs on
// fixture pictures: texture, title, border, keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "display.h"
#include "ripple.h"
#include "paths_check.h"
#include "test_support.h"

namespace {

constexpr double wave_period = 100 * std::numbers::pi;  // wave_table entries

// The height at texture point (u, v) for a phase, from the formula itself.
int exact_height(int u, int v, int phase) {
    double r = std::nearbyint(10 * std::sqrt((84 - u) * (84 - u) + (50 - v) * (50 - v)));
    return static_cast<int>(std::nearbyint(300 * std::sin((r + phase) / 50) + 300));
}

std::uint8_t pixel(const Screen& screen, int x, int y) { return screen.memory[320 * y + x]; }
int at(int x, int y) { return frame_buffer[320 * y + x]; }

// A full-screen picture in a fixture directory, as ANGELS.PKQ.
struct Picture {
    test::TempDir dir;
    explicit Picture(const std::vector<std::uint8_t>& image) { dir.write("ANGELS.PKQ", test::pkq(image)); }
    HostOptions options(const std::string& keys, long frames) const {
        HostOptions o;
        o.data_dir = dir.path().string();
        o.keys = keys;
        o.frames = frames;
        return o;
    }
    // Start-up only: the texture and the tables, then the test draws.
    void start() const { ASSERT_EQ(test::run("ripple", options("space", 0)).status, 0); }
};

// Picture column u is 2u (u < 128): texture column u is 64 + u.
std::vector<std::uint8_t> gradient() {
    std::vector<std::uint8_t> image(64000, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 128; ++x) image[320 * y + x] = static_cast<std::uint8_t>(2 * x);
    return image;
}

TEST(RippleTables, HoldTheirCheckValues) {
    ripple::build_tables();
    struct Case {
        const char* table;
        int index, value;
    } cases[] = {
        {"half", 1, 0},      {"half", 3, 2},      {"half", -1, 0},     {"half", -3, -2},
        {"half", 5, 2},      {"half", 511, 256},  {"half", -511, -256},
        {"slope", 12, 0},    {"slope", 36, 2},    {"slope", -36, -2},  {"slope", 60, 2},
        {"slope", 84, 4},    {"slope", 500, 21},  {"slope", -500, -21},
        {"ring", 0, 0},      {"ring", 2, 14},     {"ring", 3, 17},     {"ring", 6500, 806},
        {"ring", 16000, 1265},
        {"wave", 0, 300},    {"wave", 1, 306},    {"wave", 79, 600},   {"wave", 236, 0},
        {"wave", 10000, 38}, {"wave", 9993, 20},  {"wave", 16000, 172},
    };
    ASSERT_EQ(ripple::wave_table().size(), 16001u);
    for (const Case& c : cases) {
        std::string name = c.table;
        int got = name == "half"    ? ripple::half_table(c.index)
                  : name == "slope" ? ripple::slope_shift_table(c.index)
                  : name == "ring"  ? ripple::ring_table(c.index)
                                    : ripple::wave_table()[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(got, c.value) << name << "(" << c.index << ")";
    }
    EXPECT_EQ(ripple::wave_phase(), 10000);
}

TEST(RipplePhase, WrapKeepsWaveIndicesInRangeAndTheWavesInStep) {
    int phase = ripple::start_phase;
    double exact = phase;  // the phase without a wrap
    int wraps = 0;
    for (long n = 1; n <= 100000; ++n) {
        const int before = phase;
        phase = ripple::next_phase(phase);
        exact -= 7;
        if (phase != before - 7) ++wraps;
        if (exact >= 0) {
            ASSERT_EQ(phase, exact) << "frame " << n + 1 << " is as written";
        }
        // Every index ring + phase, ring 0..806, stays inside 0..16000.
        ASSERT_GE(phase, 0) << "frame " << n + 1;
        ASSERT_LE(phase + 806, 16000) << "frame " << n + 1;
        // The same wave as the unwrapped phase, within one table step.
        double off = std::remainder(phase - exact, wave_period);
        ASSERT_LT(std::abs(off), 1.0) << "frame " << n + 1;
    }
    EXPECT_GT(wraps, 40);
    EXPECT_EQ(ripple::next_phase(4), 13820);
    EXPECT_EQ(ripple::next_phase(7), 0);
}

TEST(RippleFrame, HeightsOfTheFirstFramesAndTheRingCentre) {
    ripple::build_tables();
    for (int phase : {10000, 9993}) {
        EXPECT_EQ(ripple::wave_phase(), phase);
        ripple::frame();
        for (int v = 10; v <= 89; ++v)
            for (int u = 14; u <= 144; ++u)
                ASSERT_EQ(ripple::height(u, v), exact_height(u, v, phase)) << "(" << u << ", " << v << ")";
    }
    EXPECT_EQ(ripple::wave_phase(), 9986);

    // At the centre the ring distance is 0: the height is wave_table(phase),
    // also for phases after the wrap.
    for (int phase : {10000, 4, 13820, 0}) {
        ripple::draw_waves(phase);
        EXPECT_EQ(ripple::height(84, 50), ripple::wave_table()[static_cast<std::size_t>(phase)]) << "phase " << phase;
        EXPECT_EQ(ripple::height(84, 50), exact_height(84, 50, phase)) << "phase " << phase;
    }
}

// Every path against the plain one at every phase the program reaches, on a
// random picture, and the frame's own choice among them. The border is
// preset to a pattern, so that a stray write of any path shows. The vector
// paths choose among five texels, which holds for slopes within -60..60:
// every phase stays within them.
TEST(RippleFrame, EveryPathMatchesThePlainOneAtEveryPhase) {
    std::mt19937 random(5);
    std::vector<std::uint8_t> noise(64000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    Picture picture(noise);
    picture.start();
    int steepest = 0;
    for (int phase = 0; phase <= 13822 && !HasFailure(); ++phase) {
        auto drawn_by = [&](auto draw) {
            std::memset(frame_buffer, 0x5A, 64000);
            draw();
            return std::vector<std::uint8_t>(frame_buffer, frame_buffer + 64000);
        };
        auto drawn = [&](ripple::Path path) { return drawn_by([&] { ripple::draw_waves(path, phase); }); };
        test::expect_paths_match_plain(ripple::paths, ripple::available, drawn, [phase](std::size_t i) {
            return "phase " + std::to_string(phase) + " pixel (" + std::to_string(i % 320) + ", " +
                   std::to_string(i / 320) + ")";
        });
        const std::vector<std::uint8_t> plain = drawn(ripple::Path::plain);
        for (int v = 10; v <= 89; ++v)
            for (int u = 15; u <= 143; ++u) steepest = std::max(steepest, std::abs(ripple::slope(u, v)));
        EXPECT_TRUE(drawn_by([&] { ripple::draw_waves(phase); }) == plain) << "the frame's way, phase " << phase;
    }
    EXPECT_EQ(steepest, 60);
}

// One row over given heights: flat water shows the picture three columns to
// the left, the left edge and the first row halved against 0.
TEST(RippleRow, FlatWaterShowsThePictureThreeColumnsLeftWithHalvedEdges) {
    Picture picture(gradient());
    picture.start();
    std::array<std::int16_t, 161> heights;
    heights.fill(300);
    std::array<std::int16_t, 320> upper_row{};
    clear_screen();
    ripple::compose_row(10, heights, upper_row);
    // Odd columns and odd rows: the samples, picture column u - 3.
    for (int u : {15, 16, 84, 120}) EXPECT_EQ(at(2 * u + 1, 21), 64 + u - 3) << "u " << u;
    // Even columns: the mean with the left sample; at u = 15 the left is 0.
    EXPECT_EQ(at(30, 21), 38);   // round(76 / 2)
    EXPECT_EQ(at(32, 21), 76);   // round((76 + 77) / 2) = 76.5 -> 76
    EXPECT_EQ(at(34, 21), 78);   // round((77 + 78) / 2) = 77.5 -> 78
    // The first row of the frame is halved against the black row above.
    EXPECT_EQ(at(31, 20), 38);
    EXPECT_EQ(at(30, 20), 19);   // the corner: a quarter
    EXPECT_EQ(at(35, 20), 39);   // round(78 / 2)
    // upper_row now holds the lower row: the next even row is the mean of both.
    EXPECT_EQ(upper_row[35], 78);
    EXPECT_EQ(upper_row[30], 38);
    ripple::compose_row(11, heights, upper_row);
    EXPECT_EQ(at(35, 22), 78);
    EXPECT_EQ(at(30, 22), 38);
    // Screen columns outside 30..287 are not drawn.
    EXPECT_EQ(at(29, 21), 0);
    EXPECT_EQ(at(288, 21), 0);
}

TEST(RippleRow, SlopeShiftsTheSampleAndChangesItsBrightness) {
    Picture picture(gradient());
    picture.start();
    struct Case {
        int s, sample;  // fall towards the right, sample at u = 60 (low 8 bits)
    } cases[] = {
        {0, 64 + 57},          {12, 64 + 57 + 6},    {13, 64 + 58 + 6},  {36, 64 + 59 + 18},
        {-36, 64 + 55 - 18},   {60, 64 + 59 + 30},   {-60, 64 + 55 - 30}, {-1, 64 + 57 + 0},
        {-13, 64 + 56 - 6},    {61, 64 + 60 + 30},
        {400, 255},                        // 64 + 74 + 200, clamped
        {-400, (64 + 40 - 200) & 255},     // not clamped below: its low 8 bits
    };
    for (const Case& c : cases) {
        std::array<std::int16_t, 161> heights;
        heights.fill(300);
        heights[61] = static_cast<std::int16_t>(300 - c.s);
        std::array<std::int16_t, 320> upper_row{};
        ripple::compose_row(30, heights, upper_row);
        EXPECT_EQ(at(121, 61), c.sample) << "s " << c.s;
    }
}

TEST(RippleRun, TextureIsHalfThePictureOver64WithHalvesToEven) {
    std::vector<std::uint8_t> image(64000, 0);
    const std::uint8_t row10[] = {0, 1, 2, 3, 5, 254, 255};
    std::copy(std::begin(row10), std::end(row10), image.begin() + 320 * 10);
    image[320 * 89 + 180] = 255;  // the last pixel read back
    image[320 * 9 + 3] = 255;     // rows above 10 are not read
    Picture picture(image);
    RunResult result = test::run("ripple", picture.options("space", 0));
    EXPECT_EQ(result.status, 0);
    const int expected[] = {64, 64, 65, 66, 66, 191, 192};
    for (int u = 0; u < 7; ++u) EXPECT_EQ(ripple::ripple_texture(u, 10), expected[u]) << "u " << u;
    EXPECT_EQ(ripple::ripple_texture(180, 89), 192);
    EXPECT_EQ(ripple::ripple_texture(3, 11), 64);
}

TEST(RippleRun, BorderStaysBlackAndTheWaterCoversItsArea) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> noise(64000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        long frames;
    } cases[] = {
        {"white", std::vector<std::uint8_t>(64000, 255), 3},
        {"random bytes, past the wrap", noise, 1500},
        {"a short image: the rest black", std::vector<std::uint8_t>(1000, 255), 3},
    };
    for (const Case& c : cases) {
        Picture picture(c.image);
        RunResult result = test::run("ripple", picture.options("space", c.frames));
        EXPECT_EQ(result.status, 0) << c.name;
        Screen screen = test::last_screen();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                bool water = x >= 30 && x <= 287 && y >= 20 && y <= 179;
                // The texture is 64..192, so every water pixel is lit.
                if (water)
                    ASSERT_NE(pixel(screen, x, y), 0) << c.name << " (" << x << ", " << y << ")";
                else
                    ASSERT_EQ(pixel(screen, x, y), 0) << c.name << " (" << x << ", " << y << ")";
            }
    }
}

TEST(RippleRun, TitleShowsFourLinesTheSecondWrappingToRow18) {
    Picture picture(std::vector<std::uint8_t>{});  // length 0: a black picture
    RunResult result = test::run("ripple", picture.options("", -1));
    EXPECT_TRUE(result.ended_by_host);  // the title waits; no key is scripted
    EXPECT_EQ(result.frames, 0);
    Screen title = test::last_screen();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(title.palette[i], (std::array<std::uint8_t, 3>{std::uint8_t(i / 4), std::uint8_t(i / 4),
                                                                  std::uint8_t(i / 4)}))
            << "grey " << i;

    // The same texts, each row drawn on its own.
    enter_graphics_mode();
    clear_screen();
    print_at(15, 1, 200, "What a girls... don't you think?");
    print_at(17, 1, 200, "I would like one of these as Christmas  ");
    print_at(18, 1, 200, "present XD");
    print_at(20, 1, 200, "MoRiX");
    print_at(23, 1, 100, "Press a key...");
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(title.memory[320 * y + x], frame_buffer[320 * y + x]) << "(" << x << ", " << y << ")";
}

TEST(RippleRun, TitleTakesTheFirstKeyAndAKeyDuringTheTablesEndsBeforeAnyFrame) {
    Picture picture(std::vector<std::uint8_t>(64000, 200));
    struct Case {
        const char* keys;
        long frames_limit;
        long polls;
        bool ended_by_host;
        int drawn;  // frames
    } cases[] = {
        {"space,a", -1, 1, false, 0},  // "a" is pending at the first poll
        {"space", 3, 3, true, 3},      // the title's key does not end the animation
        {"space,3:a", -1, 3, false, 2}, // a key at the third poll: two frames drawn
    };
    for (const Case& c : cases) {
        RunResult result = test::run("ripple", picture.options(c.keys, c.frames_limit));
        EXPECT_EQ(result.status, 0) << c.keys;
        EXPECT_EQ(result.frames, c.polls) << c.keys;
        EXPECT_EQ(result.ended_by_host, c.ended_by_host) << c.keys;
        Screen screen = test::last_screen();
        bool any = std::any_of(screen.memory.begin(), screen.memory.end(), [](auto b) { return b != 0; });
        EXPECT_EQ(any, c.drawn > 0) << c.keys;
        EXPECT_EQ(ripple::wave_phase(), 10000 - 7 * c.drawn) << c.keys;
    }
}

}  // namespace
