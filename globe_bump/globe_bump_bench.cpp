// globe_bump at the default radius 20 and at the largest, 40: whole program
// runs whose key script sets the radius first.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"

namespace {

const bool registered = [] {
    HostOptions to_40;
    to_40.keys = "1:+";
    for (int i = 1; i < 20; ++i) to_40.keys += ",+";
    bench::register_program("globe_bump_r20", "globe_bump", 1000, {});
    bench::register_program("globe_bump_r40", "globe_bump", 1000, to_40);
    return true;
}();

}  // namespace
