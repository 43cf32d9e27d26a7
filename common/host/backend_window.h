// The window module's backend: an SDL2 window (backend_window.cpp).
#pragma once

#include <memory>
#include <string>

#include "backend.h"

// The window, or nullptr with why not (no display, SDL cannot start).
std::unique_ptr<Backend> open_window(const HostOptions& options, std::string& why_not);
