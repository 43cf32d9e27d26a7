// burrow_a and burrow_b: the geometry's check values, the shade table, the
// texture tile, the frames against a step-by-step reference (on every path),
// and the end of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <utility>

#include "burrow.h"
#include "display.h"
#include "host/machine.h"
#include "paths_check.h"
#include "test_support.h"

namespace {

int at(std::span<const std::uint8_t> table, int u, int v) { return table[v * 160 + u]; }
int texture(int u, int v) { return burrow::tables().texture[v * 180 + u]; }
int shade_lut(int u, int v) { return burrow::tables().shade_lut[v * 64 + u]; }

// This frame's picture on a path over a screen of 0xEE: the screen, then the
// quarter (which the fast paths leave alone: compose makes it for them).
std::vector<std::uint8_t> drawn(burrow::Path path) {
    std::fill(frame_buffer, frame_buffer + frame_bytes, 0xEE);
    burrow::draw(path);
    std::vector<std::uint8_t> out(frame_buffer, frame_buffer + frame_bytes);
    if (path != burrow::Path::plain) burrow::compose();
    out.insert(out.end(), burrow::tables().quadrant_frame.begin(), burrow::tables().quadrant_frame.end());
    return out;
}

// A full-screen picture whose pixel (x, y) is a fixed mix of x and y.
std::vector<std::uint8_t> patterned_picture() {
    std::vector<std::uint8_t> image(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) image[y * 320 + x] = static_cast<std::uint8_t>(x * 7 + y * 13);
    return image;
}

// Runs a program headless on a fixture "ANGELS.PKQ".
RunResult run_on(const std::string& program, const std::vector<std::uint8_t>& angels, HostOptions options) {
    test::TempDir dir;
    dir.write("ANGELS.PKQ", angels);
    options.data_dir = dir.path().string();
    return test::run(program, options);
}

// Start-up only: the host ends the program at its first poll.
void start(const std::string& program, const std::vector<std::uint8_t>& angels = test::pkq(patterned_picture())) {
    HostOptions options;
    options.frames = 0;
    RunResult result = run_on(program, angels, options);
    ASSERT_EQ(result.status, 0);
    ASSERT_TRUE(result.ended_by_host);
}

TEST(BurrowGeometry, CellsHoldTheirCheckValues) {
    struct Case {
        const burrow::Tunnel* tunnel;
        int u, v;
        double t;  // 0: not checked
        int depth, angle, shade;  // -1: not checked
    } cases[] = {
        {&burrow::burrow_a, 0, 159, 37.86, 26, 0, 63},
        {&burrow::burrow_a, 159, 60, 0, -1, 89, -1},
        {&burrow::burrow_a, 159, 159, 39580, -1, 0, 1},
        {&burrow::burrow_a, 0, 60, -1.16, 1, 64, 63},
        {&burrow::burrow_a, 89, 41, 0, -1, 28, -1},
        {&burrow::burrow_b, 0, 0, 0, -1, -1, 63},
        {&burrow::burrow_b, 159, 159, 39537, -1, 0, 1},
        {&burrow::burrow_b, 89, 41, 0, -1, 29, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tunnel == &burrow::burrow_a ? "burrow_a" : "burrow_b")
                                        << " cell (" << c.u << ", " << c.v << ")");
        burrow::Cell cell = burrow::cell_geometry(*c.tunnel, c.u, c.v);
        if (c.t != 0) { EXPECT_NEAR(cell.t, c.t, std::abs(c.t) * 1e-3 + 0.005); }
        if (c.depth >= 0) { EXPECT_EQ(cell.depth, c.depth); }
        if (c.angle >= 0) { EXPECT_EQ(cell.angle, c.angle); }
        if (c.shade >= 0) { EXPECT_EQ(cell.shade, c.shade); }
    }
    EXPECT_LT(burrow::cell_geometry(burrow::burrow_b, 0, 0).t, 0);
}

