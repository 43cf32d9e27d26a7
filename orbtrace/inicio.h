// The ray tracers' display set-up: the graphics mode and a palette of two
// ramps, black to (0, 31, 63) in colours 0..127, on to (63, 62, 63) in 128..255.
#pragma once

void inicio();
