// orbtrace_fx: tables, palette, the scene of each frame, the shading rules,
// and every frame of the run against a plain 64-bit transcription of the
// tracer that also proves each 32-bit intermediate stays in range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <vector>

#include "host/machine.h"
#include "orbtrace_fx.h"
#include "test_support.h"

namespace {

using orbtrace_fx::state;
using Colour = std::array<std::uint8_t, 3>;
using Frame = std::vector<std::uint8_t>;

// The tables are 8 MiB: built once for the whole file.
class OrbtraceFx : public testing::Test {
protected:
    static void SetUpTestSuite() { orbtrace_fx::start_up(); }
};

// The tracer exactly as its steps read, one pixel at a time, in 64-bit
// arithmetic. Every value the program holds in a 32-bit integer goes through
// `in32`, which records the widest one seen; table indices and the divisor
// are checked as well.
struct Reference {
    std::int64_t widest = 0;      // largest magnitude of any 32-bit intermediate
    std::int64_t widest_root = 0; // largest RAIZ index
    bool bad_index = false;
    bool zero_divisor = false;

    std::int64_t in32(std::int64_t v) {
        widest = std::max(widest, v < 0 ? -v : v);
        return v;
    }
    std::int64_t root(std::int64_t index) {
        widest_root = std::max(widest_root, index);
        if (index < 0 || index >= orbtrace_fx::root_entries) {
            bad_index = true;
            return 0;
        }
        return state.RAIZ[static_cast<std::size_t>(index)];
    }

    Frame render() {
        const auto& s = state;
        Frame p(64000);
        int POS = 0;
        std::int64_t B3[4], C3[4], B32[4], A2[4] = {}, C2[4] = {};
        for (int Y = -100; Y <= 99; ++Y) {
            const std::int64_t Y0 = 4 * Y, Z0 = 0;
            const std::int64_t c = s.PCOS[4 * Y + 8192], sn = s.PSIN[4 * Y + 8192];
            for (int n = 0; n < 4; ++n) {
                const std::int64_t B1 = in32(s.B[n] - Y0), C1 = in32(s.C[n] - Z0);
                B3[n] = in32(in32(in32(B1 * c) - in32(C1 * sn)) >> 16);
                C3[n] = in32(in32(in32(B1 * sn) - in32(C1 * c)) >> 16);
                B32[n] = in32(B3[n] * B3[n]);
            }
            for (int X = -160; X <= 159; ++X) {
                std::int64_t TMIN = 10000000;
                int OBJMIN = 4;
                const std::int64_t X0 = 4 * X;
                const std::int64_t c1 = s.PCOS[4 * X + 8192], s1 = s.PSIN[4 * X + 8192];
                for (int n = 0; n < 4; ++n) {
                    if (s.OBJ[n] != 0) continue;
                    if (B32[n] > s.R2[n]) continue;
                    const std::int64_t dx = in32(s.A[n] - X0);
                    A2[n] = in32(in32(in32(dx * c1) + in32(C3[n] * s1)) >> 16);
                    const std::int64_t AA = in32(in32(A2[n] * A2[n]) + B32[n]);
                    if (!(AA < s.R2[n])) continue;
                    C2[n] = in32(in32(in32(dx * s1) + in32(C3[n] * c1)) >> 16);
                    const std::int64_t PC1 = in32(root(in32(s.R2[n] - AA) >> 10) - C2[n]);
                    if (PC1 > 0 && PC1 < TMIN) {
                        TMIN = PC1;
                        OBJMIN = n;
                    }
                }
                if (TMIN > 9999999) {
                    p[POS] = 0;
                } else {
                    const int m = OBJMIN;
                    const std::int64_t t = TMIN;
                    const std::int64_t dx = in32(s.A[3] - X0);
                    A2[3] = in32(in32(in32(dx * c1) + in32(C3[3] * s1)) >> 16);
                    C2[3] = in32(in32(in32(dx * s1) + in32(C3[3] * c1)) >> 16);
                    const std::int64_t PC1 = in32(t + C2[m]), PC2 = in32(t + C2[3]);
                    const std::int64_t MV2 = root(
                        in32(in32(in32(A2[3] * A2[3]) + B32[3]) + in32(PC2 * PC2)) >> 10);
                    const std::int64_t dot =
                        in32(in32(in32(PC1 * PC2) + in32(A2[3] * A2[m])) + in32(B3[m] * B3[3]));
                    const std::int64_t divisor = in32(MV2 * s.R[m]);
                    std::int64_t COL = 0;
                    if (divisor == 0)
                        zero_divisor = true;
                    else
                        COL = in32(in32(dot * 200) / divisor);
                    if (COL < 0) COL = 0;
                    p[POS] = static_cast<std::uint8_t>((COL + 50) & 255);
                }
                ++POS;
            }
        }
        return p;
    }
};

Frame rendered(void (*render)() = orbtrace_fx::render_frame) {
    render();
    return Frame(state.p.begin(), state.p.end());
}

Frame reference_frame() {
    Reference r;
    return r.render();
}

// The shading rules hold on both ways of drawing a frame.
struct Path {
    const char* name;
    void (*render)();
};
class OrbtraceFxPath : public OrbtraceFx, public testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        if (GetParam().render == orbtrace_fx::render_frame_vector && !orbtrace_fx::vector_path_available())
            GTEST_SKIP() << "no AVX2 here";
    }
    Frame draw() { return rendered(GetParam().render); }
};

