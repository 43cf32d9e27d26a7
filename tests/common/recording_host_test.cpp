// Recordings through the host as a user makes them: the timeline of a
// headless run (the window's speed, however fast it runs), the GIF's played
// time, a stopped program's file, the lines on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "display.h"
#include "host_services.h"
#include "media_decode.h"
#include "test_support.h"

namespace {

// Paces itself as scanfield does, by its own waiting: 25 frames a second.
void slow_program() {
    enter_graphics_mode();
    for (int frame = 0;; ++frame) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
        while (std::chrono::steady_clock::now() < until) {
        }
        frame_buffer[frame % frame_bytes] = 15;
        poll_key();
    }
}

struct TimelineCase {
    const char* what;
    const char* program;
    long frames;
    int fps;             // -1: the default
    double spacing;      // seconds between frames
    double tolerance;    // of the mean spacing
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.what; }

class HostTimeline : public testing::TestWithParam<TimelineCase> {};

TEST_P(HostTimeline, FramesAtTheWindowsSpeed) {
    const TimelineCase& c = GetParam();
    test::TempDir dir;
    HostOptions options;
    options.frames = c.frames;
    options.fps = c.fps < 0 ? 0 : c.fps;  // headless runs uncapped unless asked
    options.data_dir = MODE13_DATA_DIR;
    options.record = dir.file("run.mkv");
    options.record_size = raw_record_size;
    options.record_size_given = true;
    RunResult result = std::string(c.program) == "slow"
                           ? run_program(ProgramInfo{.name = "slow", .entry = slow_program}, [&] {
                                 HostOptions o = options;
                                 o.headless = true;
                                 return o;
                             }())
                           : test::run(c.program, options);
    ASSERT_EQ(result.status, 0);
    media::Video video = media::read_video(options.record);
    ASSERT_TRUE(video.ok) << video.error;
    ASSERT_EQ(video.starts.size(), static_cast<std::size_t>(c.frames));
    double mean = (video.starts.back() - video.starts.front()) / static_cast<double>(c.frames - 1);
    EXPECT_NEAR(mean, c.spacing, c.tolerance);
    for (std::size_t i = 1; i < video.starts.size(); ++i)
        EXPECT_GE(video.starts[i] - video.starts[i - 1], 1.0 / 70 - 0.001) << "frame " << i;
    // The last frame lasts the cap's period.
    double period = 1.0 / (c.fps > 0 ? c.fps : 70);
    EXPECT_NEAR(video.duration, video.starts.back() - video.starts.front() + period, 0.0011);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HostTimeline,
    testing::Values(
        // Uncapped, a frame takes microseconds: the file still plays at 70.
        TimelineCase{"a frame-loop program at 70", "barrel_a", 140, -1, 1 / 70.0, 0.0005},
        TimelineCase{"--fps 35", "burrow_a", 70, 35, 1 / 35.0, 0.0005},
        // A program that waits for its own 25 frames a second (as scanfield
        // does for 30): the real spacing (on a loaded machine a frame may run
        // late, so the mean is held only well apart from 1/70 and 1/30).
        TimelineCase{"self-paced at 25", "slow", 20, -1, 1 / 25.0, 0.006},
        // A ray tracer's frames, each under 1/70 s here, at the window's cap.
        TimelineCase{"ray-traced frames", "orbtrace_fx", 70, -1, 1 / 70.0, 0.002}),
    [](const testing::TestParamInfo<TimelineCase>& info) { return "case" + std::to_string(info.index); });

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

std::string bin(const std::string& program) { return std::string(MODE13_BIN_DIR) + "/" + program; }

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
