// mode13-gallery: every program in turn. In a window each runs until its own
// end, a key, or the time limit, and a wait for a key is answered after a
// short pause, so the tour runs hands-free; Esc or the close button leaves.
// Without a display each program's first frames are recorded instead: a
// small video of each at the screen's own size, and one film of them all at
// 1600x1200 with a title card before each.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "all_programs.h"
#include "host/backend.h"
#include "host/command_line.h"
#include "host/host.h"
#include "host/recording_session.h"
#include "title_card.h"

namespace {

// The defaults for seconds, frames and captures are also spelled out in the usage text, so change
// both together. host is a template: each program runs with its own copy.
struct GalleryOptions {
    bool headless = false;
    std::string captures = "captures";
    long seconds = 20;
    long frames = 300;
    bool gif = false;  // GIFs instead of the small videos
    HostOptions host;  // the host options given, for every program
};

// Host options that belong to one program's run, not to a tour of all:
// the gallery sets them itself or has its own (--frames, --seconds).
constexpr const char* per_program_options[] = {"--keys", "--screenshot", "--record", "--time-limit",
                                               "--stats"};

void usage() {
    std::cout << "usage: mode13-gallery [--headless] [--seconds S] [--frames N] [--captures DIR] [--gif]\n"
                 "                      [host options: --data DIR, --fps N, --scale N, --fullscreen,\n"
                 "                      --look LOOK ...]\n\n"
                 "Every program in turn, in a window: each until its own end, a key, or S\n"
                 "seconds (default 20); waits for a key are answered after a short pause.\n"
                 "Esc or the close button leaves. Without a display (or with --headless), the\n"
                 "first N frames (default 300) of each are recorded to DIR/NAME.mp4 at 320x200\n"
                 "(shown 4:3; DIR/NAME.gif with --gif) and the last screen to DIR/NAME.png, and\n"
                 "all of them to DIR/gallery.mp4 at 1600x1200, each after a one-second title\n"
                 "card (DIR defaults to captures).\n"
                 "The host options are those of every program (see PROGRAM --help) except\n"
                 "--keys, --screenshot, --record, --time-limit and --stats; --fps applies in\n"
                 "the window (the recordings are uncapped).\n";
}

// Splits the command line in two: the gallery's own options are applied here, the rest are
// collected in host_args and parsed by the host's parser. Returns false once a mistake has been
// printed; --help and --version end the process from here.
bool parse(int argc, char** argv, GalleryOptions& options) {
    // The gallery's own options, then the host's, which it passes on.
    std::vector<command_line::Option> names = {{"--help"}, {"-h"},           {"--headless"},
                                               {"--gif"},  {"--captures", true}, {"--seconds", true}};
    // Skips the three names already in the list, because the gallery handles them itself. The
    // single-program options are not filtered out, so that the loop below can refuse them with a
    // message of its own.
    for (const command_line::Option& host : host_options())
        if (host.name != "--help" && host.name != "-h" && host.name != "--headless") names.push_back(host);
    std::vector<std::string> host_args{argv[0]};
    command_line::Reader reader(argc, argv, names);
    // Returns false so that callers can report and fail in one statement.
    auto mistake = [](const std::string& message) {
        std::cerr << command_line::mistake("mode13-gallery", message) << "\n";
        return false;
    };
    for (command_line::Argument a; reader.next(a);) {
        const std::string& arg = a.name;
        // True when the value parses within low..high; otherwise the error is printed and the
        // result is false.
        auto number = [&](long low, long high, const char* meaning, long& into) {
            std::string error;
            return parse_whole_number(arg, a.value, low, high, meaning, into, error) || mistake(error);
        };
        if (!a.is_option) {
            return mistake("takes no operands: '" + a.value + "'");
        } else if (arg == "--help" || arg == "-h") {
            usage();
            // Help that could not be written counts as a failure, so a script does not mistake
            // lost output for success.
            std::exit(standard_output_written("mode13-gallery") ? 0 : 1);
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--gif") {
            options.gif = true;
        } else if (arg == "--captures") {
            if (a.value.empty()) return mistake("--captures needs a folder, not ''");
            options.captures = a.value;
        } else if (arg == "--seconds") {
            if (!number(1, 3600, "seconds", options.seconds)) return false;
        } else if (arg == "--frames") {
            if (!number(1, 100000, "frames", options.frames)) return false;
        } else if (std::find(std::begin(per_program_options), std::end(per_program_options), arg) !=
                   std::end(per_program_options)) {
            return mistake(arg + " is an option of a single program");
        } else {
            // An option with a value is passed on as one word, so --scale with 3 becomes --scale=3
            // and the value cannot be taken for a separate argument.
            host_args.push_back(a.with_value ? arg + "=" + a.value : arg);
        }
    }
    // The loop also stops on a reading error, so this has to be asked before the options are used.
    if (!reader.error().empty()) return mistake(reader.error());
    std::vector<char*> host_argv;
    // These pointers lead into the strings of host_args, which must not grow or change from here
    // until the host's parser is done. That is why they are gathered only after the loop.
    for (std::string& arg : host_args) host_argv.push_back(arg.data());
    std::string error;
    bool done = false;
    ProgramInfo gallery{.name = "mode13-gallery"};
    if (!parse_host_options(static_cast<int>(host_argv.size()), host_argv.data(), options.host, error, done,
                            gallery))
        return mistake(error);
    if (done) std::exit(standard_output_written("mode13-gallery") ? 0 : 1);  // --version
    // Any program's data file makes the current folder the tour's.
    std::string data_files;
    // Builds one space-separated list without duplicates. The spaces around both sides make the
    // search match whole names: with "sky.dat" in the list, "y.dat" is still added.
    for (const ProgramInfo& program : all_programs()) {
        std::istringstream names(program.data_files);
        for (std::string name; names >> name;)
            if ((" " + data_files + " ").find(" " + name + " ") == std::string::npos)
                data_files += (data_files.empty() ? "" : " ") + name;
    }
    choose_data_folder("mode13-gallery", data_files, options.host);
    return true;
}

// Runs the programs one after another in the same window, which the caller owns and which must
// outlive the loop.
int show_in_window(Backend& window, const GalleryOptions& gallery) {
    for (const ProgramInfo& program : all_programs()) {
        // A fresh copy each time, so nothing set for one program carries over to the next.
        HostOptions options = gallery.host;
        options.time_limit = static_cast<double>(gallery.seconds);
        RunHooks hooks;
        hooks.window = &window;
        hooks.auto_key_after = 2.5;
        hooks.escape_ends = true;
        hooks.title_extra = std::string(" - keys: ") + program.keys + " - Esc leaves the gallery";
        std::cerr << "mode13-gallery: " << program.name << ": " << program.summary << "\n";
        RunResult result = run_program(program, options, hooks);
        // By convention such a status is 128 plus the signal's number, 130 for Ctrl+C, and it is
        // passed on as the gallery's own. Lower statuses do not stop the tour.
        if (result.status > 128) return result.status;  // Ctrl+C, SIGTERM, SIGHUP end the tour
        if (result.escaped || result.closed) break;
    }
    return 0;
}

// Every run feeds two recordings, its own small file and the shared film. The film is opened
// before the first program and finished after the last, so a film that cannot be opened ends the
// tour before any program runs.
int record_headless(const GalleryOptions& gallery) {
    std::error_code error;
    // With the error code argument a failure is reported rather than thrown, and a folder that
    // already exists is not an error.
    std::filesystem::create_directories(gallery.captures, error);
    if (error) {
        std::cerr << "mode13-gallery: cannot make " << gallery.captures << ": " << error.message() << "\n";
        return 1;
    }
    std::string film_path = (std::filesystem::path(gallery.captures) / "gallery.mp4").string(), why;
    auto film = RecordingSession::open(film_path, RecordRequest{shown_record_size, true}, 0, why);
    if (!film) {
        std::cerr << "mode13-gallery: could not write " << film_path << ": " << why << "\n";
        return 1;
    }
    // Remembers that some program failed while the tour goes on with the others.
    int status = 0;
    for (const ProgramInfo& program : all_programs()) {
        HostOptions options = gallery.host;
        options.headless = true;
        options.frames = gallery.frames;
        // No frame cap, whatever --fps said: that option is for the window.
        options.fps = 0;
        // Nobody is at the keyboard, so the catalog's start keys are given in advance.
        options.keys = program.start_keys;
        std::string base = (std::filesystem::path(gallery.captures) / program.name).string();
        options.record = base + (gallery.gif ? ".gif" : ".mp4");
        // A size given on the command line wins. Setting the flag affects this program's copy
        // only.
        if (!options.record_size_given) {
            options.record_size = raw_record_size;  // small; the film has them large
            options.record_size_given = true;
        }
        options.screenshot = base + ".png";
        RunHooks hooks;
        hooks.also_record = film.get();
        // Must come before the run, so that the card stands in the film ahead of the program's
        // frames.
        film->still(title_card(program.name, program.summary), 1.0);
        RunResult result = run_program(program, options, hooks);
        if (result.status > 128) {
            // An interrupted tour still closes the film, ending on this program's card, before the
            // signal's status is returned.
            film->finish(title_card(program.name, program.summary));
            return result.status;
        }
        if (result.status != 0) {
            std::cerr << "mode13-gallery: " << program.name
                      << (result.capture_failed ? ": its captures could not be written"
                                                : " ended with status " + std::to_string(result.status))
                      << "\n";
            // The continue skips the lines below, so standard output names only the files of
            // programs that succeeded.
            status = 1;
            continue;
        }
        std::cout << options.record << " (" << result.frames << " frames of " << program.name << ")\n"
                  << options.screenshot << " (the last screen)\n";
    }
    // An empty string means success. A film that fails here gives status 1 even if every program
    // ran well.
    std::string failure = film->finish(title_card("mode13", ""));
    if (!failure.empty()) {
        std::cerr << "mode13-gallery: could not write " << film_path << ": " << failure << "\n";
        return 1;
    }
    std::cerr << "mode13-gallery: wrote " << film->summary() << "\n";
    std::cout << film_path << " (all of them, 1600x1200)\n";
    // 1 if a program failed along the way, even though the film itself was written.
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    GalleryOptions gallery;
    // Command line mistakes give status 2, which sets them apart from the 1 used for output that
    // could not be written.
    if (!parse(argc, argv, gallery)) return 2;
    if (!gallery.headless) {
        std::string why_not;
        auto window = make_window_backend(gallery.host, why_not);
        // Without a window control falls through to recording, the same path that --headless takes
        // directly.
        if (window) return show_in_window(*window, gallery);
        std::cerr << "mode13-gallery: no display (" << why_not << "); recording to "
                  << gallery.captures << "/ instead\n";
    }
    return record_headless(gallery);
}
