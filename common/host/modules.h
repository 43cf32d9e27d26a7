// Parts of the host that bring libraries with them (the window and its SDL2
// with a chain of dozens of libraries, the video recorder and FFmpeg's chain
// of over a hundred, screenshots and GIFs with libpng and giflib) are shared
// modules, loaded the first time they are needed: a headless run without
// captures loads none of them, and starts about as fast as a process can.
//
// A module is mode13-NAME.so, beside the executable (the build's bin/) or in
// the installed lib/mode13/ beside its bin/ (layout.h); no other place is
// searched. A module that others could have changed is refused: one that is
// not the user's or root's, or that is in a folder writable by others.
// Its code is compiled with hidden symbols, and its entry functions are
// extern "C" with MODE13_MODULE_ENTRY. It links its own copy of the helpers
// it needs (files, looks, keys, the recordings' arithmetic) and imports
// nothing from the executable: the few calls it makes back come through
// pointers handed over at load (module_calls.h). The host side of the
// modules is in loaded_on_demand.cpp: functions that load a module and call
// its entry.
#pragma once

#include <string>

#define MODE13_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace modules {

// The address of `symbol` in module `name`, which is loaded once and stays;
// nullptr with the reason (the module is missing or refused, or a library it
// needs is missing) when it cannot be loaded.
void* find(const char* name, const char* symbol, std::string& why_not);

// Why the module file at `path` must not be loaded: it, or the folder it is
// really in, is owned by someone other than the user or root, or can be
// written by its group or by others. Empty when it may be loaded.
std::string why_refused(const std::string& path);

// Removes the unfinished files of every loaded module (each keeps its own
// list); after it, no module, also one loaded later, opens a new one.
// Async-signal-safe, as files::remove_unfinished_files.
void remove_unfinished_files() noexcept;

}  // namespace modules
