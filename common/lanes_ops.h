// The lane layer's own operations beside Highway's, compiled into each of a
// kernel file's targets: include it after hwy/highway.h (it is read once a
// target, as Highway's own operations are).
#if defined(MODE13_LANES_OPS_H) == defined(HWY_TARGET_TOGGLE)
#ifdef MODE13_LANES_OPS_H
#undef MODE13_LANES_OPS_H
#else
#define MODE13_LANES_OPS_H
#endif

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <hwy/highway.h>

#include "lanes.h"

HWY_BEFORE_NAMESPACE();
namespace lanes {
namespace HWY_NAMESPACE {
#if LANES_TARGET
namespace hn = hwy::HWY_NAMESPACE;

// Floats truncated toward zero to 32-bit integers, for floats whose
// truncation is below 2^22 in size: natively the one conversion instruction,
// without the fix-up Highway's ConvertTo adds for floats beyond the 32-bit
// range; in WebAssembly, whose conversion saturates (at a cost once the
// browser has compiled it), the truncated float plus 1.5 * 2^23, whose bits
// are those of 1.5 * 2^23 (0x4B400000) plus the integer.
template <class D, class V>
hn::Vec<D> truncated_small(D d, V v) {
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(d) == 8) return hn::Vec<D>{_mm256_cvttps_epi32(v.raw)};
#elif HWY_TARGET == HWY_SSE4
    if constexpr (hn::MaxLanes(d) == 4) return hn::Vec<D>{_mm_cvttps_epi32(v.raw)};
#elif HWY_TARGET == HWY_WASM
    const hn::Rebind<float, D> floats;
    const auto biased = hn::BitCast(d, hn::Add(hn::Trunc(v), hn::Set(floats, 12582912.0f)));
    return hn::Sub(biased, hn::Set(d, 0x4B400000));
#endif
    return hn::ConvertTo(d, v);
}

// The quotients a / b of the 32-bit lanes, truncated toward zero, through
// doubles (exact for 32-bit operands; b never 0): natively the one
// conversion each way, without the fix-ups Highway's DemoteTo adds for
// doubles beyond the 32-bit range; in WebAssembly, whose conversion
// saturates, the truncated double plus 1.5 * 2^52, whose low 32 bits are
// the quotient.
template <class D>
hn::Vec<D> quotient(D d, hn::Vec<D> a, hn::Vec<D> b) {
    static_assert(std::is_same_v<hn::TFromD<D>, std::int32_t>);
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(d) == 8) {
        auto half = [](__m128i x, __m128i y) {
            return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(x), _mm256_cvtepi32_pd(y)));
        };
        return hn::Vec<D>{_mm256_set_m128i(half(_mm256_extracti128_si256(a.raw, 1), _mm256_extracti128_si256(b.raw, 1)),
                                           half(_mm256_castsi256_si128(a.raw), _mm256_castsi256_si128(b.raw)))};
    } else
#elif HWY_TARGET == HWY_SSE4
    if constexpr (hn::MaxLanes(d) == 4) {
        auto pair = [](__m128i x, __m128i y) { return _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(y))); };
        return hn::Vec<D>{_mm_unpacklo_epi64(pair(a.raw, b.raw),
                                             pair(_mm_unpackhi_epi64(a.raw, a.raw), _mm_unpackhi_epi64(b.raw, b.raw)))};
    } else
#elif HWY_TARGET == HWY_WASM
    if constexpr (hn::MaxLanes(d) == 4) {
        const v128_t magic = wasm_f64x2_splat(6755399441055744.0);
        auto pair = [&](v128_t x, v128_t y) {
            return wasm_f64x2_add(
                wasm_f64x2_trunc(wasm_f64x2_div(wasm_f64x2_convert_low_i32x4(x), wasm_f64x2_convert_low_i32x4(y))), magic);
        };
        return hn::Vec<D>{wasm_i32x4_shuffle(pair(a.raw, b.raw),
                                             pair(wasm_i32x4_shuffle(a.raw, a.raw, 2, 3, 2, 3),
                                                  wasm_i32x4_shuffle(b.raw, b.raw, 2, 3, 2, 3)),
                                             0, 2, 4, 6)};
    } else
