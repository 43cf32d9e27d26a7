// Pictures for mode13-explain: the tunnels' tables: where each cell looks, its shade, the texture, the first frame's quarters.

#include "burrow.h"
#include "explain.h"

namespace {

using namespace explain;

void explain_burrow(Context& ctx) {
    burrow::Tables t = burrow::tables();
    bool all_cells = ctx.program == "burrow_b";
    auto hidden = [&](int u, int v) { return !all_cells && u < burrow::hidden && v < burrow::hidden; };
    auto quarter_table = [&](const char* title, std::span<const std::uint8_t> table, double lo, double hi) {
        return plot::table_image({title, "u (x = u - 159.5)", "v (y = v - 159.5)", 0, 159, 0, 159,
                                  [=](int u, int v) { return table[v * burrow::quarter + u]; }, lo, hi,
                                  plot::heat_colour, hidden, 2});
    };
    // The quarter table lies on the screen four times, turned.
    const explain::OnScreen on_screen{.columns = 160, .rows = 160, .scale = 2, .quarters = true};
    ctx.save("depth", quarter_table("depth_table: where along the tunnel each cell looks (mod 90)", t.depth, 0, 89),
             on_screen);
    ctx.save("angle", quarter_table("angle_table: where around the tunnel (mod 90)", t.angle, 0, 89), on_screen);
    ctx.save("shade", quarter_table("shade_table: brightness 5500 / t + 1, at most 63", t.shade, 0, 63), on_screen);
    ctx.save("texture", plot::table_image({"tunnel_texture: the picture's 90x90 tile, twice each way", "depth",
                                           "angle", 0, 179, 0, 179,
                                           [=](int u, int v) { return t.texture[v * burrow::texture_side + u]; }, 0,
                                           63, plot::grey_colour, nullptr, 1}));
    ctx.save("shade_lut", plot::table_image({"shade_lut: texture value x shade level / 64", "texture value",
                                             "shade level", 0, 63, 0, 63,
                                             [=](int u, int v) { return t.shade_lut[v * burrow::lut_side + u]; }, 0,
                                             62, plot::grey_colour, nullptr, 3}));
    // The first frame, its four quarters: the table as computed (rows 60..159)
    // and the same turned by one, two and three quarter turns.
    plot::Figure f = plot::screen_figure("The screen: one quarter, shown four times turned", ctx.screen, 2);
    Canvas& c = f.canvas;
    const Rgb colours[4] = {plot::red, plot::orange, plot::green, plot::blue};
    const char* names[4] = {"the table", "1/4 turn", "1/2 turn", "3/4 turn"};
    const int qx[4] = {0, 160, 160, 0}, qy[4] = {0, 0, 100, 100};
    for (int q = 0; q < 4; ++q) {
        int x = f.left + 2 * qx[q], y = f.top + 2 * qy[q];
        c.frame(x, y, 320, 200, colours[q]);
        c.frame(x + 1, y + 1, 318, 198, colours[q]);
        label(c, x + (qx[q] ? 230 : 10), y + (qy[q] ? 180 : 10), names[q], colours[q]);
    }
    ctx.save("quarters", c);
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(burrow_a, 1, explain_burrow)
MODE13_EXPLAIN(burrow_b, 1, explain_burrow)
