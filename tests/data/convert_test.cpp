// mode13-convert: users' images into data files and data files into PNGs.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "burrow.h"
#include "convert.h"
#include "convert_support.h"
#include "host/catalog.h"
#include "image_io.h"
#include "layouts.h"
#include "test_support.h"

namespace {

using convert_test::convert_run;
using convert_test::Outcome;
using convert_test::read;

// A grey test image with structure in both directions: every level 0..255.
std::vector<std::uint8_t> grey_pattern(int w, int h) {
    // The level climbs by 3 a column and 5 a row and wraps: in row 0, column 85 is 255 and column
    // 86 is 258 % 256 = 2. Because 3 shares no factor with 256, a row of 256 pixels holds each
    // level once.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * w + x] = static_cast<std::uint8_t>((x * 3 + y * 5) % 256);
    return pixels;
}

void write_grey_png(const std::string& path, int w, int h, const std::vector<std::uint8_t>& pixels) {
    std::string error;
    ASSERT_TRUE(image_io::write_png(path, w, h, 1, pixels, error)) << error;
}

struct RoundTrip {
    const char* target;
    const char* file;
};

// Google Test finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RoundTrip. Without it a failing case would be shown as raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.target << " " << c.file; }

class ConvertRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Converts a pattern image into a data file, turns that file back into a PNG with show and
// compares the pixels. The image is as wide as the layout and as tall as its used rows, so it
// needs no cropping, and a level may drift by one over the two steps.
TEST_P(ConvertRoundTrip, GreyLevelsComeBackWithinOne) {
    const RoundTrip& c = GetParam();
    const layouts::Layout& l = *layouts::find(c.file);
    test::TempDir dir;
    std::vector<std::uint8_t> pixels = grey_pattern(l.width, l.used_rows);
    write_grey_png(dir.file("in.png"), l.width, l.used_rows, pixels);
    // Grown only after the PNG is written: the input holds the used rows, while show returns the
    // full height, so the expected picture gets zeros for the rest. When used_rows equals height
    // this changes nothing.
    pixels.resize(static_cast<std::size_t>(l.width) * l.height, 0);  // rows not used: black
    Outcome made = convert_run({c.target, dir.file("in.png"), dir.file(c.file)});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(read(dir.file(c.file)).size(), l.file_size);
    Outcome shown = convert_run({"show", dir.file(c.file), dir.file("back.png")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    test::Png back = test::read_png(dir.file("back.png"));
    ASSERT_EQ(back.width, l.width);
    ASSERT_EQ(back.height, l.height);
    ASSERT_EQ(back.pixels.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_LE(std::abs(back.pixels[i] - pixels[i]), 1) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, ConvertRoundTrip,
                         testing::Values(RoundTrip{"picture", "ANGELS.PKQ"},
                                         RoundTrip{"picture", "seraph.PKQ"},
                                         RoundTrip{"relief", "ANGEL1.PKQ"},
                                         RoundTrip{"texture", "DIST11.RAW"},
                                         RoundTrip{"texture", "DIST3.RAW"},
                                         RoundTrip{"relief", "TIERRA2.RAW"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut at the dot: ANGELS.PKQ becomes ANGELS. What
                             // remains must be different for each case, or Google Test rejects the
                             // suite.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Sends a grey pattern through the radius target for each of the three radius maps and reads every
// byte back as a radius with radius_of. Level 0 should come out near radius 0 and level 255 near
// the layout's max_radius, with the levels between in proportion.
TEST(Convert, RadiusMapsFollowTheGreyLevelWithoutSaturating) {
    for (const char* name : {"DIST10.RAW", "DIST4.RAW", "DIST2.RAW"}) {
        SCOPED_TRACE(name);
        const layouts::Layout& l = *layouts::find(name);
        test::TempDir dir;
        std::vector<std::uint8_t> pixels = grey_pattern(l.width, l.height);
        write_grey_png(dir.file("in.png"), l.width, l.height, pixels);
        Outcome made = convert_run({"radius", dir.file("in.png"), dir.file(name)});
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::uint8_t> bytes = read(dir.file(name));
        ASSERT_EQ(bytes.size(), l.file_size);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_LE(bytes[i], l.max_byte);
            double wanted = pixels[i] * l.max_radius / 255.0;
            // The slack of 1.5 covers rounding to whole bytes. In DIST4.RAW bytes 70 to 83 span
            // radii 100 to 118, about 1.4 a byte, so many wanted radii lie between two bytes.
            ASSERT_LE(std::abs(layouts::radius_of(l, bytes[i]) - wanted), 1.5) << "pixel " << i;
        }
    }
}

TEST(Convert, RadiusBytesAsTheBarrelsReadThem) {
    // Checks the byte scales against the barrels' own examples.
    const layouts::Layout &a = *layouts::find("DIST10.RAW"), &b = *layouts::find("DIST4.RAW"),
                          &c = *layouts::find("DIST2.RAW");
    EXPECT_EQ(layouts::radius_of(a, 100), 101);
    // Bytes 116 and 117 sit on either side of the limit in DIST10.RAW: 116 still gives 118, and
    // 117 is the first to give the saturated 120. DIST4.RAW has the same edge between 83 and 84.
    EXPECT_EQ(layouts::radius_of(a, 116), 118);
    EXPECT_EQ(layouts::radius_of(a, 117), 120);
    EXPECT_EQ(layouts::radius_of(b, 70), 100);
    EXPECT_EQ(layouts::radius_of(b, 83), 118);
    EXPECT_EQ(layouts::radius_of(b, 84), 120);
    // DIST2.RAW tops out at 60: byte 84 and byte 255 give the same radius.
    EXPECT_EQ(layouts::radius_of(c, 84), 60);
    EXPECT_EQ(layouts::radius_of(c, 255), 60);
    // The way back agrees with the examples above: radius 118 gives byte 116 in DIST10.RAW and
    // radius 100 gives byte 70 in DIST4.RAW.
    EXPECT_EQ(layouts::byte_for_radius(a, 118), 116);
    EXPECT_EQ(layouts::byte_for_radius(b, 100), 70);
}

TEST(Convert, WideImagesAreCroppedToTheMiddleUnlessStretched) {
    test::TempDir dir;
    // 640x200: black quarters at both sides, white in the middle half.
    std::vector<std::uint8_t> pixels(640 * 200, 0);
    // A picture is 320x200, so cropping keeps source columns 160..479, which are exactly the white
    // ones. Stretching halves the width instead and puts the white at columns 80..239.
    for (int y = 0; y < 200; ++y)
        for (int x = 160; x < 480; ++x) pixels[y * 640 + x] = 255;
    write_grey_png(dir.file("wide.png"), 640, 200, pixels);
    ASSERT_EQ(convert_run({"picture", dir.file("wide.png"), dir.file("crop.pkq")}).status, 0);
    ASSERT_EQ(convert_run({"--stretch", "picture", dir.file("wide.png"), dir.file("all.pkq")}).status, 0);
    std::vector<std::uint8_t> crop = read(dir.file("crop.pkq")), all = read(dir.file("all.pkq"));
    ASSERT_EQ(crop.size(), 64007u);
    ASSERT_EQ(all.size(), 64007u);
    // Six rows are sampled, 0 to 185. Columns 5 and 314 lie near the edges: white after the crop,
    // black after the stretch. The 7 skips the picture header, and the slack of 5 allows for
    // rounding in the scaling.
    for (int y = 0; y < 200; y += 37) {
        EXPECT_GE(crop[7 + y * 320 + 5], 250);
        EXPECT_GE(crop[7 + y * 320 + 314], 250);
        EXPECT_LE(all[7 + y * 320 + 5], 5);
        EXPECT_GE(all[7 + y * 320 + 160], 250);
        EXPECT_LE(all[7 + y * 320 + 314], 5);
    }
}

TEST(Convert, EarthMapTurnsBlueIntoSeaAndTheRestIntoLand) {
    test::TempDir dir;
    // 400x200: ocean blue on the left half, green, brown and white (ice) on the right.
    std::vector<std::uint8_t> rgb(400 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = &rgb[(y * 400 + x) * 3];
            if (x < 200) {
                p[0] = 10, p[1] = 30, p[2] = 90 + y / 4;
            } else if (y < 20) {
                // Ice has a little more blue than red or green, 250 against 245, and must still
                // come out as land: a plain test for the largest channel would call it sea.
                p[0] = p[1] = 245, p[2] = 250;
            } else {
                bool desert = x >= 300;
                p[0] = desert ? 200 : 40, p[1] = desert ? 170 : 90, p[2] = desert ? 120 : 30;
            }
        }
    std::string error;
    ASSERT_TRUE(image_io::write_png(dir.file("earth.png"), 400, 200, 3, rgb, error)) << error;
    Outcome made = convert_run({"earth", dir.file("earth.png"), dir.file("tierra.raw")});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::uint8_t> surface = read(dir.file("tierra.raw"));
    ASSERT_EQ(surface.size(), 20000u);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // The 400 source columns become 200, so the boundary at column 200 falls between
            // output columns 99 and 100, where scaling may mix sea with land.
            if (x == 99 || x == 100) continue;  // the coast itself
            if (x < 100)
                ASSERT_LE(surface[y * 200 + x], layouts::sea_limit) << x << "," << y;
            else
                ASSERT_GT(surface[y * 200 + x], layouts::sea_limit) << x << "," << y;
        }
}

TEST(Convert, ReadsPngJpegBmpAndGif) {
    test::TempDir dir;
    std::vector<std::uint8_t> rgb(64 * 32 * 3, 0);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 255;  // pure red: grey 76
    ASSERT_TRUE(stbi_write_bmp(dir.file("red.bmp").c_str(), 64, 32, 3, rgb.data()));
    ASSERT_TRUE(stbi_write_jpg(dir.file("red.jpg").c_str(), 64, 32, 3, rgb.data(), 95));
    ASSERT_TRUE(stbi_write_png(dir.file("red.png").c_str(), 64, 32, 3, rgb.data(), 64 * 3));
    // A 1x1 GIF89a of one red pixel.
    dir.write("red.gif", std::vector<std::uint8_t>{
                             'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
                             0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});
    for (const char* name : {"red.bmp", "red.jpg", "red.png", "red.gif"}) {
        SCOPED_TRACE(name);
        Outcome made = convert_run({"texture", dir.file(name), dir.file("DIST5.RAW")});
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::uint8_t> bytes = read(dir.file("DIST5.RAW"));
        ASSERT_EQ(bytes.size(), 51200u);
        // Each image is one flat colour, so each of the 256 x 200 bytes has to match, whatever the
        // image's size, even the GIF's single pixel. The tolerance of 3 leaves room for JPEG loss.
        for (auto b : bytes) ASSERT_NEAR(b, 76, 3);
    }
}

TEST(Convert, RefusesAJpegWhoseHuffmanTableHasTooManyCodes) {
    // 16 code lengths of 255 codes each: the decoder would write past its
    // table. The decoder also takes fill bytes before the start marker.
    for (int fill : {0, 5}) {
        // With fill 0 the file starts at the marker itself; with 5 the marker is preceded by five
        // 0xFF bytes, so a check that looked for it only in the first two bytes would miss the
        // file.
        std::vector<std::uint8_t> jpeg(fill, 0xFF);
        jpeg.insert(jpeg.end(), {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00});
        // Sixteen lengths of 255 codes announce 4080 codes, while a JPEG Huffman table has at most
        // 256 symbols. The refusal has to come from these counts, since no symbols follow them.
        jpeg.insert(jpeg.end(), 16, 255);
        jpeg.insert(jpeg.end(), {0xFF, 0xD9});
        test::TempDir dir;
        dir.write("bad.jpg", jpeg);
        Outcome result = convert_run({"picture", dir.file("bad.jpg"), dir.file("OUT.PKQ")});
        EXPECT_EQ(result.status, 1) << fill << " fill bytes";
        EXPECT_NE(result.err.find("bad Huffman table"), std::string::npos) << result.err;
    }
}

// One refused command line, for the two tables below. Status 2 goes with a command line that asks
// for something wrong, status 1 with a file or folder that is missing, damaged or of the wrong
// kind. The message has to appear somewhere in the error output, and its "@" is expanded like
// those in args.
struct BadCall {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the fixture directory
    int status;
    const char* message;
};

TEST(Convert, BadInputsGetAClearMessageAndNoOutput) {
    test::TempDir dir;
    // A good image, so that the cases about targets, options and output names cannot fail over
    // their input.
    write_grey_png(dir.file("ok.png"), 8, 8, grey_pattern(8, 8));
    std::vector<std::uint8_t> png = read(dir.file("ok.png"));
    dir.write("cut.png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2));
    // The .png name is no help here: the refusal shows that the kind is judged from the contents.
    dir.write("notes.png", std::string("not an image at all\n"));
    dir.write("empty.png", std::string());
    // A 2x2 TGA: a format stb_image could read but the converter does not offer.
    std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    // Twelve bytes of pixels, 2 x 2 at three bytes each, complete the image, so it is refused for
    // its format and not for missing data.
    tga.resize(tga.size() + 12, 0x80);
    dir.write("image.tga", tga);
    std::filesystem::create_directory(dir.path() / "folder.png");
    // After the 7 header bytes only two are left, which gives the "announces 100 image bytes, the
    // file has 2" of the case below.
    dir.write("short.pkq", std::vector<std::uint8_t>{0xFD, 0, 0xA0, 0, 0, 100, 0, 1, 2});
    dir.write("odd.raw", std::vector<std::uint8_t>(1234, 7));
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0644), 0);  // read, it would wait for a writer
    dir.write("huge.png", std::string());
    // One byte over the limit, 64 * 1024 * 1024 + 1 = 67108865, the figure the message must quote.
    // Growing the file leaves a hole, so the data takes no space on disk where sparse files are
    // supported.
    std::filesystem::resize_file(dir.path() / "huge.png", image_io::max_input_bytes + 1);  // sparse
    // GIF headers of an empty and of a huge screen; a BMP header of a negative width.
    auto gif_header = [](int w, int h) {
        // The screen size is stored low byte first: 20000 is 0x4E20, written as 0x20, 0x4E. No
        // frame follows, so the messages about size have to come from the header alone.
        return std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(w & 255),
                                         static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(h & 255),
                                         static_cast<std::uint8_t>(h >> 8), 0, 0, 0, 0x3B};
    };
    dir.write("empty.gif", gif_header(0, 0));
    dir.write("huge.gif", gif_header(20000, 20000));
    std::vector<std::uint8_t> bmp = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                     0x60, 0x79, 0xFE, 0xFF,   // width -100000
                                     0xA0, 0x86, 0x01, 0x00,   // height 100000
                                     1, 0, 24, 0};
    bmp.resize(66, 0);
    dir.write("negative.bmp", bmp);

    // Each case writes to OUT.PKQ or out.png, the two names the loop looks for afterwards, apart
    // from those whose output name is wrong or left out. A new case has to use one of the two for
    // that check to mean anything.
    const BadCall cases[] = {
        {"missing input", {"picture", "@/none.png", "@/OUT.PKQ"}, 1, "cannot read @/none.png: No such file"},
        {"directory input", {"picture", "@/folder.png", "@/OUT.PKQ"}, 1, "Is a directory"},
        {"text file", {"picture", "@/notes.png", "@/OUT.PKQ"}, 1, "@/notes.png: not a PNG, JPEG, BMP or GIF"},
        {"empty file", {"picture", "@/empty.png", "@/OUT.PKQ"}, 1, "@/empty.png: empty file"},
        {"TGA file", {"picture", "@/image.tga", "@/OUT.PKQ"}, 1, "@/image.tga: not a PNG, JPEG, BMP or GIF"},
        {"truncated PNG", {"picture", "@/cut.png", "@/OUT.PKQ"}, 1, "@/cut.png: the image data ends at row 0 of 8"},
        {"FIFO input", {"picture", "@/pipe.png", "@/OUT.PKQ"}, 1, "cannot read @/pipe.png: Not a regular file"},
        {"device input", {"picture", "/dev/zero", "@/OUT.PKQ"}, 1, "cannot read /dev/zero: Not a regular file"},
        {"FIFO to show", {"show", "@/pipe.png", "@/out.png"}, 1, "cannot read @/pipe.png: Not a regular file"},
        {"input over the limit", {"picture", "@/huge.png", "@/OUT.PKQ"}, 1,
         "cannot read @/huge.png: 67108865 bytes, more than the limit of 64 MiB"},
        {"image of no pixels", {"picture", "@/empty.gif", "@/OUT.PKQ"}, 1, "@/empty.gif: an empty image (0x0 pixels)"},
        {"image too large", {"picture", "@/huge.gif", "@/OUT.PKQ"}, 1,
         "@/huge.gif: an image of 20000x20000 pixels is too large (at most 16384 on a side and 32 megapixels)"},
        {"negative size", {"picture", "@/negative.bmp", "@/OUT.PKQ"}, 1,
         "@/negative.bmp: a broken header: it gives the image a negative size (-100000x100000 pixels)"},
        {"unknown target", {"poster", "@/ok.png", "@/OUT.PKQ"}, 2, "unknown target 'poster'"},
        {"picture to .RAW", {"picture", "@/ok.png", "@/OUT.RAW"}, 2, "a picture is written to a .PKQ file"},
        {"texture to a radius map", {"texture", "@/ok.png", "@/DIST10.RAW"}, 2, "DIST10.RAW is made by the radius target"},
        {"radius to an unknown name", {"radius", "@/ok.png", "@/shape.raw"}, 2, "DIST10.RAW, DIST4.RAW, DIST2.RAW"},
        {"show to a data file", {"show", "@/ok.png", "@/DIST11.RAW"}, 2, "show writes a .png file"},
        {"show of a short picture", {"show", "@/short.pkq", "@/out.png"}, 1, "announces 100 image bytes, the file has 2"},
        {"show of an unknown file", {"show", "@/odd.raw", "@/out.png"}, 1, "not a file of the programs"},
        {"too few arguments", {"picture", "@/ok.png"}, 2, "mode13-convert: takes three names"},
        {"unknown option", {"--fast", "picture", "@/ok.png", "@/OUT.PKQ"}, 2,
         "mode13-convert: unknown option '--fast' (see mode13-convert --help)"},
        {"an option's value left out", {"picture", "@/ok.png", "@/OUT.PKQ", "--preview"}, 2, "--preview needs a value"},
    };
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a[0] == '@') a = dir.path().string() + a.substr(1);
            args.push_back(a);
        }
        // Only the first "@" of a message is replaced, so a message can name one path in the
        // folder.
        std::string message = c.message;
        if (std::size_t at = message.find('@'); at != std::string::npos)
            message.replace(at, 1, dir.path().string());
        Outcome result = convert_run(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "OUT.PKQ"));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png"));
    }
}

