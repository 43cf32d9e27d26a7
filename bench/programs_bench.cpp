// Every program headless and uncapped on the default data: frame time and
// start-up as the host measures them. A ray tracer runs to its own end; a
// program that paces itself, as many frames as it shows in a second.
#include "bench_support.h"
#include "host/catalog.h"

namespace {

const bool registered = [] {
    for (const ProgramInfo& program : catalog) {
        // Headless, a self-paced program's clock moves on at its own pace a
        // frame, so its delay stays near nothing: the figure is the frame
        // without its delay (paced/scanfield measures it on the real clock).
        const bool paced = program.paced_fps > 0;
        bench::register_program(paced ? std::string(program.name) + "_without_delay" : program.name,
                                program.name, program.ray_tracer ? -1 : paced ? program.paced_fps : 300);
    }
    return true;
}();

}  // namespace
