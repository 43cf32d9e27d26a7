// What the host itself costs: a counted poll headless and uncapped; in a
// window, the upload of a frame (the look's picture through the palette and
// its texture upload) and the whole present (upload, render and swap, the
// display server's work included).
#include <benchmark/benchmark.h>

#include "bench_support.h"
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
    ProgramInfo program{.name = "poll_only", .entry = poll_only_program};
    HostOptions options;
    options.headless = true;
    options.fps = 0;
    options.frames = 100000;
    bench::measure_pairs(state, [&] { return run_program(program, options).frame_seconds; });
}
BENCHMARK(host_poll)->Name("host/counted_poll")->Apply(bench::as_pairs)->Unit(benchmark::kMicrosecond);

void window_present(benchmark::State& state, bool upload_only) {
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
    bench::paired(state, [&] {
        if (upload_only)
            window->upload(screen);
        else
            window->present(screen);
    });
}
BENCHMARK_CAPTURE(window_present, whole, false)->Name("host/window_whole_present")->Apply(bench::as_pairs)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(window_present, upload, true)->Name("host/window_upload")->Apply(bench::as_pairs)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
