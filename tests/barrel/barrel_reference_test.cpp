// barrel_a and barrel_b frames against a plain, step-by-step rendering of the
// frame loop: the 16-bit maps, division and remainder by 128 and 256, a
// cosine table of its own and a cleared 577-entry span buffer per row pair.
// Every rotation is compared byte for byte, on the default data and on maps
// that stress the spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "barrel.h"
#include "barrel_fixture.h"
#include "display.h"

namespace {

using barrel_test::map_file;
using barrel_test::run_on;

class ReferenceFrame {
public:
    ReferenceFrame() {
        const double full_turn = 6.283184f, half_turn = 3.1416f;
        for (int a = 0; a <= 128; ++a)
            for (int r = 0; r < 128; ++r)
                cosine_[a][r] = static_cast<int>(std::nearbyint(std::cos(a * full_turn / 256 + half_turn) * r));
    }

    // The whole screen after the frame of `rotation` is drawn on a black one.
    std::vector<std::uint8_t> draw(int rotation) const {
        std::vector<std::uint8_t> screen(64000, 0);
        for (int p = 9; p <= 99; ++p) {
            auto T = [&](int c) { return static_cast<int>(barrel::texture_map(c % 256, p)); };
            auto R = [&](int c) { return static_cast<int>(barrel::radius_map(c % 256, p)); };
            std::array<int, 577> span{};
            auto fill = [&](int end1, int end2, int c, int s) {
                for (int i = std::min(end1, end2); i <= std::max(end1, end2); ++i) span[i] = cosine_[s][c] + c;
            };
            int edge_a = cosine_[0][R(rotation) / 128], edge_b = cosine_[0][R(rotation) % 128];
            int column = rotation;
            for (int x = 0; x <= 64; ++x, ++column) {
                const int t = T(column), r = R(column + 1);
                int from = edge_a + 1;
                edge_a = cosine_[x][r / 128];
                fill(128 + edge_a, 128 + from, t / 128, 2 * x);
                from = edge_b + 1;
                edge_b = cosine_[x][r % 128];
                fill(448 + edge_b, 448 + from, t % 128, 2 * x);
            }
            edge_a = cosine_[127][R(rotation + 127) / 128], edge_b = cosine_[127][R(rotation + 127) % 128];
            column = rotation + 127;
            for (int x = 127; x >= 64; --x, --column) {
                const int t = T(column), r = R(column - 1);
                int from = edge_a - 1;
                edge_a = cosine_[x][r / 128];
                fill(128 + edge_a, 128 + from, t / 128, 255 - 2 * x);
                from = edge_b - 1;
                edge_b = cosine_[x][r % 128];
                fill(448 + edge_b, 448 + from, t % 128, 255 - 2 * x);
            }
            const int base = 640 * p + 32;
            for (int m = 1; m <= 255; ++m) screen[base + m] = static_cast<std::uint8_t>(span[m] + span[m - 1]);
            for (int m = 321; m <= 575; ++m) screen[base + m] = static_cast<std::uint8_t>(span[m] + span[m - 1]);
        }
        return screen;
    }

private:
    int cosine_[129][128];
};

// After a start-up only run, draws 260 frames (every rotation, then the
// wrap) and compares each with the reference.
void expect_frames_match(const char* program) {
    static const ReferenceFrame reference;
    for (int frame = 0; frame < 260; ++frame) {
        const int rotation = frame % 256;
        ASSERT_EQ(barrel::state.rotation, rotation);
        barrel::draw_frame();
        const std::vector<std::uint8_t> expected = reference.draw(rotation);
        const auto mismatch = std::mismatch(expected.begin(), expected.end(), frame_buffer);
        ASSERT_TRUE(mismatch.first == expected.end())
            << program << " frame " << frame << ": first difference at offset " << (mismatch.first - expected.begin())
            << " (" << int(*mismatch.second) << " instead of " << int(*mismatch.first) << ")";
    }
}

struct Program {
    const char* name;
    const char* texture_file;
    const char* radius_file;
};
constexpr Program programs[] = {{"barrel_a", "DIST11.RAW", "DIST10.RAW"}, {"barrel_b", "DIST5.RAW", "DIST4.RAW"}};

TEST(BarrelReference, EveryRotationMatchesOnTheDefaultData) {
    for (const Program& program : programs) {
        if (!std::filesystem::exists(std::filesystem::path(MODE13_DATA_DIR) / program.radius_file))
            GTEST_SKIP() << "no default data in " << MODE13_DATA_DIR;
        ASSERT_EQ(run_on(program.name, MODE13_DATA_DIR, 0).status, 0);
        expect_frames_match(program.name);
    }
}

// Random bytes make radii jump from column to column (long spans reaching
// back over earlier ones, both halves meeting anywhere near the axis);
// the others are radius 0 (every span at the axis), saturation everywhere,
// and radii that stay constant over runs of columns (spans of one entry
// going backwards).
TEST(BarrelReference, EveryRotationMatchesOnMapsThatStressTheSpans) {
    std::mt19937 random(23);
    struct Case {
        const char* label;
        std::function<int(int, int)> texture, radius;
    } cases[] = {
        {"random", [&](int, int) { return random() & 255; }, [&](int, int) { return random() & 255; }},
        {"radius 0", [](int u, int r) { return (5 * u + r) & 255; }, [](int, int) { return 0; }},
        {"saturated", [](int u, int r) { return (3 * u + 7 * r) & 255; }, [](int, int) { return 255; }},
        {"runs", [&](int, int) { return random() & 255; },
         [](int u, int r) { return (u / 8 * 37 + r * 11) % 120; }},
        {"small and near zero", [&](int, int) { return random() & 255; }, [&](int, int) { return random() % 4; }},
    };
    for (const Case& c : cases)
        for (const Program& program : programs) {
            SCOPED_TRACE(std::string(program.name) + " " + c.label);
            test::TempDir dir;
            dir.write(program.texture_file, map_file(200, c.texture));
            dir.write(program.radius_file, map_file(200, c.radius));
            ASSERT_EQ(run_on(program.name, dir, 0).status, 0);
            expect_frames_match(program.name);
        }
}

}  // namespace