TEST(BurrowGeometry, ExactlySixComputedCellsLieBehindTheScreenPlane) {
    std::set<std::pair<int, int>> behind;
    for (int v = 0; v < 160; ++v)
        for (int u = 0; u < 160; ++u) {
            if (u < 60 && v < 60) continue;
            burrow::Cell cell = burrow::cell_geometry(burrow::burrow_a, u, v);
            if (cell.t < 0) {
                behind.insert({u, v});
                EXPECT_EQ(cell.shade, 63) << u << ", " << v;
            }
        }
    EXPECT_EQ(behind, (std::set<std::pair<int, int>>{{60, 0}, {61, 0}, {60, 1}, {0, 60}, {1, 60}, {0, 61}}));
}

TEST(BurrowGeometry, VariantsAgreeInShadeAndDifferOnlySlightlyInDepthAndAngle) {
    int depth_differences = 0, angle_differences = 0;
    for (int v = 0; v < 160; ++v)
        for (int u = 0; u < 160; ++u) {
            if (u < 60 && v < 60) continue;
            burrow::Cell a = burrow::cell_geometry(burrow::burrow_a, u, v);
            burrow::Cell b = burrow::cell_geometry(burrow::burrow_b, u, v);
            ASSERT_EQ(a.shade, b.shade) << u << ", " << v;
            if (a.depth != b.depth) {
                ++depth_differences;
                EXPECT_GE(u + v, 250) << "depth differs away from the axis at " << u << ", " << v;
            }
            if (a.angle != b.angle) {
                ++angle_differences;
                EXPECT_EQ((b.angle - a.angle + 90) % 90, 1) << u << ", " << v;
            }
        }
    EXPECT_GT(depth_differences, 0);
    EXPECT_LT(depth_differences, 200);
    EXPECT_GT(angle_differences, 0);
    EXPECT_LT(angle_differences, 200);
}

TEST(BurrowStartUp, TablesMatchTheGeometryAndHiddenCellsStayZero) {
    for (const char* program : {"burrow_a", "burrow_b"}) {
        SCOPED_TRACE(program);
        start(program);
        const burrow::Tunnel& tunnel = std::string(program) == "burrow_a" ? burrow::burrow_a : burrow::burrow_b;
        for (int v = 0; v < 160; ++v)
            for (int u = 0; u < 160; ++u) {
                int depth = 0, angle = 0, shade = 0;
                if (tunnel.every_cell || u >= 60 || v >= 60) {
                    burrow::Cell cell = burrow::cell_geometry(tunnel, u, v);
                    depth = cell.depth, angle = cell.angle, shade = cell.shade;
                    ASSERT_TRUE(depth < 90 && angle < 90 && shade >= 1 && shade <= 63) << u << ", " << v;
                }
                const burrow::Tables tables = burrow::tables();
                ASSERT_EQ(at(tables.depth, u, v), depth) << u << ", " << v;
                ASSERT_EQ(at(tables.angle, u, v), angle) << u << ", " << v;
                ASSERT_EQ(at(tables.shade, u, v), shade) << u << ", " << v;
            }
    }
}

// What the mirrored path relies on: a cell and its mirror image across the
// diagonal share depth and shade, and their angles add up to a multiple of
// 90, in all but a few cells of burrow_a, where the two angles round apart.
TEST(BurrowStartUp, MirrorCellsShareDepthAndShadeAndMirrorTheirAngle) {
    using Cells = std::set<std::pair<int, int>>;
    const std::pair<const char*, Cells> cases[] = {
        {"burrow_a", {{110, 84}, {41, 89}, {144, 91}, {84, 110}, {136, 120}, {120, 136}, {91, 144}}},
        {"burrow_b", {}},
    };
    for (const auto& [program, broken] : cases) {
        SCOPED_TRACE(program);
        start(program);
        const burrow::Tables tables = burrow::tables();
        Cells angles_apart;
        for (int v = 60; v < 160; ++v)
            for (int u = 0; u < 160; ++u) {
                ASSERT_EQ(at(tables.depth, u, v), at(tables.depth, v, u)) << u << ", " << v;
                ASSERT_EQ(at(tables.shade, u, v), at(tables.shade, v, u)) << u << ", " << v;
                if ((at(tables.angle, u, v) + at(tables.angle, v, u)) % 90 != 0) angles_apart.insert({u, v});
            }
        EXPECT_EQ(angles_apart, broken);
    }
}

