// 16-bit lanes for barrel_a and barrel_b's sweeps: eight in a WebAssembly
// SIMD vector in the browser build; elsewhere one, in loops that the
// compiler turns into vectors itself. Each operation does what the
// WebAssembly instruction of its name does, for the values the sweeps hold.
// (The common lane layer has 32-bit lanes only.)
#pragma once

#include <cstdint>

#if defined(__wasm__) && defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define BARREL_HALF_LANES 1
#endif

namespace barrel::half_lanes {

#ifdef BARREL_HALF_LANES

constexpr int width = 8;
using V = v128_t;

inline V load(const std::int16_t* from) { return wasm_v128_load(from); }
inline V load_bytes(const std::uint8_t* from) { return wasm_u16x8_load8x8(from); }  // bytes 0..127
inline void store(std::int16_t* to, V a) { wasm_v128_store(to, a); }
inline V splat(std::int16_t v) { return wasm_i16x8_splat(v); }
inline V add(V a, V b) { return wasm_i16x8_add(a, b); }
inline V sub(V a, V b) { return wasm_i16x8_sub(a, b); }
inline V min(V a, V b) { return wasm_i16x8_min(a, b); }
inline V max(V a, V b) { return wasm_i16x8_max(a, b); }
inline V eq(V a, V b) { return wasm_i16x8_eq(a, b); }  // all ones where equal
inline V bit_and(V a, V b) { return wasm_v128_and(a, b); }
// (a k + 2^14) >> 15, for a of 0..127.
inline V q15mulr(V a, V k) { return wasm_i16x8_q15mulr_sat(a, k); }
inline std::int16_t max_lane(V a) {
    a = wasm_i16x8_max(a, wasm_i16x8_shuffle(a, a, 4, 5, 6, 7, 0, 1, 2, 3));
    a = wasm_i16x8_max(a, wasm_i16x8_shuffle(a, a, 2, 3, 0, 1, 2, 3, 0, 1));
    a = wasm_i16x8_max(a, wasm_i16x8_shuffle(a, a, 1, 0, 1, 0, 1, 0, 1, 0));
    return static_cast<std::int16_t>(wasm_i16x8_extract_lane(a, 0));
}

#else

constexpr int width = 1;
using V = std::int16_t;

inline V load(const std::int16_t* from) { return *from; }
// Read as signed bytes, as the multipliers are signed: from unsigned ones
// the compiler would not find the high half of a 16-bit product below.
inline V load_bytes(const std::uint8_t* from) { return static_cast<std::int8_t>(*from); }  // bytes 0..127
inline void store(std::int16_t* to, V a) { *to = a; }
inline V splat(std::int16_t v) { return v; }
inline V add(V a, V b) { return static_cast<V>(a + b); }
inline V sub(V a, V b) { return static_cast<V>(a - b); }
// Ternaries rather than std::min and std::max, which the compiler does not
// turn into vectors here.
inline V min(V a, V b) { return a < b ? a : b; }
inline V max(V a, V b) { return a < b ? b : a; }
inline V eq(V a, V b) { return static_cast<V>(-(a == b)); }
inline V bit_and(V a, V b) { return static_cast<V>(a & b); }
// (a k + 2^14) >> 15 for a of 0..127, as (((4a k) >> 16) + 1) >> 1: the
// high half of a 16-bit product, which every vector unit has.
inline V q15mulr(V a, V k) {
    const V a4 = static_cast<V>(4 * a);
    return static_cast<V>((static_cast<V>((a4 * k) >> 16) + 1) >> 1);
}
inline std::int16_t max_lane(V a) { return a; }

#endif

}  // namespace barrel::half_lanes
