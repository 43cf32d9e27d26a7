#include "capture.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <vector>

#include "host_core.h"

namespace {

// libpng's errors and warnings in the host's own messages: an error ends the
// encoding with its text as the reason, a warning is printed as ours.
struct PngState {
    std::vector<std::uint8_t> bytes;
    std::string error;
};

void png_failed(png_structp png, png_const_charp message) {
    static_cast<PngState*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp message) { host::warn(std::string("PNG: ") + message); }

void png_append(png_structp png, png_bytep data, png_size_t size) {
    auto& bytes = static_cast<PngState*>(png_get_io_ptr(png))->bytes;
    bytes.insert(bytes.end(), data, data + size);
}

void png_no_flush(png_structp) {}

// The PNG file's bytes, or empty with `error`.
std::vector<std::uint8_t> encode_png(const Screen& screen, std::string& error) {
    std::vector<std::uint8_t> pixels(frame_bytes);
    machine::visible_indices(screen, pixels.data());
    PngState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG: " + state.error;
        return {};
    }
    png_set_write_fn(png, &state, png_append, png_no_flush);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].red = machine::component_8bit(screen.palette[i][0]);
        colours[i].green = machine::component_8bit(screen.palette[i][1]);
        colours[i].blue = machine::component_8bit(screen.palette[i][2]);
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) png_write_row(png, pixels.data() + y * screen_width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::move(state.bytes);
}

// giflib writes through this into the recording's file.
int gif_output(GifFileType* gif, const GifByteType* data, int size) {
    auto* file = static_cast<files::ReplacingFile*>(gif->UserData);
    file->write(data, static_cast<std::size_t>(size));
    return file->failed() ? 0 : size;
}

}  // namespace

std::string write_png(files::ReplacingFile& file, const Screen& screen) {
    std::string error;
    std::vector<std::uint8_t> png = encode_png(screen, error);
    if (png.empty()) {
        file.discard();
        return error;
    }
    file.write(png.data(), png.size());
    return file.commit() ? std::string() : file.error();
}

std::string write_png(const std::string& path, const Screen& screen) {
    files::ReplacingFile file;
    if (!file.open(path)) return file.error();
    return write_png(file, screen);
}

std::unique_ptr<GifRecorder> GifRecorder::open(const std::string& path, int delay_centiseconds,
                                               std::string& error) {
    std::unique_ptr<GifRecorder> recorder(new GifRecorder);
    recorder->file = std::make_unique<files::ReplacingFile>();
    recorder->file_path = path;
    recorder->delay = delay_centiseconds < 2 ? 2 : delay_centiseconds;
    if (!recorder->file->open(path)) {
        error = recorder->file->error();
        return nullptr;
    }
    int status = 0;
    GifFileType* gif = EGifOpen(recorder->file.get(), gif_output, &status);
    if (!gif) {
        error = GifErrorString(status);
        return nullptr;
    }
    recorder->gif = gif;
    EGifSetGifVersion(gif, true);  // GIF89a: frame delays and looping
    ColorMapObject* global = GifMakeMapObject(256, nullptr);
    int result = EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, global);
    GifFreeMapObject(global);
    // Loop for ever (the NETSCAPE2.0 application extension).
    const unsigned char loop[3] = {1, 0, 0};
    if (result != GIF_ERROR) result = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    if (result != GIF_ERROR) result = EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    if (result != GIF_ERROR) result = EGifPutExtensionBlock(gif, 3, loop);
    if (result != GIF_ERROR) result = EGifPutExtensionTrailer(gif);
    if (result == GIF_ERROR) {
        recorder->gif_error = GifErrorString(gif->Error);
        error = recorder->error();
        return nullptr;
    }
    return recorder;
}

GifRecorder::~GifRecorder() {
    if (gif) {
        int status = 0;
        EGifCloseFile(gif, &status);
    }
    if (file) file->discard();
}

bool GifRecorder::failed() const { return !gif_error.empty() || file->failed(); }

std::string GifRecorder::error() const { return file->failed() ? file->error() : gif_error; }

void GifRecorder::add_frame(const Screen& screen) {
    if (!gif || failed()) return;
    std::vector<std::uint8_t> pixels(frame_bytes);
    machine::visible_indices(screen, pixels.data());

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    int result = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);

    ColorMapObject* colours = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        colours->Colors[i].Red = machine::component_8bit(screen.palette[i][0]);
        colours->Colors[i].Green = machine::component_8bit(screen.palette[i][1]);
        colours->Colors[i].Blue = machine::component_8bit(screen.palette[i][2]);
    }
    if (result != GIF_ERROR) result = EGifPutImageDesc(gif, 0, 0, screen_width, screen_height, false, colours);
    GifFreeMapObject(colours);
    for (int y = 0; y < screen_height && result != GIF_ERROR; ++y)
        result = EGifPutLine(gif, pixels.data() + y * screen_width, screen_width);
    if (result == GIF_ERROR && gif_error.empty()) gif_error = GifErrorString(gif->Error);
    ++frame_count;
}

std::string GifRecorder::finish() {
    if (!gif) return failed() ? error() : std::string();
    int status = 0;
    int result = EGifCloseFile(gif, &status);
    gif = nullptr;
    if (!failed() && result == GIF_ERROR) gif_error = GifErrorString(status);
    if (failed()) {
        file->discard();
        return error();
    }
    return file->commit() ? std::string() : file->error();
}