TEST(Convert, NeverOverwritesTheInput) {
    test::TempDir dir;
    // PNG data under a .PKQ name: the picture target insists on that ending for its output, so the
    // name must pass that check for the same-file check to be reached.
    write_grey_png(dir.file("img.PKQ"), 8, 8, grey_pattern(8, 8));
    std::vector<std::uint8_t> original = read(dir.file("img.PKQ"));
    // The second spelling names the same file through "/./", which a comparison of the two strings
    // would miss.
    std::string same = dir.file("img.PKQ"), other_spelling = dir.path().string() + "/./img.PKQ";
    for (const std::string& out : {same, other_spelling}) {
        Outcome result = convert_run({"picture", same, out});
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("is the input file"), std::string::npos) << result.err;
        EXPECT_TRUE(read(same) == original);
    }
}

TEST(Convert, ShowWarnsAboutAShortMapAndDrawsItsMissingPartBlack) {
    test::TempDir dir;
    // Ten full rows of a 256x200 map, so row 9 is the last with data and row 10 the first without.
    // The file name is what tells show which layout applies, as the size of a short file cannot.
    dir.write("DIST11.RAW", std::vector<std::uint8_t>(256 * 10, 200));
    Outcome result = convert_run({"show", dir.file("DIST11.RAW"), dir.file("dist.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("warning"), std::string::npos) << result.err;
    test::Png png = test::read_png(dir.file("dist.png"));
    ASSERT_EQ(png.width, 256);
    ASSERT_EQ(png.height, 200);
    EXPECT_EQ(png.pixels[256 * 9], 200);
    EXPECT_EQ(png.pixels[256 * 10], 0);
}

TEST(Convert, ShowMarksSaturatedRadiusBytesRed) {
    test::TempDir dir;
    std::vector<std::uint8_t> bytes(51200, 50);
    bytes[0] = 117;  // the first byte that saturates in DIST10.RAW
    dir.write("DIST10.RAW", bytes);
    ASSERT_EQ(convert_run({"show", dir.file("DIST10.RAW"), dir.file("r.png")}).status, 0);
    test::Png png = test::read_png(dir.file("r.png"));
    // Three bytes a pixel: the red mark needs a colour PNG, where the maps in the round trip come
    // back with one byte a pixel. Indices 0 to 2 are the saturated byte's pixel, 3 to 5 its
    // unsaturated neighbour.
    ASSERT_EQ(png.pixels.size(), 51200u * 3);
    EXPECT_EQ(png.pixels[0], 255);
    EXPECT_EQ(png.pixels[1], 0);
    EXPECT_EQ(png.pixels[3], png.pixels[4]);  // unsaturated: grey
}

TEST(Convert, HelpListsEveryFileWithItsSize) {
    Outcome help = convert_run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const auto& l : layouts::all()) {
        std::string line = std::string(l.name) + "  " + std::to_string(l.width) + "x" +
                           std::to_string(l.height) + ", " + std::to_string(l.file_size) + " bytes";
        // For pictures the expected size is 320x200 written out, not the layout's own width and
        // height.
        if (l.role == layouts::Role::picture)
            line = std::string(l.name) + "  320x200, " + std::to_string(l.file_size) + " bytes";
        EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
    }
    for (const char* target : {"picture:", "texture:", "radius:", "earth:", "relief:", "show:"})
        EXPECT_NE(help.out.find(target), std::string::npos) << target;
}

TEST(Convert, TheProgramRunsFromTheCommandLine) {
    test::TempDir dir;
    std::string out;
    std::string bin = std::string(MODE13_BIN_DIR) + "/mode13-convert";
    // convert_run calls convert::main inside the test; this starts the built executable instead,
    // once to succeed and once on a missing file.
    EXPECT_EQ(test::run_command(bin + " show " + MODE13_DATA_DIR + "/TIERRA.RAW " + dir.file("t.png"), &out), 0) << out;
    test::Png png = test::read_png(dir.file("t.png"));
    EXPECT_EQ(png.width, 200);
    EXPECT_EQ(test::run_command(bin + " show " + dir.file("none.raw") + " " + dir.file("n.png"), &out), 1);
    EXPECT_NE(out.find("mode13-convert: cannot read"), std::string::npos) << out;
}

}  // namespace

namespace {

// An RGB image of four quadrants: red top left, green top right, blue bottom
// left, white bottom right.
void write_quadrants(const std::string& path, int w, int h) {
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The lower half adds 2 and the right half adds 1: in a 64x48 image, x = 40, y = 10
            // gives index 1, green.
            const std::uint8_t* c = colours[(y >= h / 2) * 2 + (x >= w / 2)];
            std::copy_n(c, 3, &rgb[(static_cast<std::size_t>(y) * w + x) * 3]);
        }
    std::string error;
    ASSERT_TRUE(image_io::write_png(path, w, h, 3, rgb, error)) << error;
}

// The greys of the four quadrants under the usual luma weights: 0.299, 0.587 and 0.114 of 255 are
// 76.2, 149.7 and 29.1, rounded, and white keeps 255.
constexpr int red_grey = 76, green_grey = 150, blue_grey = 29, white_grey = 255;

// A copy of the default data set.
struct DataCopy {
    test::TempDir dir;
    // Its initialiser uses dir, so dir must stay declared first: members are initialised in
    // declaration order.
    std::filesystem::path data = dir.path() / "mine";
    // The folder does not exist yet, so copy creates it and puts the files into it. The tests then
    // change these copies, and the shared data set stays as it is.
    DataCopy() { std::filesystem::copy(MODE13_DATA_DIR, data); }
    std::string file(const std::string& name) const { return (data / name).string(); }
};

struct EffectTarget {
    std::vector<std::string> args;  // before IMAGE FOLDER
    std::vector<std::string> written;
    const char* line;               // after "wrote ...": the rest of the success line
};

// Runs each effect target, whole or limited to parts, into a folder that holds just the image. It
// checks the success line word for word and then that the folder has gained the listed files and
// no others. The burrow targets and ripple all write ANGELS.PKQ, and their lines differ in how the
// picture was fitted.
TEST(ConvertEffects, EachTargetWritesItsEffectsFilesUnderTheirNames) {
    const EffectTarget cases[] = {
        {{"burrow"}, {"ANGELS.PKQ"}, " (fitted to the tunnels' tile), read by burrow_a, burrow_b, ripple"},
        {{"burrow_b"}, {"ANGELS.PKQ"}, " (fitted to the tunnels' tile), read by burrow_a, burrow_b, ripple"},
        {{"ripple"}, {"ANGELS.PKQ"}, " (fitted to what ripple shows), read by burrow_a, burrow_b, ripple"},
        {{"--for", "burrow,ripple", "ripple"}, {"ANGELS.PKQ"},
         " (fitted for the tunnels and ripple), read by burrow_a, burrow_b, ripple"},
        {{"seraph"}, {"seraph.PKQ", "ANGEL1.PKQ"}, ", read by seraph"},
        {{"seraph", "--relief"}, {"ANGEL1.PKQ"}, ", read by seraph"},
        {{"barrel_a"}, {"DIST11.RAW"}, ", read by barrel_a"},
        {{"barrel_a", "--shape"}, {"DIST10.RAW"}, ", read by barrel_a"},
        {{"barrel_b", "--texture", "--shape"}, {"DIST5.RAW", "DIST4.RAW"}, ", read by barrel_b"},
        {{"barrel_c", "--shape"}, {"DIST2.RAW"}, ", read by barrel_c"},
        {{"globe_bump"}, {"TIERRA.RAW", "TIERRA2.RAW"}, ", read by globe_bump"},
        {{"globe_bump", "--surface"}, {"TIERRA.RAW"}, ", read by globe_bump"},
        {{"globe_bump", "--relief"}, {"TIERRA2.RAW"}, ", read by globe_bump"},
    };
    for (const EffectTarget& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        test::TempDir dir;
        write_quadrants(dir.file("in.png"), 64, 48);
        std::vector<std::string> args = c.args;
        args.push_back(dir.file("in.png"));
        args.push_back(dir.path().string());
        Outcome made = convert_run(args);
        ASSERT_EQ(made.status, 0) << made.err;
        std::string wrote;
        for (std::size_t i = 0; i < c.written.size(); ++i)
            wrote += (i ? " and " : "") + (dir.path() / c.written[i]).string();
        EXPECT_EQ(made.out, "mode13-convert: wrote " + wrote + c.line + "\n");
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::string name = entry.path().filename().string();
            if (name == "in.png") continue;
            ++files;
            EXPECT_EQ(entry.file_size(), layouts::find(name)->file_size) << name;
            EXPECT_NE(std::find(c.written.begin(), c.written.end(), name), c.written.end()) << name;
        }
        // Each file found was on the list and their number matches, so none is missing either.
        EXPECT_EQ(files, c.written.size());
    }
}

