// Where a program's own files are, found from the executable's real path:
// in the build tree (build/bin/PROGRAM, its modules beside it, build/data)
// or installed (PREFIX/bin/PROGRAM, PREFIX/lib/mode13/, PREFIX/share/mode13/
// data/). No path of the build is compiled in, so a copy or an install finds
// only what lies with it.
#pragma once

#include <string>
#include <vector>

namespace layout {

// The folder of the running executable ("" when the system does not say).
std::string executable_folder();

// The folders the modules are loaded from: the executable's own, then the
// installed layout's lib/mode13 beside its bin/.
std::vector<std::string> module_folders();

// The default data set that belongs to the executable: the installed
// share/mode13/data, or the data/ of the build tree it was built in; "" when
// there is none.
std::string default_data_folder();

// Whether `folder` holds a file named as one of `names` (space-separated),
// without regard to letter case, as the programs find their data files.
bool holds_any(const std::string& folder, const std::string& names);

}  // namespace layout
