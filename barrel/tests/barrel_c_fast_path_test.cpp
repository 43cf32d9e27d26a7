// barrel_c: every available path's picture against the plain one, which
// draws each square's 16 pixels, byte for byte over every tilt and rotations
// across the turn (its first and last columns among them), screen and
// work_image, on the default data and on maps that stress the stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "barrel_c.h"
#include "barrel_fixture.h"
#include "display.h"
#include "paths_check.h"

namespace {

using barrel_c::Path;
using barrel_test::map_file;
using barrel_test::run_on;

// The screen after the picture on a screen of 0x5a bytes, so that a byte one
// path writes and the other leaves shows too; then work_image, when asked.
std::vector<int> picture(Path path, int rotation, int tilt, bool with_image) {
    std::fill_n(frame_buffer, frame_bytes, 0x5a);
    barrel_c::draw_picture(path, rotation, tilt);
    std::vector<int> values(frame_buffer, frame_buffer + frame_bytes);
    if (with_image)
        for (int row = 0; row < barrel_c::image_height; ++row)
            for (int column = 0; column < barrel_c::image_width; ++column)
                values.push_back(barrel_c::work_image(column, row));
    return values;
}

// After a start-up only run: each tilt's picture at rotations across the
// turn on every path; work_image too, at one rotation per tilt.
void expect_paths_agree() {
    const int rotations[] = {0, 1, 37, 63, 64, 100, 127, 128, 171, 200, 254, 255};
    for (int tilt = 5; tilt <= 55; ++tilt)
        for (int rotation : rotations) {
            const bool with_image = rotation == rotations[tilt % std::size(rotations)];
            test::expect_paths_match_plain(
                barrel_c::paths, barrel_c::available,
                [&](Path path) { return picture(path, rotation, tilt, with_image); },
                [&](std::size_t i) {
                    const std::string where = "tilt " + std::to_string(tilt) + " rotation " + std::to_string(rotation);
                    if (i < frame_bytes) return where + ": screen offset " + std::to_string(i);
                    const std::size_t at = i - frame_bytes;
                    return where + ": work_image (" + std::to_string(at % barrel_c::image_width) + ", " +
                           std::to_string(at / barrel_c::image_width) + ")";
                });
            if (testing::Test::HasFailure()) return;
        }
}

TEST(BarrelCFastPath, AgreesOnTheDefaultData) {
    if (!std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / "DIST2.RAW"))
        GTEST_SKIP() << "no default data in " << MODE13_DATA_DIR;
    ASSERT_EQ(run_on("barrel_c", MODE13_DATA_DIR, 0).status, 0);
    expect_paths_agree();
}

// Random bytes put squares of one row over each other in every order and
// height; radius 60 everywhere lifts far squares into the margin above the
// image and brings the widest ellipses; radius 0 stacks every square of a
// row on one place; radii alternating between 0 and 60 make neighbouring
// squares jump between the axis and the silhouette; the lightest grey level
// checks the key's grey bits.
TEST(BarrelCFastPath, AgreesOnMapsThatStressTheStamps) {
    std::mt19937 random(17);
    const barrel_test::MapCase cases[] = {
        {"random", [&](int, int) { return random() & 255; }, [&](int, int) { return random() & 255; }},
        {"saturated", [](int u, int r) { return (3 * u + 7 * r) & 255; }, [](int, int) { return 255; }},
        {"radius 0", [](int u, int r) { return (5 * u + r) & 255; }, [](int, int) { return 0; }},
        {"alternating", [&](int, int) { return random() & 255; }, [](int u, int) { return u % 2 ? 84 : 0; }},
        {"lightest", [](int, int) { return 255; }, [&](int, int) { return random() & 255; }},
    };
    for (const barrel_test::MapCase& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        dir.write("DIST3.RAW", map_file(128, c.texture));
        dir.write("DIST2.RAW", map_file(100, c.radius));
        ASSERT_EQ(run_on("barrel_c", dir, 0).status, 0);
        expect_paths_agree();
        if (HasFailure()) return;
    }
}

}  // namespace
