// libFuzzer target: the converter's input path. The first byte picks one of
// the eleven data files; the rest is taken both as a user's image to convert
// into that file and as that data file to show as a PNG.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert.h"
#include "image_io.h"
#include "layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& all = layouts::all();
    const layouts::Layout& layout = all[data[0] % all.size()];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    // A few header bytes can announce an image of 16384x16384 pixels, which
    // the converter accepts but which takes seconds to decode; the fuzzer
    // learns nothing from size, so such inputs are passed over.
    int w = 0, h = 0;
    std::string error, note;
    if (image_io::dimensions(bytes, w, h, error) && static_cast<long>(w) * h > (1L << 20)) return 0;

    std::vector<std::uint8_t> file;
    auto fit = static_cast<convert::Fit>((data[0] / all.size()) % 3);
    if (convert::make_file(layout, bytes, fit, file, error) && file.size() != layout.file_size)
        std::abort();

    convert::Rendering picture;
    if (convert::render(layout.name, bytes, picture, error, note) &&
        picture.pixels.size() !=
            static_cast<std::size_t>(picture.width) * picture.height * picture.channels)
        std::abort();
    return 0;
}
