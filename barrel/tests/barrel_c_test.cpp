// barrel_c: the maps, the tables, the swinging tilt, the radius-0 band and
// the clipped squares; and all three barrels on keys and on map files of any
// length.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "barrel.h"
#include "barrel_c.h"
#include "barrel_fixture.h"

namespace {

using barrel_test::map_file;
using barrel_test::pixel;
using barrel_test::run_on;

// Entry (u, y) of a map, (a, r) of cosine_table.
int map_at(std::span<const std::int16_t> map, int u, int y) { return map[y * 256 + u]; }
// The table is stored a radius at a time, so neighbouring angles are adjacent and a step of one
// radius skips cosine_angles entries.
int cosine(int a, int r) { return barrel_c::cosine_table()[r * barrel_c::cosine_angles + a]; }
int sine(int i) { return barrel_c::sine_table()[i]; }

// Both functions take (column, row). The texture file has 128 rows and the radius file 100, the
// lengths barrel_c reads (32768 and 25600 bytes), so a run finds neither file short.
void write_maps(const test::TempDir& dir, const std::function<int(int, int)>& texture,
                const std::function<int(int, int)>& radius) {
    dir.write("DIST3.RAW", map_file(128, texture));
    dir.write("DIST2.RAW", map_file(100, radius));
}

// Each byte under test gets a map column of its own, the same in every row, so one start-up
// without frames checks all conversions. Columns past the cases hold 0.
TEST(BarrelCStartUp, MapsPaletteAndTablesHoldTheirCheckValues) {
    // Grey is round(byte / 4.1 + 1) and radius is round(byte / 1.4), held to at most 60. Byte 123
    // gives 30 + 1 = 31. Bytes 83 and 84 sit on either side of the limit: 59.3 rounds to 59, while
    // 84 gives exactly 60, and 200 would give 143 but stays at 60.
    struct Case {
        int byte, grey, radius;
    } cases[] = {{0, 1, 0},     {2, 1, 1},      {7, 3, 5},     {123, 31, 60}, {83, 21, 59},
                 {84, 21, 60},  {200, 50, 60},  {255, 63, 60}};
    const int n = static_cast<int>(std::size(cases));
    test::TempDir dir;
    write_maps(dir, [&](int u, int) { return u < n ? cases[u].byte : 0; },
               [&](int u, int) { return u < n ? cases[u].byte : 0; });
    ASSERT_EQ(run_on("barrel_c", dir, 0).status, 0);
    for (int k = 0; k < n; ++k)
        for (int y : {0, 99}) {
            EXPECT_EQ(map_at(barrel_c::texture_map(), k, y), cases[k].grey) << "byte " << cases[k].byte;
            EXPECT_EQ(map_at(barrel_c::radius_map(), k, y), cases[k].radius) << "byte " << cases[k].byte;
        }

    // A screen byte is four times a grey, so the palette divides by four again: colours 0 to 3
    // share level 0, 4 starts level 1, and 255 gives 63.
    const Palette palette = test::last_screen().palette;
    for (int colour : {0, 3, 4, 128, 255})
        EXPECT_EQ(palette[colour], (std::array<std::uint8_t, 3>{std::uint8_t(colour / 4),
                                                                 std::uint8_t(colour / 4),
                                                                 std::uint8_t(colour / 4)}));
    // The half turn added to the angle makes entry (0, r) equal to -r, and 256 angles make a full
    // turn. Angle 32 is an eighth of a turn on: -0.707 * 60 = -42.4, stored as -42. Angle 191 and
    // radius 63 are the last of their ranges.
    struct Entry {
        int a, r, value;
    } cosines[] = {{0, 60, -60}, {64, 60, 0}, {128, 60, 60}, {32, 60, -42}, {191, 60, 1}, {0, 63, -63}};
    for (const Entry& e : cosines) EXPECT_EQ(cosine(e.a, e.r), e.value) << e.a << ", " << e.r;
    for (auto [i, value] : {std::pair{0, 0}, {8, 20}, {32, 71}, {58, 99}, {60, 100}, {61, 100}, {62, 100}, {63, 100}})
        EXPECT_EQ(sine(i), value) << "sine_table " << i;
}

TEST(BarrelCFrame, TiltSwingsFromThePhase) {
    test::TempDir dir;
    ASSERT_EQ(run_on("barrel_c", dir, 0).status, 0);
    float phase = 0;
    for (int tilt : {37, 44, 50, 53, 55}) {
        barrel_c::frame();
        // The sum is taken in double and narrowed to float at every step. The comparison below is
        // exact, so adding up in double throughout could end on different bits.
        phase = static_cast<float>(phase + static_cast<double>(0.3f));
        EXPECT_EQ(barrel_c::tilt(), tilt);
        EXPECT_EQ(barrel_c::tilt_phase(), phase);  // summed as a 32-bit float
    }
    EXPECT_EQ(barrel_c::rotation(), 5);
}

// Radius 0: every square of texture row y lies at image columns 63..66, rows
// v + 75 .. v + 78; within a row the last sample drawn is angle rotation + 64,
// and over the frame row 0 is drawn last, so each image row shows the
// smallest texture row that covers it.
TEST(BarrelCFrame, RadiusZeroDrawsAFourColumnBand) {
    // The bytes run from 8 to 244, so every grey is at least 3 and differs from the black
    // background. One column further changes the byte by 20 or more, about five greys, which makes
    // a wrong front angle visible.
    auto grey_byte = [](int u, int y) { return 4 * ((5 * u + y) % 60) + 8; };
    test::TempDir dir;
    write_maps(dir, grey_byte, [](int, int) { return 0; });
    for (long frames : {1L, 3L}) {
        ASSERT_EQ(run_on("barrel_c", dir, frames).status, 0);
        const Screen screen = test::last_screen();
        // The rotation advances after a frame is drawn, so the last of `frames` frames was drawn
        // at rotation frames - 1: column 64 after one frame, 66 after three.
        const int front = static_cast<int>(frames - 1 + 64);
        const int height_scale = sine(63 - barrel_c::tilt());
        for (int row = 0; row < 200; ++row) {
            int expected = 0;
            if (row >= 20 && row <= 180)
                for (int y = 99; y >= 0; --y) {
                    // After one frame the tilt is 37 and height_scale is 60. Texture row 0 then
                    // starts at -30 + 75 = 45. The division truncates toward zero, so rows 49, 50
                    // and 51 all start at 75. Image row 75 is covered by tops 72 to 75, and the
                    // downward loop leaves it with texture row 44, the smallest of them. The order
                    // of this loop must stay that of the drawing.
                    const int top = ((y - 50) * height_scale) / 100 + 75;
                    if (row >= top && row <= top + 3)
                        expected = 4 * static_cast<int>(std::nearbyint(grey_byte(front, y) / 4.1 + 1));
                }
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(pixel(screen, x, row), x >= 63 && x <= 66 ? expected : 0)
                    << "frames " << frames << " at (" << x << ", " << row << ")";
        }
    }
}

// Radius 60 everywhere: far samples of the top texture rows rise above image
// row 0 at some tilts. Those square rows are left out; nothing outside
// work_image changes, and the rows inside still get their squares.
TEST(BarrelCFrame, SquaresAboveTheImageAreClipped) {
    // The first frame already clips: at tilt 37 the farthest sample of texture row 0 has its top
    // at -30 - 47 + 75 = -2, so two of its square's rows are dropped and two land on image rows 0
    // and 1.
    test::TempDir dir;
    write_maps(dir, [](int, int) { return 200; }, [](int, int) { return 255; });
    ASSERT_EQ(run_on("barrel_c", dir, 0).status, 0);
    // The accessors return spans over the live tables, so only a real copy can show a later
    // change.
    auto copy = [](std::span<const std::int16_t> table) { return std::vector<std::int16_t>(table.begin(), table.end()); };
    const auto cosine_before = copy(barrel_c::cosine_table());
    const auto sine_before = copy(barrel_c::sine_table());
    bool reached_row_zero = false;
    for (int frame = 0; frame < 60; ++frame) {
        barrel_c::frame();
        ASSERT_TRUE(copy(barrel_c::cosine_table()) == cosine_before) << "frame " << frame;
        ASSERT_TRUE(copy(barrel_c::sine_table()) == sine_before) << "frame " << frame;
        // Every grey is at least 1, so a nonzero element means a square was drawn there. This
        // makes sure that the frames do reach the top edge, without which the table checks would
        // prove little.
        if (barrel_c::work_image(63, 0) != 0) reached_row_zero = true;
    }
    EXPECT_TRUE(reached_row_zero);
}

TEST(BarrelCFrame, OnlyTheCopiedAreaIsEverWritten) {
    test::TempDir dir;
    std::mt19937 random(3);
    write_maps(dir, [&](int, int) { return random() & 255; }, [&](int, int) { return random() & 255; });
    for (long frames : {1L, 40L}) {
        ASSERT_EQ(run_on("barrel_c", dir, frames).status, 0);
        const Screen screen = test::last_screen();
        // Counts the nonzero pixels, so that a picture left entirely black cannot pass.
        int lit = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (x >= 128 || y < 20 || y > 180) {
                    ASSERT_EQ(pixel(screen, x, y), 0) << "frames " << frames << " at (" << x << ", " << y << ")";
                } else if (pixel(screen, x, y) != 0) {
                    ++lit;
                    // The copy multiplies each grey by 4.
                    ASSERT_EQ(pixel(screen, x, y) % 4, 0);
                }
            }
        EXPECT_GT(lit, 1000);
    }
}

