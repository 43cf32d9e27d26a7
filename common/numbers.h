// The number rules every effect follows, as the original programs computed:
// expressions in double, a float variable rounded on store, halves rounded
// to even, 16-bit integers that wrap. And one way to start a state afresh.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

// A value stored in a 32-bit float variable.
inline float stored(double value) { return static_cast<float>(value); }

// Rounded to the nearest integer, halves to even (the FPU's default mode).
inline long rounded(double value) { return static_cast<long>(std::nearbyint(value)); }

// A value kept in a 16-bit integer: the low 16 bits, signed.
inline std::int16_t wrap16(long value) { return static_cast<std::int16_t>(value); }

// Puts an effect's state back to its initial values in place (states hold
// megabytes of tables, too large for a temporary on the stack). The first
// start-up of a process finds the state as the program began with it, so it
// leaves it be: constructing it again would only write zeros over pages that
// nothing has touched yet, and make the system supply every one of them.
// Start-up is what first touches an effect's state.
template <class State>
void reset_state(State& state) {
    static bool started = false;
    if (started) {
        std::destroy_at(&state);
        std::construct_at(&state);
    }
    started = true;
}
