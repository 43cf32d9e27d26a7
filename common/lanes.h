// The lane layer. Each effect's fast kernel (NAME_fast.cpp) is written once
// with Highway's portable vector operations (hwy/highway.h) and compiled by
// Highway for each target: natively SSE4 (128-bit lanes) and AVX2 (256-bit),
// the one the processor has chosen at run time; WebAssembly SIMD (128-bit) in
// the browser. An effect names its ways to draw the same way everywhere:
//   enum class Path { plain, lanes128, lanes256 };
// and a kernel file picks the compiled kernel for a path with LANES_KERNEL.
#pragma once

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif

namespace lanes {

#if defined(__EMSCRIPTEN__)
inline bool has_128() { return true; }  // the pages are built for WebAssembly SIMD
inline bool has_256() { return false; }
#elif defined(__x86_64__)
#if __has_include(<sys/platform/x86.h>)
// The C library has asked the processor already, as it starts every process;
// GCC's own check would ask again, at every start, in a constructor of its
// run-time library (tens of microseconds in a virtual machine).
#define MODE13_CPU_HAS(feature, gcc_name) CPU_FEATURE_ACTIVE(feature)
#else
#define MODE13_CPU_HAS(feature, gcc_name) __builtin_cpu_supports(gcc_name)
#endif
// What Highway's SSE4 and AVX2 targets are compiled for.
inline bool has_128() {
    static const bool has = MODE13_CPU_HAS(SSSE3, "ssse3") && MODE13_CPU_HAS(SSE4_1, "sse4.1") &&
                            MODE13_CPU_HAS(SSE4_2, "sse4.2");
    return has;
}
inline bool has_256() {
    static const bool has = has_128() && MODE13_CPU_HAS(AVX, "avx") && MODE13_CPU_HAS(AVX2, "avx2") &&
                            MODE13_CPU_HAS(BMI1, "bmi") && MODE13_CPU_HAS(BMI2, "bmi2") &&
                            MODE13_CPU_HAS(FMA, "fma") && MODE13_CPU_HAS(F16C, "f16c");
    return has;
}
#undef MODE13_CPU_HAS
#else
inline bool has_128() { return false; }
inline bool has_256() { return false; }
#endif

// For an effect's Path: plain always, the kernels where built and the
// processor has them; and the fastest of those.
template <class Path>
bool available(Path path) {
    return path == Path::plain || (path == Path::lanes128 && has_128()) || (path == Path::lanes256 && has_256());
}
template <class Path>
Path fastest() {
    return has_256() ? Path::lanes256 : has_128() ? Path::lanes128 : Path::plain;
}

}  // namespace lanes

// In a kernel file, around its kernels in HWY_NAMESPACE: true in the passes
// LANES_KERNEL calls, false in Highway's scalar baseline (compiled as well,
// never called: plain is the effect's own code).
#define LANES_TARGET (HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_WASM)

// In a kernel file after its kernels (#if HWY_ONCE): the kernel `function` of
// namespace `space` compiled for `path`'s lanes (a lanes path, available).
#if defined(__EMSCRIPTEN__)
#define LANES_KERNEL(path, space, function) ((void)(path), &space::N_WASM::function)
#else
#define LANES_KERNEL(path, space, function) \
    ((path) == decltype(path)::lanes256 ? &space::N_AVX2::function : &space::N_SSE4::function)
#endif

// The older four-lane layer, still used by globe_bump and orbtrace_fx:
// Four 32-bit lanes, as floats or integers: WebAssembly SIMD in the browser
// build, plain arrays elsewhere. Each operation does what the WebAssembly
// instruction of its name does, so code written with them gives the same
// numbers natively as in the browser, and the native tests can check the
// browser's vector code.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__wasm__) && defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define MODE13_WASM_LANES 1
#endif

