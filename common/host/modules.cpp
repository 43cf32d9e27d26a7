#include "modules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>

#include "host_core.h"
#include "layout.h"
#include "module_calls.h"

namespace modules {

namespace {

std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is wrong with `path` as the place of a module ("" when nothing is):
// `what` names it in the message.
std::string untrusted(const std::string& path, const std::string& what) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return what + ": " + std::strerror(errno);
    if (info.st_uid != 0 && info.st_uid != geteuid())
        return what + " belongs to user " + std::to_string(info.st_uid) + ", neither you nor root";
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return what + " can be written by others than its owner (mode " + octal_mode(info.st_mode) + ")";
    return {};
}

}  // namespace

std::string why_refused(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path + ": " + std::strerror(errno);
    const std::string file = real;
    std::free(real);
    const std::string folder = file.rfind('/') > 0 ? file.substr(0, file.rfind('/')) : "/";
    std::string problem = untrusted(file, "the file");
    if (problem.empty()) problem = untrusted(folder, "its folder " + folder);
    return problem.empty() ? problem : "refused " + path + ": " + problem;
}

namespace {

// The loaded modules' removers of unfinished files, for a signal handler.
using Remover = void (*)() noexcept;
std::atomic<Remover> removers[8];
// Set once they have been called: the process is ending.
std::atomic<bool> unfinished_removed{false};

// Hands the newly loaded module the executable's calls and notes its remover.
void connect(void* handle) {
    static const ModuleCalls calls{&host::warn};
    if (auto entry = reinterpret_cast<void (*)(const ModuleCalls&)>(dlsym(handle, "mode13_connect"))) entry(calls);
    if (auto remover = reinterpret_cast<Remover>(dlsym(handle, "mode13_remove_unfinished_files"))) {
        for (std::atomic<Remover>& slot : removers) {
            Remover empty = nullptr;
            if (slot.compare_exchange_strong(empty, remover)) break;
        }
        // Loaded while the process ends (its finish goes on after the
        // removal): the module makes no unfinished file either.
        if (unfinished_removed.load()) remover();
    }
}

}  // namespace

void remove_unfinished_files() noexcept {
    unfinished_removed.store(true);
    for (std::atomic<Remover>& slot : removers)
        if (Remover remover = slot.load()) remover();
}

void* find(const char* name, const char* symbol, std::string& why_not) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    std::lock_guard lock(mutex);
    void*& handle = loaded[name];
    const std::string file = std::string("mode13-") + name + ".so";
    if (!handle) {
        std::string reasons, searched;
        for (const std::string& dir : layout::module_folders()) {
            searched += (searched.empty() ? "" : " and ") + dir;
            const std::string path = dir + "/" + file;
            if (access(path.c_str(), F_OK) != 0) continue;
            std::string reason = why_refused(path);
            if (reason.empty()) {
                handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle) {
                    connect(handle);
                    break;
                }
                const char* error = dlerror();
                reason = error ? error : path;
            }
            reasons += (reasons.empty() ? "" : "; ") + reason;
        }
        if (!handle) {
            why_not = "cannot load " + file + ": " + (reasons.empty() ? "not found in " + searched : reasons);
            return nullptr;
        }
    }
    dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) why_not = file + " has no " + symbol;
    return address;
}

}  // namespace modules
