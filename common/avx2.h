// AVX2 code is built for x86-64 (the browser build's vectors are WebAssembly
// SIMD instead) and chosen at run time: the baseline build runs on any x86-64
// processor, and takes the AVX2 path where the processor has it.
#pragma once

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define MODE13_AVX2 1
#include <immintrin.h>

#if __has_include(<sys/platform/x86.h>)
// The C library has asked the processor already, as it starts every process;
// GCC's own check would ask again, at every start, in a constructor of its
// run-time library (tens of microseconds in a virtual machine).
#include <sys/platform/x86.h>
inline bool has_avx2() {
    static const bool has = CPU_FEATURE_ACTIVE(AVX2);
    return has;
}
inline bool has_sse41() {
    static const bool has = CPU_FEATURE_ACTIVE(SSE4_1);
    return has;
}
#else
inline bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
inline bool has_sse41() {
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
}
#endif
#else
inline bool has_avx2() { return false; }
#endif
