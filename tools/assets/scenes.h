// The contents of the default data set, one generator per file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_io.h"
#include "layouts.h"

namespace scenes {

// Land/sea map and relief made from an equirectangular colour image of the
// Earth (any size): TIERRA.RAW's surface and TIERRA2.RAW's heights, 200x100.
struct Planet {
    std::vector<std::uint8_t> surface, relief;
};
Planet planet_from_image(const image_io::Image& earth);
// A made-up planet, for when no Earth image is at hand.
Planet generated_planet();

// The image (layout.width x layout.height, in the order the program reads
// it) of one file of the default data set.
std::vector<std::uint8_t> make(const layouts::Layout& layout, const Planet& planet);

}  // namespace scenes
