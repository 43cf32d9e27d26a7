// orbtrace: the scene, the ray routine, the adaptive frame renderer and the
// program run. Every stored value is a 32-bit float (or int); expressions are
// evaluated in double and rounded to float where they are stored.
#include "orbtrace.h"

#include "inicio.h"

#include <cmath>

#include "display.h"
#include "numbers.h"
#include "rows.h"

namespace orbtrace {

namespace {

constexpr double eye_distance = 230;
constexpr int no_sphere = 4;       // OBJMIN before the first hit
constexpr double no_hit = 327680;  // TMIN when a segment hits nothing
constexpr int first_grid_row = 5, grid_rows = 40;    // the coarse pass fills grid rows 5..44
constexpr int first_block_row = 6, block_rows = 38;  // the refinement covers block rows 6..43
constexpr int first_block = 2, last_block = 77;      // and block columns 2..77
// On threads a block row is split into parts of equal width, so that the
// frame's last job, which the other threads wait for, is short.
constexpr int row_parts = 4;
constexpr int part_blocks = (last_block - first_block + 1) / row_parts;
static_assert(part_blocks * row_parts == last_block - first_block + 1);
static_assert(grid_rows + block_rows * row_parts <= rows::most_jobs);

// Every variable of the frame renderer.
struct State {
    Scene scene{};                                // this frame's
    std::array<std::int32_t, grid_entries> t{};   // coarse sample values
    std::array<std::int32_t, grid_entries> t2{};  // coarse path signatures
    std::array<std::uint8_t, frame_bytes> p{};    // the frame, laid out like frame_buffer
};

State state;

// Nearest sphere along the ray's current segment, from n = 0 up; a segment
// that starts on sphere 0 tests none.
void segment_search(const Scene& s, Ray& ray) {
    ray.TMIN = stored(no_hit);
    for (int n = 0; n < 3; ++n) {
        if (s.OBJ[n] != 0 || ray.OBJMIN == s.OBJ[n]) continue;
        const float A0 = stored(static_cast<double>(s.A[n]) - ray.X0);  // centre - origin
        const float B0 = stored(static_cast<double>(s.B[n]) - ray.Y0);
        const float C0 = stored(static_cast<double>(s.C[n]) - ray.Z0);
        const float TB = stored(static_cast<double>(A0) * ray.X1 + static_cast<double>(B0) * ray.Y1 +
                                static_cast<double>(C0) * ray.Z1);
        const double tb = TB, a0 = A0, b0 = B0, c0 = C0;
        const float RZ = stored(tb * tb - a0 * a0 - b0 * b0 - c0 * c0);
        if (RZ < s.R[n]) continue;
        const float hit = stored(tb - std::sqrt(static_cast<double>(RZ) - s.R[n]));  // the near root
        if (hit < ray.TMIN && hit > 0) {
            ray.TMIN = hit;
            ray.OBJMIN2 = static_cast<float>(n);
        }
    }
    ray.OBJMIN = static_cast<int>(ray.OBJMIN2);
}

// Shadow test of the hit point (X0, Y0, Z0) towards the unit light vector
// (A2, B2, C2): a sphere behind the point as seen from the light direction
// shadows it, however far away the light is.
int shadow_test(const Scene& s, const Ray& ray, double A2, double B2, double C2) {
    for (int n = 0; n < 3; ++n) {
        if (s.OBJ[n] != 0) continue;
        const float A0 = stored(static_cast<double>(ray.X0) - s.A[n]);  // point - centre
        const float B0 = stored(static_cast<double>(ray.Y0) - s.B[n]);
        const float C0 = stored(static_cast<double>(ray.Z0) - s.C[n]);
        const double a0 = A0, b0 = B0, c0 = C0;
        const float TB = stored(A2 * a0 + B2 * b0 + C2 * c0);
        const double tb = TB;
        const float RZ = stored(tb * tb - a0 * a0 - b0 * b0 - c0 * c0);
        if (RZ >= s.R[n] && TB < 0) return 1;
    }
    return 0;
}

// A block is interpolated when its four corner rays took the same path.
bool uniform_block(int POS) {
    const auto& t2 = state.t2;
    return t2[POS] == t2[POS + 1] && t2[POS] == t2[POS + 80] && t2[POS] == t2[POS + 81];
}

// Grid row g of the coarse pass: image-plane row 2 g - 50, columns -80, -78 .. 78.
void coarse_row(int g) {
    State& s = state;
    Ray ray;
    const float Y = stored(2 * g - 50);
    int POS = 80 * g;
    for (float X = -80; X <= 79; X = stored(X + 2.0)) {
        s.t[POS] = static_cast<std::int32_t>(trace_sample(s.scene, X, Y, &s.t2[POS], ray));
        POS = POS + 1;
    }
}

// Blocks XQ = first .. last of block row YQ of the refinement: screen rows
// 4 YQ .. 4 YQ + 3.
void refine_blocks(int YQ, int first, int last) {
    State& s = state;
    Ray ray;
    for (int XQ = first; XQ <= last; ++XQ) {
        const int POS = 80 * YQ + XQ;
        if (uniform_block(POS)) {
            const int a = s.t[POS], b = s.t[POS + 1], c = s.t[POS + 80], d = s.t[POS + 81];
            for (int YY = 0; YY <= 3; ++YY)
                for (int XX = 0; XX <= 3; ++XX) {
                    const int value = ((c * (4 - XX) + d * XX) * YY + (a * (4 - XX) + b * XX) * (4 - YY)) >> 4;
                    s.p[(4 * YQ + YY) * 320 + 4 * XQ + XX] = static_cast<std::uint8_t>(value);
                }
            continue;
        }
        for (int YY1 = 0; YY1 <= 3; ++YY1)
            for (int XX1 = 0; XX1 <= 3; ++XX1) {
                const int IPOS = (YY1 + 4 * YQ) * 320 + 4 * XQ + XX1;
                if (XX1 == 0 && YY1 == 0) {  // the corner shows its own coarse sample
                    s.p[IPOS] = static_cast<std::uint8_t>(s.t[POS]);
                    continue;
                }
                const float value = trace_sample(s.scene, stored(0.5 * (XX1 + 4 * XQ - 160)),
                                                 stored(0.5 * (YY1 + 4 * YQ - 100)), nullptr, ray);
                s.p[IPOS] = static_cast<std::uint8_t>(static_cast<int>(value));
            }
    }
}

void begin_frame(int L) {
    state.scene = scene_of_frame(L);
    for (int i = 0; i < 4000; ++i) state.t2[i] = 0;
}

// The frame's rows as jobs: the coarse rows first, then the parts of the
// block rows, each of which waits for the two coarse rows at its corners.
void row_job(int job, rows::Finished& done) {
    if (job < grid_rows) {
        coarse_row(first_grid_row + job);
        done.mark(job);
        return;
    }
    const int YQ = first_block_row + (job - grid_rows) / row_parts;
    const int part = (job - grid_rows) % row_parts;
    done.wait_for(YQ - first_grid_row);
    done.wait_for(YQ + 1 - first_grid_row);
    refine_blocks(YQ, first_block + part * part_blocks, first_block + (part + 1) * part_blocks - 1);
}

}  // namespace

Scene scene_of_frame(int L) {
    Scene s;
    s.OBJ = {0, 0, 0, 1};
    s.A = {stored(L - 50), stored(50 - L), 0, 60};
    s.B = {0, -25, 500, -35};
    s.C = {-100, -120, -220, -30};
    s.R = {-3025, -3025, -250000, 0};  // the light has no radius
    s.D = stored(eye_distance);
    return s;
}

float trace_sample(const Scene& s, float x, float y, std::int32_t* sig, Ray& ray) {
    ray.X0 = x;
    ray.Y0 = y;
    ray.Z0 = 0;
    const double xd = x, yd = y, dd = s.D;
    const double length = stored(std::sqrt(xd * xd + yd * yd + dd * dd));
    ray.X1 = stored(xd / length);
    ray.Y1 = stored(yd / length);
    ray.Z1 = stored(-dd / length);
    ray.K = 0;
    ray.OBJMIN = no_sphere;
    ray.COL = 0;
    if (sig) *sig = 4;

    for (;;) {
        segment_search(s, ray);
        if (ray.TMIN >= no_hit) break;
        const int m = ray.OBJMIN;
        ray.X0 = stored(ray.X0 + static_cast<double>(ray.TMIN) * ray.X1);
        ray.Y0 = stored(ray.Y0 + static_cast<double>(ray.TMIN) * ray.Y1);
        ray.Z0 = stored(ray.Z0 + static_cast<double>(ray.TMIN) * ray.Z1);
        if (sig) *sig = m + 12 * ray.K * *sig;
        const float NX = stored(static_cast<double>(ray.X0) - s.A[m]);  // hit point - centre
        const float NY = stored(static_cast<double>(ray.Y0) - s.B[m]);
        const float NZ = stored(static_cast<double>(ray.Z0) - s.C[m]);
        const double nx = NX, ny = NY, nz = NZ;
        const double normal_square = nx * nx + ny * ny + nz * nz;

        // Mirror the direction about the normal; the added 1 keeps the
        // result slightly short of unit length, and it is not renormalised.
        const double d = ray.X1 * nx + ray.Y1 * ny + ray.Z1 * nz;
        const double q = 2 * d / (normal_square + 1);
        ray.X1 = stored(ray.X1 - nx * q);
        ray.Y1 = stored(ray.Y1 - ny * q);
        ray.Z1 = stored(ray.Z1 - nz * q);

        // Unit vector to the light.
        float A2 = stored(static_cast<double>(s.A[3]) - ray.X0);
        float B2 = stored(static_cast<double>(s.B[3]) - ray.Y0);
        float C2 = stored(static_cast<double>(s.C[3]) - ray.Z0);
        float MV = stored(std::sqrt(static_cast<double>(A2) * A2 + static_cast<double>(B2) * B2 +
                                    static_cast<double>(C2) * C2));
        A2 = stored(A2 / static_cast<double>(MV));
        B2 = stored(B2 / static_cast<double>(MV));
        C2 = stored(C2 / static_cast<double>(MV));

        ray.S = shadow_test(s, ray, A2, B2, C2);
        if (ray.S != 0) {
            if (sig) *sig = *sig * 32;
        } else {
            if (sig) *sig = *sig + 1;
            const double a2 = A2, b2 = B2, c2 = C2;
            ray.COL2 = stored(ray.X1 * a2 + ray.Y1 * b2 + ray.Z1 * c2);  // mirror ray against the light
            if (ray.COL2 < 0) ray.COL2 = 0;
            const double square = static_cast<double>(ray.COL2) * ray.COL2;
            ray.COL2 = stored(square * square);  // specular
            MV = stored(std::sqrt(normal_square));
            ray.COL2 = stored((a2 * nx + b2 * ny + c2 * nz) / MV + ray.COL2);  // plus diffuse
            if (ray.COL2 < 0) ray.COL2 = 0;
            const int divisor = 2 * (ray.K + 1) * (ray.K + 1);
            ray.COL = stored(ray.COL + static_cast<double>(ray.COL2) / divisor);
            if (ray.COL > 1) ray.COL = 1;
        }
        ray.K = ray.K + 1;
        if (ray.K > 2) break;
    }
    if (ray.K == 0) return 50;
    return stored(ray.COL * 255.0);
}

void start_up() {
    reset_state(state);
    inicio();
}

void render_frame_plain(int L) {
    begin_frame(L);
    for (int g = first_grid_row; g < first_grid_row + grid_rows; ++g) coarse_row(g);
    for (int YQ = first_block_row; YQ < first_block_row + block_rows; ++YQ) refine_blocks(YQ, first_block, last_block);
}

bool rows_on_threads() { return rows::helpers() > 0; }

void render_frame(int L) {
    if (!rows_on_threads()) {
        render_frame_plain(L);
        return;
    }
    begin_frame(L);
    rows::run(grid_rows + block_rows * row_parts, row_job);
}

std::span<const std::int32_t> coarse_values() { return state.t; }
std::span<const std::int32_t> coarse_signatures() { return state.t2; }
bool block_refined(int XQ, int YQ) { return !uniform_block(80 * YQ + XQ); }
std::span<const std::uint8_t> frame() { return state.p; }

}  // namespace orbtrace

void run_orbtrace() {
    orbtrace::start_up();
    for (int L = 0; L < orbtrace::frame_count; ++L) {
        orbtrace::render_frame(L);
        copy_to_frame_buffer(orbtrace::frame().data(), orbtrace::copied_bytes);
    }
}
