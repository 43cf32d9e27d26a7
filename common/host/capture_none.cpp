// Captures where there is no file system to keep them (the browser).
#include "capture.h"

std::string write_png(files::ReplacingFile& file, const Screen&) {
    file.discard();
    return "screenshots are not available here";
}
std::string write_png(const std::string&, const Screen&) { return "screenshots are not available here"; }

std::unique_ptr<GifRecorder> GifRecorder::open(const std::string&, int, std::string& error) {
    error = "recordings are not available here";
    return nullptr;
}

GifRecorder::~GifRecorder() = default;
void GifRecorder::add_frame(const Screen&) {}
std::string GifRecorder::finish() { return {}; }
bool GifRecorder::failed() const { return false; }
std::string GifRecorder::error() const { return {}; }
