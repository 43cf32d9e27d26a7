// Procedural drawing for the default data set: a canvas of real values,
// periodic value noise, smooth shapes and 8x8 lettering. Only +, -, *, / and
// sqrt on doubles (all exact under IEEE 754), so the same bytes come out on
// every machine; the sine below is our own polynomial for the same reason.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace art {

// sin(2*pi*turns) and cos(2*pi*turns).
double sine(double turns);
double cosine(double turns);

double clamp(double v, double lo, double hi);
// 0 below e0, 1 above e1, a smooth ramp between.
double smoothstep(double e0, double e1, double x);
double mix(double a, double b, double t);

struct Canvas {
    int width = 0, height = 0;
    std::vector<double> value;
    Canvas(int w, int h, double fill = 0);
    double& at(int x, int y) { return value[static_cast<std::size_t>(y) * width + x]; }
    double at(int x, int y) const { return value[static_cast<std::size_t>(y) * width + x]; }
    // Coordinates taken modulo the size (for maps that wrap around).
    double wrapped(int x, int y) const;
};

// Each value rounded (halves to even) and clamped to lo..hi, row by row.
std::vector<std::uint8_t> to_bytes(const Canvas& canvas, int lo = 0, int hi = 255);

// Value noise 0..1 on a lattice of cells of `cell` pixels, repeating every
// period_x by period_y cells; smooth (quintic) between lattice points.
double noise(double x, double y, double cell, int period_x, int period_y, std::uint32_t seed);
// Sum of `octaves` noises, each twice as fine and half as strong: 0..1.
double fractal(double x, double y, double cell, int period_x, int period_y, int octaves,
               std::uint32_t seed);

// Box blur of the given radius (repeated `passes` times, close to a Gaussian);
// wrap_x / wrap_y make the canvas continue around that edge, otherwise the
// edge pixel repeats.
void blur(Canvas& canvas, int radius, int passes, bool wrap_x, bool wrap_y);

// Writes `text` (code page 437) into a mask canvas: every pixel of a set glyph
// cell becomes 1. Each glyph pixel is scale_x by scale_y pixels. With wrap_x
// the text continues around the right edge.
void draw_text(Canvas& mask, int x, int y, std::string_view text, int scale_x, int scale_y,
               bool wrap_x = false);
int text_width(std::string_view text, int scale_x);

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by);

}  // namespace art
