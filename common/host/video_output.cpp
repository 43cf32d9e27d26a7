/*
 * Connects FFmpeg's output to a file descriptor and its log to the host's warnings.
 * over_descriptor() hangs an Output on the AVIOContext; the write and seek callbacks keep its
 * position in step with the file and copy the leading bytes into `head`. exact_webm_display()
 * parses that copy, patches it and writes the changed span back, so it must run before close(),
 * which frees the Output. The log callback is separate and shares state under its own lock, since
 * FFmpeg may log from several threads.
 */
#include "video_output.h"

#include "module_calls.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace video_output {

namespace {

constexpr int io_buffer_bytes = 1 << 16;
// Only this much of the file can be parsed later; bytes past it are written but not copied.
constexpr std::size_t head_bytes = 1 << 16;

// The file, where the muxer is in it, and a copy of its first bytes (the
// header), which the descriptor, open for writing only, cannot read back.
struct Output {
    int fd;
    std::int64_t position = 0;
    std::vector<std::uint8_t> head;
};

// FFmpeg 7 passes the bytes to write as const.
#if defined(FF_API_AVIO_WRITE_NONCONST) && !FF_API_AVIO_WRITE_NONCONST
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

int write_bytes(void* opaque, WrittenBytes bytes, int size) {
    auto* out = static_cast<Output*>(opaque);
    // Copies just the part that falls inside the head: at position 65000 a write of 1000 bytes
    // copies 536. After a seek back, the new bytes replace the old ones, so the copy still matches
    // the file.
    if (out->position < static_cast<std::int64_t>(head_bytes)) {
        std::size_t at = static_cast<std::size_t>(out->position);
        std::size_t copied = std::min(head_bytes - at, static_cast<std::size_t>(size));
        if (out->head.size() < at + copied) out->head.resize(at + copied);
        std::copy_n(bytes, copied, out->head.begin() + static_cast<std::ptrdiff_t>(at));
    }
    int done = 0;
    // write() may take fewer bytes than asked, or be interrupted by a signal before taking any. A
    // return of 0 becomes EIO, as retrying it could loop forever.
    while (done < size) {
        ssize_t n = ::write(out->fd, bytes + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        done += static_cast<int>(n);
    }
    out->position += size;
    return size;
}

std::int64_t seek_to(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<Output*>(opaque);
    // AVSEEK_SIZE asks for the file's size and must not move the position. Only a regular file has
    // a meaningful one.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        if (fstat(out->fd, &info) != 0) return AVERROR(errno);
        return S_ISREG(info.st_mode) ? info.st_size : AVERROR(ENOSYS);
    }
    // AVSEEK_FORCE is FFmpeg's own flag, which lseek would not understand, so it is masked out.
    off_t at = lseek(out->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (at < 0) return AVERROR(errno);
    out->position = at;
    return at;
}

}  // namespace

AVIOContext* over_descriptor(int fd) {
    // The buffer must come from av_malloc, because libavformat may free or replace it.
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_bytes));
    if (!buffer) return nullptr;
    off_t at = lseek(fd, 0, SEEK_CUR);  // fails on a pipe or a FIFO
    auto* out = new Output{fd, at > 0 ? at : 0, {}};
    // Without a seek callback FFmpeg treats the output as a stream and does not try to go back in
    // it.
    AVIOContext* io = avio_alloc_context(buffer, io_buffer_bytes, 1, out, nullptr, write_bytes,
                                         at >= 0 ? seek_to : nullptr);
    if (!io) {
        av_free(buffer);
        delete out;
    }
    return io;
}

