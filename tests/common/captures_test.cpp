// Captures, signals and command lines of the real programs: a capture file is
// either the old file or a whole new one, a failure is a message and a
// non-zero status, a signal finishes the captures, a bad number is refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/files.h"
#include "media_decode.h"
#include "test_support.h"

// POSIX leaves the declaration of environ to the program. The closed standard error test hands it
// to posix_spawn so that the child gets this process's environment, which execv in start() passes
// on by itself.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using test::bin;
using test::contents;

// Gives the bare names directly in `dir`, folders included and without descending into them. As a
// sorted set it does not depend on the order of the directory, so a test can compare a whole
// folder in one step and catch any leftover unfinished file.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// "@" in a text stands for the fixture folder.
std::string at(std::string text, const test::TempDir& dir) {
    // Takes the text by value, so a case's literal stays as it is. With the folder /tmp/t,
    // "--screenshot @/a.png --record @/b.gif" becomes "--screenshot /tmp/t/a.png --record
    // /tmp/t/b.gif".
    for (std::size_t i = text.find('@'); i != std::string::npos; i = text.find('@', i + 1))
        text.replace(i, 1, dir.path().string());
    return text;
}

struct Outcome {
    int status;
    std::string output;
};

// The output has to hold standard error too: FullOutput sends standard output to /dev/full and
// still looks for the message here.
Outcome shell(const std::string& command) {
    Outcome outcome;
    outcome.status = test::run_command(command, &outcome.output);
    return outcome;
}

// The frames of a video as ffprobe decodes them; -1 when it cannot.
long video_frames(const std::string& path) {
    // With -count_frames ffprobe reads the whole stream and counts what it decodes, instead of
    // trusting the container's header. The csv=p=0 format leaves out the section name, so the
    // output is a bare number.
    Outcome probe = shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of csv=p=0 " + path);
    // std::stol throws on a text without a number, so an empty output is turned into -1 first.
    // That value fails the comparisons with an exact count as well as those with "more than 0".
    return probe.status == 0 && !probe.output.empty() ? std::stol(probe.output) : -1;
}

// A case's test name: what it is, in letters, digits and underscores.
template <class Case>
std::string named_by_what(const testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores in a parameter's name, and refuses
    // duplicates. "a recording to /dev/null" becomes "a_recording_to__dev_null", so two cases of a
    // suite must differ in more than punctuation.
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// What a case expects of a file afterwards.
enum class After { old, png, gif };

// One command line of scanfield and all that must be true afterwards: the exit status, a part of
// the output and the full contents of the folder. A file that is missing from `files` must not
// exist, so a case has to list the old files too.
struct CaptureCase {
    const char* what;
    const char* args;  // after "scanfield --headless --frames 3"
    int status;
    const char* message;
    std::vector<std::pair<const char*, After>> files;  // the folder holds exactly these
};

// GoogleTest finds PrintTo by the type of its argument and uses it in failure messages; without it
// the case would be shown as raw bytes.
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.what; }

class CaptureCases : public testing::TestWithParam<CaptureCase> {};

// Both old files are written before every case, so each run shows what it replaced as well as what
// it left alone. A case's paths use "@", which is put in both the command and the expected
// message, since the folder is known only here.
TEST_P(CaptureCases, StatusMessageAndWhatIsOnDisk) {
    const CaptureCase& c = GetParam();
    test::TempDir dir;
    dir.write("old.png", std::string("the old screenshot"));
    dir.write("old.gif", std::string("the old recording"));
    Outcome result = shell(bin("scanfield") + " --headless --frames 3 " + at(c.args, dir));
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(at(c.message, dir)), std::string::npos) << result.output;

    std::set<std::string> expected;
    // Collects the names while checking the contents, so the final comparison of the folder uses
    // the same list.
    for (const auto& [name, after] : c.files) {
        expected.insert(name);
        fs::path file = dir.path() / name;
        if (after == After::old) {
            // The expected text is chosen by the extension and matches what was written above:
            // "the old screenshot" for old.png, "the old recording" for old.gif. After::old
            // therefore suits only these two files.
            EXPECT_EQ(contents(file), std::string("the old ") + (fs::path(name).extension() == ".png" ? "screenshot" : "recording"))
                << name;
        } else if (after == After::png) {
            EXPECT_EQ(test::read_png(file.string()).width, 320) << name;
        } else {
            // A whole GIF (equal frames are one, frames closer than 2/100 s are dropped).
            media::GifFile gif = media::read_gif(file.string());
            // The ASSERT leaves the test body at once, so a GIF that does not decode is reported
            // by its error and the comparison of the folder is not reached.
            ASSERT_TRUE(gif.ok) << name << ": " << gif.error;
            EXPECT_EQ(gif.width, 320) << name;
            EXPECT_GE(gif.frames.size(), 1u) << name;
        }
    }
    EXPECT_EQ(names_in(dir.path()), expected);  // nothing else, no unfinished file
}

// The expected folder of the runs that must change nothing: those refused for their options, those
// stopped before the first frame and the one that records only to a device.
const std::vector<std::pair<const char*, After>> untouched = {{"old.png", After::old}, {"old.gif", After::old}};

