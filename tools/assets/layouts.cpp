/*
 * Keeps one static table of the data files and converts between file bytes, images and radii
 * according to its entries. find() picks the entry for a path; encode(), radius_of() and
 * byte_for_radius() take such an entry and tell the formats apart by file size or by name.
 * pkq_screen() goes the other way and works only from the header in the bytes it is given, without
 * the table.
 */
#include "layouts.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/catalog.h"

namespace layouts {

namespace {

// Seven header bytes and 320 x 200 pixels. encode() recognises a .PKQ by this size, so no raw map
// may have the same one.
constexpr std::size_t pkq_size = 7 + 64000;

}  // namespace

std::string readers(const Layout& layout) {
    std::string names;
    for (const ProgramInfo& program : catalog) {
        std::string_view files = program.data_files;
        for (std::size_t at = 0; at < files.size();) {
            // After the last name find() gives npos, which min() turns into the end of the list;
            // the step to `end + 1` then ends the loop.
            std::size_t end = std::min(files.find(' ', at), files.size());
            if (files.substr(at, end - at) == layout.name) names += (names.empty() ? "" : ", ") + std::string(program.name);
            at = end + 1;
        }
    }
    return names;
}

const std::vector<Layout>& all() {
    // Built on the first call and kept until the program ends, so the pointers find() returns into
    // it stay valid.
    static const std::vector<Layout> files = {
        {"ANGELS.PKQ", Role::picture, 320, 200, 200, pkq_size, 255, 0,
         "picture; tunnel tile at columns 30..119, rows 0..89; water picture columns 0..180, rows 10..89"},
        {"ANGEL1.PKQ", Role::relief, 160, 100, 100, pkq_size, 255, 0,
         "relief heights, columns 0..159, rows 0..99 of the screen"},
        {"seraph.PKQ", Role::picture, 320, 200, 200, pkq_size, 255, 0,
         "picture lit by the lamp (brightness p / 4)"},
        {"DIST11.RAW", Role::texture, 256, 200, 200, 51200, 255, 0,
         "texture, 256 angle columns x 200 rows, intensity byte / 4"},
        {"DIST10.RAW", Role::radius, 256, 200, 200, 51200, 116, 118,
         "radius, bytes 0..116 give 0..118 pixels, 117 and up saturate"},
        {"DIST5.RAW", Role::texture, 256, 200, 200, 51200, 255, 0,
         "texture, 256 angle columns x 200 rows, intensity byte / 4"},
        {"DIST4.RAW", Role::radius, 256, 200, 200, 51200, 83, 118,
         "radius, bytes 0..83 give 0..118 pixels, 84 and up saturate"},
        {"DIST3.RAW", Role::texture, 256, 128, 100, 32768, 255, 0,
         "texture, 256 angle columns x 128 rows (rows 0..99 used), grey byte / 4.1 + 1"},
        {"DIST2.RAW", Role::radius, 256, 100, 100, 25600, 84, 60,
         "radius, 256 angle columns x 100 rows, bytes 0..84 give 0..60 pixels"},
        {"TIERRA.RAW", Role::surface, 200, 100, 100, 20000, 255, 0,
         "globe surface, 200x100 map, 0..165 sea, 166..255 land"},
        {"TIERRA2.RAW", Role::relief, 200, 100, 100, 20000, 255, 0,
         "globe relief, 200x100 map, heights 0..255"},
    };
    return files;
}

const Layout* find(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    // strcasecmp() needs a terminated string, which a string_view does not promise. A path ending
    // in a slash gives an empty name, which matches nothing.
    std::string base(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (const Layout& layout : all())
        if (strcasecmp(layout.name, base.c_str()) == 0) return &layout;
    return nullptr;
}

int radius_of(const Layout& layout, int byte) {
    // The single-precision constants of the barrel programs, used in double.
    constexpr double k14 = 1.4f, k07 = 0.7f;
    std::string_view name = layout.name;
    if (name == "DIST10.RAW") {
        // The two steps round differently: byte 116 gives 82.86, rounded to 83, then 118.57, cut
        // to 118. Byte 117 gives 84 and then 120, so a radius of 119 never comes out.
        double q = std::nearbyint(byte / k14);
        return std::min(120, static_cast<int>(std::floor(q / k07)));
    }
    if (name == "DIST4.RAW") return std::min(120, static_cast<int>(std::floor(byte / k07)));
    if (name == "DIST2.RAW") return std::min(60, static_cast<int>(std::nearbyint(byte / k14)));
    return byte;
}

int byte_for_radius(const Layout& layout, int r) {
    int best = 0;
    // The strict comparison keeps the lower byte on a tie: for DIST4.RAW and r = 3, bytes 2 and 3
    // give radii 2 and 4, both one off, and 2 stays.
    for (int b = 1; b <= layout.max_byte; ++b)
        if (std::abs(radius_of(layout, b) - r) < std::abs(radius_of(layout, best) - r)) best = b;
    return best;
}

std::vector<std::uint8_t> encode(const Layout& layout, const std::vector<std::uint8_t>& image) {
    if (layout.file_size != pkq_size) {  // raw maps: the image in file order
        std::vector<std::uint8_t> file(image);
        file.resize(layout.file_size, 0);
        return file;
    }
    std::vector<std::uint8_t> file(pkq_size, 0);
    file[0] = 0xFD;
    file[1] = 0x00;
    file[2] = 0xA0;  // segment 0xA000
    // 64000 is 0xFA00, stored low byte first: 0x00, then 0xFA. The offset in bytes 3 and 4 stays
    // 0.
    file[5] = 64000 & 0xFF;
    file[6] = 64000 >> 8;
    // `image` must hold width x height bytes, since the copy does not check. Rows lie 320 bytes
    // apart whatever the width: row 1 of the 160-wide relief starts at file byte 327.
    for (int y = 0; y < layout.height; ++y)
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(y) * layout.width, layout.width,
                    file.begin() + 7 + static_cast<std::ptrdiff_t>(y) * 320);
    return file;
}

std::vector<std::uint8_t> pkq_screen(const std::vector<std::uint8_t>& file, std::string& error,
                                     std::string& note) {
    if (file.size() < 7) {
        error = "shorter than the 7-byte picture header";
        return {};
    }
    long segment = file[1] | file[2] << 8, offset = file[3] | file[4] << 8;
    long length = file[5] | file[6] << 8;
    // The check above keeps this subtraction from wrapping. Bytes after the announced length are
    // ignored.
    if (file.size() - 7 < static_cast<std::size_t>(length)) {
        error = "the header announces " + std::to_string(length) + " image bytes, the file has " +
                std::to_string(file.size() - 7);
        return {};
    }
    std::vector<std::uint8_t> screen(64000, 0);
    long first = segment * 16 + offset, last = first + length;
    // An image at segment 0xA000, offset 320 and 64000 bytes long starts on row 1 and loses its
    // last 320 bytes. One wholly outside gives begin >= end, so nothing is copied and the screen
    // stays zero.
    long begin = std::max(first, 0xA0000L), end = std::min(last, 0xA0000L + 64000);
    if (begin != first || end != last)
        note = "the image does not lie within the display memory; clipped to it";
    for (long a = begin; a < end; ++a) screen[a - 0xA0000] = file[7 + (a - first)];
    return screen;
}

}  // namespace layouts
