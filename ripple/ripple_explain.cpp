// Pictures for mode13-explain: ripple's waves, its texture and the first frame's slope.

#include "explain.h"
#include "ripple.h"

namespace {

using namespace explain;

// The table plots need only start-up, but heights and slope read what the last drawn frame left in
// the program's state, so at least one frame must run first. After exactly one they show phase
// 10000, although wave_phase() has already moved on to 9993.
void explain_ripple(Context& ctx) {
    auto waves = ripple::wave_table();
    // One wave is 100 pi, about 314 entries, so 1000 entries show a little over three; 300 either
    // side of 300 gives the 0..600 axis.
    ctx.save("wave_table", plot::line_plot("wave_table(i) = round(300 sin(i / 50) + 300), i = 0..1000 of 0..16000",
                                           {{"", plot::blue, [=](int i) { return waves[i]; }, 0, 1000}},
                                           {0, 1000, 0, 600, "i (ring distance x 10 + phase)", "height"}));
    // The end value round(10 sqrt(16000)) = 1265 fits under 1300. The picture itself reaches only
    // index 70 * 70 + 40 * 40 = 6500, giving 806.
    ctx.save("ring_table", plot::line_plot("ring_table(i) = round(10 sqrt(i)): distance in tenths from a square",
                                           {{"", plot::green, [](int i) { return ripple::ring_table(i); }, 0, 16000}},
                                           {0, 16000, 0, 1300, "i (squared distance)", "tenths"}));
    ctx.save("texture", plot::table_image({"ripple_texture: the picture, p / 2 + 64", "column u", "row v", 0,
                                           ripple::texture_columns - 1, ripple::first_row, ripple::last_row,
                                           [](int u, int v) { return ripple::ripple_texture(u, v); }, 64, 192,
                                           plot::grey_colour, nullptr, 2}));
    // height() folds rows below 50 onto 100 - v, so row 89 reads row 11 and the plot is complete
    // even when the fast kernel filled only rows 10..50.
    ctx.save("heights", plot::table_image({"The first frame's wave heights (rings about column 84, row 50)", "column u",
                                           "row v", ripple::first_height_column, ripple::last_height_column,
                                           ripple::first_row, ripple::last_row,
                                           [](int u, int v) { return ripple::height(u, v); }, 0, 600, plot::heat_colour,
                                           nullptr, 2}));
    // slope() also reads column u + 1, so the samples end at 143, one short of the last height
    // column. For example s = 36 shifts by 2 texels and brightens by 18.
    ctx.save("slope", plot::table_image({"The first frame's slope s: shift round(s / 24), brightness s / 2", "column u",
                                         "row v", ripple::first_sample_column, ripple::last_sample_column,
                                         ripple::first_row, ripple::last_row,
                                         [](int u, int v) { return ripple::slope(u, v); }, -60, 60,
                                         plot::diverging_colour, nullptr, 2}),
             // Sample (u, v) on screen pixels (2u, 2v), two by two.
             explain::OnScreen{.columns = 129, .rows = 80, .scale = 2, .x = 30, .y = 20, .width = 258, .height = 160});
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(ripple, 1, explain_ripple)