// The browser page replaces one data file at a time: each file a program
// reads has the part of the program's effect target that makes it alone.
TEST(ConvertEffects, EachFileAProgramReadsHasThePartThatMakesItAlone) {
    test::TempDir dir;
    write_quadrants(dir.file("in.png"), 64, 48);
    const std::vector<std::uint8_t> image = read(dir.file("in.png"));
    for (const ProgramInfo& program : catalog) {
        std::istringstream files(program.data_files);
        for (std::string file; files >> file;) {
            SCOPED_TRACE(std::string(program.name) + " " + file);
            // An empty part means that the target makes this file without any part option, so none
            // is passed on.
            std::string part;
            ASSERT_TRUE(convert::part_making(program.name, file, part));
            convert::Options options;
            if (!part.empty()) options.parts.push_back(part);
            convert::Conversion made;
            std::string error;
            // This works on the image bytes in memory and hands the files back in made, so the
            // result can be looked at without a folder.
            ASSERT_TRUE(convert::convert(program.name, "", options, image, made, error)) << error;
            ASSERT_EQ(made.files.size(), 1u);
            EXPECT_EQ(made.files[0].layout->name, file);
        }
    }
    const std::pair<const char*, const char*> unmade[] = {
        {"barrel_a", "DIST4.RAW"},    // another barrel's
        {"burrow_a", "ANGEL1.PKQ"},   // seraph's
        {"picture", "ANGELS.PKQ"},    // a file-kind target
        {"scanfield", "ANGELS.PKQ"},  // a program that reads no files
    };
    for (const auto& [effect, file] : unmade) {
        std::string part;
        EXPECT_FALSE(convert::part_making(effect, file, part)) << effect << " " << file;
    }
}

