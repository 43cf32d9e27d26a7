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
