/*
 * Encodes the screen as PNG bytes in memory first, then writes them through a replacing file and
 * commits it.
 */
#include "capture.h"

std::string write_png(files::ReplacingFile& file, const Screen& screen, const RecordSize& size, Look look) {
    std::string error;
    std::vector<std::uint8_t> png = png_bytes(screen, size, look, error);
    // No bytes means encoding failed: nothing is written and the target stays untouched.
    if (png.empty()) {
        file.discard();
        return error;
    }
    file.write(png.data(), png.size());
    return file.commit() ? std::string() : file.error();
}

std::string write_png(const std::string& path, const Screen& screen, const RecordSize& size, Look look) {
    files::ReplacingFile file;
    if (!file.open(path)) return file.error();
    return write_png(file, screen, size, look);
}
