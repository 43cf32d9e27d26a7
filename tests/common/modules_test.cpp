// Modules loaded on demand: a headless run loads none of the libraries of
// the window, the video recorder or the pictures (PNG, GIF), nor, with the
// run-time libraries linked in, the shared C++ and GCC ones; and the loader
// finds the window module's entry and names what it cannot find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/modules.h"
#include "test_support.h"

namespace {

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
        const char* why_not;  // empty: found
    };
    const Case cases[] = {
        {"window", "mode13_window_backend", ""},
        {"window", "make_window_backend", "mode13-window.so has no make_window_backend"},  // hidden in it
        {"no_such_module", "entry", "cannot load mode13-no_such_module.so: not found"},
    };
    for (const Case& c : cases) {
        std::string why_not;
        void* address = modules::find(c.module, c.symbol, why_not);
        EXPECT_EQ(address != nullptr, *c.why_not == '\0') << c.module << " " << c.symbol;
        EXPECT_EQ(why_not, c.why_not) << c.module << " " << c.symbol;
    }
}

}  // namespace
