// A fixture program for the window tests: a still test pattern under the
// host, until a key. window_pattern PATTERN [host options]:
//   checker  pixels alternately white and grey, a chess board of 1x1 squares
//            (white at even x + y, from the top left)
//   grey     a flat mid grey with a line of white text in the middle
//   tall     memory rows alternately white and black from row 0, each row
//            four scan lines tall (crtc_write(9, 3)), so rows 0..99 fill the screen
// No colour of a pattern but tall's black is black, so the picture's edges show.
#include <cstdio>
#include <cstring>
#include <string>

#include "display.h"
#include "host/host.h"
#include "host_services.h"

namespace {

std::string pattern;

void set_colour(int index, int r, int g, int b) {
    dac_write_index(index);
    dac_write(r);
    dac_write(g);
    dac_write(b);
}

void run_pattern() {
    enter_graphics_mode();
    set_colour(1, 63, 63, 63);
    set_colour(2, 40, 40, 40);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            int colour = pattern == "checker" ? 1 + (x + y) % 2 : pattern == "tall" ? (y + 1) % 2 : 2;
            frame_buffer[y * screen_width + x] = static_cast<std::uint8_t>(colour);
        }
    if (pattern == "tall") crtc_write(9, 3);
    if (pattern == "grey") print_at(13, 5, 1, "THE QUICK BROWN FOX 0123456789");
    while (poll_key().empty()) {
    }
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "checker") && std::strcmp(argv[1], "grey") && std::strcmp(argv[1], "tall"))) {
        std::fprintf(stderr, "usage: window_pattern checker|grey|tall [host options]\n");
        return 2;
    }
    pattern = argv[1];
    argv[1] = argv[0];
    ProgramInfo program{.name = "window_pattern", .entry = run_pattern, .keys = "any key ends"};
    return host_main(argc - 1, argv + 1, program);
}