struct Fitting {
    std::vector<std::string> options;
    int width, height;                    // of the test image
    int left, top, right, bottom;         // where its corners land in the picture
};

TEST(ConvertEffects, APictureLandsWhereTheEffectReadsIt) {
    // The regions are the tunnels' 90x90 tile at columns 30..119, ripple's 133x80 at 10..142 by
    // 10..89, and for both together the 133x90 that encloses them. The 120x60 image is cropped to
    // its middle 60x60, where the quadrants still meet in the centre, so the four corners keep
    // their colours.
    const Fitting cases[] = {
        {{"burrow"}, 64, 64, 30, 0, 119, 89},                         // the tunnel tile
        {{"--stretch", "burrow"}, 120, 40, 30, 0, 119, 89},           // a wide image, whole
        {{"burrow"}, 120, 60, 30, 0, 119, 89},                        // cropped to a square
        {{"ripple"}, 133, 80, 10, 10, 142, 89},                       // what ripple shows
        {{"--for", "burrow,ripple", "burrow"}, 133, 90, 10, 0, 142, 89},
        {{"--for", "ripple", "picture"}, 133, 80, 10, 10, 142, 89},   // the file-kind target too
    };
    for (const Fitting& c : cases) {
        std::string what;
        for (const std::string& a : c.options) what += a + " ";
        SCOPED_TRACE(what);
        test::TempDir dir;
        write_quadrants(dir.file("in.png"), c.width, c.height);
        std::vector<std::string> args = c.options;
        args.push_back(dir.file("in.png"));
        // At this point args ends with the target and the image, so the last but one is the
        // target. picture is given a file to write, an effect target the folder.
        args.push_back(args[args.size() - 2] == "picture" ? dir.file("ANGELS.PKQ") : dir.path().string());
        ASSERT_EQ(convert_run(args).status, 0);
        std::vector<std::uint8_t> pkq = read(dir.file("ANGELS.PKQ"));
        ASSERT_EQ(pkq.size(), 64007u);
        auto at = [&](int x, int y) { return static_cast<int>(pkq[7 + 320 * y + x]); };
        EXPECT_NEAR(at(c.left, c.top), red_grey, 3);
        EXPECT_NEAR(at(c.right, c.top), green_grey, 3);
        EXPECT_NEAR(at(c.left, c.bottom), blue_grey, 3);
        EXPECT_NEAR(at(c.right, c.bottom), white_grey, 3);
        // Beside the region, the picture is the image at half brightness.
        EXPECT_LE(at(c.left - 1, c.top), 128);
        // Half of full white is 127.5, so 128 is the most that can stand beside the region, while
        // undimmed white there would be 255.
        EXPECT_LE(at(c.right + 1, c.bottom), 128);
    }
}

