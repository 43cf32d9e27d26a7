// libFuzzer target: any bytes as a .PKQ file, loaded by a one-line program
// under the host, exactly as burrow, ripple and seraph load their pictures.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "display.h"
#include "host/host.h"
#include "picture.h"

namespace {

std::string data_dir;

void load_it() {
    enter_graphics_mode();
    load_picture("fuzz.pkq");  // stored as FUZZ.PKQ: the case-insensitive lookup too
}

void remove_data_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(data_dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/mode13-fuzz-picture-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    data_dir = pattern;
    std::atexit(remove_data_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen((data_dir + "/FUZZ.PKQ").c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    ProgramInfo info{.name = "fuzz_picture", .entry = load_it};
    HostOptions options;
    options.headless = true;
    options.data_dir = data_dir;
    RunResult result = run_program(info, options);
    // Loaded (0) or stopped with a message (1); nothing else may happen.
    if (result.status != 0 && result.status != 1) std::abort();
    return 0;
}
