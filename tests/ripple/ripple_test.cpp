// ripple: tables, the phase and its wrap, the heights and the composition of
// a frame, and whole runs on fixture pictures: texture, title, border, keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "display.h"
#include "ripple.h"
#include "test_support.h"

namespace {

using ripple::state;

constexpr double wave_period = 100 * std::numbers::pi;  // wave_table entries

// The height at texture point (u, v) for a phase, from the formula itself.
int exact_height(int u, int v, int phase) {
    double r = std::nearbyint(10 * std::sqrt((84 - u) * (84 - u) + (50 - v) * (50 - v)));
    return static_cast<int>(std::nearbyint(300 * std::sin((r + phase) / 50) + 300));
}

std::uint8_t pixel(const Screen& screen, int x, int y) { return screen.memory[320 * y + x]; }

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
};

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
        {"square", -180, 32400}, {"square", 7, 49}, {"square", -1, 1},
        {"ring", 0, 0},      {"ring", 2, 14},     {"ring", 3, 17},     {"ring", 6500, 806},
        {"ring", 16000, 1265},
        {"wave", 0, 300},    {"wave", 1, 306},    {"wave", 79, 600},   {"wave", 236, 0},
        {"wave", 10000, 38}, {"wave", 9993, 20},  {"wave", 16000, 172},
    };
    for (const Case& c : cases) {
        std::string name = c.table;
        int got = name == "half"    ? state.half_table(c.index)
                  : name == "slope" ? state.slope_shift_table(c.index)
                  : name == "square" ? state.square_table(c.index)
                  : name == "ring"  ? state.ring_table(c.index)
                                    : state.wave_table(c.index);
        EXPECT_EQ(got, c.value) << name << "(" << c.index << ")";
    }
    EXPECT_EQ(state.wave_phase, 10000);
}

TEST(RippleTables, PhaseWrapKeepsWaveIndicesInRangeAndTheWavesInStep) {
    ripple::build_tables();
    double exact = 10000;  // the phase without a wrap
    int wraps = 0;
    for (long n = 1; n <= 100000; ++n) {
        int before = state.wave_phase;
        ripple::advance_phase();
        exact -= 7;
        int phase = state.wave_phase;
        if (phase != before - 7) ++wraps;
        if (exact >= 0) {
            ASSERT_EQ(phase, exact) << "frame " << n + 1 << " is as written";
        }
        // Every index ring + phase, ring 0..806, stays inside 0..16000.
        ASSERT_GE(phase, 0) << "frame " << n + 1;
        ASSERT_LE(phase + ripple::largest_ring, 16000) << "frame " << n + 1;
        // The same wave as the unwrapped phase, within one table step.
        double off = std::remainder(phase - exact, wave_period);
        ASSERT_LT(std::abs(off), 1.0) << "frame " << n + 1;
    }
    EXPECT_GT(wraps, 40);
}

TEST(RippleFrame, FirstFrameAtPhase10000SecondAt9993AndTheRingCentre) {
    ripple::build_tables();
    for (int phase : {10000, 9993}) {
        EXPECT_EQ(state.wave_phase, phase);
        ripple::frame();  // leaves the heights of the last texture row, 89
        for (int u = 14; u <= 144; ++u)
            ASSERT_EQ(state.column_heights(u), exact_height(u, 89, phase)) << "u " << u;
    }
    EXPECT_EQ(state.wave_phase, 9986);

    // At the centre the ring distance is 0: the height is wave_table(phase),
    // also for phases after the wrap.
    for (int phase : {10000, 4, 13820, 0}) {
        state.wave_phase = static_cast<std::int16_t>(phase);
        ripple::row_heights(50);
        EXPECT_EQ(state.column_heights(84), state.wave_table(phase)) << "phase " << phase;
        EXPECT_EQ(state.column_heights(84), exact_height(84, 50, phase)) << "phase " << phase;
    }
}

// One texture row of the frame loop written out plainly over the tables,
// from the heights `heights` and the lower row above in `upper_row`.
void plain_row(std::vector<std::uint8_t>& screen, const std::vector<int>& heights, std::vector<int>& upper_row,
               int v) {
    int prev = 0;
    for (int u = 15; u <= 143; ++u) {
        int e = 2 * u, o = 2 * u + 1;
        int s = heights[u] - heights[u + 1];
        int cur = ripple::texture(u - 3 + state.slope_shift_table(s), v) + state.half_table(s);
        if (cur > 255) cur = 255;
        int m = state.half_table(prev + cur);
        screen[320 * (2 * v) + e] = static_cast<std::uint8_t>(state.half_table(upper_row[e] + m));
        screen[320 * (2 * v) + o] = static_cast<std::uint8_t>(state.half_table(upper_row[o] + cur));
        upper_row[e] = m;
        upper_row[o] = cur;
        screen[320 * (2 * v + 1) + e] = static_cast<std::uint8_t>(m);
        screen[320 * (2 * v + 1) + o] = static_cast<std::uint8_t>(cur);
        prev = cur;
    }
}

