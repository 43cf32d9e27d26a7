// The pictures module's PNG encoder (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "recording.h"

// The screen as a PNG file's bytes at `size`: 8-bit indexed with the palette
// scaled to 8 bits where each pixel is a block, else the picture the look
// draws, as RGB; empty with `error` when it fails.
std::vector<std::uint8_t> encode_png(const Screen& screen, const RecordSize& size, Look look, std::string& error);
