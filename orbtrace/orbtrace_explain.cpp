// Pictures for mode13-explain: orbtrace's coarse grid and the rays traced one by one.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "explain.h"
#include "orbtrace.h"

namespace {

using namespace explain;

void explain_orbtrace(Context& ctx) {
    auto values = orbtrace::coarse_values();
    Canvas grid = plot::table_image({"The coarse grid of frame 60: one ray per 4x4 block corner", "grid column j",
                                     "grid row g", 0, 79, 5, 44, [=](int j, int g) { return values[80 * g + j]; }, 0, 255,
                                     plot::grey_colour, nullptr, 4});
    for (int g = 5; g <= 44; ++g)
        for (int j = 0; j < 80; ++j)
            grid.fill(plot::area_left + 4 * j, plot::area_top + 4 * (g - 5), 4, 4,
                      plot::shown(ctx.screen.palette, static_cast<std::uint8_t>(values[80 * g + j])));
    ctx.save("coarse", grid);
    // The frame with the blocks that were traced pixel by pixel outlined.
    plot::Figure f = plot::screen_figure("Frame 60: the blocks traced ray by ray (red); the rest interpolated", ctx.screen, 2);
    int refined = 0;
    for (int yq = 6; yq <= 43; ++yq)
        for (int xq = 2; xq <= 77; ++xq)
            if (orbtrace::block_refined(xq, yq)) {
                ++refined;
                f.canvas.frame(f.left + 8 * xq, f.top + 8 * yq, 8, 8, plot::red);
            }
    label(f.canvas, f.left + 8, f.top + 380, std::to_string(refined) + " of 2888 blocks refined", plot::red);
    // The page outlines the current frame's blocks from the program; this
    // picture (frame 60's) is for a page without that export.
    ctx.save("refined", f.canvas,
             explain::OnScreen{.columns = 320, .rows = 200, .scale = 2, .width = 320, .height = 200});
    // The path signatures: which spheres each coarse ray met, lit or in shadow.
    auto signatures = orbtrace::coarse_signatures();
    std::map<int, int> kinds;
    for (int g = 5; g <= 44; ++g)
        for (int j = 0; j < 80; ++j) kinds.emplace(signatures[80 * g + j], 0);
    int n = 0;
    for (auto& [signature, k] : kinds) k = n++;
    const Rgb colours[] = {{230, 230, 230}, {230, 140, 20}, {40, 90, 220}, {30, 150, 60}, {220, 40, 40},
                           {140, 60, 180}, {120, 200, 220}, {200, 200, 60}, {120, 80, 40}, {250, 160, 190}};
    ctx.save("signatures", plot::table_image({"Path signatures of the coarse rays: " + std::to_string(kinds.size()) +
                                                  " different paths",
                                              "grid column j", "grid row g", 0, 79, 5, 44,
                                              [=](int j, int g) { return kinds.at(signatures[80 * g + j]); }, 0,
                                              static_cast<double>(std::max(1, n - 1)),
                                              [&](double t) { return colours[std::lround(t * std::max(1, n - 1)) % 10]; },
                                              nullptr, 4}));
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(orbtrace, 61, explain_orbtrace)
