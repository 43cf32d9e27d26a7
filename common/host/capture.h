// Screenshots (indexed PNG) of the display, encoded by the pictures module
// and written beside their target, put in place when whole. The recorders
// (video, GIF) are opened through open_recorder (recording.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "machine.h"
#include "recording.h"

// Writes the screen as an 8-bit indexed PNG with the palette scaled to 8
// bits, at 320x200 or each pixel a block of a larger size (1600x1200: the
// picture as shown), into a file already open (which it commits) or to a
// path. A size or look that is not whole blocks (crt) is drawn as a recording
// of that size draws it, and written as RGB. Returns an empty string or the
// reason it failed.
std::string write_png(files::ReplacingFile& file, const Screen& screen,
                      const RecordSize& size = raw_record_size, Look look = Look::sharp);
std::string write_png(const std::string& path, const Screen& screen,
                      const RecordSize& size = raw_record_size, Look look = Look::sharp);

// The PNG file's bytes for write_png, from the pictures module; empty with
// `error` when it fails or cannot be loaded.
std::vector<std::uint8_t> png_bytes(const Screen& screen, const RecordSize& size, Look look, std::string& error);