#endif
    {
        // (Not compiled for WebAssembly's full vectors: Highway has no doubles there.)
        const hn::Rebind<double, hn::Half<D>> doubles;
        const hn::Half<D> half;
        auto part = [&](hn::Vec<hn::Half<D>> x, hn::Vec<hn::Half<D>> y) {
            return hn::DemoteTo(half, hn::Div(hn::PromoteTo(doubles, x), hn::PromoteTo(doubles, y)));
        };
        return hn::Combine(d, part(hn::UpperHalf(half, a), hn::UpperHalf(half, b)),
                           part(hn::LowerHalf(half, a), hn::LowerHalf(half, b)));
    }
}

// Whether no lane of the mask is set: Highway's AllFalse, except in
// WebAssembly, where Highway extracts both halves and one any_true does.
template <class D>
bool none_true(D d, hn::Mask<D> mask) {
#if HWY_TARGET == HWY_WASM
    if constexpr (hn::MaxLanes(d) * sizeof(hn::TFromD<D>) == 16) return !wasm_v128_any_true(mask.raw);
#endif
    return hn::AllFalse(d, mask);
}

// base[index] of each 32-bit lane: Highway's GatherIndex, except in
// WebAssembly, which has no gather and where Highway's goes through memory:
// there four lane extractions and one vector made of the loads.
template <class D>
hn::Vec<D> gathered(D d, const hn::TFromD<D>* base, hn::Vec<hn::RebindToSigned<D>> index) {
#if HWY_TARGET == HWY_WASM
    if constexpr (hn::MaxLanes(d) == 4 && sizeof(hn::TFromD<D>) == 4) {
        const auto at = [&](int lane) {
            switch (lane) {
            case 0: return base[wasm_i32x4_extract_lane(index.raw, 0)];
            case 1: return base[wasm_i32x4_extract_lane(index.raw, 1)];
            case 2: return base[wasm_i32x4_extract_lane(index.raw, 2)];
            default: return base[wasm_i32x4_extract_lane(index.raw, 3)];
            }
        };
        if constexpr (std::is_same_v<hn::TFromD<D>, float>)
            return hn::Vec<D>{wasm_f32x4_make(at(0), at(1), at(2), at(3))};
        else
            return hn::Vec<D>{wasm_i32x4_make(static_cast<std::int32_t>(at(0)), static_cast<std::int32_t>(at(1)),
                                              static_cast<std::int32_t>(at(2)), static_cast<std::int32_t>(at(3)))};
    }
#endif
    return hn::GatherIndex(d, base, index);
}

// v truncated toward zero, as floats and as 32-bit integers, for v whose
// truncation is below 2^22 in size: natively the integers by the one
// conversion and the floats from them; in WebAssembly the floats by one
// truncation and the integers from their bits (see truncated_small).
template <class D, class V>
void truncated_both(D d, V v, V& floats, hn::Vec<D>& integers) {
#if HWY_TARGET == HWY_WASM
    const hn::Rebind<float, D> float_lanes;
    floats = hn::Trunc(v);
    integers = hn::Sub(hn::BitCast(d, hn::Add(floats, hn::Set(float_lanes, 12582912.0f))), hn::Set(d, 0x4B400000));
#else
    integers = truncated_small(d, v);
    floats = hn::ConvertTo(hn::Rebind<float, D>(), integers);
#endif
}

// 32-bit lanes of 0..255 as bytes (D8 has as many lanes): in WebAssembly
// two narrowings, elsewhere Highway's truncation (one byte shuffle).
template <class D8, class V32>
hn::Vec<D8> bytes_of(D8 d8, V32 v) {
    const hn::Rebind<std::uint32_t, D8> words;
#if HWY_TARGET == HWY_WASM
    if constexpr (hn::MaxLanes(d8) == 4) {
        const v128_t halves = wasm_u16x8_narrow_i32x4(v.raw, v.raw);
        return hn::Vec<D8>{wasm_u8x16_narrow_i16x8(halves, halves)};
    }
#endif
    return hn::TruncateTo(d8, hn::BitCast(words, v));
}

