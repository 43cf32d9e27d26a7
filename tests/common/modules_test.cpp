// Modules loaded on demand: a headless run loads none of the libraries of
// the window, the video recorder or the pictures (PNG, GIF), nor, with the
// run-time libraries linked in, the shared C++ and GCC ones; a module
// imports nothing from the executable, which exports nothing of its own;
// the loader finds the modules' entries and names what it cannot find; and it
// loads modules only from the executable's own places, refusing any that
// others than the user or root could have written.
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/modules.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string bin_dir = fs::canonical(MODE13_BIN_DIR).string();

TEST(Modules, HeadlessRunsLoadNoWindowLibraries) {
    std::vector<const char*> not_loaded = {"libSDL2", "mode13-window", "libavcodec", "mode13-video", "libpng",
                                           "libgif", "mode13-pictures"};
#ifdef MODE13_STATIC_RUNTIME
    not_loaded.insert(not_loaded.end(), {"libstdc++", "libgcc_s"});
#endif
    for (const ProgramInfo& program : catalog) {
        std::string out;
        const std::string command = std::string("LD_DEBUG=files '") + MODE13_BIN_DIR + "/" + program.name +
                                    "' --headless --frames 1 --data '" + MODE13_DATA_DIR + "'";
        ASSERT_EQ(test::run_command(command, &out), 0) << program.name << ": " << out;
        ASSERT_NE(out.find("libc.so"), std::string::npos) << "the loader listed no libraries: " << out;
        for (const char* library : not_loaded)
            EXPECT_EQ(out.find(library), std::string::npos) << program.name << " loaded " << library;
    }
}

TEST(Modules, FindsTheEntryOrNamesWhatIsMissing) {
    struct Case {
        const char* module;
        const char* symbol;
        std::string why_not;  // empty: found
    };
    const Case cases[] = {
        {"window", "mode13_window_backend", ""},
        {"window", "open_window", "mode13-window.so has no open_window"},  // hidden in it
        {"pictures", "mode13_encode_png", ""},
        {"pictures", "mode13_gif_recorder", ""},
        {"video", "mode13_video_recorder", ""},
        {"video", "mode13_connect", ""},  // every module's
        {"no_such_module", "entry",
         "cannot load mode13-no_such_module.so: not found in " + bin_dir + " and " +
             fs::path(bin_dir).parent_path().string() + "/lib/mode13"},
    };
    for (const Case& c : cases) {
        std::string why_not;
        void* address = modules::find(c.module, c.symbol, why_not);
        EXPECT_EQ(address != nullptr, c.why_not.empty()) << c.module << " " << c.symbol;
        EXPECT_EQ(why_not, c.why_not) << c.module << " " << c.symbol;
    }
}

// The dynamic symbols of an ELF file as nm lists them ("NAME@VERSION" or
// "NAME"), undefined or defined ones.
std::vector<std::string> dynamic_symbols(const std::string& file, bool undefined) {
    std::string out;
    const std::string command =
        std::string("nm -D --format=just-symbols ") + (undefined ? "--undefined-only '" : "--defined-only '") + file + "'";
    EXPECT_EQ(test::run_command(command, &out), 0) << out;
    std::vector<std::string> symbols;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) symbols.push_back(line);
    return symbols;
}

// A symbol of this project's code: one named mode13_, or a C++ one that
// neither carries the C++ runtime's version (libstdc++'s have GLIBCXX_ or
// CXXABI_; the system libraries the modules use are C libraries) nor names
// the runtime's own (the sanitizers' runtime defines operator new and some
// of std:: unversioned).
bool is_project_symbol(const std::string& symbol) {
    if (symbol.starts_with("mode13")) return true;
    if (!symbol.starts_with("_Z") || symbol.find('@') != std::string::npos) return false;
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                         &std::free);
    if (status != 0) return true;
    const std::string_view name = demangled.get();
    for (std::string_view runtime : {"std::", "__gnu_cxx::", "operator new", "operator delete", "typeinfo for std::",
                                     "vtable for std::", "VTT for std::", "typeinfo name for std::"})
        if (name.starts_with(runtime)) return false;
    return true;
}

