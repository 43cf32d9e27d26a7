/*
 * Gives a test its surroundings and reads back what came of them: programs run inside the test
 * process, scratch directories and mounts, sample picture files, PNGs, shell commands and file
 * changes. Where a program is unknown or a PNG unreadable, a gtest failure is recorded and an
 * empty result returned, so the test goes on and must cope with it. Mount and run_command()
 * instead hand the failure to the caller, as text or as -1. TempDir and Mount undo their work when
 * destroyed, so a Mount inside a TempDir is declared after it and goes first.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/inotify.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <random>

namespace test {

RunResult run(const std::string& program, HostOptions options, const RunHooks& hooks) {
    auto info = find_program(program);
    if (!info) {
        ADD_FAILURE() << "no program " << program;
        return {};
    }
    // Set last, so it overrides what the caller passed; `options` is a copy, so the caller's
    // object stays as it was.
    options.headless = true;
    return run_program(*info, options, hooks);
}

Screen last_screen() { return machine::current_screen(); }

TempDir::TempDir() {
    std::random_device random;
    // create_directory returns false when the directory already exists, so a clash of names just
    // draws another number. Other errors throw, which ends the loop.
    for (;;) {
        dir = std::filesystem::temp_directory_path() /
              ("mode13-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(dir)) break;
    }
}

TempDir::~TempDir() {
    // With an error_code remove_all reports instead of throwing; an exception leaving a destructor
    // would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::write(const std::string& name, const std::string& text) const {
    std::ofstream out(dir / name, std::ios::binary);
    out << text;
}

Mount::Mount(const std::string& source, const std::filesystem::path& target, const char* type,
             const std::string& options)
    : where(target) {
    std::filesystem::create_directories(target);
    bool bind = type == nullptr;
    if (mount(source.c_str(), target.c_str(), type, bind ? MS_BIND : 0, options.c_str()) != 0) {
        why_not = std::string("cannot mount ") + source + ": " + std::strerror(errno);
        return;
    }
    // Set before the remount below, so that the destructor unmounts even when only making it
    // read-only fails.
    mounted = true;
    // Linux ignores MS_RDONLY in the call that makes a bind mount, so read-only takes this second,
    // remounting call.
    if (bind && mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        why_not = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
}

Mount::~Mount() {
    if (mounted) umount(where.c_str());
}

// The header is the marker, then segment, offset and length, each low byte first; segment precedes
// offset, unlike in the parameters. With the defaults, 64000 bytes (0xFA00) get the header FD 00
// A0 00 00 00 FA.
std::vector<std::uint8_t> pkq(const std::vector<std::uint8_t>& image, std::uint16_t offset,
                              std::uint16_t segment, std::uint8_t marker) {
    auto length = static_cast<std::uint16_t>(image.size());
    std::vector<std::uint8_t> file(7 + image.size());
    file[0] = marker;
    file[1] = static_cast<std::uint8_t>(segment & 0xFF);
    file[2] = static_cast<std::uint8_t>(segment >> 8);
    file[3] = static_cast<std::uint8_t>(offset & 0xFF);
    file[4] = static_cast<std::uint8_t>(offset >> 8);
    file[5] = static_cast<std::uint8_t>(length & 0xFF);
    file[6] = static_cast<std::uint8_t>(length >> 8);
    std::copy(image.begin(), image.end(), file.begin() + 7);
    return file;
}

Png read_png(const std::string& path) {
    Png result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return result;
    }
    struct Source {
        std::string bytes;
        std::size_t at = 0;
    } source{std::string(std::istreambuf_iterator<char>(in), {}), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, from creation of the info struct to the last
    // row. A fresh Png is returned, not the half-filled result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "bad PNG " << path;
        return Png{};
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t count) {
        auto* src = static_cast<Source*>(png_get_io_ptr(p));
        // png_error does not return, so the copy below stays within the bytes read.
        if (src->at + count > src->bytes.size()) png_error(p, "truncated");
        std::memcpy(out, src->bytes.data() + src->at, count);
        src->at += count;
    });
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                     png_get_bit_depth(png, info) == 8;
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
        for (int i = 0; i < count; ++i)
            result.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    // No conversion is asked of libpng, so rows keep the file's own format: one byte a pixel when
    // `indexed`, 960 bytes for 320 pixels of 8-bit RGB.
    std::size_t row_bytes = png_get_rowbytes(png, info);
    result.pixels.resize(row_bytes * result.height);
    for (int y = 0; y < result.height; ++y) png_read_row(png, result.pixels.data() + y * row_bytes, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

int run_command(const std::string& command, std::string* out) {
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n;
    // Read to the end even without `out`; otherwise a talkative command would block on a full pipe
    // or die writing to a closed one.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (out) out->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void wait_for_files(const std::filesystem::path& dir, const std::function<bool()>& done, pid_t or_ended) {
    int fd = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_GE(inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE), 0)
        << dir << ": " << std::strerror(errno);
    // Readable once the process has ended (and can be waited for).
    int ended = or_ended > 0 ? static_cast<int>(syscall(SYS_pidfd_open, or_ended, 0)) : -1;
    if (or_ended > 0) {
        EXPECT_GE(ended, 0) << "pidfd_open: " << std::strerror(errno);
    }
    // Looked at after the watch is set, so that no change falls between.
    alignas(inotify_event) char events[4096];
    while (!done()) {
        // Without a process only the first entry is polled, and the second keeps its revents of 0,
        // so the test below does not fire.
        pollfd ready[2] = {{fd, POLLIN, 0}, {ended, POLLIN, 0}};
        if (poll(ready, ended >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        if (ready[1].revents) break;
        // The events themselves are not looked at: reading empties the queue so that poll blocks
        // again, and done() alone decides.
        if (read(fd, events, sizeof events) < 0 && errno != EINTR) {
            ADD_FAILURE() << "inotify: " << std::strerror(errno);
            break;
        }
    }
    if (ended >= 0) close(ended);
    close(fd);
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace test
