// The programs' data files as the file system may offer them: FIFOs, devices,
// links, missing files, read-only and immutable files. Each case runs the real
// program on a copy of the default data and checks its status, its message,
// and that nothing in or outside the data folder was created or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "host/catalog.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// What a folder holds: each entry's kind and contents (a link's target).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // The link itself is examined, not what it points to. A dangling link is therefore
        // recorded like any other entry, and a link to a device is never opened.
        auto status = fs::symlink_status(entry.path());
        if (fs::is_symlink(status)) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            // Regular files alone are opened here: opening a FIFO to read would wait for a writer,
            // and a device such as /dev/zero has no end.
            std::ifstream in(entry.path(), std::ios::binary);
            entries[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            entries[name] = fs::is_directory(status) ? "directory" : "special file";
        }
    }
    return entries;
}

// Copies one level of plain files. copy_file throws when the target name is taken, so the folder
// must exist and hold none of these names yet.
void copy_default_data(const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(MODE13_DATA_DIR))
        fs::copy_file(entry.path(), to / entry.path().filename());
}

struct Outcome {
    int status;
    std::string output;
};

// The program on `data` for two frames, at most 30 seconds (a hang fails).
Outcome run_on(const std::string& program, const fs::path& data) {
    Outcome outcome;
    // timeout kills a hung program and exits with 124, which is neither the 0 nor the 1 that the
    // cases expect. The quotes keep a folder name with spaces as one argument.
    outcome.status = test::run_command("timeout 30 " + std::string(MODE13_BIN_DIR) + "/" + program +
                                           " --headless --frames 2 --data '" + data.string() + "'",
                                       &outcome.output);
    return outcome;
}

struct DataCase {
    const char* what;
    const char* program;
    // Changes the data folder; `outside` is an empty folder beside it.
    std::function<void(const fs::path& data, const fs::path& outside)> prepare;
    // 0 when the program runs its frames despite the change, 1 when it stops with a message.
    int status;
    const char* message;  // "@" stands for the data folder
    bool quiet;           // no warning either
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.what; }

class DataFileCases : public testing::TestWithParam<DataCase> {};

TEST_P(DataFileCases, StatusMessageAndNothingWritten) {
    const DataCase& c = GetParam();
    test::TempDir dir;
    fs::path data = dir.path() / "data", outside = dir.path() / "outside";
    fs::create_directories(data);
    fs::create_directories(outside);
    copy_default_data(data);
    c.prepare(data, outside);
    // The snapshot has to follow prepare, so that the FIFO, link or removal made there belongs to
    // the starting state and only the program's own changes count.
    auto before = snapshot(data);

    Outcome result = run_on(c.program, data);
    EXPECT_EQ(result.status, c.status) << result.output;
    std::string message = c.message;
    // Only the first @ is replaced, which is enough for the table below.
    if (std::size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, data.string());
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    if (c.quiet) {
        EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
    }
    EXPECT_EQ(snapshot(data), before);
    // The dangling links point into this folder. A program that created its missing file through
    // such a link would leave the data folder untouched and show up only here.
    EXPECT_TRUE(fs::is_empty(outside)) << "a file was created outside the data folder";
}

