// The window's pictures drawn on the CPU: sharp scaling by area, pixel's
// whole multiples, where a look puts the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/looks.h"

namespace {

// White where stripe(i) of row or column i is true, black elsewhere.
Screen striped(bool rows, int lines_per_row) {
    Screen s;
    s.palette[1] = {63, 63, 63};
    s.lines_per_row = lines_per_row;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) s.memory[y * screen_width + x] = ((rows ? y : x) % 2 == 0);
    return s;
}

// The share of [a, b) that white source pixels cover, where source pixel i
// is white when `white(i)`.
template <class White>
double white_share(double a, double b, White white) {
    double covered = 0;
    for (int i = static_cast<int>(std::floor(a)); i < b; ++i)
        if (white(i)) covered += std::max(0.0, std::min<double>(b, i + 1) - std::max<double>(a, i));
    return covered / (b - a);
}

TEST(SharpPicture, EachOutputPixelIsTheMeanOfTheSourceAreaUnderIt) {
    struct Case {
        int width, height, lines_per_row;
    } cases[] = {{960, 720, 2}, {1100, 825, 2}, {1600, 1200, 2}, {640, 480, 2}, {320, 240, 2}, {1100, 825, 4}};
    for (const Case& c : cases) {
        looks::Image image;
        // Rows: memory row m white when even; with 4 scan lines a row, visible
        // row r shows memory row r / 2.
        looks::sharp_picture(striped(true, c.lines_per_row), c.width, c.height, image);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
        int per_visible_row = c.lines_per_row / 2;
        for (int y = 0; y < c.height; ++y) {
            double step = 200.0 / c.height;
            double want = 255 * white_share(y * step, (y + 1) * step,
                                            [&](int r) { return (r / per_visible_row) % 2 == 0; });
            int got = image.rgb[(static_cast<std::size_t>(y) * c.width + c.width / 2) * 3];
            ASSERT_NEAR(got, want, 1.0) << c.width << "x" << c.height << " row " << y;
        }
        looks::sharp_picture(striped(false, c.lines_per_row), c.width, c.height, image);
        for (int x = 0; x < c.width; ++x) {
            double step = 320.0 / c.width;
            double want = 255 * white_share(x * step, (x + 1) * step, [](int i) { return i % 2 == 0; });
            int got = image.rgb[(static_cast<std::size_t>(c.height / 2) * c.width + x) * 3 + 1];
            ASSERT_NEAR(got, want, 1.0) << c.width << "x" << c.height << " column " << x;
        }
    }
}

TEST(SharpPicture, SmallerThanTheSourceTakesTheNearestPixel) {
    looks::Image image;
    looks::sharp_picture(striped(false, 2), 160, 100, image);
    ASSERT_EQ(image.rgb.size(), 160u * 100 * 3);
    // Output column x is centred on source column 2x + 1: black.
    for (int x = 0; x < 160; ++x) EXPECT_EQ(image.rgb[x * 3], 0) << x;
}

TEST(PixelLook, TakesTheLargestWholeMultiplesOfAVgaLikeShape) {
    struct Case {
        int width, height, kx, ky;
    } cases[] = {{960, 720, 3, 3},   {1100, 825, 3, 4},  {1280, 1024, 4, 5}, {1600, 1200, 5, 6},
                 {640, 480, 2, 2},   {320, 200, 1, 1},   {300, 150, 1, 1},   {1920, 1080, 5, 5}};
    for (const Case& c : cases) {
        looks::Multiples m = looks::pixel_multiples(c.width, c.height);
        EXPECT_EQ(m.kx, c.kx) << c.width << "x" << c.height;
        EXPECT_EQ(m.ky, c.ky) << c.width << "x" << c.height;
    }
    Screen s = striped(false, 2);
    looks::Image image;
    looks::pixel_picture(s, {3, 4}, image);
    ASSERT_EQ(image.width, 960);
    ASSERT_EQ(image.height, 800);
    for (int x = 0; x < 960; ++x) ASSERT_EQ(image.rgb[(500 * 960 + x) * 3], (x / 3) % 2 == 0 ? 255 : 0) << x;
}

TEST(PictureArea, IsCentredFourByThreeOrTheWholeMultiples) {
    struct Case {
        Look look;
        int width, height;
        looks::Area want;
    } cases[] = {
        {Look::sharp, 1920, 1080, {240, 0, 1440, 1080}},
        {Look::crt, 1000, 1000, {0, 125, 1000, 750}},
        {Look::pixel, 960, 720, {0, 60, 960, 600}},
        {Look::pixel, 1100, 825, {70, 12, 960, 800}},
    };
    for (const Case& c : cases) {
        looks::Area a = looks::picture_area(c.look, c.width, c.height);
        EXPECT_EQ(a.x, c.want.x) << c.width << "x" << c.height;
        EXPECT_EQ(a.y, c.want.y);
        EXPECT_EQ(a.width, c.want.width);
        EXPECT_EQ(a.height, c.want.height);
    }
}

}  // namespace
