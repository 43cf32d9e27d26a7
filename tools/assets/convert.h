// mode13-convert: users' images into the programs' data files, and data
// files back into PNGs for a look.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "layouts.h"

namespace convert {

enum class Fit { automatic, crop, stretch };

// What `target` writes into a file named like `out_path`; null with `error`
// when the target cannot make such a file.
const layouts::Layout* output_layout(const std::string& target, const std::string& out_path,
                                     std::string& error);

// The bytes of the data file `layout` made from an image file's bytes. False
// with `error` when the bytes are no usable image.
bool make_file(const layouts::Layout& layout, const std::vector<std::uint8_t>& image_file, Fit fit,
               std::vector<std::uint8_t>& file, std::string& error);

// A data file's bytes as a picture: width x height pixels of `channels` (1
// grey, 3 RGB). The layout is found from the file's name, else from its
// extension and size. False with `error` for a file it cannot show; `note`
// gets a remark (a short or clipped file).
struct Rendering {
    int width = 0, height = 0, channels = 1;
    std::vector<std::uint8_t> pixels;
};
bool render(const std::string& name, const std::vector<std::uint8_t>& file, Rendering& out,
            std::string& error, std::string& note);

// The whole command line (without the program name); returns the exit status.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace convert
