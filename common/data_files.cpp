#include "data_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/files.h"
#include "host/host_core.h"
#include "host/machine.h"

namespace data_files {

namespace {

// The entry of the data directory whose name matches without regard to
// letter case, an exact match first, among those that exist (a dangling link
// is passed over). Empty when there is none.
std::string find(std::string_view name) {
    std::string dir = directory_shown(), leaf(name);
    if (std::size_t slash = leaf.rfind('/'); slash != std::string::npos) {
        dir.append("/").append(leaf, 0, slash);
        leaf.erase(0, slash + 1);
    }
    struct stat info {};
    std::string exact = dir + "/" + leaf;
    if (stat(exact.c_str(), &info) == 0) return exact;
    if (errno != ENOENT) host::stop(std::strerror(errno), name);
    DIR* d = opendir(dir.c_str());
    if (!d) host::stop(std::strerror(errno), name);
    std::vector<std::string> matches;
    while (dirent* entry = readdir(d))
        if (strcasecmp(entry->d_name, leaf.c_str()) == 0) matches.push_back(entry->d_name);
    closedir(d);
    std::sort(matches.begin(), matches.end());  // the same choice on every run
    for (const std::string& match : matches)
        if (stat((dir + "/" + match).c_str(), &info) == 0) return dir + "/" + match;
    return {};
}

}  // namespace

std::string directory_shown() {
    return machine::state.data_dir.empty() ? "." : machine::state.data_dir;
}

bool read(std::string_view name, std::size_t limit, std::vector<std::uint8_t>& bytes, long& size) {
    host::check_signals();
    bytes.clear();
    size = 0;
    std::string path = find(name);
    if (path.empty()) return false;
    files::ReadResult result = files::read_regular(path, limit, files::Larger::truncate, bytes);
    host::check_signals();
    if (result.missing) return false;  // gone since it was found
    if (!result.ok) host::stop(result.error, name);
    size = result.size;
    return true;
}

}  // namespace data_files
