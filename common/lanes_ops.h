// The lane layer's own operations beside Highway's, compiled into each of a
// kernel file's targets: include it after hwy/highway.h (it is read once a
// target, as Highway's own operations are).
#if defined(MODE13_LANES_OPS_H) == defined(HWY_TARGET_TOGGLE)
#ifdef MODE13_LANES_OPS_H
#undef MODE13_LANES_OPS_H
#else
#define MODE13_LANES_OPS_H
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Floats truncated toward zero to 32-bit integers, for floats whose truncation
// is in the 32-bit range: the one conversion instruction, without the fix-up
// Highway's ConvertTo adds for floats beyond it.
template <class D, class V>
hn::Vec<D> truncated_in_range(D d, V v) {
#if HWY_TARGET == HWY_AVX2
    if constexpr (hn::MaxLanes(d) == 8) return hn::Vec<D>{_mm256_cvttps_epi32(v.raw)};
#elif HWY_TARGET == HWY_SSE4
    if constexpr (hn::MaxLanes(d) == 4) return hn::Vec<D>{_mm_cvttps_epi32(v.raw)};
#endif
    return hn::ConvertTo(d, v);  // WebAssembly's conversion saturates by itself: no fix-up there
}

}  // namespace HWY_NAMESPACE
}  // namespace lanes
HWY_AFTER_NAMESPACE();

#endif