TEST(ConvertEffects, TheTunnelsTileHoldsTheCornersOfTheImage) {
    DataCopy copy;
    write_quadrants(copy.dir.file("in.png"), 64, 64);
    ASSERT_EQ(convert_run({"burrow", copy.dir.file("in.png"), copy.data.string()}).status, 0);
    HostOptions options;
    options.data_dir = copy.data.string();
    // No frame is asked for: the test reads the tables that the run leaves behind, not a picture
    // of the screen.
    options.frames = 0;
    ASSERT_EQ(test::run("burrow_a", options).status, 0);
    // The tile is mirrored: texture column u shows picture column 119 - u.
    auto texel = [](int u, int v) { return burrow::tables().texture[v * burrow::texture_side + u]; };
    // Column 30, the tile's left edge, shows at u = 119 - 30 = 89, so red is expected there and
    // green at u = 0. The texture holds a quarter of the picture's grey: 76 becomes 19 and 255
    // becomes 63.
    EXPECT_NEAR(texel(89, 0), red_grey / 4, 1);
    EXPECT_NEAR(texel(0, 0), green_grey / 4, 1);
    EXPECT_NEAR(texel(89, 89), blue_grey / 4, 1);
    EXPECT_NEAR(texel(0, 89), white_grey / 4, 1);
}

