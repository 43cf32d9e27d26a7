#include "host_services.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "display.h"
#include "host/host_core.h"

namespace {

// Data file 1.
struct DataFile {
    std::FILE* file = nullptr;
    std::string name;
    long length = 0;
    bool warned_past_end = false;
} data_file;

int byte_or_zero(int c) {
    if (c != EOF) return c;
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
    data_file.file = file;
    data_file.name = std::string(name);
    data_file.warned_past_end = false;
    std::fseek(file, 0, SEEK_END);
    data_file.length = std::ftell(file);
    std::rewind(file);
}

int read_byte() {
    if (!data_file.file) host::stop("Bad file number", "(no data file open)");
    return byte_or_zero(std::fgetc(data_file.file));
}

int read_byte_at(long position) {
    if (!data_file.file) host::stop("Bad file number", "(no data file open)");
    if (position <= 0) host::stop("Bad record number", data_file.name);
    if (position > data_file.length) return byte_or_zero(EOF);
    std::fseek(data_file.file, position - 1, SEEK_SET);
    return byte_or_zero(std::fgetc(data_file.file));
}

void close_data_file() {
    if (data_file.file) std::fclose(data_file.file);
    data_file = DataFile{};
}

void end_program() {
    close_data_file();
    leave_graphics_mode();
    host::end(0);
}

void stop_program(std::string_view message, std::string_view file) {
    close_data_file();
    host::stop(message, file);
}