TEST(BurrowStartUp, ShadeLutRoundsHalvesToEven) {
    start("burrow_a");
    struct Case {
        int u, v, value;
    } cases[] = {{1, 32, 0}, {3, 32, 2}, {5, 32, 2}, {7, 32, 4}, {2, 48, 2},
                 {63, 63, 62}, {63, 1, 1}, {0, 63, 0}, {63, 0, 0}, {40, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(shade_lut(c.u, c.v), c.value) << c.u << ", " << c.v;
}

TEST(BurrowStartUp, PaletteIsGreyThenWhiteAndTheRestKeepsTheDefaults) {
    start("burrow_b");
    const Palette& dac = machine::dac();
    using Colour = std::array<std::uint8_t, 3>;
    for (int k : {0, 1, 31, 62, 63}) EXPECT_EQ(dac[k], (Colour{std::uint8_t(k), std::uint8_t(k), std::uint8_t(k)}));
    for (int k : {64, 100, 127}) EXPECT_EQ(dac[k], (Colour{63, 63, 63}));
    for (int k : {128, 200, 255}) EXPECT_EQ(dac[k], machine::default_palette()[k]);
}

TEST(BurrowStartUp, TextureIsTheMirroredTileStoredTwiceEachWay) {
    std::vector<std::uint8_t> image(64000, 0);
    auto pixel = [&](int x, int y, int p) { image[y * 320 + x] = static_cast<std::uint8_t>(p); };
    pixel(119, 0, 255);  // texture (0, 0): 63
    pixel(30, 89, 203);  // texture (89, 89): 50
    pixel(30, 0, 7);     // texture (89, 0): 1
    pixel(119, 89, 3);   // texture (0, 89): 0
    pixel(119, 45, 131); // texture (0, 45): 32
    pixel(29, 10, 255);  // outside the tile
    pixel(120, 10, 255);
    pixel(60, 90, 255);
    start("burrow_a", test::pkq(image));
    std::set<std::pair<int, int>> lit;
    for (int v = 0; v < 180; ++v)
        for (int u = 0; u < 180; ++u)
            if (texture(u, v) != 0) lit.insert({u, v});
    std::set<std::pair<int, int>> expected;
    struct Texel {
        int u, v, value;
    } texels[] = {{0, 0, 63}, {89, 89, 50}, {89, 0, 1}, {0, 45, 32}};
    for (const Texel& t : texels)
        for (int du : {0, 90})
            for (int dv : {0, 90}) {
                EXPECT_EQ(texture(t.u + du, t.v + dv), t.value) << t.u + du << ", " << t.v + dv;
                expected.insert({t.u + du, t.v + dv});
            }
    EXPECT_EQ(lit, expected);
    // The picture was cleared away again before the first frame.
    Screen screen = test::last_screen();
    EXPECT_TRUE(std::all_of(screen.memory.begin(), screen.memory.end(), [](std::uint8_t p) { return p == 0; }));
}

// One frame step by step from the tables: every computed cell of the quarter
// looked up through the texture and the shade table, then the quarter written
// to the screen four times, each copy turned a further quarter turn.
struct Frame {
    std::vector<std::uint8_t> quarter = std::vector<std::uint8_t>(160 * 160, 0);
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(64000, 0);
};

// Cells that never reach the screen (u < 60 and v < 60) are not composed.
Frame reference_frame(int depth_offset, int angle_offset) {
    Frame f;
    for (int v = 0; v < 160; ++v)
        for (int u = 0; u < 160; ++u) {
            if (u < 60 && v < 60) continue;
            const burrow::Tables tables = burrow::tables();
            const int value = texture(at(tables.depth, u, v) + depth_offset, at(tables.angle, u, v) + angle_offset);
            f.quarter[v * 160 + u] = static_cast<std::uint8_t>(shade_lut(value, at(tables.shade, u, v)));
        }
    auto q = [&](int u, int v) { return f.quarter[v * 160 + u]; };
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            f.screen[y * 320 + x] = q(x, y + 60);
            f.screen[y * 320 + 160 + x] = q(y + 60, 159 - x);
            f.screen[(100 + y) * 320 + x] = q(159 - y, x);
            f.screen[(100 + y) * 320 + 160 + x] = q(159 - x, 159 - y);
        }
    return f;
}

// Index of the first differing byte, or -1.
long first_difference(const std::uint8_t* got, const std::vector<std::uint8_t>& want) {
    auto [g, w] = std::mismatch(want.begin(), want.end(), got);
    return g == want.end() ? -1 : static_cast<long>(g - want.begin());
}

// Every frame of both offset cycles, on the default picture and on noise,
// equals the reference; so do the plain path's quarter and screen, and every
// other path this machine has draws the plain one's.
TEST(BurrowFrame, FramesEqualTheStepByStepReferenceOnEveryPath) {
    std::mt19937 random(20240604);
    std::vector<std::uint8_t> noise(64000);
    for (std::uint8_t& p : noise) p = static_cast<std::uint8_t>(random());
    const bool have_default = std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / "ANGELS.PKQ");
    struct Case {
        const char* program;
        int depth_step;
        const char* picture;  // "default": the build's data directory
    } cases[] = {{"burrow_a", 3, "default"}, {"burrow_b", 1, "default"}, {"burrow_a", 3, "random"}, {"burrow_b", 1, "random"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " on the " << c.picture << " picture");
        if (std::string(c.picture) == "default") {
            if (!have_default) continue;
            HostOptions options;
            options.frames = 0;
            options.data_dir = MODE13_DATA_DIR;
            ASSERT_TRUE(test::run(c.program, options).ended_by_host);
        } else {
            start(c.program, test::pkq(noise));
        }
        // 180 frames: both offsets wrap at least twice, every pair of offsets of
        // either program's cycle appears (burrow_a's depth takes 0, 3, .., 87).
        for (int n = 1; n <= 180; ++n) {
            burrow::frame();
            const Frame want = reference_frame(n * c.depth_step % 90, n % 90);
            auto check = [&](const char* what, const std::uint8_t* screen, const std::uint8_t* quarter) {
                if (quarter) {
                    const long cell = first_difference(quarter, want.quarter);
                    ASSERT_EQ(cell, -1) << what << ", frame " << n << ": quarter cell (" << cell % 160 << ", " << cell / 160 << ")";
                }
                const long pixel = first_difference(screen, want.screen);
                ASSERT_EQ(pixel, -1) << what << ", frame " << n << ": pixel (" << pixel % 320 << ", " << pixel / 320 << ")";
            };
            check("frame", frame_buffer, nullptr);
            if (HasFailure()) return;
            const std::vector<std::uint8_t> plain = drawn(burrow::Path::plain);
            check("plain", plain.data(), plain.data() + frame_bytes);
            test::expect_paths_match_plain(burrow::paths, burrow::available, drawn, [n](std::size_t i) {
                return "frame " + std::to_string(n) + ": " +
                       (i < frame_bytes ? "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ")"
                                        : "quarter cell (" + std::to_string((i - frame_bytes) % 160) + ", " +
                                              std::to_string((i - frame_bytes) / 160) + ")");
            });
            if (HasFailure()) return;
        }
        // The copies meet at the axis and show the outermost cells at the corners.
        auto pixel = [](int x, int y) { return int(frame_buffer[y * 320 + x]); };
        auto q = [](int u, int v) { return at(burrow::tables().quadrant_frame, u, v); };
        for (auto [x, y] : {std::pair{160, 99}, std::pair{159, 100}, std::pair{160, 100}})
            EXPECT_EQ(pixel(x, y), pixel(159, 99));
        EXPECT_EQ(pixel(159, 99), q(159, 159));
        for (auto [x, y] : {std::pair{0, 0}, std::pair{319, 199}}) EXPECT_EQ(pixel(x, y), q(0, 60));
        for (auto [x, y] : {std::pair{319, 0}, std::pair{0, 199}}) EXPECT_EQ(pixel(x, y), q(60, 0));
        EXPECT_GT(std::set<std::uint8_t>(frame_buffer, frame_buffer + frame_bytes).size(), 20u);
        EXPECT_LE(*std::max_element(frame_buffer, frame_buffer + frame_bytes), 62);
    }
    if (!have_default) GTEST_SKIP() << "checked on the random picture only: no ANGELS.PKQ in " << MODE13_DATA_DIR;
}

