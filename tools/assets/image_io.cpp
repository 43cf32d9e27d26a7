#include "image_io.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/files.h"
#include "image_checks.h"
#include "stb_limits.h"

namespace image_io {

namespace {

// Larger images are refused before decoding: 16384 on a side, 32
// megapixels. The converter then holds an image two or three times over
// (the globe's sea beside it), 3 bytes a pixel.
constexpr int max_side = 16384;
constexpr long max_pixels = 32L << 20;

std::string mib_text(std::size_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// The JPEG decoder of the stb_image release that Debian ships builds each
// Huffman table without checking its code count, and writes past the table
// for more than 256 codes (a corrupt file). Such tables are refused here,
// before the decoder sees them, by walking the file's marker segments.
bool jpeg_tables_sound(const std::vector<std::uint8_t>& b, std::size_t at) {
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            ++at;  // entropy-coded data of a scan
            continue;
        }
        int marker = b[at + 1];
        if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += marker == 0xFF ? 1 : 2;  // fill byte, stuffed byte, restart or standalone marker
            continue;
        }
        if (marker == 0xD9) break;  // end of image
        std::size_t length = b[at + 2] << 8 | b[at + 3];
        if (marker == 0xC4) {
            // As the decoder reads it: tables follow one another for the
            // segment's length, whatever that length says; bytes past the
            // end of the file read as 0.
            auto byte = [&](std::size_t i) { return i < b.size() ? b[i] : 0; };
            long left = static_cast<long>(length) - 2;
            for (std::size_t t = at + 4; left > 0;) {
                std::size_t codes = 0;
                for (int i = 1; i <= 16; ++i) codes += byte(t + i);
                if (codes > 256) return false;
                t += 17 + codes;
                left -= static_cast<long>(17 + codes);
            }
            if (left != 0) return true;  // the decoder stops at this segment
        }
        at += 2 + length;
    }
    return true;
}

// The format the file's first bytes announce, or null.
const char* announced_format(const std::vector<std::uint8_t>& b, bool jpeg) {
    auto starts = [&](std::string_view magic) {
        return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin(),
                                                      [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
    };
    if (jpeg) return "JPEG";
    if (starts("\x89PNG\r\n\x1a\n")) return "PNG";
    if (starts("GIF87a") || starts("GIF89a")) return "GIF";
    if (starts("BM")) return "BMP";
    return nullptr;
}

}  // namespace

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    files::ReadResult read = files::read_regular(path, max_input_bytes, files::Larger::refuse, bytes);
    if (!read.ok) error = read.error;
    return read.ok;
}

namespace {

// The size and channels of the image the header announces; BMP's
// top-down rows (a negative height) count as its height.
bool header_of(const std::vector<std::uint8_t>& bytes, int& width, int& height, int& channels,
               std::string& error) {
    if (bytes.empty()) {
        error = "empty file";
        return false;
    }
    if (bytes.size() > max_input_bytes) {
        error = "larger than the limit of " + files::size_text(max_input_bytes);
        return false;
    }
    // A JPEG as the decoder recognises it: fill bytes (0xFF), then the
    // start-of-image marker.
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] == 0xFF) ++start;
    bool jpeg = start > 0 && start < bytes.size() && bytes[start] == 0xD8;
    if (jpeg && !jpeg_tables_sound(bytes, start + 1)) {
        error = "cannot decode the image: corrupt JPEG (bad Huffman table)";
        return false;
    }
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels)) {
        const char* format = announced_format(bytes, jpeg);
        error = format ? std::string("a damaged ") + format + " image (its header cannot be read)"
                       : std::string("not a PNG, JPEG, BMP or GIF image");
        return false;
    }
    const char* format = announced_format(bytes, jpeg);
    if (height < 0 && height != INT_MIN && format && std::string_view(format) == "BMP") height = -height;
    return true;
}

}  // namespace

bool dimensions(const std::vector<std::uint8_t>& bytes, int& width, int& height, std::string& error) {
    int channels = 0;
    return header_of(bytes, width, height, channels, error);
}

