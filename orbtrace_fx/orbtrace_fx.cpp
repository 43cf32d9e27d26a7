// orbtrace_fx: every pixel casts one ray from (4X, 4Y, 0), tilted by 4 table
// steps a pixel in each direction. The scene is rotated into the ray's frame
// in two steps - per row about the x axis, per column about the y axis - so a
// sphere test is a few 32-bit products and one square-root look-up, and the
// Lambert term of the nearest hit gives the palette index 50..250.
#include "orbtrace_fx.h"

#include "inicio.h"

#if defined(__x86_64__) || defined(__i386__)
#define ORBTRACE_FX_AVX2 1
#include <immintrin.h>
#endif

#include <cmath>
#include <cstring>
#include <type_traits>

#include "display.h"

namespace orbtrace_fx {

namespace {

constexpr double pi = 3.141592;  // the step is exactly 3.141592 / 4096 = 0.000766990234375
constexpr int angle_zero = 8192;

}  // namespace

State state;

void reset() {
    static_assert(std::is_trivially_copyable_v<State>);
    std::memset(&state, 0, sizeof state);  // the whole state is integers: zero bytes are zero
}

void build_tables() {
    State& s = state;
    for (int k = 0; k < trig_entries; ++k) {
        const double angle = (k - angle_zero) * pi / 4096;
        s.PSIN[k] = static_cast<std::int32_t>(std::sin(angle) * 65536);
        s.PCOS[k] = static_cast<std::int32_t>(std::cos(angle) * 65536);
    }
    for (int v = 0; v < root_entries; ++v)
        s.RAIZ[v] = static_cast<std::int32_t>(-std::sqrt(static_cast<double>(v)) * 32);
}

void write_scene(int I) {
    State& s = state;
    s.OBJ = {0, 0, 0, 1};
    s.A = {0, -600, 600, 600 - 8 * I};
    s.B = {100, -450, -450, 0};
    s.C = {1450, 1450, 1450, 0};
    s.R = {650, 300, 300, 0};  // the light has no radius
    s.R2 = {422500, 90000, 90000, 0};
}

void start_up() {
    reset();
    inicio();
    build_tables();
}

namespace {

// PCOS and PSIN of every column's tilt, 4 X + 8192, side by side.
std::int32_t column_cos[320];
std::int32_t column_sin[320];

// The per-pixel part of one row: the row's rotated scene is in B3, C3, B32.
// `candidates` lists, in ascending order, the spheres the row can meet.
void render_row_scalar(std::uint8_t* out, const int* candidates, int count) {
    State& s = state;
    const std::int32_t* const RAIZ = s.RAIZ.data();
    // Local copies: the stores into the frame may alias the state, so the
    // loop keeps everything it reads in registers.
    std::int32_t A[4], B3[4], C3[4], B32[4], R[4], R2[4];
    for (int n = 0; n < 4; ++n) {
        A[n] = s.A[n];
        B3[n] = s.B3[n];
        C3[n] = s.C3[n];
        B32[n] = s.B32[n];
        R[n] = s.R[n];
        R2[n] = s.R2[n];
    }
    for (int X = -160; X < 160; ++X) {
        const std::int32_t X0 = 4 * X;
        const std::int32_t cx = column_cos[X + 160];
        const std::int32_t sx = column_sin[X + 160];
        std::int32_t TMIN = no_hit;
        int OBJMIN = no_object;
        std::int32_t A2m = 0, C2m = 0;
        for (int k = 0; k < count; ++k) {
            const int n = candidates[k];
            const std::int32_t A2 = ((A[n] - X0) * cx + C3[n] * sx) >> 16;
            const std::int32_t AA = A2 * A2 + B32[n];
            if (!(AA < R2[n])) continue;
            const std::int32_t C2 = ((A[n] - X0) * sx + C3[n] * cx) >> 16;
            const std::int32_t PC1 = RAIZ[(R2[n] - AA) >> 10] - C2;
            if (PC1 > 0 && PC1 < TMIN) {  // strict: at equal distance the lower index stays
                TMIN = PC1;
                OBJMIN = n;
                A2m = A2;
                C2m = C2;
            }
        }
        if (TMIN > no_hit - 1) {
            out[X + 160] = 0;
            continue;
        }
        const int m = OBJMIN;
        const std::int32_t A23 = ((A[light] - X0) * cx + C3[light] * sx) >> 16;
        const std::int32_t C23 = ((A[light] - X0) * sx + C3[light] * cx) >> 16;
        const std::int32_t PC1 = TMIN + C2m;
        const std::int32_t PC2 = TMIN + C23;
        const std::int32_t MV2 = RAIZ[(A23 * A23 + B32[light] + PC2 * PC2) >> 10];
        std::int32_t COL = ((PC1 * PC2 + A23 * A2m + B3[m] * B3[light]) * 200) / (MV2 * R[m]);
        if (COL < 0) COL = 0;
        out[X + 160] = static_cast<std::uint8_t>(COL + 50);
    }
}

#ifdef ORBTRACE_FX_AVX2
// Eight pixels of a row at a time, each lane doing what the scalar row does.
// The lanes wrap where the scalar code would skip the work (a sphere the lane
// misses, a lane that hits nothing); their results are masked off, and their
// table indices are masked to 0 before the look-up. The quotient is exact:
// both operands are below 2^31, so the truncated double quotient is the
// truncated integer quotient.
__attribute__((target("avx2"))) __m128i quotient(__m128i a, __m128i b) {
    return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(a), _mm256_cvtepi32_pd(b)));
}

