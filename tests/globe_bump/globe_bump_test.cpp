// globe_bump: palette, maps, tables, the worked pixels of the first frame,
// keys and the screen, through headless runs of the program on fixture maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display.h"
#include "globe_bump.h"
#include "host/font.h"
#include "test_support.h"

namespace {

using globe_bump::state;
using Bytes = std::vector<std::uint8_t>;

constexpr int map_bytes = 20000;

// File position (0-based) of map cell (column, row): a record per row, its
// first byte column 199.
int file_position(int column, int row) { return row * 200 + 199 - column; }

struct Maps {
    Bytes surface = Bytes(map_bytes, 0);
    Bytes relief = Bytes(map_bytes, 0);
};

// Runs the program on `maps` in a fresh directory; frames < 0: no limit.
RunResult run_on(const Maps& maps, long frames, const std::string& keys = "") {
    test::TempDir dir;
    dir.write("TIERRA.RAW", maps.surface);
    dir.write("TIERRA2.RAW", maps.relief);
    HostOptions options;
    options.data_dir = dir.path().string();
    options.frames = frames;
    options.keys = keys;
    return test::run("globe_bump", options);
}

// A whole map of one surface value (and no relief).
Maps uniform(std::uint8_t surface) {
    Maps maps;
    maps.surface.assign(map_bytes, surface);
    return maps;
}

std::string repeated(const std::string& key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += (i ? "," : "") + key;
    return keys;
}

TEST(GlobePalette, BandsRoundHalvesToEven) {
    run_on(Maps{}, 0);
    const Palette palette = test::last_screen().palette;
    struct Sample {
        int index, red, green, blue;
    };
    const Sample samples[] = {
        {0, 0, 0, 0},      {47, 0, 0, 47},     {48, 0, 0, 47},     {63, 0, 30, 47},
        {64, 0, 31, 47},   {65, 1, 31, 47},    {82, 18, 37, 47},   {127, 63, 52, 47},
        {128, 0, 0, 0},    {129, 0, 0, 0},     {131, 1, 2, 0},     {150, 7, 11, 5},
        {191, 21, 32, 15}, {192, 23, 31, 15},  {193, 24, 32, 16},  {200, 28, 35, 20},
        {50, 0, 4, 47},    {255, 60, 62, 53},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.index);
        EXPECT_EQ(palette[s.index][0], s.red);
        EXPECT_EQ(palette[s.index][1], s.green);
        EXPECT_EQ(palette[s.index][2], s.blue);
    }
}

TEST(GlobeTables, CheckValues) {
    run_on(Maps{}, 0);
    struct Value {
        int index, expected;
    };
    for (Value v : {Value{0, 0}, {1, 64}, {2, 91}, {100, 640}, {1600, 2560}, {30000, 11085}})
        EXPECT_EQ(state.root(v.index), v.expected) << "root_table(" << v.index << ")";
    for (Value v : {Value{-16000, 50}, {-128, 75}, {-1, 100}, {0, 0}, {1, 0}, {128, 25},
                    {16000, 50}, {5120, 49}, {207, 32}})
        EXPECT_EQ(state.longitude(v.index), v.expected) << "longitude_table(" << v.index << ")";
    for (Value v : {Value{0, 100}, {31, 2}, {63, -100}, {90, -21}, {-20, 54}, {1000, 96},
                    {-1000, 96}, {37, -28}, {66, -99}})
        EXPECT_EQ(state.bump_gain(v.index), v.expected) << "bump_gain_table(" << v.index << ")";
}

TEST(GlobeTables, LongitudesStayWithinTheirHalves) {
    run_on(Maps{}, 0);
    for (int i = -16000; i <= 16000; ++i) {
        const int v = state.longitude(i);
        ASSERT_TRUE(i >= 0 ? v >= 0 && v <= 50 : v >= 50 && v <= 100) << i << " -> " << v;
    }
}

