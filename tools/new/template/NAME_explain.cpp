// Pictures for mode13-explain: NAME's sine table and the brightness it takes
// from its picture (the palette's strip comes with every program's).
#include "NAME.h"
#include "explain.h"

namespace {

void explain_NAME(explain::Context& ctx) {
    const NAME::Tables t = NAME::tables();
    ctx.save("sine", plot::line_plot("sine(i) = rounded(31.5 + 31.5 sin(2 pi i / 256))",
                                     {{"", plot::blue, [=](int i) { return t.sine[i]; }, 0, NAME::sine_entries - 1}},
                                     {0, NAME::sine_entries - 1, 0, 63, "i", "sine(i)"}, 320, 160));
    ctx.save("brightness",
             plot::table_image({"brightness: the picture's grey levels / 4", "x", "y", 0, screen_width - 1, 0,
                                screen_height - 1, [=](int x, int y) { return t.brightness[y * screen_width + x]; },
                                0, 63, plot::grey_colour, nullptr, 1}));
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(NAME, 0, explain_NAME)
