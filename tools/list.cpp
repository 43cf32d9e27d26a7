// mode13-list: the programs, with what each shows and its keys.
// --names prints only the names; --tsv every fact of the catalog, one program
// a line, tab-separated: name, summary, keys, start keys (for --keys), data
// files (space-separated), ray tracer (1 or 0), the frame rate it holds
// itself to (0: none), its still's frame and keys, its long runs' keys, its
// page's buttons ("KEY meaning|..."), its effect's folder. Scripts and the
// browser build read this; new facts go at the end of the line.
#include <cstring>
#include <iostream>
#include <string_view>

#include "host/catalog.h"
#include "host/command_line.h"
#include "host/host.h"  // standard_output_written

int main(int argc, char** argv) {
    static const command_line::Option names[] = {{"--help"}, {"-h"}, {"--names"}, {"--tsv"}};
    std::string mode;
    command_line::Reader reader(argc, argv, names);
    for (command_line::Argument a; reader.next(a);) {
        if (a.name == "--help" || a.name == "-h") {
            std::cout << "usage: mode13-list [--names | --tsv]\n"
                         "The programs with what each shows and its keys; --names only their names,\n"
                         "--tsv every fact of the catalog, tab-separated.\n";
            return standard_output_written("mode13-list") ? 0 : 1;
        }
        if (!a.is_option || !mode.empty()) {
            std::cerr << command_line::mistake("mode13-list", "takes --names or --tsv, or nothing") << "\n";
            return 2;
        }
        mode = a.name;
    }
    if (!reader.error().empty()) {
        std::cerr << command_line::mistake("mode13-list", reader.error()) << "\n";
        return 2;
    }
    for (const ProgramInfo& entry : catalog) {
        if (mode == "--tsv")
            std::cout << entry.name << '\t' << entry.summary << '\t' << entry.keys << '\t' << entry.start_keys
                      << '\t' << entry.data_files << '\t' << entry.ray_tracer << '\t' << entry.paced_fps << '\t'
                      << entry.still_frame << '\t' << entry.still_keys << '\t' << entry.soak_keys << '\t'
                      << entry.web_buttons << '\t' << entry.folder << '\n';
        else if (mode == "--names")
            std::cout << entry.name << '\n';
        else
            std::cout << entry.name << std::string(13 - std::strlen(entry.name), ' ') << entry.summary
                      << " Keys: " << entry.keys << ".\n";
    }
    return standard_output_written("mode13-list") ? 0 : 1;
}
