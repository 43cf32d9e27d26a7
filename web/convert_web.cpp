// mode13-convert's conversion for the browser pages: the page hands over an
// image file's bytes and the name of the data file to make; the result is the
// same bytes `mode13-convert TARGET IMAGE NAME` writes.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert.h"

namespace {

// The converter's targets, as its command line names them.
constexpr const char* target_names[] = {"picture", "relief", "texture", "radius", "earth"};

std::vector<std::uint8_t> result;
std::string message;

// The target that makes the file `name` as the program reads it: the one
// whose output there has the file's own role (a picture target would make
// any .PKQ, even seraph's relief).
const char* target_of(const std::string& name, const layouts::Layout*& layout) {
    const layouts::Layout* own = layouts::find(name);
    if (!own) return nullptr;
    for (const char* target : target_names) {
        std::string error;
        layout = convert::output_layout(target, name, error);
        if (layout && layout->role == own->role) return target;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// The converter's target for a data file ("" for none).
EMSCRIPTEN_KEEPALIVE const char* convert_target(const char* name) {
    const layouts::Layout* layout = nullptr;
    const char* target = target_of(name, layout);
    return target ? target : "";
}

// Converts an image file into the data file `name`: "" and the bytes in
// convert_output, or what is wrong.
EMSCRIPTEN_KEEPALIVE const char* convert_image(const char* name, const std::uint8_t* image, int size) {
    const layouts::Layout* layout = nullptr;
    result.clear();
    message.clear();
    if (!target_of(name, layout)) {
        message = std::string(name) + " is no data file the converter makes";
        return message.c_str();
    }
    if (!convert::make_file(*layout, std::vector<std::uint8_t>(image, image + size), convert::Fit::automatic,
                            result, message))
        result.clear();
    return message.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* convert_output() { return result.data(); }
EMSCRIPTEN_KEEPALIVE int convert_output_size() { return static_cast<int>(result.size()); }

}
