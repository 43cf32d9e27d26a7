// Helpers for the tests: run a program in this process, make fixture data
// directories, decode the host's PNG captures.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "all_programs.h"
#include "host/host.h"
#include "host/machine.h"

namespace test {

// Runs the named program headless in this process.
RunResult run(const std::string& program, HostOptions options = {}, const RunHooks& hooks = {});

// What the program left on the screen (the last graphics screen).
Screen last_screen();

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return dir; }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path dir;
};

// A file system mounted at `target` for as long as it lives (needs root):
// a tmpfs ("tmpfs", options "size=64k"), or `source` bound read-only
// (type null). failure() says why it is not there.
class Mount {
public:
    Mount(const std::string& source, const std::filesystem::path& target, const char* type,
          const std::string& options = "");
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    const std::string& failure() const { return why_not; }

private:
    std::filesystem::path where;
    bool mounted = false;
    std::string why_not;
};

// A .PKQ picture: the 7-byte header and the image.
std::vector<std::uint8_t> pkq(const std::vector<std::uint8_t>& image, std::uint16_t offset = 0,
                              std::uint16_t segment = 0xA000, std::uint8_t marker = 0xFD);

struct Png {
    int width = 0, height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> pixels;             // indices, row-major
    std::vector<std::array<std::uint8_t, 3>> palette;
};
Png read_png(const std::string& path);  // fails the test when unreadable

// Runs a shell command; returns its exit status, its output (both streams) in `out`.
int run_command(const std::string& command, std::string* out = nullptr);

// A program or tool of the build, by its path in the build's bin/.
inline std::string bin(const std::string& name) { return std::string(MODE13_BIN_DIR) + "/" + name; }

// Blocks until `done()` holds, looking again each time a file in `dir` is
// created, written, renamed or removed (inotify): no clock, however busy the
// machine. CTest's timeout ends a test whose condition never comes. Given a
// started process, it also returns once that process has ended, `done()` or
// not (its status still there for waitpid).
void wait_for_files(const std::filesystem::path& dir, const std::function<bool()>& done, pid_t or_ended = 0);

// A file's bytes as a string (empty when it cannot be read).
std::string contents(const std::filesystem::path& file);

}  // namespace test
