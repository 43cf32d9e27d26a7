// mode13-explain PROGRAM OUTDIR [--data DIR]: runs a program's own start-up
// (and its first frames where a picture needs them) headless in this
// process, then draws what it computed, read through the program's views of
// its tables, into small PNGs.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "all_programs.h"
#include "host/command_line.h"
#include "explain.h"
#include "host/machine.h"

namespace explain {

// Keeps only the first error and lets drawing go on; main() looks at `error` at the end. `written`
// lists just the pictures that were saved.
void Context::save(const std::string& name, const plot::Canvas& canvas) {
    std::string why;
    std::string path = (std::filesystem::path(out_dir) / (name + ".png")).string();
    if (!plot::save(canvas, path, why)) {
        if (error.empty()) error = "cannot write " + path + ": " + why;
        return;
    }
    written.push_back(name + ".png");
}

// Adds a row for tables.tsv with the five tab-separated columns main() names in its heading; the
// last holds either four numbers or the word "quarters". The row is added even if the picture
// failed, but main() then writes no table.
void Context::save(const std::string& name, const plot::Canvas& canvas, const OnScreen& where) {
    save(name, canvas);
    tables += name + '\t' + std::to_string(where.columns) + '\t' + std::to_string(where.rows) + '\t' +
              std::to_string(where.scale) + '\t' +
              (where.quarters ? std::string("quarters")
                              : std::to_string(where.x) + ' ' + std::to_string(where.y) + ' ' +
                                    std::to_string(where.width) + ' ' + std::to_string(where.height)) +
              '\n';
}

void label(plot::Canvas& c, int x, int y, const std::string& s, plot::Rgb colour) {
    // The white box goes down before the text, with a margin of 2 pixels on either side, so that
    // the label stays readable over a drawing.
    c.fill(x - 2, y - 2, plot::text_width(s) + 4, 12, plot::white);
    c.text(x, y, s, colour);
}

namespace {
// A local static is built on first use, so add() works even from another file's static
// initialiser, before main() runs.
std::map<std::string, Explainer>& registered() {
    static std::map<std::string, Explainer> table;
    return table;
}
}  // namespace

// A second registration under the same name replaces the first.
bool add(const char* program, long frames, Draw draw) {
    registered()[program] = {frames, draw};
    return true;
}

// Looks up without inserting, as operator[] would. Null means that the program has no drawings of
// its own, which main() accepts.
const Explainer* find(const std::string& program) {
    auto found = registered().find(program);
    return found == registered().end() ? nullptr : &found->second;
}

}  // namespace explain

namespace {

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

// Returns 2 for a mistake on the command line, 1 when the run or the writing fails, and 0 on
// success or for help.
int main(int argc, char** argv) {
    static const command_line::Option option_names[] = {{"--help"}, {"-h"}, {"--data", true}};
    std::vector<std::string> args;
    std::string data = MODE13_DATA_DIR;
    command_line::Reader reader(argc, argv, option_names);
    // Any option but --data is a request for help and returns at once, before later arguments are
    // read. If --data is repeated, the last one counts.
    for (command_line::Argument a; reader.next(a);) {
        if (!a.is_option)
            args.push_back(a.value);
        else if (a.name == "--data")
            data = a.value;
        else
            return usage(std::cout, 0);
    }
    // The loop also ends when the reader meets a mistake, so its error is checked before the
    // arguments are used.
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
    const explain::Explainer* explainer = explain::find(args[0]);
    if (!program) {
        std::cerr << command_line::mistake("mode13-explain", "no program '" + args[0] + "'") << "\n";
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(data, error)) {
        std::cerr << "mode13-explain: no data folder " << data << "\n";
        return 1;
    }
    std::filesystem::create_directories(args[1], error);
    // Whether the folder exists decides, not the result of creating it. This overload leaves
    // `error` alone, so the reason from create_directories() is still there for the message.
    if (!std::filesystem::is_directory(args[1])) {
        std::cerr << "mode13-explain: cannot make the folder " << args[1]
                  << (error ? ": " + error.message() : std::string()) << "\n";
        return 1;
    }

    HostOptions options;
    options.headless = true;
    // Without an explainer one frame is run, and only the palette is drawn.
    options.frames = explainer ? explainer->frames : 1;
    options.keys = program->start_keys;
    options.data_dir = data;
    RunResult run = run_program(*program, options);
    if (run.status != 0) {
        std::cerr << "mode13-explain: " << program->name << " stopped (status " << run.status << ")\n";
        return 1;
    }
    // The context is made after the run because it takes the screen as the program left it; the
    // explainer then draws from the tables the program filled in this same process.
    explain::Context ctx{program->name, args[1], machine::current_screen(), {}, {}, {}};
    ctx.save("palette", plot::palette_strip(std::string(program->name) + ": the palette", ctx.screen.palette));
    if (explainer) explainer->draw(ctx);
    // The table file is written only if some picture was saved with its place on the screen and
    // nothing has failed so far.
    if (!ctx.tables.empty() && ctx.error.empty()) {
        const std::string path = (std::filesystem::path(args[1]) / "tables.tsv").string();
        std::ofstream out(path);
        out << "# picture\tcolumns\trows\tscale\tscreen (x y width height, or quarters)\n" << ctx.tables;
        // Flushing here brings out a failed write while it can still be reported; a file that
        // could not be opened shows up here too.
        if (!out.flush()) ctx.error = "cannot write " + path;
    }
    if (!ctx.error.empty()) {
        std::cerr << "mode13-explain: " << ctx.error << "\n";
        return 1;
    }
    // The count covers the PNGs only, not tables.tsv.
    std::cout << "mode13-explain: " << program->name << ": " << ctx.written.size() << " pictures in " << args[1] << ":";
    for (const std::string& name : ctx.written) std::cout << " " << name;
    std::cout << "\n";
    return 0;
}
