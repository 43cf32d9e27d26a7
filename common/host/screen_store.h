// A stand-in window that keeps every screen the host presents: a program's
// frames as the window would show them, for tests and benchmarks.
#pragma once

#include <string>
#include <vector>

#include "backend.h"
#include "host.h"

class ScreenStore final : public Backend {
public:
    std::vector<Screen> screens;
    bool is_window() const override { return true; }
    void present(const Screen& screen) override { screens.push_back(screen); }
    void poll_events(BackendEvents&) override {}
    void set_title(const std::string&) override {}
};

// The program's first `frames` frames (and the screens it shows while
// waiting for a key) with the scripted keys given.
inline std::vector<Screen> presented_screens(const ProgramInfo& program, long frames,
                                             const std::string& data_dir, const std::string& keys) {
    ScreenStore store;
    HostOptions options;
    options.fps = 1000;  // every frame presented, with little waiting
    options.frames = frames;
    options.data_dir = data_dir;
    options.keys = keys;
    RunHooks hooks;
    hooks.window = &store;
    hooks.hold_last_frame = false;
    run_program(program, options, hooks);
    return std::move(store.screens);
}
