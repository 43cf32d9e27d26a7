// Key texts: names of the --keys script, and the PC scan codes of keys
// without a character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keys {

// Key text of a key without a character: character 0, then the scan code.
inline std::string extended(int scan_code) { return std::string(1, '\0') + char(scan_code); }

enum : int {
    home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79, down = 80,
    page_down = 81, insert = 82, del = 83, f1 = 59  // f1..f10 are 59..68
};

// One printable character or a key name (space, enter, esc, tab, backspace,
// comma, up, down, left, right, home, end, pgup, pgdn, ins, del, f1..f10).
std::optional<std::string> from_name(std::string_view name);

struct ScriptedKey {
    long at_poll;      // pending from this counted poll on; 0: once the one before is taken
    std::string key;
};

// Parses a comma-separated script; on error returns nullopt and sets `error`.
std::optional<std::vector<ScriptedKey>> parse_script(std::string_view list, std::string& error);

// A Unicode code point typed on the keyboard as a code page 437 byte; 0 when
// the code page has no such character.
unsigned char cp437_from_unicode(char32_t code_point);

}  // namespace keys
