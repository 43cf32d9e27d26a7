// The data directory as the file services (host_services, picture) read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace data_files {

// The data directory as messages name it ("." for the current one).
std::string directory_shown();

// Reads the data file `name` of the data directory, at most `limit` bytes;
// `size` gets the file's whole length. The file is the entry whose name
// matches without regard to letter case (an exact match first). False when
// there is none; a file that is there but cannot be read (a directory, a
// FIFO or device, a denied access) stops the program with the reason. It
// never blocks, and never creates or changes a file.
bool read(std::string_view name, std::size_t limit, std::vector<std::uint8_t>& bytes, long& size);

}  // namespace data_files
