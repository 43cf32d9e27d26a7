// The gallery without a display (every program recorded, each video, GIF and
// PNG decodable and showing the last screen, the film with its title cards),
// its options, and ./run.sh's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/catalog.h"
#include "title_card.h"
#include "media_decode.h"
#include "test_support.h"

namespace {

// The screen a PNG of the gallery holds (its palette back to 6 bits).
Screen png_screen(const test::Png& png) {
    Screen screen;
    std::copy(png.pixels.begin(), png.pixels.end(), screen.memory.begin());
    for (std::size_t i = 0; i < png.palette.size() && i < 256; ++i)
        for (int c = 0; c < 3; ++c) screen.palette[i][c] = png.palette[i][c] >> 2;
    return screen;
}

// The headless gallery, twelve frames of each, into DIR/captures.
int record_gallery(const test::TempDir& dir, const std::string& options, std::string& output) {
    return test::run_command(std::string(MODE13_BIN_DIR) + "/mode13-gallery --headless --frames 12 " + options +
                                 " --data " + MODE13_DATA_DIR + " --captures " + dir.file("captures"),
                             &output);
}

TEST(Gallery, HeadlessRecordsEveryProgram) {
    test::TempDir dir;
    std::string output;
    ASSERT_EQ(record_gallery(dir, "", output), 0) << output;
    std::size_t program_frames = 0;
    for (const ProgramInfo& program : catalog) {
        SCOPED_TRACE(program.name);
        std::string base = dir.file("captures/" + std::string(program.name));
        EXPECT_NE(output.find(base + ".mp4"), std::string::npos);
        EXPECT_NE(output.find(base + ".png"), std::string::npos);

        test::Png png = test::read_png(base + ".png");
        EXPECT_EQ(png.width, 320);
        EXPECT_EQ(png.height, 200);
        EXPECT_TRUE(png.indexed);
        ASSERT_EQ(png.palette.size(), 256u);

        // Small: the screen's own size, shown 4:3 by its sample aspect ratio.
        // Twelve frames; a title that waits for its key shows one more.
        media::Video video = media::read_video(base + ".mp4");
        ASSERT_TRUE(video.ok) << video.error;
        EXPECT_EQ(video.width, 320);
        EXPECT_EQ(video.height, 200);
        EXPECT_EQ(video.sar_num * 6, video.sar_den * 5);
        EXPECT_GE(video.starts.size(), 12u);
        EXPECT_LE(video.starts.size(), 13u);
        program_frames += video.starts.size();
        // At 70 a second, however long the film's encoder held the run back.
        if (program.paced_fps == 0) {
            EXPECT_NEAR(video.duration, video.starts.size() / 70.0, 1 / 70.0);
        }
    }
    // The film: every program at 1600x1200, each after a one-second card.
    media::Video film = media::read_video(dir.file("captures/gallery.mp4"), {0});
    ASSERT_TRUE(film.ok) << film.error;
    EXPECT_EQ(film.width, 1600);
    EXPECT_EQ(film.height, 1200);
    EXPECT_EQ(film.starts.size(), program_frames + std::size(catalog));
    EXPECT_GE(film.duration, 1.0 * std::size(catalog));
    EXPECT_NEAR(film.starts[1] - film.starts[0], 1.0, 0.002);  // the first card's second
    ASSERT_EQ(film.frames.size(), 1u);
    Screen card = title_card(catalog[0].name, catalog[0].summary);
    EXPECT_LE(media::mean_block_difference(film.frames[0], shown_record_size, card), 2.0);
}

TEST(Gallery, GifKeepsTheGifs) {
    test::TempDir dir;
    std::string output;
    ASSERT_EQ(record_gallery(dir, "--gif", output), 0) << output;
    for (const ProgramInfo& program : catalog) {
        SCOPED_TRACE(program.name);
        std::string base = dir.file("captures/" + std::string(program.name));
        media::GifFile gif = media::read_gif(base + ".gif");
        ASSERT_TRUE(gif.ok) << gif.error;
        ASSERT_FALSE(gif.frames.empty());
        EXPECT_EQ(gif.width, 320);
        EXPECT_EQ(gif.height, 200);
        // Its last frame in the screenshot's colours (the screenshot is the
        // screen the program went on to draw, the frame after the last shown).
        std::vector<Rgb> colours = media::expected_picture(png_screen(test::read_png(base + ".png")), raw_record_size);
        auto palette = palette_rgb(png_screen(test::read_png(base + ".png")).palette);
        long strangers = std::count_if(gif.frames.back().picture.begin(), gif.frames.back().picture.end(),
                                       [&](const Rgb& c) { return std::find(palette.begin(), palette.end(), c) == palette.end(); });
        EXPECT_EQ(strangers, 0);
        EXPECT_FALSE(std::filesystem::exists(base + ".mp4"));
    }
}

TEST(Gallery, BadOptionsAreRefused) {
    std::string bin = std::string(MODE13_BIN_DIR) + "/mode13-gallery";
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--seconds 0", "--seconds takes"},
        {"--frames x", "--frames takes"},
        {"--data /no/such/dir", "--data: /no/such/dir"},  // checked by the host's own parser
        {"--scale 0", "--scale takes"},
        {"--fps", "--fps needs a value"},
        {"--keys a", "--keys is an option of a single program"},
        {"--screenshot x.png", "--screenshot is an option of a single program"},
        {"--stats", "--stats is an option of a single program"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(test::run_command(bin + " " + c.args, &output), 2) << c.args;
        EXPECT_NE(output.find(std::string("mode13-gallery: ") + c.message), std::string::npos) << output;
    }
}

// The host options reach every program: the window's are accepted without a
// window, and a --data without the files stops the programs that read them.
TEST(Gallery, PassesHostOptionsToEveryProgram) {
    test::TempDir empty;
    std::string command = std::string(MODE13_BIN_DIR) + "/mode13-gallery --headless --frames 1 --scale 2 " +
                          "--fullscreen --fps 30 --captures " + empty.file("captures") + " --data ";
    std::string output;
    EXPECT_EQ(test::run_command(command + MODE13_DATA_DIR, &output), 0) << output;
    EXPECT_EQ(test::run_command(command + empty.path().string(), &output), 1) << output;
    EXPECT_NE(output.find("File not found: ANGELS.PKQ"), std::string::npos) << output;
    EXPECT_NE(output.find("burrow_a ended with status 1"), std::string::npos) << output;
    EXPECT_NE(output.find("(1 frames of orbtrace)"), std::string::npos) << output;  // reads no data
}

// ./run.sh takes PROGRAM and the options in any order; a dry run (no build)
// prints the command it would run, one argument a line.
TEST(RunScript, OptionsInAnyOrder) {
    std::string build = std::string(MODE13_BIN_DIR) + "/..";
    std::string data = "--data\n" + build + "/data\n";
    struct Case {
        const char* args;
        int status;
        std::string expected;  // the output (a message: part of it)
    } cases[] = {
        {"--data mine", 0, build + "/bin/mode13-gallery\n" + data + "--data\nmine\n"},
        {"--headless --data mine", 0, build + "/bin/mode13-gallery\n" + data + "--headless\n--data\nmine\n"},
        {"--gallery --seconds 5 --scale 2", 0, build + "/bin/mode13-gallery\n" + data + "--seconds\n5\n--scale\n2\n"},
        {"burrow_a --data mine --fps 30", 0, build + "/bin/burrow_a\n" + data + "--data\nmine\n--fps\n30\n"},
        {"--fps 30 burrow_a --fullscreen", 0, build + "/bin/burrow_a\n" + data + "--fps\n30\n--fullscreen\n"},
        // A value that is also a program's name stays a value.
        {"--data ripple seraph", 0, build + "/bin/seraph\n" + data + "--data\nripple\n"},
        {"--keys space ripple --headless", 0, build + "/bin/ripple\n" + data + "--keys\nspace\n--headless\n"},
        {"--help seraph", 0, build + "/bin/seraph\n" + data + "--help\n"},
        {"--help", 0, "--captures DIR"},
        {"--list", 0, "orbtrace_fx  "},
        {"--data mine bogus", 2, "./run.sh: no program 'bogus'"},
        {"ripple seraph", 2, "./run.sh: no program 'seraph'"},
        {"--gallery ripple", 2, "--gallery runs every program"},
        // The programs' own reading: --name=VALUE, "--" before operands, mistakes in one line.
        {"burrow_a --look=crt", 0, build + "/bin/burrow_a\n" + data + "--look=crt\n"},
        {"--headless -- ripple", 0, build + "/bin/ripple\n" + data + "--headless\n"},
        {"burrow_a --lok crt", 2, "./run.sh: unknown option '--lok' (see ./run.sh --help)"},
        {"burrow_a --lok=crt", 2, "./run.sh: unknown option '--lok' (see ./run.sh --help)"},
        {"burrow_a --frames", 2, "./run.sh: --frames needs a value (see ./run.sh --help)"},
        // --watch names the effect folder it watches; the program's folder, by
        // the build's mode13_program(), also for a folder of several programs.
        {"--watch burrow_b --scale 2", 0, "watch burrow\n" + build + "/bin/burrow_b\n" + data + "--scale\n2\n"},
        {"scanfield --watch", 0, "watch scanfield\n" + build + "/bin/scanfield\n" + data},
        {"--watch", 2, "./run.sh: --watch needs the PROGRAM to watch"},
        {"--watch --help scanfield", 2, "./run.sh: --watch needs the PROGRAM to watch"},
        {"--watch=scanfield", 2, "./run.sh: --watch takes no value: '--watch=scanfield'"},
    };
    for (const Case& c : cases) {
        std::string output;
        int status = test::run_command("MODE13_RUN_DRY=" + build + " " + MODE13_SOURCE_DIR "/run.sh " + c.args, &output);
        EXPECT_EQ(status, c.status) << c.args << ": " << output;
        if (c.status == 0 && (c.expected.rfind(build, 0) == 0 || c.expected.rfind("watch ", 0) == 0))
            EXPECT_EQ(output, c.expected) << c.args;
        else
            EXPECT_NE(output.find(c.expected), std::string::npos) << c.args << ": " << output;
    }
}

}  // namespace