void replace_with_fifo(const fs::path& file) {
    // mkfifo fails on a name that exists, so the file goes first. A failed ASSERT returns from
    // this helper alone; the calling test still runs on.
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataFileCases,
    testing::Values(
        DataCase{"a FIFO for a picture", "burrow_a",
                 [](const fs::path& d, const fs::path&) { replace_with_fifo(d / "ANGELS.PKQ"); }, 1,
                 "burrow_a: Not a regular file: ANGELS.PKQ", false},
        DataCase{"a FIFO for a raw map", "barrel_a",
                 [](const fs::path& d, const fs::path&) { replace_with_fifo(d / "DIST10.RAW"); }, 1,
                 "barrel_a: Not a regular file: DIST10.RAW", false},
        DataCase{"a link to a device", "globe_bump",
                 [](const fs::path& d, const fs::path&) {
                     fs::remove(d / "TIERRA.RAW");
                     fs::create_symlink("/dev/zero", d / "TIERRA.RAW");
                 },
                 1, "globe_bump: Not a regular file: TIERRA.RAW", false},
        DataCase{"a directory for a raw map", "barrel_b",
                 [](const fs::path& d, const fs::path&) {
                     fs::remove(d / "DIST4.RAW");
                     fs::create_directory(d / "DIST4.RAW");
                 },
                 1, "barrel_b: Is a directory: DIST4.RAW", false},
        DataCase{"a missing picture names the folder searched", "burrow_a",
                 [](const fs::path& d, const fs::path&) { fs::remove(d / "ANGELS.PKQ"); }, 1,
                 "burrow_a: File not found: ANGELS.PKQ (in @)", false},
        DataCase{"a missing raw map reads as zeros and is not created", "barrel_a",
                 [](const fs::path& d, const fs::path&) { fs::remove(d / "DIST10.RAW"); }, 0,
                 "barrel_a: warning: DIST10.RAW not found (in @)", false},
        DataCase{"a dangling link creates nothing where it points", "barrel_c",
                 [](const fs::path& d, const fs::path& outside) {
                     // The outside folder is empty, so the target does not exist and the program
                     // must treat the link as a missing file.
                     fs::remove(d / "DIST2.RAW");
                     fs::create_symlink(outside / "DIST2.RAW", d / "DIST2.RAW");
                 },
                 0, "barrel_c: warning: DIST2.RAW not found (in @)", false},
        DataCase{"a dangling link does not hide the file in other case", "barrel_a",
                 [](const fs::path& d, const fs::path& outside) {
                     // The real bytes stay available in lower case while the link takes the exact
                     // name, so a search that stopped at the exact name would report the map
                     // missing. This needs a file system that tells case apart.
                     fs::rename(d / "DIST10.RAW", d / "dist10.raw");
                     fs::create_symlink(outside / "DIST10.RAW", d / "DIST10.RAW");
                 },
                 0, "", true},
        DataCase{"a link to a regular file is read", "globe_bump",
                 [](const fs::path& d, const fs::path&) {
                     // The relative target is resolved from the folder that holds the link, so it
                     // names the file just renamed.
                     fs::rename(d / "TIERRA2.RAW", d / "relief.bin");
                     fs::create_symlink("relief.bin", d / "TIERRA2.RAW");
                 },
                 0, "", true}),
    [](const testing::TestParamInfo<DataCase>& info) {
        // Test names may hold only letters, digits and underscores and must differ, so "a FIFO for
        // a picture" becomes a_FIFO_for_a_picture.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The programs that read raw maps or pictures, one for each set of files the
// catalog names, each run on a complete set.
std::vector<const char*> readers() {
    std::vector<const char*> names;
    // Sets are compared as the catalog's text: the first program with a given text is taken, and
    // the same files in another order would count as another set. A program with no files is
    // skipped before the insert.
    std::set<std::string> sets;
    for (const ProgramInfo& program : catalog)
        if (*program.data_files && sets.insert(program.data_files).second) names.push_back(program.name);
    return names;
}

TEST(DataFiles, ACompleteSetIsReadFromAReadOnlyFileSystem) {
    if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
    test::TempDir dir;
    fs::path data = dir.path() / "data";
    fs::create_directories(data);
    copy_default_data(data);
    // Declared after dir and so destroyed before it, while the folders it was given still exist.
    test::Mount view(data.string(), dir.path() / "view", nullptr);
    if (!view.failure().empty()) GTEST_SKIP() << view.failure();
    for (const char* program : readers()) {
        Outcome result = run_on(program, dir.path() / "view");
        EXPECT_EQ(result.status, 0) << program << ": " << result.output;
        EXPECT_EQ(result.output, "") << program;
    }
    // A missing map there is read as zeros, as anywhere: a warning, no stop.
    fs::remove(data / "DIST3.RAW");
    // The file was removed through the data folder, the writable side of the mount; the program
    // looks for it through the view.
    Outcome result = run_on("barrel_c", dir.path() / "view");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("barrel_c: warning: DIST3.RAW not found"), std::string::npos) << result.output;
}

TEST(DataFiles, ImmutableFilesAreRead) {
    if (geteuid() != 0) GTEST_SKIP() << "making a file immutable needs root";
    test::TempDir dir;
    copy_default_data(dir.path());
    // The star stands outside the quotes so that the shell expands it.
    std::string all = "'" + dir.path().string() + "'/*";
    struct Thaw {  // so that the folder can be removed however the test ends
        std::string files;
        // Declared after dir, so this runs before dir is destroyed; an immutable file cannot be
        // deleted, not even by root. It covers early returns by skip or assertion too.
        ~Thaw() { test::run_command("chattr -i " + files); }
    } thaw{all};
    std::string output;
    // thaw already exists at this point, so files that did become immutable before chattr failed
    // are released as well.
    if (test::run_command("chattr +i " + all, &output) != 0)
        GTEST_SKIP() << "chattr +i does not work here: " << output;
    for (const char* program : readers()) {
        Outcome result = run_on(program, dir.path());
        EXPECT_EQ(result.status, 0) << program << ": " << result.output;
        EXPECT_EQ(result.output, "") << program;
    }
}

}  // namespace