std::uint8_t pixel(const Frame& f, int column, int row) { return f[row * 320 + column]; }

TEST_F(OrbtraceFx, TablesHoldTheirCheckValues) {
    struct Case {
        const char* table;
        const std::int32_t* data;
        int index, value;
    } cases[] = {
        {"PSIN", state.PSIN.data(), 8192, 0},       {"PCOS", state.PCOS.data(), 8192, 65536},
        {"PSIN", state.PSIN.data(), 8193, 50},      {"PSIN", state.PSIN.data(), 8191, -50},  // truncated, not floored
        {"PSIN", state.PSIN.data(), 10240, 65535},  {"PCOS", state.PCOS.data(), 10240, 0},
        {"PCOS", state.PCOS.data(), 12288, -65535}, {"PSIN", state.PSIN.data(), 0, 0},
        {"PCOS", state.PCOS.data(), 16383, 65535},  {"PSIN", state.PSIN.data(), 16383, -50},
        // pi is 3.141592 exactly (the single-precision value would give 17672, -32826)
        {"PCOS", state.PCOS.data(), 9884, 17673},   {"PCOS", state.PCOS.data(), 10924, -32825},
        {"RAIZ", state.RAIZ.data(), 0, 0},          {"RAIZ", state.RAIZ.data(), 1, -32},
        {"RAIZ", state.RAIZ.data(), 2, -45},        {"RAIZ", state.RAIZ.data(), 1024, -1024},
        {"RAIZ", state.RAIZ.data(), 1025, -1024},   {"RAIZ", state.RAIZ.data(), 2097151, -46340},
    };
    for (const Case& c : cases) EXPECT_EQ(c.data[c.index], c.value) << c.table << "[" << c.index << "]";
}

TEST_F(OrbtraceFx, PaletteRampsBlueThenToWhite) {
    const Palette& dac = machine::dac();
    struct Case {
        int entry;
        Colour colour;
    } cases[] = {
        {0, {0, 0, 0}},     {3, {0, 0, 1}},      {5, {0, 1, 2}},       {127, {0, 31, 63}},
        {128, {0, 31, 63}}, {131, {1, 31, 63}},  {200, {36, 49, 63}},  {255, {63, 62, 63}},
    };
    for (const Case& c : cases) EXPECT_EQ(dac[c.entry], c.colour) << "entry " << c.entry;
}

TEST_F(OrbtraceFx, LightMovesEightUnitsAFrameAlongTheXAxis) {
    struct Case {
        int frame, x;
    } cases[] = {{0, 600}, {1, 592}, {75, 0}, {800, -5800}};
    for (const Case& c : cases) {
        orbtrace_fx::write_scene(c.frame);
        EXPECT_EQ(state.A[3], c.x) << "frame " << c.frame;
        EXPECT_EQ(state.B[3], 0);
        EXPECT_EQ(state.C[3], 0);
        EXPECT_EQ(state.OBJ[3], 1);
        // The spheres stay put.
        EXPECT_EQ(state.A[0], 0);
        EXPECT_EQ(state.B[1], -450);
        EXPECT_EQ(state.A[2], 600);
        EXPECT_EQ(state.R2[0], 422500);
    }
}