std::string close(AVIOContext*& io) {
    if (!io) return {};
    // Flushing calls write_bytes, which needs the Output, so it comes before the delete. The error
    // is read before the context is freed, and `fd` stays open.
    avio_flush(io);
    int status = io->error;
    delete static_cast<Output*>(io->opaque);
    av_freep(&io->buffer);  // the context may have replaced the one it was given
    avio_context_free(&io);
    if (status >= 0) return {};
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

namespace {

// The Matroska header's elements: an ID and a size, both of variable length.
struct Element {
    std::uint32_t id = 0;
    std::size_t data = 0, end = 0;  // where its contents start and end
};

// Reads one variable-length number and moves `at` past it, only on success. The zero bits before
// the first set bit give the length: 0x1A is 0001 1010, so four bytes. IDs keep that marker bit,
// sizes drop it: size byte 0x82 means 2. A first byte of zero is refused, as the search for the
// marker would never end.
bool read_vint(const std::vector<std::uint8_t>& bytes, std::size_t& at, bool keep_marker, std::uint64_t& value,
               bool& unknown) {
    if (at >= bytes.size() || bytes[at] == 0) return false;
    int length = 1;
    while (!(bytes[at] & (0x80 >> (length - 1)))) ++length;
    if (at + length > bytes.size()) return false;
    std::uint64_t marker = 0x80u >> (length - 1);
    value = keep_marker ? bytes[at] : bytes[at] & (marker - 1);
    // All value bits set, as in the single byte 0xFF, is the reserved code for an unknown size.
    bool all_ones = (bytes[at] & (marker - 1)) == marker - 1;  // a size not yet known
    for (int k = 1; k < length; ++k) {
        all_ones = all_ones && bytes[at + k] == 0xff;
        value = value << 8 | bytes[at + k];
    }
    unknown = !keep_marker && all_ones;
    at += length;
    return true;
}

bool read_element(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end, Element& element) {
    std::uint64_t id = 0, size = 0;
    bool unknown = false;
    if (!read_vint(bytes, at, true, id, unknown) || !read_vint(bytes, at, false, size, unknown)) return false;
    element.id = static_cast<std::uint32_t>(id);
    element.data = at;
    // A size that runs past the parent, or past the copied head, is also cut to `end`, so children
    // can still be searched.
    element.end = unknown || size > end - at ? end : at + size;  // a live segment's size is unknown
    return true;
}

// The first element `id` directly inside [at, end).
bool find_child(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end, std::uint32_t id,
                Element& found) {
    Element element;
    while (at < end && read_element(bytes, at, end, element)) {
        if (element.id == id) {
            found = element;
            return true;
        }
        // Steps over the whole element, contents included, so nested elements with the same ID are
        // not matched.
        at = element.end;
    }
    return false;
}

// Writes `value` over an unsigned integer element's bytes, if it fits them.
bool fits(const Element& element, std::uint64_t value) {
    std::size_t length = element.end - element.data;
    // Eight bytes hold any value and are tested first, because shifting a 64-bit value by 64 is
    // undefined. One byte holds 240 but not 320.
    return length >= 1 && length <= 8 && (length == 8 || value >> (8 * length) == 0);
}

void put(std::vector<std::uint8_t>& bytes, const Element& element, std::uint64_t value) {
    // Fills from the last byte backwards, big-endian with leading zeros: 320 in two bytes is 01
    // 40. Call fits() first, or high bits are lost.
    for (std::size_t at = element.end; at > element.data; value >>= 8) bytes[--at] = static_cast<std::uint8_t>(value);
}

}  // namespace

bool exact_webm_display(AVIOContext* io, int width) {
    // The header may still be in FFmpeg's buffer; flushing passes it through write_bytes into
    // `head`.
    avio_flush(io);
    auto* out = static_cast<Output*>(io->opaque);
    std::vector<std::uint8_t>& header = out->head;
    Element segment, tracks, track, video, shown_width, shown_height;
    Element ebml;
    if (!read_element(header, 0, header.size(), ebml) || ebml.id != 0x1A45DFA3 ||
        !read_element(header, ebml.end, header.size(), segment) || segment.id != 0x18538067 ||
        !find_child(header, segment.data, segment.end, 0x1654AE6B, tracks) ||
        !find_child(header, tracks.data, tracks.end, 0xAE, track) ||
        !find_child(header, track.data, track.end, 0xE0, video) ||
        !find_child(header, video.data, video.end, 0x54B0, shown_width) ||
        !find_child(header, video.data, video.end, 0x54BA, shown_height))
        return false;
    // 4k by 3k pixels: the picture's width where both fit their bytes.
    for (std::uint64_t k = static_cast<std::uint64_t>(width) / 4; k > 0; --k) {
        // Width 320 starts at k = 80, giving 320x240. If the height had one byte and the width
        // were 400, 300 would not fit, and k would fall to 85: 340x255.
        if (!fits(shown_width, 4 * k) || !fits(shown_height, 3 * k)) continue;
        put(header, shown_width, 4 * k);
        put(header, shown_height, 3 * k);
        std::size_t from = shown_width.data < shown_height.data ? shown_width.data : shown_height.data;
        std::size_t to = shown_width.end > shown_height.end ? shown_width.end : shown_height.end;
        // One write covers both fields and the unchanged bytes between them. pwrite leaves the
        // descriptor's offset alone, so the muxer carries on where it was.
        return pwrite(out->fd, header.data() + from, to - from, static_cast<off_t>(from)) ==
               static_cast<ssize_t>(to - from);
    }
    return false;
}

namespace {

std::mutex log_lock;
std::string log_pending;       // a line FFmpeg gives in parts
std::set<std::string> logged;  // said already
constexpr std::size_t most_logged = 100;

void log_line(void* object, int level, const char* format, va_list args) {
    // Higher levels are less severe in FFmpeg.
    if (level > AV_LOG_ERROR) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> guard(log_lock);
    log_pending += text;
    if (log_pending.empty() || log_pending.back() != '\n') return;
    while (!log_pending.empty() && (log_pending.back() == '\n' || log_pending.back() == ' ')) log_pending.pop_back();
    std::string line = "FFmpeg";
    // An object passed to av_log starts with a pointer to its AVClass, which can name it.
    const AVClass* kind = object ? *static_cast<const AVClass* const*>(object) : nullptr;
    if (kind && kind->item_name) line += std::string(" (") + kind->item_name(object) + ")";
    line += ": " + log_pending;
    log_pending.clear();
    // The set stops growing at most_logged texts, and new ones are then dropped. warn() runs with
    // log_lock held, so it must not log through FFmpeg itself.
    if (logged.size() < most_logged && logged.insert(line).second) module_calls::warn(line);
}

}  // namespace

void route_log() {
    static std::once_flag installed;
    // The level and callback are global to the process, so one installation serves every recorder.
    std::call_once(installed, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(log_line);
    });
}

}  // namespace video_output
