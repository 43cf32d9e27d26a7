// Recordings through the host as a user makes them: the timeline of a
// headless run (the program's own time, the same however fast the machine
// runs it), the clock the programs read then, the time limit in that time,
// the GIF's played time, a stopped program's file, the lines on standard
// error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "display.h"
#include "host_services.h"
#include "media_decode.h"
#include "scanfield.h"
#include "test_support.h"

namespace {

// Paces itself by its clock: each frame waits until the clock has ticked
// on, so its frames are one tick of the PC's clock apart.
void ticking_program() {
    enter_graphics_mode();
    for (int frame = 0;; ++frame) {
        float started = timer_seconds();
        while (timer_seconds() == started) {
        }
        frame_buffer[frame % frame_bytes] = 15;
        poll_key();
    }
}
const ProgramInfo ticking{.name = "ticking", .entry = ticking_program};

// One tick of the PC's clock, in seconds.
const double tick = 65536.0 / 1193182.0;

struct TimelineCase {
    const char* what;
    const char* program;
    long frames;
    int fps;             // -1: not given
    double spacing;      // seconds between frames
    double last_period;  // of the last frame
    double tolerance;    // the container's rounding, and the clock readings' own time
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.what; }

class HostTimeline : public testing::TestWithParam<TimelineCase> {};

TEST_P(HostTimeline, FramesOnTheProgramsOwnTime) {
    const TimelineCase& c = GetParam();
    test::TempDir dir;
    HostOptions options;
    options.frames = c.frames;
    if (c.fps >= 0) options.fps = c.fps;
    options.data_dir = MODE13_DATA_DIR;
    options.record = dir.file("run.mp4");  // its time base holds the periods whole (a Matroska file's is 1 ms)
    options.record_size = raw_record_size;
    options.record_size_given = true;
    options.headless = true;
    RunResult result = std::string(c.program) == ticking.name ? run_program(ticking, options)
                                                              : test::run(c.program, options);
    ASSERT_EQ(result.status, 0);
    media::Video video = media::read_video(options.record);
    ASSERT_TRUE(video.ok) << video.error;
    ASSERT_EQ(video.starts.size(), static_cast<std::size_t>(c.frames));
    for (std::size_t i = 1; i < video.starts.size(); ++i)
        ASSERT_NEAR(video.starts[i] - video.starts[i - 1], c.spacing, c.tolerance) << "frame " << i;
    EXPECT_NEAR(video.duration, video.starts.back() - video.starts.front() + c.last_period, c.tolerance);
}

constexpr double exact = 1e-6;  // the file's time base holds these periods whole

INSTANTIATE_TEST_SUITE_P(
    Programs, HostTimeline,
    testing::Values(
        // Uncapped, a frame takes microseconds: the file still plays at 70.
        TimelineCase{"a frame-loop program at 70", "barrel_a", 140, -1, 1 / 70.0, 1 / 70.0, exact},
        TimelineCase{"--fps 35", "burrow_a", 70, 35, 1 / 35.0, 1 / 35.0, exact},
        // scanfield's delay loop reads no clock: its frames take the 1/30 s
        // it holds itself to, under any cap above that, and a lower cap's.
        TimelineCase{"scanfield at its own 30", "scanfield", 60, -1, 1 / 30.0, 1 / 30.0, exact},
        TimelineCase{"scanfield under --fps 70", "scanfield", 30, 70, 1 / 30.0, 1 / 30.0, exact},
        TimelineCase{"scanfield under --fps 20", "scanfield", 30, 20, 1 / 20.0, 1 / 20.0, exact},
        // A program that waits on its clock gets through the wait, its
        // frames as far apart as it waited (to within the file's duration,
        // kept in whole milliseconds).
        TimelineCase{"waiting for the clock's tick", "ticking", 40, -1, tick, 1 / 70.0, 0.001},
        // A ray tracer's frames, however long each takes, at the default 70.
        TimelineCase{"ray-traced frames", "orbtrace_fx", 70, -1, 1 / 70.0, 1 / 70.0, exact}),
    [](const testing::TestParamInfo<TimelineCase>& info) { return "case" + std::to_string(info.index); });

// What the clock reads headless: the PC's clock at the program's time, from
// midnight at the start, one frame period a frame (and a little for each
// reading, which no reading in hundredths shows here).
std::vector<float> readings;
void clock_reader() {
    enter_graphics_mode();
    for (;;) {
        readings.push_back(timer_seconds());
        poll_key();
    }
}

TEST(HostClock, HeadlessTheProgramsClockMovesWithItsFrames) {
    struct Case {
        int fps;  // -1: not given (uncapped); a cap paces the run in real time too
        long frames;
        double period;
    } cases[] = {{-1, 300, 1 / 70.0}, {35, 40, 1 / 35.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        readings.clear();
        HostOptions options;
        options.headless = true;
        options.frames = c.frames;
        if (c.fps >= 0) options.fps = c.fps;
        ASSERT_EQ(run_program(ProgramInfo{.name = "reader", .entry = clock_reader}, options).status, 0);
        ASSERT_EQ(readings.size(), static_cast<std::size_t>(c.frames + 1));  // before each frame, and after the last
        for (std::size_t i = 0; i < readings.size(); ++i) {
            // Reading i comes after frame i has been shown at (i - 1) periods.
            double at = i == 0 ? 0 : (i - 1) * c.period;
            ASSERT_EQ(readings[i], machine::clock_reading(at + 1e-6)) << "reading " << i;
        }
    }
}

TEST(HostClock, HeadlessScanfieldHoldsItsThirtyWithoutGrowingItsDelay) {
    // A clock that ran at the frames' 70 would make scanfield lengthen its
    // delay loop every frame, without end.
    HostOptions options;
    options.headless = true;
    options.keys = "400:a,b";
    ASSERT_EQ(test::run("scanfield", options).status, 0);
    scanfield::Pacing pacing = scanfield::pacing();
    EXPECT_NEAR(pacing.frame_rate, 30.0f, 0.5f);
    EXPECT_LT(std::fabs(pacing.delay_count), 100.0f);
}

TEST(HostClock, HeadlessTheTimeLimitIsTheProgramsTime) {
    struct Case {
        const char* program;
        int fps;
        long frames;  // that fill the limit
        double seconds;
    } cases[] = {{"barrel_a", -1, 210, 3}, {"barrel_a", 35, 105, 3}, {"scanfield", -1, 60, 2},
                 {"orbtrace_fx", -1, 70, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.fps));
        test::TempDir dir;
        HostOptions options;
        options.headless = true;
        options.time_limit = c.seconds;
        if (c.fps >= 0) options.fps = c.fps;
        options.data_dir = MODE13_DATA_DIR;
        options.record = dir.file("run.mp4");
        options.record_size = raw_record_size;
        options.record_size_given = true;
        RunResult result = test::run(c.program, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.ended_by_host);
        EXPECT_EQ(result.frames, c.frames);
        media::Video video = media::read_video(options.record);
        ASSERT_TRUE(video.ok) << video.error;
        EXPECT_EQ(video.starts.size(), static_cast<std::size_t>(c.frames));
        EXPECT_NEAR(video.duration, c.seconds, exact);
    }
}

TEST(HostRecording, SevenHundredFramesPlayTenSecondsAsAGif) {
    test::TempDir dir;
    HostOptions options;
    options.frames = 700;
    options.fps = 0;
    options.data_dir = MODE13_DATA_DIR;
    options.record = dir.file("run.gif");
    ASSERT_EQ(test::run("barrel_a", options).status, 0);
    media::GifFile gif = media::read_gif(options.record);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.played(), 1000);
    EXPECT_EQ(gif.frames.size(), 350u);  // 35 a second
    for (const media::GifFrame& frame : gif.frames) EXPECT_GE(frame.delay, 2);
}