// Where the count's text is: the pixels of colour 63 in the top row of cells
// (the frames never use colour 63), against the same text printed on black.
std::vector<int> text_pixels(const Screen& screen) {
    std::vector<int> lit;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 320; ++x)
            if (screen.memory[y * 320 + x] == 63) lit.push_back(y * 320 + x);
    return lit;
}

std::vector<int> printed_alone(double number) {
    enter_graphics_mode();
    clear_screen();
    print_at(1, 1, 63, number);
    return text_pixels(machine::current_screen());
}

TEST(BurrowRun, CountShowsAfterTheFirstKeyAndOnlyTheSecondKeyEnds) {
    struct Case {
        const char* program;
        const char* keys;
        float count;
        bool black;  // the key was pending at the first poll: no frame drawn
    } cases[] = {
        {"burrow_a", "5:a,b", 4, false},
        {"burrow_b", "12:space,esc", 11, false},
        {"burrow_a", "a,b", 0, true},
        {"burrow_b", "x,y", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " --keys " << c.keys);
        HostOptions options;
        options.keys = c.keys;
        RunResult result = run_on(c.program, test::pkq(patterned_picture()), options);
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(result.ended_by_host);
        Screen screen = test::last_screen();
        std::vector<int> lit = text_pixels(screen);
        EXPECT_FALSE(lit.empty());
        long nonzero = std::count_if(screen.memory.begin(), screen.memory.end(), [](std::uint8_t p) { return p != 0; });
        if (c.black) {
            EXPECT_EQ(nonzero, static_cast<long>(lit.size()));  // nothing but the text
        } else {
            EXPECT_GT(nonzero, 30000);
        }
        EXPECT_EQ(lit, printed_alone(c.count));
    }
    // One key only: the program waits on the count until the host gives up.
    HostOptions options;
    options.keys = "3:a";
    RunResult result = run_on("burrow_a", test::pkq(patterned_picture()), options);
    EXPECT_TRUE(result.ended_by_host);
    EXPECT_EQ(text_pixels(test::last_screen()), printed_alone(2));
}

