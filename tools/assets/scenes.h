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
// Sea is where blue clearly leads.
Planet planet_from_image(const image_io::Image& earth);
// The same with the sea given: a mask image of any size (its red channel:
// 128 and above is sea), stretched over the map like the image itself.
Planet planet_from_sea(const image_io::Image& earth, const image_io::Image& sea);
// The blue rule's mask of an image, at its size (255 sea, 0 land).
image_io::Image blue_sea(const image_io::Image& earth);
// A made-up planet, for when no Earth image is at hand.
Planet generated_planet();

// The image (layout.width x layout.height, in the order the program reads
// it) of one file of the default data set.
std::vector<std::uint8_t> make(const layouts::Layout& layout, const Planet& planet);

}  // namespace scenes
