// What the real programs do by themselves without --data and, headless,
// without --keys: they read the current folder when it holds any of their
// data files, else the data set that came with them (said in one line); and
// a program that waits at a title is taken past it with its start keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/catalog.h"
#include "media_decode.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string data_dir = fs::canonical(MODE13_DATA_DIR).string();

// `program` of the build run in `cwd` with `options`; its output in `out`.
int run_in(const fs::path& cwd, const std::string& program, const std::string& options, std::string& out) {
    return test::run_command("cd '" + cwd.string() + "' && '" MODE13_BIN_DIR "/" + program + "' " + options, &out);
}

std::string default_data_line(const std::string& program, const std::string& folder) {
    return program + ": data files from " + folder + " (the current folder has none of " +
           catalog_entry(program)->data_files + "; --data DIR reads another)";
}

TEST(DefaultData, TheCurrentFolderWhenItHoldsTheProgramsFilesElseTheBuildsData) {
    struct Case {
        const char* program;
        std::vector<std::pair<const char*, const char*>> cwd_files;  // name in the folder, data file copied
        const char* options;
        bool from_default;
        const char* also;  // more output expected, or ""
    };
    const Case cases[] = {
        {"burrow_a", {}, "", true, ""},
        {"seraph", {}, "", true, ""},
        {"globe_bump", {}, "", true, ""},
        // Found without regard to letter case, as the programs find them.
        {"burrow_a", {{"angels.pkq", "ANGELS.PKQ"}}, "", false, ""},
        // Another program's data file does not make the folder this one's.
        {"burrow_a", {{"DIST11.RAW", "DIST11.RAW"}}, "", true, ""},
        // One of its files is enough: the rest are then missing there.
        {"barrel_a", {{"DIST11.RAW", "DIST11.RAW"}}, "", false, "barrel_a: warning: DIST10.RAW not found (in .)"},
        {"burrow_a", {}, "--data " MODE13_DATA_DIR, false, ""},
        {"scanfield", {}, "", false, ""},  // it reads no data files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.options + " with " + std::to_string(c.cwd_files.size()) +
                     " files");
        test::TempDir cwd;
        for (const auto& [name, source] : c.cwd_files) fs::copy_file(fs::path(data_dir) / source, cwd.path() / name);
        std::string out, reference;
        ASSERT_EQ(run_in(cwd.path(), c.program, std::string("--headless --frames 1 --screenshot shot.png ") + c.options, out), 0)
            << out;
        EXPECT_EQ(out.find(": data files from ") != std::string::npos, c.from_default) << out;
        if (c.from_default) {
            EXPECT_NE(out.find(default_data_line(c.program, data_dir)), std::string::npos) << out;
            // The very pictures of the default data set.
            ASSERT_EQ(run_in(cwd.path(), c.program, "--headless --frames 1 --screenshot ref.png --data " + data_dir, reference), 0);
            EXPECT_EQ(test::read_png(cwd.file("shot.png")).pixels, test::read_png(cwd.file("ref.png")).pixels);
        }
        EXPECT_NE(out.find(c.also), std::string::npos) << out;
        // A map found missing is not created where it was looked for.
        EXPECT_FALSE(fs::exists(cwd.path() / "DIST10.RAW"));
    }
}

TEST(DefaultData, TheGalleryTakesItsProgramsDataSetFromAnyFolder) {
    test::TempDir cwd;
    std::string out;
    ASSERT_EQ(test::run_command("cd '" + cwd.path().string() + "' && '" MODE13_BIN_DIR
                                "/mode13-gallery' --headless --frames 1 --captures captures",
                                &out),
              0)
        << out;
    EXPECT_NE(out.find("mode13-gallery: data files from " + data_dir + " (the current folder has none of ANGELS.PKQ "
                       "DIST11.RAW DIST10.RAW"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;
    // The same pictures as on the data set named.
    std::string reference;
    ASSERT_EQ(test::run_command("cd '" + cwd.path().string() + "' && '" MODE13_BIN_DIR
                                "/seraph' --headless --frames 1 --screenshot seraph.png --data " + data_dir,
                                &reference),
              0);
    EXPECT_EQ(test::read_png(cwd.file("captures/seraph.png")).pixels, test::read_png(cwd.file("seraph.png")).pixels);
}

// A copy of a program laid out as a build tree, an install or neither.
TEST(DefaultData, TheDataSetIsTheOneLaidOutWithTheProgram) {
    struct Case {
        const char* name;
        const char* data;    // where the data set is put, under the copy's root
        bool cmake_cache;    // the root is a build tree
        bool found;
    };
    const Case cases[] = {
        {"installed", "share/mode13/data", false, true},
        {"build tree", "data", true, true},
        // A data/ beside bin/ elsewhere (a home folder, say) is the user's, not the program's.
        {"data/ outside a build tree", "data", false, false},
        {"nothing beside it", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root, cwd;
        fs::create_directory(root.path() / "bin");
        fs::copy_file(MODE13_BIN_DIR "/burrow_a", root.path() / "bin/burrow_a");
        if (c.data) {
            fs::create_directories(root.path() / c.data);
            fs::copy_file(fs::path(data_dir) / "ANGELS.PKQ", root.path() / c.data / "ANGELS.PKQ");
        }
        if (c.cmake_cache) root.write("CMakeCache.txt", "");
        std::string out;
        const int status = test::run_command("cd '" + cwd.path().string() + "' && '" + root.path().string() +
                                                 "/bin/burrow_a' --headless --frames 1",
                                             &out);
        if (c.found) {
            EXPECT_EQ(status, 0) << out;
            const std::string folder = fs::canonical(root.path() / c.data).string();
            EXPECT_NE(out.find(default_data_line("burrow_a", folder)), std::string::npos) << out;
        } else {
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("burrow_a: File not found: ANGELS.PKQ (in .)"), std::string::npos) << out;
        }
    }
}

TEST(StartKeys, AHeadlessRunIsTakenPastTheTitle) {
    const std::string pressing = "ripple: headless: pressing its start keys (--keys space; --keys '' for none)";
    struct Case {
        const char* program;
        const char* options;
        std::size_t frames;  // recorded
        bool pressed;        // the line above
    };
    const Case cases[] = {
        {"ripple", "--headless", 41, true},  // the title, then 40 frames of water
        {"ripple", "--headless --keys space", 41, false},
        {"ripple", "--headless --keys ''", 1, false},  // the title, where the run ends
        {"burrow_a", "--headless", 40, false},         // it has no start keys
        {"ripple", "", 41, true},  // headless for want of a display: no one can press them either
    };
    test::TempDir dir;
    std::vector<std::uint8_t> water;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.options);
        std::string out;
        ASSERT_EQ(test::run_command("cd '" + dir.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" MODE13_BIN_DIR "/" +
                                        c.program + "' --frames 40 --record r.mkv --record-size 320x200 --screenshot s.png --data " +
                                        data_dir + " " + c.options,
                                    &out),
                  0)
            << out;
        EXPECT_EQ(out.find(pressing) != std::string::npos, c.pressed) << out;
        media::Video video = media::read_video(dir.file("r.mkv"));
        ASSERT_TRUE(video.ok) << video.error;
        EXPECT_EQ(video.starts.size(), c.frames);
        if (std::string(c.program) != "ripple") continue;
        // The pressed keys give the same water as the keys given.
        std::vector<std::uint8_t> last = test::read_png(dir.file("s.png")).pixels;
        if (water.empty()) water = last;
        EXPECT_EQ(last == water, c.frames > 1);
    }
}

}  // namespace
