/*
 * Lays out a still card: the name and the wrapped text become rows of glyphs, centred as one block
 * and drawn into a fresh Screen that is returned by value. Drawing clips at the edges, so
 * oversized input loses its outer parts.
 */
#include "title_card.h"

#include <string>
#include <vector>

#include "font.h"

namespace {

constexpr int name_colour = 14;  // yellow among the text colours
constexpr int text_colour = 7;   // light grey
constexpr int columns = screen_width / 8;

// Draws text with each glyph pixel a scale x scale square.
void draw(Screen& screen, int x0, int y0, std::string_view text, int colour, int scale) {
    // Unsigned, so codes above 127 do not turn negative as glyph numbers.
    for (unsigned char code : text) {
        const std::uint8_t* glyph = font::glyph(code);
        for (int y = 0; y < 8 * scale; ++y)
            for (int x = 0; x < 8 * scale; ++x) {
                int px = x0 + x, py = y0 + y;
                if (px < 0 || px >= screen_width || py < 0 || py >= screen_height) continue;
                // Bit 7 is the leftmost pixel; clear bits leave the screen as it was.
                if (glyph[y / scale] & (0x80 >> (x / scale)))
                    screen.memory[py * screen_width + px] = static_cast<std::uint8_t>(colour);
            }
        x0 += 8 * scale;
    }
}

// Breaks greedily at spaces; width must be above 0, or the splitting loop never ends.
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t space = text.find(' ', at);
        std::string_view word = text.substr(at, space == std::string_view::npos ? text.npos : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        if (!current.empty() && current.size() + 1 + word.size() > width) {
            lines.push_back(current);
            current.clear();
        }
        if (!current.empty()) current += ' ';
        current += word;
        // With width 38, an 80-letter word gives lines of 38 and 38, and the next word joins the
        // remaining 4.
        while (current.size() > width) {  // a word longer than a line
            lines.push_back(current.substr(0, width));
            current.erase(0, width);
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

}  // namespace

Screen title_card(std::string_view name, std::string_view text) {
    Screen screen;
    screen.palette = machine::default_palette();
    int name_scale = name.size() * 16 <= static_cast<std::size_t>(screen_width) ? 2 : 1;
    std::vector<std::string> lines = wrapped(text, columns - 2);
    // A double-size name and two lines take 16 + 12 + 20 = 48 rows.
    int height = 8 * name_scale + 12 + 10 * static_cast<int>(lines.size());
    int y = (screen_height - height) / 2;
    // The signed cast lets a name wider than the screen start at a negative x.
    draw(screen, (screen_width - static_cast<int>(name.size()) * 8 * name_scale) / 2, y, name,
         name_colour, name_scale);
    y += 8 * name_scale + 12;
    for (const std::string& line : lines) {
        draw(screen, (screen_width - static_cast<int>(line.size()) * 8) / 2, y, line, text_colour, 1);
        y += 10;
    }
    return screen;
}
