/*
 * Translates key names and Unicode characters into the key texts and code page 437 bytes that the
 * header describes. parse_script cuts a list at its commas, takes an optional poll number off an
 * item and hands the rest to from_name, whose failure fails the whole script. cp437_from_unicode
 * works apart from both. Nothing is kept between calls except constant tables.
 */
#include "keys.h"

#include <cctype>
#include <cstdlib>

namespace keys {

// Names must match exactly, letter case included, so "Esc" is unknown. An empty name gives
// nullopt.
std::optional<std::string> from_name(std::string_view name) {
    // A lone character stands for itself, so "f" is the letter and not a function key. The cast is
    // needed because isprint is undefined for negative char values.
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0])))
        return std::string(name);
    struct Named {
        std::string_view name;
        std::string key;
    };
    // Keys without a character start with a zero byte, so their length must come from the string's
    // size, not from a C string scan.
    static const Named named[] = {
        {"space", " "},    {"enter", "\r"},  {"esc", "\x1b"},     {"tab", "\t"},
        {"backspace", "\b"}, {"comma", ","}, {"up", extended(up)}, {"down", extended(down)},
        {"left", extended(left)}, {"right", extended(right)}, {"home", extended(home)},
        {"end", extended(end)}, {"pgup", extended(page_up)}, {"pgdn", extended(page_down)},
        {"ins", extended(insert)}, {"del", extended(del)}};
    for (const auto& n : named)
        if (n.name == name) return n.key;
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int number = std::atoi(std::string(name.substr(1)).c_str());
        // Writing the number back rejects what atoi lets through: "f01" and "f1x" both read as 1
        // but differ from "1". "f10" gives 59 + 10 - 1 = 68.
        if (number >= 1 && number <= 10 && std::to_string(number) == name.substr(1))
            return extended(f1 + number - 1);
    }
    return std::nullopt;
}

std::optional<std::vector<ScriptedKey>> parse_script(std::string_view list, std::string& error) {
    std::vector<ScriptedKey> script;
    // An empty list is a valid script without keys, but an empty item, as in "a,,b" or after a
    // trailing comma, is an unknown key.
    if (list.empty()) return script;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string_view item = list.substr(start, comma == std::string_view::npos ? list.npos
                                                                                  : comma - start);
        ScriptedKey scripted{0, {}};
        std::string_view key_name = item;
        std::size_t colon = item.find(':');
        // The colon separates only with text on both sides, so ":" remains a key and "3::" is the
        // colon key at poll 3.
        if (colon != std::string_view::npos && colon > 0 && item.size() > colon + 1) {
            std::string_view number = item.substr(0, colon);
            bool digits = true;
            for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c));
            if (digits) {
                // Leading zeros do not count towards the limit. Nine significant digits fit even a
                // 32-bit long, so atol cannot overflow.
                std::size_t first = number.find_first_not_of('0');
                std::string_view significant = first == number.npos ? "" : number.substr(first);
                if (significant.size() > 9) {
                    error = "frame number out of range (1 to 999999999): '" + std::string(item) + "'";
                    return std::nullopt;
                }
                scripted.at_poll = std::atol(std::string(number).c_str());
                key_name = item.substr(colon + 1);
                if (scripted.at_poll < 1) {
                    error = "poll numbers count from 1: '" + std::string(item) + "'";
                    return std::nullopt;
                }
            }
        }
        // After a prefix that is not a number, key_name is still the whole item, so "x:a" fails
        // here.
        auto key = from_name(key_name);
        if (!key) {
            error = "unknown key '" + std::string(item) +
                    "' (one printable character, or space enter esc tab backspace comma up down "
                    "left right home end pgup pgdn ins del f1..f10, optionally after N:)";
            return std::nullopt;
        }
        scripted.key = *key;
        script.push_back(scripted);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return script;
}

unsigned char cp437_from_unicode(char32_t c) {
    if (c >= 32 && c < 127) return static_cast<unsigned char>(c);
    // The upper half of code page 437.
    static const char32_t upper[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    // Index i stands for byte 128 + i: 0x00E9 is at index 2 and gives 130.
    for (int i = 0; i < 128; ++i)
        if (upper[i] == c) return static_cast<unsigned char>(128 + i);
    // Control characters and 127 end here too; no successful result is below 32, so 0 is
    // unambiguous.
    return 0;
}

}  // namespace keys
