/*
 * Turns a screen into a complete PNG in memory. The pixels are prepared first, as RGB drawn by the
 * look or as palette indices in whole blocks, and then given to libpng row by row. libpng's
 * callbacks share one PngState, which collects the output and the error text. A libpng error jumps
 * back into encode_png, which frees libpng's structures and returns no bytes.
 */
#include "png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "module_calls.h"

namespace {

// libpng's errors and warnings in the host's own messages: an error ends the
// encoding with its text as the reason, a warning is printed as ours.
struct PngState {
    std::vector<std::uint8_t> bytes;
    std::string error;
};

// libpng requires that its error handler does not return, so the message is stored first and
// control then jumps to the setjmp in encode_png.
void png_failed(png_structp png, png_const_charp message) {
    static_cast<PngState*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp message) { module_calls::warn(std::string("PNG: ") + message); }

void png_append(png_structp png, png_bytep data, png_size_t size) {
    auto& bytes = static_cast<PngState*>(png_get_io_ptr(png))->bytes;
    bytes.insert(bytes.end(), data, data + size);
}

// There is nothing to flush in memory, but a null callback would make libpng use its stdio flush
// and take the io pointer for a FILE.
void png_no_flush(png_structp) {}

}  // namespace

std::vector<std::uint8_t> encode_png(const Screen& screen, const RecordSize& size, Look look, std::string& error) {
    const bool drawn = drawn_recording(size, look);
    std::vector<std::uint8_t> pixels;
    if (drawn) {
        looks::Image visible, picture;
        looks::visible_rgb(screen, visible);
        recorded_picture(visible, size, look, picture);
        pixels = std::move(picture.rgb);
    } else {
        pixels.resize(static_cast<std::size_t>(size.width) * size.height);
        scaled_indices(screen, size, pixels.data());
    }
    // At 1600x1200 a row is 1600 bytes as indices, or 4800 as RGB with the crt look.
    const std::size_t row_bytes = static_cast<std::size_t>(size.width) * (drawn ? 3 : 1);
    PngState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return {};
    }
    // Everything that needs freeing after a jump (pixels, state, png, info) is created before this
    // point. Objects with destructors created below it would be skipped by longjmp.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG: " + state.error;
        return {};
    }
    png_set_write_fn(png, &state, png_append, png_no_flush);
    png_set_IHDR(png, info, size.width, size.height, 8, drawn ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!drawn) {
        // The palette must be set before png_write_info, which writes it ahead of the pixels. All
        // 256 entries go in, so every index byte has a colour.
        const std::array<Rgb, 256> rgb = palette_rgb(screen.palette);
        png_color colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = {rgb[i].r, rgb[i].g, rgb[i].b};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < size.height; ++y) png_write_row(png, pixels.data() + y * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A member is not moved implicitly on return; without std::move the whole file would be
    // copied.
    return std::move(state.bytes);
}
