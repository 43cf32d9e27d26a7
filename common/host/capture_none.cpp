// Captures where there is no file system to keep them (the browser).
#include "capture.h"

std::vector<std::uint8_t> png_bytes(const Screen&, const RecordSize&, Look, std::string& error) {
    error = "screenshots are not available here";
    return {};
}

std::unique_ptr<Recorder> open_recorder(const std::string&, const RecordSettings&, std::string& error) {
    error = "recordings are not available here";
    return nullptr;
}
