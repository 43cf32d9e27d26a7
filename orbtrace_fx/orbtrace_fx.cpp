// orbtrace_fx: every pixel casts one ray from (4X, 4Y, 0), tilted by 4 table
// steps a pixel in each direction. The scene is rotated into the ray's frame
// in two steps - per row about the x axis, per column about the y axis - so a
// sphere test is a few 32-bit products and one square-root look-up, and the
// Lambert term of the nearest hit gives the palette index 50..250.
//
// The spheres never move, only the light: the run finds each pixel's hit once
// at start-up and computes only the light per frame.
#include "orbtrace_fx.h"

#include "inicio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "avx2.h"
#include "display.h"
#include "lanes.h"
#include "numbers.h"
#include "rows.h"

namespace orbtrace_fx {

namespace {

constexpr double pi = 3.141592;  // the step is exactly 3.141592 / 4096 = 0.000766990234375
constexpr int angle_zero = 8192;            // table index of angle 0
constexpr std::int32_t no_hit = 10000000;   // TMIN before the first hit
constexpr int no_object = 4;                // OBJMIN before the first hit
constexpr int light = 3;                    // the scene entry that is the light
constexpr int lane_count = 4;               // pixels a step of light_run_lanes

// Every pixel's ray meets the fixed spheres here: the surface values the
// light needs, for the hit pixels only, in runs of neighbours along a row
// that share B3 and R (those of a row's sphere).
struct HitMap {
    struct Run {
        int POS;     // first pixel of the run in the frame
        int length;  // pixels
        int first;   // its first entry in the surface arrays
        std::int32_t B3, R;  // of its pixels' hits
    };
    std::vector<Run> runs;
    std::array<int, 201> row_runs{};  // the runs of row Y are row_runs[Y + 100] .. row_runs[Y + 101] - 1
    // Per hit pixel: the distance to the hit and the hit sphere's centre in the
    // ray's frame, (A2, B3) across the ray and PC1 = TMIN + C2 along it, and R
    // (B3 and R in the pixel's run).
    // Room for every pixel and the eight past the last hit (the eight-pixel
    // loops read up to seven past it, zeros), left uninitialised: untouched
    // room costs no memory, in the program's state nor on the heap.
    int count = 0;  // hit pixels
    std::array<std::int32_t, frame_bytes + 8> TMIN, PC1, A2;
    // PCOS and PSIN of every column's tilt, 4 X + 8192 (eight more for the
    // eight-pixel loads).
    std::array<std::int32_t, 328> column_cos{}, column_sin{};
};

// Every variable of the program.
struct State {
    std::array<std::int32_t, trig_entries> PSIN{};  // 65536 sin of the index's angle
    std::array<std::int32_t, trig_entries> PCOS{};  // 65536 cos of the index's angle
    std::array<std::int32_t, root_entries> RAIZ{};  // -(32 sqrt v), truncated
    Scene scene{};                                  // this frame's spheres and light
    HitMap hits;                                    // where the run's spheres are hit
    // This frame's (A[light] - 4 X) PCOS and (A[light] - 4 X) PSIN of each
    // column's tilt, as HitMap's column_cos and column_sin (light_frame).
    std::array<std::int32_t, 328> light_cos{}, light_sin{};
    std::array<std::uint8_t, frame_bytes> p{};      // the frame, laid out like frame_buffer
    bool all_angles = false;                        // PSIN and PCOS built beyond the frames' tilts
};

State state;

// One row's view of the scene, rotated about the x axis by the row's tilt.
struct Row {
    std::int32_t Y0;                                  // height of the rays' origin, 4 Y
    std::array<std::int32_t, 4> B1, C1, B3, C3, B32;  // entry n relative to the origin, rotated
};

Row row_of(const Scene& s, int Y) {
    Row r;
    r.Y0 = 4 * Y;
    const std::int32_t YA = 4 * Y + angle_zero, Z0 = 0;
    const std::int32_t c = state.PCOS[YA], sn = state.PSIN[YA];
    for (int n = 0; n < 4; ++n) {
        r.B1[n] = s.B[n] - r.Y0;
        r.C1[n] = s.C[n] - Z0;
        r.B3[n] = (r.B1[n] * c - r.C1[n] * sn) >> 16;
        r.C3[n] = (r.B1[n] * sn - r.C1[n] * c) >> 16;
        r.B32[n] = r.B3[n] * r.B3[n];
    }
    return r;
}

// What the light needs of a hit: see HitMap.
struct Surface {
    std::int32_t TMIN, PC1, A2, B3, R;
};

// The nearest sphere along the ray of pixel (X, row); false when none is hit.
bool nearest_hit(const Scene& s, const Row& r, int X, Surface& hit) {
    std::int32_t TMIN = no_hit;
    int OBJMIN = no_object;
    std::int32_t A2[4] = {}, C2[4] = {};
    const std::int32_t X0 = 4 * X, XA = 4 * X + angle_zero;
    const std::int32_t c = state.PCOS[XA], sn = state.PSIN[XA];
    for (int n = 0; n < 4; ++n) {
        if (s.OBJ[n] != 0) continue;
        if (r.B32[n] > s.R2[n]) continue;  // the ray passes above or below, whatever the column
        A2[n] = ((s.A[n] - X0) * c + r.C3[n] * sn) >> 16;
        const std::int32_t AA = A2[n] * A2[n] + r.B32[n];
        if (!(AA < s.R2[n])) continue;
        C2[n] = ((s.A[n] - X0) * sn + r.C3[n] * c) >> 16;
        const std::int32_t PC1 = state.RAIZ[(s.R2[n] - AA) >> 10] - C2[n];  // to the near surface
        if (PC1 > 0 && PC1 < TMIN) {  // strict: at equal distance the lower index stays
            TMIN = PC1;
            OBJMIN = n;
        }
    }
    if (TMIN > no_hit - 1) return false;
    const int m = OBJMIN;
    hit = {TMIN, TMIN + C2[m], A2[m], r.B3[m], s.R[m]};
    return true;
}

// Palette index of a hit at pixel (X, row): 200 times the cosine between the
// outward normal (PC1, -A2, -B3) and the way to the light, plus 50.
std::uint8_t lit(const Scene& s, const Row& r, int X, const Surface& hit) {
    const std::int32_t X0 = 4 * X, XA = 4 * X + angle_zero;
    const std::int32_t c = state.PCOS[XA], sn = state.PSIN[XA];
    const std::int32_t A23 = ((s.A[light] - X0) * c + r.C3[light] * sn) >> 16;
    const std::int32_t C23 = ((s.A[light] - X0) * sn + r.C3[light] * c) >> 16;
    const std::int32_t PC2 = hit.TMIN + C23;
    const std::int32_t MV2 = state.RAIZ[(A23 * A23 + r.B32[light] + PC2 * PC2) >> 10];  // -distance
    std::int32_t COL = ((hit.PC1 * PC2 + A23 * hit.A2 + hit.B3 * r.B3[light]) * 200) / (MV2 * hit.R);
    if (COL < 0) COL = 0;
    return static_cast<std::uint8_t>(COL + 50);
}

// The tracer as it reads: for every pixel, the hit search, then the light.
void draw_plain(const Scene& s, std::uint8_t* p) {
    int POS = 0;
    for (int Y = -100; Y < 100; ++Y) {
        const Row r = row_of(s, Y);
        for (int X = -160; X < 160; ++X) {
            Surface hit;
            p[POS] = nearest_hit(s, r, X, hit) ? lit(s, r, X, hit) : 0;
            POS = POS + 1;
        }
    }
}

// The hits of one row's pixels appended to the map, one pixel at a time.
void hit_row_scalar(const Scene& s, const Row& r, int Y, HitMap& map) {
    bool in_run = false;
    for (int X = -160; X < 160; ++X) {
        Surface hit;
        if (!nearest_hit(s, r, X, hit)) {
            in_run = false;
            continue;
        }
        if (!in_run || map.runs.back().B3 != hit.B3 || map.runs.back().R != hit.R)
            map.runs.push_back({320 * (Y + 100) + X + 160, 0, map.count, hit.B3, hit.R});
        in_run = true;
        ++map.runs.back().length;
        const int i = map.count++;
        map.TMIN[i] = hit.TMIN;
        map.PC1[i] = hit.PC1;
        map.A2[i] = hit.A2;
    }
}

using HitRow = void (*)(const Scene&, const Row&, int, HitMap&);

// Every pixel's nearest hit of the spheres of `s` into `map`, a row at a time
// by `hit_row`.
void find_hits(const Scene& s, HitMap& map, HitRow hit_row) {
    map.runs.clear();
    map.count = 0;
    for (int X = -160; X < 160; ++X) {
        map.column_cos[X + 160] = state.PCOS[4 * X + angle_zero];
        map.column_sin[X + 160] = state.PSIN[4 * X + angle_zero];
    }
    for (int Y = -100; Y < 100; ++Y) {
        map.row_runs[Y + 100] = static_cast<int>(map.runs.size());
        hit_row(s, row_of(s, Y), Y, map);
    }
    map.row_runs[200] = static_cast<int>(map.runs.size());
    for (auto* values : {&map.TMIN, &map.PC1, &map.A2})
        std::fill_n(values->begin() + map.count, 8, 0);
}

using LightRun = void (*)(const Scene&, const Row&, const HitMap&, const HitMap::Run&, std::uint8_t*);

void light_run_scalar(const Scene& s, const Row& r, const HitMap& map, const HitMap::Run& run,
                      std::uint8_t* p) {
    const int X_first = run.POS % 320 - 160;
    for (int k = 0; k < run.length; ++k) {
        const int i = run.first + k;
        p[run.POS + k] = lit(s, r, X_first + k, {map.TMIN[i], map.PC1[i], map.A2[i], run.B3, run.R});
    }
}

#ifdef MODE13_AVX2
// The truncated quotients of four lane pairs. Exact: both operands are below
// 2^31 in magnitude, so the truncated double quotient is the truncated
// integer quotient.
__attribute__((target("avx2"))) __m128i quotient(__m128i a, __m128i b) {
    return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(a), _mm256_cvtepi32_pd(b)));
}