// Pictures the loader takes without a stop: the programs run on whatever
// reached the screen.
TEST(BurrowRun, OddPicturesRunOnWhatLoaded) {
    const std::vector<std::uint8_t> tile(28600, 200);
    std::vector<std::uint8_t> oversize = test::pkq(std::vector<std::uint8_t>(20000, 255), 50000);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"length 0", test::pkq({})},
        {"image past the end of the screen", oversize},
        {"other segment and marker", test::pkq(tile, 0, 0xB800, 0x00)},
    };
    for (const char* program : {"burrow_a", "burrow_b"})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << program << ": " << c.name);
            HostOptions options;
            options.frames = 3;
            RunResult result = run_on(program, c.file, options);
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(result.ended_by_host);
        }
    // Length 0: the tables are built from black pixels.
    start("burrow_a", test::pkq({}));
    const auto texels = burrow::tables().texture;
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](std::uint8_t t) { return t == 0; }));
}

TEST(BurrowRun, RunsOnTheDefaultData) {
    if (!std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / "ANGELS.PKQ"))
        GTEST_SKIP() << "no ANGELS.PKQ in " << MODE13_DATA_DIR;
    for (const char* program : {"burrow_a", "burrow_b"}) {
        HostOptions options;
        options.data_dir = MODE13_DATA_DIR;
        options.keys = "10:a,b";
        RunResult result = test::run(program, options);
        EXPECT_EQ(result.status, 0) << program;
        EXPECT_EQ(text_pixels(test::last_screen()), printed_alone(9)) << program;
    }
}

}  // namespace
