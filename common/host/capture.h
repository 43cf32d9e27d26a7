// Screenshots (indexed PNG) and recordings (animated GIF) of the display.
// Both are written beside their target and put in place when whole.
#pragma once

#include <memory>
#include <string>

#include "files.h"
#include "machine.h"

// Writes the screen as a 320x200 8-bit indexed PNG with the palette scaled to
// 8 bits, into a file already open (which it commits) or to a path. Returns
// an empty string or the reason it failed.
std::string write_png(files::ReplacingFile& file, const Screen& screen);
std::string write_png(const std::string& path, const Screen& screen);

class GifRecorder {
public:
    // Opens the file; `error` says why when it returns nullptr.
    static std::unique_ptr<GifRecorder> open(const std::string& path, int delay_centiseconds,
                                             std::string& error);
    // Unfinished, the recording is discarded and the target left as it was.
    ~GifRecorder();
    void add_frame(const Screen& screen);
    // Writes the trailer and puts the file in place; returns an empty string
    // or the reason it failed.
    std::string finish();
    // A frame could not be written: error() says why; the rest is dropped.
    bool failed() const;
    std::string error() const;
    long frames() const { return frame_count; }
    const std::string& path() const { return file_path; }

private:
    GifRecorder() = default;
    struct GifFileType* gif = nullptr;
    std::unique_ptr<files::ReplacingFile> file;
    std::string file_path;
    std::string gif_error;
    int delay = 2;
    long frame_count = 0;
};
