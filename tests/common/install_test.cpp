// cmake --install into a fresh prefix: the usual layout, programs that run
// from any folder with no environment to help them (headless and in a
// window), and the converter's note when it writes into the default data
// set, with the command that writes the default set back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Resolved to an absolute path, since commands that change folder use it. canonical() throws if
// the folder does not exist, so a wrong setting fails before any test runs.
const std::string data_dir = fs::canonical(MODE13_DATA_DIR).string();

// Reads in binary, byte for byte. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<char> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Names are relative to the folder, so trees in different places can be compared as sets. Folders
// themselves are left out, and an empty one goes unnoticed.
std::set<std::string> files_under(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) found.insert(fs::relative(entry.path(), folder).string());
    return found;
}

// All tests of this suite share one installation, made once before the first of them, so they must
// only read it and write their own files to the scratch folder.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        where = new test::TempDir;
        // The temporary folder is resolved first because tests search program output for this path
        // as text. The prefix is appended afterwards, as canonical() accepts only paths that exist
        // and the install has yet to create this one.
        prefix = fs::canonical(where->path()).string() + "/prefix";
        std::string out;
        ASSERT_EQ(test::run_command("'" MODE13_CMAKE "' --install '" MODE13_BUILD_DIR "' --prefix '" + prefix + "'", &out), 0)
            << out;
    }
    static void TearDownTestSuite() {
        delete where;
        where = nullptr;
    }
    // A command run from / with an empty environment (plus `env`).
    static int run_from_root(const std::string& command, std::string& out, const std::string& env = "") {
        // Starting from / defeats relative paths, and env -i removes variables that might point to
        // libraries or data. Assignments in `env` stand before the command, so they are the only
        // variables set for it.
        return test::run_command("cd / && env -i " + env + " " + command, &out);
    }
    static std::string bin(const std::string& name) { return prefix + "/bin/" + name; }
    static inline test::TempDir* where = nullptr;
    static inline std::string prefix;
    // New for each test, unlike the prefix, because the fixture object is made anew for every one.
    test::TempDir scratch;
};

TEST_F(Installed, TheUsualLayout) {
    std::set<std::string> expected = {"bin/mode13-assets", "bin/mode13-convert", "bin/mode13-gallery",
                                      "bin/mode13-list", "lib/mode13/mode13-pictures.so",
                                      "lib/mode13/mode13-video.so", "lib/mode13/mode13-window.so"};
    for (const ProgramInfo& program : catalog) expected.insert(std::string("bin/") + program.name);
    for (const std::string& file : files_under(data_dir)) expected.insert("share/mode13/data/" + file);
    std::set<std::string> found = files_under(prefix);
    std::set<std::string> docs;
    // Moves the documents out of the found set, so that they are checked by sample while
    // everything else must match exactly.
    for (auto it = found.begin(); it != found.end();)
        if (it->rfind("share/doc/mode13/", 0) == 0) {
            // 17 is the length of "share/doc/mode13/", so "share/doc/mode13/README.md" becomes
            // "README.md". The name must be taken before the erase below destroys it.
            docs.insert(it->substr(17));
            // erase() gives the next position; advancing the old iterator instead would be
            // invalid.
            it = found.erase(it);
        } else {
            ++it;
        }
    EXPECT_EQ(found, expected);  // and nothing else: no tests, benchmarks or build files
    // The comparison above takes its data files from the same folder, so it would also hold if
    // that were empty; the count rules this out.
    EXPECT_EQ(files_under(data_dir).size(), 11u);
    for (const char* doc : {"README.md", "docs/architecture.md", "burrow/docs/burrow_a.md", "ripple/docs/stills/ripple.png"})
        EXPECT_TRUE(docs.count(doc)) << doc;
    // The modules' folder and those above it are the owner's alone to change.
    for (fs::path folder = prefix + "/lib/mode13"; folder != fs::path(prefix).parent_path(); folder = folder.parent_path()) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        // 022 is the write permission of group and others. Mode 0755 passes, while 0775 leaves 020
        // and fails. The loop covers lib/mode13, lib and the prefix, and stops before the
        // temporary folder.
        EXPECT_EQ(info.st_mode & 022, 0u) << folder;
    }
}

TEST_F(Installed, AProgramRunsFromRootHeadlessOnItsOwnDataAndModules) {
    std::string out, reference;
#ifdef MODE13_STATIC_RUNTIME
    // Without captures, no module and so no shared C++ library.
    ASSERT_EQ(run_from_root(bin("burrow_a") + " --headless --frames 3", out, "LD_DEBUG=files"), 0) << out;
    // LD_DEBUG=files makes the dynamic loader report every library it loads, so a name that does
    // not appear in the output was not loaded.
    EXPECT_EQ(out.find("libstdc++"), std::string::npos) << "the installed program lost its own run-time: " << out;
#endif
    const std::string shot = scratch.file("shot.png");
    ASSERT_EQ(run_from_root(bin("burrow_a") + " --headless --frames 3 --screenshot " + shot, out, "LD_DEBUG=files"), 0)
        << out;
    // The space after the path keeps a longer path with the same beginning from matching.
    EXPECT_NE(out.find("burrow_a: data files from " + prefix + "/share/mode13/data "), std::string::npos) << out;
    EXPECT_NE(out.find("file=" + prefix + "/lib/mode13/mode13-pictures.so"), std::string::npos) << out;
    EXPECT_EQ(out.find(MODE13_BUILD_DIR), std::string::npos) << "reached into the build: " << out;
    // The same three frames from the build tree's program, with its data named outright, are the
    // reference for the installed one.
    ASSERT_EQ(test::run_command("'" MODE13_BIN_DIR "/burrow_a' --headless --frames 3 --data " + data_dir +
                                    " --screenshot " + scratch.file("ref.png"),
                                &reference),
              0)
        << reference;
    EXPECT_EQ(test::read_png(shot).pixels, test::read_png(scratch.file("ref.png")).pixels);
}

