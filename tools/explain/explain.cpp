// mode13-explain PROGRAM OUTDIR [--data DIR]: runs a program's own start-up
// (and its first frames where a picture needs them) headless in this
// process, then draws what it computed, read through the program's views of
// its tables, into small PNGs.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "all_programs.h"
#include "barrel.h"
#include "barrel_c.h"
#include "burrow.h"
#include "globe_bump.h"
#include "host/command_line.h"
#include "host/machine.h"
#include "orbtrace.h"
#include "orbtrace_fx.h"
#include "plot.h"
#include "ripple.h"
#include "scanfield.h"
#include "seraph.h"

namespace {

using plot::Canvas;
using plot::Rgb;

// What one program's pictures need: where they go and the screen its run left.
struct Context {
    std::string program, out_dir;
    Screen screen;
    std::vector<std::string> written;
    std::string error;

    void save(const std::string& name, const Canvas& canvas) {
        std::string why;
        std::string path = (std::filesystem::path(out_dir) / (name + ".png")).string();
        if (!plot::save(canvas, path, why)) {
            if (error.empty()) error = "cannot write " + path + ": " + why;
            return;
        }
        written.push_back(name + ".png");
    }
};

// A text on a light box, for labels over pictures.
void label(Canvas& c, int x, int y, const std::string& s, Rgb colour = plot::ink) {
    c.fill(x - 2, y - 2, plot::text_width(s) + 4, 12, plot::white);
    c.text(x, y, s, colour);
}

// --- the tunnels ---------------------------------------------------------

void explain_burrow(Context& ctx) {
    burrow::Tables t = burrow::tables();
    bool all_cells = ctx.program == "burrow_b";
    auto hidden = [&](int u, int v) { return !all_cells && u < burrow::hidden && v < burrow::hidden; };
    auto quarter_table = [&](const char* title, std::span<const std::uint8_t> table, double lo, double hi) {
        return plot::table_image({title, "u (x = u - 159.5)", "v (y = v - 159.5)", 0, 159, 0, 159,
                                  [=](int u, int v) { return table[v * burrow::quarter + u]; }, lo, hi,
                                  plot::heat_colour, hidden, 2});
    };
    ctx.save("depth", quarter_table("depth_table: where along the tunnel each cell looks (mod 90)", t.depth, 0, 89));
    ctx.save("angle", quarter_table("angle_table: where around the tunnel (mod 90)", t.angle, 0, 89));
    ctx.save("shade", quarter_table("shade_table: brightness 5500 / t + 1, at most 63", t.shade, 0, 63));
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

// --- the barrels ---------------------------------------------------------

// A packed map (u, p) unpacked to rows: row 2p the first row's value, 2p + 1 the second's.
double unpacked(std::span<const std::int16_t> map, int u, int row) {
    int v = map[(row / 2) * barrel::angle_columns + u];
    return row % 2 ? v % 128 : v / 128;
}

void explain_barrel(Context& ctx) {
    auto texture = barrel::texture_map(), radius = barrel::radius_map(), cosine = barrel::cosine_table();
    ctx.save("texture", plot::table_image({"texture_map, unpacked: intensity 0..63", "angle column u", "screen row",
                                           0, 255, 0, 199, [=](int u, int r) { return unpacked(texture, u, r); }, 0, 63,
                                           plot::grey_colour, nullptr, 1}));
    ctx.save("radius", plot::table_image({"radius_map, unpacked: radius in pixels", "angle column u", "screen row", 0,
                                          255, 0, 199, [=](int u, int r) { return unpacked(radius, u, r); }, 0, 120,
                                          plot::heat_colour, nullptr, 1}));
    ctx.save("packed", plot::table_image({"texture_map as stored: 128 x first row + second row", "angle column u",
                                          "row pair p", 0, 255, 0, 99,
                                          [=](int u, int p) { return texture[p * barrel::angle_columns + u]; }, 0,
                                          128 * 63 + 63, plot::heat_colour, nullptr, 1}));
    ctx.save("cosine", plot::table_image({"cosine_table(a, r): column offset -r cos(2 pi a / 256)", "angle step a",
                                          "radius r", 0, 128, 0, 127,
                                          [=](int a, int r) { return cosine[r * barrel::cosine_angles + a]; }, -127, 127,
                                          plot::diverging_colour, nullptr, 2}));
    // The span buffer of one row pair as the frame leaves it: both rows, by
    // offset from the axis.
    const int pair = 54;
    auto span = barrel::pair_span(pair, 0);
    std::vector<int> first(span.begin(), span.end());
    ctx.save("span", plot::line_plot("span_buffer after row pair 54 (rows 108, 109), rotation 0",
                                     {{"row 108", plot::red, [=](int d) { return first[128 + d]; }, -128, 128},
                                      {"row 109", plot::blue, [=](int d) { return first[448 + d]; }, -128, 128}},
                                     {-128, 128, 0, 126, "columns from the axis", "shaded value"}));
}

void explain_barrel_c(Context& ctx) {
    auto texture = barrel_c::texture_map(), radius = barrel_c::radius_map(), cosine = barrel_c::cosine_table(),
         sine = barrel_c::sine_table();
    ctx.save("texture", plot::table_image({"texture_map: grey level 1..63", "angle column u", "texture row y", 0, 255,
                                           0, 99, [=](int u, int y) { return texture[y * 256 + u]; }, 0, 63,
                                           plot::grey_colour, nullptr, 2}));
    ctx.save("radius", plot::table_image({"radius_map: radius 0..60", "angle column u", "texture row y", 0, 255, 0, 99,
                                          [=](int u, int y) { return radius[y * 256 + u]; }, 0, 60, plot::heat_colour,
                                          nullptr, 2}));
    ctx.save("cosine", plot::table_image({"cosine_table(a, r) = round(-r cos(2 pi a / 256))", "angle a", "radius r", 0,
                                          191, 0, 63,
                                          [=](int a, int r) { return cosine[r * barrel_c::cosine_angles + a]; }, -63, 63,
                                          plot::diverging_colour, nullptr, 2}));
    ctx.save("sine", plot::line_plot("sine_table: a quarter sine in hundredths",
                                     {{"", plot::blue, [=](int i) { return sine[i]; }, 0, 63}},
                                     {0, 63, 0, 100, "i", "sine_table(i)"}, 320, 160));
    ctx.save("work_image", plot::table_image({"work_image of the first frame (tilt " + std::to_string(barrel_c::tilt()) +
                                                  "): 4x4 squares, far side first",
                                              "column", "row", 0, barrel_c::image_width - 1, 0, barrel_c::image_height - 1,
                                              [](int c, int r) { return barrel_c::work_image(c, r); }, 0, 63,
                                              plot::grey_colour, nullptr, 2}));
}

// --- ripple --------------------------------------------------------------

void explain_ripple(Context& ctx) {
    auto waves = ripple::wave_table();
    ctx.save("wave_table", plot::line_plot("wave_table(i) = round(300 sin(i / 50) + 300), i = 0..1000 of 0..16000",
                                           {{"", plot::blue, [=](int i) { return waves[i]; }, 0, 1000}},
                                           {0, 1000, 0, 600, "i (ring distance x 10 + phase)", "height"}));
    ctx.save("ring_table", plot::line_plot("ring_table(i) = round(10 sqrt(i)): distance in tenths from a square",
                                           {{"", plot::green, [](int i) { return ripple::ring_table(i); }, 0, 16000}},
                                           {0, 16000, 0, 1300, "i (squared distance)", "tenths"}));
    ctx.save("texture", plot::table_image({"ripple_texture: the picture, p / 2 + 64", "column u", "row v", 0,
                                           ripple::texture_columns - 1, ripple::first_row, ripple::last_row,
                                           [](int u, int v) { return ripple::ripple_texture(u, v); }, 64, 192,
                                           plot::grey_colour, nullptr, 2}));
    ctx.save("heights", plot::table_image({"The first frame's wave heights (rings about column 84, row 50)", "column u",
                                           "row v", ripple::first_height_column, ripple::last_height_column,
                                           ripple::first_row, ripple::last_row,
                                           [](int u, int v) { return ripple::height(u, v); }, 0, 600, plot::heat_colour,
                                           nullptr, 2}));
    ctx.save("slope", plot::table_image({"The first frame's slope s: shift round(s / 24), brightness s / 2", "column u",
                                         "row v", ripple::first_sample_column, ripple::last_sample_column,
                                         ripple::first_row, ripple::last_row,
                                         [](int u, int v) { return ripple::slope(u, v); }, -60, 60,
                                         plot::diverging_colour, nullptr, 2}));
}

// --- seraph --------------------------------------------------------------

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
    for (int i = 0; i < 158; ++i) {
        seraph::move_lamp();
        seraph::Lamp l = seraph::lamp();
        c.fill(left + 2 * l.x, top + 2 * l.y, 2, 2, plot::orange);
    }
    c.fill(left + 2 * first.x - 3, top + 2 * first.y - 3, 7, 7, plot::red);
    ctx.save("lamp", c);
    auto pairs = seraph::colour_pairs();
    plot::Figure f("colour_pairs split: even columns (pair mod 64), odd columns (pair / 64)", 2 * 160 + 24, 200);
    for (int v = 0; v < 200; ++v)
        for (int u = 0; u < 160; ++u) {
            int pair = pairs[v * seraph::pairs_width + u];
            f.canvas.set(f.left + u, f.top + v, plot::shown(ctx.screen.palette, static_cast<std::uint8_t>(seraph::even_colour(pair))));
            f.canvas.set(f.left + 184 + u, f.top + v, plot::shown(ctx.screen.palette, static_cast<std::uint8_t>(seraph::odd_colour(pair))));
        }
    f.canvas.centred_text(f.left + 80, f.top + 206, "even", plot::ink);
    f.canvas.centred_text(f.left + 264, f.top + 206, "odd", plot::ink);
    ctx.save("pairs", f.canvas);
    ctx.save("falloff", plot::line_plot("falloff_table(i) = floor(i^2 / 20): the light's fall with distance",
                                        {{"", plot::red, [](int i) { return seraph::falloff_table(i); }, -300, 300}},
                                        {-300, 300, 0, 4500, "distance in relief samples", "falloff"}));
}

// --- globe_bump ----------------------------------------------------------

void explain_globe(Context& ctx) {
    auto roots = globe_bump::root_table(), longitudes = globe_bump::longitude_table(), gains = globe_bump::bump_gain_table();
    ctx.save("longitude", plot::line_plot(
                              "longitude_table(i): the angle about the axis, in pi/100, of i = 128 z / (x + 1/2)",
                              {{"", plot::blue, [=](int i) { return longitudes[i + globe_bump::longitude_reach]; },
                                -globe_bump::longitude_reach, globe_bump::longitude_reach}},
                              {-16000, 16000, 0, 100, "i", "map column"}));
    ctx.save("root", plot::line_plot("root_table(i) = round(64 sqrt(i))",
                                     {{"", plot::green, [=](int i) { return roots[i]; }, 0, globe_bump::root_last}},
                                     {0, 30000, 0, 11100, "i", "64 sqrt(i)"}));
    ctx.save("gain", plot::line_plot("bump_gain_table(i) = round(100 cos(i / 20)): the relief gain (frames use -106..107)",
                                     {{"", plot::red, [=](int i) { return gains[i + globe_bump::gain_reach]; }, -200, 200}},
                                     {-200, 200, -100, 100, "diffuse term", "gain"}));
    auto surface = globe_bump::surface_map(), heights = globe_bump::height_map();
    Canvas s = plot::table_image({"surface_map in the globe's colours: 165 and below sea, above land", "map column",
                                  "map row", 0, 199, 0, 99, [=](int u, int v) { return surface[v * 200 + u]; }, 0, 255,
                                  plot::grey_colour, nullptr, 2});
    for (int v = 0; v < 100; ++v)
        for (int u = 0; u < 200; ++u) {
            int value = surface[v * 200 + u];
            auto index = static_cast<std::uint8_t>(value / 2 + (value > 165 ? 128 : 0));
            s.fill(plot::area_left + 2 * u, plot::area_top + 2 * v, 2, 2, plot::shown(ctx.screen.palette, index));
        }
    ctx.save("surface", s);
    ctx.save("height", plot::table_image({"height_map: 30 parts TIERRA.RAW / 2, 1 part TIERRA2.RAW", "map column",
                                          "map row", 0, 199, 0, 99, [=](int u, int v) { return heights[v * 200 + u]; }, 0,
                                          131, plot::heat_colour, nullptr, 2}));
}

// --- scanfield -----------------------------------------------------------

void explain_scanfield(Context& ctx) {
    scanfield::Tables t = scanfield::tables();
    Canvas field = plot::table_image({"heat_field after 60 frames, in the palette", "column", "row", 0, 159, 0, 99,
                                      [=](int u, int v) { return t.heat_field[v * 160 + u]; }, 0, 255,
                                      plot::grey_colour, nullptr, 2});
    for (int v = 0; v < 100; ++v)
        for (int u = 0; u < 160; ++u)
            field.fill(plot::area_left + 2 * u, plot::area_top + 2 * v, 2, 2,
                       plot::shown(ctx.screen.palette, static_cast<std::uint8_t>(t.heat_field[v * 160 + u])));
    ctx.save("heat_field", field);
    // The blur's stencil on a small grid of cells.
    plot::Figure f("The blur: each cell becomes mean_table(the sum of these cells)", 5 * 40, 4 * 40);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 5; ++col) f.canvas.frame(f.left + col * 40, f.top + r * 40, 41, 41, plot::faint);
    for (const scanfield::Offset& o : scanfield::blur_stencil) {
        int x = f.left + (1 + o.column) * 40, y = f.top + (1 + o.row) * 40;
        f.canvas.fill(x + 1, y + 1, 39, 39, plot::orange);
        f.canvas.centred_text(x + 20, y + 16, plot::number(o.column) + "," + plot::number(o.row), plot::ink);
    }
    f.canvas.frame(f.left + 40, f.top + 40, 41, 41, plot::red);
    f.canvas.frame(f.left + 41, f.top + 41, 39, 39, plot::red);
    f.canvas.text(f.left, f.top + 4 * 40 + 8, "red: the cell written, orange: the cells read", plot::ink);
    ctx.save("stencil", f.canvas);
    ctx.save("zoom", plot::line_plot("zoom tables: the source of each cell of the enlargement",
                                     {{"zoom_column_table", plot::blue, [=](int x) { return t.zoom_column[x]; }, 0, 159},
                                      {"zoom_row_table", plot::red, [=](int y) { return t.zoom_row[y]; }, 0, 99},
                                      {"unchanged", plot::faint, [](int x) { return x; }, 0, 159}},
                                     {0, 159, 0, 159, "cell", "source cell"}, 320, 240));
    ctx.save("mean", plot::line_plot("mean_table(s) = round(s / 3)",
                                     {{"", plot::green, [=](int s) { return t.mean[s]; }, 0, 767}},
                                     {0, 767, 0, 256, "sum of three cells", "mean"}, 320, 160));
}

