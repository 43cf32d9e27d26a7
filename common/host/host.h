// The host that runs one program of the emulated PC: options, the backend
// (window or headless), scripted keys, frame counting and pacing, captures.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalog.h"  // ProgramInfo
#include "command_line.h"
#include "looks.h"
#include "recording.h"

class Backend;
class RecordingSession;

// The command line's options (host_main, parse_host_options).
struct HostOptions {
    bool headless = false;
    long frames = -1;          // end at frame frames+1; -1: no limit
    std::string keys;          // scripted keys, as --keys takes them
    bool keys_given = false;   // --keys was given, even as ''
    // Headless (chosen, or for want of a display) with no --keys, the
    // program's start keys are pressed for it: no one else could (host_main).
    bool start_keys_when_headless = false;
    int fps = -1;              // frame cap; -1: 70 in a window, 0 headless
    std::string screenshot;    // PNG written at the end
    std::string record;        // every presented frame: .mp4, .webm, .mkv or .gif
    RecordSize record_size;    // the recording's picture, when record_size_given
    bool record_size_given = false;  // else 1600x1200 for a video, the raw size for a GIF
    std::optional<Look> record_look;  // else the window's look in a window, sharp headless
    int record_quality = -1;   // H.264's CRF for the videos; -1: the default
    int scale = 0;             // window scale; 0: largest that fits
    bool fullscreen = false;
    // --window-at X,Y: the window's top-left corner on the screen; else centred.
    std::optional<std::pair<int, int>> window_at;
    // --window-report FILE: the window's place, "X,Y" as --window-at takes it,
    // written when the window opens and whenever it moves (the watch loop
    // reopens a rebuilt program where the last one was).
    std::string window_report;
    Look look = looks::default_look;  // how the window shows the picture
    std::string data_dir;      // where data files are looked up; empty: "." (host_main picks
                               // the program's own data set when "." has none of its files)
    double time_limit = 0;     // seconds until the host ends the program; 0: none
    bool stats = false;        // --stats: start-up and frame time printed at the end
};

// The host's real time: the window's pacing and pauses, its recordings'
// timeline, the time limit in a window, the gallery's automatic key and
// --stats. A test puts a clock it controls in its place.
class HostClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~HostClock() = default;
    virtual time_point now() = 0;
    virtual void sleep(std::chrono::duration<double> time) = 0;
    virtual void wait_until(time_point t) = 0;
};

// What the callers that run programs themselves (the gallery, the browser's
// main, the tests) change in a run beyond the command line.
struct RunHooks {
    Backend* window = nullptr;    // a window to use instead of opening one
    std::string title_extra;      // appended to the window title
    double auto_key_after = 0;    // a wait_key gets a space after this many seconds; 0: never
    bool escape_ends = false;     // Esc ends the program instead of reaching it
    bool hold_last_frame = true;  // a finished ray tracer waits for a key in a window
    std::function<float()> clock; // replaces timer_seconds
    HostClock* host_clock = nullptr;  // replaces the host's real time
    RecordingSession* also_record = nullptr;  // gets the presented frames too (the gallery's film)
};

struct RunResult {
    int status = 0;
    bool ended_by_host = false;   // --frames, the time limit, the close button
    bool escaped = false;         // Esc with RunHooks::escape_ends
    bool closed = false;          // the window's close button
    bool capture_failed = false;  // a --screenshot or --record file could not be written
    long frames = 0;              // counted polls or finished ray-traced frames
    double startup_seconds = 0;   // from the start to the first frame
    double frame_seconds = 0;     // mean time between frames
    // With --stats, the intervals at which frames reached the window.
    double shown_mean_seconds = 0, shown_p99_seconds = 0;
};

// Runs the program in this process and returns when it has ended.
RunResult run_program(const ProgramInfo& program, const HostOptions& options,
                      const RunHooks& hooks = {});

// run_program in its three steps, for a caller that calls the program's entry
// itself (the browser build, where the call must be direct). start_run is
// false, with a message, when a capture file cannot be written: nothing runs
// then, and the status is 1.
bool start_run(const ProgramInfo& program, const HostOptions& options, const RunHooks& hooks = {});
void program_returned();
RunResult finish_run(int status);

// Parses the command line (host options), runs the program, returns its exit
// status: 0, 1 after a stop message, 2 for a bad command line.
int host_main(int argc, char** argv, const ProgramInfo& program);

// Without --data (options.data_dir empty): the current folder when it holds
// any of `data_files` (space-separated, letter case aside), else the data set
// that came with the executable (the build's data/ or the installed
// share/mode13/data), said in one line by `name`. The programs only read
// their data files, so this never leads to a write into that folder.
void choose_data_folder(const char* name, const std::string& data_files, HostOptions& options);

// The host's options by name, for a caller that passes them on (the gallery).
std::span<const command_line::Option> host_options();

// Parses host options from argv; on error returns false with a message.
// `done` is set when --help or --version was handled.
bool parse_host_options(int argc, char** argv, HostOptions& options, std::string& error,
                        bool& done, const ProgramInfo& program);

// A whole number for a numeric option: decimal digits only, from low to high.
// False with `error` naming the option and its range ("--fps takes a whole
// number from 0 to 1000 (0: uncapped): 'nan'"); `meaning`, when given, is the
// part in brackets. Every program and tool parses its numbers with it.
bool parse_whole_number(std::string_view option, std::string_view text, long low, long high,
                        std::string_view meaning, long& value, std::string& error);

// Flushes standard output; false, with a message naming `who` and the
// reason, when it could not be written (--help to a full disk).
bool standard_output_written(const char* who);

// Checks a --keys list; returns an empty string or what is wrong with it.
std::string check_key_script(const std::string& list);
