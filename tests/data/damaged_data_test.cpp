// Every program that reads data files, run on random, truncated and empty
// versions of them: it either runs or stops with a message, never faults
// (the sanitizer build makes a fault fail the test).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "layouts.h"
#include "test_support.h"

namespace {

enum class Damage { random, truncated, empty };

struct Case {
    const char* program;
    Damage damage;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << static_cast<int>(c.damage); }

class DamagedData : public testing::TestWithParam<Case> {};

TEST_P(DamagedData, RunsOrStopsWithAMessage) {
    const Case& c = GetParam();
    test::TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(MODE13_DATA_DIR))
        std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    std::mt19937 random(12345);
    int damaged = 0;
    for (const auto& layout : layouts::all()) {
        if (std::string(layout.readers).find(c.program) == std::string::npos) continue;
        // Raw maps: random bytes at full size or half of it. Pictures: a
        // sound header over a random image, full screen or half of it (a
        // short file is the loader's stop, tested on its own).
        bool picture = layout.file_size == 64007;
        std::size_t size = c.damage == Damage::empty ? 0
                           : c.damage == Damage::random ? layout.file_size
                                                        : (picture ? 7 + 32000 : layout.file_size / 2);
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        if (picture && size > 0) {
            std::vector<std::uint8_t> header = test::pkq(std::vector<std::uint8_t>(size - 7));
            std::copy_n(header.begin(), 7, bytes.begin());
        }
        dir.write(layout.name, bytes);
        ++damaged;
    }
    ASSERT_GT(damaged, 0);

    HostOptions options;
    options.frames = 3;
    options.data_dir = dir.path().string();
    if (std::string(c.program) == "ripple") options.keys = "space";
    testing::internal::CaptureStderr();
    RunResult result = test::run(c.program, options);
    std::string errors = testing::internal::GetCapturedStderr();
    if (result.status == 1) {
        EXPECT_NE(errors.find(std::string(c.program) + ": "), std::string::npos) << errors;
    } else {
        EXPECT_EQ(result.status, 0) << errors;
        EXPECT_TRUE(result.ended_by_host) << errors;  // ran its frames
    }
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const char* program : {"barrel_a", "barrel_b", "barrel_c", "burrow_a", "burrow_b", "ripple",
                                "seraph", "globe_bump"})
        for (Damage d : {Damage::random, Damage::truncated, Damage::empty}) all.push_back({program, d});
    return all;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    static const char* names[] = {"random", "truncated", "empty"};
    return std::string(info.param.program) + "_" + names[static_cast<int>(info.param.damage)];
}

INSTANTIATE_TEST_SUITE_P(Programs, DamagedData, testing::ValuesIn(cases()), case_name);

}  // namespace
