#include "host_services.h"

#include <string>
#include <vector>

#include "display.h"
#include "host/host_core.h"

namespace {

// Data file 1. Its bytes are read whole when it is opened (the programs read
// every byte of their small maps, many by position); nothing is written back.
constexpr std::size_t max_data_file_bytes = 64u << 20;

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
    data_file.name = std::string(name);
    // Only read: a missing map reads as zeros, and nothing is created.
    if (!host::read_data_file(name, max_data_file_bytes, data_file.bytes, data_file.length)) {
        host::warn(data_file.name + " not found (in " + host::data_dir_shown() +
                   "); it reads as empty, every byte 0");
        data_file.warned_past_end = true;  // that was its one warning
    }
    data_file.open = true;
}

int read_byte() {
    host::check_signals();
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
