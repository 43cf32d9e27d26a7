/*
 * Drawing goes straight into the shared frame_buffer, one palette index a byte, while palette and
 * scan-line writes only change machine::state.adapter. So a palette write recolours pixels already
 * drawn without touching them. The whole-frame copy alone tells the host where it begins and ends.
 */
#include "display.h"

#include <algorithm>
#include <cstring>

#include "font.h"
#include "host/host_core.h"
#include "host/machine.h"

void enter_graphics_mode() { machine::enter_graphics_mode(); }

void clear_screen() { std::memset(frame_buffer, 0, frame_bytes); }

void put_pixel(int x, int y, int colour) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    frame_buffer[y * screen_width + x] = static_cast<std::uint8_t>(colour);
}

int get_pixel(int x, int y) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return 0;
    return frame_buffer[y * screen_width + x];
}

void dac_write_index(int index) {
    machine::Adapter& adapter = machine::state.adapter;
    // Selecting an entry also restarts at red, so a half-written colour is left as it stands.
    adapter.dac_index = index & 255;
    adapter.dac_component = 0;
}

void dac_write(int value) {
    machine::Adapter& adapter = machine::state.adapter;
    adapter.dac[adapter.dac_index][adapter.dac_component] = static_cast<std::uint8_t>(value & 63);
    if (++adapter.dac_component == 3) {
        adapter.dac_component = 0;
        // Entry 255 is followed by 0, which keeps the index inside the table.
        adapter.dac_index = (adapter.dac_index + 1) & 255;
    }
}

void crtc_write(int index, int value) {
    // Only the maximum scan line register changes what is shown here.
    if (index == 9) machine::state.adapter.lines_per_row = (value & 31) + 1;
}

void print_at(int row, int column, int colour, std::string_view text) {
    constexpr int columns = 40, rows = 25;
    for (unsigned char code : text) {
        // Tested before drawing, so text ending exactly in column 40 starts no new row.
        if (column > columns) {
            column = 1;
            ++row;
        }
        // Cells off the grid are skipped but still counted: text from column -1 shows from its
        // third character.
        if (row >= 1 && row <= rows && column >= 1) {
            const std::uint8_t* glyph = font::glyph(code);
            int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
            // Clear glyph bits write 0, so each cell replaces what was behind it.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    frame_buffer[(y0 + y) * screen_width + x0 + x] =
                        (glyph[y] & (0x80 >> x)) ? static_cast<std::uint8_t>(colour) : 0;
        }
        ++column;
    }
}

void print_at(int row, int column, int colour, double number) {
    print_at(row, column, colour, machine::number_text(number));
}

void copy_to_frame_buffer(const std::uint8_t* image, std::size_t bytes) {
    host::before_frame_copy();
    // A shorter image leaves the rest of the old frame; excess bytes are dropped.
    std::memcpy(frame_buffer, image, std::min<std::size_t>(bytes, frame_bytes));
    host::after_frame_copy();
}
