/*
 * Paints titled charts, tables, palettes and screens into an in-memory buffer of RGB bytes, which
 * is then written out as a PNG. After the background is laid down, every pixel goes through
 * Canvas::set, whether it comes from a box, a line or a glyph, so clipping is handled in one
 * place. A Figure reserves margins around a plotting area, and the chart functions paint at
 * absolute pixels offset by its left and top. Later drawing covers earlier drawing, so the order
 * of calls decides what stays visible.
 */
#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "font.h"
#include "image_io.h"

namespace plot {

namespace {

// Left and top come from the header, so code outside can locate the plotting area. The bottom
// margin must hold the tick numbers, 6 pixels below the area's last row, and the axis name, 18
// below and 8 high.
constexpr int margin_left = area_left, margin_top = area_top, margin_bottom = 34, margin_right = 16;

}  // namespace

// Width is widened before multiplying, so the byte count is computed in size_t rather than int.
Canvas::Canvas(int width, int height, Rgb background)
    : w(width), h(height), rgb(static_cast<std::size_t>(width) * height * 3) {
    for (std::size_t i = 0; i < rgb.size(); i += 3) std::copy(background.begin(), background.end(), rgb.begin() + i);
}

void Canvas::set(int x, int y, Rgb c) {
    // Callers rely on this clipping: labels and shapes may run past an edge without checks of
    // their own.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<std::size_t>(y) * w + x) * 3);
}

// Unlike set, this does no bounds check, so x and y must lie inside the canvas.
Rgb Canvas::get(int x, int y) const {
    auto at = rgb.begin() + (static_cast<std::size_t>(y) * w + x) * 3;
    return {at[0], at[1], at[2]};
}

void Canvas::fill(int x, int y, int width, int height, Rgb c) {
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i) set(i, j, c);
}

// Width and height count both edges, hence the -1: a frame at x = 10 of width 12 covers columns 10
// to 21.
void Canvas::frame(int x, int y, int width, int height, Rgb c) {
    line(x, y, x + width - 1, y, c);
    line(x, y + height - 1, x + width - 1, y + height - 1, c);
    line(x, y, x, y + height - 1, c);
    line(x + width - 1, y, x + width - 1, y + height - 1, c);
}

// Bresenham's line in integers, for all directions, with both ends drawn. dy is kept negative, so
// e balances the two axes. From (0,0) to (3,1), e starts at 2 and the pixels are (0,0), (1,0),
// (2,1), (3,1).
void Canvas::line(int x0, int y0, int x1, int y1, Rgb c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, e = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Taken once, before either step, because both tests must see the error as it was at this
        // pixel.
        int e2 = 2 * e;
        if (e2 >= dy) e += dy, x0 += sx;
        if (e2 <= dx) e += dx, y0 += sy;
    }
}

void Canvas::text(int x, int y, const std::string& s, Rgb c, int scale) {
    for (std::size_t k = 0; k < s.size(); ++k) {
        // The cast keeps character codes above 127 from becoming negative. In each glyph row the
        // top bit is the leftmost pixel.
        const std::uint8_t* g = font::glyph(static_cast<unsigned char>(s[k]));
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if (g[row] & (0x80 >> col))
                    fill(x + static_cast<int>(k) * 8 * scale + col * scale, y + row * scale, scale, scale, c);
    }
}

void Canvas::centred_text(int x, int y, const std::string& s, Rgb c, int scale) {
    text(x - text_width(s, scale) / 2, y, s, c, scale);
}

int text_width(const std::string& s, int scale) { return static_cast<int>(s.size()) * 8 * scale; }

bool save(const Canvas& canvas, const std::string& path, std::string& error) {
    return image_io::write_png(path, canvas.width(), canvas.height(), 3, canvas.pixels(), error);
}

// The canvas widens for a long title: 60 characters need 480 + 16 = 496 pixels, more than the 392
// that a 320-pixel plot would take.
Figure::Figure(const std::string& title, int pw, int ph, int extra_right)
    : canvas(std::max(margin_left + pw + margin_right + extra_right, text_width(title) + 16),
             margin_top + ph + margin_bottom),
      left(margin_left), top(margin_top), plot_width(pw), plot_height(ph) {
    canvas.text(8, 8, title, ink);
}

// The step is the first of 1, 2, 5 or 10 times a power of ten that is no smaller than the ideal
// spacing. For 0..255 and 5 ticks, raw is 51 and power 10, so the step is 100 and the ticks are 0,
// 100, 200.
std::vector<double> ticks(double lo, double hi, int count) {
    std::vector<double> out;
    // An empty or reversed range gets a single tick, which also keeps log10 away from zero and
    // negative numbers.
    if (!(hi > lo)) return {lo};
    double raw = (hi - lo) / count, power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    // Starts at the first multiple of step not below lo. The small slack keeps a last tick that
    // repeated addition has pushed just past hi.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) out.push_back(t);
    return out;
}