TEST_F(Installed, AProgramOpensAWindowFromRoot) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the sanitizers the host uses no real window (the system's GL libraries leak)";
#endif
    std::string out;
    // command -v fails when the tool is not there, and the test is then skipped.
    if (test::run_command("command -v xvfb-run", &out) != 0) GTEST_SKIP() << "no xvfb-run";
    const std::string shot = scratch.file("window.png");
    // run_from_root() would also clear the display that xvfb-run sets up. The inner sh therefore
    // expands DISPLAY and XAUTHORITY, protected from the outer shell by the single quotes, and env
    // -i passes on only these and LD_DEBUG.
    const int status = test::run_command(
        "cd / && xvfb-run -a -s '-screen 0 1024x768x24' sh -c 'env -i DISPLAY=\"$DISPLAY\" XAUTHORITY=\"$XAUTHORITY\" "
        "LD_DEBUG=files " +
            bin("burrow_a") + " --frames 30 --fps 0 --screenshot " + shot + "'",
        &out);
    ASSERT_EQ(status, 0) << out;
    // The exit status alone does not tell a window from a headless run, so the output must lack
    // this message and show the window module being loaded.
    EXPECT_EQ(out.find("running headless"), std::string::npos) << out;
    EXPECT_NE(out.find("file=" + prefix + "/lib/mode13/mode13-window.so"), std::string::npos) << out;
    EXPECT_EQ(test::read_png(shot).width, 320);
}

// The converter, copied into a build tree's or an install's layout, and the
// data set beside it.
TEST(DefaultDataConversion, SaysItReplacesTheDefaultPicturesAndHowToGetThemBack) {
    struct Case {
        const char* name;
        const char* data;  // the layout's data set under its root
        // Whether the root gets an empty CMakeCache.txt, which makes the copied layout look like a
        // build tree.
        bool cmake_cache;
        const char* target;  // written under the root
        bool noted;
    };
    const Case cases[] = {
        {"installed, effect target", "share/mode13/data", false, "share/mode13/data", true},
        {"build tree, effect target", "data", true, "data/", true},
        {"installed, one file", "share/mode13/data", false, "share/mode13/data/ANGELS.PKQ", true},
        {"a copy of the data set", "share/mode13/data", false, "mine", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root_dir;
        const fs::path root = fs::canonical(root_dir.path());
        fs::create_directory(root / "bin");
        // The tools are copied so that the data set beside them is the one in this root, and the
        // real build's data is never written to.
        for (const char* tool : {"mode13-convert", "mode13-assets"})
            fs::copy_file(fs::path(MODE13_BIN_DIR) / tool, root / "bin" / tool);
        fs::create_directories(root / c.data);
        fs::create_directories(root / "mine");
        for (const std::string& file : files_under(data_dir)) {
            fs::copy_file(fs::path(data_dir) / file, root / c.data / file);
            fs::copy_file(fs::path(data_dir) / file, root / "mine" / file);
        }
        if (c.cmake_cache) root_dir.write("CMakeCache.txt", "");
        // A target that names a .PKQ file takes the picture command, and a folder takes the
        // effect's.
        const bool one_file = std::string(c.target).find(".PKQ") != std::string::npos;
        std::string out;
        ASSERT_EQ(test::run_command("cd '" + root.string() + "' && bin/mode13-convert " +
                                        (one_file ? "picture " : "burrow ") + MODE13_SOURCE_DIR +
                                        "/barrel/docs/stills/barrel_a.png " + c.target,
                                    &out),
                  0)
            << out;
        // For a single file the comparison needs the folder that holds it; the other targets are
        // folders already.
        const fs::path written = one_file ? fs::path(c.target).parent_path() : fs::path(c.target);
        // The conversion must really have changed the picture, or writing the default back would
        // prove nothing.
        EXPECT_NE(bytes_of(root / written / "ANGELS.PKQ"), bytes_of(fs::path(data_dir) / "ANGELS.PKQ"));
        const std::string folder = (root / c.data).string(), restore = root.string() + "/bin/mode13-assets " + folder;
        const std::string note = "mode13-convert: note: " + folder +
                                 " is the programs' default data set, which every run without --data reads: its "
                                 "pictures are replaced; " +
                                 restore + " writes the default ones back";
        EXPECT_EQ(out.find(note) != std::string::npos, c.noted) << out;
        // Looks for a shorter phrase too, so a note in other words is also caught where none
        // belongs.
        EXPECT_EQ(out.find("default data set") != std::string::npos, c.noted) << out;
        if (!c.noted) continue;
        // The command it names writes the very default set back.
        ASSERT_EQ(test::run_command(restore, &out), 0) << out;
        // Compares the whole set, so the command must also leave the files the conversion did not
        // touch as they were.
        for (const std::string& file : files_under(data_dir))
            EXPECT_EQ(bytes_of(root / c.data / file), bytes_of(fs::path(data_dir) / file)) << file;
    }
}

}  // namespace
