// The eleven programs: what each shows, its keys, the data files it reads.
// Everything that lists the programs takes them from here: the programs' own
// mains, the gallery, the tests and the benchmarks directly, the scripts and
// the browser build through `mode13-list --tsv`. A program that is built but
// missing here fails to compile (see programs/all_programs.cpp.in).
#pragma once

#include <iterator>
#include <string_view>

// A program: its facts, and its entry point once it is linked in.
struct ProgramInfo {
    const char* name;
    void (*entry)() = nullptr;    // set where the program is linked (its main, find_program)
    bool ray_tracer = false;      // counts finished frames instead of keyboard polls
    const char* summary = "";     // one line on what it shows
    const char* keys = "";        // one line on its keys
    const char* start_keys = "";  // scripted keys a headless run needs to reach its frames (--keys)
    const char* data_files = "";  // the files it reads, space-separated, as the data set names them
    int paced_fps = 0;            // the frame rate it holds itself to; 0: as fast as it can
    bool esc_ends = true;         // Esc is among the keys that end it while it runs
};

// In the order the gallery shows them.
inline constexpr ProgramInfo catalog[] = {
    {.name = "burrow_a",
     .summary = "A textured tunnel seen down its axis, streaming and turning.",
     .keys = "any key shows the frame count, a second key ends",
     .data_files = "ANGELS.PKQ"},
    {.name = "burrow_b",
     .summary = "The second tunnel: the same flight through a differently shaped bore.",
     .keys = "any key shows the frame count, a second key ends",
     .data_files = "ANGELS.PKQ"},
    {.name = "barrel_a",
     .summary = "A shaded, textured barrel turning about its vertical axis.",
     .keys = "any key ends",
     .data_files = "DIST11.RAW DIST10.RAW"},
    {.name = "barrel_b",
     .summary = "The second barrel: another solid and texture, other colours.",
     .keys = "any key ends",
     .data_files = "DIST5.RAW DIST4.RAW"},
    {.name = "barrel_c",
     .summary = "A tilting barrel drawn from both sides in 4x4 squares.",
     .keys = "any key ends",
     .data_files = "DIST3.RAW DIST2.RAW"},
    {.name = "ripple",
     .summary = "A picture under water with circular waves.",
     .keys = "any key leaves the title; then any key ends",
     .start_keys = "space",
     .data_files = "ANGELS.PKQ"},
    {.name = "seraph",
     .summary = "A colour picture lit by a lamp circling over a relief.",
     .keys = "any key ends",
     .data_files = "ANGEL1.PKQ seraph.PKQ"},
    {.name = "globe_bump",
     .summary = "A bump-mapped globe lit by an orbiting light.",
     .keys = "+ / - size, 4 / 6 turn, Q ends",
     .data_files = "TIERRA.RAW TIERRA2.RAW",
     .esc_ends = false},
    {.name = "scanfield",
     .summary = "A glowing heat field at 160x100, self-paced at 30 frames a second.",
     .keys = "any key shows the frame rate, a second key ends",
     .paced_fps = 30},
    {.name = "orbtrace",
     .ray_tracer = true,
     .summary = "Ray-traced spheres with shadows, highlights and mirrors (200 frames).",
     .keys = "none; a key closes the last frame",
     .esc_ends = false},
    {.name = "orbtrace_fx",
     .ray_tracer = true,
     .summary = "Fixed-point ray-traced spheres lit by a travelling light (801 frames).",
     .keys = "none; a key closes the last frame",
     .esc_ends = false},
};

// A program's place in the catalog, or -1; usable at compile time (by index,
// since the sanitizers make a comparison of addresses non-constant).
constexpr int catalog_index(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(catalog)); ++i)
        if (name == catalog[i].name) return i;
    return -1;
}

constexpr bool in_catalog(std::string_view name) { return catalog_index(name) >= 0; }

// The catalog's entry of a program, or null.
constexpr const ProgramInfo* catalog_entry(std::string_view name) {
    int i = catalog_index(name);
    return i < 0 ? nullptr : &catalog[i];
}