__attribute__((target("avx2"))) __m256i load8(const std::int32_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) void store8(std::int32_t* to, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}

// hit_order[m]: the lanes set in m, lowest first, then zeros.
constexpr auto hit_order = [] {
    std::array<std::array<std::uint8_t, 8>, 256> order{};
    for (unsigned m = 0; m < 256; ++m) {
        int k = 0;
        for (std::uint8_t lane = 0; lane < 8; ++lane)
            if (m >> lane & 1) order[m][k++] = lane;
    }
    return order;
}();

// Eight pixels of a run at a time, each lane doing what lit does, with the
// frame's products of the light's distance and each column's tilt
// (light_frame). A group whose pixels all face away from the light is 50
// (see LightLanes). Lanes past the run's end count as facing away: their
// table index is 0, their divisor 1, and their bytes are not stored.
__attribute__((target("avx2"))) void light_run_avx2(const Scene&, const Row& r, const HitMap& map,
                                                    const HitMap::Run& run, std::uint8_t* p) {
    const int column = run.POS % 320;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i light_b3 = _mm256_set1_epi32(r.B3[light]);
    const __m256i light_c3 = _mm256_set1_epi32(r.C3[light]);
    const __m256i light_b32 = _mm256_set1_epi32(r.B32[light]);
    const __m256i fifty = _mm256_set1_epi32(50);
    const __m256i B3 = _mm256_set1_epi32(run.B3), R = _mm256_set1_epi32(run.R);
    const __m256i R_above_0 = _mm256_cmpgt_epi32(R, _mm256_setzero_si256());
    const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int k = 0; k < run.length; k += 8) {
        const int i = run.first + k, x = column + k;
        const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(run.length - k), lane);
        const __m256i c = load8(&map.column_cos[x]);
        const __m256i sn = load8(&map.column_sin[x]);
        const __m256i A23 = _mm256_srai_epi32(
            _mm256_add_epi32(load8(&state.light_cos[x]), _mm256_mullo_epi32(light_c3, sn)), 16);
        const __m256i C23 = _mm256_srai_epi32(
            _mm256_add_epi32(load8(&state.light_sin[x]), _mm256_mullo_epi32(light_c3, c)), 16);
        const __m256i PC2 = _mm256_add_epi32(load8(&map.TMIN[i]), C23);
        const __m256i dot = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(load8(&map.PC1[i]), PC2), _mm256_mullo_epi32(A23, load8(&map.A2[i]))),
            _mm256_mullo_epi32(B3, light_b3));
        const __m256i numerator = _mm256_mullo_epi32(dot, _mm256_set1_epi32(200));
        // Facing away from the light (see LightLanes): 50, without the
        // look-up and the division.
        const __m256i away = _mm256_or_si256(_mm256_andnot_si256(valid, _mm256_set1_epi32(-1)),
                                             _mm256_and_si256(_mm256_cmpgt_epi32(numerator, _mm256_set1_epi32(-1)),
                                                              R_above_0));
        __m256i COL = _mm256_setzero_si256();
        if (_mm256_movemask_epi8(away) != -1) {
            const __m256i square = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(A23, A23), light_b32),
                                                    _mm256_mullo_epi32(PC2, PC2));
            const __m256i index = _mm256_and_si256(_mm256_srai_epi32(square, 10), valid);
            const __m256i MV2 = _mm256_i32gather_epi32(state.RAIZ.data(), index, 4);
            const __m256i divisor = _mm256_blendv_epi8(_mm256_set1_epi32(1), _mm256_mullo_epi32(MV2, R), valid);
            COL = _mm256_set_m128i(
                quotient(_mm256_extracti128_si256(numerator, 1), _mm256_extracti128_si256(divisor, 1)),
                quotient(_mm256_castsi256_si128(numerator), _mm256_castsi256_si128(divisor)));
        }
        const __m256i shown = _mm256_shuffle_epi8(_mm256_add_epi32(_mm256_max_epi32(COL, _mm256_setzero_si256()), fifty),
                                                  low_bytes);
        const __m128i bytes = _mm_unpacklo_epi32(_mm256_castsi256_si128(shown), _mm256_extracti128_si256(shown, 1));
        if (run.length - k >= 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + run.POS + k), bytes);
        } else {
            alignas(16) std::uint8_t lanes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bytes);
            std::memcpy(p + run.POS + k, lanes, static_cast<std::size_t>(run.length - k));
        }
    }
}

