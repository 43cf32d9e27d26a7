// The lane layer's own operations (lanes_ops.h) on each width this machine
// has, against what each one promises lane by lane: their order across the
// 128-bit blocks of 256-bit lanes is where they differ from Highway's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so the name has to
// resolve on the include path and must follow a rename of the file.
#define HWY_TARGET_INCLUDE "lanes_ops_test.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "lanes.h"
#include "lanes_ops.h"

// From here to HWY_AFTER_NAMESPACE the functions are compiled with the current target's
// instruction set, once per target. HWY_NAMESPACE differs each time, which keeps the copies from
// clashing.
HWY_BEFORE_NAMESPACE();
namespace lanes_ops_test {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;
namespace lo = lanes::HWY_NAMESPACE;

// Each runs one operation over whole vectors of the inputs, into `out`, and
// returns the lanes of one vector of its input type.
std::size_t bytes_in_order(const std::int16_t* a, const std::int16_t* b, std::uint8_t* out, std::int8_t* signed_out) {
    const hn::ScalableTag<std::int16_t> words;
    const hn::ScalableTag<std::uint8_t> bytes;
    const hn::ScalableTag<std::int8_t> signed_bytes;
    // Two vectors of n words become one vector of 2n bytes, so both outputs need room for twice
    // the returned count.
    hn::StoreU(lo::bytes_in_order(bytes, hn::LoadU(words, a), hn::LoadU(words, b)), bytes, out);
    hn::StoreU(lo::bytes_in_order(signed_bytes, hn::LoadU(words, a), hn::LoadU(words, b)), signed_bytes, signed_out);
    return hn::Lanes(words);
}

std::size_t bytes_of_four_in_order(const std::int32_t* words, std::uint8_t* out) {
    const hn::ScalableTag<std::int32_t> d;
    const hn::ScalableTag<std::uint8_t> bytes;
    const std::size_t n = hn::Lanes(d);
    // The four vectors lie one after another in `words`: 4n integers are read and 4n bytes
    // written. With 256-bit lanes n is 8, which makes 32 of each.
    hn::StoreU(lo::bytes_in_order(bytes, hn::LoadU(d, words), hn::LoadU(d, words + n), hn::LoadU(d, words + 2 * n),
                                  hn::LoadU(d, words + 3 * n)),
               bytes, out);
    return n;
}

std::size_t quotient(const std::int32_t* a, const std::int32_t* b, std::int32_t* out) {
    const hn::ScalableTag<std::int32_t> d;
    hn::StoreU(lo::quotient(d, hn::LoadU(d, a), hn::LoadU(d, b)), d, out);
    return hn::Lanes(d);
}

std::size_t gathered(const std::int32_t* base, const std::int32_t* index, std::int32_t* out) {
    const hn::ScalableTag<std::int32_t> d;
    // The indices count elements of `base`, not bytes, and nothing here bounds them: the caller
    // keeps each one inside the array.
    hn::StoreU(lo::gathered(d, base, hn::LoadU(d, index)), d, out);
    return hn::Lanes(d);
}

std::size_t words_in_order(const std::int32_t* a, const std::int32_t* b, std::int16_t* out) {
    const hn::ScalableTag<std::int32_t> d;
    const hn::ScalableTag<std::int16_t> words;
    hn::StoreU(lo::words_in_order(words, hn::LoadU(d, a), hn::LoadU(d, b)), words, out);
    return hn::Lanes(d);
}

std::size_t truncated_both(const float* in, float* floats_out, std::int32_t* ints_out) {
    const hn::ScalableTag<float> floats;
    const hn::ScalableTag<std::int32_t> ints;
    // Both vectors start without a value; truncated_both fills them through its last two
    // arguments, and they may be read only after that call.
    hn::Vec<decltype(floats)> f;
    hn::Vec<decltype(ints)> i;
    lo::truncated_both(ints, hn::LoadU(floats, in), f, i);
    hn::StoreU(f, floats, floats_out);
    hn::StoreU(i, ints, ints_out);
    return hn::Lanes(ints);
}

std::size_t bytes_of(const std::int32_t* in, std::uint8_t* out) {
    const hn::ScalableTag<std::int32_t> ints;
    // Rebind keeps the number of lanes and narrows their type, so the store below writes one byte
    // per 32-bit lane (8 for 256-bit lanes), not a full vector of bytes.
    const hn::Rebind<std::uint8_t, decltype(ints)> bytes;
    hn::StoreU(lo::bytes_of(bytes, hn::LoadU(ints, in)), bytes, out);
    return hn::Lanes(ints);
}

// Bit i of the result: none_true of a mask with lane i alone set; bit 31: of an empty mask.
std::uint32_t none_true_of_each_lane() {
    const hn::ScalableTag<std::int32_t> d;
    // No lane of 0, 1, 2... is below zero, so this mask is empty and a right answer sets bit 31.
    // With at most 8 lanes in the widths tested, the lane bits stay clear of it.
    std::uint32_t result = lo::none_true(d, hn::Lt(hn::Iota(d, 0), hn::Zero(d))) ? 1u << 31 : 0;
    // Comparing 0, 1, 2... with `lane` leaves exactly that lane true. A right none_true says no
    // and the bit stays 0, so a wrong answer shows which lane was overlooked.
    for (std::size_t lane = 0; lane < hn::Lanes(d); ++lane)
        if (lo::none_true(d, hn::Eq(hn::Iota(d, 0), hn::Set(d, static_cast<std::int32_t>(lane))))) result |= 1u << lane;
    return result;
}

std::size_t interleaved(const std::uint8_t* x, const std::uint8_t* y, std::uint8_t* out) {
    const hn::ScalableTag<std::uint8_t> d;
    hn::Vec<decltype(d)> first, second;
    lo::interleaved(d, hn::LoadU(d, x), hn::LoadU(d, y), first, second);
    hn::StoreU(first, d, out);
    // The second half goes right behind the first, so `out` needs two vectors of bytes and reads
    // as one run of x, y pairs.
    hn::StoreU(second, d, out + hn::Lanes(d));
    return hn::Lanes(d);
}

std::size_t left_neighbours(const std::uint8_t* previous, const std::uint8_t* next, std::uint8_t* out,
                            const std::int16_t* previous16, const std::int16_t* next16, std::int16_t* out16) {
    const hn::ScalableTag<std::uint8_t> d;
    const hn::ScalableTag<std::int16_t> d16;
    hn::StoreU(lo::left_neighbours(d, hn::LoadU(d, previous), hn::LoadU(d, next)), d, out);
    hn::StoreU(lo::left_neighbours(d16, hn::LoadU(d16, previous16), hn::LoadU(d16, next16)), d16, out16);
    // This is the count of byte lanes; the 16-bit output holds half as many, and the caller halves
    // the number itself.
    return hn::Lanes(d);
}

std::size_t truncated_small(const float* in, std::int32_t* out) {
    const hn::ScalableTag<float> floats;
    const hn::ScalableTag<std::int32_t> ints;
    hn::StoreU(lo::truncated_small(ints, hn::LoadU(floats, in)), ints, out);
    return hn::Lanes(ints);
}

std::size_t mul_high(const std::int16_t* a, const std::int16_t* b, std::int16_t* out) {
    const hn::ScalableTag<std::int16_t> d;
    hn::StoreU(lo::mul_high(d, hn::LoadU(d, a), hn::LoadU(d, b)), d, out);
    return hn::Lanes(d);
}

void four_bytes(const std::uint8_t* p, std::uint8_t* out) {
    // The vector is 16 bytes whatever the target's width, so there is no lane count to return and
    // `out` needs exactly 16 bytes.
    const hn::Full128<std::uint8_t> d;
    hn::StoreU(lo::four_bytes(d, p), d, out);
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace lanes_ops_test
// Ends the per-target region. The tests that follow stand under HWY_ONCE: compiled again for each
// target, they would be defined more than once.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace {

enum class Path { plain, lanes128, lanes256 };
const Path widths[] = {Path::lanes128, Path::lanes256};
// Any path but lanes128 is called lanes256, so pass only members of `widths`.
const char* name_of(Path path) { return path == Path::lanes128 ? "lanes128" : "lanes256"; }

// The widths this machine has (a width it lacks is named once, unchecked).
std::vector<Path> widths_here() {
    // The initialiser runs on the first call alone; later tests reuse the list, which is why a
    // lacking width isn't reported again. If the list is empty, the loops over it do nothing.
    static const std::vector<Path> here = [] {
        std::vector<Path> found;
        for (Path path : widths) {
            if (lanes::available(path))
                found.push_back(path);
            else
                std::cerr << "not available here, not checked: " << name_of(path) << "\n";
        }
        return found;
    }();
    return here;
}

// 256 bits are 32 bytes. Wider elements need fewer lanes (16 words or 8 integers), so arrays of
// this length hold at least one vector of them.
constexpr int most = 32;  // lanes of the widest vector of bytes

TEST(LanesOps, BytesInOrderHoldEachWordToTheBytesRangeAThenB) {
    std::int16_t a[most], b[most];
    const std::int16_t values[] = {0, 1, 127, 128, 255, 256, -1, -128, -129, 32767, -32768, 77, 300, -300, 5, 200};
    // b is the same list turned by five places plus i, so it differs from a. At i = 4 the sum
    // 32767 + 4 wraps to -32765 in the cast; the expectation reads b back, so that does no harm.
    for (int i = 0; i < most; ++i) a[i] = values[i % 16], b[i] = static_cast<std::int16_t>(values[(i + 5) % 16] + i);
    for (Path path : widths_here()) {
        std::uint8_t out[2 * most];
        std::int8_t signed_out[2 * most];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, bytes_in_order)(a, b, out, signed_out);
        for (std::size_t i = 0; i < 2 * n; ++i) {
            // With 256-bit lanes n is 16: bytes 0 to 15 come from a and 16 to 31 from b. A pack
            // done within each 128-bit block would put b[0] at byte 8 instead. The int type lets
            // std::clamp take the bounds as they are.
            const int word = i < n ? a[i] : b[i - n];
            // The same word meets two ranges: 300 gives 255 here and 127 below, -129 gives 0 here
            // and -128 below.
            EXPECT_EQ(out[i], std::clamp(word, 0, 255)) << name_of(path) << " byte " << i;
            EXPECT_EQ(signed_out[i], std::clamp(word, -128, 127)) << name_of(path) << " byte " << i;
        }
    }
}

TEST(LanesOps, BytesInOrderOfFourHoldEachLaneToZeroTo255InOrder) {
    std::int32_t words[most];  // four vectors of the widest 32-bit lanes
    // 32768 and -32769 catch a narrowing that drops high bits on its way through 16 bits: 32768
    // would turn into -32768 and end as 0 instead of 255, and -32769 would end as 255 instead of
    // 0.
    const std::int32_t values[] = {0, 1, 63, 128, 255, 256, -1, -70000, 70000, 32767, 32768, -32769, 77, 254, 5, 200};
    // The second sixteen are shifted by 0 to 2 so that they are no plain copy of the first: word 1
    // is 1 but word 17 is 3, which exposes vectors taken in the wrong order.
    for (int i = 0; i < most; ++i) words[i] = values[i % 16] + (i >= 16 ? i % 3 : 0);
    for (Path path : widths_here()) {
        std::uint8_t out[most];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, bytes_of_four_in_order)(words, out);
        for (std::size_t i = 0; i < 4 * n; ++i)
            EXPECT_EQ(out[i], std::clamp(words[i], 0, 255)) << name_of(path) << " byte " << i;
    }
}

