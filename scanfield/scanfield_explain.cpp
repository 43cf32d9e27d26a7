// Pictures for mode13-explain: scanfield's heat field, its zoom tables and its mean.

#include "explain.h"
#include "scanfield.h"

namespace {

using namespace explain;

// Turns the field and tables left by the frames already run into four saved pictures: the heat
// field, the blur's stencil, the zoom tables and the mean table. It only reads the program's
// state, so the field shown is whatever the last frame left.
void explain_scanfield(Context& ctx) {
    scanfield::Tables t = scanfield::tables();
    Canvas field = plot::table_image({"heat_field after 60 frames, in the palette", "column", "row", 0, 159, 0, 99,
                                      [=](int u, int v) { return t.heat_field[v * 160 + u]; }, 0, 255,
                                      plot::grey_colour, nullptr, 2});
    // Paints over the grey cells in the program's own colours; the 2x2 step must match the scale
    // of 2 given to table_image. The cast keeps the low eight bits, as the screen does: 300 shows
    // as colour 44.
    for (int v = 0; v < 100; ++v)
        for (int u = 0; u < 160; ++u)
            field.fill(plot::area_left + 2 * u, plot::area_top + 2 * v, 2, 2,
                       plot::shown(ctx.screen.palette, static_cast<std::uint8_t>(t.heat_field[v * 160 + u])));
    ctx.save("heat_field", field);
    // The blur's stencil on a small grid of cells.
    plot::Figure f("The blur: each cell becomes mean_table(the sum of these cells)", 5 * 40, 4 * 40);
    // Frames 41 wide at a pitch of 40 make neighbouring cells share one border line.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 5; ++col) f.canvas.frame(f.left + col * 40, f.top + r * 40, 41, 41, plot::faint);
    for (const scanfield::Offset& o : scanfield::blur_stencil) {
        // The written cell sits at column 1, row 1 of the grid, so offset (1, 0) lands 80 right
        // and 40 down. Column offsets of -1 to 3 and row offsets of -1 to 2 fit.
        int x = f.left + (1 + o.column) * 40, y = f.top + (1 + o.row) * 40;
        f.canvas.fill(x + 1, y + 1, 39, 39, plot::orange);
        f.canvas.centred_text(x + 20, y + 16, plot::number(o.column) + "," + plot::number(o.row), plot::ink);
    }
    // Drawn after the fills, since the inner frame lies on the outermost pixels of the orange
    // square, which would cover it.
    f.canvas.frame(f.left + 40, f.top + 40, 41, 41, plot::red);
    f.canvas.frame(f.left + 41, f.top + 41, 39, 39, plot::red);
    f.canvas.text(f.left, f.top + 4 * 40 + 8, "red: the cell written, orange: the cells read", plot::ink);
    ctx.save("stencil", f.canvas);
    // The unchanged line is the reference: columns 0 and 159 read from 8 and 151, so a narrower
    // span is stretched over the whole width.
    ctx.save("zoom", plot::line_plot("zoom tables: the source of each cell of the enlargement",
                                     {{"zoom_column_table", plot::blue, [=](int x) { return t.zoom_column[x]; }, 0, 159},
                                      {"zoom_row_table", plot::red, [=](int y) { return t.zoom_row[y]; }, 0, 99},
                                      {"unchanged", plot::faint, [](int x) { return x; }, 0, 159}},
                                     {0, 159, 0, 159, "cell", "source cell"}, 320, 240));
    // The axis reaches 256 because the last sum, 767, gives 255.67, rounded up.
    ctx.save("mean", plot::line_plot("mean_table(s) = round(s / 3)",
                                     {{"", plot::green, [=](int s) { return t.mean[s]; }, 0, 767}},
                                     {0, 767, 0, 256, "sum of three cells", "mean"}, 320, 160));
}

}  // namespace

// The program, the frames it runs before its pictures (0: start-up only), its pictures.
MODE13_EXPLAIN(scanfield, 60, explain_scanfield)