// Eight pixels of a row at a time, each lane doing what nearest_hit does;
// the hit lanes are then packed down and stored eight at a time, and the
// map's runs built from the hit mask, split where B3 or R changes, as
// hit_row_scalar builds them. A lane whose ray misses sphere n reads the root
// table at 0 and keeps what it had.
__attribute__((target("avx2"))) void hit_row_avx2(const Scene& s, const Row& r, int Y, HitMap& map) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i zero = _mm256_setzero_si256(), none = _mm256_set1_epi32(no_hit);
    bool in_run = false;
    for (int x = 0; x < 320; x += 8) {
        const __m256i X0 = _mm256_slli_epi32(_mm256_add_epi32(_mm256_set1_epi32(x - 160), lane), 2);
        const __m256i c = load8(&map.column_cos[x]);
        const __m256i sn = load8(&map.column_sin[x]);
        __m256i T = none, C2m = zero, A2m = zero, B3m = zero, Rm = zero;
        for (int n = 0; n < 4; ++n) {
            if (s.OBJ[n] != 0) continue;
            if (r.B32[n] > s.R2[n]) continue;
            const __m256i dx = _mm256_sub_epi32(_mm256_set1_epi32(s.A[n]), X0);
            const __m256i C3 = _mm256_set1_epi32(r.C3[n]), R2 = _mm256_set1_epi32(s.R2[n]);
            const __m256i A2n =
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dx, c), _mm256_mullo_epi32(C3, sn)), 16);
            const __m256i AA = _mm256_add_epi32(_mm256_mullo_epi32(A2n, A2n), _mm256_set1_epi32(r.B32[n]));
            const __m256i inside = _mm256_cmpgt_epi32(R2, AA);
            if (_mm256_testz_si256(inside, inside)) continue;
            const __m256i C2n =
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dx, sn), _mm256_mullo_epi32(C3, c)), 16);
            const __m256i index = _mm256_and_si256(_mm256_srai_epi32(_mm256_sub_epi32(R2, AA), 10), inside);
            const __m256i PC1n = _mm256_sub_epi32(_mm256_i32gather_epi32(state.RAIZ.data(), index, 4), C2n);
            const __m256i take = _mm256_and_si256(
                inside, _mm256_and_si256(_mm256_cmpgt_epi32(PC1n, zero), _mm256_cmpgt_epi32(T, PC1n)));
            T = _mm256_blendv_epi8(T, PC1n, take);
            C2m = _mm256_blendv_epi8(C2m, C2n, take);
            A2m = _mm256_blendv_epi8(A2m, A2n, take);
            B3m = _mm256_blendv_epi8(B3m, _mm256_set1_epi32(r.B3[n]), take);
            Rm = _mm256_blendv_epi8(Rm, _mm256_set1_epi32(s.R[n]), take);
        }
        const unsigned hits =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(none, T))));
        if (hits == 0) {
            in_run = false;
            continue;
        }
        // The hit lanes moved down to the low lanes, in order, and stored at
        // the end of the map (the lanes above them are overwritten later or
        // lie in the room past the last hit).
        const __m256i order = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&hit_order[hits])));
        const int i = map.count;
        store8(&map.TMIN[i], _mm256_permutevar8x32_epi32(T, order));
        store8(&map.PC1[i], _mm256_permutevar8x32_epi32(_mm256_add_epi32(T, C2m), order));
        store8(&map.A2[i], _mm256_permutevar8x32_epi32(A2m, order));
        // The runs of hit lanes, split where B3 or R changes. A run starts at
        // a hit lane unless the lane before (for lane 0, the run so far) is a
        // hit with the same B3 and R.
        const __m256i before = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
        __m256i B3b = _mm256_permutevar8x32_epi32(B3m, before), Rb = _mm256_permutevar8x32_epi32(Rm, before);
        if (in_run) {
            B3b = _mm256_blend_epi32(B3b, _mm256_set1_epi32(map.runs.back().B3), 1);
            Rb = _mm256_blend_epi32(Rb, _mm256_set1_epi32(map.runs.back().R), 1);
        }
        const unsigned same = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_and_si256(_mm256_cmpeq_epi32(B3m, B3b), _mm256_cmpeq_epi32(Rm, Rb)))));
        const unsigned starts = hits & ~((hits << 1 | (in_run ? 1u : 0u)) & same);
        alignas(32) std::int32_t B3[8], R[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(B3), B3m);
        _mm256_store_si256(reinterpret_cast<__m256i*>(R), Rm);
        const unsigned continued = hits & ~starts;  // hit lanes that lengthen the run before them
        int first = i;
        for (unsigned rest = hits; rest != 0;) {
            // The hit lanes from k up to the next start or miss.
            const int k = std::countr_zero(rest);
            const int length = 1 + std::countr_one(continued >> (k + 1));
            if (starts >> k & 1)
                map.runs.push_back({320 * (Y + 100) + x + k, length, first, B3[k], R[k]});
            else
                map.runs.back().length += length;
            first += length;
            rest &= ~(((1u << length) - 1) << k);
        }
        in_run = hits >> 7 & 1;
        map.count = first;
    }
}