TEST(LanesOps, QuotientTruncatesTowardZeroForAny32BitOperands) {
    struct Case {
        std::int32_t a, b;
    };
    // Large operands such as 2147483647 / 1 need more precision than a float's 24 bits. No divisor
    // is zero, and -2147483648 never meets -1, whose quotient would not fit 32 bits.
    const Case cases[] = {{7, 2},          {-7, 2},         {7, -2},           {-7, -2},     {0, -5},
                          {2147483647, 1}, {-2147483647, -1}, {-2147483648, 1}, {-2147483648, 2147483647},
                          {2147483647, -2}, {1000000007, 3}, {-1999999999, 7},  {123456789, -10000},
                          {5, 2147483647},  {-5, 6},         {199999, -200000}};
    std::int32_t a[most], b[most];
    // The second sixteen pair each a with the next case's b, such as 2147483647 with -1. Keep this
    // in mind when reordering: a divisor of -1 right after a case with -2147483648 would make the
    // pair that overflows.
    for (int i = 0; i < most; ++i) a[i] = cases[i % 16].a, b[i] = cases[(i + i / 16) % 16].b;
    for (Path path : widths_here()) {
        std::int32_t out[most];
        // Eight is the most 32-bit lanes a vector has here, so the last step, from 24, still loads
        // within the 32 elements.
        for (int from = 0; from < most; from += 8) {
            const std::size_t n = LANES_KERNEL(path, lanes_ops_test, quotient)(a + from, b + from, out);
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_EQ(out[i], static_cast<std::int32_t>(static_cast<std::int64_t>(a[from + i]) / b[from + i]))
                    << name_of(path) << ": " << a[from + i] << " / " << b[from + i];
        }
    }
}

