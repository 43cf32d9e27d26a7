// What the host itself costs: a counted poll headless and uncapped, and
// presenting one frame in the window (palette lookup and texture upload).
#include <benchmark/benchmark.h>

#include "display.h"
#include "host/backend.h"
#include "host/host.h"
#include "host_services.h"

namespace {

void poll_only_program() {
    enter_graphics_mode();
    for (;;) poll_key();
}

// The host's share of a frame: everything between two frames when the
// program does nothing else.
void host_poll(benchmark::State& state) {
    ProgramInfo program{"poll_only", poll_only_program, false, "", ""};
    HostOptions options;
    options.headless = true;
    options.fps = 0;
    options.frames = 100000;
    for (auto _ : state) state.SetIterationTime(run_program(program, options).frame_seconds);
}
BENCHMARK(host_poll)->Name("host/counted_poll")->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

void window_present(benchmark::State& state) {
    HostOptions options;
    options.scale = 2;
    std::string why_not;
    auto window = make_window_backend(options, why_not);
    if (!window) {
        state.SkipWithError(("no display: " + why_not).c_str());
        return;
    }
    enter_graphics_mode();
    for (int i = 0; i < frame_bytes; ++i) frame_buffer[i] = static_cast<std::uint8_t>(i * 7);
    Screen screen = machine::current_screen();
    bool upload_only = state.range(0) == 1;
    for (auto _ : state) {
        if (upload_only)
            window->upload(screen);
        else
            window->present(screen);
    }
}
// 0: the whole present (also the display server's work); 1: palette lookup
// and texture upload only.
BENCHMARK(window_present)->Name("host/window_present")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
