// Keyboard, clock and data files, through small programs run by the host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "display.h"
#include "host/host.h"
#include "host/keys.h"
#include "host/machine.h"
#include "host_services.h"
#include "test_support.h"

namespace {

// What the little test programs saw.
std::vector<int> bytes_read;
std::string key_seen;

RunResult run_in(const test::TempDir& dir, void (*entry)(), std::string* err = nullptr) {
    ProgramInfo program{.name = "fixture", .entry = entry};
    HostOptions options;
    options.headless = true;
    options.data_dir = dir.path().string();
    if (err) testing::internal::CaptureStderr();
    RunResult result = run_program(program, options);
    if (err) *err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(DataFiles, NamesMatchWithoutRegardToCase) {
    test::TempDir dir;
    dir.write("MAP.RAW", std::vector<std::uint8_t>{7, 8, 9});
    RunResult result = run_in(dir, [] {
        bytes_read.clear();
        open_data_file("map.raw");
        bytes_read.push_back(read_byte());
        // Positions count from 1. In the file 7, 8, 9 position 3 gives 9 and position 1 gives 7,
        // after which the plain read goes on with 8.
        bytes_read.push_back(read_byte_at(3));
        bytes_read.push_back(read_byte_at(1));
        bytes_read.push_back(read_byte());  // after a positioned read, the next byte
        close_data_file();
        end_program();
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(bytes_read, (std::vector<int>{7, 9, 7, 8}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "map.raw"));  // nothing new created
}

TEST(DataFiles, MissingFileReadsAsZeroWithOneWarningAndIsNotCreated) {
    test::TempDir dir;
    std::string err;
    RunResult result = run_in(dir, [] {
        bytes_read.clear();
        open_data_file("NEW.RAW");
        for (int i = 0; i < 3; ++i) bytes_read.push_back(read_byte());
        // A position far past any data also reads as zero here, and does not stop the program.
        bytes_read.push_back(read_byte_at(1000));
        end_program();
    }, &err);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(bytes_read, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // One warning that names the file and the folder searched, however many reads.
    EXPECT_NE(err.find("fixture: warning: NEW.RAW not found (in " + dir.path().string() + ")"),
              std::string::npos) << err;
    // The first and the last place of the word are the same only if it occurs once; the check
    // above has already shown that it occurs.
    EXPECT_EQ(err.find("warning"), err.rfind("warning")) << err;
}

TEST(DataFiles, ShortFileReadsZeroPastItsEnd) {
    test::TempDir dir;
    // Both values are above 127, so a byte read as signed would show up as a negative number.
    dir.write("SHORT.RAW", std::vector<std::uint8_t>{200, 201});
    std::string err;
    run_in(dir, [] {
        bytes_read.clear();
        open_data_file("SHORT.RAW");
        for (int i = 0; i < 4; ++i) bytes_read.push_back(read_byte());
        end_program();
    }, &err);
    EXPECT_EQ(bytes_read, (std::vector<int>{200, 201, 0, 0}));
    EXPECT_NE(err.find("SHORT.RAW is 2 bytes long"), std::string::npos) << err;
}

// A block read gives what as many byte reads give, past the end too, with
// the same one warning, and leaves the next byte where they leave it.
TEST(DataFiles, BlockReadsGiveWhatByteReadsGive) {
    struct Case {
        const char* label;
        int file_bytes;  // -1: no file
        int start;       // read_byte_at(start) first, when not 0
        int count;
    };
    static const Case cases[] = {
        {"from the start", 10, 0, 4},  {"after a positioned read", 10, 2, 5},
        {"to the end", 10, 3, 7},      {"across the end", 10, 8, 6},
        {"past the end", 10, 20, 3},   {"nothing", 10, 4, 0},
        {"a missing file", -1, 0, 5},  {"an empty file", 0, 0, 2},
    };
    static const Case* current;
    static bool in_one_block;
    auto reads = [] {
        bytes_read.clear();
        open_data_file("MAP.RAW");
        if (current->start) bytes_read.push_back(read_byte_at(current->start));
        if (in_one_block) {
            std::vector<std::uint8_t> block(current->count, 0xEE);
            read_bytes(block);
            bytes_read.insert(bytes_read.end(), block.begin(), block.end());
        } else {
            for (int i = 0; i < current->count; ++i) bytes_read.push_back(read_byte());
        }
        // The next byte, where there is one (a read past the end would warn
        // in place of the block).
        if (current->start + current->count < current->file_bytes) bytes_read.push_back(read_byte());
        end_program();
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::vector<std::uint8_t> file;
        for (int i = 0; i < c.file_bytes; ++i) file.push_back(static_cast<std::uint8_t>(100 + i));
        if (c.file_bytes >= 0) dir.write("MAP.RAW", file);
        current = &c;
        std::string byte_err, block_err;
        in_one_block = false;
        EXPECT_EQ(run_in(dir, reads, &byte_err).status, 0) << c.label;
        const std::vector<int> by_bytes = bytes_read;
        in_one_block = true;
        EXPECT_EQ(run_in(dir, reads, &block_err).status, 0) << c.label;
        EXPECT_EQ(bytes_read, by_bytes) << c.label;
        EXPECT_EQ(block_err, byte_err) << c.label;
    }
}

TEST(DataFiles, StopsNameTheMessageAndTheFile) {
    struct Case {
        const char* label;
        void (*entry)();
        const char* message;
    } cases[] = {
        {"record 0", [] { open_data_file("A.RAW"); read_byte_at(0); },
         "fixture: Bad record number: A.RAW"},
        {"a block read with no file open", [] {
             std::uint8_t block[4];
             read_bytes(block);
         }, "fixture: Bad file number: (no data file open)"},
        {"a directory", [] { open_data_file("sub"); }, "fixture: Is a directory: sub"},
        {"a missing folder", [] { open_data_file("nowhere/A.RAW"); },
         "fixture: No such file or directory: nowhere/A.RAW"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        dir.write("A.RAW", std::vector<std::uint8_t>{1});
        std::filesystem::create_directory(dir.path() / "sub");
        std::string err;
        RunResult result = run_in(dir, c.entry, &err);
        EXPECT_EQ(result.status, 1) << c.label;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.label << ": " << err;
    }
}

TEST(Keys, NamesOutsideTheTableAreRefused) {
    // f0 and f11 lie just outside the function keys, F1 shows that capitals matter in names, and
    // "ab" that a name of several letters must be in the table.
    for (const char* bad : {"f11", "f0", "F1", "ctrl", "ab", ""}) EXPECT_FALSE(keys::from_name(bad)) << bad;
}

// ASCII keeps its number, while other letters change theirs: ñ is 0xF1 in Unicode and 0xA4 here. A
// result of 0 means the character has no code.
TEST(Keys, TypedCharactersArriveAsCodePage437) {
    EXPECT_EQ(keys::cp437_from_unicode(U'q'), 'q');
    EXPECT_EQ(keys::cp437_from_unicode(U'ñ'), 0xA4);
    EXPECT_EQ(keys::cp437_from_unicode(U'Ñ'), 0xA5);
    EXPECT_EQ(keys::cp437_from_unicode(U'é'), 0x82);
    EXPECT_EQ(keys::cp437_from_unicode(U'€'), 0);  // not in the code page
}

TEST(Clock, ReadsWholeTicksInHundredths) {
    // A tick is 65536 / 1193182 s, about 54.9 ms: the reading stays until
    // the next tick begins, and is cut to the hundredth below.
    const double tick = 65536.0 / 1193182.0;
    struct Case {
        double seconds;
        float reading;
    } cases[] = {
        {0, 0.0f},
        {tick - 1e-9, 0.0f},                 // the first tick's end
        {tick + 1e-9, 0.05f},                // 0.0549 cut to hundredths
        {2 * tick + 1e-9, 0.1f},             // 0.1098
        {12 * 3600 + 0.03, 43199.98f},       // just past noon: the tick that began at 43199.9814
        {86399.99, 86399.96f},               // the day's last tick, begun at 86399.9629
    };
    for (const Case& c : cases) EXPECT_EQ(machine::clock_reading(c.seconds), c.reading) << c.seconds;
}

TEST(Clock, OutsideARunTheTimeOfDayInTicks) {
    float first = timer_seconds();
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 86400.0f);
    // Values are whole hundredths, stored as a 32-bit float.
    EXPECT_EQ(first, static_cast<float>(std::nearbyint(first * 100.0) / 100));
    // Where the reading changes (at the ticks, from the time of day) is
    // Clock.ReadsWholeTicksInHundredths, on times the test gives.
}

}  // namespace
