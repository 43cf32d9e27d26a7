// Pictures for mode13-explain: seraph's relief, the lamp's path and its falloff.

#include "explain.h"
#include "seraph.h"

namespace {

using namespace explain;

// Reads the program's own tables, so they must be filled first: the registration below runs one
// frame, which also puts the lamp at its first place. The loop then moves that shared lamp on; the
// pictures after it don't use it.
void explain_seraph(Context& ctx) {
    auto relief = seraph::relief_map();
    auto relief_value = [=](int u, int v) { return relief[v * seraph::relief_width + u]; };
    ctx.save("relief", plot::table_image({"relief_map: heights from ANGEL1.PKQ", "x", "y", 0, 159, 0, 99, relief_value,
                                          0, 255, plot::grey_colour, nullptr, 2}));
    // The lamp's circle: the program's own step, once round.
    seraph::Lamp first = seraph::lamp();
    Canvas c = plot::table_image({"The lamp's path over the relief (the first frame's lamp in red)", "x", "y", 0, 159,
                                  0, 99, relief_value, 0, 255, plot::grey_colour, nullptr, 2});
    const int left = plot::area_left, top = plot::area_top;
    // One step adds 0.04 to the angle, and a full turn of 2 pi takes 157.08 steps, so 158 close
    // the curve.
    for (int i = 0; i < 158; ++i) {
        seraph::move_lamp();
        seraph::Lamp l = seraph::lamp();
        // Two canvas pixels per relief sample: a lamp at (83, 90) fills 2 x 2 from (left + 166,
        // top + 180).
        c.fill(left + 2 * l.x, top + 2 * l.y, 2, 2, plot::orange);
    }
    // Drawn after the loop, so that no orange step covers it; starting 3 pixels back puts the 7 x
    // 7 square around the lamp's 2 x 2 mark.
    c.fill(left + 2 * first.x - 3, top + 2 * first.y - 3, 7, 7, plot::red);
    ctx.save("lamp", c);
    auto pairs = seraph::colour_pairs();
    plot::Figure f("colour_pairs split: even columns (pair mod 64), odd columns (pair / 64)", 2 * 160 + 24, 200);
    for (int v = 0; v < 200; ++v)
        for (int u = 0; u < 160; ++u) {
            // For example, pair 3240 = 40 + 64 * 50 gives 40 on the left and 50 on the right.
            int pair = pairs[v * seraph::pairs_width + u];
            f.canvas.set(f.left + u, f.top + v, plot::shown(ctx.screen.palette, static_cast<std::uint8_t>(seraph::even_colour(pair))));
            // 184 is the left panel's 160 columns plus the gap of 24.
            f.canvas.set(f.left + 184 + u, f.top + v, plot::shown(ctx.screen.palette, static_cast<std::uint8_t>(seraph::odd_colour(pair))));
        }
    f.canvas.centred_text(f.left + 80, f.top + 206, "even", plot::ink);
    f.canvas.centred_text(f.left + 264, f.top + 206, "odd", plot::ink);
    ctx.save("pairs", f.canvas);
    ctx.save("falloff", plot::line_plot("falloff_table(i) = floor(i^2 / 20): the light's fall with distance",
                                        {{"", plot::red, [](int i) { return seraph::falloff_table(i); }, -300, 300}},
                                        {-300, 300, 0, 4500, "distance in relief samples", "falloff"}));
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(seraph, 1, explain_seraph)
