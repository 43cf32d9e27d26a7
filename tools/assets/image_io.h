// Reading users' images (PNG, JPEG, BMP, GIF through stb_image), scaling
// them, and writing PNGs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_io {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row-major
};

// Inputs larger than this are refused before they are read.
constexpr std::size_t max_input_bytes = 64u << 20;

// What decoding one image may hold at once: the decoder's buffers and the
// pixels it gives. Beside the file's bytes, about 300 MB at most.
constexpr std::size_t max_decode_bytes = 240u << 20;

// The whole file; false with `error` when it cannot be read, is no regular
// file (a FIFO or a device is refused without reading from it), or is larger
// than max_input_bytes.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// The size an image file's bytes announce, without decoding it. False with
// `error` when they are no image of a supported kind.
bool dimensions(const std::vector<std::uint8_t>& bytes, int& width, int& height, std::string& error);

// Decodes an image file's bytes (PNG, JPEG, BMP, GIF: its first frame).
// Transparent pixels are blended over black. False with `error` when the
// bytes are no image of a supported kind, one too large or too costly to
// decode (max_decode_bytes), or one whose image data is cut short or goes
// on past what its header gives.
bool decode(const std::vector<std::uint8_t>& bytes, Image& image, std::string& error);

// Scaled to width x height. With crop, the middle part of the image that has
// the target's aspect is used; otherwise the image is stretched.
Image fit(const Image& image, int width, int height, bool crop);

// Grey level 0..255 of each pixel (Rec. 601 weights).
std::vector<std::uint8_t> luminance(const Image& image);

// Writes the file beside its target and renames it into place, so that no
// reader sees half a file. False with `error` when it cannot be written.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// channels 1 (grey) or 3 (RGB). False with `error` when the file cannot be written.
bool write_png(const std::string& path, int width, int height, int channels,
               const std::vector<std::uint8_t>& pixels, std::string& error);

}  // namespace image_io
