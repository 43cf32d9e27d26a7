// globe_bump: palette, maps, tables, the worked pixels of the first frame,
// the fast frame against the plain shading, keys and the screen, through
// headless runs of the program on fixture maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "display.h"
#include "globe_bump.h"
#include "font.h"
#include "paths_check.h"
#include "test_support.h"

namespace {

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

Maps random_maps(unsigned seed) {
    std::mt19937 random(seed);
    Maps maps;
    for (auto* map : {&maps.surface, &maps.relief})
        for (auto& b : *map) b = static_cast<std::uint8_t>(random());
    return maps;
}

std::string repeated(const std::string& key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += (i ? "," : "") + key;
    return keys;
}

// The 160x100 image area of the screen the last run left.
Bytes image_area() {
    const Screen shown = test::last_screen();
    Bytes image;
    for (int r = 0; r < 100; ++r)
        image.insert(image.end(), shown.memory.begin() + 320 * r,
                     shown.memory.begin() + 320 * r + 160);
    return image;
}

int map_cell(std::span<const std::int16_t> map, int column, int row) {
    return map[row * 200 + column];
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
    const auto root = globe_bump::root_table();
    const auto longitude = globe_bump::longitude_table();
    const auto gain = globe_bump::bump_gain_table();
    ASSERT_EQ(root.size(), 30001u);
    ASSERT_EQ(longitude.size(), 32001u);
    ASSERT_EQ(gain.size(), 2001u);
    struct Value {
        int index, expected;
    };
    for (Value v : {Value{0, 0}, {1, 64}, {2, 91}, {100, 640}, {1600, 2560}, {30000, 11085}})
        EXPECT_EQ(root[v.index], v.expected) << "root_table(" << v.index << ")";
    for (Value v : {Value{-16000, 50}, {-128, 75}, {-1, 100}, {0, 0}, {1, 0}, {128, 25},
                    {16000, 50}, {5120, 49}, {207, 32}})
        EXPECT_EQ(longitude[v.index + globe_bump::longitude_reach], v.expected)
            << "longitude_table(" << v.index << ")";
    for (Value v : {Value{0, 100}, {31, 2}, {63, -100}, {90, -21}, {-20, 54}, {1000, 96},
                    {-1000, 96}, {37, -28}, {66, -99}})
        EXPECT_EQ(gain[v.index + globe_bump::gain_reach], v.expected)
            << "bump_gain_table(" << v.index << ")";
}

// Every entry as its formula gives it, however the tables are built.
TEST(GlobeTables, EqualTheirFormulasEverywhere) {
    run_on(Maps{}, 0);
    const auto root = globe_bump::root_table();
    const auto longitude = globe_bump::longitude_table();
    const double longitude_factor = 31.830996f;
    for (int i = 0; i <= globe_bump::root_last; ++i)
        ASSERT_EQ(root[i], static_cast<std::int16_t>(std::nearbyint(64 * std::pow(i, 0.5)))) << "root_table(" << i << ")";
    for (int i = -globe_bump::longitude_reach; i <= globe_bump::longitude_reach; ++i) {
        const double angle = std::atan(i / 128.0) * longitude_factor;
        ASSERT_EQ(longitude[i + globe_bump::longitude_reach],
                  static_cast<std::int16_t>(std::nearbyint(i < 0 ? angle + 100 : angle)))
            << "longitude_table(" << i << ")";
    }
}

TEST(GlobeTables, LongitudesStayWithinTheirHalves) {
    run_on(Maps{}, 0);
    const auto longitude = globe_bump::longitude_table();
    for (int i = -16000; i <= 16000; ++i) {
        const int v = longitude[i + globe_bump::longitude_reach];
        ASSERT_TRUE(i >= 0 ? v >= 0 && v <= 50 : v >= 50 && v <= 100) << i << " -> " << v;
    }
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
        const auto surface = globe_bump::surface_map();
        const auto height = globe_bump::height_map();
        for (int row = 0; row < 100; ++row)
            for (int column = 0; column < 200; ++column) {
                const bool hit = column == c.column && row == c.row;
                ASSERT_EQ(map_cell(surface, column, row), hit ? c.surface : 0)
                    << column << "," << row;
                ASSERT_EQ(map_cell(height, column, row), hit ? c.height : 0)
                    << column << "," << row;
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
    EXPECT_EQ(map_cell(globe_bump::surface_map(), 199 - 299 % 200, 1), 200);  // byte 299, the last
    EXPECT_EQ(map_cell(globe_bump::surface_map(), 199, 2), 0);  // past the end: 0
    EXPECT_EQ(map_cell(globe_bump::height_map(), 199, 0), (30 * 100 + 31) / 31);
    EXPECT_EQ(map_cell(globe_bump::height_map(), 0, 99), (30 * 0 + 31) / 31);

    test::TempDir empty;  // neither file: both read as empty and are not created, the maps hold 0
    options.data_dir = empty.path().string();
    testing::internal::CaptureStderr();
    result = test::run("globe_bump", options);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "TIERRA.RAW"));
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "TIERRA2.RAW"));
    for (std::int16_t h : globe_bump::height_map()) ASSERT_EQ(h, 0);
}