// --- the ray tracers -----------------------------------------------------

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
    ctx.save("refined", f.canvas);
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

void explain_orbtrace_fx(Context& ctx) {
    orbtrace_fx::Tables t = orbtrace_fx::tables();
    ctx.save("trig", plot::line_plot("PSIN, PCOS: 65536 sin and cos of (k - 8192) x 3.141592 / 4096",
                                     {{"PSIN", plot::blue, [=](int k) { return t.PSIN[k]; }, 0, orbtrace_fx::trig_entries - 1},
                                      {"PCOS", plot::red, [=](int k) { return t.PCOS[k]; }, 0, orbtrace_fx::trig_entries - 1}},
                                     {0, 16383, -65536, 65536, "k", "16.16 fixed point"}));
    ctx.save("root", plot::line_plot("RAIZ(v) = -(32 sqrt v): RAIZ(w >> 10) is -sqrt(w)",
                                     {{"", plot::green, [=](int v) { return t.RAIZ[v]; }, 0, orbtrace_fx::root_entries - 1}},
                                     {0, 65535, -8192, 0, "v", "RAIZ(v)"}));
}

struct Explainer {
    long frames;  // frames to run before the pictures (0: start-up only)
    void (*draw)(Context&);
};

const std::map<std::string, Explainer>& explainers() {
    static const std::map<std::string, Explainer> table = {
        {"burrow_a", {1, explain_burrow}},     {"burrow_b", {1, explain_burrow}},
        {"barrel_a", {0, explain_barrel}},     {"barrel_b", {0, explain_barrel}},
        {"barrel_c", {1, explain_barrel_c}},   {"ripple", {1, explain_ripple}},
        {"seraph", {1, explain_seraph}},       {"globe_bump", {1, explain_globe}},
        {"scanfield", {60, explain_scanfield}}, {"orbtrace", {61, explain_orbtrace}},
        {"orbtrace_fx", {1, explain_orbtrace_fx}},
    };
    return table;
}