#endif

// Four pixels of a run at a time in 32-bit lanes (the browser's vectors; plain
// arrays elsewhere, for the tests), each lane doing what lit does. The
// quotient is the truncated double quotient, as in the AVX2 loop. The root
// table's entries are never above 0 (and 0 only at index 0, which lit would
// divide by), so with R above 0 the divisor is below 0, and a dividend of 0
// or more gives a quotient of 0 or less, clamped to 0: a group whose pixels
// all face away from the light like that is 50 with no look-up or division.
// The products of the light's distance across each column and its tilt are
// the frame's (light_frame's light_cos and light_sin).
struct LightLanes {
    const HitMap& map;
    lanes::V light_b3, light_c3, light_b32;
    lanes::V B3, R;  // the run's
    const std::int32_t* root;

    // The bytes of the four pixels from entry i, column x of the frame. In the
    // run's last group (`last`) lanes past its end are in `outside`: they
    // count as facing away, and where the group is worked out their table
    // index is 0 and their divisor 1.
    template <bool last>
    lanes::V group(int i, int x, lanes::V outside) const {
        using namespace lanes;
        const V zero = i32(0), fifty = i32(50);
        const V c = load(&map.column_cos[x]), sn = load(&map.column_sin[x]);
        const V A23 = i32_shr<16>(i32_add(load(&state.light_cos[x]), i32_mul(light_c3, sn)));
        const V C23 = i32_shr<16>(i32_add(load(&state.light_sin[x]), i32_mul(light_c3, c)));
        const V PC2 = i32_add(load(&map.TMIN[i]), C23);
        const V dot = i32_add(i32_add(i32_mul(load(&map.PC1[i]), PC2), i32_mul(A23, load(&map.A2[i]))),
                              i32_mul(B3, light_b3));
        const V numerator = i32_mul(dot, i32(200));
        V away = bit_and(i32_gt(numerator, i32(-1)), i32_gt(R, zero));
        if constexpr (last) away = bit_or(away, outside);
        if (all_true(away)) return fifty;
        const V square = i32_add(i32_add(i32_mul(A23, A23), light_b32), i32_mul(PC2, PC2));
        V index = i32_shr<10>(square);
        if constexpr (last) index = and_not(index, outside);
        const V MV2 = i32_from(root[i32_lane(index, 0)], root[i32_lane(index, 1)], root[i32_lane(index, 2)],
                               root[i32_lane(index, 3)]);
        V divisor = i32_mul(MV2, R);
        if constexpr (last) divisor = select(outside, i32(1), divisor);
        return i32_add(i32_max(i32_quotient(numerator, divisor), zero), fifty);
    }
};

