// The host side of the modules (modules.h): each function loads its module
// the first time it is called and hands over to the module's entry.
#include "backend.h"
#include "capture.h"
#include "modules.h"

std::unique_ptr<Backend> make_window_backend(const HostOptions& options, std::string& why_not) {
    using Entry = Backend* (*)(const HostOptions&, std::string&);
    // find returns an untyped address, so Entry has to repeat the signature of the module's extern
    // "C" function exactly; neither the compiler nor the linker checks this cast. A failed find
    // has already put its reason into why_not.
    auto entry = reinterpret_cast<Entry>(modules::find("window", "mode13_window_backend", why_not));
    // The entry hands over a raw pointer, and this unique_ptr becomes its owner. A null pointer
    // means either that the module did not load or that the entry returned none.
    return std::unique_ptr<Backend>(entry ? entry(options, why_not) : nullptr);
}

std::vector<std::uint8_t> png_bytes(const Screen& screen, const RecordSize& size, Look look, std::string& error) {
    using Entry = void (*)(const Screen&, const RecordSize&, Look, std::vector<std::uint8_t>&, std::string&);
    std::vector<std::uint8_t> bytes;
    auto entry = reinterpret_cast<Entry>(modules::find("pictures", "mode13_encode_png", error));
    if (entry) entry(screen, size, look, bytes, error);
    return bytes;
}

// GIFs from the pictures module, videos from the video module.
std::unique_ptr<Recorder> open_recorder(const std::string& path, const RecordSettings& settings,
                                        std::string& error) {
    using Entry = Recorder* (*)(const std::string&, const RecordSettings&, std::string&);
    const bool gif = settings.format == RecordFormat::gif;
    auto entry = reinterpret_cast<Entry>(gif ? modules::find("pictures", "mode13_gif_recorder", error)
                                             : modules::find("video", "mode13_video_recorder", error));
    return std::unique_ptr<Recorder>(entry ? entry(path, settings, error) : nullptr);
}
