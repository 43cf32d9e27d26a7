#include "modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

namespace modules {

namespace {

// Where the modules are: the executable's own directory first, then the
// build's bin/ (for executables built elsewhere, such as the tests).
std::vector<std::string> directories() {
    std::vector<std::string> found;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const std::string path(self, static_cast<std::size_t>(length));
        found.push_back(path.substr(0, path.rfind('/')));
    }
    found.emplace_back(MODE13_MODULE_DIR);
    return found;
}

}  // namespace

void* find(const char* name, const char* symbol, std::string& why_not) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    std::lock_guard lock(mutex);
    void*& handle = loaded[name];
    const std::string file = std::string("mode13-") + name + ".so";
    if (!handle) {
        std::string reasons;
        for (const std::string& dir : directories()) {
            const std::string path = dir + "/" + file;
            if (access(path.c_str(), F_OK) != 0) continue;
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            const char* reason = dlerror();
            reasons = reason ? reason : path;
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
