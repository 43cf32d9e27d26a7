#include "picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "display.h"
#include "host/host_core.h"

namespace {

constexpr long display_address = 0xA0000;

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Closes the file however the load ends (a stop unwinds through it).
struct OpenFile {
    std::FILE* file;
    ~OpenFile() {
        if (file) std::fclose(file);
    }
};

}  // namespace

void load_picture(std::string_view name) {
    std::string path = host::data_path(name);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) host::stop("File not found", name);
        host::stop(std::strerror(errno), name);
    }
    if (S_ISDIR(info.st_mode)) host::stop(std::strerror(EISDIR), name);

    OpenFile in{std::fopen(path.c_str(), "rb")};
    if (!in.file) host::stop(std::strerror(errno), name);

    std::uint8_t raw[7];
    if (std::fread(raw, 1, sizeof raw, in.file) != sizeof raw) {
        host::stop("Bad file mode", name);
    }
    picture_header header{raw[0], static_cast<std::uint16_t>(raw[1] | raw[2] << 8),
                          static_cast<std::uint16_t>(raw[3] | raw[4] << 8),
                          static_cast<std::uint16_t>(raw[5] | raw[6] << 8)};

    // The image is read whole (a short one is an error even where it would be
    // clipped), then only the part that lands inside frame_buffer is copied.
    std::string image(header.length, '\0');
    if (std::fread(image.data(), 1, image.size(), in.file) != image.size()) {
        host::stop("Bad file mode", name);
    }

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
        std::memcpy(frame_buffer + (begin - display_address), image.data() + (begin - first),
                    static_cast<std::size_t>(end - begin));
}
