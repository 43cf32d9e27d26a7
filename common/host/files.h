// Files as the host and the tools read and write them. Inputs are read only
// when they are regular files (or links to one), never blocking on a FIFO or
// a device, and up to a limit. Outputs are written beside their target and
// renamed over it once whole, so a target is either the old file or the
// whole new one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

enum class Larger {
    refuse,    // a file larger than the limit is an error, nothing of it read
    truncate,  // only the first `limit` bytes are read
};

struct ReadResult {
    bool ok = false;
    bool missing = false;  // the file does not exist (a dangling link counts)
    long size = 0;         // the file's length, also beyond what was read
    std::string error;     // why not, in a user's words
};

// The file's bytes, at most `limit` of them.
ReadResult read_regular(const std::string& path, std::size_t limit, Larger larger,
                        std::vector<std::uint8_t>& bytes);

// "256 MiB", "64007 bytes": a limit as a message shows it.
std::string size_text(std::size_t bytes);

// A file being written. open() checks that the target can be written (its
// folder exists and is writable, and it may be replaced there); commit()
// renames the finished file over the target. A target that exists and is not
// a regular file (a device such as /dev/null, a FIFO with a reader) is
// written in place.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { discard(); }

    // False with error() when the target cannot be written.
    bool open(const std::string& target);
    // Buffered; the first failure is kept and later writes are dropped.
    void write(const void* data, std::size_t size);
    // Writes what is buffered, makes the file durable and puts it in place.
    // False with error(); the target is then left as it was. A whole file
    // that cannot be renamed into place is kept under its unfinished name,
    // which error() gives.
    bool commit();
    // Removes the unfinished file; the target stays as it was.
    void discard();

    bool is_open() const { return fd >= 0; }
    bool failed() const { return !failure.empty(); }
    const std::string& error() const { return failure; }
    const std::string& target() const { return target_path; }
    // The file the bytes go to until commit(), for a writer with its own
    // buffering that also seeks (FFmpeg's muxers).
    int descriptor() const { return fd; }

private:
    bool flush();
    void fail(int error_number);
    int fd = -1;
    bool in_place = false;
    std::string target_path, temporary_path, failure;
    std::vector<std::uint8_t> buffer;
};

// Removes the files still unfinished in this process; after it, no
// ReplacingFile opens a new one (open() fails). Async-signal-safe: for a
// signal that ends the process before they are complete. It waits for a file
// another thread is making to be noted, so it removes that one too.
void remove_unfinished_files() noexcept;

// Whether the folder's sticky bit keeps `user` from replacing `target` in
// it: only the owner of the file or of the folder (or the superuser) may.
bool sticky_forbids_replacing(const struct stat& folder, const struct stat& target, uid_t user);

// The whole file at once; false with `error`.
bool write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace files
