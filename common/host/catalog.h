// The eleven programs: names, what they show, their keys.
#pragma once

#include <string_view>

struct CatalogEntry {
    const char* name;
    bool ray_tracer;
    const char* summary;
    const char* keys;
    const char* start_keys;  // scripted keys a headless run needs to reach its frames
};

// In the order the gallery shows them.
extern const CatalogEntry catalog[11];

const CatalogEntry* catalog_entry(std::string_view name);
