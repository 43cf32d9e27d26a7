/*
 * Gives the programs keys, time, one data file and an orderly end, on top of the host and machine
 * layers. The data file is read into memory when opened, and the read functions then share its
 * position and its single past-the-end warning, both kept in machine::state.
 */
#include "host_services.h"

#include <algorithm>
#include <string>

#include "data_files.h"
#include "host/host_core.h"
#include "host/machine.h"

namespace {

constexpr std::size_t max_data_file_bytes = 64u << 20;

machine::DataFile& data_file() { return machine::state.data_file; }

// A read past the file's end: the file's one warning.
void warn_past_end(machine::DataFile& file) {
    // The flag belongs to the open file and is reset when the file is closed or another is opened.
    if (file.warned_past_end) return;
    file.warned_past_end = true;
    host::warn(file.name + " is " + std::to_string(file.length) + " bytes long; reading past its end gives 0");
}

// Takes an index from 0 and leaves the position alone; the callers move it.
int byte_at(long index) {
    machine::DataFile& file = data_file();
    if (index >= 0 && index < static_cast<long>(file.bytes.size())) return file.bytes[index];
    warn_past_end(file);
    return 0;
}

// The open data file; a read without one stops the program.
machine::DataFile& open_file() {
    machine::DataFile& file = data_file();
    if (!file.open) host::stop("Bad file number", "(no data file open)");
    return file;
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

// Polls before the first frame, so a key already waiting means that no frame is called.
void frames_until_key(void (*frame)()) {
    void (*volatile call)() = frame;
    while (poll_key().empty()) call();
}

float timer_seconds() { return machine::time_of_day(); }

void open_data_file(std::string_view name) {
    close_data_file();
    machine::DataFile& file = data_file();
    file.name = std::string(name);
    // Only read: a missing map reads as zeros, and nothing is created.
    if (!data_files::read(name, max_data_file_bytes, file.bytes, file.length)) {
        host::warn(file.name + " not found (in " + data_files::directory_shown() +
                   "); it reads as empty, every byte 0");
        file.warned_past_end = true;  // that was its one warning
    }
    // Set for a missing file too, so reads from it give 0 instead of stopping the program.
    file.open = true;
}

int read_byte() {
    host::check_signals();
    // The position moves on even past the end.
    return byte_at(open_file().position++);
}

void read_bytes(std::span<std::uint8_t> to) {
    host::check_signals();
    machine::DataFile& file = open_file();
    const long held = static_cast<long>(file.bytes.size()), wanted = static_cast<long>(to.size());
    // With 10 bytes held, position 8 and 5 wanted, 2 are copied, 3 become 0 and the position ends
    // at 13. Beyond the end the difference is negative and clamps to 0.
    const long from_file = std::clamp(held - file.position, 0L, wanted);
    if (from_file > 0) std::copy_n(file.bytes.begin() + file.position, from_file, to.begin());
    if (from_file < wanted) {
        std::fill(to.begin() + from_file, to.end(), 0);
        warn_past_end(file);
    }
    file.position += wanted;
}

int read_byte_at(long position) {
    machine::DataFile& file = open_file();
    if (position <= 0) host::stop("Bad record number", file.name);
    // Position 1 reads index 0 and leaves 1, the index of the second byte.
    file.position = position;  // a following read_byte reads the next byte
    return byte_at(position - 1);
}

// A fresh DataFile drops the bytes, name, position and warning flag together; closing with nothing
// open does no harm.
void close_data_file() { data_file() = machine::DataFile{}; }

void end_program() {
    close_data_file();
    machine::leave_graphics_mode();
    host::end(0);
}
