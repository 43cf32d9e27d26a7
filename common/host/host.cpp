#include "host.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <iterator>
#include <memory>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "backend.h"
#include "capture.h"
#include "recording_session.h"
#include "files.h"
#include "host_core.h"
#include "host_services.h"
#include "keys.h"
#include "machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int window_default_fps = 70;  // the mode's refresh rate
constexpr int max_fps = 1000;
constexpr double pc_ticks_per_second = 1193182.0 / 65536.0;  // about 18.2

constexpr int display_paced = -1;       // the browser's frame pace (requestAnimationFrame)

// The signals that end a program as Ctrl+C does: the captures are finished
// and the status is 128 + the signal.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t signalled = 0;

#ifdef __EMSCRIPTEN__
EM_ASYNC_JS(void, wait_for_display_frame, (), {
    await new Promise(resolve => requestAnimationFrame(resolve));
});
EM_JS(void, page_frame_done, (), {
    if (Module.onFrame) Module.onFrame();
});
EM_JS(void, page_yielded, (double milliseconds), {
    if (Module.onYield) Module.onYield(milliseconds);
});
EM_JS(void, page_program_ended, (int status, bool ended_by_host), {
    if (Module.onProgramEnd) Module.onProgramEnd(status, ended_by_host);
});
#endif

// Sleeps; in the browser this yields to the page.
void host_sleep(std::chrono::duration<double> time) {
#ifdef __EMSCRIPTEN__
    emscripten_sleep(static_cast<unsigned>(std::max(0.0, time.count() * 1000)));
#else
    std::this_thread::sleep_for(time);
#endif
}

extern "C" void on_ending_signal(int number) {
    signalled = number;
    // A second signal ends the program at once.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int s : ending_signals) sigaction(s, &plain, nullptr);
}

// Everything the host keeps for the program it runs.
struct Run {
    const ProgramInfo* program = nullptr;
    HostOptions options;
    std::unique_ptr<Backend> own_backend;
    Backend* backend = nullptr;
    bool escaped = false, closed = false;
    Clock::time_point wait_started;
    std::unique_ptr<RecordingSession> recording;  // --record's, or one started in the window
    bool recording_from_option = false;
    std::unique_ptr<files::ReplacingFile> screenshot;  // --screenshot's, open from the start
    bool capture_failed = false;             // a --record or --screenshot file not written
    std::vector<keys::ScriptedKey> script;
    std::size_t script_next = 0;
    std::deque<std::string> typed;   // real keys from the window
    int fps = 0;
    bool paused = false;
    long frames = 0;
    bool ended_by_host = false;
    int screenshot_counter = 0;
    Clock::time_point started, first_frame, last_frame, next_slot, last_present, title_time;
    long title_frames = 0;
    double measured_fps = 0;
    struct sigaction previous_handlers[std::size(ending_signals)] = {};
    struct sigaction previous_pipe_handler = {};
} run;