// The diffuse term's division runs through reciprocals: it must truncate
// toward zero exactly as integer division does, for every 16-bit dividend and
// every divisor (l * n) / 90 can take.
TEST(GlobeTables, ReciprocalDivisionTruncatesTowardZero) {
    run_on(Maps{}, 0);
    for (int divisor = 1; divisor <= globe_bump::max_diffuse_divisor; ++divisor)
        for (int dividend = -32768; dividend <= 32767; ++dividend)
            ASSERT_EQ(globe_bump::diffuse_quotient(dividend, divisor), dividend / divisor)
                << dividend << " / " << divisor;
}

// Which cells a map byte fills, and the 30:1 blend of the two layers.
TEST(GlobeMaps, RecordsAreReversedAndLayersBlend) {
    struct Case {
        const char* what;
        int position;     // byte of the file set to 255
        bool in_relief;   // in TIERRA2.RAW instead of TIERRA.RAW
        int column, row;  // the cell it lands in
        int surface, height;
    };
    const Case cases[] = {
        {"first surface byte", 0, false, 199, 0, 255, 122},  // (30 * 127) / 31
        {"first relief byte", 0, true, 199, 0, 0, 8},        // 255 / 31
        {"last byte of record 0", 199, false, 0, 0, 255, 122},
        {"first byte of record 1", 200, false, 199, 1, 255, 122},
        {"last byte of the map", 19999, true, 0, 99, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Maps maps;
        (c.in_relief ? maps.relief : maps.surface)[c.position] = 255;
        run_on(maps, 0);
        for (int row = 0; row < 100; ++row)
            for (int column = 0; column < 200; ++column) {
                const bool hit = column == c.column && row == c.row;
                ASSERT_EQ(state.surface(column, row), hit ? c.surface : 0) << column << "," << row;
                ASSERT_EQ(state.height(column, row), hit ? c.height : 0) << column << "," << row;
            }
    }
}

TEST(GlobeMaps, MissingShortAndLongFilesStillRun) {
    test::TempDir dir;
    dir.write("tierra.raw", Bytes(300, 200));  // short; names match without regard to case
    Bytes relief(map_bytes + 50, 31);
    relief[map_bytes] = 255;                    // after the map: ignored
    dir.write("TIERRA2.RAW", relief);
    HostOptions options;
    options.data_dir = dir.path().string();
    options.frames = 2;
    testing::internal::CaptureStderr();
    RunResult result = test::run("globe_bump", options);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.frames, 2);
    EXPECT_NE(err.find("TIERRA.RAW is 300 bytes long"), std::string::npos) << err;
    EXPECT_EQ(err.find("TIERRA2.RAW"), std::string::npos) << err;
    EXPECT_EQ(state.surface(199 - 299 % 200, 1), 200);  // byte 299, the last one there
    EXPECT_EQ(state.surface(199, 1 + 1), 0);             // past the end: 0
    EXPECT_EQ(state.height(199, 0), (30 * 100 + 31) / 31);
    EXPECT_EQ(state.height(0, 99), (30 * 0 + 31) / 31);

    test::TempDir empty;  // neither file: both read as empty and are not created, the maps hold 0
    options.data_dir = empty.path().string();
    testing::internal::CaptureStderr();
    result = test::run("globe_bump", options);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "TIERRA.RAW"));
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "TIERRA2.RAW"));
    for (int k = 0; k < 200 * 100; ++k) ASSERT_EQ(state.height_map[k], 0);
}