// The 16-bit lanes of a, then those of b, held to the range of D8's bytes
// (0..255, or -128..127), as the bytes of one vector in that order (Highway's
// DemoteTo takes one vector at a time).
template <class D8, class V16>
hn::Vec<D8> bytes_in_order(D8 d8, V16 a, V16 b) {
    constexpr bool is_signed = std::is_signed_v<hn::TFromD<D8>>;
    const hn::Repartition<std::int16_t, D8> words;
    const auto sa = hn::BitCast(words, a), sb = hn::BitCast(words, b);
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(d8) == 32) {
        // The packs interleave the 128-bit blocks: a's low half, b's, a's high half, b's.
        const __m256i packed = is_signed ? _mm256_packs_epi16(sa.raw, sb.raw) : _mm256_packus_epi16(sa.raw, sb.raw);
        return hn::Vec<D8>{_mm256_permute4x64_epi64(packed, 0xD8)};
    }
#elif HWY_TARGET == HWY_SSE4
    if constexpr (hn::MaxLanes(d8) == 16)
        return hn::Vec<D8>{is_signed ? _mm_packs_epi16(sa.raw, sb.raw) : _mm_packus_epi16(sa.raw, sb.raw)};
#elif HWY_TARGET == HWY_WASM
    if constexpr (hn::MaxLanes(d8) == 16)
        return hn::Vec<D8>{is_signed ? wasm_i8x16_narrow_i16x8(sa.raw, sb.raw) : wasm_u8x16_narrow_i16x8(sa.raw, sb.raw)};
#endif
    const hn::Half<D8> half;
    return hn::Combine(d8, hn::DemoteTo(half, sb), hn::DemoteTo(half, sa));
}

// The 32-bit lanes of a, then those of b, held to -32768..32767, as the
// 16-bit lanes of one vector in that order.
template <class D16, class V32>
hn::Vec<D16> words_in_order(D16 d16, V32 a, V32 b) {
    static_assert(std::is_same_v<hn::TFromD<D16>, std::int16_t>);
    const hn::Repartition<std::int32_t, D16> words;
    const auto sa = hn::BitCast(words, a), sb = hn::BitCast(words, b);
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(d16) == 16)
        return hn::Vec<D16>{_mm256_permute4x64_epi64(_mm256_packs_epi32(sa.raw, sb.raw), 0xD8)};
#elif HWY_TARGET == HWY_SSE4
    if constexpr (hn::MaxLanes(d16) == 8) return hn::Vec<D16>{_mm_packs_epi32(sa.raw, sb.raw)};
#elif HWY_TARGET == HWY_WASM
    if constexpr (hn::MaxLanes(d16) == 8) return hn::Vec<D16>{wasm_i16x8_narrow_i32x4(sa.raw, sb.raw)};
#endif
    const hn::Half<D16> half;
    return hn::Combine(d16, hn::DemoteTo(half, sb), hn::DemoteTo(half, sa));
}

// The 32-bit lanes of a, b, c and e, held to 0..255, as the bytes of one
// vector in that order (two narrowings, where Highway would take four
// demotions and three combinations).
template <class D8, class V32>
hn::Vec<D8> bytes_in_order(D8 d8, V32 a, V32 b, V32 c, V32 e) {
    static_assert(std::is_same_v<hn::TFromD<D8>, std::uint8_t>);
    const hn::Repartition<std::int32_t, D8> words;
    const auto sa = hn::BitCast(words, a), sb = hn::BitCast(words, b);
    const auto sc = hn::BitCast(words, c), se = hn::BitCast(words, e);
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(d8) == 32) {
        // The packs work within 128-bit blocks: each block holds four bytes
        // of a, b, c, e in turn; the permutation puts the groups in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(sa.raw, sb.raw), _mm256_packs_epi32(sc.raw, se.raw));
        return hn::Vec<D8>{_mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7))};
    }
#elif HWY_TARGET == HWY_SSE4
    if constexpr (hn::MaxLanes(d8) == 16)
        return hn::Vec<D8>{_mm_packus_epi16(_mm_packs_epi32(sa.raw, sb.raw), _mm_packs_epi32(sc.raw, se.raw))};
#elif HWY_TARGET == HWY_WASM
    if constexpr (hn::MaxLanes(d8) == 16)
        return hn::Vec<D8>{wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(sa.raw, sb.raw), wasm_i16x8_narrow_i32x4(sc.raw, se.raw))};