// One line on standard error.
void append(std::string& line, std::string_view part) { line += part; }
template <class... Parts>
void say(const Parts&... parts) {
    std::string line;
    (append(line, parts), ...);
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

bool script_empty() { return run.script_next >= run.script.size(); }

void update_title() {
    if (!run.backend->is_window()) return;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", run.measured_fps);
    std::string cap = run.fps > 0 ? "cap " + std::to_string(run.fps)
                      : run.fps == display_paced ? std::string("cap: display") : std::string("no cap");
    std::string recording = !run.recording ? ""
                            : run.recording->holding_back() ? " - recording (holds the program back)"
                                                            : " - recording";
    run.backend->set_title(std::string(run.program->name) + " - " + rate + " fps (" + cap + ")" +
                           (run.paused ? " - paused" : "") + recording + run.options.title_extra);
}

// PROGRAM-N.png, PROGRAM-N.mp4: the first N whose name is free.
std::string next_capture_name(const char* extension) {
    for (;;) {
        std::string name = std::string(run.program->name) + "-" +
                           std::to_string(++run.screenshot_counter) + extension;
        struct stat info {};
        if (lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
    }
}

void capture_not_written(const std::string& path, const std::string& error, const char* after = "") {
    say(run.program->name, ": could not write ", path, ": ", error, after);
}

// Completes the recording: "wrote FILE: N frames, S s, SIZE", or why not.
// A recording whose file could not take a frame ends there, its target left
// as it was.
void finish_recording() {
    if (!run.recording) return;
    run.recording->show_progress(run.program->name, true);
    bool dropped = run.recording->failed();
    std::string error = run.recording->finish(machine::current_screen());
    if (!error.empty()) {
        capture_not_written(run.recording->path(), error, dropped ? "; recording stopped" : "");
        if (run.recording_from_option) run.capture_failed = true;
    } else {
        say(run.program->name, ": wrote ", run.recording->summary());
    }
    run.recording.reset();
    update_title();
}

// Ctrl+C, SIGTERM, SIGHUP: the program ends here, its captures finished.
void end_if_signalled() {
    int number = signalled;
    if (!number) return;
    run.ended_by_host = true;
    say(run.program->name, ": ", number == SIGINT ? "interrupted" : number == SIGTERM ? "terminated" : "hung up");
    host::end(128 + number);
}

void handle_action(HostAction action) {
    switch (action) {
    case HostAction::screenshot:
    case HostAction::screenshot_shown: {
        // The exact 320x200 indices, or the 4:3 picture as the window shows it.
        bool shown = action == HostAction::screenshot_shown;
        std::string name = next_capture_name(".png");
        std::string error = write_png(name, machine::current_screen(), shown ? shown_record_size : raw_record_size);
        say(run.program->name, ": ", (!error.empty() ? "screenshot failed: " + error
                                      : shown        ? "picture as shown saved to " + name
                                                     : "screenshot saved to " + name));
        break;
    }
    case HostAction::toggle_recording:
        if (run.recording) {
            finish_recording();
        } else {
            std::string name = next_capture_name(".mp4"), error;
            run.recording = RecordingSession::open(name, {}, false, run.fps, error);
            run.recording_from_option = false;
            say(run.program->name, ": ", (run.recording ? "recording to " + name : "cannot record: " + error));
            update_title();
        }
        break;
    case HostAction::slower:
        run.fps = run.fps <= 0 ? max_fps : std::max(1, run.fps / 2);
        update_title();
        break;
    case HostAction::faster:
        if (run.fps > 0) run.fps = run.fps * 2 > max_fps ? 0 : run.fps * 2;
        update_title();
        break;
    case HostAction::pause:
        run.paused = !run.paused;
        update_title();
        break;
    case HostAction::end_program:
        run.ended_by_host = true;
        host::end(0);
    case HostAction::none:
        break;
    }
}

// Takes the window's events: keys for the program, host keys, the close button.
void pump_events() {
    end_if_signalled();
    BackendEvents events;
    run.backend->poll_events(events);
    for (auto& key : events.keys) {
        if (run.options.escape_ends && key == "\x1b") {
            run.ended_by_host = run.escaped = true;
            host::end(0);
        }
        run.typed.push_back(std::move(key));
    }
    for (HostAction action : events.actions) handle_action(action);
    if (events.close_requested) {
        run.ended_by_host = run.closed = true;
        host::end(0);
    }
}

// The host's own waits are no time of the program's in a recording.
void host_waited(Clock::time_point since) {
    double seconds = seconds_between(since, Clock::now());
    if (run.recording) run.recording->host_waited(seconds);
    if (run.options.also_record) run.options.also_record->host_waited(seconds);
}

// Shows the screen (and records it). Uncapped, the window is refreshed at
// most about 120 times a second unless `always`.
void present(bool record, bool always = false) {
    Clock::time_point now = Clock::now();
    bool to_window = run.backend->is_window() &&
                     (always || run.fps != 0 || seconds_between(run.last_present, now) >= 1.0 / 120);
    bool to_recording = record && (run.recording || run.options.also_record);
    if (!to_window && !to_recording) return;
    const Screen screen = machine::current_screen();
    if (to_recording) {
        // One time for every recording; what they take is the host's.
        if (run.options.also_record) run.options.also_record->frame(screen, run.fps, now);
        if (run.recording) run.recording->frame(screen, run.fps, now);
        host_waited(now);
        if (run.recording && run.recording->failed()) finish_recording();
        else if (run.recording && !run.backend->is_window()) run.recording->show_progress(run.program->name);
    }
    if (!to_window) return;
    run.backend->present(screen);
    run.last_present = now;
    if (seconds_between(run.title_time, now) >= 0.5) {
        run.measured_fps = (run.frames - run.title_frames) / seconds_between(run.title_time, now);
        run.title_time = now;
        run.title_frames = run.frames;
        update_title();
    }
}

// Holds the frame rate at the cap; frozen while paused.
void pace() {
    while (run.paused) {
        Clock::time_point before = Clock::now();
        host_sleep(std::chrono::milliseconds(10));
        if (run.backend->is_window()) run.backend->present(machine::current_screen());
        host_waited(before);
        pump_events();
    }
#ifdef __EMSCRIPTEN__
    if (run.fps == display_paced) return wait_for_display_frame();
    if (run.fps == 0) {
        // Uncapped: let the page draw and take events now and then.
        Clock::time_point before = Clock::now();
        if (seconds_between(run.next_slot, before) > 0.015) {
            emscripten_sleep(0);
            run.next_slot = Clock::now();
            page_yielded(seconds_between(before, run.next_slot) * 1000);  // not frame time
        }
        return;
    }
#endif
    if (run.fps <= 0) return;
    Clock::time_point now = Clock::now();
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / run.fps));
    if (run.next_slot < now - period) run.next_slot = now;  // fell behind: do not race to catch up
    if (run.next_slot > now) {
        host_sleep(run.next_slot - now);
        host_waited(now);
    }
    run.next_slot += period;
}