using test::bin;
TEST(HostRecording, AProgramStoppedBeforeItsFirstFrameWritesNoFile) {
    test::TempDir dir, empty;
    std::string output;
    // burrow_a stops at start-up without its picture: it has shown nothing to record.
    int status = test::run_command(bin("burrow_a") + " --headless --data " + empty.path().string() +
                                       " --record " + dir.file("stop.mp4"),
                                   &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("File not found: ANGELS.PKQ"), std::string::npos) << output;
    EXPECT_NE(output.find("burrow_a: no frame was shown: " + dir.file("stop.mp4") + " not written"), std::string::npos)
        << output;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(HostRecording, OneLineAtTheEndAndProgressOnATerminal) {
    test::TempDir dir;
    std::string command = bin("barrel_a") + " --headless --frames 30 --data " + MODE13_DATA_DIR + " --record " +
                          dir.file("run.webm");
    std::string piped;
    ASSERT_EQ(test::run_command(command, &piped), 0) << piped;
    // Not a terminal: only the last line.
    std::string expected = "barrel_a: wrote " + dir.file("run.webm") + ": 30 frames, 0.4 s, ";
    EXPECT_EQ(piped.rfind(expected, 0), 0u) << piped;
    EXPECT_EQ(std::count(piped.begin(), piped.end(), '\n'), 1) << piped;
    EXPECT_EQ(piped.find('\r'), std::string::npos) << piped;

    // On a terminal (script gives it one): the progress line overwritten in
    // place, then the same last line.
    std::string on_terminal;
    ASSERT_EQ(test::run_command("script -qec '" + command + " --frames 150' /dev/null", &on_terminal), 0)
        << on_terminal;
    EXPECT_NE(on_terminal.find("\r\033[Kbarrel_a: recording " + dir.file("run.webm") + ": "), std::string::npos)
        << on_terminal;
    EXPECT_NE(on_terminal.find("barrel_a: wrote " + dir.file("run.webm") + ": 150 frames, 2.1 s, "),
              std::string::npos)
        << on_terminal;
}

}  // namespace
