// Map files for the barrel tests and a headless run on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/machine.h"
#include "test_support.h"

namespace barrel_test {

// A DIST file of `rows` records of 256 bytes, byte(u, r) at row r, column u.
inline std::vector<std::uint8_t> map_file(int rows, const std::function<int(int, int)>& byte) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rows) * 256);
    for (int r = 0; r < rows; ++r)
        for (int u = 0; u < 256; ++u) bytes[r * 256 + u] = static_cast<std::uint8_t>(byte(u, r));
    return bytes;
}

// A pair of maps to run a program on, byte(u, r) each.
struct MapCase {
    const char* label;
    std::function<int(int, int)> texture, radius;
};

// Runs `program` on the data directory `dir` for `frames` frames (0:
// start-up only); warnings go to `warnings` when given, else are dropped.
inline RunResult run_on(const std::string& program, const std::string& dir, long frames,
                        std::string* warnings = nullptr) {
    HostOptions options;
    options.frames = frames;
    options.data_dir = dir;
    testing::internal::CaptureStderr();
    RunResult result = test::run(program, options);
    std::string err = testing::internal::GetCapturedStderr();
    if (warnings) *warnings = err;
    return result;
}

inline RunResult run_on(const std::string& program, const test::TempDir& dir, long frames,
                        std::string* warnings = nullptr) {
    return run_on(program, dir.path().string(), frames, warnings);
}

inline int pixel(const Screen& screen, int x, int y) { return screen.memory[320 * y + x]; }

}  // namespace barrel_test
