// Video files as the real programs write them: every name is a file (no
// "file:", "pipe:" or "x:" read as a protocol), the picture's shape exact in
// every container, a killed recording still plays up to its last
// second or so, and FFmpeg's own errors said once in the host's words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/host_core.h"
#include "host/module_calls.h"
#include "host/recording.h"
#include "host/video_output.h"
#include "media_decode.h"
#include "test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using test::bin;
using test::contents;

// Every file under `dir`, by its path relative to it.
std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory()) names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs `command` by the shell in `dir`, its standard output and error apart.
Finished run_in(const fs::path& dir, const std::string& command) {
    test::TempDir streams;
    std::string out = streams.file("out"), err = streams.file("err");
    Finished run;
    run.status = test::run_command("cd '" + dir.string() + "' && " + command + " >" + out + " 2>" + err);
    run.out = contents(out);
    run.err = contents(err);
    return run;
}

struct NameCase {
    const char* name;  // relative to the program's folder
    const char* size;  // --record-size
    const char* codec;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name << " at " << c.size; }

class RecordedNames : public testing::TestWithParam<NameCase> {};

TEST_P(RecordedNames, AreTheFilesWrittenAndNothingElse) {
    const NameCase& c = GetParam();
    test::TempDir dir;
    fs::create_directory(dir.path() / "cap:1");
    const int frames = 20;
    Finished run = run_in(dir.path(), bin("scanfield") + " --headless --frames " + std::to_string(frames) +
                                     " --record-size " + c.size + " --record '" + c.name + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    // The one line that says so, and no video, on standard output.
    std::string said = std::string("scanfield: wrote ") + c.name + ": 20 frames, ";
    EXPECT_EQ(run.out.substr(0, said.size()), said) << run.out.substr(0, 200);
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out.substr(0, 200);
    EXPECT_EQ(files_under(dir.path()), std::set<std::string>{c.name});  // no .part left, nothing beside

    media::Video video = media::read_video((dir.path() / c.name).string());
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.starts.size(), static_cast<std::size_t>(frames));
    RecordSize size;
    ASSERT_EQ(parse_record_size(c.size, size), "");
    EXPECT_EQ(video.width, size.width);
    EXPECT_EQ(video.height, size.height);
    int num = 0, den = 0;
    sample_aspect(size, num, den);
    EXPECT_EQ(video.sar_num * den, video.sar_den * num) << video.sar_num << ":" << video.sar_den;
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordedNames,
    testing::Values(NameCase{"file:x.mp4", "320x200", "h264"}, NameCase{"pipe:out.mkv", "320x200", "ffv1"},
                    NameCase{"run-2027-01-02T23:50.mp4", "320x200", "h264"},
                    NameCase{"cap:1/run.mp4", "320x200", "h264"}, NameCase{"cap:1/run.webm", "320x200", "vp9"},
                    NameCase{"data:,x.webm", "640x200", "vp9"}, NameCase{"cap:1/big.webm", "640x400", "vp9"},
                    NameCase{"wide.webm", "1080p", "vp9"}, NameCase{"cap:1/hd.mp4", "1280x720", "h264"},
                    NameCase{"odd.mkv", "641x479", "ffv1"}),
    [](const testing::TestParamInfo<NameCase>& info) { return "case" + std::to_string(info.index); });

