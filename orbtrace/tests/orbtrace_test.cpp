// orbtrace: the ray routine's values and path signatures, the coarse grid and
// the block refinement, the scene's motion and the whole 200-frame run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "display.h"
#include "host/machine.h"
#include "orbtrace.h"
#include "rows.h"
#include "test_support.h"

namespace {

using orbtrace::Scene;

// Frames that show the spheres apart, crossing, mirrored and at the edges.
constexpr int sample_frames[] = {0, 50, 100, 150, 199};

// The scene the rays below are traced in, and the last ray's state.
Scene scene;
orbtrace::Ray last;

struct Sample {
    float x = 0, y = 0;  // image-plane point
    float value = 0;
    int sig = 0, K = 0, OBJMIN = 0, S = 0;
    float COL2 = 0;
};

Sample trace(float x, float y) {
    Sample ray{x, y};
    ray.sig = -1;
    ray.value = orbtrace::trace_sample(scene, x, y, &ray.sig, last);
    ray.K = last.K;
    ray.OBJMIN = last.OBJMIN;
    ray.S = last.S;
    ray.COL2 = last.COL2;
    return ray;
}

// Every screen pixel's ray of the current scene, screen pixel (sx, sy) at
// image-plane point ((sx - 160) / 2, (sy - 100) / 2).
void for_each_pixel_ray(const std::function<void(const Sample&)>& visit) {
    for (int sy = 0; sy < 200; ++sy)
        for (int sx = 0; sx < 320; ++sx) visit(trace(0.5f * (sx - 160), 0.5f * (sy - 100)));
}

void start_frame(int L) { scene = orbtrace::scene_of_frame(L); }

// The hits of a path, read back from its signature: each hit multiplies the
// signature so far by 12 * (hits before it) and adds the sphere, then a dark
// hit multiplies by 32 and a lit one adds 1. `last_lit` is known from S.
struct Hit {
    int sphere;
    bool lit;
};
std::optional<std::vector<Hit>> decode(int sig, int hits, std::optional<bool> last_lit) {
    if (hits == 0) return sig == 4 ? std::optional<std::vector<Hit>>(std::vector<Hit>{}) : std::nullopt;
    std::optional<std::vector<Hit>> found;
    for (bool lit : {false, true}) {
        if (last_lit && *last_lit != lit) continue;
        if (!lit && sig % 32 != 0) continue;
        const int before_light = lit ? sig - 1 : sig / 32;
        if (before_light < 0) continue;
        std::optional<std::vector<Hit>> earlier;
        int sphere = before_light;
        if (hits == 1) {
            if (sphere > 2) continue;
            earlier = std::vector<Hit>{};
        } else {
            const int step = 12 * (hits - 1);
            sphere = before_light % step;
            if (sphere > 2) continue;
            earlier = decode(before_light / step, hits - 1, std::nullopt);
            if (!earlier) continue;
        }
        if (found) return std::nullopt;  // ambiguous
        earlier->push_back({sphere, lit});
        found = earlier;
    }
    return found;
}

std::vector<Hit> hits_of(const Sample& ray) {
    auto hits = decode(ray.sig, ray.K, ray.S == 0);
    EXPECT_TRUE(hits.has_value()) << "signature " << ray.sig << " with " << ray.K << " hits";
    return hits.value_or(std::vector<Hit>{});
}

int first_sphere(const Sample& ray) {
    std::vector<Hit> hits = hits_of(ray);
    return hits.empty() ? -1 : hits.front().sphere;
}

// Nearest positive distance in double along a ray to a sphere other than
// `skip`, or none; an independent look at the scene.
std::optional<double> next_hit(double x0, double y0, double z0, double x1, double y1, double z1,
                               int skip) {
    std::optional<double> nearest;
    for (int n = 0; n < 3; ++n) {
        if (n == skip) continue;
        const double ax = scene.A[n] - x0, ay = scene.B[n] - y0, az = scene.C[n] - z0;
        const double a = x1 * x1 + y1 * y1 + z1 * z1;
        const double b = ax * x1 + ay * y1 + az * z1;
        const double c = ax * ax + ay * ay + az * az + scene.R[n];  // R is minus r squared
        const double disc = b * b - a * c;
        if (disc < 0) continue;
        const double distance = (b - std::sqrt(disc)) / a;
        if (distance > 1 && (!nearest || distance < *nearest)) nearest = distance;
    }
    return nearest;
}

TEST(OrbtraceScene, SpheresCrossOneUnitAFrameAndTheLightStays) {
    struct Case {
        int L;
        float a0, a1;
    } cases[] = {{0, -50, 50}, {50, 0, 0}, {100, 50, -50}, {199, 149, -149}};
    for (const Case& c : cases) {
        start_frame(c.L);
        EXPECT_EQ(scene.OBJ, (std::array<int, 4>{0, 0, 0, 1}));
        EXPECT_EQ(scene.A, (std::array<float, 4>{c.a0, c.a1, 0, 60})) << "frame " << c.L;
        EXPECT_EQ(scene.B, (std::array<float, 4>{0, -25, 500, -35}));
        EXPECT_EQ(scene.C, (std::array<float, 4>{-100, -120, -220, -30}));
        EXPECT_EQ(scene.R[0], -3025);
        EXPECT_EQ(scene.R[1], -3025);
        EXPECT_EQ(scene.R[2], -250000);
        EXPECT_EQ(scene.D, 230);
    }
}

TEST(OrbtraceScene, FirstAndLastFramesShowTheSpheresWhereTheyAre) {
    // Frame 0: the rays through the projected centres first hit sphere 0 at
    // x = -50 and sphere 1 at x = 50.
    start_frame(0);
    struct Centre {
        int sphere;
        double x, y, z;
    } centres[] = {{0, -50, 0, -100}, {1, 50, -25, -120}};
    for (const Centre& c : centres) {
        const double scale = 230 / (230 - c.z);
        Sample ray = trace(static_cast<float>(c.x * scale), static_cast<float>(c.y * scale));
        EXPECT_EQ(first_sphere(ray), c.sphere);
    }
    // Sphere 0 ends the path: (X0, Y0, Z0) is its front point, facing the eye.
    trace(static_cast<float>(-50 * 230 / 330.0), 0);
    EXPECT_NEAR(std::hypot(last.X0 + 50, last.Y0, last.Z0 + 100), 55, 0.01);
    EXPECT_NEAR(last.X0, -50 + 55 * 50 / std::hypot(50, 330.0), 0.1);
    // Frame 199: sphere 0 (x = 149) reaches into the right edge, sphere 1
    // (x = -149) into the left edge; the middle shows neither first.
    start_frame(199);
    EXPECT_EQ(first_sphere(trace(79.5f, 0)), 0);
    EXPECT_EQ(first_sphere(trace(-80, -17)), 1);
    EXPECT_NE(first_sphere(trace(0, -17)), 0);
    EXPECT_NE(first_sphere(trace(0, -17)), 1);
}

TEST(OrbtraceRay, ARayThatMissesEverythingGivesExactly50AndSignature4) {
    int misses = 0;
    for (int L : sample_frames) {
        start_frame(L);
        for (float y = -40; y <= 39; y += 2)
            for (float x = -80; x <= 79; x += 2) {
                const double length = std::sqrt(double(x) * x + double(y) * y + 230.0 * 230);
                if (next_hit(x, y, 0, x / length, y / length, -230 / length, -1)) continue;
                Sample ray = trace(x, y);
                ++misses;
                EXPECT_EQ(ray.value, 50) << "frame " << L << " at " << x << ", " << y;
                EXPECT_EQ(ray.sig, 4);
                EXPECT_EQ(ray.K, 0);
            }
    }
    EXPECT_GT(misses, 1000);
}

TEST(OrbtraceRay, APathWhoseEveryHitIsDarkGivesZero) {
    std::map<int, int> dark_paths;  // by number of hits
    for (int L : sample_frames) {
        start_frame(L);
        for_each_pixel_ray([&](const Sample& ray) {
            if (ray.K == 0) return;
            std::vector<Hit> hits = hits_of(ray);
            if (std::any_of(hits.begin(), hits.end(), [](Hit h) { return h.lit; })) return;
            ++dark_paths[ray.K];
            EXPECT_EQ(ray.value, 0) << "at " << ray.x << ", " << ray.y << " sig " << ray.sig;
        });
    }
    EXPECT_GT(dark_paths[1], 0);
    EXPECT_GT(dark_paths[2], 0);
}

TEST(OrbtraceRay, SphereZerosHitReflectsNothingWhereSphereOneWould) {
    start_frame(0);
    // The lower left of sphere 0, which mirrors the ray down into the floor.
    const float x = -45, y = 20;
    Sample on_zero = trace(x, y);
    ASSERT_EQ(hits_of(on_zero).size(), 1u);
    EXPECT_EQ(hits_of(on_zero).front().sphere, 0);
    const double x1 = last.X1, y1 = last.Y1, z1 = last.Z1;
    const double x0 = last.X0, y0 = last.Y0, z0 = last.Z0;
    EXPECT_TRUE(next_hit(x0, y0, z0, x1, y1, z1, 0).has_value()) << "the mirror ray would hit";

    // The same sphere as sphere 1, sphere 0 moved far away: now followed.
    scene.A[1] = scene.A[0];
    scene.B[1] = scene.B[0];
    scene.C[1] = scene.C[0];
    scene.A[0] = 100000;
    Sample on_one = trace(x, y);
    std::vector<Hit> hits = hits_of(on_one);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[0].sphere, 1);
    EXPECT_EQ(hits[1].sphere, 2);
}