// The lengths are the bytes each program reads, in records of 256: 200 rows for barrel_a and
// barrel_b, 128 and 100 for barrel_c.
struct Barrel {
    const char* name;
    const char* texture_file;
    const char* radius_file;
    int texture_length, radius_length;
};
constexpr Barrel barrels[] = {
    {"barrel_a", "DIST11.RAW", "DIST10.RAW", 51200, 51200},
    {"barrel_b", "DIST5.RAW", "DIST4.RAW", 51200, 51200},
    {"barrel_c", "DIST3.RAW", "DIST2.RAW", 32768, 25600},
};

TEST(Barrels, AnyKeyEndsTheProgramAtTheStartOfTheNextFrame) {
    for (const Barrel& barrel : barrels) {
        test::TempDir dir;
        HostOptions options;
        options.data_dir = dir.path().string();
        options.keys = "3:a";
        // The directory is empty and whatever the run writes to stderr is dropped, as only the way
        // it ends matters here.
        testing::internal::CaptureStderr();
        RunResult result = test::run(barrel.name, options);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.status, 0) << barrel.name;
        EXPECT_FALSE(result.ended_by_host) << barrel.name;
        // The frame that finds the key is counted but does not turn the barrel, hence 3 frames
        // against a rotation of 2.
        EXPECT_EQ(result.frames, 3) << barrel.name;
        // The key waits from the third poll on: two frames before it, both
        // complete (each ends with its turn).
        const int rotation = barrel.name == std::string("barrel_c") ? barrel_c::rotation() : barrel::rotation();
        EXPECT_EQ(rotation, 2) << barrel.name;
    }
}