int usage(std::ostream& out, int status) {
    out << "usage: mode13-explain PROGRAM OUTDIR [--data DIR]\n"
           "Runs PROGRAM's start-up (and its first frames where a picture needs them) on the\n"
           "default data set or DIR, and draws what it computed into OUTDIR as PNGs: its\n"
           "palette and its tables. PROGRAM is one of:";
    for (const ProgramInfo& p : all_programs()) out << " " << p.name;
    out << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    static const command_line::Option option_names[] = {{"--help"}, {"-h"}, {"--data", true}};
    std::vector<std::string> args;
    std::string data = MODE13_DATA_DIR;
    command_line::Reader reader(argc, argv, option_names);
    for (command_line::Argument a; reader.next(a);) {
        if (!a.is_option)
            args.push_back(a.value);
        else if (a.name == "--data")
            data = a.value;
        else
            return usage(std::cout, 0);
    }
    if (!reader.error().empty()) {
        std::cerr << command_line::mistake("mode13-explain", reader.error()) << "\n";
        return 2;
    }
    if (data.empty()) {
        std::cerr << command_line::mistake("mode13-explain", "--data needs a folder, not ''") << "\n";
        return 2;
    }
    if (args.size() != 2) {
        std::cerr << command_line::mistake("mode13-explain", "takes PROGRAM and OUTDIR") << "\n";
        return 2;
    }
    std::optional<ProgramInfo> program = find_program(args[0]);
    auto explainer = explainers().find(args[0]);
    if (!program || explainer == explainers().end()) {
        std::cerr << command_line::mistake("mode13-explain", "no program '" + args[0] + "'") << "\n";
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(data, error)) {
        std::cerr << "mode13-explain: no data folder " << data << "\n";
        return 1;
    }
    std::filesystem::create_directories(args[1], error);
    if (!std::filesystem::is_directory(args[1])) {
        std::cerr << "mode13-explain: cannot make the folder " << args[1]
                  << (error ? ": " + error.message() : std::string()) << "\n";
        return 1;
    }

    HostOptions options;
    options.headless = true;
    options.frames = explainer->second.frames;
    options.keys = program->start_keys;
    options.data_dir = data;
    RunResult run = run_program(*program, options);
    if (run.status != 0) {
        std::cerr << "mode13-explain: " << program->name << " stopped (status " << run.status << ")\n";
        return 1;
    }
    Context ctx{program->name, args[1], machine::current_screen(), {}, {}};
    ctx.save("palette", plot::palette_strip(std::string(program->name) + ": the palette", ctx.screen.palette));
    explainer->second.draw(ctx);
    if (!ctx.error.empty()) {
        std::cerr << "mode13-explain: " << ctx.error << "\n";
        return 1;
    }
    std::cout << "mode13-explain: " << program->name << ": " << ctx.written.size() << " pictures in " << args[1] << ":";
    for (const std::string& name : ctx.written) std::cout << " " << name;
    std::cout << "\n";
    return 0;
}