// Every frame of the run, drawn one pixel and eight pixels at a time, equals
// the plain transcription, and no 32-bit product, sum or shift operand of any
// frame leaves the 32-bit range: the program's int32 arithmetic never
// overflows in this scene.
TEST_F(OrbtraceFx, AllFramesMatchTheReferenceAndStayInside32Bits) {
    Reference r;
    const bool vector = orbtrace_fx::vector_path_available();
    if (!vector) std::cerr << "no AVX2 here: the eight-pixel path is not checked\n";
    for (int I = 0; I < orbtrace_fx::frame_count; ++I) {
        orbtrace_fx::write_scene(I);
        const Frame expected = r.render();
        ASSERT_EQ(rendered(orbtrace_fx::render_frame_scalar), expected) << "frame " << I;
        if (vector) {
            ASSERT_EQ(rendered(orbtrace_fx::render_frame_vector), expected) << "frame " << I;
        }
    }
    EXPECT_LE(r.widest, std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(r.bad_index);
    EXPECT_FALSE(r.zero_divisor);
    EXPECT_GT(r.widest_root, 30000);  // the light's distance in the last frames
    EXPECT_LT(r.widest_root, 40000);
}

TEST_P(OrbtraceFxPath, MissedPixelsAreBlack) {
    orbtrace_fx::write_scene(0);
    const Frame f = draw();
    // Corners, between the small spheres, below the large one.
    for (auto [column, row] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {160, 5}, {160, 199}})
        EXPECT_EQ(pixel(f, column, row), 0) << column << "," << row;
    EXPECT_NE(pixel(f, 160, 120), 0);  // the large sphere
    // With every entry marked as a light nothing is hit at all.
    state.OBJ = {1, 1, 1, 1};
    EXPECT_EQ(draw(), Frame(64000, 0));
}

// The light straight behind the large sphere: its visible face turns away
// from the light, COL is clamped to 0 and the pixels show 50, not black.
TEST_P(OrbtraceFxPath, FaceTurnedAwayFromTheLightIs50) {
    orbtrace_fx::write_scene(0);
    state.OBJ = {0, 1, 1, 1};  // the large sphere alone
    state.A[3] = 0;
    state.B[3] = 100;
    state.C[3] = 4000;
    const Frame f = draw();
    EXPECT_EQ(f, reference_frame());
    EXPECT_EQ(pixel(f, 160, 200 / 2 + 25), 50);
    long hits = 0;
    for (std::uint8_t v : f) {
        EXPECT_TRUE(v == 0 || v == 50) << int(v);
        hits += v == 50;
    }
    EXPECT_GT(hits, 10000);
}

// Two spheres with the same centre and squared radius are hit at the same
// distance everywhere; only R, the shading's normal length, tells them apart.
// The lower index must be the one shown, whichever of the two it is.
TEST_P(OrbtraceFxPath, EqualDistanceKeepsTheLowerIndex) {
    struct Case {
        int first, second;  // indices of the twin spheres
        std::int32_t lower_r, higher_r;
    } cases[] = {{0, 1, 650, 325}, {0, 1, 325, 650}, {1, 2, 650, 325}, {0, 2, 325, 650}};
    for (const Case& c : cases) {
        orbtrace_fx::write_scene(40);
        state.OBJ = {1, 1, 1, 1};
        for (int n : {c.first, c.second}) {
            state.OBJ[n] = 0;
            state.A[n] = 0;
            state.B[n] = 100;
            state.C[n] = 1450;
            state.R2[n] = 422500;
        }
        state.R[c.first] = c.lower_r;
        state.R[c.second] = c.higher_r;
        const Frame twins = draw();
        state.OBJ[c.second] = 1;  // the lower one alone
        EXPECT_EQ(twins, draw()) << c.first << " and " << c.second;
    }
}

// The light is skipped by the hit search even when its radius entries would
// make it a sphere in front of the others.
TEST_P(OrbtraceFxPath, LightNeverHidesASphere) {
    orbtrace_fx::write_scene(75);
    state.B[3] = 100;
    state.C[3] = 500;  // on the way to the large sphere
    const Frame without = draw();
    state.R[3] = 300;
    state.R2[3] = 90000;
    EXPECT_EQ(draw(), without);
    EXPECT_EQ(without, reference_frame());
}

INSTANTIATE_TEST_SUITE_P(Paths, OrbtraceFxPath,
                         testing::Values(Path{"scalar", orbtrace_fx::render_frame_scalar},
                                         Path{"vector", orbtrace_fx::render_frame_vector}),
                         [](const testing::TestParamInfo<Path>& info) { return info.param.name; });

// The whole program: 801 frames copied, status 0, the last frame and the
// palette left on the screen; a shorter run shows the frame it stopped at.
TEST(OrbtraceFxRun, EndsByItselfWithTheLastFrameShown) {
    struct Case {
        long frames;  // host limit; -1 none
        int last;     // frame left on the screen
        bool by_host;
    } cases[] = {{76, 75, true}, {-1, 800, false}};
    for (const Case& c : cases) {
        HostOptions options;
        options.frames = c.frames;
        const RunResult result = test::run("orbtrace_fx", options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.ended_by_host, c.by_host);
        EXPECT_EQ(result.frames, c.last + 1);
        const Screen screen = test::last_screen();
        orbtrace_fx::write_scene(c.last);
        const Frame expected = reference_frame();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), screen.memory.begin()))
            << "frame " << c.last;
        EXPECT_EQ(screen.palette[255], (Colour{63, 62, 63}));
        EXPECT_EQ(screen.lines_per_row, 2);
    }
}

}  // namespace