TEST(LanesOps, GatheredReadsEachLanesIndex) {
    std::int32_t base[64], index[most];
    // Every element is different, so a lane that read the wrong index cannot match by chance.
    for (int i = 0; i < 64; ++i) base[i] = -1000 * i - 7;
    // 37 is odd, so the indices don't repeat within 64 elements, and they jump about: 11, 48, 21,
    // 58...
    for (int i = 0; i < most; ++i) index[i] = (i * 37 + 11) % 64;
    for (Path path : widths_here()) {
        std::int32_t out[most];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, gathered)(base, index, out);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], base[index[i]]) << name_of(path) << " lane " << i;
    }
}

TEST(LanesOps, WordsInOrderHoldEachLaneTo16BitsAThenB) {
    std::int32_t a[most / 2], b[most / 2];
    const std::int32_t values[] = {0, -1, 32767, 32768, -32768, -32769, 100000, -100000};
    // Negating and shifting puts b on both sides of the limits: b[0] is -32768 and fits, b[1] is
    // 32766 and fits, b[3] is -100006 and is held to -32768.
    for (int i = 0; i < most / 2; ++i) a[i] = values[i % 8] + i / 8, b[i] = -values[(i + 3) % 8] - 2 * i;
    for (Path path : widths_here()) {
        std::int16_t out[most];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, words_in_order)(a, b, out);
        for (std::size_t i = 0; i < 2 * n; ++i)
            EXPECT_EQ(out[i], std::clamp(i < n ? a[i] : b[i - n], -32768, 32767)) << name_of(path) << " word " << i;
    }
}

