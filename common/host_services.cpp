#include "host_services.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display.h"
#include "host/host_core.h"

namespace {

// Data file 1. Its bytes are read whole when it is opened (the programs read
// every byte of their small maps, many by position); nothing is written back.
constexpr long max_data_file_bytes = 64L << 20;

struct DataFile {
    bool open = false;
    std::string name;
    std::vector<std::uint8_t> bytes;
    long length = 0;      // the file's length, even beyond what is kept
    long position = 0;    // of the next read_byte, from 0
    bool warned_past_end = false;
} data_file;

int byte_at(long index) {
    if (index >= 0 && index < static_cast<long>(data_file.bytes.size())) return data_file.bytes[index];
    if (!data_file.warned_past_end) {
        data_file.warned_past_end = true;
        host::warn(data_file.name + " is " + std::to_string(data_file.length) +
                   " bytes long; reading past its end gives 0");
    }
    return 0;
}

}  // namespace

std::string poll_key() { return host::counted_poll(); }

std::string wait_key() {
    host::wait_begins();
    for (;;) {
        std::string key = host::waiting_poll();
        if (!key.empty()) return key;
    }
}

float timer_seconds() { return host::clock_reading(); }

void open_data_file(std::string_view name) {
    close_data_file();
    std::string path = host::data_path(name);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        host::stop(std::strerror(EISDIR), name);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file && errno == ENOENT) file = std::fopen(path.c_str(), "w+b");
    if (!file && errno == EACCES) file = std::fopen(path.c_str(), "rb");  // reading is all we do
    if (!file) host::stop(std::strerror(errno), name);
    data_file.open = true;
    data_file.name = std::string(name);
    std::fseek(file, 0, SEEK_END);
    data_file.length = std::ftell(file);
    std::rewind(file);
    data_file.bytes.resize(static_cast<std::size_t>(std::clamp(data_file.length, 0L, max_data_file_bytes)));
    std::size_t got = std::fread(data_file.bytes.data(), 1, data_file.bytes.size(), file);
    data_file.bytes.resize(got);
    std::fclose(file);
}

int read_byte() {
    if (!data_file.open) host::stop("Bad file number", "(no data file open)");
    return byte_at(data_file.position++);
}

int read_byte_at(long position) {
    if (!data_file.open) host::stop("Bad file number", "(no data file open)");
    if (position <= 0) host::stop("Bad record number", data_file.name);
    data_file.position = position;  // a following read_byte reads the next byte
    return byte_at(position - 1);
}

void close_data_file() { data_file = DataFile{}; }

void end_program() {
    close_data_file();
    leave_graphics_mode();
    host::end(0);
}

void stop_program(std::string_view message, std::string_view file) { host::stop(message, file); }
