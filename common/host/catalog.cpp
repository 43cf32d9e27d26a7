/*
 * Keeps the programs in one constant table and finds an entry by name; the pointer handed out
 * refers to the table itself, so it stays valid for the whole run and is not to be freed.
 */
#include "catalog.h"

// The flag is true only for the two ray tracers; ripple alone has a last field that is not empty,
// the key that takes it past its title.
const CatalogEntry catalog[11] = {
    {"burrow_a", false, "A textured tunnel seen down its axis, streaming and turning.",
     "any key shows the frame count, a second key ends", ""},
    {"burrow_b", false, "The second tunnel: the same flight through a differently shaped bore.",
     "any key shows the frame count, a second key ends", ""},
    {"barrel_a", false, "A shaded, textured barrel turning about its vertical axis.",
     "any key ends", ""},
    {"barrel_b", false, "The second barrel: another solid and texture, other colours.",
     "any key ends", ""},
    {"barrel_c", false, "A tilting barrel drawn from both sides in 4x4 squares.", "any key ends", ""},
    {"ripple", false, "A picture under water with circular waves.",
     "any key leaves the title; then any key ends", "space"},
    {"seraph", false, "A colour picture lit by a lamp circling over a relief.", "any key ends", ""},
    {"globe_bump", false, "A bump-mapped globe lit by an orbiting light.",
     "+ / - size, 4 / 6 turn speed, Q ends", ""},
    {"scanfield", false, "A glowing heat field at 160x100, self-paced at 30 frames a second.",
     "any key shows the frame rate, a second key ends", ""},
    {"orbtrace", true, "Ray-traced spheres with shadows, highlights and mirrors (200 frames).",
     "none; a key closes the last frame", ""},
    {"orbtrace_fx", true, "Fixed-point ray-traced spheres lit by a travelling light (801 frames).",
     "none; a key closes the last frame", ""},
};

// Names must match exactly: barrel_c is found at the fifth entry, while an unknown or empty name
// passes all eleven and gives null.
const CatalogEntry* catalog_entry(std::string_view name) {
    for (const auto& entry : catalog)
        if (name == entry.name) return &entry;
    return nullptr;
}