// --frames: the host ends the program once it has shown that many frames.
void end_at_frame_limit() {
    if (run.options.frames >= 0 && run.frames >= run.options.frames) {
        run.ended_by_host = true;
        host::end(0);
    }
}

void check_time_limit() {
    if (run.options.time_limit > 0 && seconds_between(run.started, Clock::now()) >= run.options.time_limit) {
        run.ended_by_host = true;
        host::end(0);
    }
}

void frame_done() {
#ifdef __EMSCRIPTEN__
    page_frame_done();
#endif
    Clock::time_point now = Clock::now();
    if (run.frames == 0) run.first_frame = now;
    run.last_frame = now;
    ++run.frames;
}

std::string take_typed() {
    if (run.typed.empty()) return {};
    std::string key = std::move(run.typed.front());
    run.typed.pop_front();
    return key;
}

std::string take_scripted(bool waiting) {
    if (script_empty()) return {};
    const keys::ScriptedKey& next = run.script[run.script_next];
    // A wait does not advance the poll count, so a timed key is due at once there.
    if (!waiting && next.at_poll > run.frames) return {};
    ++run.script_next;
    return next.key;
}

float real_clock() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    double fraction = std::chrono::duration<double>(now.time_since_epoch()).count();
    fraction -= std::floor(fraction);
    double since_midnight = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec + fraction;
    // The PC's clock advances by whole ticks and is read in hundredths.
    double ticks = std::floor(since_midnight * pc_ticks_per_second);
    double hundredths = std::floor(ticks / pc_ticks_per_second * 100);
    return static_cast<float>(hundredths / 100);
}

}  // namespace

