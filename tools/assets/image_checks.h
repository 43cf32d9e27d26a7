// Checks of an image file's structure before stb_image decodes it: what
// decoding will take from its header, and whether its image data is all
// there. stb_image pads damaged data (a file cut short decodes with its
// missing rows made up) and grows its buffers as the data asks; these checks
// refuse both first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image_checks {

// The bytes stb_image holds at its peak while it decodes the image (its
// header already read as width x height; `channels` as it is asked to give
// them), and a description for messages ("16 bits a sample"); 0 when the
// header cannot tell.
struct Cost {
    std::size_t bytes = 0;
    std::string what;
};
Cost decoding_cost(const std::vector<std::uint8_t>& file, int width, int height, int channels);

// Empty when the image data is all there as the header describes it; else
// what is wrong, for a message ("the image data ends at row 57 of 200").
// A PNG's data is inflated for this, into as many bytes as its header gives
// and never more.
std::string damage(const std::vector<std::uint8_t>& file);

}  // namespace image_checks