TEST(OrbtraceRay, APathStopsAfterItsThirdHitThoughTheMirrorRayWouldHitAgain) {
    start_frame(0);
    int stopped = 0, most_hits = 0;
    for_each_pixel_ray([&](const Sample& ray) {
        most_hits = std::max(most_hits, ray.K);
        if (ray.K == 3 && next_hit(last.X0, last.Y0, last.Z0, last.X1, last.Y1, last.Z1, last.OBJMIN))
            ++stopped;
    });
    EXPECT_EQ(most_hits, 3);
    EXPECT_GT(stopped, 0);
}

TEST(OrbtraceRay, EachHitAddsItsTermOver2Then8Then18) {
    // Paths whose earlier hits are dark: the value is the last hit's term
    // divided by the hit's divisor.
    struct Case {
        int hits, divisor, L;
    } cases[] = {{1, 2, 0}, {2, 8, 0}, {3, 18, 93}};  // frame 93: sphere 1, floor, sphere 1
    for (const Case& c : cases) {
        int checked = 0;
        start_frame(c.L);
        for_each_pixel_ray([&](const Sample& ray) {
            if (ray.K != c.hits || ray.S != 0) return;
            std::vector<Hit> hits = hits_of(ray);
            if (std::any_of(hits.begin(), hits.end() - 1, [](Hit h) { return h.lit; })) return;
            ++checked;
            const float col = static_cast<float>(double(ray.COL2) / c.divisor);
            EXPECT_EQ(ray.value, static_cast<float>(col * 255.0))
                << c.hits << " hits at " << ray.x << ", " << ray.y;
        });
        EXPECT_GT(checked, 0) << c.hits << " hits";
    }
}

