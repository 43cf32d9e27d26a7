// barrel_c frames against a plain, step-by-step rendering: maps worked out
// from the file bytes, tables of its own, a 16-bit image cleared every frame,
// tilt_phase summed as a 32-bit float, the four quarters in their order, each
// sample a 4x4 square with the rows outside the image left out, and the copy
// of rows 20..180, columns 0..127 times 4. Several hundred frames (the tilt
// swings through its cycle many times, the rotation wraps) are compared byte
// for byte, screen and image, on the default data and on odd maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "barrel_c.h"
#include "barrel_fixture.h"
#include "display.h"

namespace {

using barrel_test::map_file;
using barrel_test::run_on;

// Byte k of a file, 0 past its end (as a short file reads).
std::vector<std::uint8_t> padded(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReferenceBarrel {
public:
    ReferenceBarrel(const std::vector<std::uint8_t>& texture_bytes, const std::vector<std::uint8_t>& radius_bytes) {
        const std::vector<std::uint8_t> t = padded(texture_bytes, 32768), d = padded(radius_bytes, 25600);
        for (int y = 0; y < 100; ++y)
            for (int u = 0; u < 256; ++u) {
                texture_[u][y] = static_cast<int>(std::nearbyint(t[256 * y + u] / static_cast<double>(4.1f) + 1));
                radius_[u][y] = std::min(60, static_cast<int>(std::nearbyint(d[256 * y + u] / static_cast<double>(1.4f))));
            }
        for (int a = 0; a < 192; ++a)
            for (int r = 0; r < 64; ++r)
                cosine_[a][r] = static_cast<int>(std::nearbyint(
                    std::cos(a * static_cast<double>(6.283184f) / 256 + static_cast<double>(3.141592f)) * r));
        for (int i = 0; i < 64; ++i)
            sine_[i] = static_cast<int>(std::nearbyint(std::sin(i * static_cast<double>(0.02454375f)) * 100));
    }

    // One frame: composes image_ and copies it onto screen_ (black at first).
    void frame() {
        for (auto& row : image_) std::fill(std::begin(row), std::end(row), 0);
        tilt_phase_ = static_cast<float>(tilt_phase_ + static_cast<double>(0.3f));
        const int tilt = static_cast<int>(std::nearbyint(std::sin(static_cast<double>(tilt_phase_)) * 25 + 30));
        for (int y = 99; y >= 0; --y) {
            const int v = ((y - 50) * sine_[63 - tilt]) / 100;
            // x runs from `from` to `to`; q, h and e as the quarter gives them.
            auto quarter = [&](int from, int to, int q_add, int h_angle_add, int h_sign, int e_angle_add, int e_sign) {
                const int step = from <= to ? 1 : -1;
                for (int x = from;; x += step) {
                    const int u = (rotation_ + x + q_add) % 256;
                    const int r = radius_[u][y];
                    const int g = texture_[u][y];
                    const int h = h_sign * cosine_[x + h_angle_add][r];
                    const int e = e_sign * cosine_[x + e_angle_add][r];
                    const int d = (e * sine_[tilt]) / 100;
                    ASSERT_TRUE(63 + h >= 0 && 66 + h <= 128) << h;
                    for (int row = v + d + 75; row <= v + d + 78; ++row)
                        for (int column = 63 + h; column <= 66 + h; ++column)
                            if (row >= 0 && row <= 199) image_[row][column] = static_cast<std::int16_t>(g);
                    if (x == to) break;
                }
            };
            quarter(63, 0, 192, 64, -1, 0, 1);
            quarter(0, 63, 0, 0, 1, 64, 1);
            quarter(64, 127, 64, 64, 1, 0, -1);
            quarter(127, 64, 0, 0, 1, 64, 1);
        }
        for (int row = 20; row <= 180; ++row)
            for (int column = 0; column <= 127; ++column)
                screen_[320 * row + column] = static_cast<std::uint8_t>(4 * image_[row][column]);
        rotation_ = (rotation_ + 1) % 256;
    }

    const std::vector<std::uint8_t>& screen() const { return screen_; }
    int image(int column, int row) const { return image_[row][column]; }

private:
    int texture_[256][100];
    int radius_[256][100];
    int cosine_[192][64];
    int sine_[64];
    std::int16_t image_[200][129] = {};
    int rotation_ = 0;
    float tilt_phase_ = 0;
    std::vector<std::uint8_t> screen_ = std::vector<std::uint8_t>(64000, 0);
};

// After a start-up only run on the same bytes, draws `frames` frames and
// compares each, the whole screen and the whole work_image, with the reference.
void expect_frames_match(const std::vector<std::uint8_t>& texture_bytes,
                         const std::vector<std::uint8_t>& radius_bytes, int frames) {
    auto reference = std::make_unique<ReferenceBarrel>(texture_bytes, radius_bytes);
    for (int frame = 0; frame < frames; ++frame) {
        barrel_c::frame();
        reference->frame();
        if (testing::Test::HasFatalFailure()) return;
        const std::vector<std::uint8_t>& expected = reference->screen();
        const auto mismatch = std::mismatch(expected.begin(), expected.end(), frame_buffer);
        ASSERT_TRUE(mismatch.first == expected.end())
            << "frame " << frame << ": first difference at offset " << (mismatch.first - expected.begin()) << " ("
            << int(*mismatch.second) << " instead of " << int(*mismatch.first) << ")";
        for (int row = 0; row < barrel_c::image_height; ++row)
            for (int column = 0; column < barrel_c::image_width; ++column)
                if (int(barrel_c::work_image(column, row)) != reference->image(column, row))
                    FAIL() << "frame " << frame << " work_image(" << column << ", " << row << ") is "
                           << int(barrel_c::work_image(column, row)) << " instead of " << reference->image(column, row);
    }
}

constexpr int frames_compared = 600;  // 28 tilt cycles, the rotation wrapping twice

TEST(BarrelCReference, FramesMatchOnTheDefaultData) {
    const std::filesystem::path dir(MODE13_DATA_DIR);
    if (!std::filesystem::exists(dir / "DIST2.RAW")) GTEST_SKIP() << "no default data in " << MODE13_DATA_DIR;
    ASSERT_EQ(run_on("barrel_c", MODE13_DATA_DIR, 0).status, 0);
    expect_frames_match(read_file(dir / "DIST3.RAW"), read_file(dir / "DIST2.RAW"), frames_compared);
}

// Random bytes (radii jumping from column to column, squares crossing each
// other in every order), radius 60 everywhere (far squares clipped above the
// image), radius 0 (every square on the axis), radii alternating 0 and 60
// column by column, radii growing with the row, and short files read as 0.
TEST(BarrelCReference, FramesMatchOnOddMaps) {
    std::mt19937 random(41);
    struct Case {
        const char* label;
        std::function<int(int, int)> texture, radius;
        int texture_rows, radius_rows;
    } cases[] = {
        {"random", [&](int, int) { return random() & 255; }, [&](int, int) { return random() & 255; }, 128, 100},
        {"saturated", [](int u, int r) { return (3 * u + 7 * r) & 255; }, [](int, int) { return 255; }, 128, 100},
        {"radius 0", [](int u, int r) { return (5 * u + r) & 255; }, [](int, int) { return 0; }, 128, 100},
        {"alternating", [&](int, int) { return random() & 255; }, [](int u, int) { return u % 2 ? 84 : 0; }, 128, 100},
        {"growing", [](int u, int r) { return (u + 2 * r) & 255; }, [](int, int r) { return r * 85 / 99; }, 128, 100},
        {"short files", [&](int, int) { return random() & 255; }, [&](int, int) { return random() & 255; }, 40, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> texture = map_file(c.texture_rows, c.texture);
        const std::vector<std::uint8_t> radius = map_file(c.radius_rows, c.radius);
        test::TempDir dir;
        dir.write("DIST3.RAW", texture);
        dir.write("DIST2.RAW", radius);
        ASSERT_EQ(run_on("barrel_c", dir, 0).status, 0);
        expect_frames_match(texture, radius, frames_compared);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
