// What a module asks of the executable that loaded it. A module imports no
// symbol from the executable: the loader hands it these functions through
// its entry mode13_connect when it loads it (modules.cpp), and the module's
// code calls them through module_calls.
#pragma once

#include <string_view>

#include "modules.h"

struct ModuleCalls {
    void (*warn)(std::string_view text);  // "PROGRAM: warning: text"
};

// Every module's entries for the loader: the calls handed over, and the
// module's own unfinished files removed (its copy of files.cpp keeps them).
MODE13_MODULE_ENTRY void mode13_connect(const ModuleCalls& calls);
MODE13_MODULE_ENTRY void mode13_remove_unfinished_files() noexcept;

namespace module_calls {

// A warning through the executable's warn; on the error stream as it is
// before the module is connected.
void warn(std::string_view text);

}  // namespace module_calls