// The whole frame so, into `screen`; leaves the last row's heights in
// `heights`.
void plain_frame(std::vector<std::uint8_t>& screen, std::vector<int>& heights, int phase) {
    std::vector<int> upper_row(321, 0);
    heights.assign(161, 0);
    for (int v = 10; v <= 89; ++v) {
        int q = state.square_table(50 - v);
        for (int u = 14; u <= 144; ++u)
            heights[u] = state.wave_table(state.ring_table(state.square_table(84 - u) + q) + phase);
        plain_row(screen, heights, upper_row, v);
    }
}

TEST(RippleFrame, MatchesThePlainLoopOverTheTablesAtEveryPhase) {
    ripple::build_tables();
    std::mt19937 random(5);
    for (int v = 10; v <= 89; ++v)
        for (int u = 0; u <= 180; ++u)
            ripple::texture(u, v) = static_cast<std::int16_t>(64 + random() % 129);
    for (int phase : {10000, 9993, 7001, 4, 13820, 13822, 0}) {
        std::vector<std::uint8_t> expected(64000, 0);
        std::vector<int> heights;
        plain_frame(expected, heights, phase);
        clear_screen();
        state.wave_phase = static_cast<std::int16_t>(phase);
        ripple::frame();
        for (int i = 0; i < 64000; ++i)
            ASSERT_EQ(frame_buffer[i], expected[i]) << "phase " << phase << " pixel (" << i % 320 << ", "
                                                    << i / 320 << ")";
        for (int u = 14; u <= 144; ++u)
            ASSERT_EQ(state.column_heights(u), heights[u]) << "phase " << phase << " u " << u;
    }
}

// Rows with every slope the waves make (-60..60) and rows with a steeper
// one, which take the table way: both ways give the plain loop's pixels
// and lower row, also where the sample is clamped at 255.
TEST(RippleFrame, RowMatchesThePlainLoopForEverySlope) {
    ripple::build_tables();
    std::mt19937 random(17);
    for (int v = 10; v <= 89; ++v)
        for (int u = 0; u <= 180; ++u)
            ripple::texture(u, v) = static_cast<std::int16_t>(u % 9 == 0 ? 250 : 64 + random() % 129);
    auto sweep = [](int first, int count) {
        std::vector<int> slopes;
        for (int i = 0; i < 129; ++i) slopes.push_back(first + i % count);
        return slopes;
    };
    std::vector<int> steep = sweep(-60, 121);
    steep[70] = 61;
    std::vector<int> steeper = sweep(-20, 41);
    steeper[3] = -100;
    steeper[100] = 100;
    struct Case {
        const char* name;
        std::vector<int> slopes;  // for u = 15..143
    } cases[] = {
        {"-60..60", sweep(-60, 121)},
        {"60..-60", [] { std::vector<int> s; for (int i = 0; i < 129; ++i) s.push_back(60 - i % 121); return s; }()},
        {"-13..13 around the steps", sweep(-14, 29)},
        {"one slope of 61", steep},
        {"slopes of -100 and 100", steeper},
    };
    void (*const ways[])(int) = {ripple::compose_row, ripple::compose_row_tables};
    for (const Case& c : cases)
        for (int way = 0; way < 2; ++way) {
            std::vector<int> heights(161, 300);
            for (int u = 15; u <= 143; ++u) heights[u + 1] = heights[u] - c.slopes[u - 15];
            for (int u = 0; u <= 160; ++u) state.column_heights(u) = static_cast<std::int16_t>(heights[u]);
            std::vector<int> upper_row(321, 0);
            for (int x = 0; x < 320; ++x) {
                upper_row[x] = static_cast<int>(random() % 256);
                state.upper_row(x) = static_cast<std::int16_t>(upper_row[x]);
            }
            const int v = 40;
            std::vector<std::uint8_t> expected(64000, 0);
            plain_row(expected, heights, upper_row, v);
            clear_screen();
            ways[way](v);
            for (int i = 320 * 2 * v; i < 320 * (2 * v + 2); ++i)
                ASSERT_EQ(frame_buffer[i], expected[i]) << c.name << " way " << way << " pixel (" << i % 320
                                                        << ", " << i / 320 << ")";
            for (int x = 30; x <= 287; ++x)
                ASSERT_EQ(state.upper_row(x), upper_row[x]) << c.name << " way " << way << " column " << x;
        }
}

