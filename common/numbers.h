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

// rounded(value) for a value of magnitude below 2^51, without a library call:
// adding 1.5 * 2^52 leaves no bits below the units and rounds as the default
// mode does (halves to even); taking it off again is exact.
inline long rounded_small(double value) {
    constexpr double shift = 0x1.8p52;
    return static_cast<long>((value + shift) - shift);
}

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
