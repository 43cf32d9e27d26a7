// Every program of the build, runnable in this process.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/host.h"

std::optional<ProgramInfo> find_program(std::string_view name);
// In the catalog's (the gallery's) order.
std::vector<ProgramInfo> all_programs();