namespace lanes {

#ifdef MODE13_WASM_LANES

using V = v128_t;

inline V load(const void* from) { return wasm_v128_load(from); }
inline void store(void* to, V a) { wasm_v128_store(to, a); }
inline V f32(float v) { return wasm_f32x4_splat(v); }
inline V f32(float a, float b, float c, float d) { return wasm_f32x4_make(a, b, c, d); }
inline V i32(std::int32_t v) { return wasm_i32x4_splat(v); }
inline V i32_from(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) { return wasm_i32x4_make(a, b, c, d); }
inline V add(V a, V b) { return wasm_f32x4_add(a, b); }
inline V sub(V a, V b) { return wasm_f32x4_sub(a, b); }
inline V mul(V a, V b) { return wasm_f32x4_mul(a, b); }
inline V div(V a, V b) { return wasm_f32x4_div(a, b); }
inline V sqrt(V a) { return wasm_f32x4_sqrt(a); }
inline V floor(V a) { return wasm_f32x4_floor(a); }
inline V trunc(V a) { return wasm_f32x4_trunc(a); }
// b < a ? b : a, and a < b ? b : a (one instruction each, unlike min and max).
inline V pmin(V a, V b) { return wasm_f32x4_pmin(a, b); }
inline V pmax(V a, V b) { return wasm_f32x4_pmax(a, b); }
inline V gt(V a, V b) { return wasm_f32x4_gt(a, b); }  // all ones where a > b
inline V i32_add(V a, V b) { return wasm_i32x4_add(a, b); }
inline V i32_sub(V a, V b) { return wasm_i32x4_sub(a, b); }
inline V i32_mul(V a, V b) { return wasm_i32x4_mul(a, b); }  // the low 32 bits
template <int bits>
inline V i32_shr(V a) { return wasm_i32x4_shr(a, bits); }  // arithmetic
inline V i32_gt(V a, V b) { return wasm_i32x4_gt(a, b); }  // all ones where a > b
inline V i32_min(V a, V b) { return wasm_i32x4_min(a, b); }
inline V i32_max(V a, V b) { return wasm_i32x4_max(a, b); }
// The quotient a / b of each lane pair in double, truncated: 1.5 * 2^52 added
// to the truncated quotient puts it in the low 32 bits of the double (those
// bits are the lane, whatever the quotient). Cheaper than the saturating
// conversion, and the same for quotients in the 32-bit range.
inline V i32_quotient(V a, V b) {
    const V magic = wasm_f64x2_splat(6755399441055744.0);
    const V low = wasm_f64x2_div(wasm_f64x2_convert_low_i32x4(a), wasm_f64x2_convert_low_i32x4(b));
    const V high = wasm_f64x2_div(wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(a, a, 2, 3, 2, 3)),
                                  wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(b, b, 2, 3, 2, 3)));
    return wasm_i32x4_shuffle(wasm_f64x2_add(wasm_f64x2_trunc(low), magic),
                              wasm_f64x2_add(wasm_f64x2_trunc(high), magic), 0, 2, 4, 6);
}
inline std::int32_t i32_lane(V a, int lane) {
    switch (lane) {
    case 0: return wasm_i32x4_extract_lane(a, 0);
    case 1: return wasm_i32x4_extract_lane(a, 1);
    case 2: return wasm_i32x4_extract_lane(a, 2);
    default: return wasm_i32x4_extract_lane(a, 3);
    }
}
inline V bit_and(V a, V b) { return wasm_v128_and(a, b); }
inline V bit_or(V a, V b) { return wasm_v128_or(a, b); }
inline V and_not(V a, V b) { return wasm_v128_andnot(a, b); }        // a & ~b
inline V select(V mask, V a, V b) { return wasm_v128_bitselect(a, b, mask); }  // a where mask's bits are set
inline bool any_true(V a) { return wasm_v128_any_true(a); }
inline bool all_true(V a) { return wasm_i32x4_all_true(a); }  // every lane not 0
// The 16 bytes of a with byte i kept where i - from, wrapped to 8 bits, is
// below count (0 <= count <= 255), and 0 elsewhere.
inline V u8_window(V a, int from, int count) {
    const V at = wasm_i8x16_sub(wasm_i8x16_make(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                wasm_i8x16_splat(static_cast<std::int8_t>(from)));
    return wasm_v128_and(a, wasm_u8x16_lt(at, wasm_u8x16_splat(static_cast<std::uint8_t>(count))));
}
// The low bytes of the four lanes.
inline void store_low_bytes(void* to, V a) {
    wasm_v128_store32_lane(to, wasm_i8x16_shuffle(a, a, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12), 0);
}
// Four integer lanes 0..255 as four bytes.
inline void store_bytes(void* to, V a) {
    const V words = wasm_u16x8_narrow_i32x4(a, a);
    wasm_v128_store32_lane(to, wasm_u8x16_narrow_i16x8(words, words), 0);
}

#else

struct V {
    std::uint32_t u[4];
};

namespace detail {
inline float f(V a, int i) { return std::bit_cast<float>(a.u[i]); }
inline std::int32_t s(V a, int i) { return static_cast<std::int32_t>(a.u[i]); }
template <class Op>
V each_f32(Op op) {
    V r;
    for (int i = 0; i < 4; ++i) r.u[i] = std::bit_cast<std::uint32_t>(static_cast<float>(op(i)));
    return r;
}
template <class Op>
V each_u32(Op op) {
    V r;
    for (int i = 0; i < 4; ++i) r.u[i] = static_cast<std::uint32_t>(op(i));
    return r;
}
}  // namespace detail

inline V load(const void* from) {
    V r;
    std::memcpy(r.u, from, sizeof r.u);
    return r;
}
inline void store(void* to, V a) { std::memcpy(to, a.u, sizeof a.u); }
inline V f32(float v) { return detail::each_f32([v](int) { return v; }); }
inline V f32(float a, float b, float c, float d) {
    return {{std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b), std::bit_cast<std::uint32_t>(c),
             std::bit_cast<std::uint32_t>(d)}};
}
inline V i32(std::int32_t v) { return detail::each_u32([v](int) { return v; }); }
inline V i32_from(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    return {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c),
             static_cast<std::uint32_t>(d)}};
}
inline V add(V a, V b) { return detail::each_f32([&](int i) { return detail::f(a, i) + detail::f(b, i); }); }
inline V sub(V a, V b) { return detail::each_f32([&](int i) { return detail::f(a, i) - detail::f(b, i); }); }
inline V mul(V a, V b) { return detail::each_f32([&](int i) { return detail::f(a, i) * detail::f(b, i); }); }
inline V div(V a, V b) { return detail::each_f32([&](int i) { return detail::f(a, i) / detail::f(b, i); }); }
inline V sqrt(V a) { return detail::each_f32([&](int i) { return std::sqrt(detail::f(a, i)); }); }
inline V floor(V a) { return detail::each_f32([&](int i) { return std::floor(detail::f(a, i)); }); }
inline V trunc(V a) { return detail::each_f32([&](int i) { return std::trunc(detail::f(a, i)); }); }
inline V pmin(V a, V b) {
    return detail::each_u32([&](int i) { return detail::f(b, i) < detail::f(a, i) ? b.u[i] : a.u[i]; });
}
inline V pmax(V a, V b) {
    return detail::each_u32([&](int i) { return detail::f(a, i) < detail::f(b, i) ? b.u[i] : a.u[i]; });
}
inline V gt(V a, V b) {
    return detail::each_u32([&](int i) { return detail::f(a, i) > detail::f(b, i) ? ~0u : 0u; });
}
inline V i32_add(V a, V b) { return detail::each_u32([&](int i) { return a.u[i] + b.u[i]; }); }
inline V i32_sub(V a, V b) { return detail::each_u32([&](int i) { return a.u[i] - b.u[i]; }); }
inline V i32_mul(V a, V b) { return detail::each_u32([&](int i) { return a.u[i] * b.u[i]; }); }
template <int bits>
inline V i32_shr(V a) {
    return detail::each_u32([&](int i) { return detail::s(a, i) >> bits; });
}
inline V i32_gt(V a, V b) { return detail::each_u32([&](int i) { return detail::s(a, i) > detail::s(b, i) ? ~0u : 0u; }); }
inline V i32_min(V a, V b) {
    return detail::each_u32([&](int i) { return detail::s(a, i) < detail::s(b, i) ? a.u[i] : b.u[i]; });
}
inline V i32_max(V a, V b) {
    return detail::each_u32([&](int i) { return detail::s(a, i) > detail::s(b, i) ? a.u[i] : b.u[i]; });
}
inline V i32_quotient(V a, V b) {
    return detail::each_u32([&](int i) {
        const double q = std::trunc(static_cast<double>(detail::s(a, i)) / detail::s(b, i)) + 6755399441055744.0;
        return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(q));
    });
}
inline std::int32_t i32_lane(V a, int lane) { return detail::s(a, lane); }
inline V bit_and(V a, V b) { return detail::each_u32([&](int i) { return a.u[i] & b.u[i]; }); }
inline V bit_or(V a, V b) { return detail::each_u32([&](int i) { return a.u[i] | b.u[i]; }); }
inline V and_not(V a, V b) { return detail::each_u32([&](int i) { return a.u[i] & ~b.u[i]; }); }
inline V select(V mask, V a, V b) {
    return detail::each_u32([&](int i) { return (a.u[i] & mask.u[i]) | (b.u[i] & ~mask.u[i]); });
}
inline bool any_true(V a) { return (a.u[0] | a.u[1] | a.u[2] | a.u[3]) != 0; }
inline bool all_true(V a) { return a.u[0] && a.u[1] && a.u[2] && a.u[3]; }
inline V u8_window(V a, int from, int count) {
    std::uint8_t bytes[16];
    std::memcpy(bytes, a.u, 16);
    for (int i = 0; i < 16; ++i)
        if (static_cast<std::uint8_t>(i - from) >= count) bytes[i] = 0;
    std::memcpy(a.u, bytes, 16);
    return a;
}
inline void store_low_bytes(void* to, V a) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(a.u[i]);
    std::memcpy(to, bytes, 4);
}
inline void store_bytes(void* to, V a) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // To 0..65535, then read as a signed 16-bit word and held to 0..255.
        const std::int32_t v = detail::s(a, i), word = v < 0 ? 0 : v > 65535 ? 65535 : v;
        const std::int16_t signed_word = static_cast<std::int16_t>(word);
        bytes[i] = static_cast<std::uint8_t>(signed_word < 0 ? 0 : signed_word > 255 ? 255 : signed_word);
    }
    std::memcpy(to, bytes, 4);
}

#endif

// A float lane that holds a whole number of magnitude below 2^22 as that
// integer: adding 1.5 * 2^23 puts the number in the low bits of the float,
// counted on from the bits of 1.5 * 2^23 (cheaper than a saturating conversion).
inline V whole_to_i32(V a) {
    return i32_sub(add(a, f32(12582912.0f)), i32(0x4B400000));
}

}  // namespace lanes
