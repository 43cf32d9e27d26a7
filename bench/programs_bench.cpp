// Every program headless and uncapped on the default data: frame time and
// start-up as the host measures them. A ray tracer runs to its own end; a
// program that paces itself, one second of its frames.
#include "bench_support.h"
#include "host/catalog.h"

namespace {

const bool registered = [] {
    for (const ProgramInfo& program : catalog)
        bench::register_program(program.name, program.name,
                                program.ray_tracer ? -1 : program.paced_fps > 0 ? program.paced_fps : 300);
    return true;
}();

}  // namespace
