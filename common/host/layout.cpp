#include "layout.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace layout {

namespace {

// `path` without its last part: "/a/b" -> "/a", "/a" -> "".
std::string parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string executable_folder() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    const std::string folder = parent(std::string(self, static_cast<std::size_t>(length)));
    return folder.empty() ? "/" : folder;
}

std::vector<std::string> module_folders() {
    const std::string own = executable_folder();
    if (own.empty()) return {};
    return {own, parent(own) + "/lib/mode13"};
}

std::string default_data_folder() {
    const std::string own = executable_folder();
    if (own.empty()) return {};
    const std::string prefix = parent(own);
    const std::string installed = prefix + "/share/mode13/data";
    if (is_folder(installed)) return installed;
    // The build tree: bin/ and data/ side by side under the CMake cache, so
    // that a data/ folder of the user's beside a bin/ is never taken for it.
    const std::string built = prefix + "/data";
    if (is_file(prefix + "/CMakeCache.txt") && is_folder(built)) return built;
    return {};
}

bool holds_any(const std::string& folder, const std::string& names) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* entry = readdir(d)) {
        std::istringstream list(names);
        for (std::string name; !found && list >> name;)
            found = strcasecmp(entry->d_name, name.c_str()) == 0 &&
                    is_file(folder + "/" + entry->d_name);
        if (found) break;
    }
    closedir(d);
    return found;
}

}  // namespace layout