TEST(OrbtraceRay, AHeadOnSingleHitStaysJustBelow255) {
    // Light at the eye, sphere 0 straight ahead: diffuse 1, and the mirror
    // ray is shortened to (r^2 - 1) / (r^2 + 1) by the added 1, so the
    // specular term is that to the 4th power.
    start_frame(0);
    scene.A[0] = 0;
    scene.B[0] = 0;
    scene.A[1] = 100000;
    scene.A[3] = 0;
    scene.B[3] = 0;
    scene.C[3] = 230;
    Sample ray = trace(0, 0);
    ASSERT_EQ(ray.K, 1);
    ASSERT_EQ(ray.S, 0);
    const double shortening = 3024.0 / 3026.0;
    EXPECT_NEAR(ray.value, 255 * (1 + std::pow(shortening, 4)) / 2, 0.001);
    EXPECT_LT(ray.value, 255);
}

TEST(OrbtraceRay, TwoLitHitsReachTheClampAt255AndNothingPassesIt) {
    start_frame(100);
    int clamped = 0;
    float single_most = 0;
    for_each_pixel_ray([&](const Sample& ray) {
        EXPECT_LE(ray.value, 255);
        EXPECT_GE(ray.value, 0);
        if (ray.K == 1) single_most = std::max(single_most, ray.value);
        if (ray.value != 255) return;
        ++clamped;
        EXPECT_EQ(last.COL, 1);
        std::vector<Hit> hits = hits_of(ray);
        ASSERT_GE(hits.size(), 2u);
        EXPECT_TRUE(hits[0].lit && hits[1].lit);
    });
    EXPECT_GT(clamped, 0);
    EXPECT_LT(single_most, 255);
}

