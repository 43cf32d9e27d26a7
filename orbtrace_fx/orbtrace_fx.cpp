// orbtrace_fx: every pixel casts one ray from (4X, 4Y, 0), tilted by 4 table
// steps a pixel in each direction. The scene is rotated into the ray's frame
// in two steps - per row about the x axis, per column about the y axis - so a
// sphere test is a few 32-bit products and one square-root look-up, and the
// Lambert term of the nearest hit gives the palette index 50..250.
//
// The spheres never move, only the light: the run finds each pixel's hit once
// at start-up and computes only the light per frame.
#include "orbtrace_fx.h"
#include "orbtrace_fx_hits.h"

#include "inicio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "display.h"
#include "lanes.h"
#include "numbers.h"
#include "rows.h"

namespace orbtrace_fx {

namespace {

constexpr double pi = 3.141592;  // the step is exactly 3.141592 / 4096 = 0.000766990234375
constexpr int angle_zero = 8192;            // table index of angle 0
constexpr int no_object = 4;                // OBJMIN before the first hit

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
void hit_row_scalar(const Scene& s, const Row& r, int Y, HitMap& map, const std::int32_t*) {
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
        hit_row(s, row_of(s, Y), Y, map, state.RAIZ.data());
    }
    map.row_runs[200] = static_cast<int>(map.runs.size());
    for (auto* values : {&map.TMIN, &map.PC1, &map.A2})
        std::fill_n(values->begin() + map.count, 8, 0);
}

// The pixels of one run lit one at a time.
void light_run_scalar(const Scene& s, const Row& r, const HitMap& map, const HitMap::Run& run, const FrameLight&,
                      std::uint8_t* p) {
    const int X_first = run.POS % 320 - 160;
    for (int k = 0; k < run.length; ++k) {
        const int i = run.first + k;
        p[run.POS + k] = lit(s, r, X_first + k, {map.TMIN[i], map.PC1[i], map.A2[i], run.B3, run.R});
    }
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
        const FrameLight light{state.light_cos.data(), state.light_sin.data(), state.RAIZ.data()};
        for (int k = begin; k < end; ++k) light_run(s, r, map, map.runs[k], light, p);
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

// The steps of the hit paths, scalar (`hits`) or in lanes.
HitRow hit_row_of(Path path) { return path == Path::hits ? hit_row_scalar : hit_row_lanes(path); }
LightRun light_run_of(Path path) { return path == Path::hits ? light_run_scalar : light_run_lanes(path); }

// The run's path: always from the hits, in the fastest lanes there are.
Path run_path() {
    const Path fastest = lanes::fastest<Path>();
    return fastest == Path::plain ? Path::hits : fastest;
}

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
    find_hits(scene_of_frame(0), state.hits, hit_row_of(run_path()));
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
        light_frame(state.scene, state.hits, light_run_of(run_path()), state.p.data());
        return;
    }
    light_columns(state.scene, state.hits);
    band_frame = {&state.scene, light_run_of(run_path())};
    rows::run(200 / band_rows, light_band);
}

std::span<const std::uint8_t> frame() { return state.p; }

bool available(Path path) { return path == Path::hits || lanes::available(path); }

void draw(const Scene& scene, Path path, std::uint8_t* out) {
    if (path == Path::plain) {
        draw_plain(scene, out);
        return;
    }
    const std::unique_ptr<HitMap> map(new HitMap);  // the surface arrays left uninitialised
    find_hits(scene, *map, hit_row_of(path));
    light_frame(scene, *map, light_run_of(path), out);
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