TEST(RippleFrame, FlatWaterShowsThePictureThreeColumnsLeftWithHalvedEdges) {
    ripple::build_tables();
    state.wave_table.values.fill(300);  // no slope anywhere
    for (int v = 10; v <= 89; ++v)
        for (int u = 0; u <= 180; ++u) ripple::texture(u, v) = static_cast<std::int16_t>(64 + u);
    ripple::texture(50, 40) = 300;  // above 255: clamped
    clear_screen();
    ripple::frame();
    auto at = [](int x, int y) { return static_cast<int>(frame_buffer[320 * y + x]); };
    // Odd columns and odd rows: the samples, picture column u - 3.
    for (int u : {15, 16, 84, 143}) EXPECT_EQ(at(2 * u + 1, 61), 64 + u - 3) << "u " << u;
    EXPECT_EQ(at(107, 81), 255);  // u = 53 samples the clamped texel
    // Even columns: the mean with the left sample; at u = 15 the left is 0.
    EXPECT_EQ(at(30, 21), 38);   // round(76 / 2)
    EXPECT_EQ(at(32, 21), 76);   // round((76 + 77) / 2) = 76.5 -> 76
    EXPECT_EQ(at(34, 21), 78);   // round((77 + 78) / 2) = 77.5 -> 78
    // The first row of the frame is halved against the black row above.
    EXPECT_EQ(at(31, 20), 38);
    EXPECT_EQ(at(30, 20), 19);   // the corner: a quarter
    EXPECT_EQ(at(35, 20), 39);   // round(78 / 2)
    // Later even rows are the mean of the row above and this one: the same.
    EXPECT_EQ(at(35, 40), 78);
}

TEST(RippleFrame, SlopeShiftsTheSampleAndChangesItsBrightness) {
    ripple::build_tables();
    for (int v = 10; v <= 89; ++v)
        for (int u = 0; u <= 180; ++u) ripple::texture(u, v) = static_cast<std::int16_t>(64 + u);
    struct Case {
        int s, sample;  // fall towards the right, sample at u = 60
    } cases[] = {
        {0, 64 + 57},          {12, 64 + 57 + 6},    {13, 64 + 58 + 6},  {36, 64 + 59 + 18},
        {-36, 64 + 55 - 18},   {60, 64 + 59 + 30},   {-60, 64 + 55 - 30}, {-1, 64 + 57 + 0},
    };
    for (const Case& c : cases) {
        state.column_heights.values.fill(300);
        state.column_heights(61) = static_cast<std::int16_t>(300 - c.s);
        state.upper_row.values.fill(0);
        ripple::compose_row(30);
        EXPECT_EQ(frame_buffer[320 * 61 + 121], c.sample) << "s " << c.s;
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
    for (int u = 0; u < 7; ++u) EXPECT_EQ(ripple::texture(u, 10), expected[u]) << "u " << u;
    EXPECT_EQ(ripple::texture(180, 89), 192);
    EXPECT_EQ(ripple::texture(3, 11), 64);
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
        bool drawn;
    } cases[] = {
        {"space,a", -1, 1, false, false},  // "a" is pending at the first poll
        {"space", 3, 3, true, true},       // the title's key does not end the animation
        {"space,3:a", -1, 3, false, true}, // a key at the third poll: two frames drawn
    };
    for (const Case& c : cases) {
        RunResult result = test::run("ripple", picture.options(c.keys, c.frames_limit));
        EXPECT_EQ(result.status, 0) << c.keys;
        EXPECT_EQ(result.frames, c.polls) << c.keys;
        EXPECT_EQ(result.ended_by_host, c.ended_by_host) << c.keys;
        Screen screen = test::last_screen();
        bool any = std::any_of(screen.memory.begin(), screen.memory.end(), [](auto b) { return b != 0; });
        EXPECT_EQ(any, c.drawn) << c.keys;
        if (!c.drawn) {
            EXPECT_EQ(state.wave_phase, 10000) << c.keys;
        }
    }
}

TEST(RippleRun, MissingPictureStopsNamingIt) {
    test::TempDir empty;
    HostOptions options;
    options.data_dir = empty.path().string();
    options.keys = "space";
    testing::internal::CaptureStderr();
    RunResult result = test::run("ripple", options);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(err.find("File not found: angels.PKQ"), std::string::npos) << err;
}

}  // namespace
