// The stb image libraries, compiled here once (so that they are built with
// the same flags, sanitizers and fuzzing instrumentation as our code).
// Only the formats the converter offers: stb_image also guesses TGA, PSD,
// PIC, PNM and HDR from a few bytes, which turns stray files into images.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "stb_limits.h"

namespace {

// stb_image's allocations, counted so that a Budget can refuse them. Each
// block starts with its size, padded to keep the caller's alignment.
constexpr std::size_t header = 16;
std::size_t held = 0;        // bytes stb_image holds now
std::size_t limit = 0;       // 0: no limit
bool over = false;           // an allocation was refused for the limit
bool growth_refused = false; // inflate(): its buffer may not grow
bool growth_asked = false;   // and the decoder asked it to

bool allowed(std::size_t more) {
    if (limit == 0 || (more <= limit && held <= limit - more)) return true;
    over = true;
    return false;
}

void* counted_malloc(std::size_t size) {
    if (!allowed(size) || size > SIZE_MAX - header) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    held += size;
    return block + header;
}

void counted_free(void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - header;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    held -= size;
    std::free(block);
}

void* counted_realloc(void* p, std::size_t size) {
    if (!p) return counted_malloc(size);
    if (growth_refused) {
        growth_asked = true;
        return nullptr;
    }
    unsigned char* block = static_cast<unsigned char*>(p) - header;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if ((size > old && !allowed(size - old)) || size > SIZE_MAX - header) return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + header));
    if (!moved) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    held = held - old + size;
    return moved + header;
}

}  // namespace

#define STBI_MALLOC(size) counted_malloc(size)
#define STBI_REALLOC(p, size) counted_realloc(p, size)
#define STBI_FREE(p) counted_free(p)
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG  // the decoder's reasons in words a user can read
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

namespace stb_limits {

Budget::Budget(std::size_t bytes) {
    limit = held + bytes;
    over = false;
}

Budget::~Budget() { limit = 0; }

bool Budget::exceeded() const { return over; }

Inflated inflate(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity) {
    Inflated result;
    if (capacity == 0 || size > INT_MAX || capacity > INT_MAX) return result;
    // The decoder keeps its write position to itself until a block ends, so
    // where broken data stopped is found as the last byte it changed: the
    // room is filled beforehand with a byte the last one made is unlikely to be.
    constexpr std::uint8_t untouched = 0xA5;
    std::memset(out, untouched, capacity);
    stbi__zbuf z{};
    z.zbuffer = const_cast<stbi_uc*>(in);
    z.zbuffer_end = z.zbuffer + size;
    // Expandable, so that the decoder asks for more room when the data holds
    // more; the request is refused, and tells an overflow from broken data.
    growth_refused = true;
    growth_asked = false;
    result.complete = stbi__do_zlib(&z, reinterpret_cast<char*>(out), static_cast<int>(capacity), 1, 1) != 0;
    growth_refused = false;
    result.overflow = growth_asked;
    if (result.complete) {
        result.size = static_cast<std::size_t>(z.zout - z.zout_start);
    } else {
        result.size = capacity;
        while (result.size > 0 && out[result.size - 1] == untouched) --result.size;
    }
    return result;
}

}  // namespace stb_limits