// The worked pixels of the first frame (R 20, rotation 1, light at
// (205, 50, 102)), on maps that give them their surface values and height
// steps. A land value of 200 makes the colour the shade + 128, so those cases
// show the diffuse term (step 0) and the relief exactly.
TEST(GlobeFrame, WorkedPixelsOfTheFirstFrame) {
    struct Cell {
        int column, row, surface, relief;  // the bytes of the two files
    };
    struct Case {
        const char* what;
        int x, y;
        Cell cell, east;  // the cell the pixel shows and its east neighbour
        int colour;
    };
    const Case cases[] = {
        // Unlit: diffuse -360 / 28 = -12, shade 27 (the step 0 - 96 plays no part).
        {"(0, 0) unlit land", 0, 0, {50, 50, 200, 0}, {51, 50, 0, 0}, 155},
        // Heights 48 and 58: step 10; diffuse 895 / 24 = 37, relief -5, shade 32.
        {"(10, 0) sea", 10, 0, {33, 50, 100, 0}, {34, 50, 120, 0}, 16},
        {"(10, 0) land, step 0", 10, 0, {33, 50, 200, 0}, {34, 50, 200, 0}, 37 + 128},
        {"(10, 0) land, step 10", 10, 0, {33, 50, 200, 0}, {34, 50, 220, 0}, 32 + 128},
        // Heights 87 and 67: step -20; diffuse 1521 / 23 = 66, relief 65, shade 131 -> 100.
        {"(15, 3) land", 15, 3, {22, 57, 180, 0}, {23, 57, 138, 10}, 218},
        {"(15, 3) land, step 0", 15, 3, {22, 57, 200, 0}, {23, 57, 200, 0}, 66 + 128},
        {"(15, 3) land, step -20", 15, 3, {22, 57, 200, 0}, {23, 57, 158, 0}, 100 + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Maps maps;
        for (const Cell& cell : {c.cell, c.east}) {
            maps.surface[file_position(cell.column, cell.row)] =
                static_cast<std::uint8_t>(cell.surface);
            maps.relief[file_position(cell.column, cell.row)] =
                static_cast<std::uint8_t>(cell.relief);
        }
        ASSERT_EQ(run_on(maps, 1).status, 0);
        EXPECT_EQ(test::last_screen().memory[320 * (50 + c.y) + 80 + c.x], c.colour);
    }
}

// The frame draws the globe from points kept while the radius and the turn
// stay, in float lanes 8 or 4 at a time where the processor allows: a whole
// run on each drawing path this machine has,
// each path keeping its own points from the first frame on, with the radius
// walking 20 -> 10 -> 40 and the globe turning both ways over a whole cycle of
// the light's height; after every frame every pixel must be the pixel shaded
// alone, and so must the same frame drawn again on each of the other paths.
TEST(GlobeFrame, EveryFrameIsThePlainShading) {
    std::string keys;
    const long frames = 940;
    for (int f = 1; f <= frames; ++f) {
        const char* key = f <= 10               ? "-"
                          : (f - 10) % 30 == 0 ? "+"
                          : f % 5 != 0         ? ""
                          : f < 500            ? "6"
                                               : "4";
        if (!*key) continue;
        if (!keys.empty()) keys += ',';
        keys += std::to_string(f) + ':' + key;
    }
    test::TempDir random_dir;
    const Maps noise = random_maps(61);
    random_dir.write("TIERRA.RAW", noise.surface);
    random_dir.write("TIERRA2.RAW", noise.relief);
    for (auto [run_path, run_name] : globe_bump::paths)
    for (const std::string& data : {std::string(MODE13_DATA_DIR), random_dir.path().string()}) {
        if (!globe_bump::available(run_path)) continue;
        SCOPED_TRACE(std::string(run_name) + " run, " + data);
        HostOptions options;
        options.headless = true;
        options.data_dir = data;
        options.keys = keys;
        testing::internal::CaptureStderr();
        start_run(*find_program("globe_bump"), options);
        globe_bump::start_up();
        for (long f = 1; f <= frames && !testing::Test::HasFatalFailure(); ++f) {
            globe_bump::frame(run_path);
            const int step = static_cast<int>(f);
            const int radius = step <= 10 ? 20 - step : std::min(40, (step - 10) / 30 + 10);
            std::vector<int> want(160 * 100);
            for (int y = -50; y < 50; ++y)
                for (int x = -80; x < 80; ++x)
                    want[160 * (50 + y) + 80 + x] = x * x + y * y < radius * radius ? globe_bump::shade_pixel(x, y) : 0;
            auto check = [&](const char* what) {
                for (int y = 0; y < 100; ++y)
                    for (int x = 0; x < 160; ++x)
                        ASSERT_EQ(frame_buffer[320 * y + x], want[160 * y + x])
                            << what << ", frame " << f << ", radius " << radius << ", pixel " << x - 80 << ","
                            << y - 50;
            };
            check("frame");
            // The same frame drawn again on every path over a screen of 0xEE:
            // the globe's rows, the whole screen's width.
            if (testing::Test::HasFailure()) break;
            auto redrawn = [](globe_bump::Path path) {
                std::fill_n(frame_buffer, 320 * 100, 0xEE);
                globe_bump::draw(path);
                return std::vector<std::uint8_t>(frame_buffer, frame_buffer + 320 * 100);
            };
            test::expect_paths_match_plain(globe_bump::paths, globe_bump::available, redrawn, [&](std::size_t i) {
                return "frame " + std::to_string(f) + ", pixel " + std::to_string(static_cast<int>(i % 320) - 80) + "," +
                       std::to_string(static_cast<int>(i / 320) - 50);
            });
        }
        finish_run(0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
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
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x) {
                const int dx = x - 80, dy = y - 50;
                ASSERT_EQ(at(x, y) != 0, dx * dx + dy * dy < r * r) << x << "," << y;
            }
    }
}

// Each key script must leave the screen of a run that pressed exactly the
// keys to its radius and turn, one a frame from the first; one press short of
// that shows a different screen.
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
    const Maps maps = random_maps(7);
    auto direct = [](int radius, int rotation) {
        std::string keys = repeated(radius > 20 ? "+" : "-", std::abs(radius - 20));
        const std::string turns = repeated("6", rotation - 1);
        return keys + (keys.empty() || turns.empty() ? "" : ",") + turns;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        RunResult result = run_on(maps, c.frames, c.keys);
        EXPECT_EQ(result.status, 0);
        const Bytes shown = image_area();
        run_on(maps, c.frames, direct(c.radius, c.rotation));
        EXPECT_EQ(shown, image_area()) << "radius " << c.radius << ", turn " << c.rotation;
        const std::string short_keys =
            c.rotation > 1   ? direct(c.radius, c.rotation - 1)
            : c.radius != 20 ? direct(c.radius + (c.radius > 20 ? -1 : 1), 1)
                             : direct(20, 2);  // at the start: one press more instead
        run_on(maps, c.frames, short_keys);
        EXPECT_NE(shown, image_area()) << "one press short: " << short_keys;
    }
}

