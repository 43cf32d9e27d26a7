/*
 * Enters graphics mode, then loads the palette as one unbroken stream of colour triples.
 */
#include "inicio.h"

#include "display.h"

void inicio() {
    enter_graphics_mode();
    dac_write_index(0);
    for (int N = 0; N < 128; ++N) {  // black to (0, 31, 63)
        dac_write(0);
        dac_write(N / 4);
        dac_write(N / 2);
    }
    // No new index is needed, as the 128 triples above leave the DAC at colour 128.
    for (int N = 0; N < 128; ++N) {  // on to (63, 62, 63)
        dac_write(N / 2);
        dac_write(N / 4 + 31);
        dac_write(63);
    }
}
