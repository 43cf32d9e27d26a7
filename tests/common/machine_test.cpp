// The emulated machine between runs. This test links the host and the
// machine only, without the program's services (display, host_services,
// picture): the host resets and shows the machine by itself, never by
// calling back into the services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host.h"
#include "host_core.h"
#include "machine.h"

namespace {

RunResult run(void (*entry)(), const HostOptions& options = {}, const RunHooks& hooks = {}) {
    ProgramInfo program{.name = "fixture", .entry = entry};
    HostOptions headless = options;
    headless.headless = true;
    return run_program(program, headless, hooks);
}

// Leaves every part of the machine changed, as a program and its test hooks can.
void change_everything() {
    machine::enter_graphics_mode();
    machine::State& s = machine::state;
    s.adapter.dac[5] = {1, 2, 3};
    s.adapter.dac_index = 7;
    s.adapter.dac_component = 2;  // within a colour
    s.adapter.lines_per_row = 4;
    frame_buffer[100] = 9;
    s.data_file.open = true;
    s.data_file.name = "MAP.RAW";
    s.data_file.position = 12;
}

machine::State seen;  // the state as a run's entry found it
bool memory_clear = false;
float time_seen = 0;

void look() {
    seen = machine::state;
    memory_clear = true;
    for (int i = 0; i < frame_bytes; ++i) memory_clear = memory_clear && frame_buffer[i] == 0;
    time_seen = machine::time_of_day();
}

TEST(Machine, EachRunStartsFromPowerOnWhateverTheRunBeforeLeft) {
    HostOptions options;
    options.data_dir = "/nowhere";
    RunHooks hooks;
    hooks.clock = [] { return 123.45f; };
    run([] { look(); change_everything(); }, options, hooks);
    EXPECT_EQ(seen.data_dir, "/nowhere");  // the run's own directory and clock
    EXPECT_EQ(time_seen, 123.45f);

    run(look);
    EXPECT_FALSE(seen.adapter.graphics_mode);
    EXPECT_TRUE(memory_clear);
    EXPECT_EQ(seen.adapter.dac, machine::default_palette());
    EXPECT_EQ(seen.adapter.dac_index, 0);
    EXPECT_EQ(seen.adapter.dac_component, 0);
    EXPECT_EQ(seen.adapter.lines_per_row, 2);
    EXPECT_FALSE(seen.data_file.open);
    EXPECT_EQ(seen.data_file.position, 0);
    EXPECT_EQ(seen.data_dir, "");  // the current directory
    // The previous run's clock is gone: a headless run's own starts at midnight.
    EXPECT_EQ(time_seen, 0.0f);
}

TEST(Machine, HowEverARunEndsItsFileIsClosedAndItsLastScreenKept) {
    struct End {
        const char* name;
        void (*entry)();
        int status;
    } const ends[] = {
        {"returns in graphics mode", [] { change_everything(); }, 0},
        {"ends through the host", [] { change_everything(); host::end(0); }, 0},
        {"stops with a message", [] { change_everything(); host::stop("Bad record number", machine::state.data_file.name); }, 1},
    };
    for (const End& end : ends) {
        testing::internal::CaptureStderr();
        RunResult result = run(end.entry);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.status, end.status) << end.name;
        if (end.status) {
            EXPECT_EQ(err, "fixture: Bad record number: MAP.RAW\n") << end.name;
        }
        EXPECT_FALSE(machine::state.data_file.open) << end.name;
        EXPECT_FALSE(machine::in_graphics_mode()) << end.name;
        EXPECT_EQ(machine::lines_per_row(), 2) << end.name;  // the text mode back
        Screen last = machine::current_screen();             // what the captures take
        EXPECT_EQ(last.memory[100], 9) << end.name;
        EXPECT_EQ(last.lines_per_row, 4) << end.name;
        EXPECT_EQ(last.palette[5], (std::array<std::uint8_t, 3>{1, 2, 3})) << end.name;
    }
}

}  // namespace
