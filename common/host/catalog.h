// The programs: what each shows, its keys, the data files it reads. Each
// effect's folder gives its programs' entries in its catalog.inc; the build
// gathers every folder's (catalog_parts.h, generated) into `catalog`.
// Everything that lists the programs takes them from here: the programs' own
// mains, the gallery, the tests and the benchmarks directly, the scripts and
// the browser build through `mode13-list --tsv`. A program that is built but
// missing here fails to compile (see programs/all_programs.cpp.in).
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

// A program: its facts, and its entry point once it is linked in.
struct ProgramInfo {
    const char* name = "";
    void (*entry)() = nullptr;    // set where the program is linked (its main, find_program)
    int order = 0;                // its place in the gallery: lower first, then by name
    bool ray_tracer = false;      // counts finished frames instead of keyboard polls
    const char* summary = "";     // one line on what it shows
    const char* keys = "";        // one line on its keys
    const char* start_keys = "";  // scripted keys a headless run needs to reach its frames (--keys)
    const char* data_files = "";  // the files it reads, space-separated, as the data set names them
    int paced_fps = 0;            // the frame rate it holds itself to; 0: as fast as it can
    bool esc_ends = true;         // Esc is among the keys that end it while it runs
    int still_frame = 60;         // its still (docs/stills) shows the screen after this many frames
    const char* still_keys = "";  // keys for the still, after the start keys
    const char* soak_keys = "";   // keys for the long runs under the sanitizers, after the start keys
    const char* web_buttons = ""; // its page's buttons for touch screens: "KEY meaning|KEY meaning"
    const char* folder = "";      // its effect's folder in the tree (set by the build)
};

// Every folder's entries, in the gallery's order.
template <std::size_t count>
struct CatalogGatherer {
    std::array<ProgramInfo, count> all{};
    std::size_t filled = 0;

    constexpr CatalogGatherer& add(std::span<const ProgramInfo> part, const char* folder) {
        for (ProgramInfo entry : part) {
            entry.folder = folder;
            all[filled++] = entry;
        }
        return *this;
    }
    static constexpr bool before(const ProgramInfo& a, const ProgramInfo& b) {
        return a.order != b.order ? a.order < b.order : std::string_view(a.name) < std::string_view(b.name);
    }
    constexpr std::array<ProgramInfo, count> sorted() const {
        std::array<ProgramInfo, count> out = all;
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = i; j > 0 && before(out[j], out[j - 1]); --j) std::swap(out[j], out[j - 1]);
        return out;
    }
};

#include "catalog_parts.h"  // inline constexpr auto catalog = ...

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
