// Bounds on what stb_image may allocate while it decodes, and a bounded
// inflate of zlib data with stb's own decoder (the one that decodes PNGs).
#pragma once

#include <cstddef>
#include <cstdint>

namespace stb_limits {

// While a Budget lives, stb_image's allocations fail once more than `bytes`
// would be held at once (the decoder then stops with "out of memory");
// exceeded() tells that this happened. One at a time: the converter decodes
// on one thread.
class Budget {
public:
    explicit Budget(std::size_t bytes);
    ~Budget();
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;
    bool exceeded() const;
};

struct Inflated {
    std::size_t size = 0;   // bytes made before the stream ended or broke off
    bool complete = false;  // the stream ended properly within the room given
    bool overflow = false;  // it holds more than the room given
};

// Inflates the zlib stream `in` into `out`, `capacity` bytes, never past them.
Inflated inflate(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity);

}  // namespace stb_limits