// The three worked pixels of the first frame (R 20, rotation 1, light at
// (205, 50, 102)), on maps that give them the surface values and height steps
// they are worked with.
TEST(GlobeFrame, WorkedPixelsOfTheFirstFrame) {
    Maps maps;
    auto cell = [&](int column, int row, int surface, int relief) {
        maps.surface[file_position(column, row)] = static_cast<std::uint8_t>(surface);
        maps.relief[file_position(column, row)] = static_cast<std::uint8_t>(relief);
    };
    cell(50, 50, 200, 0);   // height (30 * 100) / 31 = 96
    cell(33, 50, 100, 0);   // height (30 * 50) / 31 = 48
    cell(34, 50, 120, 0);   // height (30 * 60) / 31 = 58: step 10
    cell(22, 57, 180, 0);   // height (30 * 90) / 31 = 87
    cell(23, 57, 138, 10);  // height (30 * 69 + 10) / 31 = 67: step -20
    RunResult result = run_on(maps, 1);
    ASSERT_EQ(result.status, 0);
    EXPECT_FLOAT_EQ(state.light_angle, 0.02f);
    EXPECT_EQ(state.light_x, 205);
    EXPECT_EQ(state.light_y, 50);
    EXPECT_EQ(state.light_z, 102);

    using P = globe_bump::Pixel;
    struct Worked {
        int x, y;
        P expected;  // d z lx ly lz n l column row step value diffuse relief shade colour
    };
    const Worked worked[] = {
        // The step there is 0 - 96; the pixel is unlit, so it plays no part.
        {0, 0, P{0, 20, 125, 0, -18, 20, 126, 50, 50, -96, 200, -12, 0, 27, 155}},
        {10, 0, P{100, 17, 115, 0, -15, 19, 115, 33, 50, 10, 100, 37, -5, 32, 16}},
        {15, 3, P{234, 12, 110, -3, -10, 19, 110, 22, 57, -20, 180, 66, 65, 100, 218}},
    };
    const Screen shown = test::last_screen();
    const std::uint8_t* screen = shown.memory.data();
    for (const Worked& w : worked) {
        SCOPED_TRACE(testing::Message() << "pixel (" << w.x << ", " << w.y << ")");
        const P p = globe_bump::shade_pixel(w.x, w.y);
        const P& e = w.expected;
        EXPECT_EQ(p.d, e.d);
        EXPECT_EQ(p.z, e.z);
        EXPECT_EQ(p.lx, e.lx);
        EXPECT_EQ(p.ly, e.ly);
        EXPECT_EQ(p.lz, e.lz);
        EXPECT_EQ(p.n, e.n);
        EXPECT_EQ(p.l, e.l);
        EXPECT_EQ(p.column, e.column);
        EXPECT_EQ(p.row, e.row);
        EXPECT_EQ(p.step, e.step);
        EXPECT_EQ(p.value, e.value);
        EXPECT_EQ(p.diffuse, e.diffuse);
        EXPECT_EQ(p.relief, e.relief);
        EXPECT_EQ(p.shade, e.shade);
        EXPECT_EQ(p.colour, e.colour);
        EXPECT_EQ(screen[320 * (50 + w.y) + 80 + w.x], e.colour);
    }
}

