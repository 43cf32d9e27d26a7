/*
 * Opens the mode13-NAME.so modules with dlopen and looks up their entry functions. The first
 * successful load of a module is kept in a map, so later calls go straight to the symbol lookup.
 * One mutex is held through the whole of find, so threads asking at the same time cannot load or
 * record a module twice.
 */
#include "modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <vector>
#include <mutex>

namespace modules {

namespace {

// Where the modules are: the executable's own directory first, then the
// build's bin/ (for executables built elsewhere, such as the tests).
std::vector<std::filesystem::path> directories() {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) found.push_back(self.parent_path());
    found.emplace_back(MODE13_MODULE_DIR);
    return found;
}

}  // namespace

void* find(const char* name, const char* symbol, std::string& why_not) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    std::lock_guard lock(mutex);
    // A new name starts with a null handle, and a failed load leaves it null, so the next call
    // searches again.
    void*& handle = loaded[name];
    const std::string file = std::string("mode13-") + name + ".so";
    if (!handle) {
        std::string reasons;
        for (const auto& dir : directories()) {
            const auto path = dir / file;
            if (!std::filesystem::exists(path)) continue;
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            const char* reason = dlerror();
            // A later directory's failure replaces an earlier one, so why_not reports the last.
            reasons = reason ? reason : path.string();
        }
        if (!handle) {
            why_not = "cannot load " + file + ": " + (reasons.empty() ? "not found" : reasons);
            return nullptr;
        }
    }
    dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) why_not = file + " has no " + symbol;
    return address;
}

}  // namespace modules
