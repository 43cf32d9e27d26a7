// Every program that reads data files, from the catalog's list of them, run
// with one of its files missing or damaged and the others intact. A missing,
// empty or cut-short picture stops the program with a message naming it;
// any other damage either runs or stops with a message, never faults (the
// sanitizer build makes a fault fail the test).
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "layouts.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t size, std::mt19937& random) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// A picture file whose header promises `promised` image bytes, followed by
// `present` random ones.
Bytes picture(std::size_t promised, std::size_t present, std::mt19937& random) {
    Bytes file = test::pkq(Bytes(promised));
    file.resize(7);
    Bytes image = random_bytes(present, random);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

struct Damage {
    const char* name;
    bool pictures_only;
    // The damaged file's bytes from its intact size; missing: not written at all.
    bool missing;
    Bytes (*bytes)(std::size_t size, bool is_picture, std::mt19937& random);
    // What a picture damaged so stops with; null: it runs or stops with a message.
    const char* picture_stop;
};

const Damage damages[] = {
    {"missing", false, true, nullptr, "File not found"},
    {"empty", false, false, [](std::size_t, bool, std::mt19937&) { return Bytes(); }, "Bad file mode"},
    {"header_cut", true, false, [](std::size_t, bool, std::mt19937&) { return Bytes{0xFD, 0x00, 0xA0}; },
     "Bad file mode"},
    {"image_cut", true, false,
     [](std::size_t size, bool, std::mt19937& random) { return picture(size - 7, (size - 7) / 2, random); },
     "Bad file mode"},
    // A full-size file of random bytes (a picture: behind a sound header).
    {"random", false, false,
     [](std::size_t size, bool is_picture, std::mt19937& random) {
         return is_picture ? picture(size - 7, size - 7, random) : random_bytes(size, random);
     },
     nullptr},
    // Half the file (a picture: a sound header for half a screen).
    {"truncated", false, false,
     [](std::size_t size, bool is_picture, std::mt19937& random) {
         return is_picture ? picture(32000, 32000, random) : random_bytes(size / 2, random);
     },
     nullptr},
};

struct Case {
    const ProgramInfo* program;
    std::string file;
    const Damage* damage;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program->name << " " << c.file << " " << c.damage->name; }

bool is_picture(const std::string& file) {
    return file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".PKQ") == 0;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> data_files(const ProgramInfo& program) {
    std::istringstream names(program.data_files);
    std::vector<std::string> files;
    for (std::string name; names >> name;) files.push_back(name);
    return files;
}

class DamagedData : public testing::TestWithParam<Case> {};

TEST_P(DamagedData, StopsWithAMessageNamingTheFileOrRuns) {
    const Case& c = GetParam();
    const layouts::Layout* layout = layouts::find(c.file);
    ASSERT_NE(layout, nullptr) << c.file << " is not a file of the data set";
    test::TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(MODE13_DATA_DIR))
        if (entry.path().filename() != c.file)
            std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    std::mt19937 random(12345);
    bool picture = is_picture(c.file);
    if (!c.damage->missing) dir.write(c.file, c.damage->bytes(layout->file_size, picture, random));

    HostOptions options;
    options.frames = 3;
    options.data_dir = dir.path().string();
    options.keys = c.program->start_keys;
    testing::internal::CaptureStderr();
    RunResult result = test::run(c.program->name, options);
    std::string errors = testing::internal::GetCapturedStderr();

    std::string prefix = std::string(c.program->name) + ": ";
    if (picture && c.damage->picture_stop) {
        // The program may open the file in another letter case.
        std::string message = lower(prefix) + lower(c.damage->picture_stop) + ": " + lower(c.file);
        EXPECT_EQ(result.status, 1) << errors;
        EXPECT_NE(lower(errors).find(message), std::string::npos) << errors;
        if (c.damage->missing) {
            EXPECT_FALSE(std::filesystem::exists(dir.path() / c.file));  // nothing written in its place
        }
    } else if (result.status == 1) {
        EXPECT_NE(errors.find(prefix), std::string::npos) << errors;
    } else {
        EXPECT_EQ(result.status, 0) << errors;
        EXPECT_TRUE(result.ended_by_host) << errors;  // ran its frames
    }
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const ProgramInfo& program : catalog)
        for (const std::string& file : data_files(program))
            for (const Damage& damage : damages)
                if (is_picture(file) || !damage.pictures_only) all.push_back({&program, file, &damage});
    return all;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.program->name) + "_" + info.param.file + "_" + info.param.damage->name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, DamagedData, testing::ValuesIn(cases()), case_name);

}  // namespace