TEST(LanesOps, TruncatedBothGiveTheSameWholeNumberAsFloatAndInteger) {
    const float values[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 89.99f, -89.99f, 1000.0f, -32768.0f, 32767.5f,
                            4194303.0f, -4194303.0f, 2.5f, -2.5f, 7.000001f, 255.9f};
    float in[most];
    // 7 shares no factor with 16, so sixteen steps visit every value, and small and large ones
    // meet in a vector: 0, 1000, 7.000001, 89.99...
    for (int i = 0; i < most; ++i) in[i] = values[(i * 7) % 16];
    for (Path path : widths_here()) {
        float floats[most];
        std::int32_t ints[most];
        for (int from = 0; from < most; from += 8) {
            const std::size_t n = LANES_KERNEL(path, lanes_ops_test, truncated_both)(in + from, floats, ints);
            for (std::size_t i = 0; i < n; ++i) {
                // -0.5 truncates to -0.0, which compares equal to 0.0, so the sign of a zero
                // result is not checked.
                EXPECT_EQ(floats[i], std::trunc(in[from + i])) << name_of(path) << ": " << in[from + i];
                EXPECT_EQ(ints[i], static_cast<std::int32_t>(in[from + i])) << name_of(path) << ": " << in[from + i];
            }
        }
    }
}

TEST(LanesOps, BytesOfKeepEachLaneInOrder) {
    std::int32_t in[most / 2];
    // The values run 7, 60, 113, 166, 219, 16... and all fit a byte. Those above 127 would show a
    // narrowing that saturates as signed.
    for (int i = 0; i < most / 2; ++i) in[i] = (i * 53 + 7) % 256;
    for (Path path : widths_here()) {
        std::uint8_t out[most / 2];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, bytes_of)(in, out);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], in[i]) << name_of(path) << " lane " << i;
    }
}

TEST(LanesOps, NoneTrueOnlyForAnEmptyMask) {
    for (Path path : widths_here())
        EXPECT_EQ(LANES_KERNEL(path, lanes_ops_test, none_true_of_each_lane)(), 1u << 31) << name_of(path);
}

