// Small figures for mode13-explain: RGB canvases with titles, axes and
// labels in the mode's own 8x8 font, line plots of tables, tables drawn as
// images, palettes as strips. Written as PNG.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/machine.h"

namespace plot {

// Where a figure's plotting area begins.
constexpr int area_left = 56, area_top = 38;

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb white{255, 255, 255}, black{0, 0, 0}, ink{30, 30, 30}, faint{200, 200, 200},
    red{220, 40, 40}, blue{40, 90, 220}, green{30, 150, 60}, orange{230, 140, 20};

class Canvas {
public:
    Canvas(int width, int height, Rgb background = white);
    int width() const { return w; }
    int height() const { return h; }
    void set(int x, int y, Rgb colour);  // outside the canvas: nothing
    Rgb get(int x, int y) const;
    void fill(int x, int y, int width, int height, Rgb colour);
    void frame(int x, int y, int width, int height, Rgb colour);  // a one-pixel outline
    void line(int x0, int y0, int x1, int y1, Rgb colour);
    // 8x8 glyphs, code page 437, each glyph pixel scale x scale.
    void text(int x, int y, const std::string& s, Rgb colour, int scale = 1);
    // Centred on x.
    void centred_text(int x, int y, const std::string& s, Rgb colour, int scale = 1);
    const std::vector<std::uint8_t>& pixels() const { return rgb; }

private:
    int w, h;
    std::vector<std::uint8_t> rgb;
};

int text_width(const std::string& s, int scale = 1);

// Writes the canvas as an RGB PNG; false with `error`.
bool save(const Canvas& canvas, const std::string& path, std::string& error);

// A figure: a title on top, a plotting area of plot_width x plot_height with
// room for the axes' numbers and names around it.
struct Figure {
    Canvas canvas;
    int left, top, plot_width, plot_height;
    Figure(const std::string& title, int plot_width, int plot_height, int extra_right = 0);
};

// Ticks for the range lo..hi: round numbers, about `count` of them.
std::vector<double> ticks(double lo, double hi, int count = 5);
std::string number(double v);

// Axes of a figure for the ranges x0..x1 and y0..y1 (y upward), with names.
struct Axes {
    double x0, x1, y0, y1;
    std::string x_name, y_name;
};
void draw_axes(Figure& f, const Axes& axes);
// Pixel of the plotting area for a value.
int to_x(const Figure& f, const Axes& axes, double x);
int to_y(const Figure& f, const Axes& axes, double y);

struct Series {
    std::string name;
    Rgb colour;
    std::function<double(int)> value;  // of table index i
    int first, last;                   // the indices plotted
};
// Line plots of tables over their indices.
Canvas line_plot(const std::string& title, const std::vector<Series>& series, Axes axes,
                 int width = 480, int height = 220);

// Colour maps for table values 0..1.
Rgb heat_colour(double t);     // dark blue, teal, green, yellow
Rgb grey_colour(double t);
Rgb diverging_colour(double t);  // blue, white at 0.5, red

// A table (u across, v down) drawn as an image, each entry scale x scale
// pixels, with its axes numbered by index and a colour bar for lo..hi.
struct TableImage {
    std::string title, u_name, v_name;
    int u0, u1, v0, v1;                       // index ranges, inclusive
    std::function<double(int, int)> value;    // entry (u, v)
    double lo, hi;
    std::function<Rgb(double)> colours = heat_colour;
    std::function<bool(int, int)> blank;      // entries shown as not there (grey), or null
    int scale = 1;
};
Canvas table_image(const TableImage& table);

// The 256 colours of a palette (6-bit components) as a strip, numbered.
Canvas palette_strip(const std::string& title, const Palette& palette);

// The colour of a palette index as the monitor shows it.
Rgb shown(const Palette& palette, std::uint8_t index);

// A 320x200 screen of palette indices, drawn at `scale`, under a title.
Figure screen_figure(const std::string& title, const Screen& screen, int scale = 1);

}  // namespace plot