// A 40x20 map: a band of each kind of ground, left to right.
struct SeaCase {
    const char* what;
    std::vector<std::string> options;
    const char* note;             // in the messages, or ""
    std::vector<bool> sea;        // per band
};

TEST(ConvertEffects, TheSeaIsFoundByBlueMaskColourOrDarkness) {
    // Bands of 8 columns: deep blue, black, grey-green, city lights (bright
    // yellow), dark red.
    const std::uint8_t bands[5][3] = {{10, 30, 120}, {0, 0, 0}, {90, 110, 90}, {250, 220, 120}, {90, 10, 10}};
    auto write_map = [&](const std::string& path, int dark_bands) {
        std::vector<std::uint8_t> rgb(40 * 20 * 3);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                int band = x / 8;
                const std::uint8_t* c = band < dark_bands ? bands[1] : bands[band];
                std::copy_n(c, 3, &rgb[(y * 40 + x) * 3]);
            }
        std::string error;
        ASSERT_TRUE(image_io::write_png(path, 40, 20, 3, rgb, error)) << error;
    };
    test::TempDir dir;
    write_map(dir.file("day.png"), 0);
    // At night everything but the lights is black.
    std::vector<std::uint8_t> night(40 * 20 * 3, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 24; x < 32; ++x) std::copy_n(bands[3], 3, &night[(y * 40 + x) * 3]);
    std::string error;
    ASSERT_TRUE(image_io::write_png(dir.file("night.png"), 40, 20, 3, night, error)) << error;
    // A mask: sea in bands 2 and 4.
    std::vector<std::uint8_t> mask(40 * 20, 0);
    // Columns 16..23 and 32..39 are white. They are grey-green and dark red land in the day image,
    // so sea there can come only from the mask.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) mask[y * 40 + x] = (x / 8 == 2 || x / 8 == 4) ? 255 : 0;
    write_grey_png(dir.file("mask.png"), 40, 20, mask);

    // The default rule and darkness pick different bands of the day image: deep blue is not dark
    // enough for --sea-dark, and black is not blue. In the night image the default goes by
    // darkness and says so, leaving just the lights as land. The two colour cases cover an exact
    // match with a leading # and one that is 2 off in each channel without it.
    const SeaCase cases[] = {
        {"blue, by default", {"day.png"}, "", {true, false, false, false, false}},
        {"a dark image, by default", {"night.png"}, "night image", {true, true, true, false, true}},
        {"darkness", {"--sea-dark", "day.png"}, "", {false, true, false, false, false}},
        {"a colour", {"--sea-colour", "#5A6E5A", "day.png"}, "", {false, false, true, false, false}},
        {"a colour near it", {"--sea-colour", "5c0c0c", "day.png"}, "", {false, false, false, false, true}},
        {"a mask", {"--sea", "@mask.png", "day.png"}, "", {false, false, true, false, true}},
    };
    for (const SeaCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"globe_bump", "--surface"};
        // A leading "@" marks a path given to an option and is tested first, because "@mask.png"
        // also contains .png. The other .png name is the map; what is left goes through unchanged.
        for (const std::string& o : c.options)
            args.push_back(o[0] == '@' ? dir.file(o.substr(1)) : o.find(".png") != std::string::npos ? dir.file(o) : o);
        args.push_back(dir.path().string());
        Outcome made = convert_run(args);
        ASSERT_EQ(made.status, 0) << made.err;
        if (*c.note)
            EXPECT_NE(made.err.find(c.note), std::string::npos) << made.err;
        else
            EXPECT_EQ(made.err, "");
        std::vector<std::uint8_t> surface = read(dir.file("TIERRA.RAW"));
        ASSERT_EQ(surface.size(), 20000u);
        // The file's record runs from map column 199 to 0 across the image
        // from left to right: byte k is image column k mod 200.
        for (int band = 0; band < 5; ++band)
            for (int y : {0, 50, 99}) {
                // Each band is 8 of 40 image columns, so 40 of the map's 200, and this is its
                // middle, away from blended edges: band 3 is read at column 140.
                int x = band * 40 + 20;
                EXPECT_EQ(surface[y * 200 + x] <= layouts::sea_limit, c.sea[band]) << "band " << band << " row " << y;
            }
    }
}