TEST(LanesOps, InterleavedPutsXThenYLaneByLaneInOrder) {
    std::uint8_t x[most], y[most];
    // x holds 0 to 31 and y 100 to 131, so a wrong byte tells both which input and which lane it
    // came from.
    for (int i = 0; i < most; ++i) x[i] = static_cast<std::uint8_t>(i), y[i] = static_cast<std::uint8_t>(100 + i);
    for (Path path : widths_here()) {
        std::uint8_t out[2 * most];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, interleaved)(x, y, out);
        // Even bytes come from x and odd ones from y: byte 16 is x[8]. Interleaving within 128-bit
        // blocks would put x[16] there with 256-bit lanes.
        for (std::size_t i = 0; i < 2 * n; ++i)
            EXPECT_EQ(out[i], i % 2 ? y[i / 2] : x[i / 2]) << name_of(path) << " byte " << i;
    }
}

TEST(LanesOps, LeftNeighboursTakeTheLaneBeforeAcrossBlocksAndVectors) {
    std::uint8_t previous[most], next[most];
    std::int16_t previous16[most], next16[most];
    for (int i = 0; i < most; ++i) {
        // The two vectors share no value, so lane 0 shows where it came from: previous[n - 1],
        // which is 215 with 16 lanes and 231 with 32.
        previous[i] = static_cast<std::uint8_t>(200 + i), next[i] = static_cast<std::uint8_t>(i);
        previous16[i] = static_cast<std::int16_t>(-1000 - i), next16[i] = static_cast<std::int16_t>(1000 + i);
    }
    for (Path path : widths_here()) {
        std::uint8_t out[most];
        std::int16_t out16[most];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, left_neighbours)(previous, next, out, previous16, next16, out16);
        // Lane 16 of a 256-bit vector must be next[15], from the block below; a shift within each
        // block could not bring it over.
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(out[i], i == 0 ? previous[n - 1] : next[i - 1]) << name_of(path) << " byte " << i;
        for (std::size_t i = 0; i < n / 2; ++i)
            EXPECT_EQ(out16[i], i == 0 ? previous16[n / 2 - 1] : next16[i - 1]) << name_of(path) << " word " << i;
    }
}

TEST(LanesOps, TruncatedSmallRoundsTowardZero) {
    const float values[] = {0.0f, 0.999f, -0.999f, 1.0f, -1.0f, 2.5f, -2.5f, 3.7f, -3.7f, 504.99f, -504.99f,
                            4194303.0f, -4194303.0f, 1e-30f, -0.0f, 65536.5f};
    float in[16];
    std::copy(std::begin(values), std::end(values), in);
    for (Path path : widths_here()) {
        for (int first = 0; first < 16; first += 8) {
            std::int32_t out[8];
            const std::size_t n = LANES_KERNEL(path, lanes_ops_test, truncated_small)(in + first, out);
            // The second condition keeps the comparison inside the 16 inputs, whatever lane count
            // comes back.
            for (std::size_t i = 0; i < n && first + i < 16; ++i)
                EXPECT_EQ(out[i], static_cast<std::int32_t>(std::trunc(in[first + i]))) << name_of(path) << " " << in[first + i];
        }
    }
}

TEST(LanesOps, MulHighIsTheHighHalfOfTheSignedProduct) {
    const std::int16_t values[] = {0, 1, -1, 2, 32767, -32768, 26887, -26887, 12345, -1234, 255, -256, 3, 16384, -16384, 7};
    std::int16_t a[most], b[most];
    // Lane 2 multiplies -1 by 1: the high half of -1 is -1, not 0, so the result rounds down
    // rather than toward zero.
    for (int i = 0; i < most; ++i) a[i] = values[i % 16], b[i] = values[(i * 7 + 3) % 16];
    for (Path path : widths_here()) {
        std::int16_t out[most];
        const std::size_t n = LANES_KERNEL(path, lanes_ops_test, mul_high)(a, b, out);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(out[i], static_cast<std::int16_t>((a[i] * b[i]) >> 16)) << name_of(path) << " " << a[i] << " * " << b[i];
    }
}

TEST(LanesOps, FourBytesLoadsFourAndClearsTheRest) {
    // Bytes 5 to 8 are there to be left out: a load wider than four would bring them into the
    // output.
    const std::uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (Path path : widths_here()) {
        std::uint8_t out[16];
        // The fill is not zero, so a byte the kernel failed to write cannot pass for a cleared
        // one.
        std::memset(out, 0xEE, sizeof out);
        LANES_KERNEL(path, lanes_ops_test, four_bytes)(source, out);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i < 4 ? source[i] : 0) << name_of(path) << " byte " << i;
    }
}

}  // namespace
#endif
