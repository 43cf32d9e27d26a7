// mode13-assets: writes the default data set, the eleven files the programs
// read, into a directory. The same bytes on every machine.
#include <filesystem>
#include <iostream>
#include <string>

#include "image_io.h"
#include "layouts.h"
#include "scenes.h"

namespace {

// Hands `status` back so that callers can print and return in one statement: 0 with the text on
// standard output for --help, 2 on standard error for a wrong command line.
int usage(std::ostream& out, int status) {
    out << "usage: mode13-assets [--earth IMAGE] DIR\n"
           "Writes the programs' data files into DIR:\n";
    // The same table drives the writing loop in main, so the help lists exactly the files that get
    // written.
    for (const auto& layout : layouts::all())
        out << "  " << layout.name << " (" << layout.file_size << " bytes; " << layout.readers
            << ")\n";
    out << "--earth IMAGE: the equirectangular Earth image for TIERRA.RAW and TIERRA2.RAW\n"
           "  (default " MODE13_EARTH_IMAGE "; without it a made-up planet is drawn)\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The macro has to be a string literal, since the usage text joins it to its neighbours.
    std::string earth_path = MODE13_EARTH_IMAGE, dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage(std::cout, 0);
        if (arg == "--earth") {
            // An empty value counts as a missing one.
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::cerr << "mode13-assets: --earth needs an image file\n";
                return usage(std::cerr, 2);
            }
            earth_path = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "mode13-assets: unknown option " << arg << "\n";
            return usage(std::cerr, 2);
        } else if (dir.empty()) {
            dir = arg;
        } else {
            return usage(std::cerr, 2);
        }
    }
    if (dir.empty()) return usage(std::cerr, 2);

    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // A directory that already exists is not an error.
    if (error) {
        std::cerr << "mode13-assets: cannot create " << dir << ": " << error.message() << "\n";
        return 1;
    }

    scenes::Planet planet;
    std::vector<std::uint8_t> bytes;
    std::string why;
    image_io::Image earth;
    // decode runs only after a successful read, and `why` serves both. Without an image the run
    // still writes the whole set and exits with 0, after a warning.
    if (image_io::read_file(earth_path, bytes, why) && image_io::decode(bytes, earth, why)) {
        planet = scenes::planet_from_image(earth);
    } else {
        std::cerr << "mode13-assets: warning: no Earth image (" << earth_path << ": " << why
                  << "); TIERRA.RAW and TIERRA2.RAW show a made-up planet "
                     "(Debian's xplanet-images has the real one)\n";
        planet = scenes::generated_planet();
    }

    // Every layout is made from the same planet, so the globe's surface and its relief agree.
    for (const auto& layout : layouts::all()) {
        std::vector<std::uint8_t> file = layouts::encode(layout, scenes::make(layout, planet));
        std::string path = (std::filesystem::path(dir) / layout.name).string();
        if (!image_io::write_file(path, file, why)) {
            std::cerr << "mode13-assets: cannot write " << path << ": " << why << "\n";
            // Stops at the first failure; files written before it stay in the directory.
            return 1;
        }
    }
    return 0;
}
