#include "files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace files {

namespace {

constexpr std::size_t write_buffer_bytes = 64 * 1024;

constexpr const char temporary_suffix[] = ".XXXXXX.part";  // the shape of what is appended

// A name for the unfinished file beside the target, unique among runs. The
// target's name is shortened (at a character's start) where the suffix would
// make it longer than the folder allows.
std::string temporary_name(const std::string& target, unsigned attempt) {
    static unsigned counter = 0;
    auto ticks = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long value = ticks * 2654435761u ^ static_cast<unsigned long>(getpid()) << 20 ^ ++counter ^ attempt;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (int i = 0; i < 6; ++i, value /= 36) tag += digits[value % 36];
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    std::size_t room = (longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX) - (sizeof temporary_suffix - 1);
    std::size_t end = target.size();
    if (end - name_start > room) {
        end = name_start + room;
        while (end > name_start && (static_cast<unsigned char>(target[end]) & 0xC0) == 0x80) --end;
    }
    return target.substr(0, end) + "." + tag + ".part";
}

// The unfinished files of this process, for a signal that ends it at once:
// fixed slots that a signal handler can read without allocating.
enum SlotState : int { free_slot, being_noted, noted };
struct UnfinishedSlot {
    std::atomic<int> state{free_slot};
    char path[PATH_MAX];
};
UnfinishedSlot unfinished[16];

// Set once the unfinished files are removed: the process is ending, and makes
// no new one.
std::atomic<bool> unfinished_removed{false};
// Threads between deciding to make an unfinished file and noting it, whom the
// removal waits for.
std::atomic<int> making_unfinished{0};

// While an unfinished file is made and noted: no signal reaches this thread,
// so a removal that runs on it never finds a file made but not yet noted, and
// one on another thread waits until the file is noted. allowed() is false
// once the files are removed.
class MakingUnfinished {
public:
    MakingUnfinished() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        making_unfinished.fetch_add(1);
        may_make = !unfinished_removed.load();
    }
    ~MakingUnfinished() {
        making_unfinished.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    MakingUnfinished(const MakingUnfinished&) = delete;
    MakingUnfinished& operator=(const MakingUnfinished&) = delete;
    bool allowed() const { return may_make; }

private:
    sigset_t before;
    bool may_make;
};

// Noted before the file is made: a file with no slot to note it in is not made.
bool note_unfinished(const std::string& path) {
    if (path.size() >= PATH_MAX) return false;
    for (UnfinishedSlot& slot : unfinished) {
        int expected = free_slot;
        if (!slot.state.compare_exchange_strong(expected, being_noted)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(noted);
        return true;
    }
    return false;
}

void forget_unfinished(const std::string& path) {
    for (UnfinishedSlot& slot : unfinished)
        if (slot.state.load() == noted && path == slot.path) slot.state.store(free_slot);
}

}  // namespace

void remove_unfinished_files() noexcept {
    unfinished_removed.store(true);
    while (making_unfinished.load() > 0) {
        struct timespec moment {0, 100000};
        nanosleep(&moment, nullptr);
    }
    for (UnfinishedSlot& slot : unfinished) {
        int expected = noted;
        if (slot.state.compare_exchange_strong(expected, free_slot)) ::unlink(slot.path);
    }
}

bool sticky_forbids_replacing(const struct stat& folder, const struct stat& target, uid_t user) {
    return (folder.st_mode & S_ISVTX) && user != 0 && target.st_uid != user && folder.st_uid != user;
}

std::string size_text(std::size_t bytes) {
    // Only exact multiples become MiB: 268435456 gives "256 MiB", while 1572864 stays "1572864
    // bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

ReadResult read_regular(const std::string& path, std::size_t limit, Larger larger,
                        std::vector<std::uint8_t>& bytes) {
    ReadResult result;
    // Emptied first, so every failed return leaves the caller no stale bytes.
    bytes.clear();
    auto failed = [&](int error_number) {
        result.missing = error_number == ENOENT;
        result.error = std::strerror(error_number);
        return result;
    };
    // Looked at before it is opened: opening a FIFO would wait for a writer.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return failed(errno);
    if (S_ISDIR(info.st_mode)) return failed(EISDIR);
    if (!S_ISREG(info.st_mode)) {
        result.error = "Not a regular file";
        return result;
    }
    // O_NONBLOCK matters if a FIFO took the path's place after stat(): the open returns at once
    // and the fstat() check below rejects it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (fstat(fd, &info) != 0) return failed(errno);
    if (!S_ISREG(info.st_mode)) {  // replaced between the two looks
        result.error = "Not a regular file";
        return result;
    }
    // Set before the limit check, so a refused file still reports its length.
    result.size = static_cast<long>(info.st_size);
    if (larger == Larger::refuse && static_cast<unsigned long long>(info.st_size) > limit) {
        result.error = std::to_string(info.st_size) + " bytes, more than the limit of " + size_text(limit);
        return result;
    }
    // With a limit of 100, a 250-byte file under Larger::truncate yields 100 bytes, size 250 and
    // ok true.
    bytes.resize(std::min(static_cast<std::size_t>(info.st_size), limit));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int saved = errno;
            bytes.clear();
            return failed(saved);
        }
        if (n == 0) break;  // shorter now than it was a moment ago
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    result.ok = true;
    return result;
}

bool ReplacingFile::open(const std::string& target) {
    discard();
    failure.clear();
    target_path = target;
    in_place = false;
    if (target.empty()) {
        failure = "no file name";
        return false;
    }
    std::string where = target;
    struct stat info {};
    bool exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        fail(errno);
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        fail(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO: nothing to rename over; it takes the bytes as
        // they come. A FIFO without a reader is refused rather than waited for.
        fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENXIO && S_ISFIFO(info.st_mode))
                failure = "a FIFO with no reader";
            else
                fail(errno);
            return false;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        in_place = true;
        return true;
    }
    if (exists) {
        // Through a link, the file it names is replaced, not the link.
        if (char* resolved = realpath(target.c_str(), nullptr)) {
            where = resolved;
            std::free(resolved);
        }
    }
    if (exists) {
        // A rename over another user's file in a sticky folder (/tmp) is
        // refused: found out now rather than after the whole run.
        std::size_t slash = where.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : where.substr(0, slash);
        struct stat folder_info {};
        if (stat(folder.c_str(), &folder_info) == 0 && sticky_forbids_replacing(folder_info, info, geteuid())) {
            failure = "another user's file in a sticky folder, which only its owner can replace";
            return false;
        }
    }
    {
        MakingUnfinished making;
        if (!making.allowed()) {
            failure = "the program is ending";
            return false;
        }
        int error_number = 0;
        for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temporary_path = temporary_name(where, attempt);
            if (!note_unfinished(temporary_path)) {
                failure = "too many files being written at once";
                temporary_path.clear();
                return false;
            }
            fd = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            error_number = errno;
            if (fd < 0) forget_unfinished(temporary_path);
            if (fd < 0 && error_number != EEXIST) break;
        }
        if (fd < 0) {
            fail(error_number);
            temporary_path.clear();
            return false;
        }
    }
    if (exists) fchmod(fd, info.st_mode & 07777);  // the new file keeps the old one's permissions
    target_path = where;
    return true;
}

