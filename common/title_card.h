// A title card for a recording: the program's name large and a line on what
// it shows, in the mode's 8x8 font, centred on a black screen.
#pragma once

#include <string_view>

#include "host/machine.h"

// Long lines are wrapped at spaces onto the next text rows.
Screen title_card(std::string_view name, std::string_view text);
