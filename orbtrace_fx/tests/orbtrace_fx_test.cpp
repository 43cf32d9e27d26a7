// orbtrace_fx: tables, palette, the scene of each frame, the shading rules,
// and every frame of the run against a plain 64-bit transcription of the
// tracer that also proves each 32-bit intermediate stays in range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <ostream>
#include <vector>

#include "host/machine.h"
#include "orbtrace_fx.h"
#include "paths_check.h"
#include "test_support.h"

namespace {

using orbtrace_fx::Scene;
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
        const auto RAIZ = orbtrace_fx::tables().RAIZ;
        if (index < 0 || index >= static_cast<std::int64_t>(RAIZ.size())) {
            bad_index = true;
            return 0;
        }
        return RAIZ[static_cast<std::size_t>(index)];
    }

    Frame render(const Scene& s) {
        const auto PSIN = orbtrace_fx::tables().PSIN, PCOS = orbtrace_fx::tables().PCOS;
        Frame p(64000);
        int POS = 0;
        std::int64_t B3[4], C3[4], B32[4], A2[4] = {}, C2[4] = {};
        for (int Y = -100; Y <= 99; ++Y) {
            const std::int64_t Y0 = 4 * Y, Z0 = 0;
            const std::int64_t c = PCOS[4 * Y + 8192], sn = PSIN[4 * Y + 8192];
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
                const std::int64_t c1 = PCOS[4 * X + 8192], s1 = PSIN[4 * X + 8192];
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

Frame reference_frame(const Scene& scene) {
    Reference r;
    return r.render(scene);
}

Frame drawn(const Scene& scene, orbtrace_fx::Path path) {
    Frame f(64000);
    orbtrace_fx::draw(scene, path, f.data());
    return f;
}

// The shading rules hold on every way of drawing a frame.
using Path = NamedPath<orbtrace_fx::Path>;

class OrbtraceFxPath : public OrbtraceFx, public testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        if (!orbtrace_fx::available(GetParam().path)) GTEST_SKIP() << "not available here: " << GetParam().name;
    }
    Frame draw(const Scene& scene) { return drawn(scene, GetParam().path); }
};

std::uint8_t pixel(const Frame& f, int column, int row) { return f[row * 320 + column]; }

TEST_F(OrbtraceFx, TablesHoldTheirCheckValues) {
    const orbtrace_fx::Tables t = orbtrace_fx::tables();
    ASSERT_EQ(t.PSIN.size(), 16384u);
    ASSERT_EQ(t.PCOS.size(), 16384u);
    ASSERT_EQ(t.RAIZ.size(), std::size_t{orbtrace_fx::root_entries});
    struct Case {
        const char* table;
        std::span<const std::int32_t> data;
        int index, value;
    } cases[] = {
        {"PSIN", t.PSIN, 8192, 0},       {"PCOS", t.PCOS, 8192, 65536},
        {"PSIN", t.PSIN, 8193, 50},      {"PSIN", t.PSIN, 8191, -50},  // truncated, not floored
        {"PSIN", t.PSIN, 10240, 65535},  {"PCOS", t.PCOS, 10240, 0},
        {"PCOS", t.PCOS, 12288, -65535}, {"PSIN", t.PSIN, 0, 0},
        {"PCOS", t.PCOS, 16383, 65535},  {"PSIN", t.PSIN, 16383, -50},
        // pi is 3.141592 exactly (the single-precision value would give 17672, -32826)
        {"PCOS", t.PCOS, 9884, 17673},   {"PCOS", t.PCOS, 10924, -32825},
        {"RAIZ", t.RAIZ, 0, 0},          {"RAIZ", t.RAIZ, 1, -32},
        {"RAIZ", t.RAIZ, 2, -45},        {"RAIZ", t.RAIZ, 1024, -1024},
        {"RAIZ", t.RAIZ, 1025, -1024},   {"RAIZ", t.RAIZ, 35324, -6014},  // the run's farthest light
        {"RAIZ", t.RAIZ, 65535, -8191},
    };
    for (const Case& c : cases) EXPECT_EQ(c.data[c.index], c.value) << c.table << "[" << c.index << "]";
}

// Every entry as its formula gives it, whichever way the tables are built.
TEST_F(OrbtraceFx, TablesEqualTheirFormulasEverywhere) {
    const orbtrace_fx::Tables t = orbtrace_fx::tables();
    for (int k = 0; k < 16384; ++k) {
        const double angle = (k - 8192) * 3.141592 / 4096;
        ASSERT_EQ(t.PSIN[k], static_cast<std::int32_t>(std::sin(angle) * 65536)) << "PSIN[" << k << "]";
        ASSERT_EQ(t.PCOS[k], static_cast<std::int32_t>(std::cos(angle) * 65536)) << "PCOS[" << k << "]";
    }
    for (int v = 0; v < orbtrace_fx::root_entries; ++v)
        ASSERT_EQ(t.RAIZ[v], static_cast<std::int32_t>(-std::sqrt(static_cast<double>(v)) * 32)) << "RAIZ[" << v << "]";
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
        const Scene s = orbtrace_fx::scene_of_frame(c.frame);
        EXPECT_EQ(s.A[3], c.x) << "frame " << c.frame;
        EXPECT_EQ(s.B[3], 0);
        EXPECT_EQ(s.C[3], 0);
        EXPECT_EQ(s.OBJ[3], 1);
        // The spheres stay put.
        EXPECT_EQ(s.A[0], 0);
        EXPECT_EQ(s.B[1], -450);
        EXPECT_EQ(s.A[2], 600);
        EXPECT_EQ(s.R2[0], 422500);
    }
}

