#include <filesystem>
#include <iostream>

#include "all_programs.h"
#include "convert.h"
#include "host/layout.h"

namespace {

// The program's first frame on the new data: run here, headless, with the
// keys it needs to reach its frames, and its screen written as --screenshot does.
bool preview(const std::string& name, const std::string& data_dir, const std::string& png,
             std::string& error) {
    std::optional<ProgramInfo> program = find_program(name);
    if (!program) {
        error = "no program " + name;
        return false;
    }
    HostOptions options;
    options.headless = true;
    options.frames = 1;
    options.keys = program->start_keys;
    options.data_dir = data_dir;
    options.screenshot = png;
    RunResult result = run_program(*program, options);
    if (result.status != 0 || result.capture_failed) {
        error = name + " stopped (status " + std::to_string(result.status) + ")";
        return false;
    }
    return true;
}

// The folder whose data files a conversion replaces: FOLDER of an effect
// target, the folder of a file the programs read; "" otherwise (show, and
// files of other names). The command line is TARGET IMAGE OUT with options
// anywhere; the options named here take a value.
std::filesystem::path replaced_folder(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--for" || a == "--sea" || a == "--sea-colour" || a == "--preview")
            ++i;
        else if (a.size() < 2 || a[0] != '-')
            plain.push_back(a);
    }
    if (plain.size() != 3 || plain[0] == "show") return {};
    if (convert::is_effect_target(plain[0])) return plain[2];
    if (!layouts::find(plain[2])) return {};
    std::filesystem::path folder = std::filesystem::path(plain[2]).parent_path();
    return folder.empty() ? "." : folder;
}

// A conversion into the data set that came with the programs changes what
// every run without --data shows: said, with the command that undoes it.
void note_default_replaced(const std::vector<std::string>& args, std::ostream& err) {
    const std::string own = layout::default_data_folder();
    const std::filesystem::path folder = replaced_folder(args);
    std::error_code error;
    if (own.empty() || folder.empty() || !std::filesystem::equivalent(folder, own, error)) return;
    err << "mode13-convert: note: " << own << " is the programs' default data set, which every run "
        << "without --data reads: its pictures are replaced; " << layout::executable_folder()
        << "/mode13-assets " << own << " writes the default ones back\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = convert::main(args, std::cout, std::cerr, preview);
    if (status == 0) note_default_replaced(args, std::cerr);
    return status;
}
