// mode13-list: the programs, with what each shows and its keys.
// --names prints only the names; --tsv every fact of the catalog, one program
// a line, tab-separated: name, summary, keys, start keys (for --keys), data
// files (space-separated), ray tracer (1 or 0), the frame rate it holds
// itself to (0: none). Scripts and the browser build read this.
#include <cstring>
#include <iostream>
#include <string_view>

#include "host/catalog.h"
#include "host/host.h"  // standard_output_written

int main(int argc, char** argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (argc > 2 || (mode != "" && mode != "--names" && mode != "--tsv")) {
        std::cerr << "usage: mode13-list [--names | --tsv]\n";
        return 2;
    }
    for (const ProgramInfo& entry : catalog) {
        if (mode == "--tsv")
            std::cout << entry.name << '\t' << entry.summary << '\t' << entry.keys << '\t' << entry.start_keys
                      << '\t' << entry.data_files << '\t' << entry.ray_tracer << '\t' << entry.paced_fps << '\n';
        else if (mode == "--names")
            std::cout << entry.name << '\n';
        else
            std::cout << entry.name << std::string(13 - std::strlen(entry.name), ' ') << entry.summary
                      << " Keys: " << entry.keys << ".\n";
    }
    return standard_output_written("mode13-list") ? 0 : 1;
}
