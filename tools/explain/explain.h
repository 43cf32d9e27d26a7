// What an effect's pictures for mode13-explain see (its NAME_explain.cpp):
// the screen its run left, where to save, and the plot helpers. Each file
// registers its programs with MODE13_EXPLAIN.
#pragma once

#include <string>
#include <vector>

#include "host/machine.h"
#include "plot.h"

namespace explain {

using plot::Canvas;
using plot::Rgb;

// Where a picture's table lies on the 320x200 screen, for the browser page's
// "tables on the picture": the table's size in entries, the pixels an entry
// takes in the picture, and the screen rectangle it covers, or `quarters`
// for the tunnels' quarter table, which the frame shows four times, turned.
struct OnScreen {
    int columns, rows, scale;
    int x = 0, y = 0, width = 0, height = 0;
    bool quarters = false;
};

// What one program's pictures need: where they go and the screen its run left.
struct Context {
    std::string program, out_dir;
    Screen screen;
    std::vector<std::string> written;
    std::string error;
    std::string tables;  // tables.tsv: the pictures that lie on the screen

    // OUT_DIR/NAME.png; the first failure is kept in `error`.
    void save(const std::string& name, const plot::Canvas& canvas);
    // The same, for a table that lies on the screen as `where` says.
    void save(const std::string& name, const plot::Canvas& canvas, const OnScreen& where);
};

// A text on a light box, for labels over pictures.
void label(plot::Canvas& c, int x, int y, const std::string& s, plot::Rgb colour = plot::ink);

using Draw = void (*)(Context&);

struct Explainer {
    long frames;  // frames to run before the pictures (0: start-up only)
    Draw draw;
};

// Registers PROGRAM's pictures; returns true (for a static initialiser).
bool add(const char* program, long frames, Draw draw);
// PROGRAM's pictures, or null.
const Explainer* find(const std::string& program);

}  // namespace explain

// MODE13_EXPLAIN(program, frames, draw): at start-up, PROGRAM's pictures are
// `draw` after FRAMES frames of its run.
#define MODE13_EXPLAIN(program, frames, draw) \
    [[maybe_unused]] static const bool mode13_explains_##program = explain::add(#program, frames, draw);