// Status 2 is a mistake on the command line, status 1 a capture that could not be written. Where
// one target is in a missing folder the other is valid, and its absence from the list shows that
// the run stopped before making it. Linux's /dev/full fails every write with "No space left on
// device", while /dev/null takes everything. The two spellings of x.gif must count as one file,
// even with the folder `none` missing from the disk.
INSTANTIATE_TEST_SUITE_P(
    Captures, CaptureCases,
    testing::Values(
        CaptureCase{"new files", "--screenshot @/new.png --record @/new.gif", 0, "",
                    {{"old.png", After::old}, {"old.gif", After::old}, {"new.png", After::png}, {"new.gif", After::gif}}},
        CaptureCase{"old files replaced whole", "--screenshot @/old.png --record @/old.gif", 0, "",
                    {{"old.png", After::png}, {"old.gif", After::gif}}},
        CaptureCase{"a recording into a missing folder stops before the run",
                    "--record @/none/x.gif --screenshot @/shot.png", 1,
                    "scanfield: could not write @/none/x.gif: No such file or directory", untouched},
        CaptureCase{"a screenshot into a missing folder stops before the run",
                    "--screenshot @/none/x.png --record @/run.gif", 1,
                    "scanfield: could not write @/none/x.png: No such file or directory", untouched},
        CaptureCase{"a folder as the recording", "--record @", 2,
                    "scanfield: --record: @: the name must end in .mp4, .webm, .mkv or .gif", untouched},
        CaptureCase{"a recording to a full device", "--record /dev/full --screenshot @/old.png", 1,
                    "scanfield: could not write /dev/full: No space left on device",
                    {{"old.png", After::png}, {"old.gif", After::old}}},
        CaptureCase{"a screenshot to a full device", "--screenshot /dev/full --record @/old.gif", 1,
                    "scanfield: could not write /dev/full: No space left on device",
                    {{"old.png", After::old}, {"old.gif", After::gif}}},
        CaptureCase{"one device for both", "--record /dev/null --screenshot /dev/null", 2,
                    "--screenshot and --record name the same file", untouched},
        CaptureCase{"a recording to /dev/null", "--record /dev/null", 0, "", untouched},
        CaptureCase{"one file for both", "--screenshot @/x.gif --record @/./x.gif", 2,
                    "scanfield: --screenshot and --record name the same file", untouched},
        CaptureCase{"one file for both by a folder and back", "--screenshot @//none/../x.gif --record @/x.gif", 2,
                    "scanfield: --screenshot and --record name the same file", untouched},
        CaptureCase{"an empty screenshot name", "--screenshot ''", 2,
                    "scanfield: --screenshot needs a file name", untouched},
        CaptureCase{"an empty recording name", "--record ''", 2, "scanfield: --record needs a file name",
                    untouched}),
    named_by_what<CaptureCase>);

TEST(Captures, DevicesAreNotReplaced) {
    // Written in place: the device node stays what it was.
    ASSERT_EQ(shell(bin("scanfield") + " --headless --frames 2 --record /dev/null").status, 0);
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    // An ordinary target is replaced by renaming a finished file over it. Doing the same here
    // would leave a regular file under the device's name, and S_ISCHR would be false.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(Captures, TwoRecordingsToOneFileLeaveOneWholeRecording) {
    test::TempDir dir;
    std::string one = bin("scanfield") + " --headless --frames 40 --record " + dir.file("same.mp4");
    // Both recordings run in the background of one shell at the same time. The first status is
    // saved in x because the second wait overwrites $?. The statuses are printed and searched for,
    // since the shell's own status is only that of echo.
    Outcome result = shell("sh -c '" + one + " & a=$!; " + one + " & b=$!; wait $a; x=$?; wait $b; echo statuses $x $?'");
    EXPECT_NE(result.output.find("statuses 0 0"), std::string::npos) << result.output;
    // Exactly 40 frames means the file comes from one of the runs alone. The check of the names
    // that follows shows that the other run left no unfinished file of its own.
    EXPECT_EQ(video_frames(dir.file("same.mp4")), 40);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"same.mp4"});
}

// Takes every byte left on the file system of `dir`.
void fill(const fs::path& dir) {
    // Must be used only on a small file system of its own, such as the 512k tmpfs below, which has
    // room for at most 128 blocks of 4096 bytes. The filler stays after the function returns, so
    // the disk stays full.
    std::ofstream filler(dir / "filler", std::ios::binary);
    std::string block(4096, 'x');
    // The flush hands every block to the file system at once, so a full disk is noticed at the
    // block that no longer fits. A failed write or flush makes the stream false and ends the loop.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
}

TEST(Captures, AFullDiskKeepsTheOldFilesAndMapsStillRead) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    test::TempDir dir;
    fs::path full = dir.path() / "full";
    // `disk` is declared after `dir`, so it is destroyed first, while the folder that holds the
    // mount point still exists. Where the mount is not possible the test is skipped, not failed.
    test::Mount disk("tmpfs", full, "tmpfs", "size=512k");
    if (!disk.failure().empty()) GTEST_SKIP() << disk.failure();
    std::string png = (full / "old.png").string(), gif = (full / "old.gif").string();
    // The old captures come from a real run and have to be made, like the data folder, while there
    // is still room on the disk.
    ASSERT_EQ(shell(bin("scanfield") + " --headless --frames 3 --screenshot " + png + " --record " + gif).status, 0);
    fs::create_directory(full / "data");
    fs::copy_file(fs::path(MODE13_DATA_DIR) / "DIST11.RAW", full / "data/DIST11.RAW");  // DIST10.RAW missing
    // Read before the disk is filled, so that the comparisons below are byte for byte with what
    // the first run left.
    std::string old_png = contents(png), old_gif = contents(gif);
    fill(full);

    // Each option gets a run of its own, so the failure of one capture cannot hide the other's.
    // Both old files are compared each time, because a run must leave alone the file it was not
    // asked to write as well.
    for (const std::string& capture : {"--screenshot " + png, "--record " + gif}) {
        SCOPED_TRACE(capture);
        Outcome result = shell(bin("scanfield") + " --headless --frames 30 " + capture);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find("No space left on device"), std::string::npos) << result.output;
        EXPECT_EQ(contents(png), old_png);
        EXPECT_EQ(contents(gif), old_gif);
        // The exact set of names shows that the failed run also removed its unfinished file.
        EXPECT_EQ(names_in(full), (std::set<std::string>{"data", "filler", "old.gif", "old.png"}));
    }
    // A missing map in a full folder reads as zeros, as anywhere.
    Outcome result = shell(bin("barrel_a") + " --headless --frames 2 --data " + (full / "data").string());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("barrel_a: warning: DIST10.RAW not found"), std::string::npos) << result.output;
    // The missing map is only read as zeros; it must not be created in the data folder.
    EXPECT_EQ(names_in(full / "data"), std::set<std::string>{"DIST11.RAW"});
}