TEST(OrbtraceRay, SignatureOfAOneHitPathIsSpherePlus1LitOr32TimesSphereDark) {
    // Each sphere, lit and dark, on coarse samples of the sample frames.
    int seen[3][2] = {};
    for (int L : sample_frames) {
        start_frame(L);
        for (float y = -40; y <= 39; y += 2)
            for (float x = -80; x <= 79; x += 2) {
                Sample ray = trace(x, y);
                if (ray.K != 1) continue;
                const int m = ray.OBJMIN;
                ASSERT_GE(m, 0);
                ASSERT_LE(m, 2);
                const bool lit = ray.S == 0;
                ++seen[m][lit];
                EXPECT_EQ(ray.sig, lit ? m + 1 : 32 * m) << "frame " << L << " at " << x << ", " << y;
                if (!lit) {
                    EXPECT_EQ(ray.value, 0);
                }
            }
    }
    for (int m = 0; m < 3; ++m)
        for (int lit = 0; lit < 2; ++lit) EXPECT_GT(seen[m][lit], 0) << "sphere " << m << " lit " << lit;
}

TEST(OrbtraceRay, TheRefinementPassKeepsTheSignatureAsItIs) {
    start_frame(0);
    std::int32_t sig = 1234;
    orbtrace::Ray ray;
    float with = orbtrace::trace_sample(scene, -45, 20, &sig, ray);
    float without = orbtrace::trace_sample(scene, -45, 20, nullptr, ray);
    EXPECT_EQ(with, without);
    EXPECT_NE(sig, 1234);
}

// One frame rendered into p, for the renderer tests; its scene for trace().
void render(int L) {
    start_frame(L);
    orbtrace::render_frame(L);
}

std::uint8_t p_at(int x, int y) { return orbtrace::frame()[320 * y + x]; }

TEST(OrbtraceFrame, CoarseSamplesSitOnTheBlockCornersWithTheirPathSignatures) {
    render(0);
    const auto t = orbtrace::coarse_values();
    const auto t2 = orbtrace::coarse_signatures();
    for (int g = 0; g < 50; ++g)
        for (int j = 0; j < 80; ++j) {
            const int pos = 80 * g + j;
            if (g < 5 || g > 44) {
                if (pos < 4000) {
                    EXPECT_EQ(t2[pos], 0) << "grid " << g << ", " << j;
                }
                continue;
            }
            Sample ray = trace(static_cast<float>(2 * j - 80), static_cast<float>(2 * g - 50));
            EXPECT_EQ(t[pos], static_cast<int>(ray.value)) << "grid " << g << ", " << j;
            EXPECT_EQ(t2[pos], ray.sig);
        }
}

