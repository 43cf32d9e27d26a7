// The picture loader: header, image placement, clipping, the stop messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "display.h"
#include "host/host.h"
#include "picture.h"
#include "test_support.h"

namespace {

// A tiny program: fills the screen with a pattern, loads one picture and
// keeps a copy of frame_buffer afterwards.
std::string picture_name;
// load_one takes no arguments and returns nothing, so picture_name carries its input and these two
// arrays its result. Each completed run overwrites them.
std::array<std::uint8_t, frame_bytes> before{}, after{};

void load_one() {
    enter_graphics_mode();
    // A varying pattern rather than a plain fill, so that a stretch the loader clears or shifts by
    // mistake shows. Offset 36 holds 255 and offset 37 wraps to 6.
    for (int i = 0; i < frame_bytes; ++i) frame_buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::copy_n(frame_buffer, frame_bytes, before.begin());
    // Cleared before the load: if load_picture stops the program, the copy below is not reached
    // and no earlier run's frame is left here.
    after.fill(0);
    load_picture(picture_name);
    std::copy_n(frame_buffer, frame_bytes, after.begin());
}

struct Load {
    int status;
    std::string errors;
};

Load load(const test::TempDir& dir, const std::string& name) {
    picture_name = name;
    ProgramInfo info{.name = "loader", .entry = load_one};
    HostOptions options;
    options.headless = true;
    options.data_dir = dir.path().string();
    testing::internal::CaptureStderr();
    RunResult result = run_program(info, options);
    return {result.status, testing::internal::GetCapturedStderr()};
}

std::vector<std::uint8_t> ramp(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // The step is 13 against the background's 7. Since 13 is odd, any 256 neighbouring bytes all
    // differ, so an image copied from the wrong start is caught: byte 0 is 1, byte 16 is 209.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Placement {
    const char* what;
    std::uint16_t segment, offset;
    std::size_t length;
    std::uint8_t marker;
    // The header address is taken relative to the screen's start at segment 0xA000, with 16 bytes
    // to a segment step: (segment - 0xA000) * 16 + offset. 0xA001:0 gives 16. An image that starts
    // before the screen and reaches into it lands at 0.
    long lands_at;     // frame-buffer offset of the first byte copied
    // Above 0 only when the image starts before the screen: 0x9FFF:0 lies 16 bytes below it, so
    // image byte 16 is the first one shown.
    long first_byte;   // the image byte that lands there
    // The part inside the 64000 bytes of the screen: 20 bytes at 63990 leave room for 10.
    long copied;       // bytes copied
    // Set when at least one image byte falls outside the screen; an empty image has none and is
    // silent.
    bool warns;
};

void PrintTo(const Placement& c, std::ostream* os) { *os << c.what; }

class LoaderPlacement : public testing::TestWithParam<Placement> {};

TEST_P(LoaderPlacement, CopiesExactlyTheImageBytesInsideTheFrameBuffer) {
    const Placement& c = GetParam();
    test::TempDir dir;
    std::vector<std::uint8_t> image = ramp(c.length);
    dir.write("PIC.PKQ", test::pkq(image, c.offset, c.segment, c.marker));
    Load result = load(dir, "PIC.PKQ");
    ASSERT_EQ(result.status, 0) << result.errors;
    for (long i = 0; i < frame_bytes; ++i) {
        // With nothing copied this is false for every offset, so the whole frame must still hold
        // the background.
        bool inside = i >= c.lands_at && i < c.lands_at + c.copied;
        // The image is indexed only when inside is true, which keeps the index in range for short
        // and empty images.
        std::uint8_t want = inside ? image[c.first_byte + (i - c.lands_at)] : before[i];
        ASSERT_EQ(after[i], want) << "frame-buffer offset " << i;
    }
    EXPECT_EQ(count(result.errors, "warning"), c.warns ? 1 : 0) << result.errors;
    if (c.warns) {
        EXPECT_NE(result.errors.find("PIC.PKQ"), std::string::npos) << result.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, LoaderPlacement,
    testing::Values(
        Placement{"full screen", 0xA000, 0, 64000, 0xFD, 0, 0, 64000, false},
        Placement{"length 0 loads nothing", 0xA000, 0, 0, 0xFD, 0, 0, 0, false},
        Placement{"other marker", 0xA000, 0, 1000, 0x00, 0, 0, 1000, false},
        Placement{"offset within the screen", 0xA000, 12345, 321, 0xFD, 12345, 0, 321, false},
        Placement{"ends at the last byte", 0xA000, 63000, 1000, 0xFD, 63000, 0, 1000, false},
        Placement{"passes the end: clipped", 0xA000, 63990, 20, 0xFD, 63990, 0, 10, true},
        Placement{"whole 64 KB segment: clipped", 0xA000, 0, 65535, 0xFD, 0, 0, 64000, true},
        Placement{"segment below, reaching in", 0x9FFF, 0, 32, 0xFD, 0, 16, 16, true},
        Placement{"segment inside the screen", 0xA001, 0, 100, 0xFD, 16, 0, 100, false},
        Placement{"other memory entirely", 0xB800, 0, 100, 0xFD, 0, 0, 0, true},
        Placement{"segment 0", 0x0000, 0, 100, 0xFD, 0, 0, 0, true}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

struct Failure {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
};

TEST(Loader, ShortFilesStopWithBadFileMode) {
    std::vector<std::uint8_t> short_image = test::pkq(ramp(100));
    // The header is 7 bytes, so this file keeps a complete header announcing 100 image bytes but
    // carries only 50.
    short_image.resize(7 + 50);
    const Failure cases[] = {
        {"empty file", {}, "Bad file mode"},
        {"short header", {0xFD, 0x00, 0xA0}, "Bad file mode"},
        {"six header bytes", {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x10}, "Bad file mode"},
        {"image shorter than its length", short_image, "Bad file mode"},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("SHORT.PKQ", c.bytes);
        Load result = load(dir, "SHORT.PKQ");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.errors.find(std::string("loader: ") + c.message + ": SHORT.PKQ"),
                  std::string::npos)
            << result.errors;
    }
}

TEST(Loader, MissingFileStopsWithFileNotFound) {
    test::TempDir dir;
    Load result = load(dir, "NONE.PKQ");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("loader: File not found: NONE.PKQ"), std::string::npos) << result.errors;
}

TEST(Loader, DirectoryStopsWithItsReason) {
    test::TempDir dir;
    // On Linux a directory can be opened for reading and only the read fails, so an open that
    // succeeds does not prove a usable file.
    std::filesystem::create_directory(dir.path() / "DIR.PKQ");
    Load result = load(dir, "DIR.PKQ");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("Is a directory: DIR.PKQ"), std::string::npos) << result.errors;
}

TEST(Loader, UnreadableFileStopsWithItsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
    test::TempDir dir;
    dir.write("LOCKED.PKQ", test::pkq(ramp(10)));
    chmod(dir.file("LOCKED.PKQ").c_str(), 0);
    Load result = load(dir, "LOCKED.PKQ");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("Permission denied: LOCKED.PKQ"), std::string::npos) << result.errors;
}

TEST(Loader, NamesMatchWithoutRegardToCase) {
    for (auto [stored, asked] : {std::pair{"ANGELS.PKQ", "angels.PKQ"}, std::pair{"angels.pkq", "ANGELS.PKQ"}}) {
        SCOPED_TRACE(std::string(stored) + " asked as " + asked);
        test::TempDir dir;
        std::vector<std::uint8_t> image = ramp(500);
        dir.write(stored, test::pkq(image));
        Load result = load(dir, asked);
        ASSERT_EQ(result.status, 0) << result.errors;
        // Compares the image's 500 bytes with the start of the frame, so it relies on pkq placing
        // an image there when no address is given.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin()));
    }
}

}  // namespace