TEST(Modules, TellTheProjectsSymbolsFromTheRuntimes) {
    const std::pair<const char*, bool> cases[] = {
        {"_ZN5files13ReplacingFile4openERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE", true},
        {"_ZN6looks4nameE4Look", true},
        {"_Z11palette_rgbRKSt5arrayIS_IhLm3EELm256EE", true},
        {"mode13_window_backend", true},
        {"_Znwm", false},  // the sanitizers' operator new
        {"_ZdlPvm@GLIBCXX_3.4.21", false},
        {"_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE9_M_appendEPKcm@GLIBCXX_3.4.21", false},
        {"SDL_Init", false},
        {"png_create_write_struct@PNG16_0", false},
    };
    for (auto [symbol, project] : cases) EXPECT_EQ(is_project_symbol(symbol), project) << symbol;
}

TEST(Modules, ImportOnlySystemLibrariesSymbols) {
    for (const char* module : {"window", "pictures", "video"}) {
        const std::string file = bin_dir + "/mode13-" + module + ".so";
        const std::vector<std::string> imports = dynamic_symbols(file, true);
        EXPECT_FALSE(imports.empty()) << file;
        for (const std::string& symbol : imports)
            EXPECT_FALSE(is_project_symbol(symbol)) << module << " imports " << symbol;
    }
}

TEST(Modules, ProgramsExportNothingOfTheirOwn) {
    std::vector<std::string> names = {"mode13-gallery"};  // the gallery opens the window too
    for (const ProgramInfo& program : catalog) names.push_back(program.name);
    for (const std::string& name : names)
        for (const std::string& symbol : dynamic_symbols(bin_dir + "/" + name, false))
            EXPECT_FALSE(is_project_symbol(symbol)) << name << " exports " << symbol;
}

// A module file in a folder of its own, with the modes and owner a case gives.
struct ModuleFixture {
    test::TempDir dir;
    fs::path folder = dir.path() / "lib";
    fs::path file = folder / "mode13-pictures.so";
    ModuleFixture(mode_t folder_mode, mode_t file_mode, uid_t owner) {
        fs::create_directory(folder);
        dir.write("lib/mode13-pictures.so", "not really a module");
        EXPECT_EQ(chmod(file.c_str(), file_mode), 0);
        EXPECT_EQ(chmod(folder.c_str(), folder_mode), 0);
        if (owner != geteuid()) {
            EXPECT_EQ(chown(file.c_str(), owner, static_cast<gid_t>(-1)), 0);
        }
    }
    ~ModuleFixture() { chmod(folder.c_str(), 0755); }
};

TEST(Modules, RefusesWhatOthersCouldHaveWritten) {
    const uid_t me = geteuid(), stranger = 65534;
    struct Case {
        const char* name;
        mode_t folder_mode, file_mode;
        uid_t owner;
        std::string refusal;  // after "refused FILE: "; empty: loadable
    };
    const Case cases[] = {
        {"private", 0755, 0755, me, ""},
        {"read-only", 0555, 0444, me, ""},
        {"group-writable folder", 0775, 0755, me, "its folder FOLDER can be written by others than its owner (mode 0775)"},
        {"world-writable folder", 0777, 0755, me, "its folder FOLDER can be written by others than its owner (mode 0777)"},
        {"sticky like /tmp", 01777, 0755, me, "its folder FOLDER can be written by others than its owner (mode 1777)"},
        {"group-writable file", 0755, 0775, me, "the file can be written by others than its owner (mode 0775)"},
        {"world-writable file", 0755, 0757, me, "the file can be written by others than its owner (mode 0757)"},
        {"another user's file", 0755, 0755, stranger, "the file belongs to user 65534, neither you nor root"},
    };
    for (const Case& c : cases) {
        if (c.owner != me && me != 0) continue;  // only root can give a file away
        ModuleFixture module(c.folder_mode, c.file_mode, c.owner);
        std::string expected = c.refusal;
        if (const std::size_t at = expected.find("FOLDER"); at != std::string::npos)
            expected.replace(at, 6, fs::canonical(module.folder).string());
        if (!expected.empty()) expected = "refused " + module.file.string() + ": " + expected;
        EXPECT_EQ(modules::why_refused(module.file), expected) << c.name;
    }
}

