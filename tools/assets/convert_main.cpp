#include <iostream>

#include "all_programs.h"
#include "convert.h"

namespace {

// The program's first frame on the new data: run here, headless, with the
// keys it needs to reach its frames, and its screen written as --screenshot does.
bool preview(const std::string& name, const std::string& data_dir, const std::string& png,
             std::string& error) {
    std::optional<ProgramInfo> program = find_program(name);
    if (!program) {
        error = "no program " + name;
        return false;
    }
    HostOptions options;
    options.headless = true;
    options.frames = 1;
    options.keys = program->start_keys;
    options.data_dir = data_dir;
    options.screenshot = png;
    RunResult result = run_program(*program, options);
    if (result.status != 0 || result.capture_failed) {
        error = name + " stopped (status " + std::to_string(result.status) + ")";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return convert::main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, preview);
}