TEST(Captures, TheGalleryReportsAFailedCaptureAndEndsWithStatusOne) {
    test::TempDir dir;
    // create_directories makes both `captures` and a folder named scanfield.mp4, so this one
    // capture cannot be put in place while the other programs' targets stay free.
    fs::create_directories(dir.path() / "captures/scanfield.mp4");  // a folder where a file should go
    Outcome result = shell(bin("mode13-gallery") + " --headless --frames 2 --data " + MODE13_DATA_DIR +
                           " --captures " + dir.file("captures"));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("scanfield: could not write " + dir.file("captures/scanfield.mp4") +
                                 ": Is a directory"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("mode13-gallery: scanfield: its captures could not be written"),
              std::string::npos)
        << result.output;
    // The others are recorded as usual.
    EXPECT_EQ(video_frames(dir.file("captures/orbtrace.mp4")), 2);
    // The screenshot of the program whose recording failed must not appear either.
    EXPECT_FALSE(fs::exists(dir.path() / "captures/scanfield.png"));
}

// A program started as a shell starts it, with SIGINT, SIGTERM and SIGHUP at
// their defaults except `ignored` (as nohup and a script's background jobs
// leave them); its standard output and error go to `log`.
pid_t start(const std::vector<std::string>& args, const fs::path& log, const std::vector<int>& ignored = {},
            uid_t user = 0) {
    // execv wants pointers to non-const characters, so they point into `copies`, which must not be
    // changed after this. The arguments and the log's path are built before the fork so that the
    // child allocates no memory between fork and execv, which could hang if another thread held
    // the allocator's lock at the fork.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string log_path = log.string();
    pid_t pid = fork();
    if (pid == 0) {
        // Ignored signals and the signal mask survive execv, so the program would otherwise
        // inherit whatever the test process happens to have. The defaults are set first and the
        // ignored signals second, so that the latter win.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        for (int s : ignored) signal(s, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Opened before the change of user, so the log is created with the test's own rights.
        // Descriptors 1 and 2 are copies of one open file and share its position, so output and
        // errors follow each other without overwriting.
        int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. A `user` of 0 means no change. Status 126 tells a failed change of user from
        // 127, a program that could not be started; _exit keeps the child from running the test
        // process's exit handlers.
        if (user != 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// How a started program ended: its exit status, or -N for signal N.
int wait_for(pid_t pid) {
    // Takes the child's status, so it can be used once for each child. The sign tells a handled
    // signal from a fatal one: after SIGTERM, number 15, a program that finishes its captures
    // gives 143 and one that is killed gives -15.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool still_running(pid_t pid) {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child has not ended. When it has, this call takes its
    // status, so a wait_for after an answer of false can no longer learn how it ended.
    return waitpid(pid, &status, WNOHANG) == 0;
}

// The unfinished file of `target` in `dir` ("run.gif.XXXXXX.part").
fs::path unfinished_file(const fs::path& dir, const std::string& target) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // The dot after the target keeps the finished file itself from matching: "run.gif" does
        // not start with "run.gif.". When no name matches, the empty path returned below says so.
        if (name.starts_with(target + ".") && name.ends_with(".part")) return entry.path();
    }
    return {};
}

// The size of the unfinished file of `target` in `dir`; 0 when there is none.
std::uintmax_t unfinished_size(const fs::path& dir, const std::string& target) {
    // The program runs on meanwhile and may rename or remove the file between finding it and
    // asking for its size. The overload with an error code does not throw then, and its error
    // value, a huge number, is turned into 0.
    std::error_code error;
    fs::path part = unfinished_file(dir, target);
    std::uintmax_t size = part.empty() ? 0 : fs::file_size(part, error);
    return error ? 0 : size;
}

// Waits until the recording to `target` of the program `pid` has written its
// first bytes (for a GIF, many frames), so that a signal finds the run under
// way; false when the program ended before.
bool wait_for_frames(const fs::path& dir, const std::string& target, pid_t pid) {
    // The size is read again for the result because the wait also ends when the program does. The
    // tests assert on it, so they send no signal to a run that never got under way.
    test::wait_for_files(dir, [&] { return unfinished_size(dir, target) > 0; }, pid);
    return unfinished_size(dir, target) > 0;
}

// The recording and the screenshot of a run ended by a signal, both whole.
void expect_finished_captures(const test::TempDir& dir) {
    // An ASSERT in here leaves only this function; the calling test goes on after it.
    media::GifFile gif = media::read_gif(dir.file("run.gif"));  // decodes whole, trailer and all
    ASSERT_TRUE(gif.ok) << gif.error;
    // The callers send their signal after the first bytes are on disk, which for a GIF is after
    // many frames, so a recording of five or fewer has lost some.
    EXPECT_GT(gif.frames.size(), 5u);
    test::Png png = test::read_png(dir.file("end.png"));
    EXPECT_EQ(png.width, 320);
    EXPECT_TRUE(png.indexed);
    // Only the two targets may be left, which is why the callers keep the program's log in a
    // folder of its own.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"end.png", "run.gif"}));
}

// There is no --frames here, so the run goes on until a signal ends it. A test that starts it has
// to send one that is not ignored before calling wait_for.
std::vector<std::string> recording_run(const test::TempDir& dir) {
    return {bin("scanfield"), "--headless", "--record", dir.file("run.gif"), "--screenshot", dir.file("end.png")};
}

// `message` is the word the program logs after its name when the signal arrives.
struct SignalCase {
    const char* name;
    int number;
    const char* message;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << "SIG" << c.name; }

class SignalCases : public testing::TestWithParam<SignalCase> {};

// The signal is sent only once the recording has data, and the log is read in full only after the
// program has ended. A handled signal gives a normal exit, 130 for SIGINT, 143 for SIGTERM and 129
// for SIGHUP; a run killed outright would give a negative number here.
TEST_P(SignalCases, FinishTheCapturesAndEndWith128PlusTheSignal) {
    const SignalCase& c = GetParam();
    test::TempDir dir, logs;
    pid_t pid = start(recording_run(dir), logs.path() / "log");
    ASSERT_TRUE(wait_for_frames(dir.path(), "run.gif", pid));
    kill(pid, c.number);
    EXPECT_EQ(wait_for(pid), 128 + c.number) << contents(logs.path() / "log");
    std::string log = contents(logs.path() / "log");
    EXPECT_NE(log.find(std::string("scanfield: ") + c.message), std::string::npos) << log;
    expect_finished_captures(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCases,
                         testing::Values(SignalCase{"INT", SIGINT, "interrupted"},
                                         SignalCase{"TERM", SIGTERM, "terminated"},
                                         SignalCase{"HUP", SIGHUP, "hung up"}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

struct IgnoredCase {
    const char* what;
    std::vector<int> ignored;  // at the start, and sent during the run
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.what; }

class IgnoredSignals : public testing::TestWithParam<IgnoredCase> {};

// Shows that the program keeps a signal ignored if it was ignored at the start, instead of
// installing its handler over it. Afterwards SIGTERM, which no case ignores, has to finish both
// captures as usual.
TEST_P(IgnoredSignals, StayIgnoredAndSIGTERMStillFinishesTheCaptures) {
    const IgnoredCase& c = GetParam();
    test::TempDir dir, logs;
    pid_t pid = start(recording_run(dir), logs.path() / "log", c.ignored);
    ASSERT_TRUE(wait_for_frames(dir.path(), "run.gif", pid));
    for (int number : c.ignored) kill(pid, number);
    // A run the signals ended would put its recording in place at its next
    // frame; an ignored one goes on recording, the unfinished file growing.
    const std::uintmax_t before = unfinished_size(dir.path(), "run.gif");
    test::wait_for_files(dir.path(), [&] {
        std::uintmax_t now = unfinished_size(dir.path(), "run.gif");
        // A size of 0 means the unfinished file is gone, so the signals ended the run and waiting
        // longer is useless. Otherwise the file has to double: from 40,000 bytes the wait goes on
        // until 80,000.
        return now == 0 || now >= 2 * before;
    }, pid);
    EXPECT_GE(unfinished_size(dir.path(), "run.gif"), 2 * before) << contents(logs.path() / "log");
    // Asked before the SIGTERM below, while the child must still be alive, so the call leaves the
    // status for wait_for.
    EXPECT_TRUE(still_running(pid)) << contents(logs.path() / "log");
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for(pid), 128 + SIGTERM) << contents(logs.path() / "log");
    expect_finished_captures(dir);
}

// The names are used as they stand, without named_by_what, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignals,
                         testing::Values(IgnoredCase{"nohup", {SIGHUP}},
                                         IgnoredCase{"a_script_s_background_job", {SIGINT}},
                                         IgnoredCase{"both", {SIGINT, SIGHUP}}),
                         [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.what); });

// When a run gets its two signals: both once it has made its first file (the
// screenshot's, before the recording's), both once its recording is under
// way, or the second once the first has ended the program and it is
// finishing its captures (a large video takes its time to finish).
enum class TwoSignals { at_the_first_file, while_recording, during_the_finish };

// Each moment is tried both with no targets on disk and with old ones, since an interrupted run
// must neither leave a partial new file nor damage an old one.
struct TwoSignalsCase {
    const char* what;
    TwoSignals when;
    bool old_targets;  // the targets exist before the run
};

void PrintTo(const TwoSignalsCase& c, std::ostream* os) { *os << c.what; }

class SecondSignal : public testing::TestWithParam<TwoSignalsCase> {};

// A capture target after a second signal: as it was (its old text, or no
// file), or the whole new file, put in place before the signal came.
void expect_as_it_was_or_whole(const fs::path& file, const std::string& old, const std::string& log) {
    // A missing file is right only when the case began without one; otherwise the run has lost the
    // old file.
    if (!fs::exists(file)) {
        EXPECT_TRUE(old.empty()) << file << " is gone\n" << log;
        return;
    }
    // Anything other than the old text has to decode as a whole capture, so a file written halfway
    // fails. The number of frames depends on when the signal came, so only a count above 0 is
    // asked for, and a video that does not decode gives -1.
    if (!old.empty() && contents(file) == old) return;
    if (file.extension() == ".png") {
        test::Png png = test::read_png(file.string());
        EXPECT_EQ(png.width, 320) << file << "\n" << log;
    } else {
        EXPECT_GT(video_frames(file.string()), 0) << file << "\n" << log;
    }
}

TEST_P(SecondSignal, RemovesEveryUnfinishedFileAndEndsTheProgram) {
    const TwoSignalsCase& c = GetParam();
    test::TempDir dir, logs;
    const fs::path log_file = logs.path() / "log";
    const std::string old_recording = c.old_targets ? "the old recording" : "";
    const std::string old_screenshot = c.old_targets ? "the old screenshot" : "";
    if (c.old_targets) {
        dir.write("run.mp4", old_recording);
        dir.write("end.png", old_screenshot);
    }
    pid_t pid = start({bin("scanfield"), "--headless", "--record", dir.file("run.mp4"), "--screenshot",
                       dir.file("end.png")},
                      log_file);
    switch (c.when) {
    case TwoSignals::at_the_first_file:
        // The unfinished screenshot is the earliest sign on disk that the run has begun, and it
        // comes before any recording data, so the signals arrive at the earliest stage.
        test::wait_for_files(dir.path(), [&] { return !unfinished_file(dir.path(), "end.png").empty(); }, pid);
        kill(pid, SIGINT);
        kill(pid, SIGTERM);
        break;
    case TwoSignals::while_recording:
        ASSERT_TRUE(wait_for_frames(dir.path(), "run.mp4", pid));
        kill(pid, SIGINT);
        kill(pid, SIGTERM);
        break;
    case TwoSignals::during_the_finish:
        ASSERT_TRUE(wait_for_frames(dir.path(), "run.mp4", pid));
        kill(pid, SIGINT);
        // The log says so when the finish begins.
        test::wait_for_files(
            logs.path(), [&] { return contents(log_file).find("scanfield: interrupted") != std::string::npos; }, pid);
        // The log has already told of the first signal, so this one is surely the second and meets
        // a program that is finishing or has just finished.
        kill(pid, SIGTERM);
        break;
    }
    // The program has to be gone before the log and the folder are read, or they could still
    // change.
    const int ended = wait_for(pid);
    const std::string log = contents(log_file);
    // Sent together, both are taken before the run can end, and the one taken
    // second ends it (the two can reach two threads). Sent during the finish,
    // the second may come only once the finish is done and the status given.
    if (c.when == TwoSignals::during_the_finish)
        EXPECT_TRUE(ended == -SIGTERM || ended == 128 + SIGINT) << ended << "\n" << log;
    else
        EXPECT_TRUE(ended == -SIGTERM || ended == -SIGINT) << ended << "\n" << log;
    // The two targets are taken out of the set because either may rightly exist or not; they are
    // judged below. Whatever remains is a file the program should have removed.
    std::set<std::string> names = names_in(dir.path());
    std::erase_if(names, [](const std::string& name) { return name == "run.mp4" || name == "end.png"; });
    // GoogleTest evaluates the streamed values only when the check fails, which is when the set is
    // not empty and begin() points to a name.
    EXPECT_TRUE(names.empty()) << "left: " << *names.begin() << "\n" << log;
    expect_as_it_was_or_whole(dir.path() / "run.mp4", old_recording, log);
    expect_as_it_was_or_whole(dir.path() / "end.png", old_screenshot, log);
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignal,
                         testing::Values(TwoSignalsCase{"at_the_first_file", TwoSignals::at_the_first_file, false},
                                         TwoSignalsCase{"at_the_first_file_old_targets", TwoSignals::at_the_first_file, true},
                                         TwoSignalsCase{"while_recording", TwoSignals::while_recording, false},
                                         TwoSignalsCase{"while_recording_old_targets", TwoSignals::while_recording, true},
                                         TwoSignalsCase{"during_the_finish", TwoSignals::during_the_finish, false},
                                         TwoSignalsCase{"during_the_finish_old_targets", TwoSignals::during_the_finish, true}),
                         named_by_what<TwoSignalsCase>);

// What a second signal's handler does, in a process of its own: every
// unfinished file removed, and none made after it, so a finish still going
// on elsewhere leaves nothing behind.
TEST(Signals, TheRemovalTakesEveryUnfinishedFileAndNoNewOneIsMade) {
    test::TempDir dir;
    // Leaves through _exit, so no destructor runs and the removal can come only from
    // remove_unfinished_files. Status 1 means the first two files could not be opened, 2 that a
    // file could still be made after the removal, and 0 is the expected end.
    auto end_like_a_second_signal = [&] {
        files::ReplacingFile screenshot, recording, late;
        if (!screenshot.open(dir.file("end.png")) || !recording.open(dir.file("run.mp4"))) _exit(1);
        files::remove_unfinished_files();
        bool opened = late.open(dir.file("late.png"));
        std::fprintf(stderr, "%s\n", late.error().c_str());
        _exit(opened ? 2 : 0);
    };
    // EXPECT_EXIT runs the lambda in a child process, which it needs because _exit would end the
    // tests themselves. The last argument is matched against the child's standard error, where the
    // lambda prints the error of the late file.
    EXPECT_EXIT(end_like_a_second_signal(), testing::ExitedWithCode(0), "the program is ending");
    EXPECT_TRUE(fs::is_empty(dir.path())) << *fs::directory_iterator(dir.path());
}

// Does nothing; its address serves as a mark that can be recognised after the run.
void handler_before_the_run(int) {}

// The handlers are in place before the run makes its first file; a run that
// stops there, a capture it cannot write, puts back the ones it found.
TEST(Signals, ARunThatCannotStartLeavesTheHandlersAsTheyWere) {
    struct StartCase {
        const char* what;
        const char* screenshot;  // "@" is the fixture folder
        const char* record;
    };
    const StartCase cases[] = {
        {"a screenshot into a missing folder", "@/missing/end.png", ""},
        {"a recording into a missing folder, after its screenshot", "@/end.png", "@/missing/run.gif"},
    };
    const int ending[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction test_handlers[std::size(ending)] = {};
    // With a null new action sigaction only reads the current one. The test process's own handlers
    // are saved here and put back after the loop, which uses no ASSERT and so cannot leave the
    // test before that.
    for (std::size_t i = 0; i < std::size(ending); ++i) sigaction(ending[i], nullptr, &test_handlers[i]);
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        // The mark is installed anew for every case, so handlers left behind by one case cannot
        // affect the next.
        struct sigaction before {};
        before.sa_handler = handler_before_the_run;
        sigemptyset(&before.sa_mask);
        for (int number : ending) sigaction(number, &before, nullptr);
        HostOptions options;
        options.screenshot = at(c.screenshot, dir);
        options.record = at(c.record, dir);
        // Uses test::run instead of a command line, because the handlers of a separate process
        // could not be looked at from here.
        EXPECT_EQ(test::run("scanfield", options).status, 1);
        for (int number : ending) {
            struct sigaction now {};
            sigaction(number, nullptr, &now);
            EXPECT_EQ(now.sa_handler, &handler_before_the_run) << "signal " << number;
        }
        // In the second case the screenshot could be opened before the recording failed, so its
        // unfinished file has to be removed again.
        EXPECT_TRUE(fs::is_empty(dir.path())) << *fs::directory_iterator(dir.path());
    }
    for (std::size_t i = 0; i < std::size(ending); ++i) sigaction(ending[i], &test_handlers[i], nullptr);
}

TEST(Captures, AFinishedFileThatCannotBePutInPlaceIsKeptAndNamed) {
    test::TempDir dir, logs;
    pid_t pid = start(recording_run(dir), logs.path() / "log");
    ASSERT_TRUE(wait_for_frames(dir.path(), "run.gif", pid));
    // Folders where the files should go: the renames fail at the end.
    for (const char* name : {"run.gif", "end.png"}) {
        // The folders appear only after the run has begun, so the check of the targets at the
        // start has already passed. Renaming a file over a folder fails with "Is a directory",
        // which leaves the program with finished captures it cannot put in place.
        fs::create_directory(dir.path() / name);
        dir.write(std::string(name) + "/inside", std::string("x"));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_for(pid), 128 + SIGTERM);
    std::string log = contents(logs.path() / "log");
    std::set<std::string> expected = {"run.gif", "end.png"};
    for (const char* name : {"run.gif", "end.png"}) {
        std::string said = "scanfield: could not write " + dir.file(name) +
                           ": not put in place: Is a directory; the finished file is kept as ";
        // The name of the kept file is not known beforehand, so it is read from the log: `said`
        // ends just before the path, and the path runs up to the end of the line.
        std::size_t at = log.find(said);
        ASSERT_NE(at, std::string::npos) << log;
        std::size_t from = at + said.size();
        fs::path kept = log.substr(from, log.find('\n', from) - from);
        // The finished file has to stay beside its target, and its name joins the expected set. In
        // the end the folder holds four entries: the two folders made above and the two kept
        // files.
        EXPECT_EQ(kept.parent_path(), dir.path()) << kept;
        expected.insert(kept.filename().string());
        // The kept name still contains the target's name followed by a dot, which tells the
        // recording from the screenshot.
        if (kept.string().find(".gif.") != std::string::npos) {
            media::GifFile gif = media::read_gif(kept.string());
            ASSERT_TRUE(gif.ok) << gif.error;
            EXPECT_GT(gif.frames.size(), 5u);
        } else {
            EXPECT_EQ(test::read_png(kept.string()).width, 320);
        }
    }
    EXPECT_EQ(names_in(dir.path()), expected);
}

TEST(Captures, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheRun) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    test::TempDir dir, logs;
    dir.write("run.gif", std::string("the old recording"));  // root's, writable by all
    // All permissions without the three for execution give mode 0666, so the file's own mode lets
    // the other user write to it. The sticky bit of the folder is then the only reason for a
    // refusal.
    fs::permissions(dir.path() / "run.gif", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(logs.path(), fs::perms::all);
    const uid_t nobody = 65534;
    pid_t pid = start({bin("scanfield"), "--headless", "--frames", "3", "--record", dir.file("run.gif")},
                      logs.path() / "log", {}, nobody);
    // The expected 1 also rules out 126 and 127, with which start() reports that the user could
    // not be changed or the program not started.
    EXPECT_EQ(wait_for(pid), 1);
    std::string log = contents(logs.path() / "log");
    EXPECT_NE(log.find("scanfield: could not write " + dir.file("run.gif") +
                       ": another user's file in a sticky folder, which only its owner can replace"),
              std::string::npos)
        << log;
    EXPECT_EQ(contents(dir.path() / "run.gif"), "the old recording");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"run.gif"});
}