void ReplacingFile::fail(int error_number) {
    // The first cause is kept, as later errors usually follow from it.
    if (failure.empty()) failure = std::strerror(error_number ? error_number : EIO);
}

void ReplacingFile::write(const void* data, std::size_t size) {
    if (fd < 0 || failed()) return;
    auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer.insert(buffer.end(), bytes, bytes + size);
    if (buffer.size() >= write_buffer_bytes) flush();
}

bool ReplacingFile::flush() {
    std::size_t done = 0;
    while (!failed() && done < buffer.size()) {
        ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Emptied on failure too, since failed() then blocks further output.
    buffer.clear();
    return !failed();
}

bool ReplacingFile::commit() {
    if (fd < 0) {
        if (!failed()) failure = "not open";
        return false;
    }
    flush();
    if (!in_place && !failed() && fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) fail(errno);
    fd = -1;
    if (failed()) {
        discard();
        return false;
    }
    if (!in_place && std::rename(temporary_path.c_str(), target_path.c_str()) != 0) {
        // The file is whole: it stays under its unfinished name, and the
        // message says where.
        failure = std::string("not put in place: ") + std::strerror(errno) + "; the finished file is kept as " +
                  temporary_path;
        forget_unfinished(temporary_path);
        temporary_path.clear();
        return false;
    }
    forget_unfinished(temporary_path);
    temporary_path.clear();
    return true;
}

void ReplacingFile::discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temporary_path.empty()) {
        ::unlink(temporary_path.c_str());
        forget_unfinished(temporary_path);
    }
    temporary_path.clear();
    buffer.clear();
}

bool write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    ReplacingFile file;
    if (file.open(path)) {
        file.write(bytes.data(), bytes.size());
        if (file.commit()) return true;
    }
    // Copied out before the destructor of file discards what was written.
    error = file.error();
    return false;
}

}  // namespace files
