// The host side of the modules (modules.h): each function loads its module
// the first time it is called and hands over to the module's entry.
#include "backend.h"
#include "capture.h"
#include "modules.h"
#include "video_recorder.h"

std::unique_ptr<Backend> make_window_backend(const HostOptions& options, std::string& why_not) {
    using Entry = Backend* (*)(const HostOptions&, std::string&);
    auto entry = reinterpret_cast<Entry>(modules::find("window", "mode13_window_backend", why_not));
    return std::unique_ptr<Backend>(entry ? entry(options, why_not) : nullptr);
}

std::unique_ptr<Recorder> VideoRecorder::open(const std::string& path, const RecordSettings& settings,
                                              std::string& error) {
    using Entry = Recorder* (*)(const std::string&, const RecordSettings&, std::string&);
    auto entry = reinterpret_cast<Entry>(modules::find("video", "mode13_video_recorder", error));
    return std::unique_ptr<Recorder>(entry ? entry(path, settings, error) : nullptr);
}

std::string write_png(files::ReplacingFile& file, const Screen& screen, const RecordSize& size, Look look) {
    using Entry = void (*)(files::ReplacingFile&, const Screen&, const RecordSize&, Look, std::string&);
    std::string error;
    auto entry = reinterpret_cast<Entry>(modules::find("pictures", "mode13_write_png_file", error));
    if (entry)
        entry(file, screen, size, look, error);
    else
        file.discard();
    return error;
}

std::string write_png(const std::string& path, const Screen& screen, const RecordSize& size, Look look) {
    using Entry = void (*)(const std::string&, const Screen&, const RecordSize&, Look, std::string&);
    std::string error;
    auto entry = reinterpret_cast<Entry>(modules::find("pictures", "mode13_write_png_path", error));
    if (entry) entry(path, screen, size, look, error);
    return error;
}

std::unique_ptr<Recorder> open_recorder(const std::string& path, const RecordSettings& settings,
                                        std::string& error) {
    using Entry = Recorder* (*)(const std::string&, const RecordSettings&, std::string&);
    auto entry = reinterpret_cast<Entry>(modules::find("pictures", "mode13_open_recorder", error));
    return std::unique_ptr<Recorder>(entry ? entry(path, settings, error) : nullptr);
}
