// The eleven data files the programs read: names, sizes, what each byte
// means, and the conversion between a file and its image (rows in the order
// the program reads them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace layouts {

enum class Role {
    picture,  // .PKQ, 320x200 grey levels
    relief,   // heights 0..255 (ANGEL1.PKQ: the top-left 160x100; TIERRA2.RAW)
    texture,  // barrel texture: grey levels
    radius,   // barrel radius map: bytes up to max_byte, radius in pixels
    surface,  // globe surface: 0..165 sea, 166..255 land
};

struct Layout {
    const char* name;
    Role role;
    int width, height;      // the image the file holds (for a .PKQ: the area read back)
    int used_rows;          // rows of it the program uses (DIST3.RAW: 100 of 128)
    std::size_t file_size;  // bytes of the file
    int max_byte;           // highest meaningful byte (radius maps: last unsaturated one)
    int max_radius;         // radius maps: the radius of max_byte
    const char* meaning;    // one line for --help
};

const std::vector<Layout>& all();
// The programs that read a file, from the catalog: "barrel_a, barrel_b".
std::string readers(const Layout& layout);
// The layout of a file name (its last path component, any letter case), or null.
const Layout* find(std::string_view path);

constexpr int sea_limit = 165;  // surface bytes up to this are sea

// The radius in pixels that a radius-map byte gives (120 or 60 and above:
// saturated), computed as the barrel programs do.
int radius_of(const Layout& layout, int byte);
// The smallest byte whose radius is nearest to r (0..max_radius).
int byte_for_radius(const Layout& layout, int r);

// The file bytes of an image of width x height (row-major). A .PKQ gets its
// 7-byte header; ANGEL1.PKQ's relief goes to the top-left of a full screen.
std::vector<std::uint8_t> encode(const Layout& layout, const std::vector<std::uint8_t>& image);

// A .PKQ image as it lands in a cleared frame buffer (320x200), clipped to it
// like the loader does. Returns an empty vector with `error` set for a file
// shorter than its header says; `note` gets a remark on a clipped image.
std::vector<std::uint8_t> pkq_screen(const std::vector<std::uint8_t>& file, std::string& error,
                                     std::string& note);

}  // namespace layouts
