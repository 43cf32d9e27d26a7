// Where the emulated display is shown and real keys come from. The host core
// owns timing, scripted keys and captures; a backend only presents and reports.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "machine.h"

struct HostOptions;

enum class HostAction {
    none, screenshot, screenshot_shown, toggle_recording, slower, faster, default_cap, pause, step, next_look,
    end_program
};

struct BackendEvents {
    std::vector<std::string> keys;       // key texts for the program
    std::vector<HostAction> actions;     // host keys, never seen by the program
    bool close_requested = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool is_window() const = 0;
    virtual void present(const Screen& screen) = 0;
    // present in two steps: everything up to the display's last step, and
    // that step, so that the host can hand frames over at even intervals.
    virtual void draw(const Screen& screen) { present(screen); }
    virtual void show() {}
    // The palette lookup and upload part of present (for measuring it).
    virtual void upload(const Screen&) {}
    virtual void poll_events(BackendEvents& events) = 0;
    virtual void set_title(const std::string& title) = 0;
    // The window's look ("pixel", "sharp", "crt"), or null without one.
    virtual const char* look() const { return nullptr; }
    virtual void next_look() {}
    // Why the look asked for could not be shown, once, for the host to say.
    virtual std::string take_look_note() { return {}; }
};

std::unique_ptr<Backend> make_headless_backend();
// A window, or nullptr with the reason when no display can be opened: the
// window module loaded (loaded_on_demand.cpp), or the page's canvas.
std::unique_ptr<Backend> make_window_backend(const HostOptions& options, std::string& why_not);

// What the run does differently in a browser page than in a native process.
// These are plain functions, chosen at link time (backend_native.cpp or
// backend_web.cpp), because the browser build can suspend the program only
// inside direct calls.
namespace platform {

// Waits; in the browser the page has the thread meanwhile.
void sleep(std::chrono::duration<double> time);
// Waits until t, to the frame's time on the host's timeline; in the browser
// the page gets the thread even when t has passed.
void wait_until(std::chrono::steady_clock::time_point t);
// Each frame when the frame rate is uncapped: the browser gives the page the
// thread now and then. `now` is the frame's time, read once by the host (in
// the browser every clock reading is a call out to the page).
void uncapped_frame(std::chrono::steady_clock::time_point now);
// A frame is done at `now` (the page counts them).
void frame_done(std::chrono::steady_clock::time_point now);
// The program waits for a key, after `frames` frames.
void wait_begins(long frames);
// Paused after `frames` frames, the host holds: once each turn of its wait.
void held(long frames);
// The run has ended with this status; whether the host ended it.
void run_ended(int status, bool ended_by_host);
// Whether an end deep inside the program can unwind to the caller of its
// entry. Where it cannot (the browser build has no exceptions), the host
// finishes the run in place and calls park, which never returns.
bool unwinds();
[[noreturn]] void park();

}  // namespace platform