namespace host {

// Outside a run (a test calling a program's steps directly) the services
// neither count, show nor end anything.
bool running() { return run.backend != nullptr; }

std::string counted_poll() {
    if (!running()) return {};
    end_at_frame_limit();
    check_time_limit();
    frame_done();
    pace();
    present(true);
    pump_events();
    std::string key = take_scripted(false);
    return key.empty() ? take_typed() : key;
}

void wait_begins() {
    if (!running()) return;
    run.wait_started = Clock::now();
    present(true, true);
}

std::string waiting_poll() {
    if (!running()) return " ";
    check_time_limit();
    pump_events();
    std::string key = take_scripted(true);
    if (key.empty()) key = take_typed();
    if (!key.empty()) return key;
    if (!run.backend->is_window()) {
        if (script_empty()) {
            run.ended_by_host = true;  // nobody can press a key
            end(0);
        }
        return {};
    }
    if (run.options.auto_key_after > 0 &&
        seconds_between(run.wait_started, Clock::now()) >= run.options.auto_key_after)
        return " ";
    host_sleep(std::chrono::milliseconds(10));
    run.backend->present(machine::current_screen());
    return {};
}

void before_frame_copy() {
    if (!running()) return;
    end_at_frame_limit();
    check_time_limit();
}

void after_frame_copy() {
    if (!running()) return;
    frame_done();
    pace();
    present(true);
    pump_events();
    run.typed.clear();  // the ray tracers read no keys
    end_at_frame_limit();
}

float clock_reading() { return run.options.clock ? run.options.clock() : real_clock(); }

std::string program_name() { return run.program ? run.program->name : "mode13"; }

std::string data_dir_shown() { return run.options.data_dir.empty() ? "." : run.options.data_dir; }

void check_signals() {
    if (running()) end_if_signalled();
}

void warn(std::string_view text) { say(program_name(), ": warning: ", text); }

void stop(std::string_view message, std::string_view file) {
    std::string text = program_name() + ": " + std::string(message) + ": " + std::string(file);
    close_data_file();  // the file's name may live in the data file's state
    say(text);
    throw ProgramExit{1};
}

void end(int status) {
#ifdef __EMSCRIPTEN__
    // No exceptions in the browser build: finish here, then wait for ever,
    // yielding to the page (which shows the end and can run the program again).
    finish_run(status);
    for (;;) emscripten_sleep(1000000);
#else
    throw ProgramExit{status};
#endif
}

namespace {

// The entry of the data directory whose name matches without regard to
// letter case, an exact match first, among those that exist (a dangling link
// is passed over). Empty when there is none.
std::string find_data_file(std::string_view name) {
    std::string dir = data_dir_shown(), leaf(name);
    if (std::size_t slash = leaf.rfind('/'); slash != std::string::npos) {
        dir.append("/").append(leaf, 0, slash);
        leaf.erase(0, slash + 1);
    }
    struct stat info {};
    std::string exact = dir + "/" + leaf;
    if (stat(exact.c_str(), &info) == 0) return exact;
    if (errno != ENOENT) stop(std::strerror(errno), name);
    DIR* d = opendir(dir.c_str());
    if (!d) stop(std::strerror(errno), name);
    std::vector<std::string> matches;
    while (dirent* entry = readdir(d))
        if (strcasecmp(entry->d_name, leaf.c_str()) == 0) matches.push_back(entry->d_name);
    closedir(d);
    std::sort(matches.begin(), matches.end());  // the same choice on every run
    for (const std::string& match : matches)
        if (stat((dir + "/" + match).c_str(), &info) == 0) return dir + "/" + match;
    return {};
}

}  // namespace

bool read_data_file(std::string_view name, std::size_t limit, std::vector<std::uint8_t>& bytes,
                    long& size) {
    check_signals();
    bytes.clear();
    size = 0;
    std::string path = find_data_file(name);
    if (path.empty()) return false;
    files::ReadResult read = files::read_regular(path, limit, files::Larger::truncate, bytes);
    check_signals();
    if (read.missing) return false;  // gone since it was found
    if (!read.ok) stop(read.error, name);
    size = read.size;
    return true;
}

}  // namespace host