std::string number(double v) {
    char text[32];
    // Turns rounding residue from summed ticks, and negative zero, into a plain 0.
    if (std::fabs(v) < 1e-9) v = 0;
    // Whole values avoid %g, which would print 1000000 as 1e+06.
    if (std::fabs(v - std::nearbyint(v)) < 1e-9)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// x0 lands on the first column and x1 on the last, hence plot_width - 1; the two must differ. With
// 480 columns for 0..255, x = 100 gives 188 columns right of left.
int to_x(const Figure& f, const Axes& a, double x) {
    return f.left + static_cast<int>(std::lround((x - a.x0) / (a.x1 - a.x0) * (f.plot_width - 1)));
}

int to_y(const Figure& f, const Axes& a, double y) {
    return f.top + f.plot_height - 1 - static_cast<int>(std::lround((y - a.y0) / (a.y1 - a.y0) * (f.plot_height - 1)));
}

void draw_axes(Figure& f, const Axes& a) {
    Canvas& c = f.canvas;
    int bottom = f.top + f.plot_height - 1, right = f.left + f.plot_width - 1;
    for (double t : ticks(a.x0, a.x1)) {
        int x = to_x(f, a, t);
        c.line(x, f.top, x, bottom, faint);
        c.line(x, bottom, x, bottom + 3, ink);
        c.centred_text(x, bottom + 6, number(t), ink);
    }
    for (double t : ticks(a.y0, a.y1)) {
        int y = to_y(f, a, t);
        c.line(f.left, y, right, y, faint);
        c.line(f.left - 3, y, f.left, y, ink);
        std::string s = number(t);
        c.text(f.left - 6 - text_width(s), y - 3, s, ink);
    }
    // Drawn after the grid, so that the faint lines do not cut through the axes.
    c.line(f.left, f.top, f.left, bottom, ink);
    c.line(f.left, bottom, right, bottom, ink);
    c.centred_text(f.left + f.plot_width / 2, bottom + 18, a.x_name, ink);
    // The y axis's name above it, under the title.
    c.text(8, f.top - 14, a.y_name, ink);
}

Canvas line_plot(const std::string& title, const std::vector<Series>& series, Axes axes, int width,
                 int height) {
    Figure f(title, width, height);
    draw_axes(f, axes);
    for (const Series& s : series) {
        int px = -1, py = -1;
        for (int i = s.first; i <= s.last; ++i) {
            int x = to_x(f, axes, i), y = to_y(f, axes, s.value(i));
            // Values beyond the axes run along the edge of the area instead of crossing the title
            // or the numbers.
            y = std::clamp(y, f.top, f.top + f.plot_height - 1);
            if (px >= 0) f.canvas.line(px, py, x, y, s.colour);
            px = x, py = y;
        }
    }
    // The legend at the top right of the plotting area.
    int y = f.top + 4;
    // Comes after all the curves, because each entry clears a white box over them. Unnamed series
    // take up no row.
    for (const Series& s : series) {
        if (s.name.empty()) continue;
        int x = f.left + f.plot_width - text_width(s.name) - 24;
        f.canvas.fill(x - 2, y - 2, text_width(s.name) + 24, 12, white);
        f.canvas.fill(x, y + 3, 14, 2, s.colour);
        f.canvas.text(x + 18, y, s.name, s.colour);
        y += 12;
    }
    return f.canvas;
}

// Blends between neighbouring stops, with t stretched to 0..4. For t = 0.625 that is 2.5, halfway
// from stop 2 to stop 3: {105, 190, 90}. The min keeps t = 1 in the last segment, so i + 1 stays
// within the table.
Rgb heat_colour(double t) {
    static const double stops[5][3] = {{20, 20, 90}, {30, 100, 160}, {40, 170, 120}, {170, 210, 60}, {250, 240, 80}};
    t = std::clamp(t, 0.0, 1.0) * 4;
    int i = std::min(3, static_cast<int>(t));
    double f = t - i;
    Rgb c;
    for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(std::lround(stops[i][k] * (1 - f) + stops[i + 1][k] * f));
    return c;
}

Rgb grey_colour(double t) {
    auto g = static_cast<std::uint8_t>(std::lround(std::clamp(t, 0.0, 1.0) * 255));
    return {g, g, g};
}

Rgb diverging_colour(double t) {
    t = std::clamp(t, 0.0, 1.0);
    double f = std::fabs(t - 0.5) * 2;
    Rgb far = t < 0.5 ? Rgb{40, 80, 200} : Rgb{200, 40, 40};
    Rgb c;
    for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(std::lround(255 * (1 - f) + far[k] * f));
    return c;
}

// The index ranges include both ends, hence the + 1. The 72 extra pixels on the right hold the
// colour bar and its numbers.
Canvas table_image(const TableImage& t) {
    int cols = t.u1 - t.u0 + 1, rows = t.v1 - t.v0 + 1;
    Figure f(t.title, cols * t.scale, rows * t.scale, 72);
    Canvas& c = f.canvas;
    // A flat table divides by 1 instead of by zero.
    double span = t.hi > t.lo ? t.hi - t.lo : 1;
    for (int v = t.v0; v <= t.v1; ++v)
        for (int u = t.u0; u <= t.u1; ++u) {
            // value is not called for entries that blank reports. Values outside lo..hi reach the
            // colour map as they are, so a custom map has to cope with them.
            Rgb colour = t.blank && t.blank(u, v) ? Rgb{225, 225, 225} : t.colours((t.value(u, v) - t.lo) / span);
            c.fill(f.left + (u - t.u0) * t.scale, f.top + (v - t.v0) * t.scale, t.scale, t.scale, colour);
        }
    // Axes numbered by index, v downward.
    int bottom = f.top + rows * t.scale;
    // About one number per 70 pixels, but at least two asked for, so that labels do not crowd: 320
    // entries at scale 1 ask for 4.
    for (double u : ticks(t.u0, t.u1, std::max(2, cols * t.scale / 70))) {
        int x = f.left + static_cast<int>((u - t.u0) * t.scale) + t.scale / 2;
        c.line(x, bottom, x, bottom + 3, ink);
        c.centred_text(x, bottom + 6, number(u), ink);
    }
    for (double v : ticks(t.v0, t.v1, std::max(2, rows * t.scale / 40))) {
        int y = f.top + static_cast<int>((v - t.v0) * t.scale) + t.scale / 2;
        c.line(f.left - 3, y, f.left - 1, y, ink);
        std::string s = number(v);
        c.text(f.left - 6 - text_width(s), y - 3, s, ink);
    }
    c.centred_text(f.left + cols * t.scale / 2, bottom + 18, t.u_name, ink);
    c.text(8, f.top - 14, t.v_name + " (down)", ink);
    // The colour bar.
    int bx = f.left + cols * t.scale + 12, bh = std::min(rows * t.scale, 160);
    // Row 0 is t = 1 and the last row t = 0, matching hi and lo written beside them.
    for (int y = 0; y < bh; ++y) c.fill(bx, f.top + y, 12, 1, t.colours(1 - static_cast<double>(y) / (bh - 1)));
    c.frame(bx, f.top, 12, bh, ink);
    c.text(bx + 16, f.top, number(t.hi), ink);
    c.text(bx + 16, f.top + bh - 8, number(t.lo), ink);
    return c;
}

Rgb shown(const Palette& palette, std::uint8_t index) {
    const auto& p = palette[index];
    return {machine::component_8bit(p[0]), machine::component_8bit(p[1]), machine::component_8bit(p[2])};
}

Canvas palette_strip(const std::string& title, const Palette& palette) {
    Figure f(title, 512, 32);
    for (int i = 0; i < 256; ++i) f.canvas.fill(f.left + 2 * i, f.top, 2, 32, shown(palette, static_cast<std::uint8_t>(i)));
    f.canvas.frame(f.left - 1, f.top - 1, 514, 34, ink);
    // Runs to 256 inclusive so that the min turns the last step into a tick at 255, the last
    // index.
    for (int i = 0; i <= 256; i += 32) {
        int x = f.left + 2 * std::min(i, 255);
        f.canvas.line(x, f.top + 33, x, f.top + 36, ink);
        f.canvas.centred_text(x, f.top + 39, number(std::min(i, 255)), ink);
    }
    f.canvas.text(8, f.top + 12, "index", ink);
    return f.canvas;
}

// Returns the whole figure rather than just its canvas, so a caller can draw over the screen using
// left and top.
Figure screen_figure(const std::string& title, const Screen& screen, int scale) {
    Figure f(title, 320 * scale, 200 * scale);
    std::vector<std::uint8_t> indices(64000);
    machine::visible_indices(screen, indices.data());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            f.canvas.fill(f.left + x * scale, f.top + y * scale, scale, scale, shown(screen.palette, indices[y * 320 + x]));
    // As on the palette strip, the last tick is pulled back onto the last real column, 319.
    for (int x = 0; x <= 320; x += 80) {
        int px = f.left + std::min(x, 319) * scale;
        f.canvas.line(px, f.top + 200 * scale, px, f.top + 200 * scale + 3, ink);
        f.canvas.centred_text(px, f.top + 200 * scale + 6, number(std::min(x, 319)), ink);
    }
    for (int y = 0; y <= 200; y += 50) {
        int py = f.top + std::min(y, 199) * scale;
        f.canvas.line(f.left - 3, py, f.left - 1, py, ink);
        std::string s = number(std::min(y, 199));
        f.canvas.text(f.left - 6 - text_width(s), py - 3, s, ink);
    }
    return f;
}

}  // namespace plot
