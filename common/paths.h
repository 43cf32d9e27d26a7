// How an effect with fast kernels names its ways to draw. Beside its plain
// algorithm each such effect declares, in its namespace:
//   enum class Path { plain, ... };           // plain first
//   inline constexpr NamedPath<Path> paths[]  // every path with its name
//   bool available(Path path);                // built, and the processor has it
// and a drawing function that takes a Path. plain is always available; every
// available path draws the same bytes as plain (the tests compare them all).
#pragma once

template <class Path>
struct NamedPath {
    Path path;
    const char* name;
};