TEST(OrbtraceFrame, UniformBlocksAreInterpolatedAndOthersTracedPixelByPixel) {
    for (int L : {0, 150}) {
        render(L);
        int uniform = 0, traced = 0, background = 0;
        for (int yq = 6; yq <= 43; ++yq)
            for (int xq = 2; xq <= 77; ++xq) {
                const int pos = 80 * yq + xq;
                const auto t = orbtrace::coarse_values();
                const auto t2 = orbtrace::coarse_signatures();
                auto pixel = [&](int xx, int yy) { return int(p_at(4 * xq + xx, 4 * yq + yy)); };
                EXPECT_EQ(pixel(0, 0), t[pos] & 255) << "block " << xq << ", " << yq;
                const bool same = t2[pos] == t2[pos + 1] && t2[pos] == t2[pos + 80] &&
                                  t2[pos] == t2[pos + 81];
                EXPECT_EQ(orbtrace::block_refined(xq, yq), !same) << "block " << xq << ", " << yq;
                if (same) {
                    ++uniform;
                    if (t2[pos] == 4) ++background;
                    const double a = t[pos], b = t[pos + 1], c = t[pos + 80], d = t[pos + 81];
                    for (int yy = 0; yy < 4; ++yy)
                        for (int xx = 0; xx < 4; ++xx) {
                            const double u = xx / 4.0, v = yy / 4.0;
                            const double mixed = a * (1 - u) * (1 - v) + b * u * (1 - v) +
                                                 c * (1 - u) * v + d * u * v;
                            EXPECT_EQ(pixel(xx, yy), int(std::floor(mixed)) & 255)
                                << "block " << xq << ", " << yq << " pixel " << xx << ", " << yy;
                            if (t2[pos] == 4) {
                                EXPECT_EQ(pixel(xx, yy), 50);
                            }
                        }
                } else {
                    ++traced;
                    for (int yy = 0; yy < 4; ++yy)
                        for (int xx = 0; xx < 4; ++xx) {
                            if (xx == 0 && yy == 0) continue;
                            const int sx = 4 * xq + xx, sy = 4 * yq + yy;
                            Sample ray = trace(0.5f * (sx - 160), 0.5f * (sy - 100));
                            EXPECT_EQ(pixel(xx, yy), int(ray.value) & 255)
                                << "block " << xq << ", " << yq << " pixel " << xx << ", " << yy;
                        }
                }
            }
        EXPECT_GT(uniform, 0);
        EXPECT_GT(traced, 0);
        EXPECT_GT(background, 0);
    }
}

TEST(OrbtraceFrame, PixelsOutsideRows24To175AndColumns8To311StayZero) {
    for (int L : {0, 199}) {
        render(L);
        int inside_nonzero = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = y >= 24 && y <= 175 && x >= 8 && x <= 311;
                if (inside) {
                    inside_nonzero += p_at(x, y) != 0;
                    continue;
                }
                EXPECT_EQ(p_at(x, y), 0) << "frame " << L << " pixel " << x << ", " << y;
            }
        EXPECT_GT(inside_nonzero, 30000);
        // Row 175 is rendered (but not copied, see the run).
        const auto row_175 = orbtrace::frame().subspan(175 * 320 + 8, 304);
        EXPECT_TRUE(std::any_of(row_175.begin(), row_175.end(), [](std::uint8_t v) { return v != 0; }));
    }
}

// The rows shared among threads give what the rows in order give: frame,
// coarse samples and signatures of every frame of the run. Before each
// threaded frame the state holds another frame, so a row left undone shows.
TEST(OrbtraceFrame, RowThreadsAndOneThreadGiveTheSameFrames) {
    if (orbtrace::rows_on_threads() == false) std::cerr << "one core here: both run on one thread\n";
    orbtrace::start_up();
    for (int L = 0; L < orbtrace::frame_count; ++L) {
        orbtrace::render_frame_plain(L);
        const std::vector<std::uint8_t> p(orbtrace::frame().begin(), orbtrace::frame().end());
        const std::vector<std::int32_t> t(orbtrace::coarse_values().begin(), orbtrace::coarse_values().end());
        const std::vector<std::int32_t> t2(orbtrace::coarse_signatures().begin(),
                                           orbtrace::coarse_signatures().end());
        orbtrace::render_frame_plain((L + 100) % orbtrace::frame_count);
        orbtrace::render_frame(L);
        ASSERT_TRUE(std::ranges::equal(orbtrace::frame(), p)) << "frame " << L;
        ASSERT_TRUE(std::ranges::equal(orbtrace::coarse_values(), t)) << "frame " << L;
        ASSERT_TRUE(std::ranges::equal(orbtrace::coarse_signatures(), t2)) << "frame " << L;
    }
}