TEST(Modules, ALinkIsJudgedByTheFileItLeadsTo) {
    ModuleFixture module(0777, 0755, geteuid());
    const fs::path safe = module.dir.path() / "safe";
    fs::create_directory(safe);
    fs::create_symlink(module.file, safe / "mode13-pictures.so");
    EXPECT_NE(modules::why_refused(safe / "mode13-pictures.so").find("its folder"), std::string::npos);
}

// The real programs, copied elsewhere: they load modules from their own
// folder or its ../lib/mode13 only, never from the build they came from.
struct CopiedProgram {
    test::TempDir dir;
    fs::path bin = dir.path() / "bin";
    CopiedProgram() {
        fs::create_directory(bin);
        fs::copy_file(bin_dir + "/barrel_a", bin / "barrel_a");
    }
    void add_module(const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(bin_dir + "/mode13-pictures.so", folder / "mode13-pictures.so");
    }
    // A screenshot needs the pictures module; the output lists what the loader opened.
    int screenshot(std::string& out) const {
        return test::run_command("cd '" + dir.path().string() + "' && LD_DEBUG=files bin/barrel_a --headless --frames 1 --data '" +
                                     MODE13_DATA_DIR + "' --screenshot shot.png",
                                 &out);
    }
    bool shot_written() const { return fs::exists(dir.path() / "shot.png"); }
};

TEST(Modules, ACopiedProgramDoesNotReachBackIntoTheBuild) {
    CopiedProgram copy;
    std::string out;
    EXPECT_EQ(copy.screenshot(out), 1) << out;
    const std::string root = fs::canonical(copy.dir.path()).string();
    EXPECT_NE(out.find("barrel_a: could not write shot.png: cannot load mode13-pictures.so: not found in " + root +
                       "/bin and " + root + "/lib/mode13"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(bin_dir + "/mode13-"), std::string::npos) << "loaded from the build: " << out;
    EXPECT_FALSE(copy.shot_written());
}

TEST(Modules, ACopiedProgramFindsItsModulesBesideItOrInLibMode13) {
    for (const char* place : {"bin", "lib/mode13"}) {
        CopiedProgram copy;
        copy.add_module(copy.dir.path() / place);
        std::string out;
        EXPECT_EQ(copy.screenshot(out), 0) << place << ": " << out;
        EXPECT_NE(out.find(fs::canonical(copy.dir.path() / place).string() + "/mode13-pictures.so"), std::string::npos)
            << place << ": " << out;
        EXPECT_TRUE(copy.shot_written()) << place;
    }
}

TEST(Modules, AModuleInAWorldWritableFolderIsRefused) {
    CopiedProgram copy;
    copy.add_module(copy.bin);
    ASSERT_EQ(chmod(copy.bin.c_str(), 0777), 0);
    std::string out;
    EXPECT_EQ(copy.screenshot(out), 1) << out;
    const std::string bin = fs::canonical(copy.bin).string();
    EXPECT_NE(out.find("cannot load mode13-pictures.so: refused " + bin + "/mode13-pictures.so: its folder " + bin +
                       " can be written by others than its owner (mode 0777)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("file=" + bin + "/mode13-pictures.so"), std::string::npos) << "loaded: " << out;
    EXPECT_FALSE(copy.shot_written());
    chmod(copy.bin.c_str(), 0755);
}

}  // namespace
