// The window module's entry: the window backend of backend_window.cpp.
#include "backend.h"
#include "modules.h"

MODE13_MODULE_ENTRY Backend* mode13_window_backend(const HostOptions& options, std::string& why_not) {
    return make_window_backend(options, why_not).release();
}
