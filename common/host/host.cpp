#include "host.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>

#include "backend.h"
#include "capture.h"
#include "recording_session.h"
#include "files.h"
#include "host_core.h"
#include "keys.h"
#include "machine.h"
#include "modules.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int window_default_fps = 70;  // the mode's refresh rate
constexpr int max_fps = 1000;
// Headless, each reading of the clock costs the program this much of its
// time: a wait on the clock gets through in a few thousand readings, and a
// frame that reads it a few times keeps its period.
constexpr double clock_reading_cost = 10e-6;

// The signals that end a program as Ctrl+C does: the captures are finished
// and the status is 128 + the signal.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
using host::signalled;
// Counted across threads (a signal reaches any of them); lock-free, so safe
// in a handler.
std::atomic<int> signals_received{0};

extern "C" void on_ending_signal(int number) {
    if (signals_received.fetch_add(1) == 0) {
        signalled = number;
        return;
    }
    // A second signal ends the program at once, its unfinished files removed
    // (the handler runs with the ending signals blocked, so the raised one
    // arrives when it returns).
    files::remove_unfinished_files();
#ifndef __EMSCRIPTEN__
    modules::remove_unfinished_files();  // the recorders' files, which the modules write
#endif
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(number, &plain, nullptr);
    raise(number);
}

