// mode13-convert's input images: damaged ones and ones that would take far
// more memory to decode than they are worth are refused before decoding,
// with a message that says what is wrong, and nothing is written.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "convert_support.h"
#include "image_io.h"
#include "layouts.h"
#include "test_support.h"

namespace {

using convert_test::convert_run;
using convert_test::Outcome;
using convert_test::read;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put16le(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32le(Bytes& b, std::uint32_t v) {
    put16le(b, v & 0xFFFF);
    put16le(b, v >> 16);
}

// A zlib stream of `n` zero bytes, made in a moment however large: one
// megabyte's worth compressed and flushed (so that it refers to nothing
// before it) is repeated. The checksum of n zeros is (n mod 65521) << 16 | 1.
Bytes zeros_zlib(std::size_t n) {
    const std::size_t chunk = 1 << 20;
    Bytes in(chunk, 0), out(chunk), stream = {0x78, 0xDA};
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    auto compress = [&](std::size_t size, int flush) {
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(size);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        return Bytes(out.data(), z.next_out);
    };
    if (n >= chunk) {
        Bytes segment = compress(chunk, Z_FULL_FLUSH);
        for (std::size_t i = 0; i < n / chunk; ++i) stream.insert(stream.end(), segment.begin(), segment.end());
    }
    Bytes last = compress(n % chunk, Z_FINISH);
    stream.insert(stream.end(), last.begin(), last.end());
    deflateEnd(&z);
    put32(stream, static_cast<std::uint32_t>(n % 65521) << 16 | 1);
    return stream;
}

void put_chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, static_cast<std::uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
}

// A PNG of the given header around the zlib stream `data`, with a tRNS
// chunk when `transparent` is given.
Bytes png_of(std::uint32_t width, std::uint32_t height, int depth, int colour_type, const Bytes& data,
             bool interlaced = false, const Bytes& transparent = {}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour_type), 0, 0,
                                 static_cast<std::uint8_t>(interlaced)});
    put_chunk(png, "IHDR", header);
    if (!transparent.empty()) put_chunk(png, "tRNS", transparent);
    put_chunk(png, "IDAT", data);
    put_chunk(png, "IEND", {});
    return png;
}

// The zlib stream of a non-interlaced image's rows, all zero.
Bytes zero_rows(std::size_t width, std::size_t height, std::size_t bytes_per_pixel) {
    return zeros_zlib(height * (1 + width * bytes_per_pixel));
}

// A GIF of one frame of `pixels` (values 0..127 of a grey palette), cut to
// `keep` bytes when given. Each pixel is one 8-bit code, with a clear code
// before the table would grow the code size: an LZW stream made by hand.
Bytes gif_of(int width, int height, int frame_width, int frame_height, const Bytes& pixels) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(gif, width);
    put16le(gif, height);
    gif.insert(gif.end(), {0x86, 0, 0});  // a global table of 128 colours
    for (int i = 0; i < 128; ++i) gif.insert(gif.end(), 3, static_cast<std::uint8_t>(2 * i));
    gif.push_back(0x2C);
    put16le(gif, 0), put16le(gif, 0), put16le(gif, frame_width), put16le(gif, frame_height);
    gif.insert(gif.end(), {0, 7});  // no local table; 7-bit codes, 8 bits with clear and end
    Bytes codes;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 120 == 0) codes.push_back(128);
        codes.push_back(pixels[i]);
    }
    codes.push_back(129);
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        gif.push_back(static_cast<std::uint8_t>(n));
        gif.insert(gif.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

Bytes pattern(int width, int height) {
    Bytes p(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 7 + i / 320) % 128);
    return p;
}

// A 24-bit BMP of `rows` rows (each `width` pixels of one colour, top row
// first) stored bottom-up, or top-down with a negative height; `stored` rows
// of pixel data are in the file.
Bytes bmp_of(int width, const std::vector<std::array<std::uint8_t, 3>>& rows, bool top_down, std::size_t stored) {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const int height = static_cast<int>(rows.size());
    Bytes bmp = {'B', 'M'};
    put32le(bmp, static_cast<std::uint32_t>(54 + stride * height));
    put32le(bmp, 0);
    put32le(bmp, 54);
    put32le(bmp, 40);
    put32le(bmp, static_cast<std::uint32_t>(width));
    put32le(bmp, static_cast<std::uint32_t>(top_down ? -height : height));
    put16le(bmp, 1), put16le(bmp, 24);
    for (int i = 0; i < 6; ++i) put32le(bmp, 0);
    for (std::size_t r = 0; r < stored && r < rows.size(); ++r) {
        const auto& rgb = rows[top_down ? r : rows.size() - 1 - r];
        for (int x = 0; x < width; ++x) bmp.insert(bmp.end(), {rgb[2], rgb[1], rgb[0]});
        bmp.resize(bmp.size() + stride - width * 3, 0);
    }
    return bmp;
}

std::vector<std::array<std::uint8_t, 3>> rows(std::size_t n) { return {n, {200, 100, 50}}; }