// Tests the rule itself on stat structures filled in by hand, so it needs neither root nor real
// files. Replacing is forbidden only when the folder is sticky and the user is not the superuser
// and owns neither the folder nor the file.
TEST(Captures, TheStickyBitLetsOnlyTheOwnersReplaceAFile) {
    struct Case {
        mode_t folder_mode;
        uid_t folder_owner, file_owner, user;
        bool forbidden;
    } cases[] = {
        {01777, 0, 1000, 1001, true},    // /tmp: another user's file
        {01777, 0, 1001, 1001, false},   // one's own file
        {01777, 1001, 1000, 1001, false},  // one's own folder
        {01777, 1000, 1000, 0, false},   // the superuser
        {00777, 0, 1000, 1001, false},   // no sticky bit
    };
    for (const Case& c : cases) {
        struct stat folder {}, file {};
        folder.st_mode = S_IFDIR | c.folder_mode;
        folder.st_uid = c.folder_owner;
        file.st_mode = S_IFREG | 0644;
        file.st_uid = c.file_owner;
        // The mode is printed in octal to read like the table; std::dec switches back so that the
        // user numbers stay decimal.
        EXPECT_EQ(files::sticky_forbids_replacing(folder, file, c.user), c.forbidden)
            << std::oct << c.folder_mode << std::dec << " folder of " << c.folder_owner << ", file of "
            << c.file_owner << ", user " << c.user;
    }
}

