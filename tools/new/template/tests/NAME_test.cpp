// NAME: the tables of its start-up, its first frames against their hashes,
// the palette's turn, and a run from its start to the second key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "NAME.h"
#include "display.h"
#include "host/machine.h"
#include "test_support.h"

namespace {

using Colour = std::array<std::uint8_t, 3>;

// A full-screen picture whose pixel (x, y) is a fixed mix of x and y, so the
// frames do not depend on the data set.
std::vector<std::uint8_t> patterned_picture() {
    std::vector<std::uint8_t> image(frame_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) image[y * screen_width + x] = static_cast<std::uint8_t>(x * 7 + y * 13);
    return image;
}

// Start-up on the patterned picture: the host ends the program at its first
// poll_key, and its state stays for the test to step.
void start_up() {
    test::TempDir dir;
    dir.write("ANGELS.PKQ", test::pkq(patterned_picture()));
    HostOptions options;
    options.frames = 0;
    options.data_dir = dir.path().string();
    const RunResult result = test::run("NAME", options);
    ASSERT_EQ(result.status, 0);
    ASSERT_TRUE(result.ended_by_host);
}

Colour written(int entry) {
    const auto palette = NAME::tables().palette;
    return {palette[entry * 3], palette[entry * 3 + 1], palette[entry * 3 + 2]};
}

// FNV-1a, 64 bits, of the whole screen.
std::uint64_t screen_hash() {
    std::uint64_t hash = 14695981039346656037u;
    for (int i = 0; i < frame_bytes; ++i) hash = (hash ^ frame_buffer[i]) * 1099511628211u;
    return hash;
}

TEST(NAMEStartUp, SineTableHoldsItsCheckValues) {
    start_up();
    const auto sine = NAME::tables().sine;
    struct Case {
        int index, value;
    } cases[] = {
        {0, 32},    // 31.5 rounds to even
        {32, 54},   {64, 63}, {96, 54}, {128, 32}, {160, 9}, {192, 0}, {224, 9}, {255, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(sine[c.index], c.value) << "index " << c.index;
}

TEST(NAMEStartUp, BrightnessIsThePictureOverFourAndTheScreenIsCleared) {
    start_up();
    const auto brightness = NAME::tables().brightness;
    const std::vector<std::uint8_t> picture = patterned_picture();
    for (int i : {0, 1, 319, 320, 32000, 63999}) EXPECT_EQ(brightness[i], picture[i] / 4) << "pixel " << i;
    const Screen screen = test::last_screen();
    EXPECT_TRUE(std::all_of(screen.memory.begin(), screen.memory.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST(NAMEStartUp, PaletteRisesAndFallsOnceAndTheRestKeepsTheDefaults) {
    start_up();
    const Palette& dac = machine::dac();
    const Colour brightest = written(64);
    EXPECT_EQ(written(0), (Colour{0, 0, 0}));
    for (int entry = 0; entry < NAME::plasma_colours; ++entry) {
        const Colour colour = written(entry);
        EXPECT_EQ(dac[entry], colour) << "entry " << entry;
        for (int c = 0; c < 3; ++c) EXPECT_LE(colour[c], brightest[c]) << "entry " << entry;
        // The ramp is symmetric about its top.
        EXPECT_EQ(colour, written((128 - entry) % 128)) << "entry " << entry;
    }
    EXPECT_LE(*std::max_element(brightest.begin(), brightest.end()), 63);
    EXPECT_EQ(dac[NAME::text_colour], (Colour{63, 63, 63}));
    for (int entry : {128, 200, 254}) EXPECT_EQ(dac[entry], machine::default_palette()[entry]) << "entry " << entry;
}

// The first frames on the patterned picture, a hash of each whole screen.
// After a change to the drawing, the failure prints the new table.
TEST(NAMEFrame, FirstFramesMatchTheirHashes) {
    const std::uint64_t expected[] = {
        0x363f4b19da0f32dau, 0x8aa94ba6b13171cau, 0x3e7cfdba890385bdu, 0x78d9c09f7db287d4u,
        0xa41197acdfa34e29u, 0x11f78927e14a82deu, 0x85c753d0134c29c8u, 0x324ba65b672d8145u,
    };
    start_up();
    std::vector<std::uint64_t> got;
    for (std::size_t n = 0; n < std::size(expected); ++n) {
        NAME::frame();
        got.push_back(screen_hash());
    }
    std::string table;
    for (std::uint64_t hash : got) {
        char line[40];
        std::snprintf(line, sizeof line, "        0x%016llxu,\n", static_cast<unsigned long long>(hash));
        table += line;
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), std::begin(expected))) << "the frames' hashes are now\n" << table;
}

TEST(NAMEFrame, PaletteTurnsOneEntryAFrameUntilSpaceStopsIt) {
    start_up();
    std::vector<Colour> at_start;
    for (int entry = 0; entry < NAME::plasma_colours; ++entry) at_start.push_back(written(entry));
    for (int n = 1; n <= 130; ++n) {
        NAME::frame();
        for (int entry : {0, 1, 64, 127})
            ASSERT_EQ(written(entry), at_start[(entry + n) % 128]) << "frame " << n << ", entry " << entry;
    }
    const std::vector<std::uint8_t> palette(NAME::tables().palette.begin(), NAME::tables().palette.end());
    const std::uint64_t screen = screen_hash();
    NAME::toggle_cycling();
    NAME::frame();
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), NAME::tables().palette.begin())) << "stopped, yet turned";
    EXPECT_NE(screen_hash(), screen) << "the waves stopped with the colours";
    NAME::toggle_cycling();
    NAME::frame();
    EXPECT_EQ(written(0), at_start[(130 + 1) % 128]);
}

// The pixels of the text colour in a row of cells.
int text_pixels(const Screen& screen, int row) {
    const auto first = screen.memory.begin() + (row - 1) * 8 * screen_width;
    return static_cast<int>(std::count(first, first + 8 * screen_width, NAME::text_colour));
}

// How far the palette in the DAC is turned from the start-up one, or -1.
int turn_in_dac(const std::vector<Colour>& at_start) {
    for (int turn = 0; turn < NAME::plasma_colours; ++turn) {
        bool all = true;
        for (int entry = 0; entry < NAME::plasma_colours && all; ++entry)
            all = machine::dac()[entry] == at_start[(entry + turn) % NAME::plasma_colours];
        if (all) return turn;
    }
    return -1;
}

TEST(NAMERun, SpaceStopsTheColoursAnotherKeyShowsTheRateAndASecondKeyEnds) {
    start_up();
    std::vector<Colour> at_start;
    for (int entry = 0; entry < NAME::plasma_colours; ++entry) at_start.push_back(written(entry));
    struct Case {
        const char* keys;
        int turn;   // the palette's at the end: one step a frame while it turns (N:K comes after N - 1 frames)
        bool ends;  // by the program, not by the host
    } cases[] = {{"5:a,b", 4, true}, {"3:space,8:a,b", 2, true}, {"3:space,5:space,8:a,b", 5, true}, {"5:a", 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        test::TempDir dir;
        dir.write("ANGELS.PKQ", test::pkq(patterned_picture()));
        HostOptions options;
        options.data_dir = dir.path().string();
        options.keys = c.keys;
        const RunResult result = test::run("NAME", options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.ended_by_host, !c.ends);
        EXPECT_EQ(turn_in_dac(at_start), c.turn);
        const Screen screen = test::last_screen();
        EXPECT_GT(text_pixels(screen, 12), 0) << "the rate's caption";
        EXPECT_GT(text_pixels(screen, 13), 0) << "the rate";
    }
}

TEST(NAMERun, RunsOnTheDefaultData) {
    if (!std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / "ANGELS.PKQ"))
        GTEST_SKIP() << "no ANGELS.PKQ in " << MODE13_DATA_DIR;
    HostOptions options;
    options.data_dir = MODE13_DATA_DIR;
    options.keys = "10:a,b";
    EXPECT_EQ(test::run("NAME", options).status, 0);
    EXPECT_GT(text_pixels(test::last_screen(), 13), 0);
}

}  // namespace