bool decode(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error) {
    int w = 0, h = 0, channels = 0;
    if (!header_of(bytes, w, h, channels, error)) return false;
    std::string size = std::to_string(w) + "x" + std::to_string(h) + " pixels";
    if (w < 0 || h < 0) {
        error = "a broken header: it gives the image a negative size (" + size + ")";
        return false;
    }
    if (w == 0 || h == 0) {
        error = "an empty image (" + size + ")";
        return false;
    }
    if (w > max_side || h > max_side || static_cast<long>(w) * h > max_pixels) {
        error = "an image of " + size + " is too large (at most " + std::to_string(max_side) +
                " on a side and " + std::to_string(max_pixels >> 20) + " megapixels)";
        return false;
    }
    // What decoding takes, from the header, before anything is decoded; the
    // decoder is then held to it, whatever the data asks for.
    // A JPEG has no alpha; any other may (a PNG's transparent colour is not
    // among the channels its header announces).
    const bool jpeg = bytes[0] == 0xFF;
    const int wanted = jpeg ? 3 : 4;
    const std::size_t pixel_count = static_cast<std::size_t>(w) * h;
    const std::size_t decoder_room = max_decode_bytes - pixel_count * 3;
    image_checks::Cost cost = image_checks::decoding_cost(bytes, w, h, wanted);
    auto too_much = [&](const std::string& needs) {
        error = "decoding this image of " + size + (cost.what.empty() ? "" : " (" + cost.what + ")") +
                " needs " + needs + ", more than the " + mib_text(max_decode_bytes) + " allowed";
        return false;
    };
    if (cost.bytes > decoder_room) return too_much("about " + mib_text(cost.bytes + pixel_count * 3));
    std::string damage = image_checks::damage(bytes);
    if (!damage.empty()) {
        error = damage;
        return false;
    }
    stb_limits::Budget budget(decoder_room);
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, wanted),
        stbi_image_free);
    if (!pixels) {
        if (budget.exceeded()) return too_much("more memory");
        // The decoder's reason, where it gives one.
        const char* reason = stbi_failure_reason();
        const char* format = announced_format(bytes, jpeg);
        error = std::string("cannot decode the ") + (format ? format : "") + (format ? " " : "") + "image" +
                (reason && *reason ? std::string(": ") + reason : std::string());
        return false;
    }
    image.width = w;
    image.height = h;
    image.rgb.resize(pixel_count * 3);
    const stbi_uc* from = pixels.get();
    if (wanted == 3) {
        std::copy_n(from, image.rgb.size(), image.rgb.begin());
        return true;
    }
    // Transparent pixels over black.
    for (std::size_t i = 0; i < pixel_count; ++i) {
        unsigned alpha = from[4 * i + 3];
        for (int c = 0; c < 3; ++c)
            image.rgb[3 * i + c] = static_cast<std::uint8_t>((from[4 * i + c] * alpha + 127) / 255);
    }
    return true;
}

Image fit(const Image& image, int width, int height, bool crop) {
    int x0 = 0, y0 = 0, w = image.width, h = image.height;
    if (crop) {
        // Keep the middle part with the target's aspect ratio.
        if (static_cast<long>(w) * height > static_cast<long>(h) * width) {
            int cw = std::max(1, static_cast<int>(static_cast<long>(h) * width / height));
            x0 = (w - cw) / 2;
            w = cw;
        } else {
            int ch = std::max(1, static_cast<int>(static_cast<long>(w) * height / width));
            y0 = (h - ch) / 2;
            h = ch;
        }
    }
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    const int stride = image.width * 3;
    if (w == width && h == height) {  // already the right size: the pixels unchanged
        for (int y = 0; y < height; ++y)
            std::copy_n(image.rgb.begin() + static_cast<std::ptrdiff_t>(y0 + y) * stride + x0 * 3,
                        width * 3, out.rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3);
        return out;
    }
    stbir_resize_uint8(image.rgb.data() + static_cast<std::size_t>(y0) * stride + x0 * 3, w, h,
                       stride, out.rgb.data(), width, height, 0, 3);
    return out;
}

std::vector<std::uint8_t> luminance(const Image& image) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(
            (299 * image.rgb[3 * i] + 587 * image.rgb[3 * i + 1] + 114 * image.rgb[3 * i + 2] + 500) /
            1000);
    return grey;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    return files::write_whole(path, bytes, error);
}

bool write_png(const std::string& path, int width, int height, int channels,
               const std::vector<std::uint8_t>& pixels, std::string& error) {
    std::vector<std::uint8_t> png;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<const std::uint8_t*>(data);
        static_cast<std::vector<std::uint8_t>*>(context)->insert(
            static_cast<std::vector<std::uint8_t>*>(context)->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, channels, pixels.data(),
                                width * channels)) {
        error = "cannot encode the PNG";
        return false;
    }
    return write_file(path, png, error);
}

}  // namespace image_io
