// mode13-convert's conversion for the browser pages: the page hands over its
// program's name, an image file's bytes and the data file to make; the result
// is the same bytes `mode13-convert PROGRAM [--PART] IMAGE FOLDER` writes
// there, the part being the one that makes that file alone.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert.h"

namespace {

std::vector<std::uint8_t> result;
std::string message, part;

}  // namespace

extern "C" {

// The part of the effect `program` that makes the data file `name` ("" for
// the effect's one file), or null when the effect makes no such file.
EMSCRIPTEN_KEEPALIVE const char* convert_part(const char* program, const char* name) {
    return convert::part_making(program, name, part) ? part.c_str() : nullptr;
}

// Converts an image file into `program`'s data file `name`: "" and the bytes
// in convert_output, or what is wrong.
EMSCRIPTEN_KEEPALIVE const char* convert_image(const char* program, const char* name, const std::uint8_t* image,
                                               int size) {
    result.clear();
    message.clear();
    if (!convert::part_making(program, name, part)) {
        message = std::string(name) + " is no data file the converter makes for " + program;
        return message.c_str();
    }
    convert::Options options;
    if (!part.empty()) options.parts.push_back(part);
    convert::Conversion made;
    if (!convert::convert(program, "", options, std::vector<std::uint8_t>(image, image + size), made, message))
        return message.c_str();
    for (convert::Made& file : made.files)
        if (std::string(name) == file.layout->name) result = std::move(file.bytes);
    return message.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* convert_output() { return result.data(); }
EMSCRIPTEN_KEEPALIVE int convert_output_size() { return static_cast<int>(result.size()); }

}
