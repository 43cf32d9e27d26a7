// Video recordings through FFmpeg's libraries: H.264 in MP4, VP9 in WebM,
// lossless FFV1 (the palette's exact RGB) in Matroska. Frames are converted
// and encoded on a worker thread behind a bounded queue; a full queue makes
// the caller wait, so no frame is ever dropped.
#pragma once

#include <memory>
#include <string>

#include "recording.h"

class VideoRecorder final : public Recorder {
public:
    static std::unique_ptr<Recorder> open(const std::string& path, const RecordSettings& settings,
                                          std::string& error);
    ~VideoRecorder() override;
    double add_frame(const Screen& screen, double start) override;
    std::string finish(double end) override;
    void discard() override;
    long frames() const override;
    long long bytes() const override;
    bool failed() const override;

    struct State;

private:
    explicit VideoRecorder(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

// How many frames wait for the encoder at most.
constexpr int video_queue_frames = 8;