void light_run_lanes(const Scene&, const Row& r, const HitMap& map, const HitMap::Run& run, std::uint8_t* p) {
    using namespace lanes;
    const LightLanes light_lanes{map, i32(r.B3[light]), i32(r.C3[light]), i32(r.B32[light]),
                                 i32(run.B3), i32(run.R), state.RAIZ.data()};
    const int column = run.POS % 320, whole = run.length / lane_count * lane_count;
    for (int k = 0; k < whole; k += lane_count)
        store_low_bytes(p + run.POS + k, light_lanes.group<false>(run.first + k, column + k, i32(0)));
    if (whole == run.length) return;
    const V outside = i32_gt(i32_from(0, 1, 2, 3), i32(run.length - whole - 1));
    std::uint8_t bytes[lane_count];
    store_low_bytes(bytes, light_lanes.group<true>(run.first + whole, column + whole, outside));
    std::memcpy(p + run.POS + whole, bytes, static_cast<std::size_t>(run.length - whole));
}

// The frame's light across each column (light_cos, light_sin).
void light_columns(const Scene& s, const HitMap& map) {
    for (int x = 0; x < 328; ++x) {
        const std::uint32_t dx = static_cast<std::uint32_t>(s.A[light] - 4 * (x - 160));  // products wrap
        state.light_cos[x] = static_cast<std::int32_t>(dx * static_cast<std::uint32_t>(map.column_cos[x]));
        state.light_sin[x] = static_cast<std::int32_t>(dx * static_cast<std::uint32_t>(map.column_sin[x]));
    }
}

