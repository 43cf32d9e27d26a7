/*
 * Works out where the 320x200 picture lies in a window and draws it there on the CPU. A Screen
 * first becomes an RGB Image through visible_rgb, then is enlarged either in whole blocks
 * (pixel_picture) or by blending at source pixel boundaries (sharp_picture, with weights from
 * taps). area_picture does all of this from a window size, while draw starts from a ready Image
 * and a picture size. The functions share no changing state; results go into the caller's Image,
 * which is resized to fit.
 */
#include "looks.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "recording.h"

namespace looks {

namespace {

// In the order of the Look enum: name indexes this array with the enum value and parse casts the
// index back. A new look also needs the literal 3 in parse and next raised.
constexpr const char* names[] = {"pixel", "sharp", "crt"};

// One output pixel along an axis: the source pixel under its start and the
// share (0..256) of the next one, which the pixel's far edge reaches into.
struct Tap {
    int index;
    int next_share;
};

// One Tap for each output pixel along an axis. When enlarging, an output pixel is no longer than a
// source pixel, so it crosses one boundary at most and two source pixels are enough. Both sizes
// must be positive.
std::vector<Tap> taps(int source, int output) {
    std::vector<Tap> result(output);
    for (int o = 0; o < output; ++o) {
        if (output < source) {  // smaller than the source: the nearest pixel
            // The centre of the output pixel picks the source pixel: from 320 to 160, output 0
            // takes source 1. The index stays below source.
            result[o] = {static_cast<int>((2LL * o + 1) * source / (2LL * output)), 0};
            continue;
        }
        // In units of 1/output of a source pixel, output pixel o covers
        // [o*source, (o+1)*source) and source pixel i covers [i*output, (i+1)*output).
        long long start = 1LL * o * source, end = start + source;
        int i = static_cast<int>(start / output);
        long long boundary = 1LL * (i + 1) * output;
        int share = 0;
        // The part beyond the boundary in 256ths, rounded to nearest. From 320 to 800, output
        // pixel 2 covers 640..960 with the boundary at 800, so 160 of 320 gives a share of 128. A
        // boundary inside the pixel also means that source pixel i + 1 exists.
        if (boundary < end) share = static_cast<int>(((end - boundary) * 512 + source) / (2LL * source));
        result[o] = {i, share};
    }
    return result;
}

}  // namespace

const char* name(Look look) { return names[static_cast<int>(look)]; }

// Only the exact lower-case names match; other text gives nullopt.
std::optional<Look> parse(std::string_view text) {
    for (int i = 0; i < 3; ++i)
        if (text == names[i]) return static_cast<Look>(i);
    return std::nullopt;
}

Look next(Look look) { return static_cast<Look>((static_cast<int>(look) + 1) % 3); }

// Tries the full width first and falls back to the full height if that is too tall. A 1920x1080
// window would need 1440 lines, so the picture becomes 1440x1080 at x = 240.
Area four_by_three(int window_width, int window_height) {
    Area a{0, 0, window_width, window_width * 3 / 4};
    if (a.height > window_height) a = {0, 0, window_height * 4 / 3, window_height};
    a.x = (window_width - a.width) / 2;
    a.y = (window_height - a.height) / 2;
    return a;
}

// Tries the pairs that fit the window. For 1920x1080 kx goes up to 6 and ky up to 5, and 5 by 5
// wins with 1600x1000. A window under 320x200 in either direction leaves the default of 1 by 1,
// which does not fit.
Multiples pixel_multiples(int window_width, int window_height) {
    Multiples best;
    long best_area = 0;
    for (int ky = 1; ky * screen_height <= window_height; ++ky)
        for (int kx = 1; kx * screen_width <= window_width; ++kx) {
            // A pixel from square (kx = ky) to 1:1.5 (2 ky <= 3 kx).
            if (kx > ky || 2 * ky > 3 * kx) continue;
            long area = 1L * kx * ky;
            // The larger picture; of two alike, the shape nearer 1:1.2.
            auto off_shape = [](int x, int y) { return std::abs(5 * y - 6 * x) * 1.0 / x; };
            // off_shape is five times the distance of ky/kx from 1.2; only the comparison matters,
            // so the factor does no harm.
            if (area > best_area || (area == best_area && off_shape(kx, ky) < off_shape(best.kx, best.ky))) {
                best = {kx, ky};
                best_area = area;
            }
        }
    return best;
}

Area pixel_area(int window_width, int window_height) {
    Multiples m = pixel_multiples(window_width, window_height);
    Area a{0, 0, screen_width * m.kx, screen_height * m.ky};
    // Negative when the window is smaller than the picture: a width of 200 gives x = -60, so
    // callers must allow for clipping.
    a.x = (window_width - a.width) / 2;
    a.y = (window_height - a.height) / 2;
    return a;
}

Area picture_area(Look look, int window_width, int window_height) {
    return look == Look::pixel ? pixel_area(window_width, window_height)
                               : four_by_three(window_width, window_height);
}

void visible_rgb(const Screen& screen, Image& out) {
    std::vector<std::uint8_t> indices(frame_bytes);
    machine::visible_indices(screen, indices.data());
    indices_rgb(indices.data(), screen.palette, out);
}

// Reads 320 x 200 indices, so the buffer must hold at least that many. The palette is converted
// once up front, leaving one table lookup a pixel.
void indices_rgb(const std::uint8_t* indices, const Palette& palette, Image& out) {
    const std::array<Rgb, 256> colours = palette_rgb(palette);
    out.width = screen_width;
    out.height = screen_height;
    out.rgb.resize(static_cast<std::size_t>(screen_width) * screen_height * 3);
    std::uint8_t* p = out.rgb.data();
    for (int i = 0; i < screen_width * screen_height; ++i, p += 3) {
        const Rgb& c = colours[indices[i]];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
}

void sharp_picture(const Screen& screen, int width, int height, Image& out) {
    Image source;
    visible_rgb(screen, source);
    sharp_picture(source, width, height, out);
}

// Scales in two passes, across and then down, so the column blending is done once for a source row
// however many output rows use it. The source must hold 320x200 pixels; its width and height
// fields are not read.
void sharp_picture(const Image& source, int width, int height, Image& out) {
    // four_by_three can give a height of 0 for a tiny window, and taps would then have nothing to
    // compute.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const std::vector<Tap> columns = taps(screen_width, width), rows = taps(screen_height, height);
    // Every source row scaled across, kept at 16 bits (value x 256).
    std::vector<std::uint16_t> across(static_cast<std::size_t>(screen_height) * width * 3);
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* src = source.rgb.data() + static_cast<std::size_t>(y) * screen_width * 3;
        std::uint16_t* dst = across.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const Tap t = columns[x];
            const std::uint8_t* a = src + t.index * 3;
            // Without a share, b stays on a, so the last column never reads past its row.
            const std::uint8_t* b = t.next_share ? a + 3 : a;
            for (int c = 0; c < 3; ++c)
                dst[x * 3 + c] = static_cast<std::uint16_t>(a[c] * (256 - t.next_share) + b[c] * t.next_share);
        }
    }
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const Tap t = rows[y];
        std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(y) * width * 3;
        // Rows are alike only if neither is blended and both take the same source row; copying
        // then saves the arithmetic.
        if (y > 0 && t.next_share == 0 && rows[y - 1].next_share == 0 && rows[y - 1].index == t.index) {
            std::copy_n(dst - width * 3, width * 3, dst);  // the same source row again
            continue;
        }
        const std::uint16_t* a = across.data() + static_cast<std::size_t>(t.index) * width * 3;
        const std::uint16_t* b = t.next_share ? a + width * 3 : a;
        // The two weights leave the value times 65536, so adding 32768 rounds to nearest before
        // the shift. The largest sum, 255 x 65536 + 32768, fits an int and still gives 255.
        for (int i = 0; i < width * 3; ++i)
            dst[i] = static_cast<std::uint8_t>((a[i] * (256 - t.next_share) + b[i] * t.next_share + 32768) >> 16);
    }
}