// A run that ends before its first frame: the captures it was asked for, what it must say about
// them and what the folder must hold besides `data`.
struct NoFrameCase {
    const char* what;
    const char* captures;  // after "ripple --headless --data @/data", which finds no picture
    const char* message;
    std::set<std::string> files;  // the folder holds exactly these, old files as they were
};

void PrintTo(const NoFrameCase& c, std::ostream* os) { *os << c.what; }

class NoFrameShown : public testing::TestWithParam<NoFrameCase> {};

TEST_P(NoFrameShown, LeavesTheTargetsAsTheyWere) {
    const NoFrameCase& c = GetParam();
    test::TempDir dir;
    // The data folder is empty, so ripple cannot find its picture and fails before any frame is
    // shown.
    fs::create_directory(dir.path() / "data");
    for (const char* name : {"keep.mp4", "keep.gif", "keep.png"}) dir.write(name, std::string("old ") + name);
    Outcome result = shell(bin("ripple") + " --headless --data " + dir.file("data") + " " + at(c.captures, dir));
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("ripple: File not found: angels.PKQ"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(at(c.message, dir)), std::string::npos) << result.output;
    std::set<std::string> expected = c.files;
    // The test itself made `data`, so it is added here instead of in every case.
    expected.insert("data");
    EXPECT_EQ(names_in(dir.path()), expected);
    for (const char* name : {"keep.mp4", "keep.gif", "keep.png"})
        EXPECT_EQ(contents(dir.path() / name), std::string("old ") + name);
}

