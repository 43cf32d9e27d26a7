// Host options: frame limits, scripted keys, captures, the command line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display.h"
#include "host/host.h"
#include "host/host_core.h"  // host::stop, as a stop in a file service
#include "host_services.h"
#include "media_decode.h"
#include "test_support.h"

namespace {

// (counted poll, key) for every key a polling program saw.
std::vector<std::pair<long, std::string>> seen;
// Counts only the polls that returned. The poll in which the host ends the run never comes back,
// so afterwards this equals the frame limit, 0 included.
long polls = 0;
std::string waited;

// Has no end of its own: the host must end it from inside poll_key(), so a run of it needs a limit
// such as options.frames. It clears the shared results first, because several tests and several
// runs in one test use them.
void polling_program() {
    seen.clear();
    polls = 0;
    enter_graphics_mode();
    for (;;) {
        std::string key = poll_key();
        // Counted after the poll returns, so a key delivered by the very first poll is noted as
        // poll 1.
        ++polls;
        if (!key.empty()) seen.emplace_back(polls, key);
        // Each pass marks one more pixel after its poll: pixel 1 after poll 1, pixel 2 after poll
        // 2. A frame therefore shows the marks of the passes before it, which the recording test
        // relies on. The remainder keeps the index inside the buffer on long runs.
        frame_buffer[polls % frame_bytes] = 1;
    }
}

// The key from the wait goes into its own variable, since polling_program() clears the list and
// the count again when it starts.
void waiting_then_polling_program() {
    seen.clear();
    polls = 0;
    enter_graphics_mode();
    waited = wait_key();
    polling_program();
}

// Takes the options by value and makes every run headless, whatever the caller set. The entry is a
// plain function pointer, so a lambda given here cannot capture, and programs hand back what they
// saw through the variables above.
RunResult run(void (*entry)(), HostOptions options) {
    ProgramInfo program{.name = "fixture", .entry = entry};
    options.headless = true;
    return run_program(program, options);
}

// With a limit of 0 the first poll must already end the program, so no poll returns at all.
TEST(Frames, HostEndsTheProgramWhenItStartsFrameNPlusOne) {
    for (long n : {0L, 1L, 5L}) {
        HostOptions options;
        options.frames = n;
        RunResult result = run(polling_program, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.ended_by_host);
        EXPECT_EQ(polls, n) << "frames " << n;  // polls that returned
        EXPECT_EQ(result.frames, n);
    }
}

TEST(ScriptedKeys, ArriveInOrderAndTimedOnesWaitForTheirPoll) {
    HostOptions options;
    options.frames = 12;
    // The script is a queue: a key without a number is due at the next poll, and a numbered one
    // holds back those behind it. So b waits for poll 3, c follows at 4, enter waits for 10, and
    // up, long overdue, comes at 11. The limit of 12 leaves one more poll, which must bring no
    // key.
    options.keys = "a,3:b,c,10:enter,2:up";  // 2:up is due long before its turn comes
    run(polling_program, options);
    // The up key is two characters, a zero and 'H'. Its length is given because a string built
    // from the bare literal would end at the zero.
    std::vector<std::pair<long, std::string>> expected = {
        {1, "a"}, {3, "b"}, {4, "c"}, {10, "\r"}, {11, std::string("\0H", 2)}};
    EXPECT_EQ(seen, expected);
}

TEST(ScriptedKeys, PollsInsideWaitKeyAreNotCounted) {
    HostOptions options;
    options.frames = 5;
    options.keys = "5:x,2:y";  // the wait cannot advance the count, so x is due at once
    run(waiting_then_polling_program, options);
    EXPECT_EQ(waited, "x");
    // That y arrives at poll 2 and not at poll 1 shows that the wait left the count at zero.
    EXPECT_EQ(seen, (std::vector<std::pair<long, std::string>>{{2, "y"}}));
}

TEST(ScriptedKeys, HeadlessWaitWithNoKeysLeftEndsTheProgram) {
    // The wait must not return here, as no key can ever come; the failure after it is reached only
    // if it does.
    RunResult result = run([] { enter_graphics_mode(); wait_key(); ADD_FAILURE() << "wait returned"; },
                           HostOptions{});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.ended_by_host);
}

