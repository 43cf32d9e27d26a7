// Placeholder until the program is built: a black screen until a key.
#include "display.h"
#include "host_services.h"

void run_orbtrace_fx() {
    enter_graphics_mode();
    clear_screen();
    while (poll_key().empty()) {
    }
    end_program();
}

