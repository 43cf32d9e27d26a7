// The gallery without a display: every program recorded, each GIF and PNG
// decodable at the screen's size with the program's palette.
#include <gtest/gtest.h>

#include "host/catalog.h"
#include "test_support.h"

namespace {

TEST(Gallery, HeadlessRecordsEveryProgram) {
    test::TempDir dir;
    std::string output;
    std::string command = std::string(MODE13_BIN_DIR) + "/mode13-gallery --headless --frames 12 --data " +
                          MODE13_DATA_DIR + " --captures " + dir.file("captures");
    ASSERT_EQ(test::run_command(command, &output), 0) << output;
    for (const ProgramInfo& program : catalog) {
        SCOPED_TRACE(program.name);
        std::string base = dir.file("captures/" + std::string(program.name));
        EXPECT_NE(output.find(base + ".gif"), std::string::npos);
        EXPECT_NE(output.find(base + ".png"), std::string::npos);

        test::Gif gif = test::read_gif(base + ".gif");
        EXPECT_EQ(gif.width, 320);
        EXPECT_EQ(gif.height, 200);
        // Twelve frames; a title that waits for its key shows one more.
        EXPECT_GE(gif.frames, 12);
        EXPECT_LE(gif.frames, 13);
        EXPECT_EQ(gif.last_palette.size(), 256u);

        test::Png png = test::read_png(base + ".png");
        EXPECT_EQ(png.width, 320);
        EXPECT_EQ(png.height, 200);
        EXPECT_TRUE(png.indexed);
        ASSERT_EQ(png.palette.size(), 256u);
        // The screenshot and the recording's last frame share the palette.
        EXPECT_EQ(png.palette, gif.last_palette);
    }
}

TEST(Gallery, BadOptionsAreRefused) {
    std::string bin = std::string(MODE13_BIN_DIR) + "/mode13-gallery";
    for (const char* args : {"--bogus", "--seconds 0", "--frames x", "--data /no/such/dir"}) {
        std::string output;
        EXPECT_EQ(test::run_command(bin + " " + args, &output), 2) << args;
        EXPECT_NE(output.find("mode13-gallery:"), std::string::npos) << output;
    }
}

}  // namespace
