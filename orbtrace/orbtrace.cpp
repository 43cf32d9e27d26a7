// orbtrace: the scene, the ray routine, the adaptive frame renderer and the
// program run. Every stored value is a 32-bit float (or int); expressions are
// evaluated in double and rounded to float where they are stored.
#include "orbtrace.h"

#include "inicio.h"

#include <cmath>

#include "display.h"

namespace orbtrace {

State state;

namespace {

constexpr double eye_distance = 230;

float f(double value) { return static_cast<float>(value); }

// Nearest sphere along the current segment, from n = 0 up; a segment that
// starts on sphere 0 tests none.
void segment_search(State& s) {
    s.TMIN = f(no_hit);
    for (int n = 0; n < 3; ++n) {
        if (s.OBJ[n] != 0 || s.OBJMIN == s.OBJ[n]) continue;
        s.A0 = f(static_cast<double>(s.A[n]) - s.X0);
        s.B0 = f(static_cast<double>(s.B[n]) - s.Y0);
        s.C0 = f(static_cast<double>(s.C[n]) - s.Z0);
        s.TB = f(static_cast<double>(s.A0) * s.X1 + static_cast<double>(s.B0) * s.Y1 +
                 static_cast<double>(s.C0) * s.Z1);
        const double tb = s.TB, a0 = s.A0, b0 = s.B0, c0 = s.C0;
        s.RZ = f(tb * tb - a0 * a0 - b0 * b0 - c0 * c0);
        if (s.RZ < s.R[n]) continue;
        const float hit = f(tb - std::sqrt(static_cast<double>(s.RZ) - s.R[n]));  // the near root
        if (hit < s.TMIN && hit > 0) {
            s.TMIN = hit;
            s.OBJMIN2 = static_cast<float>(n);
        }
    }
    s.OBJMIN = static_cast<int>(s.OBJMIN2);
}

// Shadow test of hit point (X0, Y0, Z0) towards the unit light vector
// (A2, B2, C2): a sphere behind the point as seen from the light direction
// shadows it, however far away the light is.
void shadow_test(State& s) {
    s.S = 0;
    for (int n = 0; n < 3 && s.S == 0; ++n) {
        if (s.OBJ[n] != 0) continue;
        s.A0 = f(static_cast<double>(s.X0) - s.A[n]);
        s.B0 = f(static_cast<double>(s.Y0) - s.B[n]);
        s.C0 = f(static_cast<double>(s.Z0) - s.C[n]);
        const double a0 = s.A0, b0 = s.B0, c0 = s.C0;
        s.TB = f(static_cast<double>(s.A2) * a0 + static_cast<double>(s.B2) * b0 +
                 static_cast<double>(s.C2) * c0);
        const double tb = s.TB;
        s.RZ = f(tb * tb - a0 * a0 - b0 * b0 - c0 * c0);
        if (s.RZ >= s.R[n] && s.TB < 0) s.S = 1;
    }
}

}  // namespace

void start_up() {
    state = State{};
    inicio();
    state.D = f(eye_distance);
}

void write_scene(int L) {
    State& s = state;
    s.OBJ = {0, 0, 0, 1};
    s.A = {f(L - 50), f(50 - L), 0, 60};
    s.B = {0, -25, 500, -35};
    s.C = {-100, -120, -220, -30};
    s.R[0] = -3025;
    s.R[1] = -3025;
    s.R[2] = -250000;
}

float trace_sample(float x, float y, std::int32_t* sig) {
    State& s = state;
    s.X0 = x;
    s.Y0 = y;
    s.Z0 = 0;
    const double xd = x, yd = y, dd = s.D;
    const double length = f(std::sqrt(xd * xd + yd * yd + dd * dd));
    s.X1 = f(xd / length);
    s.Y1 = f(yd / length);
    s.Z1 = f(-dd / length);
    s.K = 0;
    s.OBJMIN = no_sphere;
    s.COL = 0;
    if (sig) *sig = 4;

    for (;;) {
        segment_search(s);
        if (s.TMIN >= no_hit) break;
        const int m = s.OBJMIN;
        s.X0 = f(s.X0 + static_cast<double>(s.TMIN) * s.X1);
        s.Y0 = f(s.Y0 + static_cast<double>(s.TMIN) * s.Y1);
        s.Z0 = f(s.Z0 + static_cast<double>(s.TMIN) * s.Z1);
        if (sig) *sig = m + 12 * s.K * *sig;
        s.NX = f(static_cast<double>(s.X0) - s.A[m]);
        s.NY = f(static_cast<double>(s.Y0) - s.B[m]);
        s.NZ = f(static_cast<double>(s.Z0) - s.C[m]);
        const double nx = s.NX, ny = s.NY, nz = s.NZ;
        const double normal_square = nx * nx + ny * ny + nz * nz;

        // Mirror the direction about the normal; the added 1 keeps the
        // result slightly short of unit length, and it is not renormalised.
        const double d = s.X1 * nx + s.Y1 * ny + s.Z1 * nz;
        const double q = 2 * d / (normal_square + 1);
        s.X1 = f(s.X1 - nx * q);
        s.Y1 = f(s.Y1 - ny * q);
        s.Z1 = f(s.Z1 - nz * q);

        s.A2 = f(static_cast<double>(s.A[3]) - s.X0);
        s.B2 = f(static_cast<double>(s.B[3]) - s.Y0);
        s.C2 = f(static_cast<double>(s.C[3]) - s.Z0);
        {
            const double a2 = s.A2, b2 = s.B2, c2 = s.C2;
            s.MV = f(std::sqrt(a2 * a2 + b2 * b2 + c2 * c2));
            s.A2 = f(a2 / s.MV);
            s.B2 = f(b2 / s.MV);
            s.C2 = f(c2 / s.MV);
        }

        shadow_test(s);
        if (s.S != 0) {
            if (sig) *sig = *sig * 32;
        } else {
            if (sig) *sig = *sig + 1;
            const double a2 = s.A2, b2 = s.B2, c2 = s.C2;
            s.COL2 = f(s.X1 * a2 + s.Y1 * b2 + s.Z1 * c2);
            if (s.COL2 < 0) s.COL2 = 0;
            const double square = static_cast<double>(s.COL2) * s.COL2;
            s.COL2 = f(square * square);
            s.MV = f(std::sqrt(normal_square));
            s.COL2 = f((a2 * nx + b2 * ny + c2 * nz) / s.MV + s.COL2);
            if (s.COL2 < 0) s.COL2 = 0;
            const int divisor = 2 * (s.K + 1) * (s.K + 1);
            s.COL = f(s.COL + static_cast<double>(s.COL2) / divisor);
            if (s.COL > 1) s.COL = 1;
        }
        s.K = s.K + 1;
        if (s.K > 2) break;
    }
    if (s.K == 0) return 50;
    return f(s.COL * 255.0);
}

void coarse_pass() {
    State& s = state;
    s.POS = 400;
    for (s.Y = -40; s.Y <= 39; s.Y = f(s.Y + 2.0)) {
        for (s.X = -80; s.X <= 79; s.X = f(s.X + 2.0)) {
            s.t[s.POS] = static_cast<std::int32_t>(trace_sample(s.X, s.Y, &s.t2[s.POS]));
            s.POS = s.POS + 1;
        }
    }
}

void refine_pass() {
    State& s = state;
    s.POS = 482;
    for (s.YQ = 6; s.YQ <= 43; ++s.YQ) {
        for (s.XQ = 2; s.XQ <= 77; ++s.XQ) {
            const int pos = s.POS;
            const int base = 4 * s.YQ * 320 + 4 * s.XQ;
            if (s.t2[pos] == s.t2[pos + 1] && s.t2[pos] == s.t2[pos + 80] &&
                s.t2[pos] == s.t2[pos + 81]) {
                const int a = s.t[pos], b = s.t[pos + 1], c = s.t[pos + 80], d = s.t[pos + 81];
                for (s.YY = 0; s.YY <= 3; ++s.YY)
                    for (s.XX = 0; s.XX <= 3; ++s.XX) {
                        const int value = ((c * (4 - s.XX) + d * s.XX) * s.YY +
                                           (a * (4 - s.XX) + b * s.XX) * (4 - s.YY)) >>
                                          4;
                        s.p[base + 320 * s.YY + s.XX] = static_cast<std::uint8_t>(value);
                    }
            } else {
                for (s.YY1 = 0; s.YY1 <= 3; s.YY1 = f(s.YY1 + 1.0))
                    for (s.XX1 = 0; s.XX1 <= 3; s.XX1 = f(s.XX1 + 1.0)) {
                        s.IPOS = static_cast<int>((s.YY1 + 4.0 * s.YQ) * 320 + 4.0 * s.XQ + s.XX1);
                        if (s.XX1 == 0 && s.YY1 == 0) {
                            s.p[s.IPOS] = static_cast<std::uint8_t>(s.t[pos]);
                        } else {
                            const float value =
                                trace_sample(f(0.5 * (s.XX1 + 4.0 * s.XQ - 160)),
                                             f(0.5 * (s.YY1 + 4.0 * s.YQ - 100)), nullptr);
                            s.p[s.IPOS] = static_cast<std::uint8_t>(static_cast<int>(value));
                        }
                    }
            }
            s.POS = s.POS + 1;
        }
        s.POS = s.POS + 4;
    }
}

void render_frame() {
    State& s = state;
    write_scene(s.L);
    s.POS = 400;
    for (int i = 0; i < 4000; ++i) s.t2[i] = 0;
    coarse_pass();
    refine_pass();
}

void frame() {
    render_frame();
    copy_to_frame_buffer(state.p.data(), copied_bytes);
}

}  // namespace orbtrace

void run_orbtrace() {
    orbtrace::start_up();
    for (orbtrace::state.L = 0; orbtrace::state.L < orbtrace::frame_count; ++orbtrace::state.L)
        orbtrace::frame();
}
