// The pictures module's entries: PNG screenshots (libpng) and the recorders
// opened by file name, GIF (giflib) among them, of capture.cpp.
#include "capture.h"
#include "modules.h"

MODE13_MODULE_ENTRY void mode13_write_png_file(files::ReplacingFile& file, const Screen& screen,
                                               const RecordSize& size, Look look, std::string& error) {
    error = write_png(file, screen, size, look);
}

MODE13_MODULE_ENTRY void mode13_write_png_path(const std::string& path, const Screen& screen,
                                               const RecordSize& size, Look look, std::string& error) {
    error = write_png(path, screen, size, look);
}

MODE13_MODULE_ENTRY Recorder* mode13_open_recorder(const std::string& path, const RecordSettings& settings,
                                                   std::string& error) {
    return open_recorder(path, settings, error).release();
}
