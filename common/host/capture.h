// Screenshots (indexed PNG) and recordings (animated GIF) of the display.
#pragma once

#include <memory>
#include <string>

#include "machine.h"

// Writes the screen as a 320x200 8-bit indexed PNG with the palette scaled to
// 8 bits. Returns an empty string or the reason it failed.
std::string write_png(const std::string& path, const Screen& screen);

class GifRecorder {
public:
    // Opens the file; `error` says why when it returns nullptr.
    static std::unique_ptr<GifRecorder> open(const std::string& path, int delay_centiseconds,
                                             std::string& error);
    ~GifRecorder();
    void add_frame(const Screen& screen);
    // Writes the trailer; returns an empty string or the reason it failed.
    std::string finish();
    long frames() const { return frame_count; }
    const std::string& path() const { return file_path; }

private:
    GifRecorder() = default;
    struct GifFileType* gif = nullptr;
    std::string file_path;
    int delay = 2;
    long frame_count = 0;
};