// Paints a picture with known indices and colours, then ends in one of two ways, depending on
// whether the test scripted a key.
void painting_program() {
    enter_graphics_mode();
    dac_write_index(1);
    // Nine writes from index 1 fill three whole entries, as the index moves on after every third
    // write.
    for (int v : {63, 0, 0, 0, 32, 0, 1, 2, 3}) dac_write(v);  // entries 1, 2, 3
    for (int x = 0; x < 320; ++x) frame_buffer[x] = static_cast<std::uint8_t>(1 + x % 3);
    // The bottom right corner, so that a picture cut short by a row or a column is noticed.
    frame_buffer[320 * 199 + 319] = 255;
    // Without a scripted key the poll gives an empty string and the run stops with status 1; with
    // one it goes on to the normal end and status 0.
    if (std::string(poll_key()).empty()) host::stop("Bad file mode", "PICTURE.PKQ");
    end_program();
}

TEST(Screenshot, IsAnIndexedPngOfTheShownIndicesAndTheScaledPalette) {
    for (const char* keys : {"a", ""}) {  // a normal end, and a stop with a message
        test::TempDir dir;
        HostOptions options;
        options.keys = keys;
        options.screenshot = dir.file("shot.png");
        testing::internal::CaptureStderr();
        RunResult result = run(painting_program, options);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.status, *keys ? 0 : 1);
        if (!*keys) {
            EXPECT_NE(err.find("fixture: Bad file mode: PICTURE.PKQ"), std::string::npos) << err;
        }

        // Checked for both endings: a program stopped with a message must leave its screenshot
        // too.
        test::Png png = test::read_png(options.screenshot);
        ASSERT_EQ(png.width, 320);
        ASSERT_EQ(png.height, 200);
        EXPECT_TRUE(png.indexed);
        ASSERT_EQ(png.palette.size(), 256u);
        EXPECT_EQ(png.pixels[0], 1);
        EXPECT_EQ(png.pixels[1], 2);
        EXPECT_EQ(png.pixels[2], 3);
        EXPECT_EQ(png.pixels[320], 0);
        EXPECT_EQ(png.pixels[64000 - 1], 255);
        using C = std::array<std::uint8_t, 3>;
        // Full red is 63, which scales to (63 << 2) | (63 >> 4) = 252 | 3 = 255.
        EXPECT_EQ(png.palette[1], (C{255, 0, 0}));
        EXPECT_EQ(png.palette[2], (C{0, 130, 0}));   // 32 -> (32 << 2) | (32 >> 4)
        // Small components gain nothing from the shifted-down part: 1, 2 and 3 become just 4, 8
        // and 12.
        EXPECT_EQ(png.palette[3], (C{4, 8, 12}));
        EXPECT_EQ(png.palette[0], (C{0, 0, 0}));
    }
}

TEST(Recording, HoldsEveryPresentedFrameAndIsFinishedWhenTheHostEndsTheProgram) {
    test::TempDir dir;
    HostOptions options;
    options.frames = 3;
    options.record = dir.file("run.mkv");  // lossless: the colours exactly
    options.record_size = raw_record_size;
    options.record_size_given = true;
    run(polling_program, options);
    // Asks for the pixels of frame 2 only, counted from 0, so one picture comes back while the
    // start times cover all three frames.
    media::Video video = media::read_video(options.record, {2});
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 200);
    EXPECT_EQ(video.starts.size(), 3u);
    EXPECT_NEAR(video.duration, 3 / 70.0, 1 / 70.0);  // 70 a second, however fast it ran
    ASSERT_EQ(video.frames.size(), 1u);
    auto colours = palette_rgb(machine::default_palette());
    // The third frame holds the marks made after polls 1 and 2.
    EXPECT_EQ(video.frames[0][1], colours[1]);
    EXPECT_EQ(video.frames[0][2], colours[1]);
    EXPECT_EQ(video.frames[0][3], colours[0]);  // drawn after the third frame was shown
}

// Runs host_main() as a command line would and gives its status, with the text of stderr if asked
// for. The arguments are taken by value because argv needs writable characters, and those must
// live until the call returns.
int main_status(std::vector<std::string> args, std::string* err = nullptr) {
    std::vector<char*> argv;
    static std::string name = "fixture";
    argv.push_back(name.data());
    for (auto& a : args) argv.push_back(a.data());
    ProgramInfo program{.name = "fixture", .entry = polling_program, .summary = "Shows nothing.", .keys = "none"};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = host_main(static_cast<int>(argv.size()), argv.data(), program);
    // The text is not wanted, but fetching it is what ends the capture and gives stdout back.
    testing::internal::GetCapturedStdout();
    std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return status;
}