const std::set<std::string> old_ones = {"keep.mp4", "keep.gif", "keep.png"};

// Messages end with a newline, so nothing may follow on that line. The last case has one target of
// each kind: the existing one is reported as left as it was, the other as not written, and
// new.webm must not appear in the folder.
INSTANTIATE_TEST_SUITE_P(
    Captures, NoFrameShown,
    testing::Values(
        NoFrameCase{"video", "--record @/keep.mp4", "ripple: no frame was shown: @/keep.mp4 left as it was\n", old_ones},
        NoFrameCase{"gif", "--record @/keep.gif", "ripple: no frame was shown: @/keep.gif left as it was\n", old_ones},
        NoFrameCase{"screenshot", "--screenshot @/keep.png",
                    "ripple: no frame was shown: @/keep.png left as it was\n", old_ones},
        NoFrameCase{"new and old", "--screenshot @/keep.png --record @/new.webm",
                    "ripple: no frame was shown: @/keep.png left as it was, @/new.webm not written\n", old_ones}),
    named_by_what<NoFrameCase>);

// No frame is asked for, yet there is a picture to capture. This differs from the runs above,
// which fail before they have shown anything and so write no capture.
TEST(Captures, FramesZeroStillCapturesTheScreenStartUpLeaves) {
    test::TempDir dir;
    Outcome result = shell(bin("scanfield") + " --headless --frames 0 --screenshot " + dir.file("start.png") +
                           " --record " + dir.file("start.gif"));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(test::read_png(dir.file("start.png")).width, 320);
    EXPECT_TRUE(media::read_gif(dir.file("start.gif")).ok);
}

