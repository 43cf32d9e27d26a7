/*
 * Puts files in place in two phases and builds throwaway preview folders. stage(), behind both
 * add() and reserve(), inspects the target, creates a uniquely named file next to it and records
 * the pair only once that file is complete. commit() renames the recorded files and blanks each
 * temporary name as it goes; discard(), which the destructor also runs, unlinks those whose name
 * is not blank. PreviewFolder shares only the low-level write loop with this and removes its
 * folder when destroyed.
 */
#include "staged_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// An error number of 0 would read as success in a failure message, so it is reported as an I/O
// error.
std::string errno_text(int error_number) { return std::strerror(error_number ? error_number : EIO); }

// A new file beside `target`, created here and nowhere else (an entry of the
// same name already there, even a link, is never opened).
int create_beside(const std::string& target, std::string& path, int& error_number) {
    // Changes the name on each attempt even if the clock has not ticked. The name need only be
    // unlikely to exist: O_EXCL is what guarantees a new file.
    static unsigned counter = 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        auto ticks = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
        unsigned long value = ticks * 2654435761u ^ static_cast<unsigned long>(getpid()) << 20 ^ ++counter;
        static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string tag;
        // Six base-36 digits, lowest first. The target's full path stays in front, which keeps the
        // file in the same directory, where rename() can replace the target in one step.
        for (int i = 0; i < 6; ++i, value /= 36) tag += digits[value % 36];
        path = target + "." + tag + ".part";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try. `error_number` has a meaning only when
        // the result is negative.
        if (fd >= 0 || errno != EEXIST) {
            error_number = errno;
            return fd;
        }
    }
    error_number = EEXIST;
    return -1;
}

// write() may take only part of the data, so the loop goes on from `done`. A result of 0 counts as
// an I/O error, since retrying it could loop for ever.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes, int& error_number) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_number = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool StagedFiles::stage(const std::string& target, const std::vector<std::uint8_t>* bytes,
                        std::string& temporary, std::string& error) {
    auto failed = [&](const std::string& why) {
        error = "cannot write " + target + ": " + why;
        return false;
    };
    Staged entry{target, "", ""};
    // lstat() looks at a link itself rather than at what it names, so even a dangling link counts
    // as existing.
    struct stat info {};
    bool exists = lstat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return failed(errno_text(errno));
    if (exists && S_ISLNK(info.st_mode)) {
        std::error_code ignored;
        entry.link = std::filesystem::read_symlink(target, ignored).string();
    } else if (exists && S_ISDIR(info.st_mode)) {
        return failed(errno_text(EISDIR));
    } else if (exists && !S_ISREG(info.st_mode)) {
        return failed("not a regular file (a device, FIFO or socket), which is not replaced");
    }
    int error_number = 0;
    int fd = create_beside(target, entry.temporary, error_number);
    if (fd < 0) return failed(errno_text(error_number));
    // A file replaced keeps its permissions; a link is replaced by a new file.
    if (exists && S_ISREG(info.st_mode)) fchmod(fd, info.st_mode & 07777);
    // fsync() comes before any rename, so that the target's name does not come to stand for data
    // not yet on disk. With null `bytes`, as from reserve(), the file stays empty and both steps
    // are skipped.
    bool ok = !bytes || (write_all(fd, *bytes, error_number) && (fsync(fd) == 0 || (error_number = errno, false)));
    // close() can report a late write error. It counts only if nothing failed before, so that the
    // first reason is the one reported.
    if (::close(fd) != 0 && ok) {
        error_number = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(entry.temporary.c_str());
        return failed(errno_text(error_number));
    }
    temporary = entry.temporary;
    // Entries are added only on success, so link_of() indexes count the successful add() and
    // reserve() calls.
    staged.push_back(entry);
    return true;
}

bool StagedFiles::add(const std::string& target, const std::vector<std::uint8_t>& bytes, std::string& error) {
    std::string ignored;
    return stage(target, &bytes, ignored, error);
}

bool StagedFiles::reserve(const std::string& target, std::string& writing, std::string& error) {
    return stage(target, nullptr, writing, error);
}

bool StagedFiles::commit(std::string& error) {
    for (Staged& s : staged) {
        // rename() replaces the entry itself: a link goes, what it named stays.
        if (std::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
            // The message is built before discard(), which empties the list `s` refers into and
            // may change errno.
            error = "cannot write " + s.target + ": " + errno_text(errno);
            discard();
            return false;
        }
        // Marks the file as in place, so that discard() leaves it alone. The entry itself stays
        // for link_of().
        s.temporary.clear();
    }
    return true;
}

void StagedFiles::discard() {
    for (const Staged& s : staged)
        if (!s.temporary.empty()) ::unlink(s.temporary.c_str());
    staged.clear();
}

PreviewFolder::~PreviewFolder() {
    if (where.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(where, ignored);  // removes the links, not what they name
}

bool PreviewFolder::make(const std::string& folder, const std::vector<std::string>& left_out,
                         const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& made,
                         std::string& error) {
    namespace fs = std::filesystem;
    std::error_code code;
    fs::path base = fs::temp_directory_path(code);
    std::string pattern = ((code ? fs::path("/tmp") : base) / "mode13-preview-XXXXXX").string();
    // mkdtemp() writes the final name over the X's in `pattern`. `where` is set right after it, so
    // the destructor also cleans up when a later step fails.
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a folder for the preview in " + fs::path(pattern).parent_path().string() + ": " +
                errno_text(errno);
        return false;
    }
    where = pattern;
    // A relative link target would be resolved from the preview folder, not from the current
    // directory, so the path is made absolute first.
    fs::path from = fs::absolute(folder.empty() ? "." : folder, code);
    for (const auto& entry : fs::directory_iterator(from, code)) {
        std::string name = entry.path().filename().string();
        bool skipped = false;
        for (const std::string& out : left_out) skipped |= strcasecmp(out.c_str(), name.c_str()) == 0;
        if (!skipped) fs::create_symlink(entry.path(), fs::path(where) / name, code);
    }
    for (const auto& [name, bytes] : made) {
        std::string path = (fs::path(where) / name).string();
        int error_number = 0;
        // O_EXCL fails on a name that is already linked here, so a file in `made` that also exists
        // in `folder` must be listed in `left_out`.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && write_all(fd, bytes, error_number);
        if (fd < 0) error_number = errno;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            error = "cannot write " + path + " for the preview: " + errno_text(error_number);
            return false;
        }
    }
    return true;
}