TEST(ConvertEffects, ANameInOtherLetterCaseIsReplacedAndSaidSo) {
    struct Case {
        const char* what;
        std::vector<std::string> existing;
        std::vector<std::string> args;  // "@" is the folder
        // When the programs know the file, their spelling wins even over the one asked for:
        // Dist11.Raw beside dist11.raw becomes DIST11.RAW. A name of the user's own takes the
        // spelling already in the folder, as my.pkq beside MY.PKQ does.
        const char* result;             // the one file left
    } cases[] = {
        {"effect target beside a lower-case file", {"angels.pkq"}, {"burrow", "@"}, "ANGELS.PKQ"},
        {"lower-case output beside the programs' name", {"ANGELS.PKQ"}, {"picture", "@/angels.pkq"}, "ANGELS.PKQ"},
        {"two spellings beside", {"Angels.Pkq", "angels.PKQ"}, {"ripple", "@"}, "ANGELS.PKQ"},
        {"a free picture name", {"MY.PKQ"}, {"picture", "@/my.pkq"}, "MY.PKQ"},
        {"raw map", {"dist11.raw"}, {"texture", "@/Dist11.Raw"}, "DIST11.RAW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        write_quadrants(dir.file("in.png"), 32, 32);
        for (const std::string& name : c.existing) dir.write(name, std::string("old"));
        std::vector<std::string> args = {c.args[0], dir.file("in.png")};
        std::string out = c.args[1];
        args.push_back(dir.path().string() + out.substr(1));
        Outcome made = convert_run(args);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_NE(made.err.find("differs only in letter case"), std::string::npos) << made.err;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename() != "in.png") left.push_back(entry.path().filename().string());
        // A single name left proves that the other spellings were removed as well, both of them in
        // the case with two.
        ASSERT_EQ(left, std::vector<std::string>{c.result});
        // The old content is three bytes, so a longer file is the converted one.
        EXPECT_GT(std::filesystem::file_size(dir.path() / c.result), 3u);
        EXPECT_NE(made.out.find("wrote " + (dir.path() / c.result).string()), std::string::npos) << made.out;
    }
    // The same name exactly is replaced without a note.
    test::TempDir dir;
    write_quadrants(dir.file("in.png"), 32, 32);
    dir.write("ANGELS.PKQ", std::string("old"));
    Outcome made = convert_run({"burrow", dir.file("in.png"), dir.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
}

// Apart from the last case the image named does not exist, so an early read would give an error
// about none.png instead of the expected one. That makes each message a proof that the request was
// checked first. The last case names an image that exists, so the mask is the only thing missing.
TEST(ConvertEffects, BadRequestsAreRefusedBeforeAnythingIsRead) {
    test::TempDir dir;
    const BadCall cases[] = {
        {"part of another effect", {"seraph", "--shape", "@/none.png", "@"}, 2, "seraph has no --shape (it takes --picture or --relief)"},
        {"part of a one-file effect", {"burrow", "--texture", "@/none.png", "@"}, 2, "burrow has no --texture"},
        {"part with a file kind", {"texture", "--shape", "@/none.png", "@/DIST11.RAW"}, 2, "--shape belongs to an effect target"},
        {"--for another effect", {"--for", "barrel_a", "burrow", "@/none.png", "@"}, 2, "--for takes burrow, burrow_a, burrow_b and ripple"},
        {"--for a map", {"--for", "ripple", "texture", "@/none.png", "@/DIST11.RAW"}, 2, "--for fits a picture"},
        {"--for without effects", {"--for", "", "burrow", "@/none.png", "@"}, 2, "--for needs a value"},
        {"sea for a barrel", {"--sea-dark", "barrel_a", "@/none.png", "@"}, 2, "the --sea options are for globe_bump's surface"},
        {"sea for the relief alone", {"--sea-dark", "globe_bump", "--relief", "@/none.png", "@"}, 2, "the --sea options"},
        {"bad sea colour", {"--sea-colour", "blue", "globe_bump", "@/none.png", "@"}, 2, "--sea-colour takes a colour as RRGGBB"},
        {"preview to a data file", {"--preview", "@/x.raw", "burrow", "@/none.png", "@"}, 2, "--preview writes a .png file"},
        {"missing folder", {"burrow", "@/none.png", "@/nowhere"}, 1, "no folder @/nowhere"},
        {"missing sea mask", {"--sea", "@/nomask.png", "globe_bump", "@/in.png", "@"}, 1, "cannot read the sea mask @/nomask.png"},
    };
    write_quadrants(dir.file("in.png"), 16, 16);
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (!a.empty() && a[0] == '@') a = dir.path().string() + a.substr(1);
            args.push_back(a);
        }
        std::string message = c.message;
        if (std::size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, dir.path().string());
        Outcome result = convert_run(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        // The image in.png is the one entry, so a data file, preview or temporary file left behind
        // would raise the count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// Converts with --preview, then runs the effect's program itself for one frame on the same folder
// and compares the two screenshots. A third run on the default data set must look different, since
// a preview of unchanged data would otherwise pass as well.
TEST(ConvertEffects, ThePreviewIsTheProgramsOwnFirstFrame) {
    const std::string bin = MODE13_BIN_DIR;
    struct Case {
        std::vector<std::string> args;  // before IMAGE FOLDER
        const char* program;
        const char* keys;
    } cases[] = {
        {{"ripple"}, "ripple", "space"},
        {{"globe_bump", "--sea-dark"}, "globe_bump", ""},
        {{"barrel_c", "--shape"}, "barrel_c", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        DataCopy copy;
        write_quadrants(copy.dir.file("in.png"), 80, 60);
        std::string command = bin + "/mode13-convert --preview " + copy.dir.file("preview.png");
        for (const std::string& a : c.args) command += " " + a;
        std::string out;
        ASSERT_EQ(test::run_command(command + " " + copy.dir.file("in.png") + " " + copy.data.string(), &out), 0) << out;
        ASSERT_EQ(test::run_command(bin + "/" + c.program + " --headless --frames 1 --data " + copy.data.string() +
                                        (*c.keys ? std::string(" --keys ") + c.keys : std::string()) +
                                        " --screenshot " + copy.dir.file("own.png"), &out), 0) << out;
        test::Png preview = test::read_png(copy.dir.file("preview.png")), own = test::read_png(copy.dir.file("own.png"));
        EXPECT_EQ(preview.width, 320);
        // The files were made beside their targets and renamed: nothing else is left.
        for (const auto& entry : std::filesystem::directory_iterator(copy.data))
            EXPECT_TRUE(layouts::find(entry.path().filename().string())) << entry.path();
        // The pixels are compared along with the palette, since equal pixel indices under
        // different palettes would be different pictures.
        EXPECT_TRUE(preview.pixels == own.pixels);
        EXPECT_TRUE(preview.palette == own.palette);
        // and the frame shows the new data, not the default.
        ASSERT_EQ(test::run_command(bin + "/" + c.program + " --headless --frames 1 --data " MODE13_DATA_DIR +
                                        (*c.keys ? std::string(" --keys ") + c.keys : std::string()) +
                                        " --screenshot " + copy.dir.file("default.png"), &out), 0) << out;
        EXPECT_FALSE(test::read_png(copy.dir.file("default.png")).pixels == preview.pixels);
    }
}

}  // namespace
