/*
 * Computes pictures as canvases of doubles, which to_bytes() finally rounds to bytes. noise()
 * mixes four hashed lattice values, and fractal() adds up noise at ever smaller cells; blur() and
 * draw_text() change a canvas in place. Nothing is kept between calls, so equal arguments and
 * seeds give equal results.
 */
#include "art.h"

#include <cmath>

#include "font.h"

namespace art {

double sine(double turns) {
    constexpr double pi = 3.14159265358979323846;
    // Taking off the nearest whole turn keeps the series short; the two folds below then use
    // sin(pi - x) = sin(x). So 0.4 turns is 0.8 pi, folded to 0.2 pi.
    double t = turns - std::floor(turns + 0.5);  // -0.5 .. 0.5
    double x = 2 * pi * t;
    if (x > pi / 2) x = pi - x;
    if (x < -pi / 2) x = -pi - x;
    // Taylor series to x^17: below 1e-12 off on -pi/2 .. pi/2.
    double x2 = x * x, term = x, sum = x;
    for (int n = 1; n <= 8; ++n) {
        // Each term comes from the one before: n = 1 gives -x^3/6, and n = 8 divides by 16 * 17 to
        // reach x^17.
        term = -term * x2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double cosine(double turns) { return sine(turns + 0.25); }

double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double smoothstep(double e0, double e1, double x) {
    // e0 and e1 must differ. Given in falling order they turn the ramp round: e0 = 10, e1 = 0, x =
    // 2 gives t = 0.8 and 0.896.
    double t = clamp((x - e0) / (e1 - e0), 0, 1);
    return t * t * (3 - 2 * t);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

Canvas::Canvas(int w, int h, double fill)
    : width(w), height(h), value(static_cast<std::size_t>(w) * h, fill) {}

double Canvas::wrapped(int x, int y) const {
    // The remainder takes the sign of x, so -1 stays -1 and needs the width added to become the
    // last column.
    x %= width;
    if (x < 0) x += width;
    y %= height;
    if (y < 0) y += height;
    return at(x, y);
}

std::vector<std::uint8_t> to_bytes(const Canvas& canvas, int lo, int hi) {
    std::vector<std::uint8_t> bytes(canvas.value.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(clamp(std::nearbyint(canvas.value[i]), lo, hi));
    return bytes;
}

namespace {

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Wrapping the coordinates before hashing makes the noise repeat: with px = 4, column 4 is column
// 0 and column -1 is column 3. A period of 0 or less does not wrap. The top 24 bits of the hash
// give a value from 0 to just below 1.
double lattice(long x, long y, int px, int py, std::uint32_t seed) {
    if (px > 0) x = ((x % px) + px) % px;
    if (py > 0) y = ((y % py) + py) % py;
    return (hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) >> 8) /
           16777216.0;
}

// Slope and curvature are both 0 at 0 and 1, so neighbouring cells join without a visible crease.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double noise(double x, double y, double cell, int period_x, int period_y, std::uint32_t seed) {
    double gx = x / cell, gy = y / cell;
    // floor, as a plain cast would round towards 0: -0.25 has to fall in cell -1 with fraction
    // 0.75.
    double fx = std::floor(gx), fy = std::floor(gy);
    long ix = static_cast<long>(fx), iy = static_cast<long>(fy);
    double tx = fade(gx - fx), ty = fade(gy - fy);
    double a = lattice(ix, iy, period_x, period_y, seed);
    double b = lattice(ix + 1, iy, period_x, period_y, seed);
    double c = lattice(ix, iy + 1, period_x, period_y, seed);
    double d = lattice(ix + 1, iy + 1, period_x, period_y, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

double fractal(double x, double y, double cell, int period_x, int period_y, int octaves,
               std::uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Another seed for each octave keeps them from repeating the same lattice values.
        sum += weight * noise(x, y, cell, period_x, period_y, seed + 977u * o);
        total += weight;
        weight /= 2;
        cell /= 2;
        // Periods double as the cell halves, so the repeat in pixels stays put: 10 cells of 32 and
        // 20 cells of 16 are both 320.
        period_x *= 2;
        period_y *= 2;
    }
    return sum / total;
}

void blur(Canvas& canvas, int radius, int passes, bool wrap_x, bool wrap_y) {
    if (radius <= 0) return;
    int w = canvas.width, h = canvas.height;
    auto index = [](int i, int n, bool wrap) {
        if (wrap) return ((i % n) + n) % n;
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    };
    std::vector<double> line;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            // Averages are taken from this copy, because the canvas is overwritten as the row
            // proceeds.
            line.assign(canvas.value.begin() + static_cast<std::ptrdiff_t>(y) * w,
                        canvas.value.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -radius; k <= radius; ++k) s += line[index(x + k, w, wrap_x)];
                canvas.at(x, y) = s / (2 * radius + 1);
            }
        }
        for (int x = 0; x < w; ++x) {
            line.resize(h);
            for (int y = 0; y < h; ++y) line[y] = canvas.at(x, y);
            for (int y = 0; y < h; ++y) {
                double s = 0;
                for (int k = -radius; k <= radius; ++k) s += line[index(y + k, h, wrap_y)];
                canvas.at(x, y) = s / (2 * radius + 1);
            }
        }
    }
}

void draw_text(Canvas& mask, int x, int y, std::string_view text, int scale_x, int scale_y,
               bool wrap_x) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Through unsigned char, since a plain char may be signed and codes above 127 would turn
        // negative.
        const std::uint8_t* rows = font::glyph(static_cast<unsigned char>(text[i]));
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                if (!(rows[gy] & (0x80 >> gx))) continue;
                for (int sy = 0; sy < scale_y; ++sy)
                    for (int sx = 0; sx < scale_x; ++sx) {
                        int px = x + (static_cast<int>(i) * 8 + gx) * scale_x + sx;
                        int py = y + gy * scale_y + sy;
                        if (wrap_x) px = ((px % mask.width) + mask.width) % mask.width;
                        if (px >= 0 && px < mask.width && py >= 0 && py < mask.height)
                            mask.at(px, py) = 1;
                    }
            }
    }
}

int text_width(std::string_view text, int scale_x) {
    return static_cast<int>(text.size()) * 8 * scale_x;
}

double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    // Clamping t keeps the nearest point between the ends; a segment of length 0 counts as the
    // point a.
    double t = len2 > 0 ? clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0, 1) : 0;
    double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace art
