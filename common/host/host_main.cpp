/*
 * Turns a command line into HostOptions, runs the program with them and hands back the exit
 * status. host_main drives the sequence: parse_host_options takes the arguments one at a time from
 * command_line::Reader, checks each value as it comes and gives up at the first mistake with a
 * message; choose_data_folder then settles the data folder, and only after that does run_program
 * get the options. What the functions share is the options object and an error text, both passed
 * by reference, so a bad command line ends with status 2 before the program has started. The
 * number, key-script and standard-output checks are ordinary functions declared in host.h, open to
 * other callers too.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "host.h"
#include "keys.h"
#include "layout.h"

#ifndef MODE13_VERSION
// The fallback when the build defines no version of its own; --version prints it.
#define MODE13_VERSION "0.1.0"
#endif

namespace {

void print_usage(const ProgramInfo& program) {
    std::printf("usage: %s [host options]\n\n%s\nKeys: %s\n\n", program.name, program.summary,
                program.keys);
    // This text is written by hand. The ranges, defaults and option names it mentions live in
    // parse_host_options, host_option_names and the HostOptions initialisers, so a change there
    // has to be made here as well.
    std::fputs("Host options (none of them changes what the program computes):\n"
                 "  --headless         no window (chosen by itself when no display can be opened)\n"
                 "  --frames N         end the program when it starts frame N+1 (0: the screen as\n"
                 "                     start-up leaves it)\n"
                 "  --keys LIST        scripted key presses, comma-separated: K is pending once\n"
                 "                     the one before is taken, N:K from frame N on; K is one\n"
                 "                     character or space enter esc tab backspace comma up down\n"
                 "                     left right home end pgup pgdn ins del f1..f10 (headless\n"
                 "                     without it: the keys that take the program past a title)\n"
                 "  --fps N            at most N frames a second, 0 = uncapped (default: 70 in a\n"
                 "                     window, 0 headless)\n"
                 "  --screenshot FILE  write the last graphics screen as an indexed PNG at the end\n"
                 "  --record FILE      record every shown frame: FILE.mp4 (H.264), FILE.webm\n"
                 "                     (VP9), FILE.mkv (lossless FFV1) or FILE.gif, at the speed\n"
                 "                     the window shows (70 frames a second, or --fps N)\n"
                 "  --record-size WxH  the recording's frame: whole multiples of 320x200 are\n"
                 "                     blocks, 1600x1200 (the default for videos, 4:3 as shown)\n"
                 "                     or 320x200 (the default for GIFs, pixels 5:6 as the file\n"
                 "                     says); other sizes, or 1080p, 1440p, 2160p (4k), centre\n"
                 "                     the 4:3 picture between black bars (even sizes for .mp4\n"
                 "                     and .webm; a .gif takes whole multiples only)\n"
                 "  --record-look LOOK the recording drawn in a look: pixel, sharp or crt\n"
                 "                     (default: the window's look, sharp headless)\n"
                 "  --record-quality N H.264's constant rate factor, 0 (best, largest) to 51\n"
                 "                     (default 23; .webm follows it, .mkv and .gif are exact)\n"
                 "  --scale N          window scale (default: the largest that fits)\n"
                 "  --fullscreen       start in full screen\n"
                 "  --window-at X,Y    open the window with its top-left corner at X,Y on the\n"
                 "                     screen (default: centred)\n"
                 "  --window-report FILE  write where the window is, as X,Y, to FILE when it\n"
                 "                     opens and whenever it moves\n"
                 "  --look LOOK        how the window shows the picture: sharp (default; 4:3,\n"
                 "                     every pixel the same size, only its edges blended), pixel\n"
                 "                     (whole multiples, nearest pixel) or crt (a VGA monitor:\n"
                 "                     scan lines, aperture grille, glow; needs OpenGL 2.1)\n"
                 "  --data DIR         look for data files in DIR (default: the current folder when\n"
                 "                     it holds any of the program's, else its own data set)\n"
                 "  --time-limit S     end the program after S seconds\n"
                 "  --stats            at the end, print the start-up and the mean frame time, and\n"
                 "                     in a window the mean and 99th percentile of the intervals\n"
                 "                     at which frames were shown\n"
                 "  --help, --version  this text; the version\n\n"
                 "In the window (these never reach the program):\n"
                 "  Alt+Enter              full screen\n"
                 "  Ctrl+F5                screenshot PROGRAM-N.png (320x200, exact)\n"
                 "  Shift+F5               the picture as shown, PROGRAM-N.png at 1600x1200\n"
                 "  Ctrl+Shift+F5          start/stop a video PROGRAM-N.mp4 (Ctrl+Alt+F5 too\n"
                 "                         where the system lets it reach the window)\n"
                 "  Ctrl+F6                next look (pixel, sharp, crt)\n"
                 "  Alt+Pause or Ctrl+F8   freeze/resume\n"
                 "  Shift with either      one frame on (the title shows the frame count)\n"
                 "  Ctrl+F9                end the program\n"
                 "  Ctrl+F10               frame cap back to 70\n"
                 "  Ctrl+F11 / Ctrl+F12    halve / double the frame cap\n",
               stdout);
}

// `path` from the root, lexically: from the current directory when it is
// relative, with no empty or "." parts, and each ".." taking away the part
// before it.
std::string normal_absolute(const std::string& path) {
    std::string whole = path;
    // An empty path counts as relative and so comes out as the current directory itself.
    if (path.empty() || path[0] != '/') {
        // With a null buffer getcwd allocates the result, which is why it is freed here; free
        // accepts null when the call failed.
        char* current = getcwd(nullptr, 0);
        whole = std::string(current ? current : "") + "/" + path;
        std::free(current);
    }
    // The parts are views into `whole`, which must stay unchanged until the result has been
    // joined.
    std::vector<std::string_view> parts;
    std::string_view rest = whole;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        // Without a further slash `slash` is npos, and substr then takes all that is left. A
        // doubled or trailing slash yields an empty part, dropped below.
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the root has nothing to take away and stays at the root. From /home/u,
            // "a/../../b" goes home, u, a, loses a and then u, and ends as /home/b.
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string normal;
    for (std::string_view part : parts) normal.append("/").append(part);
    return normal.empty() ? "/" : normal;
}

// Whether two capture paths name one file: the same path, or one file
// reached by two paths.
bool same_file(const std::string& a, const std::string& b) {
    // The names are compared first because a capture file need not exist yet, and stat can say
    // nothing about a missing file.
    if (normal_absolute(a) == normal_absolute(b)) return true;
    struct stat info_a {}, info_b {};
    // For files that do exist, an equal device and inode number reveal a symbolic or hard link,
    // which the lexical comparison cannot see. If either stat fails, the paths count as different.
    return stat(a.c_str(), &info_a) == 0 && stat(b.c_str(), &info_b) == 0 && info_a.st_dev == info_b.st_dev &&
           info_a.st_ino == info_b.st_ino;
}

// The most a window coordinate may be, either way from the screen's origin.
constexpr long window_place_limit = 32767;

// "X,Y", each a whole number, a minus sign allowed in front.
bool parse_window_place(std::string_view text, std::pair<int, int>& place) {
    // Only the first comma splits the text, so "1,2,3" leaves "2,3" as the second coordinate,
    // which fails as a number.
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    auto coordinate = [](std::string_view part, int& into) {
        bool negative = !part.empty() && part[0] == '-';
        // One minus sign is taken off and the rest must be plain digits, so "-" and "--5" both
        // fail. The limit applies to the size without the sign, which gives -32767 to 32767.
        if (negative) part.remove_prefix(1);
        long value = 0;
        // The message is dropped, since the caller words its own for the whole X,Y pair.
        std::string ignored;
        if (!parse_whole_number("", part, 0, window_place_limit, "", value, ignored)) return false;
        into = static_cast<int>(negative ? -value : value);
        return true;
    };
    // `place.first` may already be written when the second half fails, so `place` means something
    // only when the result is true.
    return coordinate(text.substr(0, comma), place.first) && coordinate(text.substr(comma + 1), place.second);
}

}  // namespace

void choose_data_folder(const char* name, const std::string& data_files, HostOptions& options) {
    // A folder already chosen is kept even if it holds none of the files. Empty does mean "not
    // given" here: --data '' never gets through parse_host_options, because stat fails on an empty
    // path.
    if (!options.data_dir.empty() || data_files.empty() || layout::holds_any(".", data_files)) return;
    const std::string own = layout::default_data_folder();
    // With no data set to fall back on, data_dir stays empty, which stands for the current folder.
    if (own.empty()) return;
    options.data_dir = own;
    std::fprintf(stderr, "%s: data files from %s (the current folder has none of %s; --data DIR reads another)\n",
                 name, own.c_str(), data_files.c_str());
}

bool parse_whole_number(std::string_view option, std::string_view text, long low, long high,
                        std::string_view meaning, long& value, std::string& error) {
    long v = 0;
    bool ok = !text.empty();
    for (char c : text) {
        // The test comes before the multiplication, so v * 10 + digit cannot pass `high` once v is
        // above zero. With high 1000, "1000" passes at its last digit (100 against 1000 / 10),
        // while "1001" stops there (100 against 999 / 10 = 99).
        if (c < '0' || c > '9' || v > (high - (c - '0')) / 10) {  // beyond high: no overflow
            ok = false;
            break;
        }
        v = v * 10 + (c - '0');
    }
    // The upper bound is still needed here: with high 1, a first digit 5 gets through the loop
    // because (1 - 5) / 10 truncates to 0. `value` is written only on success.
    if (ok && v >= low && v <= high) {
        value = v;
        return true;
    }
    // With an empty `meaning` the brackets go too: "--scale takes a whole number from 1 to 16:
    // '17'".
    error = std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + (meaning.empty() ? "" : " (" + std::string(meaning) + ")") +
            ": '" + std::string(text) + "'";
    return false;
}

std::string check_key_script(const std::string& list) {
    // Only the verdict is used here; the options keep the script as text.
    std::string error;
    return keys::parse_script(list, error) ? std::string() : error;
}

// `true` marks the options whose value parse_host_options reads. A name added here needs a branch
// there too, as the chain of tests has no final else and would pass over it silently.
const command_line::Option host_option_names[] = {
    {"--help"}, {"-h"}, {"--version"}, {"--headless"}, {"--stats"}, {"--fullscreen"},
    {"--frames", true}, {"--fps", true}, {"--scale", true}, {"--time-limit", true},
    {"--look", true}, {"--keys", true}, {"--screenshot", true}, {"--record", true},
    {"--record-size", true}, {"--record-look", true}, {"--record-quality", true}, {"--data", true},
    {"--window-at", true}, {"--window-report", true},
};

std::span<const command_line::Option> host_options() { return host_option_names; }

// Options are stored as they are met, so a repeated one replaces the earlier value: --fps 30 --fps
// 60 leaves 60. After a false return `options` may be partly filled and should not be used.
bool parse_host_options(int argc, char** argv, HostOptions& options, std::string& error,
                        bool& done, const ProgramInfo& program) {
    done = false;
    command_line::Reader reader(argc, argv, host_option_names);
    for (command_line::Argument a; reader.next(a);) {
        const std::string& arg = a.name;
        // Points into `a`, which the next round overwrites; whatever is kept must be copied, as
        // the assignments to strings do.
        const char* v = a.value.c_str();
        long n = 0;
        if (!a.is_option) {
            error = "takes no operands: '" + a.value + "'";
            return false;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at once, so arguments after --help go unchecked, while a mistake before it
            // is still reported.
            print_usage(program);
            done = true;
            return true;
        } else if (arg == "--version") {
            std::printf("%s (mode13) %s\n", program.name, MODE13_VERSION);
            done = true;
            return true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--frames" || arg == "--fps" || arg == "--scale" || arg == "--time-limit" ||
                   arg == "--record-quality") {
            // Whole numbers within a range.
            struct Range {
                const char* name;
                long low, high;
                const char* meaning;
            } static const ranges[] = {
                {"--frames", 0, 1000000000L, "frames"},
                {"--fps", 0, 1000, "frames a second, 0: uncapped"},
                {"--scale", 1, 16, ""},
                {"--time-limit", 1, 86400, "seconds"},
                {"--record-quality", 0, max_record_quality, "H.264's CRF, lower is better"},
            };
            // The result is dereferenced without a test for the end, so each name in the condition
            // above needs its row in `ranges`.
            const Range& range = *std::find_if(std::begin(ranges), std::end(ranges),
                                               [&](const Range& r) { return arg == r.name; });
            if (!parse_whole_number(arg, v, range.low, range.high, range.meaning, n, error)) return false;
            if (arg == "--frames") options.frames = n;
            if (arg == "--fps") options.fps = static_cast<int>(n);
            if (arg == "--scale") options.scale = static_cast<int>(n);
            if (arg == "--time-limit") options.time_limit = static_cast<double>(n);
            if (arg == "--record-quality") options.record_quality = static_cast<int>(n);
        } else if (arg == "--look" || arg == "--record-look") {
            // Only the chosen arm of the conditional below is evaluated, so record_look is created
            // for --record-look alone. host_main relies on that to tell whether the option was
            // given.
            auto look = looks::parse(v);
            if (!look) {
                error = arg + " takes pixel, sharp or crt: '" + std::string(v) + "'";
                return false;
            }
            (arg == "--look" ? options.look : options.record_look.emplace()) = *look;
        } else if (arg == "--keys") {
            // Checking the script now makes a bad one a command-line mistake instead of trouble
            // during the run.
            std::string problem = check_key_script(v);
            if (!problem.empty()) {
                error = "--keys: " + problem;
                return false;
            }
            options.keys = v;
            options.keys_given = true;
        } else if (arg == "--screenshot" || arg == "--record") {
            // An empty name in the options means no capture, so '' would otherwise be the same as
            // leaving the option out.
            if (!*v) {
                error = arg + " needs a file name, not ''";
                return false;
            }
            // Only the check of the name's ending matters here; the format found is not kept.
            RecordFormat format{};
            if (arg == "--record" && !record_format(v, format)) {
                error = "--record: " + std::string(v) + ": the name must end in .mp4, .webm, .mkv or .gif";
                return false;
            }
            (arg == "--screenshot" ? options.screenshot : options.record) = v;
        } else if (arg == "--record-size") {
            std::string problem = parse_record_size(v, options.record_size);
            if (!problem.empty()) {
                error = "--record-size " + problem + ": '" + std::string(v) + "'";
                return false;
            }
            options.record_size_given = true;
        } else if (arg == "--window-at") {
            // emplace creates the place before the text is parsed, so window_at is set even when
            // parsing fails; the false return keeps it from being used.
            if (!parse_window_place(v, options.window_at.emplace())) {
                error = "--window-at takes X,Y, two whole numbers from -" + std::to_string(window_place_limit) +
                        " to " + std::to_string(window_place_limit) + ": '" + std::string(v) + "'";
                return false;
            }
        } else if (arg == "--window-report") {
            if (!*v) {
                error = "--window-report needs a file name, not ''";
                return false;
            }
            options.window_report = v;
        } else if (arg == "--data") {
            struct stat info {};
            // stat follows symbolic links, so a link to a directory is accepted.
            if (stat(v, &info) != 0) {
                error = "--data: " + std::string(v) + ": " + std::strerror(errno);
                return false;
            }
            if (!S_ISDIR(info.st_mode)) {
                error = "--data: " + std::string(v) + ": not a directory";
                return false;
            }
            options.data_dir = v;
        }
    }
    // Mistakes the reader itself finds are not seen inside the loop, so they are asked for once it
    // has ended.
    if (!reader.error().empty()) {
        error = reader.error();
        return false;
    }
    // This waits until the arguments are used up, because the two options may come in either
    // order. A screenshot's name may have any ending, so it can match the recording's.
    if (!options.screenshot.empty() && !options.record.empty() &&
        same_file(options.screenshot, options.record)) {
        error = "--screenshot and --record name the same file: " + options.record;
        return false;
    }
    return true;
}

bool standard_output_written(const char* who) {
    // Flushing brings out errors on text still in the buffer; ferror catches a write that failed
    // earlier, which a later successful flush would hide.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: could not write to standard output: %s\n", who, std::strerror(errno));
    return false;
}

int host_main(int argc, char** argv, const ProgramInfo& program) {
    // Set before anything is printed: a write to a closed pipe then fails with an error that
    // standard_output_written can report.
    std::signal(SIGPIPE, SIG_IGN);  // a closed standard error or output never ends the program
    HostOptions options;
    std::string error;
    bool done = false;
    if (!parse_host_options(argc, argv, options, error, done, program)) {
        std::fprintf(stderr, "%s\n", command_line::mistake(program.name, error).c_str());
        return 2;
    }
    // Help that could not be written counts as a failure, status 1, and the program is not run in
    // either case.
    if (done) return standard_output_written(program.name) ? 0 : 1;
    // The gallery takes the size for its own recordings; a program only with one.
    for (auto [given, name] : {std::pair{options.record_size_given, "--record-size"},
                               std::pair{options.record_look.has_value(), "--record-look"},
                               std::pair{options.record_quality >= 0, "--record-quality"}})
        if (given && options.record.empty()) {
            // Each flag says whether its option was given. For the quality that is >= 0, since 0
            // is a valid value and -1 marks its absence.
            std::string message = std::string(name) + " needs --record (of which recording?)";
            std::fprintf(stderr, "%s\n", command_line::mistake(program.name, message).c_str());
            return 2;
        }
    choose_data_folder(program.name, program.data_files, options);
    // Set here and not as the default, so callers that use run_program directly get no keys
    // pressed for them unless they ask.
    options.start_keys_when_headless = true;
    RunResult result = run_program(program, options);
    if (options.stats) {
        // The figures go to standard error, apart from standard output. Times are held in seconds:
        // a mean of 1/70 s prints as 14.29 ms.
        std::fprintf(stderr, "%s: %ld frames, start-up %.3f ms, %.4g ms a frame\n", program.name,
                     result.frames, result.startup_seconds * 1000, result.frame_seconds * 1000);
        // A mean of zero means no intervals were measured, so the line is left out.
        if (result.shown_mean_seconds > 0)
            std::fprintf(stderr, "%s: frames shown every %.4f ms on average, 99th percentile %.4f ms\n",
                         program.name, result.shown_mean_seconds * 1000, result.shown_p99_seconds * 1000);
    }
    return result.status;
}