TEST(Captures, NamesAsLongAsTheFolderAllows) {
    // 255 bytes, the most a name takes here; the second ends its shortened
    // unfinished name in the middle of a character unless cut with care.
    std::string ascii = std::string(251, 'a') + ".png", accented;
    // The two bytes are one character in UTF-8. 125 of them make 250 bytes, and "a.gif" adds 5 to
    // reach 255. An unfinished name has a suffix after the target's, so it has to be shortened to
    // fit within the same limit.
    for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";
    accented += "a.gif";
    ASSERT_EQ(ascii.size(), 255u);
    ASSERT_EQ(accented.size(), 255u);
    test::TempDir dir;
    Outcome result = shell(bin("scanfield") + " --headless --frames 3 --screenshot " + dir.file(ascii) +
                           " --record " + dir.file(accented));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(test::read_png(dir.file(ascii)).width, 320);
    EXPECT_TRUE(media::read_gif(dir.file(accented)).ok);
    // The finished files must have their full names again, with none of the shortened names left.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{ascii, accented}));
}

TEST(Signals, AWarningToAClosedStandardErrorDoesNotEndTheRun) {
    test::TempDir dir;
    dir.write("DIST11.RAW", std::vector<std::uint8_t>(51200, 9));  // DIST10.RAW missing: a warning
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // With the reading end closed, a write to the pipe raises SIGPIPE, whose default action ends
    // the process. The missing map makes the program write such a warning.
    close(pipe_ends[0]);  // nobody reads
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the writing end becomes standard error, and the extra descriptor is then
    // closed. Standard output stays as it is.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawnattr_t attributes;  // SIGPIPE at its default, whatever this process does with it
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    // Without this flag the set of signals given above would have no effect, and an ignored
    // SIGPIPE inherited from the test process would hide the problem.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = {bin("barrel_a"), "--headless", "--frames", "3", "--data",
                                     dir.path().string(), "--record", dir.file("run.mp4")};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
    close(pipe_ends[1]);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Checked before the exit status, which has a meaning only for a process that ended normally;
    // a death by SIGPIPE would show up here.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(video_frames(dir.file("run.mp4")), 3);
}

struct OptionCase {
    // The text is placed between single quotes of `sh -c`, so it may use double quotes, as in \"
    // 5\", but no single ones.
    const char* command;  // a program or tool with its arguments
    const char* message;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.command; }

class BadNumbers : public testing::TestWithParam<OptionCase> {};

TEST_P(BadNumbers, AreOptionErrorsNamingTheOptionAndItsRange) {
    const OptionCase& c = GetParam();
    std::string command = c.command;
    // rfind with position 0 only asks whether the text starts with "web.sh". That script is run
    // from the source folder, the programs from the folder of the built ones. In both cases the
    // path goes before the whole command, arguments included.
    command = command.rfind("web.sh", 0) == 0 ? std::string(MODE13_SOURCE_DIR) + "/" + command
                                               : bin(command);
    test::TempDir dir;  // the gallery's captures would go here
    // Runs inside an empty folder, so that any file made under a relative name before the mistake
    // was noticed would be found by the last check.
    Outcome result = shell("sh -c 'cd " + dir.path().string() + " && " + command + "'");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Ends at the quote that opens the refused value, so one text serves cases with different values.
const char window_place[] = "--window-at takes X,Y, two whole numbers from -32767 to 32767: '";
const char frames_range[] = "scanfield: --frames takes a whole number from 0 to 1000000000 (frames): ";

// Values such as 0x10, +5, \" 5\" and 1e3 are here because common number parsers accept them or
// their beginning. 1000000001, 32768 and 65536 lie one past a limit, and 99999999999999999999 does
// not fit into 64 bits. The test names are numbers by position, so inserting a case renames those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Options, BadNumbers,
    testing::Values(OptionCase{"scanfield --headless --frames nan", frames_range},
                    OptionCase{"scanfield --headless --frames 1.5", frames_range},
                    OptionCase{"scanfield --headless --frames 0x10", frames_range},
                    OptionCase{"scanfield --headless --frames +5", frames_range},
                    OptionCase{"scanfield --headless --frames \" 5\"", frames_range},
                    OptionCase{"scanfield --headless --frames \"\"", frames_range},
                    OptionCase{"scanfield --headless --frames -1", frames_range},
                    OptionCase{"scanfield --headless --frames 1000000001", frames_range},
                    OptionCase{"scanfield --headless --frames 99999999999999999999", frames_range},
                    OptionCase{"scanfield --headless --fps 1e3", "--fps takes a whole number from 0 to 1000"},
                    OptionCase{"scanfield --scale 0", "--scale takes a whole number from 1 to 16"},
                    OptionCase{"scanfield --headless --time-limit 0.5",
                               "--time-limit takes a whole number from 1 to 86400 (seconds)"},
                    OptionCase{"scanfield --window-at 10", window_place},
                    OptionCase{"scanfield --window-at 10,", window_place},
                    OptionCase{"scanfield --window-at 10,y", window_place},
                    OptionCase{"scanfield --window-at 10,--5", window_place},
                    OptionCase{"scanfield --window-at 32768,0", window_place},
                    OptionCase{"scanfield --window-at 1,2,3", window_place},
                    OptionCase{"mode13-gallery --window-at -", window_place},
                    OptionCase{"mode13-gallery --headless --frames nan",
                               "mode13-gallery: --frames takes a whole number from 1 to 100000"},
                    OptionCase{"mode13-gallery --headless --seconds 2.5",
                               "mode13-gallery: --seconds takes a whole number from 1 to 3600"},
                    OptionCase{"mode13-gallery --headless --fps -1",
                               "mode13-gallery: --fps takes a whole number from 0 to 1000"},
                    OptionCase{"web.sh --serve 0", "web.sh: --serve takes a port number from 1 to 65535: '0'"},
                    OptionCase{"web.sh --serve 65536", "web.sh: --serve takes a port number from 1 to 65535"},
                    OptionCase{"web.sh --serve 80x", "web.sh: --serve takes a port number from 1 to 65535"}),
    [](const testing::TestParamInfo<OptionCase>& info) { return "case_" + std::to_string(info.index); });

