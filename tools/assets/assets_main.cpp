// mode13-assets: writes the default data set, the eleven files the programs
// read, into a directory. The same bytes on every machine.
#include <filesystem>
#include <iostream>
#include <string>

#include "host/command_line.h"
#include "image_io.h"
#include "layouts.h"
#include "scenes.h"

namespace {

// Returns the status it was given, so that main can print the help and leave in one statement.
int usage(std::ostream& out, int status) {
    out << "usage: mode13-assets [--earth IMAGE] DIR\n"
           "Writes the programs' data files into DIR:\n";
    for (const auto& layout : layouts::all())
        out << "  " << layout.name << " (" << layout.file_size << " bytes; " << layouts::readers(layout)
            << ")\n";
    out << "--earth IMAGE: the equirectangular Earth image for TIERRA.RAW and TIERRA2.RAW\n"
           "  (default " MODE13_EARTH_IMAGE "; without it a made-up planet is drawn)\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    static const command_line::Option options[] = {{"--help"}, {"-h"}, {"--earth", true}};
    std::string earth_path = MODE13_EARTH_IMAGE, dir;
    command_line::Reader reader(argc, argv, options);
    for (command_line::Argument a; reader.next(a);) {
        if (a.is_option && a.name == "--earth") {
            earth_path = a.value;
        } else if (a.is_option) {
            // The options left here are --help and -h; they answer at once, before the folder or
            // the image is looked at.
            return usage(std::cout, 0);
        } else if (dir.empty()) {
            dir = a.value;
        } else {
            std::cerr << command_line::mistake("mode13-assets", "one folder, not also '" + a.value + "'") << "\n";
            return 2;
        }
    }
    if (!reader.error().empty()) {
        std::cerr << command_line::mistake("mode13-assets", reader.error()) << "\n";
        return 2;
    }
    // An empty name is a mistake in the command, so it is refused here and does not fall through
    // to the made-up planet below.
    if (earth_path.empty()) {
        std::cerr << command_line::mistake("mode13-assets", "--earth needs an image file, not ''") << "\n";
        return 2;
    }
    if (dir.empty()) {
        std::cerr << command_line::mistake("mode13-assets", "takes the folder to write into") << "\n";
        return 2;
    }

    // A folder that already exists is no error, so a second run writes over the files of the
    // first.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::cerr << "mode13-assets: cannot create " << dir << ": " << error.message() << "\n";
        return 1;
    }

    scenes::Planet planet;
    std::vector<std::uint8_t> bytes;
    std::string why;
    image_io::Image earth;
    // `why` tells which of the two steps failed. Either failure is only a warning: the data set is
    // still completed, and the exit status can still be 0.
    if (image_io::read_file(earth_path, bytes, why) && image_io::decode(bytes, earth, why)) {
        planet = scenes::planet_from_image(earth);
    } else {
        std::cerr << "mode13-assets: warning: no Earth image (" << earth_path << ": " << why
                  << "); TIERRA.RAW and TIERRA2.RAW show a made-up planet "
                     "(Debian's xplanet-images has the real one)\n";
        planet = scenes::generated_planet();
    }

    // One planet serves all the layouts, so the globe's surface and relief agree. Files are
    // written one after another, and the first that fails ends the run with status 1, leaving the
    // earlier ones in the folder.
    for (const auto& layout : layouts::all()) {
        std::vector<std::uint8_t> file = layouts::encode(layout, scenes::make(layout, planet));
        std::string path = (std::filesystem::path(dir) / layout.name).string();
        if (!image_io::write_file(path, file, why)) {
            std::cerr << "mode13-assets: cannot write " << path << ": " << why << "\n";
            return 1;
        }
    }
    return 0;
}
