// Placeholder until the program is built: a black screen until a key.
#include "display.h"
#include "host_services.h"

void run_barrel_a() {
    enter_graphics_mode();
    clear_screen();
    while (poll_key().empty()) {
    }
    end_program();
}

void run_barrel_b() {
    enter_graphics_mode();
    clear_screen();
    while (poll_key().empty()) {
    }
    end_program();
}

void run_barrel_c() {
    enter_graphics_mode();
    clear_screen();
    while (poll_key().empty()) {
    }
    end_program();
}

