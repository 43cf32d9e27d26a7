// Parts of the host that bring libraries with them (the window and its SDL2
// with a chain of dozens of libraries, the video recorder and FFmpeg's chain
// of over a hundred, screenshots and GIFs with libpng and giflib) are shared
// modules, loaded the first time they are needed: a headless run without
// captures loads none of them, and starts about as fast as a process can.
//
// A module is mode13-NAME.so, beside the executable or in the build's bin/.
// Its code is compiled with hidden symbols, and its entry functions are
// extern "C" with MODE13_MODULE_ENTRY; it calls the host's own functions
// through the executable, which exports them. The host side of each module is
// in loaded_on_demand.cpp: functions of the same names and signatures as the
// module's, which load it and call its entry.
#pragma once

#include <string>

#define MODE13_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace modules {

// The address of `symbol` in module `name`, which is loaded once and stays;
// nullptr with the reason (the module or a library it needs is missing) when
// it cannot be loaded.
void* find(const char* name, const char* symbol, std::string& why_not);

}  // namespace modules
