// The entries every module has besides its own (linked into each module):
// the executable's calls handed over, and its unfinished files removed for
// a signal that ends the process (files.cpp keeps each module's own list).
#include "module_calls.h"

#include <atomic>
#include <cstdio>

#include "files.h"

namespace {
std::atomic<void (*)(std::string_view)> connected_warn{nullptr};
}  // namespace

MODE13_MODULE_ENTRY void mode13_connect(const ModuleCalls& calls) { connected_warn = calls.warn; }

MODE13_MODULE_ENTRY void mode13_remove_unfinished_files() noexcept { files::remove_unfinished_files(); }

namespace module_calls {

void warn(std::string_view text) {
    if (auto* host_warn = connected_warn.load()) {
        host_warn(text);
        return;
    }
    std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace module_calls
