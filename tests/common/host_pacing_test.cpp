// The window's pacing, pauses, --stats figures, time limit and recording
// timeline, on a clock the test controls: a window that shows nothing and a
// host clock that moves only when the program works or the host waits, so
// every interval is exact however busy the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "display.h"
#include "host/backend.h"
#include "host_services.h"
#include "media_decode.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

class ManualClock final : public HostClock {
public:
    time_point now() override { return t; }
    void sleep(std::chrono::duration<double> time) override {
        t += std::chrono::duration_cast<Clock::duration>(time);
    }
    void wait_until(time_point until) override { t = std::max(t, until); }
    void advance(double seconds) { sleep(std::chrono::duration<double>(seconds)); }

private:
    time_point t{std::chrono::seconds(1000)};
};

// A window that shows nothing: it notes when each frame reaches it, and
// sends host keys at the event polls the test names.
class TestWindow final : public Backend {
public:
    explicit TestWindow(ManualClock& clock) : clock(clock) {}
    bool is_window() const override { return true; }
    void present(const Screen&) override {}
    void show() override { shown.push_back(clock.now()); }
    void poll_events(BackendEvents& events) override {
        auto at = actions.find(++polls);
        if (at != actions.end()) events.actions.push_back(at->second);
    }
    void set_title(const std::string&) override {}

    ManualClock& clock;
    std::vector<Clock::time_point> shown;
    std::map<long, HostAction> actions;  // by event poll, from 1
    long polls = 0;
};

// A frame loop whose frames take the work the test gives them, in turn.
ManualClock* program_clock = nullptr;
std::vector<double> frame_work;
void working_program() {
    enter_graphics_mode();
    for (std::size_t frame = 0;; ++frame) {
        program_clock->advance(frame_work[frame % frame_work.size()]);
        frame_buffer[frame % frame_bytes] = static_cast<std::uint8_t>(frame);
        poll_key();
    }
}

struct WindowRun {
    ManualClock clock;
    TestWindow window{clock};
    RunResult result;

    RunResult go(HostOptions options, std::vector<double> work) {
        program_clock = &clock;
        frame_work = std::move(work);
        RunHooks hooks;
        hooks.window = &window;
        hooks.host_clock = &clock;
        options.stats = true;
        result = run_program(ProgramInfo{.name = "worker", .entry = working_program}, options, hooks);
        return result;
    }
    std::vector<double> intervals() const {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < window.shown.size(); ++i)
            gaps.push_back(std::chrono::duration<double>(window.shown[i] - window.shown[i - 1]).count());
        return gaps;
    }
};

// A period as the host waits for it, in whole clock ticks.
double host_period(int fps) {
    return std::chrono::duration<double>(
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps)))
        .count();
}

struct PacingCase {
    const char* what;
    int fps;                    // -1: the window's default
    std::vector<double> work;   // of the frames, in turn
    std::vector<double> gaps;   // between frames shown from the second on, in turn
    std::size_t shown = 60;     // of the 60 frames
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.what; }

class WindowPacing : public testing::TestWithParam<PacingCase> {};

TEST_P(WindowPacing, FramesReachTheWindowAtTheCapOrWhenTheProgramIsDone) {
    const PacingCase& c = GetParam();
    HostOptions options;
    options.frames = 60;
    if (c.fps >= 0) options.fps = c.fps;
    WindowRun run;
    ASSERT_EQ(run.go(options, c.work).status, 0);
    std::vector<double> gaps = run.intervals();
    ASSERT_EQ(run.window.shown.size(), c.shown);
    // The first gap is shorter by the first frame's work (the slots start with the run).
    for (std::size_t i = 1; i < gaps.size(); ++i)
        ASSERT_NEAR(gaps[i], c.gaps[(i - 1) % c.gaps.size()], 1e-9) << "gap " << i;
    // --stats: the mean and 99th percentile of exactly these intervals.
    double sum = 0;
    for (double g : gaps) sum += g;
    EXPECT_NEAR(run.result.shown_mean_seconds, sum / gaps.size(), 1e-12);
    EXPECT_NEAR(run.result.shown_p99_seconds, *std::max_element(gaps.begin(), gaps.end()), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Host, WindowPacing,
    testing::Values(
        PacingCase{"quick frames at the default 70", -1, {0.002}, {host_period(70)}},
        PacingCase{"--fps 35", 35, {0.010}, {host_period(35)}},
        // A frame that takes longer than the period is shown when done, and the
        // next is not hurried to catch up.
        PacingCase{"slow frames", -1, {0.030}, {0.030}},
        // Late by less than a period, a frame keeps the run on its slots: the
        // one after it is shown at its own.
        PacingCase{"one slow frame in three", -1, {0.002, 0.002, 0.025},
                   {0.025, 2 * host_period(70) - 0.025, host_period(70)}},
        // Uncapped, the window is refreshed at most 120 times a second: every
        // ninth frame of a millisecond each.
        PacingCase{"uncapped", 0, {0.001}, {0.009}, 7}),
    [](const testing::TestParamInfo<PacingCase>& info) { return "case" + std::to_string(info.index); });

TEST(WindowTime, TheTimeLimitIsRealTime) {
    HostOptions options;
    options.time_limit = 1;
    WindowRun run;
    RunResult result = run.go(options, {0});
    EXPECT_TRUE(result.ended_by_host);
    // Frames of no work: poll k comes k - 2 host periods (14285714 ns each)
    // after the start, so the 73rd is the first at 1 s or later.
    EXPECT_EQ(result.frames, 72);
}

TEST(WindowTime, APauseIsNoTimeOfTheProgramsInItsRecording) {
    // Paused at the 10th frame's events for 50 polls of the pause (half a
    // second), then on; a frame of 40 ms keeps its 40 ms.
    test::TempDir dir;
    HostOptions options;
    options.frames = 30;
    options.record = dir.file("run.mp4");
    options.record_size = raw_record_size;
    options.record_size_given = true;
    WindowRun run;
    run.window.actions = {{10, HostAction::pause}, {60, HostAction::pause}};
    std::vector<double> work(30, 0.002);
    work[20] = 0.040;
    ASSERT_EQ(run.go(options, work).status, 0);
    media::Video video = media::read_video(options.record);
    ASSERT_TRUE(video.ok) << video.error;
    ASSERT_EQ(video.starts.size(), 30u);
    for (std::size_t i = 1; i < video.starts.size(); ++i) {
        // work[20] is done before the 21st frame's poll.
        double expected = i == 20 ? 0.040 : 1 / 70.0;
        EXPECT_NEAR(video.starts[i] - video.starts[i - 1], expected, 1 / 4200.0) << "frame " << i;
    }
    // The real time did pass: half a second between the 10th and 11th
    // frames shown; --stats leaves it out of its intervals.
    ASSERT_EQ(run.window.shown.size(), 30u);
    EXPECT_NEAR(std::chrono::duration<double>(run.window.shown[10] - run.window.shown[9]).count(), 0.5,
                host_period(70));
    EXPECT_NEAR(run.result.shown_p99_seconds, 0.040, 1e-9);
}

}  // namespace
