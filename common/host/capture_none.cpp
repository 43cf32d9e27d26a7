// Captures where there is no file system to keep them (the browser).
#include "capture.h"

std::string write_png(files::ReplacingFile& file, const Screen&, const RecordSize&, Look) {
    file.discard();
    return "screenshots are not available here";
}
std::string write_png(const std::string&, const Screen&, const RecordSize&, Look) {
    return "screenshots are not available here";
}

std::unique_ptr<Recorder> open_recorder(const std::string&, const RecordSettings&, std::string& error) {
    error = "recordings are not available here";
    return nullptr;
}