TEST(Options, WithoutADisplayTheOnlyLineIsTheHosts) {
    // No X server, no Wayland session, no runtime folder: the libraries
    // SDL tries must not add their own lines.
    Outcome result = shell("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER " +
                           bin("scanfield") + " --frames 2");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(result.output.starts_with("scanfield: no display (video driver '")) << result.output;
    // The first newline must be the last character, so there is exactly one line, and it is
    // complete.
    EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;  // that line alone
}

class FullOutput : public testing::TestWithParam<const char*> {};

TEST_P(FullOutput, IsAWriteErrorAndAFailure) {
    std::string command = GetParam();
    // The inner shell redirects only standard output, so the message about the failed write still
    // reaches the test through standard error.
    Outcome result = shell("sh -c '" + bin(command) + " >/dev/full'");
    EXPECT_EQ(result.status, 1) << result.output;
    // Cuts the command at its first space to get the name the message starts with. For
    // "mode13-list" alone find gives npos and substr returns the whole text.
    std::string who = command.substr(0, command.find(' '));
    EXPECT_NE(result.output.find(who + ": could not write to standard output: No space left on device"),
              std::string::npos)
        << result.output;
}

INSTANTIATE_TEST_SUITE_P(Options, FullOutput,
                         testing::Values("scanfield --help", "orbtrace --version", "mode13-list", "mode13-list --tsv",
                                         "mode13-gallery --help", "mode13-gallery --version"),
                         [](const testing::TestParamInfo<const char*>& info) { return "case_" + std::to_string(info.index); });

// Option errors other than numbers, on the real programs: nothing written either.
INSTANTIATE_TEST_SUITE_P(
    OtherOptions, BadNumbers,
    testing::Values(
        OptionCase{"scanfield --headless --screenshot --stats",
                   "scanfield: --screenshot needs a value, not the option '--stats' (--screenshot=--stats if that "
                   "is the value)"},
        OptionCase{"scanfield --headless --keys 1000000000:a",
                   "scanfield: --keys: frame number out of range (1 to 999999999): '1000000000:a'"},
        OptionCase{"scanfield --headless --frames 2 --record-size 320x200", "scanfield: --record-size needs --record"},
        OptionCase{"scanfield --window-report \"\"", "scanfield: --window-report needs a file name, not ''"},
        OptionCase{"web.sh --watch", "web.sh: --watch needs the PROGRAM to watch (see ./web.sh --help)"},
        OptionCase{"web.sh --watch --serve 9000", "web.sh: --watch needs the PROGRAM to watch"},
        OptionCase{"web.sh --watch=", "web.sh: --watch needs the PROGRAM to watch"},
        OptionCase{"mode13-gallery --headless --captures --gif",
                   "mode13-gallery: --captures needs a value, not the option '--gif'"}),
    [](const testing::TestParamInfo<OptionCase>& info) { return "case_" + std::to_string(info.index); });

// Every program and tool reads its command line one way and says a mistake in
// the same words: one line, the tool's name, the way to its --help.
TEST(Options, EveryToolSaysTheSameMistakeInTheSameWords) {
    const std::string source = MODE13_SOURCE_DIR;
    // The env prefix sets the variable for run.sh alone, not for the test process or the other
    // tools.
    const std::string run_sh = "env MODE13_RUN_DRY=" + std::string(MODE13_BIN_DIR) + "/.. " + source + "/run.sh";
    const struct {
        std::string command, tool;
    } tools[] = {
        {bin("scanfield"), "scanfield"},
        {bin("mode13-gallery"), "mode13-gallery"},
        {bin("mode13-convert") + " picture in.png out.pkq", "mode13-convert"},
        {bin("mode13-explain") + " ripple out", "mode13-explain"},
        {bin("mode13-assets") + " out", "mode13-assets"},
        {bin("mode13-list"), "mode13-list"},
        {run_sh + " burrow_a", "./run.sh"},
        {source + "/web.sh", "./web.sh"},
    };
    // Each of the three mistakes goes to each of the eight tools, 24 runs in all. The commands
    // already carry the arguments their tool needs, so the added option is the only thing wrong.
    const struct {
        std::string args, message;
    } mistakes[] = {
        {"--lok crt", "unknown option '--lok'"},
        {"--lok=crt", "unknown option '--lok'"},
        {"--help=me", "--help takes no value: '--help=me'"},
    };
    for (const auto& tool : tools) {
        for (const auto& mistake : mistakes) {
            test::TempDir dir;  // nothing may be written here
            Outcome result = shell("sh -c 'cd " + dir.path().string() + " && " + tool.command + " " + mistake.args + "'");
            SCOPED_TRACE(tool.tool + " " + mistake.args);
            EXPECT_EQ(result.status, 2);
            // Compares the whole output, not a part of it, so any additional line is a failure
            // too.
            EXPECT_EQ(result.output, tool.tool + ": " + mistake.message + " (see " + tool.tool + " --help)\n");
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
        // --help is no mistake.
        Outcome help = shell(tool.command.substr(0, tool.command.find(' ', tool.command.rfind('/'))) + " --help");
        // The command was cut at the first space after its last slash, which drops the arguments:
        // "/b/mode13-convert picture in.png out.pkq" becomes "/b/mode13-convert". For run.sh the
        // last slash stands in front of the script's name, so the env prefix stays and only
        // burrow_a goes.
        EXPECT_EQ(help.status, 0) << tool.tool << ": " << help.output;
    }
}

TEST(Options, APortInUseIsSaidInWords) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one. getsockname then tells
    // which, and no fixed number can collide with another program on the machine.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::string port = std::to_string(ntohs(address.sin_port));
    test::TempDir site;
    Outcome result = shell("python3 " + std::string(MODE13_SOURCE_DIR) + "/scripts/web_pages.py --serve " +
                           site.path().string() + " " + port);
    // Closed only after the script has ended, because the listener has to hold the port while the
    // script tries to take it.
    close(listener);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("web.sh: cannot serve on port " + port + ": another program is using it"),
              std::string::npos)
        << result.output;
    // "Traceback" begins Python's report of an uncaught exception, so its absence shows that the
    // error was turned into a message.
    EXPECT_EQ(result.output.find("Traceback"), std::string::npos) << result.output;
}

}  // namespace
