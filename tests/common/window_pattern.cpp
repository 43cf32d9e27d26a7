// A fixture program for the window tests: a still test pattern under the
// host, until a key. window_pattern PATTERN [host options]:
//   checker  pixels alternately white and grey, a chess board of 1x1 squares
//            (white at even x + y, from the top left)
//   grey     a flat mid grey with a line of white text in the middle
//   tall     memory rows alternately white and black from row 0, each row
//            four scan lines tall (crtc_write(9, 3)), so rows 0..99 fill the screen
// No colour of a pattern but tall's black is black, so the picture's edges show.
// window_pattern picture PATTERN LOOK WIDTHxHEIGHT FILE writes, as a binary
// PPM, the picture the CPU draws of the pattern for a window of that size
// (looks::area_picture; crt by looks::crt_picture), to compare the window's own with.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "display.h"
#include "host/host.h"
#include "host/looks.h"
#include "host/machine.h"
#include "host_services.h"

namespace {

std::string pattern;

void set_colour(int index, int r, int g, int b) {
    dac_write_index(index);
    dac_write(r);
    dac_write(g);
    dac_write(b);
}

void draw_pattern() {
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
}

void run_pattern() {
    draw_pattern();
    while (poll_key().empty()) {
    }
    end_program();
}

bool known_pattern(const char* name) {
    return !std::strcmp(name, "checker") || !std::strcmp(name, "grey") || !std::strcmp(name, "tall");
}

int write_picture(int argc, char** argv) {
    int width = 0, height = 0;
    std::optional<Look> look = argc == 6 ? looks::parse(argv[3]) : std::nullopt;
    if (!look || !known_pattern(argv[2]) ||
        std::sscanf(argv[4], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) {
        std::fprintf(stderr, "usage: window_pattern picture checker|grey|tall pixel|sharp|crt WIDTHxHEIGHT FILE\n");
        return 2;
    }
    pattern = argv[2];
    draw_pattern();
    looks::Image image;
    if (*look == Look::crt) {  // the CPU's form of the window's shader
        looks::Image visible;
        looks::visible_rgb(machine::current_screen(), visible);
        looks::Area a = looks::four_by_three(width, height);
        looks::crt_picture(visible, a.width, a.height, a.x, image);
    } else {
        looks::area_picture(machine::current_screen(), *look, width, height, image);
    }
    std::FILE* file = std::fopen(argv[5], "wb");
    bool written = file && std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height) > 0 &&
                   std::fwrite(image.rgb.data(), 1, image.rgb.size(), file) == image.rgb.size();
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
        if (file) std::remove(argv[5]);
        std::fprintf(stderr, "window_pattern: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "picture")) return write_picture(argc, argv);
    if (argc < 2 || !known_pattern(argv[1])) {
        std::fprintf(stderr, "usage: window_pattern checker|grey|tall [host options]\n");
        return 2;
    }
    pattern = argv[1];
    argv[1] = argv[0];
    ProgramInfo program{.name = "window_pattern", .entry = run_pattern, .keys = "any key ends"};
    return host_main(argc - 1, argv + 1, program);
}
