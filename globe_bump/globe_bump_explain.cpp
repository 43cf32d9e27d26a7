// Pictures for mode13-explain: the globe's tables and maps.

#include "explain.h"
#include "globe_bump.h"

namespace {

using namespace explain;

// Reads the views start-up has filled, so it has to run after the program's start-up; the lambdas
// copy the spans, not the table data.
void explain_globe(Context& ctx) {
    auto roots = globe_bump::root_table(), longitudes = globe_bump::longitude_table(), gains = globe_bump::bump_gain_table();
    // Adding longitude_reach turns i = -16000 into element 0. The curve jumps at zero: i = -1
    // gives 100 and i = 0 gives 0, the same direction after a full turn.
    ctx.save("longitude", plot::line_plot(
                              "longitude_table(i): the angle about the axis, in pi/100, of i = 128 z / (x + 1/2)",
                              {{"", plot::blue, [=](int i) { return longitudes[i + globe_bump::longitude_reach]; },
                                -globe_bump::longitude_reach, globe_bump::longitude_reach}},
                              {-16000, 16000, 0, 100, "i", "map column"}));
    ctx.save("root", plot::line_plot("root_table(i) = round(64 sqrt(i))",
                                     {{"", plot::green, [=](int i) { return roots[i]; }, 0, globe_bump::root_last}},
                                     {0, 30000, 0, 11100, "i", "64 sqrt(i)"}));
    // Only -200..200 of the table is drawn, about three periods of 40 pi.
    ctx.save("gain", plot::line_plot("bump_gain_table(i) = round(100 cos(i / 20)): the relief gain (frames use -106..107)",
                                     {{"", plot::red, [=](int i) { return gains[i + globe_bump::gain_reach]; }, -200, 200}},
                                     {-200, 200, -100, 100, "diffuse term", "gain"}));
    auto surface = globe_bump::surface_map(), heights = globe_bump::height_map();
    // The grey picture supplies title and axes; the loop below paints over its cells.
    Canvas s = plot::table_image({"surface_map in the globe's colours: 165 and below sea, above land", "map column",
                                  "map row", 0, 199, 0, 99, [=](int u, int v) { return surface[v * 200 + u]; }, 0, 255,
                                  plot::grey_colour, nullptr, 2});
    for (int v = 0; v < 100; ++v)
        for (int u = 0; u < 200; ++u) {
            int value = surface[v * 200 + u];
            // The colour at full shade 100, as value * 100 / 200 is value / 2. Sea 165 gives 82,
            // land 166 gives 83 + 128 = 211, and 255 gives 255, so the index fits a byte.
            auto index = static_cast<std::uint8_t>(value / 2 + (value > 165 ? 128 : 0));
            s.fill(plot::area_left + 2 * u, plot::area_top + 2 * v, 2, 2, plot::shown(ctx.screen.palette, index));
        }
    ctx.save("surface", s);
    // The top of the scale is the largest blend: (30 * 127 + 255) / 31 = 131.
    ctx.save("height", plot::table_image({"height_map: 30 parts TIERRA.RAW / 2, 1 part TIERRA2.RAW", "map column",
                                          "map row", 0, 199, 0, 99, [=](int u, int v) { return heights[v * 200 + u]; }, 0,
                                          131, plot::heat_colour, nullptr, 2}));
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(globe_bump, 1, explain_globe)