// Everything the host keeps for the program it runs.
struct Run {
    const ProgramInfo* program = nullptr;
    HostOptions options;
    RunHooks hooks;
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
    bool step = false;               // one frame on, then paused again
    std::vector<double> shown_intervals;  // between frames shown in the window (--stats)
    Clock::time_point last_shown;
    bool counting_shown = false;     // false: the next frame shown starts a new series
    long frames = 0;
    bool ended_by_host = false;
    int screenshot_counter = 0;
    Clock::time_point started, first_frame, last_frame, next_slot, last_present, title_time;
    // Headless, the program's own time, which its clock reads and its
    // recording keeps: a frame is shown one period after the one before, or
    // later when the program's clock readings have moved its time on past that.
    bool program_time = false;
    int program_rate = 0;          // frames a second of that time: the cap, or the program's own pace
    double program_now = 0;        // seconds since the start
    double program_next_slot = 0;  // where the next frame may be shown
    double frame_time = 0;         // the last frame's time on the run's timeline
    long title_frames = 0;
    double measured_fps = 0;
    struct sigaction previous_handlers[std::size(ending_signals)] = {};
    bool handler_installed[std::size(ending_signals)] = {};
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

// Real time, or the clock a test controls.
Clock::time_point host_now() { return run.hooks.host_clock ? run.hooks.host_clock->now() : Clock::now(); }
void host_sleep(std::chrono::duration<double> time) {
    if (run.hooks.host_clock) run.hooks.host_clock->sleep(time);
    else platform::sleep(time);
}
void host_wait_until(Clock::time_point t) {
    if (run.hooks.host_clock) run.hooks.host_clock->wait_until(t);
    else platform::wait_until(t);
}

// Headless: the program's time moves on to its next frame.
double next_program_frame() {
    double at = std::max(run.program_now, run.program_next_slot);
    run.program_now = at;
    run.program_next_slot = at + 1.0 / run.program_rate;
    return at;
}

// What the program's clock reads headless; each reading costs it a little time.
float program_clock() {
    float reading = machine::clock_reading(run.program_now);
    run.program_now += clock_reading_cost;
    return reading;
}

// Headless, the frames a second of the program's time: the cap's (70 when
// uncapped), or the program's own pace where that is slower: scanfield's
// delay loop reads no clock, so its frames take the 1/30 s it holds itself to.
int program_rate(const ProgramInfo& program, int cap) {
    int rate = timeline_rate(cap);
    return program.paced_fps > 0 ? std::min(rate, program.paced_fps) : rate;
}

// The rate a frame's period on the recordings' timeline comes from.
int timeline_cap() { return run.program_time ? run.program_rate : run.fps; }

bool script_empty() { return run.script_next >= run.script.size(); }

void update_title() {
    if (!run.backend->is_window()) return;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", run.measured_fps);
    std::string cap = run.fps > 0 ? "cap " + std::to_string(run.fps) : std::string("no cap");
    std::string title = std::string(run.program->name) + " - ";
    if (run.paused)
        title += "paused at frame " + std::to_string(run.frames) +
                 " (Ctrl+Shift+F8 one frame, Ctrl+F8 goes on) - " + cap;
    else
        title += std::string(rate) + " fps (" + cap + ")";
    if (run.recording)
        title += run.recording->holding_back() ? " - recording (holds the program back)" : " - recording";
    if (const char* look = run.backend->look()) title += std::string(" - ") + look;
    // Where Esc does not end the program, how to leave it.
    if (!run.program->esc_ends && !run.hooks.escape_ends) title += " - Ctrl+F9 ends";
    run.backend->set_title(title + run.hooks.title_extra);
}

// What the window could not show of the look asked for.
void say_look_note() {
    std::string note = run.backend->take_look_note();
    if (!note.empty()) say(run.program->name, ": ", note);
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

// "no frame was shown: keep.mp4 left as it was, new.png not written"
void leave_captures_unwritten() {
    std::string said;
    auto leave = [&](const std::string& path) {
        struct stat info {};
        said += (said.empty() ? "" : ", ") + path + (stat(path.c_str(), &info) == 0 ? " left as it was" : " not written");
    };
    if (run.screenshot) {
        run.screenshot->discard();
        run.screenshot.reset();
        leave(run.options.screenshot);
    }
    if (run.recording && run.recording_from_option) {
        run.recording->show_progress(run.program->name, true);
        run.recording->discard();
        run.recording.reset();
        leave(run.options.record);
    }
    if (!said.empty()) say(run.program->name, ": no frame was shown: ", said);
}

// Ctrl+C, SIGTERM, SIGHUP: the program ends here, its captures finished.
void end_if_signalled() {
    int number = signalled;
    if (!number) return;
    run.ended_by_host = true;
    say(run.program->name, ": ", number == SIGINT ? "interrupted" : number == SIGTERM ? "terminated" : "hung up");
    host::end(128 + number);
}

// The look the window shows now (sharp without one).
Look window_look() {
    const char* name = run.backend->look();
    return looks::parse(name ? name : "").value_or(looks::default_look);
}

void handle_action(HostAction action) {
    switch (action) {
    case HostAction::screenshot:
    case HostAction::screenshot_shown: {
        // The exact 320x200 indices, or the 4:3 picture in the window's look.
        bool shown = action == HostAction::screenshot_shown;
        std::string name = next_capture_name(".png");
        std::string error = write_png(name, machine::current_screen(), shown ? shown_record_size : raw_record_size,
                                      shown ? window_look() : Look::sharp);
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
            RecordRequest request;
            request.look = window_look();
            run.recording = RecordingSession::open(name, request, run.fps, error);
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
    case HostAction::default_cap:
        run.fps = window_default_fps;
        update_title();
        break;
    case HostAction::pause:
        run.paused = !run.paused;
        run.step = false;
        update_title();
        break;
    case HostAction::step:
        // Paused: one frame on. Running: stop at the next frame.
        if (run.paused) run.step = true;
        run.paused = true;
        update_title();
        break;
    case HostAction::next_look:
        run.backend->next_look();
        say_look_note();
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
        if (run.hooks.escape_ends && key == "\x1b") {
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

// The host's own waits are no time of the program's in a recording (and
// headless they take none of it anyway).
void host_waited(Clock::time_point since) {
    if (run.program_time) return;
    double seconds = seconds_between(since, host_now());
    if (run.recording) run.recording->host_waited(seconds);
    if (run.hooks.also_record) run.hooks.also_record->host_waited(seconds);
}

// Draws the screen for the window (and records it), ready to be shown at its
// time. Uncapped, the window is refreshed at most about 120 times a second
// unless `always`. `now` is the frame's real time, `at` its time on the
// recordings' timeline. Returns whether there is a frame to show.
bool draw_frame(bool record, Clock::time_point now, double at, bool always = false) {
    bool to_window = run.backend->is_window() &&
                     (always || run.fps != 0 || seconds_between(run.last_present, now) >= 1.0 / 120);
    bool to_recording = record && (run.recording || run.hooks.also_record);
    if (!to_window && !to_recording) return false;
    const Screen screen = machine::current_screen();
    if (to_recording) {
        // One time for every recording; what they take is the host's.
        if (run.hooks.also_record) run.hooks.also_record->frame(screen, timeline_cap(), at);
        if (run.recording) run.recording->frame(screen, timeline_cap(), at);
        host_waited(now);
        if (run.recording && run.recording->failed()) finish_recording();
        else if (run.recording && !run.backend->is_window()) run.recording->show_progress(run.program->name);
    }
    if (!to_window) return false;
    run.backend->draw(screen);
    return true;
}

// Hands the drawn frame to the window.
void show_frame() {
    run.backend->show();
    Clock::time_point now = host_now();
    run.last_present = now;
    if (run.options.stats) {
        if (run.counting_shown) run.shown_intervals.push_back(seconds_between(run.last_shown, now));
        run.last_shown = now;
        run.counting_shown = true;
    }
    if (seconds_between(run.title_time, now) >= 0.5) {
        run.measured_fps = (run.frames - run.title_frames) / seconds_between(run.title_time, now);
        run.title_time = now;
        run.title_frames = run.frames;
        update_title();
    }
}

// Holds the frame rate at the cap; frozen while paused, one frame on for a step.
void pace() {
    if (run.paused && !run.step) {
        update_title();  // the frame count
        run.counting_shown = false;  // a pause is no frame interval
    }
    while (run.paused && !run.step) {
        platform::held(run.frames);
        Clock::time_point before = host_now();
        host_sleep(std::chrono::milliseconds(10));
        if (run.backend->is_window()) run.backend->present(machine::current_screen());
        host_waited(before);
        pump_events();
    }
    run.step = false;
    if (run.fps == 0) return platform::uncapped_frame(run.last_frame);
    Clock::time_point now = host_now();
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / run.fps));
    if (run.next_slot < now - period) run.next_slot = now;  // fell behind: do not race to catch up
    host_wait_until(run.next_slot);
    host_waited(now);
    run.next_slot += period;
}

// A frame: drawn, held until its time, shown.
void draw_pace_show() {
    bool drawn = draw_frame(true, run.last_frame, run.frame_time);
    pace();
    if (drawn) show_frame();
}

// --frames: the host ends the program once it has shown that many frames.
void end_at_frame_limit() {
    if (run.options.frames >= 0 && run.frames >= run.options.frames) {
        run.ended_by_host = true;
        host::end(0);
    }
}

// The time limit is real time in a window; headless it is the program's
// time, reached when the frames shown so far fill it.
void check_time_limit() {
    if (run.options.time_limit <= 0) return;
    double elapsed = run.program_time ? run.program_next_slot : seconds_between(run.started, host_now());
    if (elapsed >= run.options.time_limit - 1e-9) {
        run.ended_by_host = true;
        host::end(0);
    }
}

// The frame's time, which the rest of the frame's host work takes from
// run.last_frame (real) and run.frame_time (the recordings').
void frame_done() {
    Clock::time_point now = host_now();
    platform::frame_done(now);
    if (run.frames == 0) run.first_frame = now;
    run.last_frame = now;
    run.frame_time = run.program_time ? next_program_frame() : seconds_between(run.started, now);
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
    draw_pace_show();
    pump_events();
    std::string key = take_scripted(false);
    return key.empty() ? take_typed() : key;
}

void wait_begins() {
    if (!running()) return;
    run.wait_started = host_now();
    double at = run.program_time ? next_program_frame() : seconds_between(run.started, run.wait_started);
    if (draw_frame(true, run.wait_started, at, true)) show_frame();
    platform::wait_begins(run.frames);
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
    if (run.hooks.auto_key_after > 0 &&
        seconds_between(run.wait_started, host_now()) >= run.hooks.auto_key_after)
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
    draw_pace_show();
    pump_events();
    run.typed.clear();  // the ray tracers read no keys
    end_at_frame_limit();
}

std::string program_name() { return run.program ? run.program->name : "mode13"; }

volatile std::sig_atomic_t signalled = 0;

void end_if_running_and_signalled() {
    if (running()) end_if_signalled();
}

void warn(std::string_view text) { say(program_name(), ": warning: ", text); }

void stop(std::string_view message, std::string_view file) {
    std::string text = program_name() + ": " + std::string(message) + ": " + std::string(file);
    say(text);
    end(1);
}

void end(int status) {
    if (running() && !platform::unwinds()) {
        // Finish here and hand over for good; the backend outlives the run.
        std::unique_ptr<Backend> backend = std::move(run.own_backend);
        finish_run(status);
        platform::park();
    }
    throw ProgramExit{status};
}

}  // namespace host

bool start_run(const ProgramInfo& program, const HostOptions& options, const RunHooks& hooks) {
    run = Run{};
    run.program = &program;
    run.options = options;
    run.hooks = hooks;
    std::string error;
    int cap = options.fps >= 0 ? std::min(options.fps, max_fps) : -1;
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
        // Headless, the file's rate is the program's (a window that cannot
        // open makes a run headless after this, the frames still exact).
        int fps = options.headless ? program_rate(program, cap) : cap >= 0 ? cap : window_default_fps;
        // A GIF holds only the palette's colours: the window's crt look is
        // not its default.
        RecordFormat format{};
        bool gif = record_format(options.record, format) && format == RecordFormat::gif;
        Look look = options.headless || (gif && options.look == Look::crt) ? Look::sharp : options.look;
        RecordRequest request{options.record_size, options.record_size_given, options.record_look.value_or(look),
                              options.record_quality};
        run.recording = RecordingSession::open(options.record, request, fps, error);
        run.recording_from_option = true;
        if (!run.recording) {
            capture_not_written(options.record, error);
            run = Run{};
            return false;
        }
    }
    if (hooks.window && !options.headless) {
        run.backend = hooks.window;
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
    std::string keys = options.keys;
    if (options.start_keys_when_headless && !run.backend->is_window() && !options.keys_given &&
        *program.start_keys) {
        keys = program.start_keys;
        say(program.name, ": headless: pressing its start keys (--keys ", keys, "; --keys '' for none)");
    }
    auto script = keys::parse_script(keys, error);
    if (script) run.script = std::move(*script);
    run.fps = cap >= 0 ? cap : (run.backend->is_window() ? window_default_fps : 0);
    run.program_time = !run.backend->is_window();
    run.program_rate = program_rate(program, run.fps);

    // SIGINT, SIGTERM and SIGHUP end the program at its next frame or file,
    // unless the run was started with them ignored (nohup, a script's
    // background job); a message to a closed standard error never ends it.
    signalled = 0;
    signals_received = 0;
    struct sigaction ending {};
    ending.sa_handler = on_ending_signal;
    sigemptyset(&ending.sa_mask);
    for (int s : ending_signals) sigaddset(&ending.sa_mask, s);
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        struct sigaction& before = run.previous_handlers[i];
        sigaction(ending_signals[i], nullptr, &before);
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        run.handler_installed[i] = sigaction(ending_signals[i], &ending, nullptr) == 0;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &run.previous_pipe_handler);
    run.started = run.title_time = run.next_slot = host_now();
    say_look_note();
    update_title();
    machine::power_on();
    machine::state.data_dir = options.data_dir;
    machine::state.clock = hooks.clock;
    if (!hooks.clock && run.program_time) machine::state.clock = program_clock;
    return true;
}

void program_returned() {
    // A ray tracer ends in graphics mode: in a window its last frame stays
    // until a key or the close button.
    if (run.program->ray_tracer && run.backend->is_window() && run.hooks.hold_last_frame) {
        run.typed.clear();
        run.wait_started = host_now();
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
    // A run that failed before its first frame has nothing to show: its
    // capture targets stay as they were.
    if (status != 0 && run.frames == 0) leave_captures_unwritten();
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
        if (run.handler_installed[i]) sigaction(ending_signals[i], &run.previous_handlers[i], nullptr);
    sigaction(SIGPIPE, &run.previous_pipe_handler, nullptr);
    machine::power_off();
    run.own_backend.reset();
    run.backend = nullptr;
    platform::run_ended(result.status, run.ended_by_host);
    result.ended_by_host = run.ended_by_host;
    result.escaped = run.escaped;
    result.closed = run.closed;
    result.frames = run.frames;
    if (run.frames > 0) {
        result.startup_seconds = seconds_between(run.started, run.first_frame);
        if (run.frames > 1)
            result.frame_seconds = seconds_between(run.first_frame, run.last_frame) / (run.frames - 1);
    }
    if (std::vector<double>& d = run.shown_intervals; !d.empty()) {
        double sum = 0;
        for (double v : d) sum += v;
        result.shown_mean_seconds = sum / d.size();
        // The 99th percentile: the smallest interval that 99 % of them do not exceed.
        std::size_t rank = (d.size() * 99 + 99) / 100 - 1;
        std::nth_element(d.begin(), d.begin() + rank, d.end());
        result.shown_p99_seconds = d[rank];
    }
    return result;
}

RunResult run_program(const ProgramInfo& program, const HostOptions& options, const RunHooks& hooks) {
    if (!start_run(program, options, hooks)) {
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