// The frame keeps the points of the globe between frames while the radius
// stays: every pixel of every frame must still be the pixel shaded alone, as
// the radius walks up and down and the globe turns.
TEST(GlobeFrame, EveryPixelIsShadedAsAlone) {
    std::mt19937 random(61);
    Maps maps;
    for (auto* map : {&maps.surface, &maps.relief})
        for (auto& b : *map) b = static_cast<std::uint8_t>(random());
    struct Case {
        std::string keys;
        long frames;
        int radius;
    };
    const Case cases[] = {
        {"", 3, 20},
        {"1:+,+,+,+,-,-,-,-,-,-,-,-,-,-,-,-,-,-", 19, 10},  // up to 24, then down to 10
        {"1:" + repeated("+", 20) + ",30:" + repeated("6", 40) + ",4,4", 80, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        run_on(maps, c.frames, c.keys);
        ASSERT_EQ(state.globe_radius, c.radius);
        const int r = c.radius;
        for (int y = -50; y < 50; ++y)
            for (int x = -80; x < 80; ++x) {
                const bool inside = x * x + y * y < r * r;
                const int expected = inside ? globe_bump::shade_pixel(x, y).colour : 0;
                ASSERT_EQ(state.image(80 + x, 50 + y), expected) << x << "," << y;
            }
    }
}

// 165 is the last sea value, 166 the first land value: at the centre of the
// first frame the shade is the floor 27.
TEST(GlobeFrame, SeaAndLandColours) {
    struct Case {
        int surface, colour;
    };
    for (Case c : {Case{165, (27 * 165 / 100) / 2}, Case{166, (27 * 166 / 100) / 2 + 128},
                   Case{0, 0}, Case{255, (27 * 255 / 100) / 2 + 128}}) {
        run_on(uniform(static_cast<std::uint8_t>(c.surface)), 1);
        EXPECT_EQ(test::last_screen().memory[320 * 50 + 80], c.colour) << c.surface;
    }
}

// On an all-land map every drawn pixel is non-zero: the rim points with
// x^2 + y^2 = R^2 stay 0, the points just inside are drawn, and a globe that
// shrank leaves nothing outside itself.
TEST(GlobeFrame, RimPixelsStayUndrawn) {
    struct Case {
        const char* keys;
        int radius;
    };
    for (Case c : {Case{"", 20}, Case{"1:-,-,-,-,-,-,-,-,-,-", 10},
                   Case{"1:+,+,+,+,+,+,+,+,+,+,+,+,+,+,+,+,+,+,+,+", 40}}) {
        run_on(uniform(255), 25, c.keys);
        ASSERT_EQ(state.globe_radius, c.radius);
        const Screen shown = test::last_screen();
        const std::uint8_t* m = shown.memory.data();
        auto at = [&](int x, int y) { return m[320 * y + x]; };
        const int r = c.radius;
        SCOPED_TRACE(r);
        for (int sign : {-1, 1}) {
            EXPECT_EQ(at(80 + sign * r, 50), 0);
            EXPECT_EQ(at(80, 50 + sign * r), 0);
            EXPECT_NE(at(80 + sign * (r - 1), 50), 0);
            EXPECT_NE(at(80, 50 + sign * (r - 1)), 0);
        }
        int drawn = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x) {
                const int dx = x - 80, dy = y - 50;
                const bool inside = dx * dx + dy * dy < r * r;
                ASSERT_EQ(at(x, y) != 0, inside) << x << "," << y;
                drawn += inside;
            }
        EXPECT_GT(drawn, 0);
    }
}

TEST(GlobeKeys, LimitsHoldAndOneKeyIsTakenPerFrame) {
    struct Case {
        std::string keys;
        long frames;
        int radius, rotation;
    };
    const Case cases[] = {
        {repeated("+", 25), 30, 40, 1},     // 20 -> 40, then held
        {repeated("-", 15), 20, 10, 1},     // 20 -> 10, then held
        {repeated("6", 100), 105, 20, 98},  // 1 -> 98, then held
        {"4,4,4", 5, 20, 1},                // held at 1
        {repeated("6", 5) + "," + repeated("4", 2), 10, 20, 4},
        {"1:+,1:+,1:+", 1, 21, 1},          // one key per frame
        {"=,a,5,up,down,left,right,pgup,f1,space", 12, 20, 1},  // nothing else counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        RunResult result = run_on(Maps{}, c.frames, c.keys);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(state.globe_radius, c.radius);
        EXPECT_EQ(state.rotation_offset, c.rotation);
    }
}

// The frame that read Q is still drawn; the next pass ends before it polls.
TEST(GlobeKeys, QuitAfterTheFrameThatReadIt) {
    for (const char* quit : {"Q", "q"}) {
        SCOPED_TRACE(quit);
        RunResult result = run_on(uniform(200), -1, std::string("3:") + quit + ",+");
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(result.ended_by_host);
        EXPECT_EQ(result.frames, 3);
        EXPECT_EQ(state.light_angle, static_cast<float>(static_cast<float>(0.02f + 0.02f) + 0.02f));
        EXPECT_EQ(state.globe_radius, 20);  // the key after Q is never read
        const Screen shown = test::last_screen();
        const std::uint8_t* m = shown.memory.data();
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 160; ++c)
                ASSERT_EQ(m[320 * r + c], state.image(c, r)) << c << "," << r;
    }
}

