// The window module's entry: the window backend of backend_window.cpp.
#include "backend_window.h"
#include "modules.h"

MODE13_MODULE_ENTRY Backend* mode13_window_backend(const HostOptions& options, std::string& why_not) {
    return open_window(options, why_not).release();
}
