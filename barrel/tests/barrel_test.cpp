// barrel_a and barrel_b: palettes, the maps read through the screen, the
// tables, and frames of known shapes; runs on short and random map files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <span>

#include "barrel.h"
#include "barrel_c.h"
#include "barrel_fixture.h"

namespace {

using barrel_test::map_file;
using barrel_test::pixel;
using barrel_test::run_on;
using Colour = std::array<std::uint8_t, 3>;

// The tests loop over these records so that one body checks both programs; the two file names must
// be the ones the program opens, since they are written into its data directory.
struct Program {
    const char* name;
    const char* texture_file;
    const char* radius_file;
};
constexpr Program barrel_a{"barrel_a", "DIST11.RAW", "DIST10.RAW"};
constexpr Program barrel_b{"barrel_b", "DIST5.RAW", "DIST4.RAW"};

// Entry (u, p) of a map, (a, r) of cosine_table.
int map_at(std::span<const std::int16_t> map, int u, int p) { return map[p * 256 + u]; }
int cosine(int a, int r) { return barrel::cosine_table()[r * barrel::cosine_angles + a]; }

// Writes both maps of `program` into `dir`.
void write_maps(const test::TempDir& dir, const Program& program,
                const std::function<int(int, int)>& texture, const std::function<int(int, int)>& radius) {
    // 200 rows of 256 bytes make 51,200 bytes a file, which the programs read as 100 pairs of
    // rows: file rows 2p and 2p + 1 become row p of the map.
    dir.write(program.texture_file, map_file(200, texture));
    dir.write(program.radius_file, map_file(200, radius));
}

// The two palettes agree in the cases up to colour 128 and part above it: colour 200 is 62, 53, 43
// in barrel_a but 62, 46, 37 in barrel_b, so the upper cases catch one program using the other's
// ramp.
TEST(BarrelStartUp, PalettesHoldTheirCheckValues) {
    struct Case {
        const Program* program;
        int colour;
        Colour rgb;
    } cases[] = {
        {&barrel_a, 0, {0, 0, 0}},      {&barrel_a, 2, {1, 1, 0}},      {&barrel_a, 64, {31, 20, 16}},
        {&barrel_a, 127, {61, 39, 31}}, {&barrel_a, 128, {62, 39, 31}}, {&barrel_a, 200, {62, 53, 43}},
        {&barrel_a, 255, {62, 63, 52}}, {&barrel_b, 2, {1, 1, 0}},      {&barrel_b, 127, {61, 39, 31}},
        {&barrel_b, 128, {62, 39, 31}}, {&barrel_b, 200, {62, 46, 37}}, {&barrel_b, 255, {62, 51, 41}},
    };
    for (const Program* program : {&barrel_a, &barrel_b}) {
        test::TempDir dir;
        write_maps(dir, *program, [](int, int) { return 0; }, [](int, int) { return 0; });
        ASSERT_EQ(run_on(program->name, dir, 1).status, 0);
        const Palette palette = test::last_screen().palette;
        // Both programs' cases share one table, told apart by the address of their Program.
        for (const Case& c : cases)
            if (c.program == program) {
                EXPECT_EQ(palette[c.colour], c.rgb) << program->name << " colour " << c.colour;
            }
    }
}

// Column k of every row holds case k's byte, in both rows of each pair; the
// last two columns hold different bytes in the two rows of a pair.
TEST(BarrelStartUp, RadiusBytesPassThroughTheScreenAndSaturate) {
    // `first` is what the byte becomes in the even file row of a pair, `second` in the odd one;
    // the map entry is 128 * first + second. Past the limit the two differ: in barrel_a byte 116
    // gives 118 and 118, entry 15222, but byte 117 gives 60 and 120, entry 7800.
    struct Case {
        int byte, first, second;
    };
    struct ProgramCases {
        const Program* program;
        std::vector<Case> cases;
    } programs[] = {
        {&barrel_a,
         {{0, 0, 0}, {10, 10, 10}, {100, 101, 101}, {116, 118, 118}, {117, 60, 120}, {182, 60, 120},
          {255, 60, 120}}},
        {&barrel_b,
         {{0, 0, 0}, {7, 10, 10}, {70, 100, 100}, {83, 118, 118}, {84, 60, 120}, {255, 60, 120}}},
    };
    for (const ProgramCases& p : programs) {
        const int n = static_cast<int>(p.cases.size());
        // These rely on the order of the cases: the second must be the byte that becomes 10 and
        // the last one that saturates. That holds for both programs, so columns 254 and 255 have
        // the same expected entries in each.
        const int low_byte = p.cases[1].byte, high_byte = p.cases.back().byte;
        test::TempDir dir;
        write_maps(dir, *p.program, [](int, int) { return 0; }, [&](int u, int r) {
            if (u < n) return p.cases[u].byte;
            if (u == 254) return r % 2 == 0 ? low_byte : high_byte;
            if (u == 255) return r % 2 == 0 ? high_byte : low_byte;
            return 0;
        });
        ASSERT_EQ(run_on(p.program->name, dir, 0).status, 0);
        // The first, a middle and the last filled pair, so an error in the row step that builds up
        // over the file shows as well.
        for (int pair : {0, 57, 99}) {
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(map_at(barrel::radius_map(), k, pair), 128 * p.cases[k].first + p.cases[k].second)
                    << p.program->name << " byte " << p.cases[k].byte << " pair " << pair;
            // Even row low, odd row high: 1280 + 120 = 1400. Column 255 is the reverse, 7680 + 10
            // = 7690, so swapping the rows or using one row for both halves fails.
            EXPECT_EQ(map_at(barrel::radius_map(), 254, pair), 128 * 10 + 120) << p.program->name;
            EXPECT_EQ(map_at(barrel::radius_map(), 255, pair), 128 * 60 + 10) << p.program->name;
        }
        EXPECT_EQ(map_at(barrel::radius_map(), 0, 100), 0);  // pair 100 is never filled
    }
}

// An entry is 128 * (first / 4) + second / 4. Column 100 holds 100 and 155, which become 25 and
// 38, so its entry is 3238.
TEST(BarrelStartUp, TextureBytesGiveTheirUpperSixBitsFirstRowHigh) {
    for (const Program* program : {&barrel_a, &barrel_b}) {
        test::TempDir dir;
        // Columns 0..255 hold their own number in the pair's first row and
        // 255 minus it in the second.
        write_maps(dir, *program, [](int u, int r) { return r % 2 == 0 ? u : 255 - u; },
                   [](int, int) { return 0; });
        ASSERT_EQ(run_on(program->name, dir, 0).status, 0);
        // 3 and 4, and 251 and 252, lie on either side of a multiple of four, where dropping the
        // low two bits must change the result.
        for (int u : {0, 3, 4, 100, 251, 252, 255})
            EXPECT_EQ(map_at(barrel::texture_map(), u, 42), 128 * (u / 4) + (255 - u) / 4)
                << program->name << " column " << u;
        EXPECT_EQ(map_at(barrel::texture_map(), 3, 0), 63);         // 0 and 63
        EXPECT_EQ(map_at(barrel::texture_map(), 252, 99), 63 * 128);  // 63 and 0
    }
}

TEST(BarrelStartUp, CosineTableHoldsItsCheckValues) {
    test::TempDir dir;
    ASSERT_EQ(run_on("barrel_a", dir, 0).status, 0);  // missing maps read as zeros
    // The table holds r times the cosine of an angle half a turn ahead, with 256 steps to the
    // turn: hence -r at step 0, nothing at a quarter turn and +r at the half turn.
    for (int r = 0; r < 128; ++r) {
        EXPECT_EQ(cosine(0, r), -r) << "r " << r;
        EXPECT_EQ(cosine(64, r), 0) << "r " << r;
        EXPECT_EQ(cosine(128, r), r) << "r " << r;
    }
    // The exact single-precision constants: -r cos(2 pi a / 256) would give -20 and 53.
    EXPECT_EQ(cosine(32, 100), -71);
    // This product and the next lie within a thousandth of a half, so the small error in the
    // constants decides which way they round; most other entries would not notice a more exact pi.
    EXPECT_EQ(cosine(55, 89), -19);
    EXPECT_EQ(cosine(87, 100), 54);
}

// Every entry of the barrels' cosine tables as the library rounds the product.
TEST(BarrelStartUp, CosineTablesRoundEveryEntryAsTheLibraryDoes) {
    struct Case {
        const char* program;
        // A function, not the span itself, because the table is fetched only after the program's
        // start-up has run.
        std::span<const std::int16_t> (*table)();
        int angles, radii;
        // Pi as each program has it, in single precision; the two values differ, so they can't be
        // shared.
        float half_turn;
    } cases[] = {
        {"barrel_a", barrel::cosine_table, barrel::cosine_angles, barrel::cosine_radii, 3.1416f},
        {"barrel_c", barrel_c::cosine_table, barrel_c::cosine_angles, barrel_c::cosine_radii, 3.141592f},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        ASSERT_EQ(run_on(c.program, dir, 0).status, 0);
        const auto table = c.table();
        // Checked before the loops, which index the table by angle and radius up to these bounds.
        ASSERT_EQ(table.size(), static_cast<std::size_t>(c.angles * c.radii));
        for (int a = 0; a < c.angles; ++a) {
            // The constants keep their single-precision values but the arithmetic is in double;
            // computing in float could move an entry that lies close to a half.
            const double cosine = std::cos(a * static_cast<double>(6.283184f) / 256 + c.half_turn);
            for (int r = 0; r < c.radii; ++r)
                ASSERT_EQ(table[r * c.angles + a], std::nearbyint(cosine * r)) << c.program << " (" << a << ", " << r << ")";
        }
    }
}

// Texture intensity of row y at column u in the fixtures below.
int intensity(int u, int y) { return (7 * u + 3 * y) % 64; }

TEST(BarrelFrame, RadiusZeroShowsTwoFourFourTwoTimesTheFrontIntensity) {
    for (const Program* program : {&barrel_a, &barrel_b}) {
        test::TempDir dir;
        // The intensity, at most 63, sits in the upper six bits and r % 4 fills the lower two, so
        // the byte is at most 255 and the picture is right only if the low bits are dropped.
        write_maps(dir, *program, [](int u, int r) { return 4 * intensity(u, r) + r % 4; },
                   [](int, int) { return 0; });
        for (long frames : {1L, 10L, 200L}) {
            ASSERT_EQ(run_on(program->name, dir, frames).status, 0);
            const Screen screen = test::last_screen();
            // Rotation starts at 0 and moves one column a frame, wrapping at 256: 1 frame gives
            // column 64, 10 give 73, and 200 give 263 - 256 = 7.
            const int front = static_cast<int>((frames - 1 + 64) % 256);  // rotation of the last frame + 64
            for (int y = 18; y < 200; ++y) {
                const int c = intensity(front, y);
                for (int x = 0; x < 320; ++x) {
                    // After one frame, row 18 has intensity (448 + 54) % 64 = 54, so columns 159
                    // to 162 show 108, 216, 216, 108 and the rest of the row stays 0. The largest
                    // value, 4 * 63 = 252, still fits a byte.
                    int expected = 0;
                    if (x == 159 || x == 162) expected = 2 * c;
                    if (x == 160 || x == 161) expected = 4 * c;
                    ASSERT_EQ(pixel(screen, x, y), expected)
                        << program->name << " frames " << frames << " at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// Different bytes give both programs radius 100, so one set of expected pixels serves both. With
// constant maps the rotation can't change the picture, which is why frames 1 and 77 are held to
// the same values.
TEST(BarrelFrame, ConstantRadiusHundredLightsColumnsSixtyTo261) {
    struct Case {
        const Program* program;
        int radius_byte;  // radius 100
    } cases[] = {{&barrel_a, 98}, {&barrel_b, 70}};
    for (const Case& c : cases) {
        test::TempDir dir;
        write_maps(dir, *c.program, [](int, int) { return 255; }, [&](int, int) { return c.radius_byte; });
        for (long frames : {1L, 77L}) {
            ASSERT_EQ(run_on(c.program->name, dir, frames).status, 0);
            const Screen screen = test::last_screen();
            for (int y = 18; y < 200; ++y) {
                int brightest = 0, brightest_x = 0;
                for (int x = 0; x < 320; ++x) {
                    const int v = pixel(screen, x, y);
                    // Texture byte 255 is intensity 63 everywhere, so a zero pixel means an
                    // undrawn column, not a dark texel.
                    ASSERT_EQ(v != 0, x >= 60 && x <= 261)
                        << c.program->name << " at (" << x << ", " << y << ") = " << v;
                    // The strict comparison keeps the leftmost of equally bright columns, so the
                    // flat top counts as part of the falling side below, where a step of 0 is
                    // allowed.
                    if (v > brightest) brightest = v, brightest_x = x;
                }
                EXPECT_EQ(brightest, 252) << c.program->name << " row " << y;
                // Samples worked out by hand from the spans and shade steps.
                for (auto [x, value] : {std::pair{60, 1}, {61, 5}, {70, 44}, {100, 162}, {130, 229},
                                        {159, 252}, {162, 252}, {190, 230}, {220, 163}, {240, 89},
                                        {255, 24}, {260, 4}, {261, 1}})
                    EXPECT_EQ(pixel(screen, x, y), value) << c.program->name << " at (" << x << ", " << y << ")";
                // Rising from the left silhouette to the front, falling after it.
                for (int x = 60; x < 261; ++x) {
                    const int step = pixel(screen, x + 1, y) - pixel(screen, x, y);
                    ASSERT_TRUE(x < brightest_x ? step >= 0 : step <= 0)
                        << c.program->name << " at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// Random maps: the picture repeats every 256 frames, and only columns 33..287
// of rows 18..199 are ever written.
TEST(BarrelFrame, RepeatsEvery256FramesInsideBlackBorders) {
    for (const Program* program : {&barrel_a, &barrel_b}) {
        test::TempDir dir;
        // The fixed seed gives the same maps on every run of the test.
        std::mt19937 random(11);
        // Both lambdas share the generator by reference, so the radius map continues the sequence
        // instead of repeating the texture's bytes.
        write_maps(dir, *program, [&](int, int) { return random() & 255; },
                   [&](int, int) { return random() & 255; });
        std::vector<Screen> screens;
        // The last frame drawn has rotation 0 after 1 frame, 1 after 2 and 256 % 256 = 0 after
        // 257, so the first and third pictures must match.
        for (long frames : {1L, 2L, 257L}) {
            ASSERT_EQ(run_on(program->name, dir, frames).status, 0);
            screens.push_back(test::last_screen());
            const Screen& screen = screens.back();
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    if (y < 18 || x < 33 || x > 287) {
                        ASSERT_EQ(pixel(screen, x, y), 0)
                            << program->name << " frames " << frames << " at (" << x << ", " << y << ")";
                    }
        }
        EXPECT_TRUE(screens[0].memory == screens[2].memory) << program->name;
        // Without this a program that never turned would pass the repeat check.
        EXPECT_FALSE(screens[0].memory == screens[1].memory) << program->name;
        // Reads the state left by the last run, 257 frames: the rotation moves on after the final
        // frame is drawn, to 257 % 256 = 1.
        EXPECT_EQ(barrel::rotation(), 1);  // after frames 0..256
    }
}

}  // namespace