// The inflated size of an interlaced 64x64 8-bit grey PNG: its seven passes'
// rows, a filter byte each.
constexpr std::size_t adam7_64 = 8 * 9 + 8 * 9 + 8 * 17 + 16 * 17 + 16 * 33 + 32 * 33 + 32 * 65;

Bytes jpeg_of(int width, int height) {
    Bytes rgb(static_cast<std::size_t>(width) * height * 3), jpeg;
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13 % 251);
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::uint8_t*>(data);
            static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
        },
        &jpeg, width, height, 3, rgb.data(), 90);
    return jpeg;
}

Bytes cut(Bytes b, double part) {
    b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * part));
    return b;
}

struct BadImage {
    const char* what;
    const char* file;
    Bytes bytes;
    const char* message;  // a regular expression, after "FILE: "
};

void expect_refused(const BadImage& c, const test::TempDir& dir) {
    SCOPED_TRACE(c.what);
    dir.write(c.file, c.bytes);
    Outcome result = convert_run({"picture", dir.file(c.file), dir.file("OUT.PKQ")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(std::regex_search(result.err, std::regex(std::string(": ") + c.message)))
        << result.err << "\nwanted: " << c.message;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "OUT.PKQ"));
    std::filesystem::remove(dir.path() / "OUT.PKQ");  // each case on its own
}

TEST(ConvertImages, DamagedImagesAreRefusedWithWhatIsMissing) {
    test::TempDir dir;
    Bytes gif = gif_of(320, 200, 320, 200, pattern(320, 200));
    std::string error;
    ASSERT_TRUE(image_io::write_png(dir.file("whole.png"), 320, 200, 1, pattern(320, 200), error)) << error;
    Bytes png = read(dir.file("whole.png"));
    const BadImage cases[] = {
        // 320 pixels a row, each a byte, 120 to a clear code, in blocks of 255
        // bytes with a length byte: half the file holds about 100 rows.
        {"GIF cut in half", "cut.gif", cut(gif, 0.5), "the image data ends at row (9[5-9]|100) of 200"},
        {"GIF whose codes end early", "early.gif", gif_of(320, 200, 320, 200, pattern(320, 57)),
         "the image data ends at row 57 of 200"},
        {"GIF cut in its image's header", "header.gif", Bytes(gif.begin(), gif.begin() + 402),
         "the file ends before its image"},
        {"PNG cut short", "cut.png", cut(png, 0.6), "the image data ends at row 1?[0-9]{1,2} of 200"},
        {"PNG with no image data", "nodata.png", png_of(64, 64, 8, 0, {}), "the image data ends at row 0 of 64"},
        {"interlaced PNG cut short", "interlaced.png", png_of(64, 64, 8, 0, cut(zeros_zlib(adam7_64), 0.5), true),
         "the image data ends in pass [1-7] of the 7 of its interlaced rows"},
        {"BMP header of 4096x4096 with no pixels", "empty.bmp", bmp_of(4096, rows(4096), false, 0),
         "the image data ends at row 0 of 4096"},
        {"BMP of half its rows", "half.bmp", bmp_of(5, rows(4), false, 2), "the image data ends at row 2 of 4"},
        {"JPEG cut short", "cut.jpg", cut(jpeg_of(64, 64), 0.6),
         "the image data ends early: the file stops before the end of its last scan"},
    };
    for (const BadImage& c : cases) expect_refused(c, dir);
}

TEST(ConvertImages, WholeImagesOfEachCheckedKindAreAccepted) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(image_io::write_png(dir.file("whole.png"), 320, 200, 1, pattern(320, 200), error)) << error;
    dir.write("whole.gif", gif_of(320, 200, 320, 200, pattern(320, 200)));
    dir.write("whole.jpg", jpeg_of(64, 64));
    dir.write("interlaced.png", png_of(64, 64, 8, 0, zeros_zlib(adam7_64), true));
    dir.write("whole.bmp", bmp_of(5, rows(4), false, 4));
    for (const char* name : {"whole.png", "whole.gif", "whole.jpg", "interlaced.png", "whole.bmp"}) {
        SCOPED_TRACE(name);
        Outcome made = convert_run({"picture", dir.file(name), dir.file("OUT.PKQ")});
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(read(dir.file("OUT.PKQ")).size(), 64007u);
    }
}

