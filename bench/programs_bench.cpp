// Every program headless and uncapped on the default data: frame time and
// start-up as the host measures them.
#include "bench_support.h"

namespace {

const bool registered = [] {
    bench::register_program("burrow_a", "burrow_a", 300);
    bench::register_program("burrow_b", "burrow_b", 300);
    bench::register_program("barrel_a", "barrel_a", 300);
    bench::register_program("barrel_b", "barrel_b", 300);
    bench::register_program("barrel_c", "barrel_c", 300);
    bench::register_program("ripple", "ripple", 300);
    bench::register_program("seraph", "seraph", 300);
    bench::register_program("globe_bump", "globe_bump", 300);
    // 30 frames end inside the first clock tick, before the pacing starts: the
    // frame without its delay (paced/scanfield measures the paced program).
    bench::register_program("scanfield_without_delay", "scanfield", 30);
    bench::register_program("orbtrace", "orbtrace", 200);
    bench::register_program("orbtrace_fx", "orbtrace_fx", 801);
    return true;
}();

}  // namespace
