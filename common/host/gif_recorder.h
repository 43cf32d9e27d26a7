// Animated GIF recordings on the recording timeline. A GIF delay is a whole
// number of 1/100 s and players stretch delays below 2/100 s, so frames that
// would start less than 2/100 s after the last kept one are dropped; the
// delays add up to the real duration and the last frame is always the last
// screen. One global palette while the DAC keeps the first frame's colours,
// a local one for frames that differ; each frame stores only the rectangle
// that changed, with unchanged pixels transparent where that is smaller.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "recording.h"

class GifRecording final : public Recorder {
public:
    static std::unique_ptr<Recorder> open(const std::string& path, const RecordSize& size,
                                          std::string& error);
    ~GifRecording() override;
    double add_frame(const Screen& screen, double start) override;
    std::string finish(double end) override;
    void discard() override;
    long frames() const override { return added; }
    long long bytes() const override { return written; }
    bool failed() const override { return !error.empty() || file.failed(); }

private:
    struct Picture {
        long long start = 0;  // centiseconds
        double seconds = 0;   // the exact start
        std::vector<std::uint8_t> indices;  // 320x200, as shown
        Palette palette{};
    };
    GifRecording() = default;
    void keep(Picture picture);
    void write(const Picture& picture, long long delay);
    void encode(const Picture& picture, int x0, int y0, int x1, int y1, int transparent,
                bool local, long long delay);
    void flush();

    RecordSize size;
    files::ReplacingFile file;
    struct GifFileType* gif = nullptr;
    std::vector<std::uint8_t> buffer;  // what giflib has written since the last flush
    std::deque<Picture> pending;       // kept, not yet written (their delays not known)
    std::unique_ptr<Picture> latest;   // the newest frame when it was dropped
    bool started = false;              // the screen descriptor is written
    std::array<Rgb, 256> global{};
    std::vector<Rgb> shown;            // what the GIF shows after the frames written
    std::vector<std::uint8_t> line;
    long added = 0;
    long long written = 0;
    std::string error;
    bool finished = false;

    static int output(struct GifFileType* gif, const unsigned char* data, int length);
};
