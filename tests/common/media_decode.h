// Decoding recordings back for the tests: videos through libavformat and
// libavcodec as RGB frames (converted with the matrix and range the file
// says), GIFs as the pictures a player composes frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/recording.h"

namespace media {

struct Video {
    bool ok = false;
    std::string error;
    std::string codec;               // "h264", "vp9", "ffv1"
    int width = 0, height = 0;
    int sar_num = 0, sar_den = 0;
    int colour_space = 0, colour_range = 0, primaries = 0, transfer = 0;  // AVCOL_* values
    std::vector<double> starts;      // seconds, in presentation order
    double duration = 0;             // of the stream
    std::vector<std::vector<Rgb>> frames;  // only those asked for, else empty
};

// Decodes the file; keeps the RGB pictures of the frames whose presentation
// index is in `keep`.
Video read_video(const std::string& path, const std::vector<int>& keep = {});

struct GifFrame {
    int delay = 0;           // centiseconds
    int left = 0, top = 0, width = 0, height = 0;
    bool local_palette = false;
    bool transparency = false;
    std::vector<Rgb> picture;  // the whole screen after this frame
};
struct GifFile {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    int aspect_byte = 0;
    std::vector<GifFrame> frames;
    int played() const;  // centiseconds, the sum of the delays
};
GifFile read_gif(const std::string& path);

// The screen as it looks (scan-line height applied), at the recording's size.
std::vector<Rgb> expected_picture(const Screen& screen, const RecordSize& size);

// Each whole block of the picture averaged back to one screen pixel: red,
// green and blue 0..255 as doubles, 320x200 of them.
std::vector<std::array<double, 3>> block_means(const std::vector<Rgb>& picture, const RecordSize& size);

// The block means' mean absolute difference from `screen`'s colours.
double mean_block_difference(const std::vector<Rgb>& picture, const RecordSize& size,
                             const Screen& screen);

}  // namespace media
