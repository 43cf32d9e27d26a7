// The pictures module's PNG encoder (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "recording.h"

// The screen as an 8-bit indexed PNG file's bytes, the palette scaled to 8
// bits, at `size` (each pixel a block); empty with `error` when it fails.
std::vector<std::uint8_t> encode_png(const Screen& screen, const RecordSize& size, std::string& error);