TEST(RecordedNames, TheGalleryRecordsIntoAFolderWithAColon) {
    test::TempDir dir;
    Finished run = run_in(dir.path(), bin("mode13-gallery") + " --headless --frames 2 --data " + MODE13_DATA_DIR +
                                     " --captures cap:1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("cap:1/scanfield.mp4 (2 frames of scanfield)\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\0'), std::string::npos) << "a video went to standard output";
    media::Video video = media::read_video((dir.path() / "cap:1/scanfield.mp4").string());
    ASSERT_TRUE(video.ok) << video.error << "\n" << run.err;
    EXPECT_EQ(video.starts.size(), 2u);
    for (const std::string& name : files_under(dir.path()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

struct KillCase {
    const char* extension;
    std::uintmax_t bytes;  // about three seconds of barrel_a
    const char* codec;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.extension; }

class KilledRecordings : public testing::TestWithParam<KillCase> {};

TEST_P(KilledRecordings, TheUnfinishedFilePlaysUpToItsLastSecondOrSo) {
    const KillCase& c = GetParam();
    test::TempDir dir;
    std::vector<std::string> args = {bin("barrel_a"), "--headless", "--data", MODE13_DATA_DIR, "--record",
                                     dir.file(std::string("run.") + c.extension)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    // Until the unfinished file has grown to its size (or the program ends).
    fs::path part;
    int status = 0;
    bool ended = false;
    std::error_code error;
    test::wait_for_files(dir.path(), [&] {
        if (waitpid(pid, &status, WNOHANG) == pid) return ended = true;
        for (const auto& entry : fs::directory_iterator(dir.path())) part = entry.path();
        return !part.empty() && fs::file_size(part, error) >= c.bytes;
    });
    if (!ended) {
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_FALSE(ended) << "the program ended by itself";
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_FALSE(part.empty());
    ASSERT_GE(fs::file_size(part, error), c.bytes) << "the unfinished file did not grow";

    // The unfinished file is the only one, and it decodes up to a second or
    // so before its end.
    EXPECT_EQ(files_under(dir.path()), std::set<std::string>{part.filename().string()});
    EXPECT_NE(part.filename().string().find(".part"), std::string::npos) << part;
    media::Video video = media::read_video(part.string());
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.width, 1600);
    ASSERT_FALSE(video.starts.empty());
    EXPECT_GE(video.starts.back() - video.starts.front(), 2.0) << video.starts.size() << " frames";
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledRecordings,
                         testing::Values(KillCase{"mp4", 3u << 20, "h264"}, KillCase{"webm", 3u << 20, "vp9"},
                                         KillCase{"mkv", 16u << 20, "ffv1"}),
                         [](const testing::TestParamInfo<KillCase>& info) { return std::string(info.param.extension); });

// The encoders' threads and frames in flight are fixed, not counted from the
// cores, so a default recording's peak memory is the same on every machine:
// about 265 MB for H.264 at 1600x1200 (more than 600 MB when x264 chose its
// threads on 15 cores).
TEST(RecordingMemory, ADefaultRecordingStaysUnder300MB) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory counts too";
#endif
    test::TempDir dir;
    std::vector<std::string> args = {bin("burrow_a"), "--headless", "--frames", "100", "--data", MODE13_DATA_DIR,
                                     "--record", dir.file("run.mp4")};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(usage.ru_maxrss * 1024L, 300'000'000L) << "peak resident bytes";  // ru_maxrss is in KiB
}

// The mean change of brightness from one output row to the next, of the
// rows' means over the middle half of the picture (0..255).
double row_to_row_variation(const media::Video& video) {
    const std::vector<Rgb>& picture = video.frames.at(0);
    std::vector<double> rows(video.height);
    for (int y = 0; y < video.height; ++y) {
        double sum = 0;
        for (int x = video.width / 4; x < video.width * 3 / 4; ++x) {
            const Rgb& c = picture[static_cast<std::size_t>(y) * video.width + x];
            sum += (c.r + c.g + c.b) / 3.0;
        }
        rows[y] = sum / (video.width / 2);
    }
    double change = 0;
    for (int y = 1; y < video.height; ++y) change += std::abs(rows[y] - rows[y - 1]);
    return change / (video.height - 1);
}

TEST(RecordedLooks, AHeadlessCrtVideoShowsTheScanLinesOfTheWindowsCrt) {
    test::TempDir dir;
    double variation[2] = {};
    const char* looks[2] = {"sharp", "crt"};
    for (int i = 0; i < 2; ++i) {
        std::string name = std::string(looks[i]) + ".mp4";
        Finished run = run_in(dir.path(), bin("seraph") + " --headless --frames 2 --data " + MODE13_DATA_DIR +
                                              " --record-look " + looks[i] + " --record " + name);
        ASSERT_EQ(run.status, 0) << run.err;
        media::Video video = media::read_video((dir.path() / name).string(), {1});
        ASSERT_TRUE(video.ok) << video.error;
        ASSERT_EQ(video.width, 1600);
        ASSERT_EQ(video.height, 1200);
        variation[i] = row_to_row_variation(video);
    }
    // 400 beams with dark gaps over 1200 rows, against 6-row blocks.
    EXPECT_GT(variation[1], 4 * variation[0]) << "crt " << variation[1] << ", sharp " << variation[0];
    EXPECT_GT(variation[1], 3.0) << "crt";
}

TEST(FfmpegLog, ErrorsOnlyEachOnceAsHostWarnings) {
    AVClass muxer_class{};
    muxer_class.class_name = "mp4";
    muxer_class.item_name = av_default_item_name;
    muxer_class.version = LIBAVUTIL_VERSION_INT;
    struct {
        const AVClass* kind;
    } muxer{&muxer_class};

    mode13_connect(ModuleCalls{&host::warn});  // as the loader does
    video_output::route_log();
    testing::internal::CaptureStderr();
    av_log(&muxer, AV_LOG_ERROR, "Unable to re-open %s output file\n", "x.mp4");
    av_log(&muxer, AV_LOG_INFO, "frame I:1 Avg QP:20.00\n");  // statistics
    av_log(&muxer, AV_LOG_WARNING, "a warning\n");
    av_log(&muxer, AV_LOG_ERROR, "Unable to re-open %s output file\n", "x.mp4");
    av_log(nullptr, AV_LOG_FATAL, "a line ");
    av_log(nullptr, AV_LOG_FATAL, "in two parts\n");
    av_log(&muxer, AV_LOG_ERROR, "Unable to re-open %s output file\n", "y.mp4");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "mode13: warning: FFmpeg (mp4): Unable to re-open x.mp4 output file\n"
              "mode13: warning: FFmpeg: a line in two parts\n"
              "mode13: warning: FFmpeg (mp4): Unable to re-open y.mp4 output file\n");
}

}  // namespace