// Every frame of the run as the program draws it (the light on the hits of
// start-up), and drawn each other way, equals the plain transcription; and no
// 32-bit product, sum or shift operand of any frame leaves the 32-bit range:
// the program's int32 arithmetic never overflows in this scene.
TEST_F(OrbtraceFx, AllFramesMatchTheReferenceAndStayInside32Bits) {
    Reference r;
    for (int I = 0; I < orbtrace_fx::frame_count; ++I) {
        const Scene scene = orbtrace_fx::scene_of_frame(I);
        const Frame expected = r.render(scene);
        orbtrace_fx::render_frame(I);
        ASSERT_TRUE(std::ranges::equal(orbtrace_fx::frame(), expected)) << "frame " << I;
        ASSERT_EQ(drawn(scene, orbtrace_fx::Path::plain), expected) << "plain, frame " << I;
        test::expect_paths_match_plain(
            orbtrace_fx::paths, orbtrace_fx::available, [&](orbtrace_fx::Path path) { return drawn(scene, path); },
            [I](std::size_t i) {
                return "frame " + std::to_string(I) + ", pixel (" + std::to_string(i % 320) + ", " +
                       std::to_string(i / 320) + ")";
            });
        if (HasFailure()) return;
    }
    EXPECT_LE(r.widest, std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(r.bad_index);
    EXPECT_FALSE(r.zero_divisor);
    EXPECT_GT(r.widest_root, 30000);  // the light's distance in the last frames
    EXPECT_LT(r.widest_root, 40000);
}

TEST_P(OrbtraceFxPath, MissedPixelsAreBlack) {
    Scene scene = orbtrace_fx::scene_of_frame(0);
    const Frame f = draw(scene);
    // Corners, between the small spheres, below the large one.
    for (auto [column, row] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {160, 5}, {160, 199}})
        EXPECT_EQ(pixel(f, column, row), 0) << column << "," << row;
    EXPECT_NE(pixel(f, 160, 120), 0);  // the large sphere
    // With every entry marked as a light nothing is hit at all.
    scene.OBJ = {1, 1, 1, 1};
    EXPECT_EQ(draw(scene), Frame(64000, 0));
}

// A sphere that fills the view: every pixel is lit, the runs span whole rows
// up to the frame's last byte.
TEST_P(OrbtraceFxPath, ASphereFillingTheViewLightsEveryPixel) {
    Scene scene = orbtrace_fx::scene_of_frame(0);
    scene.OBJ = {0, 1, 1, 1};
    scene.C[0] = 2800;
    scene.B[0] = 0;
    scene.R[0] = 2300;
    scene.R2[0] = 2300 * 2300;
    Reference r;
    const Frame f = draw(scene);
    EXPECT_EQ(f, r.render(scene));
    EXPECT_LE(r.widest, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(std::count(f.begin(), f.end(), 0), 0);
}

// The light straight behind the large sphere: its visible face turns away
// from the light, COL is clamped to 0 and the pixels show 50, not black.
TEST_P(OrbtraceFxPath, FaceTurnedAwayFromTheLightIs50) {
    Scene scene = orbtrace_fx::scene_of_frame(0);
    scene.OBJ = {0, 1, 1, 1};  // the large sphere alone
    scene.A[3] = 0;
    scene.B[3] = 100;
    scene.C[3] = 4000;
    const Frame f = draw(scene);
    EXPECT_EQ(f, reference_frame(scene));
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
        Scene scene = orbtrace_fx::scene_of_frame(40);
        scene.OBJ = {1, 1, 1, 1};
        for (int n : {c.first, c.second}) {
            scene.OBJ[n] = 0;
            scene.A[n] = 0;
            scene.B[n] = 100;
            scene.C[n] = 1450;
            scene.R2[n] = 422500;
        }
        scene.R[c.first] = c.lower_r;
        scene.R[c.second] = c.higher_r;
        const Frame twins = draw(scene);
        scene.OBJ[c.second] = 1;  // the lower one alone
        EXPECT_EQ(twins, draw(scene)) << c.first << " and " << c.second;
    }
}

// The light is skipped by the hit search even when its radius entries would
// make it a sphere in front of the others.
TEST_P(OrbtraceFxPath, LightNeverHidesASphere) {
    Scene scene = orbtrace_fx::scene_of_frame(75);
    scene.B[3] = 100;
    scene.C[3] = 500;  // on the way to the large sphere
    const Frame without = draw(scene);
    scene.R[3] = 300;
    scene.R2[3] = 90000;
    EXPECT_EQ(draw(scene), without);
    EXPECT_EQ(without, reference_frame(scene));
}

INSTANTIATE_TEST_SUITE_P(Paths, OrbtraceFxPath, testing::ValuesIn(orbtrace_fx::paths),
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
        const Frame expected = reference_frame(orbtrace_fx::scene_of_frame(c.last));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), screen.memory.begin()))
            << "frame " << c.last;
        EXPECT_EQ(screen.palette[255], (Colour{63, 62, 63}));
        EXPECT_EQ(screen.lines_per_row, 2);
    }
}

}  // namespace
