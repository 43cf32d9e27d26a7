// Pictures for mode13-explain: the barrels' maps and tables.
#include <string>
#include <vector>

#include "barrel.h"
#include "barrel_c.h"
#include "explain.h"

namespace {

using namespace explain;

// A packed map (u, p) unpacked to rows: row 2p the first row's value, 2p + 1 the second's.
double unpacked(std::span<const std::int16_t> map, int u, int row) {
    // Two rows share one map row: row / 2 is the pair p, so rows 108 and 109 both read the value
    // at p = 54.
    int v = map[(row / 2) * barrel::angle_columns + u];
    // The division and remainder undo 128 x first + second, which works because a second value
    // stays below 128. For example, 8069 = 128 x 63 + 5 gives 63 on the even row and 5 on the odd
    // one.
    return row % 2 ? v % 128 : v / 128;
}

// Serves both barrel_a and barrel_b, which are registered below with no frames to run, so what it
// plots has to be ready after start-up alone.
void explain_barrel(Context& ctx) {
    auto texture = barrel::texture_map(), radius = barrel::radius_map(), cosine = barrel::cosine_table();
    // Rows 0..199 reach pairs 0..99, the same 100 map rows that the packed picture shows
    // undivided.
    ctx.save("texture", plot::table_image({"texture_map, unpacked: intensity 0..63", "angle column u", "screen row",
                                           0, 255, 0, 199, [=](int u, int r) { return unpacked(texture, u, r); }, 0, 63,
                                           plot::grey_colour, nullptr, 1}));
    ctx.save("radius", plot::table_image({"radius_map, unpacked: radius in pixels", "angle column u", "screen row", 0,
                                          255, 0, 199, [=](int u, int r) { return unpacked(radius, u, r); }, 0, 120,
                                          plot::heat_colour, nullptr, 1}),
             // Each row of the map is a screen row; across, an angle column.
             explain::OnScreen{.columns = 256, .rows = 200, .scale = 1, .width = 320, .height = 200});
    // Read without unpacking, so the first row's value dominates the colour. The scale ends at
    // 8127, the value of a pair with both rows at 63.
    ctx.save("packed", plot::table_image({"texture_map as stored: 128 x first row + second row", "angle column u",
                                          "row pair p", 0, 255, 0, 99,
                                          [=](int u, int p) { return texture[p * barrel::angle_columns + u]; }, 0,
                                          128 * 63 + 63, plot::heat_colour, nullptr, 1}));
    // Entries lie radius by radius, cosine_angles apart. Half a turn takes an offset from one
    // silhouette to the other: for r = 127, a = 0 gives -127, a = 64 gives 0 and a = 128 gives
    // 127.
    ctx.save("cosine", plot::table_image({"cosine_table(a, r): column offset -r cos(2 pi a / 256)", "angle step a",
                                          "radius r", 0, 128, 0, 127,
                                          [=](int a, int r) { return cosine[r * barrel::cosine_angles + a]; }, -127, 127,
                                          plot::diverging_colour, nullptr, 2}));
    // The span buffer of one row pair as the frame leaves it: both rows, by
    // offset from the axis.
    const int pair = 54;
    auto span = barrel::pair_span(pair, 0);
    // The copy fixes the values at this point, and each plotting function below then captures a
    // vector of its own.
    std::vector<int> first(span.begin(), span.end());
    // The two rows' axis entries are 320 apart, at 128 and 448. With d from -128 to 128 the curves
    // read entries 0..256 and 320..576, so the span must hold at least 577 entries.
    ctx.save("span", plot::line_plot("span_buffer after row pair 54 (rows 108, 109), rotation 0",
                                     {{"row 108", plot::red, [=](int d) { return first[128 + d]; }, -128, 128},
                                      {"row 109", plot::blue, [=](int d) { return first[448 + d]; }, -128, 128}},
                                     {-128, 128, 0, 126, "columns from the axis", "shaded value"}));
}

void explain_barrel_c(Context& ctx) {
    auto texture = barrel_c::texture_map(), radius = barrel_c::radius_map(), cosine = barrel_c::cosine_table(),
         sine = barrel_c::sine_table();
    // These maps hold one value per entry, so no unpacking is needed. The scale starts at 0,
    // although the levels start at 1, to match the work_image picture's greys.
    ctx.save("texture", plot::table_image({"texture_map: grey level 1..63", "angle column u", "texture row y", 0, 255,
                                           0, 99, [=](int u, int y) { return texture[y * 256 + u]; }, 0, 63,
                                           plot::grey_colour, nullptr, 2}));
    ctx.save("radius", plot::table_image({"radius_map: radius 0..60", "angle column u", "texture row y", 0, 255, 0, 99,
                                          [=](int u, int y) { return radius[y * 256 + u]; }, 0, 60, plot::heat_colour,
                                          nullptr, 2}));
    // The angles run on to 191, past the half turn, so the offsets come back towards the axis: for
    // r = 63 they go from -63 at a = 0 to 63 at a = 128.
    ctx.save("cosine", plot::table_image({"cosine_table(a, r) = round(-r cos(2 pi a / 256))", "angle a", "radius r", 0,
                                          191, 0, 63,
                                          [=](int a, int r) { return cosine[r * barrel_c::cosine_angles + a]; }, -63, 63,
                                          plot::diverging_colour, nullptr, 2}));
    ctx.save("sine", plot::line_plot("sine_table: a quarter sine in hundredths",
                                     {{"", plot::blue, [=](int i) { return sine[i]; }, 0, 63}},
                                     {0, 63, 0, 100, "i", "sine_table(i)"}, 320, 160));
    // This picture is why barrel_c is registered with one frame: the image and the tilt in the
    // title are both read after that frame has run.
    ctx.save("work_image", plot::table_image({"work_image of the first frame (tilt " + std::to_string(barrel_c::tilt()) +
                                                  "): 4x4 squares, far side first",
                                              "column", "row", 0, barrel_c::image_width - 1, 0, barrel_c::image_height - 1,
                                              [](int c, int r) { return barrel_c::work_image(c, r); }, 0, 63,
                                              plot::grey_colour, nullptr, 2}));
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(barrel_a, 0, explain_barrel)
MODE13_EXPLAIN(barrel_b, 0, explain_barrel)
MODE13_EXPLAIN(barrel_c, 1, explain_barrel_c)