// Each message is a part to be found in stderr, so some entries hold only its beginning. A value
// such as -1 is read and then refused for its range, while a word that is itself an option is
// refused as a missing value.
TEST(CommandLine, BadOptionsGiveAClearMessageAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "-1"}, "--frames takes"},
        {{"--frames", "12x"}, "--frames takes"},
        {{"--fps", "5000"}, "--fps takes"},
        {{"--keys", "a,,b"}, "--keys: unknown key"},
        {{"--keys", "0:a"}, "--keys: poll numbers count from 1"},
        {{"--keys", "1000000000:a"}, "--keys: frame number out of range (1 to 999999999): '1000000000:a'"},
        {{"--keys", "a,99999999999999999999:b"}, "--keys: frame number out of range"},
        {{"--screenshot", "--stats"},
         "--screenshot needs a value, not the option '--stats' (--screenshot=--stats if that is the value)"},
        // One reading for every form: --name=VALUE, and "--" before operands.
        {{"--frames=x"}, "--frames takes a whole number from 0 to 1000000000 (frames): 'x'"},
        {{"--headless=1"}, "--headless takes no value: '--headless=1'"},
        {{"--", "--headless"}, "takes no operands: '--headless' (see fixture --help)"},
        {{"--lok", "crt"}, "unknown option '--lok' (see fixture --help)"},
        {{"--record", "--headless", "run.gif"}, "--record needs a value, not the option '--headless'"},
        {{"--frames", "--fps", "5"}, "--frames needs a value, not the option '--fps'"},
        {{"--record-size", "320x200", "--headless", "--frames", "1"}, "--record-size needs --record"},
        {{"--data", "/no/such/dir"}, "--data: /no/such/dir: No such file or directory"},
        {{"--data", "/etc/passwd"}, "--data: /etc/passwd: not a directory"},
        {{"--record", "run.avi"}, "--record: run.avi: the name must end in .mp4, .webm, .mkv or .gif"},
        {{"--record", "/tmp"}, "--record: /tmp: the name must end in"},
        {{"--record-size", "4000x2000"}, "--record-size takes sizes from 64x48 to 3840x2400: '4000x2000'"},
        {{"--record-size", "8k"}, "--record-size takes WIDTHxHEIGHT, 1080p, 1440p, 2160p or 4k"},
        {{"--record-look", "vhs"}, "--record-look takes pixel, sharp or crt: 'vhs'"},
        {{"--record-look", "crt", "--headless"}, "--record-look needs --record"},
        {{"--record-quality", "52"}, "--record-quality takes a whole number from 0 to 51"},
        {{"--record-quality", "20", "--headless"}, "--record-quality needs --record"},
        {{"--record-size", "1600*1200"}, "--record-size takes WIDTHxHEIGHT"},
        {{"--record-size"}, "--record-size needs a value"},
        {{"--look", "vhs"}, "--look takes pixel, sharp or crt: 'vhs'"},
        {{"--look"}, "--look needs a value"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(main_status(c.args, &err), 2) << c.args[0];
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(main_status({"--help"}), 0);
    EXPECT_EQ(main_status({"--version"}), 0);
    // Runs that are meant to succeed need --frames, since the fixture program would otherwise
    // never end.
    EXPECT_EQ(main_status({"--headless", "--frames", "2", "--keys", "1:a,space"}), 0);
    EXPECT_EQ(main_status({"--headless", "--frames", "1", "--look", "crt"}), 0);
    // The form with = may carry an empty value, which here means no keys.
    EXPECT_EQ(main_status({"--headless", "--frames=1", "--look=crt", "--keys="}), 0);
    EXPECT_EQ(main_status({"--headless", "--frames", "2", "--keys", "000000000002:a"}), 0);  // zeros lead
    test::TempDir dir;
    // Dashes in the file's name are no obstacle, and the --stats after it is read as an option
    // again because --screenshot already has its value.
    EXPECT_EQ(main_status({"--headless", "--frames", "1", "--screenshot", dir.file("--stats.png"), "--stats"}), 0);
}

}  // namespace
