// Where FFmpeg's muxers write: the file descriptor the host opened, never a
// name (FFmpeg would read "file:", "pipe:" or "x:" in one as a protocol).
// And FFmpeg's own error lines, said in the host's words.
#pragma once

#include <string>

struct AVIOContext;

namespace video_output {

// An output context that writes, and where the file allows it seeks, `fd`,
// which stays open and the caller's. nullptr when out of memory.
AVIOContext* over_descriptor(int fd);

// Writes what is buffered and frees the context; an empty string or why the
// last bytes could not be written.
std::string close(AVIOContext*& io);

// A WebM file states its picture's shape as a display size in pixels, which
// the muxer rounds to the nearest whole width: 267x200 for 320x200 pixels of
// 5:6 (267:320). Rewrites that size in the file's header as one of exactly
// 4:3 (320x240 there), in the bytes it already takes. False when the header
// holds no display size (square pixels) or the file cannot be written there.
bool exact_webm_display(AVIOContext* io, int width);

// FFmpeg's errors (not its information or statistics) become host warnings,
// each text once; the first call installs it.
void route_log();

}  // namespace video_output