TEST(Barrels, RunOnTheDefaultDataWithoutWarnings) {
    for (const Barrel& barrel : barrels) {
        if (!std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / barrel.texture_file))
            GTEST_SKIP() << "no default data in " << MODE13_DATA_DIR;
        HostOptions options;
        options.frames = 20;
        options.data_dir = MODE13_DATA_DIR;
        // Googletest allows one stderr capture at a time, so each must be fetched before the next
        // barrel starts its own.
        testing::internal::CaptureStderr();
        RunResult result = test::run(barrel.name, options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << barrel.name;
        EXPECT_EQ(result.status, 0) << barrel.name;
        EXPECT_EQ(result.frames, 20) << barrel.name;
    }
}

// A file longer than its layout is read from its start: the frames are
// those of its first bytes alone, and nothing is reported.
TEST(Barrels, LongerMapFilesAreReadFromTheirStart) {
    std::mt19937 random(17);
    for (const Barrel& barrel : barrels) {
        SCOPED_TRACE(barrel.name);
        auto bytes = [&](int length) {
            std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
            for (auto& b : out) b = static_cast<std::uint8_t>(random());
            return out;
        };
        // 70000 bytes exceed the longest layout, 51200, so every file has surplus bytes. They are
        // random, so reading from any other place would change the picture.
        std::vector<std::uint8_t> texture = bytes(70000), radius = bytes(70000);
        test::TempDir longer, exact;
        longer.write(barrel.texture_file, texture);
        longer.write(barrel.radius_file, radius);
        exact.write(barrel.texture_file, std::vector<std::uint8_t>(texture.begin(), texture.begin() + barrel.texture_length));
        exact.write(barrel.radius_file, std::vector<std::uint8_t>(radius.begin(), radius.begin() + barrel.radius_length));
        std::string warnings;
        ASSERT_EQ(run_on(barrel.name, exact, 5).status, 0);
        // Kept as a copy, because the next run replaces the last screen.
        const Screen expected = test::last_screen();
        ASSERT_EQ(run_on(barrel.name, longer, 5, &warnings).status, 0);
        EXPECT_EQ(warnings, "");
        EXPECT_TRUE(test::last_screen().memory == expected.memory);
    }
}

}  // namespace
