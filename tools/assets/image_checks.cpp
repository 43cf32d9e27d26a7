#include "image_checks.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "stb_limits.h"

namespace image_checks {

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Format { other, png, jpeg, gif, bmp };

bool starts(const Bytes& b, std::string_view magic) {
    return b.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), b.begin(),
                      [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

// Where a JPEG's start marker is, after the fill bytes the decoder skips; 0
// for no JPEG.
std::size_t jpeg_start(const Bytes& b) {
    std::size_t at = 0;
    while (at < b.size() && b[at] == 0xFF) ++at;
    return at > 0 && at < b.size() && b[at] == 0xD8 ? at + 1 : 0;
}

Format format_of(const Bytes& b) {
    if (starts(b, "\x89PNG\r\n\x1a\n")) return Format::png;
    if (starts(b, "GIF87a") || starts(b, "GIF89a")) return Format::gif;
    if (starts(b, "BM")) return Format::bmp;
    if (jpeg_start(b)) return Format::jpeg;
    return Format::other;
}

std::uint32_t big32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
unsigned little16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::int32_t little32(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 |
                                     static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::string rows_text(long row, long rows) {
    return "the image data ends at row " + std::to_string(row) + " of " + std::to_string(rows);
}

// ---- PNG

struct Png {
    bool header = false;  // an IHDR was read
    long width = 0, height = 0;
    int depth = 0, channels = 0;
    bool interlaced = false;
    Bytes data;  // the IDAT chunks' contents, joined
};

Png read_png(const Bytes& b) {
    Png png;
    for (std::size_t at = 8; at + 8 <= b.size();) {
        std::size_t length = big32(b, at);
        std::string_view type(reinterpret_cast<const char*>(&b[at + 4]), 4);
        std::size_t begin = at + 8, end = std::min(b.size(), begin + std::min(length, b.size()));
        if (type == "IHDR" && end - begin >= 13) {
            png.header = true;
            png.width = big32(b, begin);
            png.height = big32(b, begin + 4);
            png.depth = b[begin + 8];
            const int channels_of_type[7] = {1, 0, 3, 1, 2, 0, 4};
            png.channels = b[begin + 9] < 7 ? channels_of_type[b[begin + 9]] : 0;
            png.interlaced = b[begin + 12] == 1;
        } else if (type == "IDAT") {
            png.data.insert(png.data.end(), b.begin() + static_cast<std::ptrdiff_t>(begin),
                            b.begin() + static_cast<std::ptrdiff_t>(end));
        } else if (type == "IEND") {
            break;
        } else if (type == "CgBI") {
            return {};  // Apple's variant, raw deflate data: left to the decoder
        }
        if (length > b.size()) break;
        at = begin + length + 4;  // and the CRC
    }
    return png;
}

bool png_known(const Png& p) {
    return p.header && p.channels > 0 && p.width > 0 && p.height > 0 &&
           (p.depth == 1 || p.depth == 2 || p.depth == 4 || p.depth == 8 || p.depth == 16);
}

// The rows of each pass the inflated data holds: a filter byte and the row's
// bytes. One pass, or the seven of an interlaced image.
struct Pass {
    long rows;
    std::size_t row_bytes;  // with its filter byte
};

std::vector<Pass> png_passes(const Png& p) {
    auto pass = [&](long width, long height) {
        std::size_t bits = static_cast<std::size_t>(width) * p.channels * p.depth;
        return Pass{width > 0 ? height : 0, 1 + (bits + 7) / 8};
    };
    if (!p.interlaced) return {pass(p.width, p.height)};
    const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<Pass> passes;
    for (int i = 0; i < 7; ++i)
        passes.push_back(pass((p.width - x0[i] + dx[i] - 1) / dx[i], (p.height - y0[i] + dy[i] - 1) / dy[i]));
    return passes;
}

std::size_t png_raw_bytes(const Png& p) {
    std::size_t total = 0;
    for (const Pass& pass : png_passes(p)) total += static_cast<std::size_t>(pass.rows) * pass.row_bytes;
    return total;
}

std::string png_damage(const Bytes& file) {
    Png png = read_png(file);
    if (!png_known(png)) return "";  // the decoder says what is wrong
    std::size_t raw = png_raw_bytes(png);
    Bytes inflated(raw);
    stb_limits::Inflated got = stb_limits::inflate(png.data.data(), png.data.size(), inflated.data(), raw);
    std::string rows = std::to_string(png.height) + (png.height == 1 ? " row" : " rows");
    if (got.overflow)
        return "its image data goes on past the " + rows + " of " + std::to_string(png.width) +
               (png.width == 1 ? " pixel" : " pixels") + " its header gives (refused, not inflated further)";
    if (got.complete && got.size == raw) return "";
    std::vector<Pass> passes = png_passes(png);
    std::size_t left = got.size;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        std::size_t bytes = static_cast<std::size_t>(passes[i].rows) * passes[i].row_bytes;
        if (left < bytes) {
            if (!png.interlaced) return rows_text(static_cast<long>(left / passes[i].row_bytes), png.height);
            return "the image data ends in pass " + std::to_string(i + 1) + " of the 7 of its interlaced rows";
        }
        left -= bytes;
    }
    return "";
}

Cost png_cost(const Bytes& file, long pixels, int channels) {
    Png png = read_png(file);
    if (!png_known(png)) return {};
    std::size_t sample = png.depth == 16 ? 2 : 1;
    // The data gathered (its buffer grows by doubling), then inflated, then
    // the pixels at the file's channels, then at those asked for, then at 8
    // bits; each step holds the one before it.
    std::size_t data = 2 * png.data.size(), raw = png_raw_bytes(png);
    std::size_t own = static_cast<std::size_t>(pixels) * png.channels * sample;
    std::size_t asked = static_cast<std::size_t>(pixels) * channels * sample;
    std::size_t peak = std::max({data + raw, raw + own, own + asked, sample == 2 ? asked + asked / 2 : 0});
    return {peak, std::to_string(png.depth) + (png.depth == 1 ? " bit" : " bits") + " a sample, " +
                      std::to_string(png.channels) + (png.channels == 1 ? " channel" : " channels")};
}

// ---- GIF

struct Gif {
    bool found = false;  // an image descriptor
    long width = 0, height = 0;
    bool interlaced = false;
    int min_code_size = 0;
    std::size_t data = 0;  // where its first data sub-block starts
};

// Skips sub-blocks from `at`; the position after the terminator, or past the end.
std::size_t skip_blocks(const Bytes& b, std::size_t at) {
    while (at < b.size() && b[at] != 0) at += 1 + b[at];
    return at + 1;
}

Gif first_gif_image(const Bytes& b) {
    Gif gif;
    if (b.size() < 13) return gif;
    std::size_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    while (at < b.size()) {
        if (b[at] == 0x21) {
            at = skip_blocks(b, at + 2);
        } else if (b[at] == 0x2C) {
            if (at + 10 > b.size()) return gif;
            gif.found = true;
            gif.width = little16(b, at + 5);
            gif.height = little16(b, at + 7);
            int flags = b[at + 9];
            gif.interlaced = flags & 0x40;
            at += 10;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            gif.min_code_size = at < b.size() ? b[at] : 0;
            gif.data = at + 1;
            return gif;
        } else {
            return gif;  // the trailer, or bytes the decoder refuses
        }
    }
    return gif;
}

// The pixels the image's LZW data gives, up to `wanted`. The codes are only
// counted, not turned into colours: each code stands for a string one longer
// than the code it extends.
long gif_pixels(const Bytes& b, const Gif& gif, long wanted) {
    const int clear = 1 << gif.min_code_size, end = clear + 1;
    std::vector<int> length(4096, 1);
    int size = gif.min_code_size + 1, next = clear + 2, previous = -1;
    unsigned bits = 0;
    int held = 0;
    long pixels = 0;
    std::size_t at = gif.data, block_end = at;
    while (pixels < wanted) {
        while (held < size) {
            if (at == block_end) {
                if (at >= b.size() || b[at] == 0) return pixels;  // the data ends
                block_end = at + 1 + b[at];
                ++at;
            }
            if (at >= b.size()) return pixels;
            bits |= static_cast<unsigned>(b[at++]) << held;
            held += 8;
        }
        int code = static_cast<int>(bits & ((1u << size) - 1));
        bits >>= size;
        held -= size;
        if (code == clear) {
            size = gif.min_code_size + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return pixels;
        if (code > next || (code == next && previous < 0)) return wanted;  // the decoder refuses it
        int made = code < next ? length[code] : length[previous] + 1;
        if (previous >= 0 && next < 4096) {
            length[next] = length[previous] + 1;
            if (++next == 1 << size && size < 12) ++size;
        }
        pixels += made;
        previous = code;
    }
    return pixels;
}

std::string gif_damage(const Bytes& file) {
    Gif gif = first_gif_image(file);
    if (!gif.found) return file.size() > 13 && file.back() == 0x3B ? "" : "the file ends before its image";
    if (gif.width == 0 || gif.height == 0 || gif.min_code_size < 1 || gif.min_code_size > 11) return "";
    long wanted = gif.width * gif.height;
    long pixels = gif_pixels(file, gif, wanted);
    if (pixels >= wanted) return "";
    return rows_text(pixels / gif.width, gif.height) + (gif.interlaced ? " (of its interlaced rows)" : "");
}

// ---- BMP

std::string bmp_damage(const Bytes& b) {
    if (b.size() < 30) return "";
    std::size_t offset = static_cast<std::uint32_t>(little32(b, 10));
    unsigned header = static_cast<std::uint32_t>(little32(b, 14));
    long width, height;
    int bits, compression = 0;
    if (header == 12) {
        width = little16(b, 18), height = little16(b, 20), bits = static_cast<int>(little16(b, 24));
    } else {
        if (b.size() < 34) return "";
        width = little32(b, 18), height = std::labs(static_cast<long>(little32(b, 22)));
        bits = static_cast<int>(little16(b, 28)), compression = little32(b, 30);
    }
    // Only rows of a known size: the decoder refuses compressed ones.
    if (width <= 0 || height <= 0 || (compression != 0 && compression != 3)) return "";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return "";
    std::size_t row = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::size_t last = (static_cast<std::size_t>(width) * bits + 7) / 8;  // its padding need not be there
    std::size_t there = b.size() > offset ? b.size() - offset : 0;
    long rows = there >= static_cast<std::size_t>(height - 1) * row + last ? height
                                                                            : static_cast<long>(there / row);
    return rows < height ? rows_text(rows, height) : "";
}

// ---- JPEG

struct Jpeg {
    bool progressive = false;
    int components = 0;
    bool complete = false;  // the end-of-image marker follows the data
};

Jpeg read_jpeg(const Bytes& b) {
    Jpeg jpeg;
    std::size_t at = jpeg_start(b);
    while (at + 2 <= b.size()) {
        if (b[at] != 0xFF) {
            ++at;  // a scan's entropy-coded data
            continue;
        }
        int marker = b[at + 1];
        if (marker == 0xFF) {
            ++at;  // a fill byte
            continue;
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;  // a stuffed byte or a restart marker, in a scan
            continue;
        }
        if (marker == 0xD9) {
            jpeg.complete = true;
            break;
        }
        if (at + 4 > b.size()) break;
        std::size_t length = b[at + 2] << 8 | b[at + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg.progressive = marker == 0xC2;
            if (at + 10 <= b.size()) jpeg.components = b[at + 9];
        }
        at += 2 + length;
    }
    return jpeg;
}

}  // namespace

Cost decoding_cost(const std::vector<std::uint8_t>& file, int width, int height, int channels) {
    long pixels = static_cast<long>(width) * height;
    auto per_pixel = [&](std::size_t bytes, std::string what) {
        return Cost{static_cast<std::size_t>(pixels) * bytes, std::move(what)};
    };
    switch (format_of(file)) {
    case Format::png:
        return png_cost(file, pixels, channels);
    case Format::jpeg: {
        // Each component at full size, its coefficients too when the
        // image comes in several scans, and the pixels asked for.
        Jpeg jpeg = read_jpeg(file);
        int components = std::clamp(jpeg.components, 1, 4);
        return per_pixel(components * (jpeg.progressive ? 3 : 1) + channels,
                         jpeg.progressive ? "progressive" : "baseline");
    }
    case Format::gif:
        // The screen three times over: the frame, its background and which
        // pixels the frame set. Only the first frame is decoded.
        return per_pixel(9, "one frame");
    case Format::bmp:
        return per_pixel(channels, "");
    case Format::other:
        break;
    }
    return {};
}

std::string damage(const std::vector<std::uint8_t>& file) {
    switch (format_of(file)) {
    case Format::png:
        return png_damage(file);
    case Format::gif:
        return gif_damage(file);
    case Format::bmp:
        return bmp_damage(file);
    case Format::jpeg:
        return read_jpeg(file).complete
                   ? ""
                   : "the image data ends early: the file stops before the end of its last scan";
    case Format::other:
        break;
    }
    return "";
}

}  // namespace image_checks