// Rows 100..199 hold exactly the five texts in their colours, wrapped at
// column 40, after frames of every size.
TEST(GlobeScreen, TextsOnceBelowTheGlobe) {
    struct Text {
        int row, colour;
        std::string text;
    };
    const Text texts[] = {
        {16, 200, "QUIZAS VA MUY RAPIDO. CADA VUELTA DE LA LUZ SON 314 IMAGENES"},
        {18, 50, "QRT-OBA.  QUICK-RELIEF-TRICK WITH ODD BEHAVIOUR ALL-OVER ENGINE"},
        {20, 200, "Q PARA SALIR"},
        {21, 200, "+ - INCREMENTA TAMA\xA5O"},
        {22, 200, "4 6 ROTAR"},
    };
    std::vector<std::uint8_t> expected(frame_bytes, 0);
    for (const Text& t : texts)
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            const int row = t.row + static_cast<int>(i) / 40, column = static_cast<int>(i) % 40;
            const std::uint8_t* glyph = font::glyph(static_cast<unsigned char>(t.text[i]));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if (glyph[y] & (0x80 >> x))
                        expected[320 * ((row - 1) * 8 + y) + column * 8 + x] =
                            static_cast<std::uint8_t>(t.colour);
        }
    run_on(uniform(255), 60, "1:" + repeated("+", 20) + ",30:" + repeated("6", 20));
    ASSERT_EQ(state.globe_radius, 40);
    const Screen shown = test::last_screen();
        const std::uint8_t* m = shown.memory.data();
    for (int k = 320 * 100; k < frame_bytes; ++k)
        ASSERT_EQ(m[k], expected[k]) << "pixel (" << k % 320 << ", " << k / 320 << ")";
    for (int y = 0; y < 100; ++y)
        for (int x = 160; x < 320; ++x) ASSERT_EQ(m[320 * y + x], 0) << x << "," << y;
}

// The default maps: full length (no warning), and a walk over the radius and
// the turn runs clean, every pixel the pixel shaded alone.
TEST(GlobeFrame, DefaultMapsRunClean) {
    HostOptions options;
    options.data_dir = MODE13_DATA_DIR;
    options.frames = 400;
    options.keys = "1:" + repeated("+", 25) + ",100:" + repeated("6", 100) + ",300:" +
                   repeated("-", 12);
    testing::internal::CaptureStderr();
    RunResult result = test::run("globe_bump", options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(state.globe_radius, 28);
    EXPECT_EQ(state.rotation_offset, 98);
    for (int y = -50; y < 50; ++y)
        for (int x = -80; x < 80; ++x) {
            const int expected = x * x + y * y < 28 * 28 ? globe_bump::shade_pixel(x, y).colour : 0;
            ASSERT_EQ(state.image(80 + x, 50 + y), expected) << x << "," << y;
        }
}

// Random maps, the light over more than a whole cycle of its height, at both
// ends of the radius and the turn: every colour in its band.
TEST(GlobeFrame, RandomMapsKeepColoursInTheirBands) {
    std::mt19937 random(6);
    Maps maps;
    for (auto* map : {&maps.surface, &maps.relief})
        for (auto& b : *map) b = static_cast<std::uint8_t>(random());
    const std::string walks[] = {
        "",                                                    // radius 20, turn 1
        "1:" + repeated("+", 20) + ",5:" + repeated("6", 97),  // radius 40, turn 98
        "1:" + repeated("-", 10),                              // radius 10, turn 1
    };
    for (const std::string& keys : walks) {
        run_on(maps, 1000, keys);
        for (int k = 0; k < 160 * 100; ++k) {
            const int v = state.globe_image[k];
            ASSERT_TRUE((v >= 0 && v <= 82) || (v >= 150 && v <= 255))
                << "colour " << v << " at " << k;
        }
    }
}

}  // namespace