bool start_run(const ProgramInfo& program, const HostOptions& options) {
    run = Run{};
    run.program = &program;
    run.options = options;
    std::string error;
    // The capture files first: one that cannot be written stops the run
    // before anything of it starts.
    if (!options.screenshot.empty()) {
        run.screenshot = std::make_unique<files::ReplacingFile>();
        if (!run.screenshot->open(options.screenshot)) {
            capture_not_written(options.screenshot, run.screenshot->error());
            run = Run{};
            return false;
        }
    }
    if (!options.record.empty()) {
        int fps = options.fps >= 0 ? std::min(options.fps, max_fps) : window_default_fps;
        run.recording = RecordingSession::open(options.record, options.record_size, options.record_size_given,
                                               fps, error);
        run.recording_from_option = true;
        if (!run.recording) {
            capture_not_written(options.record, error);
            run = Run{};
            return false;
        }
    }
    auto script = keys::parse_script(options.keys, error);
    if (script) run.script = std::move(*script);

    if (options.window && !options.headless) {
        run.backend = options.window;
    } else if (!options.headless) {
        std::string why_not;
        run.own_backend = make_window_backend(options, why_not);
        if (!run.own_backend)
            say(program.name, ": no display (", why_not, "); running headless");
    }
    if (!run.backend) {
        if (!run.own_backend) run.own_backend = make_headless_backend();
        run.backend = run.own_backend.get();
    }
#ifdef __EMSCRIPTEN__
    const int window_fps = display_paced;
#else
    const int window_fps = window_default_fps;
#endif
    run.fps = options.fps >= 0 ? std::min(options.fps, max_fps) : (run.backend->is_window() ? window_fps : 0);

    // SIGINT, SIGTERM and SIGHUP end the program at its next frame or file;
    // a message to a closed standard error never ends it.
    signalled = 0;
    struct sigaction ending {};
    ending.sa_handler = on_ending_signal;
    sigemptyset(&ending.sa_mask);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &ending, &run.previous_handlers[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &run.previous_pipe_handler);
    run.started = run.title_time = run.next_slot = Clock::now();
    update_title();
    machine::power_on();
    return true;
}

void program_returned() {
    // A ray tracer ends in graphics mode: in a window its last frame stays
    // until a key or the close button.
    if (run.program->ray_tracer && run.backend->is_window() && run.options.hold_last_frame) {
        run.typed.clear();
        run.wait_started = Clock::now();
        run.backend->present(machine::current_screen());
        while (host::waiting_poll().empty()) {
        }
    }
}

RunResult finish_run(int status) {
    // The window shows the screen as the program left it (the page keeps it).
    if (run.backend->is_window()) run.backend->present(machine::current_screen());
    RunResult result;
    result.status = status;
    close_data_file();
    if (run.screenshot) {
        std::string failure = write_png(*run.screenshot, machine::current_screen());
        if (!failure.empty()) {
            capture_not_written(run.options.screenshot, failure);
            run.capture_failed = true;
        }
        run.screenshot.reset();
    }
    finish_recording();
    if (run.capture_failed && result.status == 0) result.status = 1;
    result.capture_failed = run.capture_failed;
    // The signals as they were, once the captures are in place.
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &run.previous_handlers[i], nullptr);
    sigaction(SIGPIPE, &run.previous_pipe_handler, nullptr);
    leave_graphics_mode();
    run.own_backend.reset();
    run.backend = nullptr;
#ifdef __EMSCRIPTEN__
    page_program_ended(result.status, run.ended_by_host);
#endif
    result.ended_by_host = run.ended_by_host;
    result.escaped = run.escaped;
    result.closed = run.closed;
    result.frames = run.frames;
    if (run.frames > 0) {
        result.startup_seconds = seconds_between(run.started, run.first_frame);
        if (run.frames > 1)
            result.frame_seconds = seconds_between(run.first_frame, run.last_frame) / (run.frames - 1);
    }
    return result;
}

RunResult run_program(const ProgramInfo& program, const HostOptions& options) {
    if (!start_run(program, options)) {
        RunResult failed;
        failed.status = 1;
        failed.capture_failed = true;
        return failed;
    }
    int status = 0;
    try {
        program.entry();
        program_returned();
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    return finish_run(status);
}