__attribute__((target("avx2"))) void render_row_avx2(std::uint8_t* out, const int* candidates,
                                                     int count) {
    State& s = state;
    const int* const RAIZ = s.RAIZ.data();
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lane_x = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i light_b3 = _mm256_set1_epi32(s.B3[light]);
    const __m256i light_b32 = _mm256_set1_epi32(s.B32[light]);
    const __m256i light_c3 = _mm256_set1_epi32(s.C3[light]);
    const __m256i light_a = _mm256_set1_epi32(s.A[light]);
    for (int x = 0; x < 320; x += 8) {
        const __m256i X0 = _mm256_add_epi32(_mm256_set1_epi32(4 * (x - 160)), lane_x);
        const __m256i cx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&column_cos[x]));
        const __m256i sx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&column_sin[x]));
        __m256i TMIN = _mm256_set1_epi32(no_hit);
        __m256i A2m = zero, C2m = zero, B3m = zero, Rm = zero;
        for (int k = 0; k < count; ++k) {
            const int n = candidates[k];
            const __m256i dx = _mm256_sub_epi32(_mm256_set1_epi32(s.A[n]), X0);
            const __m256i C3 = _mm256_set1_epi32(s.C3[n]);
            const __m256i R2 = _mm256_set1_epi32(s.R2[n]);
            const __m256i A2 = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(dx, cx), _mm256_mullo_epi32(C3, sx)), 16);
            const __m256i AA = _mm256_add_epi32(_mm256_mullo_epi32(A2, A2), _mm256_set1_epi32(s.B32[n]));
            const __m256i inside = _mm256_cmpgt_epi32(R2, AA);
            if (_mm256_testz_si256(inside, inside)) continue;
            const __m256i C2 = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(dx, sx), _mm256_mullo_epi32(C3, cx)), 16);
            const __m256i index = _mm256_and_si256(_mm256_srai_epi32(_mm256_sub_epi32(R2, AA), 10), inside);
            const __m256i PC1 = _mm256_sub_epi32(_mm256_i32gather_epi32(RAIZ, index, 4), C2);
            const __m256i take = _mm256_and_si256(
                inside, _mm256_and_si256(_mm256_cmpgt_epi32(PC1, zero), _mm256_cmpgt_epi32(TMIN, PC1)));
            TMIN = _mm256_blendv_epi8(TMIN, PC1, take);
            A2m = _mm256_blendv_epi8(A2m, A2, take);
            C2m = _mm256_blendv_epi8(C2m, C2, take);
            B3m = _mm256_blendv_epi8(B3m, _mm256_set1_epi32(s.B3[n]), take);
            Rm = _mm256_blendv_epi8(Rm, _mm256_set1_epi32(s.R[n]), take);
        }
        const __m256i hit = _mm256_cmpgt_epi32(_mm256_set1_epi32(no_hit), TMIN);
        if (_mm256_testz_si256(hit, hit)) {
            std::memset(out + x, 0, 8);
            continue;
        }
        const __m256i t = _mm256_and_si256(TMIN, hit);
        const __m256i dx = _mm256_sub_epi32(light_a, X0);
        const __m256i A23 = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(dx, cx), _mm256_mullo_epi32(light_c3, sx)), 16);
        const __m256i C23 = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(dx, sx), _mm256_mullo_epi32(light_c3, cx)), 16);
        const __m256i PC1 = _mm256_add_epi32(t, C2m);
        const __m256i PC2 = _mm256_add_epi32(t, C23);
        const __m256i square = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(A23, A23), light_b32),
                                                _mm256_mullo_epi32(PC2, PC2));
        const __m256i MV2 = _mm256_i32gather_epi32(RAIZ, _mm256_and_si256(_mm256_srai_epi32(square, 10), hit), 4);
        const __m256i dot = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(PC1, PC2), _mm256_mullo_epi32(A23, A2m)),
            _mm256_mullo_epi32(B3m, light_b3));
        const __m256i numerator = _mm256_mullo_epi32(dot, _mm256_set1_epi32(200));
        const __m256i divisor = _mm256_blendv_epi8(_mm256_set1_epi32(1), _mm256_mullo_epi32(MV2, Rm), hit);
        const __m256i COL = _mm256_set_m128i(
            quotient(_mm256_extracti128_si256(numerator, 1), _mm256_extracti128_si256(divisor, 1)),
            quotient(_mm256_castsi256_si128(numerator), _mm256_castsi256_si128(divisor)));
        const __m256i shown = _mm256_and_si256(
            _mm256_add_epi32(_mm256_max_epi32(COL, zero), _mm256_set1_epi32(50)), hit);
        alignas(32) std::int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), shown);
        for (int i = 0; i < 8; ++i) out[x + i] = static_cast<std::uint8_t>(lanes[i]);
    }
}

bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
// Without x86 vectors (the browser build) the scalar row serves.
bool cpu_has_avx2() { return false; }
void render_row_avx2(std::uint8_t* out, const int* candidates, int count) {
    render_row_scalar(out, candidates, count);
}
#endif

void render_frame_with(void (*render_row)(std::uint8_t*, const int*, int)) {
    State& s = state;
    for (int X = -160; X < 160; ++X) {
        column_cos[X + 160] = s.PCOS[4 * X + angle_zero];
        column_sin[X + 160] = s.PSIN[4 * X + angle_zero];
    }
    s.POS = 0;
    for (int Y = -100; Y < 100; ++Y) {
        s.Y = Y;
        s.Y0 = 4 * Y;
        s.YA = 4 * Y + angle_zero;
        s.Z0 = 0;
        const std::int32_t c = s.PCOS[s.YA];
        const std::int32_t sn = s.PSIN[s.YA];
        int candidates[4];
        int count = 0;
        for (int n = 0; n < 4; ++n) {
            s.B1[n] = s.B[n] - s.Y0;
            s.C1[n] = s.C[n] - s.Z0;
            s.B3[n] = (s.B1[n] * c - s.C1[n] * sn) >> 16;
            s.C3[n] = (s.B1[n] * sn - s.C1[n] * c) >> 16;
            s.B32[n] = s.B3[n] * s.B3[n];
            // A sphere the row passes above or below is out for every column.
            if (s.OBJ[n] == 0 && !(s.B32[n] > s.R2[n])) candidates[count++] = n;
        }
        render_row(&s.p[s.POS], candidates, count);
        s.POS += 320;
    }
    s.X = 159;
}

}  // namespace

bool vector_path_available() { return cpu_has_avx2(); }

void render_frame_scalar() { render_frame_with(render_row_scalar); }

void render_frame_vector() { render_frame_with(render_row_avx2); }

void render_frame() { render_frame_with(cpu_has_avx2() ? render_row_avx2 : render_row_scalar); }

}  // namespace orbtrace_fx

void run_orbtrace_fx() {
    using namespace orbtrace_fx;
    start_up();
    for (int I = 0; I < frame_count; ++I) {
        state.I = I;
        write_scene(I);
        render_frame();
        copy_to_frame_buffer(state.p.data(), state.p.size());
    }
}