// The crew's runs: every job of a run runs once, before run() returns, and a
// job that waits for an earlier one finds it finished. The runs follow one
// another at once (the helpers still watching) and after pauses longer than
// the helpers watch (they sleep and wake late, when a run may have ended or
// the next begun), with counts from 1 to the most a run may have.
std::array<std::atomic<int>, rows::most_jobs> job_runs;
std::atomic<int> order_faults;

void counted_job(int job, rows::Finished& done) {
    if (job > 0) {
        done.wait_for(job - 1);
        if (job_runs[job - 1].load(std::memory_order_relaxed) != 1) ++order_faults;
    }
    job_runs[job].fetch_add(1, std::memory_order_relaxed);
    done.mark(job);
}

TEST(OrbtraceRows, EveryJobOfARunRunsOnceBeforeTheRunReturns) {
    if (rows::helpers() == 0) std::cerr << "one core here: every job runs on this thread\n";
    // A run after a pause finds its helpers parked; the pause is counted in
    // yields of this thread, not read from a clock.
    const struct Case {
        int count;
        int pause_yields;
    } cases[] = {{1, 0}, {2, 0}, {rows::most_jobs, 0}, {192, 0}, {7, 2000}, {rows::most_jobs, 2000}, {1, 600}};
    for (int round = 0; round < 200; ++round)
        for (const Case& c : cases) {
            for (auto& runs : job_runs) runs.store(0, std::memory_order_relaxed);
            rows::run(c.count, counted_job);
            for (int i = 0; i < c.pause_yields; ++i) std::this_thread::yield();
            for (int i = 0; i < rows::most_jobs; ++i)
                ASSERT_EQ(job_runs[i].load(), i < c.count ? 1 : 0)
                    << "job " << i << " of " << c.count << ", round " << round;
        }
    EXPECT_EQ(order_faults.load(), 0);
}

TEST(OrbtraceRun, TwoHundredFramesThenTheLastStaysShownWithThePalette) {
    Screen first_run;
    for (int run = 0; run < 2; ++run) {
        RunResult result = test::run("orbtrace");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.frames, 200);
        EXPECT_FALSE(result.ended_by_host);
        Screen screen = test::last_screen();
        if (run == 0) {
            first_run = screen;
            continue;
        }
        EXPECT_EQ(screen.memory, first_run.memory) << "a second run in one process";
    }
    render(199);
    EXPECT_TRUE(std::equal(orbtrace::frame().begin(), orbtrace::frame().begin() + 56000,
                           first_run.memory.begin()));
    // Rows 175..199 are never copied, rows 0..23 and the side columns never drawn.
    EXPECT_TRUE(std::all_of(first_run.memory.begin() + 56000, first_run.memory.end(),
                            [](std::uint8_t v) { return v == 0; }));
    for (int y = 0; y < 175; ++y)
        for (int x = 0; x < 320; ++x)
            if (y < 24 || x < 8 || x > 311) {
                ASSERT_EQ(first_run.memory[320 * y + x], 0) << x << ", " << y;
            }
    struct Case {
        int entry;
        std::array<std::uint8_t, 3> colour;
    } cases[] = {{0, {0, 0, 0}},       {1, {0, 0, 0}},     {2, {0, 0, 1}},     {4, {0, 1, 2}},
                 {50, {0, 12, 25}},    {127, {0, 31, 63}}, {128, {0, 31, 63}}, {129, {0, 31, 63}},
                 {130, {1, 31, 63}},   {200, {36, 49, 63}}, {255, {63, 62, 63}}};
    for (const Case& c : cases) EXPECT_EQ(first_run.palette[c.entry], c.colour) << "entry " << c.entry;
}

TEST(OrbtraceRun, HostFrameLimitEndsTheRunAfterThatManyFrames) {
    HostOptions options;
    options.frames = 1;
    RunResult result = test::run("orbtrace", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.frames, 1);
    Screen screen = test::last_screen();
    render(0);
    EXPECT_TRUE(std::equal(orbtrace::frame().begin(), orbtrace::frame().begin() + 56000,
                           screen.memory.begin()));
}

}  // namespace