// Rows Y = first .. last - 1 of the frame of `s`: the misses black, the hits lit.
void light_rows(const Scene& s, const HitMap& map, LightRun light_run, std::uint8_t* p, int first, int last) {
    std::memset(p + 320 * (first + 100), 0, 320 * static_cast<std::size_t>(last - first));
    for (int Y = first; Y < last; ++Y) {
        const int begin = map.row_runs[Y + 100], end = map.row_runs[Y + 101];
        if (begin == end) continue;
        const Row r = row_of(s, Y);
        for (int k = begin; k < end; ++k) light_run(s, r, map, map.runs[k], p);
    }
}

// The frame of `s` from the hits of its spheres, on the calling thread.
void light_frame(const Scene& s, const HitMap& map, LightRun light_run, std::uint8_t* p) {
    light_columns(s, map);
    light_rows(s, map, light_run, p, -100, 100);
}

// The run's frames share their rows among the rows' threads, in bands of
// band_rows rows: a job is a band, and the jobs read only what light_columns
// wrote before them. A job function takes no arguments but its number, so
// the frame's are here.
constexpr int band_rows = 10;
struct BandFrame {
    const Scene* scene;
    LightRun light_run;
};
BandFrame band_frame;

void light_band(int band, rows::Finished&) {
    const int first = -100 + band * band_rows;
    light_rows(*band_frame.scene, state.hits, band_frame.light_run, state.p.data(), first, first + band_rows);
}