TEST(ConvertImages, APngsTransparentColourIsBlack) {
    // Two pixels, red and green; red is the transparent colour.
    const Bytes row = {0, 255, 0, 0, 0, 255, 0};
    Bytes packed(compressBound(static_cast<uLong>(row.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(packed.data(), &size, row.data(), static_cast<uLong>(row.size())), Z_OK);
    packed.resize(size);
    test::TempDir dir;
    dir.write("keyed.png", png_of(2, 1, 8, 2, packed, false, {0, 255, 0, 0, 0, 0}));
    Outcome made = convert_run({"--stretch", "picture", dir.file("keyed.png"), dir.file("OUT.PKQ")});
    ASSERT_EQ(made.status, 0) << made.err;
    Bytes pkq = read(dir.file("OUT.PKQ"));
    ASSERT_EQ(pkq.size(), 64007u);
    EXPECT_EQ(pkq[7 + 100 * 320 + 10], 0);               // red, transparent: black
    EXPECT_NEAR(pkq[7 + 100 * 320 + 310], 150, 2);       // green: grey 150
}

TEST(ConvertImages, ATopDownBmpIsReadAsShown) {
    // Red over blue, stored top row first (negative height) and bottom row
    // first: the same picture, the same data file.
    test::TempDir dir;
    std::vector<std::array<std::uint8_t, 3>> rows = {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}};
    dir.write("down.bmp", bmp_of(8, rows, true, rows.size()));
    dir.write("up.bmp", bmp_of(8, rows, false, rows.size()));
    const layouts::Layout& l = *layouts::find("DIST11.RAW");
    for (const char* name : {"down", "up"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directory(dir.path() / name);
        Outcome made = convert_run({"--stretch", "texture", dir.file(std::string(name) + ".bmp"),
                                    dir.file(std::string(name) + "/DIST11.RAW")});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    Bytes down = read(dir.file("down/DIST11.RAW")), up = read(dir.file("up/DIST11.RAW"));
    ASSERT_EQ(down.size(), l.file_size);
    EXPECT_TRUE(down == up);
    EXPECT_NEAR(down[0], 76, 2);                                      // red: grey 76
    EXPECT_NEAR(down[static_cast<std::size_t>(l.used_rows - 1) * l.width], 29, 2);  // blue: grey 29
}

// Images whose few bytes would make the decoder take hundreds of megabytes.
struct Bomb {
    const char* what;
    const char* file;
    Bytes bytes;
    const char* message;
};

std::vector<Bomb> bombs() {
    // A screen of width x height and a frame of one pixel.
    auto screen = [](int width, int height) {
        Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
        put16le(gif, width), put16le(gif, height);
        gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
        put16le(gif, 0), put16le(gif, 0), put16le(gif, 1), put16le(gif, 1);
        gif.insert(gif.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});
        return gif;
    };
    return {
        {"1x1 PNG whose data inflates to 512 MiB", "inflates.png", png_of(1, 1, 8, 0, zeros_zlib(512u << 20)),
         "its image data goes on past the 1 row of 1 pixel its header gives"},
        {"16-bit RGBA PNG of 4096x4096", "deep.png", png_of(4096, 4096, 16, 6, zero_rows(4096, 4096, 8)),
         "decoding this image of 4096x4096 pixels \\(16 bits a sample, 4 channels\\) needs about [0-9]+ MiB, "
         "more than the 240 MiB allowed"},
        {"16-bit RGBA PNG of 8192x8192", "huge.png", png_of(8192, 8192, 16, 6, zeros_zlib(1000)),
         "an image of 8192x8192 pixels is too large"},
        {"GIF of a 5000x5000 screen", "screen.gif", screen(5000, 5000),
         "decoding this image of 5000x5000 pixels \\(one frame\\) needs about [0-9]+ MiB"},
        {"35-byte GIF of an 8192x8192 screen", "huge.gif", screen(8192, 8192),
         "an image of 8192x8192 pixels is too large"},
    };
}

TEST(ConvertImages, DecompressionBombsAreRefusedBeforeDecoding) {
    test::TempDir dir;
    for (const Bomb& b : bombs()) {
        EXPECT_LT(b.bytes.size(), 600u << 10) << b.what;
        expect_refused({b.what, b.file, b.bytes, b.message}, dir);
    }
    // Its 8-bit twin, 16 megapixels, is converted.
    dir.write("rgba.png", png_of(4096, 4096, 8, 6, zero_rows(4096, 4096, 4)));
    Outcome made = convert_run({"picture", dir.file("rgba.png"), dir.file("OUT.PKQ")});
    EXPECT_EQ(made.status, 0) << made.err;
}

// The address sanitizer reserves terabytes of address space up front.
#if defined(__SANITIZE_ADDRESS__)
#define MODE13_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODE13_ADDRESS_SANITIZER 1
#endif
#endif

TEST(ConvertImages, TheConverterStaysWithinAboutThreeHundredMegabytes) {
#ifdef MODE13_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    // The program itself, in a shell limited to 400 MiB of address space:
    // a decoder that followed the data would run out of memory and say so
    // instead; a large image within the bounds is still converted.
    test::TempDir dir;
    const std::string limited = "ulimit -v 409600; exec " + std::string(MODE13_BIN_DIR) + "/mode13-convert picture ";
    for (const Bomb& b : bombs()) {
        SCOPED_TRACE(b.what);
        dir.write(b.file, b.bytes);
        std::string out;
        EXPECT_EQ(test::run_command(limited + dir.file(b.file) + " " + dir.file("OUT.PKQ"), &out), 1);
        EXPECT_TRUE(std::regex_search(out, std::regex(b.message))) << out;
    }
    dir.write("rgba.png", png_of(4096, 4096, 8, 6, zero_rows(4096, 4096, 4)));
    std::string out;
    EXPECT_EQ(test::run_command(limited + dir.file("rgba.png") + " " + dir.file("OUT.PKQ"), &out), 0) << out;
#endif
}

}  // namespace
