#include "picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data_files.h"
#include "display.h"
#include "host/host_core.h"

namespace {

struct picture_header {
    std::uint8_t marker;     // 0xFD; not examined
    std::uint16_t segment;   // 0xA000: the display memory
    std::uint16_t offset;    // where the image starts in it
    std::uint16_t length;    // image bytes that follow
};

constexpr long display_address = 0xA0000;

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

}  // namespace

void load_picture(std::string_view name) {
    // The header and at most the 65535 image bytes it can announce.
    std::vector<std::uint8_t> file;
    long size = 0;
    if (!data_files::read(name, 7 + 0xFFFF, file, size))
        host::stop("File not found", std::string(name) + " (in " + data_files::directory_shown() + ")");
    if (file.size() < 7) host::stop("Bad file mode", name);
    picture_header header{file[0], static_cast<std::uint16_t>(file[1] | file[2] << 8),
                          static_cast<std::uint16_t>(file[3] | file[4] << 8),
                          static_cast<std::uint16_t>(file[5] | file[6] << 8)};
    // A short image is an error even where it would be clipped.
    if (file.size() < 7u + header.length) host::stop("Bad file mode", name);
    const std::uint8_t* image = file.data() + 7;

    // Where the image lands in the PC's memory; only the part inside the
    // display memory (0xA0000 .. 0xAF9FF) is copied.
    long first = header.segment * 16L + header.offset;
    long last = first + header.length;
    long begin = std::max(first, display_address);
    long end = std::min(last, display_address + frame_bytes);
    if (begin != first || end != last)
        host::warn(std::string(name) + ": image of " + std::to_string(header.length) +
                   " bytes at " + hex(header.segment) + ":" + hex(header.offset) +
                   " does not lie within the display memory; clipped to it");
    if (begin < end)
        std::memcpy(frame_buffer + (begin - display_address), image + (begin - first),
                    static_cast<std::size_t>(end - begin));
}
