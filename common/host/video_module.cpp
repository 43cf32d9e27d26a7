// The video module's entry: the FFmpeg recorder of video_recorder.cpp.
#include "modules.h"
#include "video_recorder.h"

MODE13_MODULE_ENTRY Recorder* mode13_video_recorder(const std::string& path, const RecordSettings& settings,
                                                    std::string& error) {
    return VideoRecorder::open(path, settings, error).release();
}
