// Where the emulated display is shown and real keys come from. The host core
// owns timing, scripted keys and captures; a backend only presents and reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"

struct HostOptions;

enum class HostAction { none, screenshot, screenshot_shown, toggle_recording, slower, faster, pause, end_program };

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
    // The palette lookup and upload part of present (for measuring it).
    virtual void upload(const Screen&) {}
    virtual void poll_events(BackendEvents& events) = 0;
    virtual void set_title(const std::string& title) = 0;
};

std::unique_ptr<Backend> make_headless_backend();
// A window, or nullptr with the reason when no display can be opened.
std::unique_ptr<Backend> make_window_backend(const HostOptions& options, std::string& why_not);