void pixel_picture(const Screen& screen, Multiples m, Image& out) {
    Image source;
    visible_rgb(screen, source);
    pixel_picture(source, m, out);
}

// Both multiples must be at least 1, as they are divisors here. source and out must be different
// images, because out is resized before source is read.
void pixel_picture(const Image& source, Multiples m, Image& out) {
    out.width = screen_width * m.kx;
    out.height = screen_height * m.ky;
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* src = source.rgb.data() + static_cast<std::size_t>(y / m.ky) * screen_width * 3;
        std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(y) * out.width * 3;
        // Integer division repeats the source pixel: with kx = 3, columns 0 to 2 take pixel 0.
        for (int x = 0; x < out.width; ++x) std::copy_n(src + (x / m.kx) * 3, 3, dst + x * 3);
    }
}

// The image has the size of the picture, not of the window; its place comes from picture_area.
void area_picture(const Screen& screen, Look look, int window_width, int window_height, Image& out) {
    if (look == Look::pixel) return pixel_picture(screen, pixel_multiples(window_width, window_height), out);
    Area a = four_by_three(window_width, window_height);
    sharp_picture(screen, a.width, a.height, out);
}

void draw(const Image& visible, Look look, int width, int height, Image& out, int origin_x) {
    if (look == Look::crt) return crt_picture(visible, width, height, origin_x, out);
    // Recovers the multiples from the size: 960x800 gives 3 by 4. Other sizes round down, so a
    // width of 1000 still draws 960 columns, and out can be smaller than asked for.
    if (look == Look::pixel)
        return pixel_picture(visible, {std::max(1, width / screen_width), std::max(1, height / screen_height)}, out);
    sharp_picture(visible, width, height, out);
}

}  // namespace looks