// The frame that read Q is still drawn; the next pass ends before it polls.
TEST(GlobeKeys, QuitAfterTheFrameThatReadIt) {
    run_on(uniform(200), 3);
    const Bytes third = image_area();
    for (const char* quit : {"Q", "q"}) {
        SCOPED_TRACE(quit);
        RunResult result = run_on(uniform(200), -1, std::string("3:") + quit + ",+");
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(result.ended_by_host);
        EXPECT_EQ(result.frames, 3);
        EXPECT_EQ(image_area(), third);  // the key after Q is never read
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
    const Screen shown = test::last_screen();
    const std::uint8_t* m = shown.memory.data();
    ASSERT_NE(m[320 * 50 + 80 - 39], 0);  // radius 40
    for (int k = 320 * 100; k < frame_bytes; ++k)
        ASSERT_EQ(m[k], expected[k]) << "pixel (" << k % 320 << ", " << k / 320 << ")";
    for (int y = 0; y < 100; ++y)
        for (int x = 160; x < 320; ++x) ASSERT_EQ(m[320 * y + x], 0) << x << "," << y;
}

// Random maps, the light over more than a whole cycle of its height, at both
// ends of the radius and the turn: every colour in its band.
TEST(GlobeFrame, RandomMapsKeepColoursInTheirBands) {
    const Maps maps = random_maps(6);
    const std::string walks[] = {
        "",                                                    // radius 20, turn 1
        "1:" + repeated("+", 20) + ",5:" + repeated("6", 97),  // radius 40, turn 98
        "1:" + repeated("-", 10),                              // radius 10, turn 1
    };
    for (const std::string& keys : walks) {
        run_on(maps, 1000, keys);
        const Bytes image = image_area();
        for (std::size_t k = 0; k < image.size(); ++k) {
            const int v = image[k];
            ASSERT_TRUE(v <= 82 || v >= 150) << "colour " << v << " at " << k;
        }
    }
}

}  // namespace