#if defined(MODE13_WASM_LANES)
LightRun fastest_light() { return light_run_lanes; }
HitRow fastest_hits() { return hit_row_scalar; }
#elif defined(MODE13_AVX2)
LightRun fastest_light() { return has_avx2() ? light_run_avx2 : light_run_scalar; }
HitRow fastest_hits() { return has_avx2() ? hit_row_avx2 : hit_row_scalar; }
#else
LightRun fastest_light() { return light_run_scalar; }
HitRow fastest_hits() { return hit_row_scalar; }
#endif

}  // namespace

Scene scene_of_frame(int I) {
    Scene s;
    s.OBJ = {0, 0, 0, 1};
    s.A = {0, -600, 600, 600 - 8 * I};
    s.B = {100, -450, -450, 0};
    s.C = {1450, 1450, 1450, 0};
    s.R = {650, 300, 300, 0};  // the light has no radius
    s.R2 = {422500, 90000, 90000, 0};
    return s;
}

namespace {

void build_angle(int k) {
    const double angle = (k - angle_zero) * pi / 4096;
    state.PSIN[k] = static_cast<std::int32_t>(std::sin(angle) * 65536);
    state.PCOS[k] = static_cast<std::int32_t>(std::cos(angle) * 65536);
}

// The frames read PSIN and PCOS only at the tilts of the columns, 4 X + 8192
// for X = -160 .. 159, which include the rows' 4 Y + 8192: start-up builds
// these, and the rest waits until the whole tables are looked at (tables()).
void build_frame_angles() {
    for (int X = -160; X < 160; ++X) build_angle(4 * X + angle_zero);
}

void build_all_angles() {
    for (int k = 0; k < trig_entries; ++k) build_angle(k);
    state.all_angles = true;
}

// -(32 sqrt v) truncated is minus the integer square root of 1024 v: the
// square root in double is correctly rounded and 32 a power of two, and
// 32 sqrt v is either a whole number, met exactly, or too far from one for
// the rounding to reach it. So each root r fills the entries v from
// r^2 / 1024 (rounded up) on, up to those of root r + 1.
void build_roots() {
    const auto first_entry = [](std::int64_t r) {
        return static_cast<int>(std::min<std::int64_t>((r * r + 1023) / 1024, root_entries));
    };
    for (std::int64_t r = 0; first_entry(r) < root_entries; ++r)
        std::fill(state.RAIZ.begin() + first_entry(r), state.RAIZ.begin() + first_entry(r + 1),
                  static_cast<std::int32_t>(-r));
}

}  // namespace

void build_tables() {
    build_all_angles();
    build_roots();
}

void start_up() {
    reset_state(state);
    inicio();
    build_frame_angles();
    build_roots();
    find_hits(scene_of_frame(0), state.hits, fastest_hits());
}

Tables tables() {
    if (!state.all_angles) build_all_angles();
    return {state.PSIN, state.PCOS, state.RAIZ};
}

// The first frame is drawn on the calling thread: starting the helpers takes
// longer than it, and a run that ends there (--frames 0) would then wait at
// its exit for helpers that have just started.
void render_frame(int I) {
    state.scene = scene_of_frame(I);
    if (I == 0) {
        light_frame(state.scene, state.hits, fastest_light(), state.p.data());
        return;
    }
    light_columns(state.scene, state.hits);
    band_frame = {&state.scene, fastest_light()};
    rows::run(200 / band_rows, light_band);
}

std::span<const std::uint8_t> frame() { return state.p; }

bool available(Path path) { return path != Path::hits_avx2 || has_avx2(); }

void draw(const Scene& scene, Path path, std::uint8_t* out) {
    if (path == Path::plain) {
        draw_plain(scene, out);
        return;
    }
    const std::unique_ptr<HitMap> map(new HitMap);  // the surface arrays left uninitialised
    HitRow hit_row = hit_row_scalar;
    LightRun light_run = path == Path::hits_lanes ? light_run_lanes : light_run_scalar;
#ifdef MODE13_AVX2
    if (path == Path::hits_avx2) {
        hit_row = hit_row_avx2;
        light_run = light_run_avx2;
    }
#endif
    find_hits(scene, *map, hit_row);
    light_frame(scene, *map, light_run, out);
}

}  // namespace orbtrace_fx

void run_orbtrace_fx() {
    using namespace orbtrace_fx;
    start_up();
    for (int I = 0; I < frame_count; ++I) {
        render_frame(I);
        copy_to_frame_buffer(frame().data(), frame_bytes);
    }
}
