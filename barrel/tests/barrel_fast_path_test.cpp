// barrel_a and barrel_b: every available path's picture against the plain
// one, which fills span_buffer step by step as the frame loop is written,
// byte for byte over every rotation, on the default data and on maps that
// stress the spans; and the span view of a row pair against the rows it
// shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "barrel.h"
#include "barrel_fixture.h"
#include "display.h"
#include "lanes.h"
#include "paths_check.h"

namespace {

using barrel::Path;
using barrel_test::map_file;
using barrel_test::run_on;

// The screen after `draw` on a screen of 0x5a bytes, so that a byte one
// picture writes and the other leaves shows too.
std::vector<std::uint8_t> picture(Path path, int rotation) {
    std::fill_n(frame_buffer, frame_bytes, 0x5a);
    barrel::draw_picture(path, rotation);
    return {frame_buffer, frame_buffer + frame_bytes};
}

// After a start-up only run: every rotation's picture on every path; for one
// rotation, each pair's span view summed as the screen shows it.
void expect_pictures_agree(const char* program) {
    for (int rotation = 0; rotation < 256; ++rotation) {
        test::expect_paths_match_plain(
            barrel::paths, barrel::available, [&](Path path) { return picture(path, rotation); },
            [&](std::size_t i) {
                return std::string(program) + " rotation " + std::to_string(rotation) + ": screen (" +
                       std::to_string(i % 320) + ", " + std::to_string(i / 320) + ")";
            });
        if (testing::Test::HasFailure()) return;
    }
    const int rotation = 201;
    const std::vector<std::uint8_t> screen = picture(Path::plain, rotation);
    for (int p = barrel::first_pair; p <= barrel::last_pair; ++p) {
        const auto span = barrel::pair_span(p, rotation);
        for (int m = 1; m <= 255; ++m) {
            ASSERT_EQ(screen[640 * p + 32 + m], span[m] + span[m - 1]) << program << " pair " << p << " entry " << m;
            ASSERT_EQ(screen[640 * p + 32 + 320 + m], span[320 + m] + span[319 + m])
                << program << " pair " << p << " entry " << 320 + m;
        }
    }
}

struct Program {
    const char* name;
    const char* texture_file;
    const char* radius_file;
};
constexpr Program programs[] = {{"barrel_a", "DIST11.RAW", "DIST10.RAW"}, {"barrel_b", "DIST5.RAW", "DIST4.RAW"}};

// The fast kernel needs a 16-bit multiplier per angle that rounds like the
// cosine table for every radius; without one its paths would be left out
// silently, and the frames drawn the plain way. So each lanes path is there
// exactly where the processor has its lanes.
TEST(BarrelFastPath, SweepsFindTheirMultipliers) {
    test::TempDir dir;
    ASSERT_EQ(run_on("barrel_a", dir, 0).status, 0);  // missing maps read as zeros
    for (Path path : {Path::lanes128, Path::lanes256})
        EXPECT_EQ(barrel::available(path), lanes::available(path)) << static_cast<int>(path);
}

TEST(BarrelFastPath, AgreesOnTheDefaultData) {
    for (const Program& program : programs) {
        if (!std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / program.radius_file))
            GTEST_SKIP() << "no default data in " << MODE13_DATA_DIR;
        ASSERT_EQ(run_on(program.name, MODE13_DATA_DIR, 0).status, 0);
        expect_pictures_agree(program.name);
    }
}

// Random bytes make radii jump from column to column (long spans reaching
// back over earlier ones, both halves meeting anywhere near the axis);
// radii alternating between 0 and saturation give long spans ending at the
// axis; the others are radius 0 (every span at the axis), saturation
// everywhere, radii that stay constant over runs of columns (spans of one
// entry going backwards), and radii 0..3 (spans starting one entry past the
// axis).
TEST(BarrelFastPath, AgreesOnMapsThatStressTheSpans) {
    std::mt19937 random(23);
    const barrel_test::MapCase cases[] = {
        {"random", [&](int, int) { return random() & 255; }, [&](int, int) { return random() & 255; }},
        {"alternating", [&](int, int) { return random() & 255; }, [](int u, int) { return u % 2 ? 255 : 0; }},
        {"radius 0", [](int u, int r) { return (5 * u + r) & 255; }, [](int, int) { return 0; }},
        {"saturated", [](int u, int r) { return (3 * u + 7 * r) & 255; }, [](int, int) { return 255; }},
        {"runs", [&](int, int) { return random() & 255; },
         [](int u, int r) { return (u / 8 * 37 + r * 11) % 120; }},
        {"small and near zero", [&](int, int) { return random() & 255; }, [&](int, int) { return random() % 4; }},
    };
    for (const barrel_test::MapCase& c : cases)
        for (const Program& program : programs) {
            SCOPED_TRACE(std::string(program.name) + " " + c.label);
            test::TempDir dir;
            dir.write(program.texture_file, map_file(200, c.texture));
            dir.write(program.radius_file, map_file(200, c.radius));
            ASSERT_EQ(run_on(program.name, dir, 0).status, 0);
            expect_pictures_agree(program.name);
        }
}

}  // namespace
