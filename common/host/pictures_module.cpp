// The pictures module's entries: PNG screenshots (libpng) and GIF
// recordings (giflib).
#include "gif_recorder.h"
#include "modules.h"
#include "png_encoder.h"

// Fills `bytes` with the PNG, or leaves it empty with the reason in `error`; whatever the caller
// had in it is replaced.
MODE13_MODULE_ENTRY void mode13_encode_png(const Screen& screen, const RecordSize& size, Look look,
                                           std::vector<std::uint8_t>& bytes, std::string& error) {
    bytes = encode_png(screen, size, look, error);
}

MODE13_MODULE_ENTRY Recorder* mode13_gif_recorder(const std::string& path, const RecordSettings& settings,
                                                  std::string& error) {
    // release() hands ownership to the caller, which must delete the recorder; a null result
    // passes through unchanged.
    return GifRecording::open(path, settings.size, error).release();
}
