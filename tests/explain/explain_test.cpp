// mode13-explain: the pictures of every program decode and show something,
// they come from the data the program was given, and bad calls say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "host/catalog.h"
#include "test_support.h"

namespace {

const std::string tool = std::string(MODE13_BIN_DIR) + "/mode13-explain";

// The PNGs of a folder, by name.
std::set<std::string> pictures(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    return names;
}

TEST(Explain, EveryProgramsPicturesDecodeAndAreNotBlank) {
    for (const ProgramInfo& program : catalog) {
        SCOPED_TRACE(program.name);
        // A new folder for each program, so that pictures left by one cannot be counted for the
        // next. The tool has to create the pictures folder itself.
        test::TempDir dir;
        std::string out;
        ASSERT_EQ(test::run_command(tool + " " + program.name + " " + dir.file("pictures"), &out), 0) << out;
        std::set<std::string> names = pictures(dir.path() / "pictures");
        EXPECT_TRUE(names.count("palette.png"));
        // The palette and at least two more.
        EXPECT_GE(names.size(), 3u) << out;
        for (const std::string& name : names) {
            test::Png png = test::read_png(dir.file("pictures/" + name));
            ASSERT_GT(png.width, 100) << name;
            ASSERT_GT(png.height, 50) << name;
            // Something drawn besides the title, axes and grid: pixels of
            // other colours spread over at least 20 rows and 20 columns (a
            // colour bar alone is 12 wide).
            std::set<int> rows, columns;
            long drawn = 0;
            for (int y = 0; y < png.height; ++y)
                for (int x = 0; x < png.width; ++x) {
                    // Three bytes to a pixel, row after row: with a width of 200, x 5 in row 2
                    // starts at (2 * 200 + 5) * 3 = 1215. The cast makes the product a size_t
                    // instead of an int.
                    const std::uint8_t* p = &png.pixels[(static_cast<std::size_t>(y) * png.width + x) * 3];
                    std::uint32_t rgb = p[0] << 16 | p[1] << 8 | p[2];
                    // Only these three exact values are ignored; any other shade, however close,
                    // counts as drawn.
                    if (rgb == 0xFFFFFF || rgb == 0x1E1E1E || rgb == 0xC8C8C8) continue;
                    ++drawn;
                    rows.insert(y);
                    columns.insert(x);
                }
            // The count alone is not enough: a bar 12 wide and 180 high has 2160 pixels but fills
            // only 12 columns, which the column check rejects.
            EXPECT_GT(drawn, 300) << name;
            EXPECT_GE(rows.size(), 20u) << name;
            EXPECT_GE(columns.size(), 20u) << name;
            EXPECT_NE(out.find(name), std::string::npos) << out;
        }
    }
}

// The tables that the browser pages lay over the picture are read from the
// pages' folders (FOLDER/docs/NAME/tables.tsv): what mode13-explain writes
// now is what is there.
TEST(Explain, TheCommittedTablesOnTheScreenAreWhatTheToolWrites) {
    int listed = 0;
    for (const ProgramInfo& program : catalog) {
        SCOPED_TRACE(program.name);
        test::TempDir dir;
        std::string out;
        ASSERT_EQ(test::run_command(tool + " " + program.name + " " + dir.file("pictures"), &out), 0) << out;
        const std::filesystem::path written = dir.path() / "pictures" / "tables.tsv";
        const std::filesystem::path committed =
            std::filesystem::path(MODE13_SOURCE_DIR) / program.folder / "docs" / program.name / "tables.tsv";
        // Both present or both absent: a new table that was not stored fails, and so does a stored
        // one the tool no longer writes.
        ASSERT_EQ(std::filesystem::exists(written), std::filesystem::exists(committed));
        if (!std::filesystem::exists(written)) continue;
        ++listed;
        EXPECT_EQ(test::contents(written), test::contents(committed));
    }
    // Guards against a pass in which no program had a table and nothing was compared.
    EXPECT_GT(listed, 0);
}

TEST(Explain, ThePicturesAreOfTheDataTheProgramRead) {
    // A black picture: the tunnel's texture is black everywhere.
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "black");
    // The length is 7 header bytes and 64000 image bytes. The vector from pkq and the stream are
    // temporaries that live to the end of this statement, so the pointer stays valid for the write
    // and the file is closed before the tool reads it.
    std::ofstream(dir.path() / "black" / "ANGELS.PKQ", std::ios::binary)
        .write(reinterpret_cast<const char*>(test::pkq(std::vector<std::uint8_t>(64000, 0)).data()), 64007);
    std::string out;
    // This run on the usual data gives the reference picture; a tool that ignored --data would
    // write the same texture twice and fail the comparison below.
    ASSERT_EQ(test::run_command(tool + " burrow_a " + dir.file("default"), &out), 0) << out;
    ASSERT_EQ(test::run_command(tool + " burrow_a " + dir.file("mine") + " --data " + dir.file("black"), &out), 0) << out;
    test::Png mine = test::read_png(dir.file("mine/texture.png")), usual = test::read_png(dir.file("default/texture.png"));
    ASSERT_EQ(mine.width, usual.width);
    EXPECT_FALSE(mine.pixels == usual.pixels);
    // Inside the plotting area (56, 38 to 235, 217) every pixel is black.
    for (int y = 38; y < 38 + 180; y += 7)
        for (int x = 56; x < 56 + 180; x += 7)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(mine.pixels[(y * mine.width + x) * 3 + c], 0) << x << "," << y;
}

TEST(Explain, BadCallsSayWhy) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "empty");
    // Status 2 means the command line itself is wrong; 1 means it was understood but the data
    // folder is absent or lacks a file.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"poster " + dir.file("out"), 2, "no program 'poster' (see mode13-explain --help)"},
        {"ripple", 2, "takes PROGRAM and OUTDIR (see mode13-explain --help)"},
        {"ripple " + dir.file("out") + " --fast", 2, "unknown option '--fast' (see mode13-explain --help)"},
        {"ripple " + dir.file("out") + " --data", 2, "--data needs a value"},
        {"ripple " + dir.file("out") + " --data=", 2, "--data needs a folder, not ''"},
        {"ripple " + dir.file("out") + " --data " + dir.file("nowhere"), 1, "no data folder " + dir.file("nowhere")},
        {"ripple " + dir.file("out") + " --data " + dir.file("empty"), 1, "ripple: File not found: angels.PKQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(test::run_command(tool + " " + c.args, &out), c.status);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // A refused call may or may not have made its folder, but no picture may be in it. The
        // cases share dir, so one written by an earlier case would be found here as well.
        if (std::filesystem::exists(dir.path() / "out")) {
            EXPECT_TRUE(pictures(dir.path() / "out").empty());
        }
    }
}

}  // namespace
