// mode13-bench's entry: Google Benchmark's own flags, and --pairs=N (at least
// five) for the number of pairs a paired benchmark measures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "host/host.h"

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // The program's own name is passed on whatever it is. The prefix is 8 characters long, so
        // argv[i] + 8 is the text of the number.
        if (i > 0 && std::strncmp(argv[i], "--pairs=", 8) == 0) {
            long pairs = 0;
            std::string error;
            if (!parse_whole_number("--pairs", argv[i] + 8, 5, 1000, "", pairs, error)) {
                std::fprintf(stderr, "mode13-bench: %s\n", error.c_str());
                return 2;
            }
            bench::pair_count = static_cast<int>(pairs);
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Counted before the null terminator goes in, as argc leaves it out. Initialize takes out the
    // flags it knows and lowers count, so what remains after the name is an error.
    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
