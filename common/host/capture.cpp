#include "capture.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

std::string write_png(const std::string& path, const Screen& screen) {
    std::vector<std::uint8_t> pixels(frame_bytes);
    machine::visible_indices(screen, pixels.data());

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "could not write the PNG data";
    }
    png_init_io(png, file);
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
    if (std::fclose(file) != 0) return std::strerror(errno);
    return {};
}

std::unique_ptr<GifRecorder> GifRecorder::open(const std::string& path, int delay_centiseconds,
                                               std::string& error) {
    // giflib would create the file with mode 0600; open it ourselves so the
    // recording gets the user's usual permissions (0666 less the umask).
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    int status = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &status);
    if (!gif) {
        ::close(fd);
        error = GifErrorString(status);
        return nullptr;
    }
    EGifSetGifVersion(gif, true);  // GIF89a: frame delays and looping
    ColorMapObject* global = GifMakeMapObject(256, nullptr);
    if (EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, global) == GIF_ERROR) {
        error = GifErrorString(gif->Error);
        GifFreeMapObject(global);
        EGifCloseFile(gif, &status);
        return nullptr;
    }
    GifFreeMapObject(global);
    // Loop for ever (the NETSCAPE2.0 application extension).
    const unsigned char loop[3] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);

    std::unique_ptr<GifRecorder> recorder(new GifRecorder);
    recorder->gif = gif;
    recorder->file_path = path;
    recorder->delay = delay_centiseconds < 2 ? 2 : delay_centiseconds;
    return recorder;
}

GifRecorder::~GifRecorder() { finish(); }

void GifRecorder::add_frame(const Screen& screen) {
    if (!gif) return;
    std::vector<std::uint8_t> pixels(frame_bytes);
    machine::visible_indices(screen, pixels.data());

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);

    ColorMapObject* colours = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        colours->Colors[i].Red = machine::component_8bit(screen.palette[i][0]);
        colours->Colors[i].Green = machine::component_8bit(screen.palette[i][1]);
        colours->Colors[i].Blue = machine::component_8bit(screen.palette[i][2]);
    }
    EGifPutImageDesc(gif, 0, 0, screen_width, screen_height, false, colours);
    GifFreeMapObject(colours);
    for (int y = 0; y < screen_height; ++y)
        EGifPutLine(gif, pixels.data() + y * screen_width, screen_width);
    ++frame_count;
}

std::string GifRecorder::finish() {
    if (!gif) return {};
    int status = 0;
    int result = EGifCloseFile(gif, &status);
    gif = nullptr;
    if (result == GIF_ERROR) return GifErrorString(status);
    return {};
}