#endif
    const hn::Repartition<std::int16_t, D8> halves;
    return bytes_in_order(d8, hn::Combine(halves, hn::DemoteTo(hn::Half<decltype(halves)>(), sb),
                                          hn::DemoteTo(hn::Half<decltype(halves)>(), sa)),
                          hn::Combine(halves, hn::DemoteTo(hn::Half<decltype(halves)>(), se),
                                      hn::DemoteTo(hn::Half<decltype(halves)>(), sc)));
}

// x and y interleaved lane by lane, x's lanes first: the lower half of the
// lanes into first, the upper half into second (Highway interleaves within
// each 128-bit block; with 256-bit lanes the blocks are put back in order).
template <class D>
void interleaved(D d, hn::Vec<D> x, hn::Vec<D> y, hn::Vec<D>& first, hn::Vec<D>& second) {
    const auto low = hn::InterleaveLower(d, x, y), high = hn::InterleaveUpper(d, x, y);
    if constexpr (hn::MaxLanes(d) * sizeof(hn::TFromD<D>) == 16) {
        first = low, second = high;
    } else {
        first = hn::ConcatLowerLower(d, high, low), second = hn::ConcatUpperUpper(d, high, low);
    }
}

// The lanes of next moved up by one, lane 0 taking the last lane of previous:
// each lane's left neighbour along a row.
template <class D>
hn::Vec<D> left_neighbours(D d, hn::Vec<D> previous, hn::Vec<D> next) {
    constexpr int shift = 16 - sizeof(hn::TFromD<D>);
    if constexpr (hn::MaxLanes(d) * sizeof(hn::TFromD<D>) == 16) {
        return hn::CombineShiftRightBytes<shift>(d, next, previous);
    } else {
        // Highway shifts within each 128-bit block: the block before each one of next.
        return hn::CombineShiftRightBytes<shift>(d, next, hn::ConcatLowerUpper(d, next, previous));
    }
}

// The high halves of the 32-bit products of the signed 16-bit lanes of a and
// b, as Highway's MulHigh, which in WebAssembly widens both halves and
// gathers the high halves with a general shuffle: there two pair-wise dot
// products with b's even and odd lanes and a blend are far fewer instructions
// once the browser has compiled them.
template <class D>
hn::Vec<D> mul_high(D d, hn::Vec<D> a, hn::Vec<D> b) {
    (void)d;
#if HWY_TARGET == HWY_WASM
    const hn::Repartition<std::int32_t, D> words;
    const auto pairs = hn::BitCast(words, b);
    const v128_t even = wasm_i32x4_dot_i16x8(a.raw, hn::And(pairs, hn::Set(words, 0xFFFF)).raw);
    const v128_t odd = wasm_i32x4_dot_i16x8(a.raw, hn::AndNot(hn::Set(words, 0xFFFF), pairs).raw);
    return hn::Vec<D>{wasm_i16x8_shuffle(wasm_i32x4_shr(even, 16), odd, 0, 9, 2, 11, 4, 13, 6, 15)};
#else
    return hn::MulHigh(a, b);
#endif
}

// A 128-bit vector of the 4 bytes at p, the other bytes 0: one load (where
// Highway's InsertLane into a zero vector would load and shuffle).
template <class D>
hn::Vec<D> four_bytes(D d, const void* p) {
    static_assert(hn::MaxLanes(d) * sizeof(hn::TFromD<D>) == 16);
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4
    int four;
    std::memcpy(&four, p, 4);
    return hn::BitCast(d, hn::Vec<hn::Repartition<std::uint8_t, D>>{_mm_cvtsi32_si128(four)});
#elif HWY_TARGET == HWY_WASM
    return hn::BitCast(d, hn::Vec<hn::Repartition<std::uint8_t, D>>{wasm_v128_load32_zero(p)});
#else
    std::uint32_t four;
    std::memcpy(&four, p, 4);
    return hn::BitCast(d, hn::InsertLane(hn::Zero(hn::Repartition<std::uint32_t, D>()), 0, four));
#endif
}

#endif
}  // namespace HWY_NAMESPACE
}  // namespace lanes
HWY_AFTER_NAMESPACE();

#endif
