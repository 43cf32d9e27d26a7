/*
 * Turns an image into the data files of the programs, and such files back into pictures. main()
 * has the request checked before it reads the image; convert() then makes the bytes in memory, by
 * way of fitted_picture(), planet_files() or make_file(). After that place() settles the paths,
 * the files are staged, an optional preview is drawn from them, and a commit puts them in place
 * before old names are removed. The `targets` table and effects() feed both the help text and the
 * lookups. The show command takes the other way, through render().
 */
#include "convert.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>

#include "host/command_line.h"
#include "image_io.h"
#include "scenes.h"
#include "staged_files.h"

namespace convert {

namespace {

// The lookup is dereferenced unchecked, so the name must be in the layout table; callers pass
// names written in this code.
const layouts::Layout& named(const char* name) { return *layouts::find(name); }

// `extension` includes the dot. A file called just ".pkq" has no extension by the rules of
// std::filesystem and does not match.
bool has_extension(const std::string& path, const char* extension) {
    std::string ext = std::filesystem::path(path).extension().string();
    return strcasecmp(ext.c_str(), extension) == 0;
}

struct Target {
    const char* name;
    layouts::Role role;
    const char* summary;
};

// Each role stands here once, which lets output_layout() name the one target that makes a given
// file. Several layouts may share a role; the output file's name then picks among them.
const Target targets[] = {
    {"picture", layouts::Role::picture, "a grey picture, 320x200 (any NAME.PKQ)"},
    {"texture", layouts::Role::texture, "a barrel texture"},
    {"radius", layouts::Role::radius, "a barrel shape: white is the largest radius, black the axis"},
    {"earth", layouts::Role::surface, "a globe surface from a colour map: blue water is sea, the rest land"},
    {"relief", layouts::Role::relief, "heights, white highest"},
};

// The globe palette at full light, for showing TIERRA.RAW as the globe does.
std::array<std::uint8_t, 3> globe_colour(int v) {
    constexpr double k17 = 1.7f, k06 = 0.6f;
    // Halving leaves 128 steps for sea and 128 for land, and land takes the upper half of the
    // palette. A land byte of 200 gives index 100 + 128 = 228; the last branch, with i = 36, makes
    // that the six-bit colour 44, 49, 37.
    int index = v / 2 + (v > layouts::sea_limit ? 128 : 0);
    int r, g, b;
    if (index < 48) {
        r = 0, g = 0, b = index;
    } else if (index < 64) {
        r = 0, g = 2 * (index - 48), b = 47;
    } else if (index < 128) {
        int i = index - 64;
        r = i, g = static_cast<int>(std::nearbyint(i / 3.0 + 31)), b = 47;
    } else if (index < 192) {
        int i = index - 128;
        r = static_cast<int>(std::nearbyint(i / 3.0));
        g = static_cast<int>(std::nearbyint(i / 2.0));
        b = i / 4;
    } else {
        int i = index - 192;
        r = static_cast<int>(std::nearbyint(i / k17 + 23));
        g = static_cast<int>(std::nearbyint(i / 2.0 + 31));
        b = static_cast<int>(std::nearbyint(k06 * i + 15));
    }
    // Six bits become eight by repeating the top two at the bottom, so that 63 becomes 255 and not
    // 252; 44 becomes 178.
    auto to8 = [](int c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); };
    return {to8(r), to8(g), to8(b)};
}

// The effect targets: the files each effect reads, under the option that
// picks each one; the parts marked usual are made when none is asked for.
struct Part {
    const char* option;  // "" for an effect of one file
    const char* file;
    bool usual;
};

// An empty `use`, as seraph has, marks an effect that does not read ANGELS.PKQ, and
// picture_use_of() refuses its name after --for.
struct Effect {
    const char* name;
    const char* program;  // the program --preview runs
    std::vector<Part> parts;
    PictureUse use;       // ANGELS.PKQ: what the picture is fitted for
    const char* summary;
};

const std::vector<Effect>& effects() {
    // Static, because find_effect() and convert() hand round pointers to these entries and their
    // parts, which must outlive the call.
    static const std::vector<Effect> list = {
        {"burrow", "burrow_a", {{"", "ANGELS.PKQ", true}}, {true, false},
         "the whole image into the tunnels' 90x90 tile (burrow_a, burrow_b)"},
        {"burrow_a", "burrow_a", {{"", "ANGELS.PKQ", true}}, {true, false}, "as burrow"},
        {"burrow_b", "burrow_b", {{"", "ANGELS.PKQ", true}}, {true, false}, "as burrow"},
        {"ripple", "ripple", {{"", "ANGELS.PKQ", true}}, {false, true},
         "the whole image into the part of the picture ripple shows under water"},
        {"seraph", "seraph",
         {{"picture", "seraph.PKQ", true}, {"relief", "ANGEL1.PKQ", true}}, {},
         "the lit picture and its relief (light is high), both from the image"},
        {"barrel_a", "barrel_a",
         {{"texture", "DIST11.RAW", true}, {"shape", "DIST10.RAW", false}}, {},
         "the texture; --shape: the radius map instead (white widest)"},
        {"barrel_b", "barrel_b",
         {{"texture", "DIST5.RAW", true}, {"shape", "DIST4.RAW", false}}, {}, "as barrel_a"},
        {"barrel_c", "barrel_c",
         {{"texture", "DIST3.RAW", true}, {"shape", "DIST2.RAW", false}}, {}, "as barrel_a"},
        {"globe_bump", "globe_bump",
         {{"surface", "TIERRA.RAW", true}, {"relief", "TIERRA2.RAW", true}}, {},
         "sea and land and the relief from a map of a planet; --relief: heights alone"},
    };
    return list;
}

const Effect* find_effect(const std::string& name) {
    for (const Effect& e : effects())
        if (name == e.name) return &e;
    return nullptr;
}

// The rectangle of the 320x200 picture that an image is fitted into.
struct Region {
    int x, y, width, height;
};

// The tunnels read columns 30..119, rows 0..89 (the tile); ripple shows
// columns 10..142 of rows 10..89 (at rest column u - 3 for u = 15..143, moved
// by at most two columns by the waves). Made for both, the image fills the
// area of both: the tunnels then see its middle 90 columns, ripple all but
// its top ten rows.
Region picture_region(PictureUse use) {
    if (use.tunnels && use.water) return {10, 0, 133, 90};
    if (use.tunnels) return {30, 0, 90, 90};
    return {10, 10, 133, 80};
}

// Tests the flags in the same order as picture_region(), so that the words shown match the
// rectangle used.
const char* region_words(PictureUse use) {
    if (use.tunnels && use.water) return "fitted for the tunnels and ripple";
    if (use.tunnels) return "fitted to the tunnels' tile";
    return "fitted to what ripple shows";
}

int usage(std::ostream& out, int status) {
    out << "usage: mode13-convert [OPTIONS] EFFECT IMAGE FOLDER\n"
           "       mode13-convert [OPTIONS] KIND IMAGE FILE\n"
           "       mode13-convert show FILE OUT.png\n"
           "Turns an image (PNG, JPEG, BMP or GIF) into the data files of the programs.\n"
           "EFFECT writes the files the effect reads into FOLDER, under the names it reads\n"
           "(start from a copy of build/data); then ./run.sh PROGRAM --data FOLDER:\n";
    for (const Effect& e : effects()) {
        out << "  " << e.name << ":";
        for (const Part& p : e.parts)
            out << " " << (*p.option ? std::string("--") + p.option + " " : std::string()) << p.file;
        out << "\n      " << e.summary << "\n";
    }
    out << "KIND writes the one file FILE names (any letter case):\n";
    for (const Target& target : targets) {
        out << "  " << target.name << ": " << target.summary << "\n";
        // Picture layouts are left to the second loop, which prints a fixed 320x200 instead of the
        // layout's own size.
        for (const auto& layout : layouts::all())
            if (layout.role == target.role && layout.role != layouts::Role::picture)
                out << "      " << layout.name << "  " << layout.width << "x" << layout.height
                    << ", " << layout.file_size << " bytes, " << layouts::readers(layout) << ": "
                    << layout.meaning << "\n";
        if (target.role == layouts::Role::picture)
            for (const auto& layout : layouts::all())
                if (layout.role == layouts::Role::picture)
                    out << "      " << layout.name << "  320x200, " << layout.file_size
                        << " bytes, " << layouts::readers(layout) << ": " << layout.meaning << "\n";
    }
    out << "  show: any of these files back to a PNG (grey levels; radius maps as radius,\n"
           "        saturated bytes red; TIERRA.RAW in the globe's colours)\n"
           "Options:\n"
           "  --crop, --stretch   the middle part of the image of the target's shape (the\n"
           "                      default; globe maps are stretched), or the whole image\n"
           "  --for LIST          an ANGELS.PKQ fitted for these effects (burrow, ripple):\n"
           "                      --for burrow,ripple serves both from one file\n"
           "  --sea MASK          globe: sea where the mask image is light\n"
           "  --sea-colour RRGGBB globe: sea where the image is near this colour\n"
           "  --sea-dark          globe: sea where the image is dark (a night image)\n"
           "                      (by default blue is sea; a dark image without blue, as the\n"
           "                      Earth at night, takes its dark parts as sea)\n"
           "  --preview OUT.png   the effect's first frame on the new data, as a PNG\n"
           "A file whose name differs only in letter case from the one written is replaced.\n"
           "Examples:\n"
           "  mode13-convert burrow photo.jpg mine/\n"
           "  mode13-convert --for burrow,ripple burrow photo.jpg mine/\n"
           "  mode13-convert barrel_a --shape vase.png mine/\n"
           "  mode13-convert globe_bump --preview globe.png night.jpg mine/\n"
           "  mode13-convert picture photo.jpg mine/ANGELS.PKQ\n"
           "  mode13-convert show mine/DIST4.RAW dist4.png\n";
    return status;
}

// Compares the files and not the spelling, so a link or a relative path to the same file counts. A
// path that is empty or does not exist gives false, not an exception.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

// The target fixes the role, and the output name then picks a layout of that role. Pictures and
// reliefs may go to a .PKQ of any name and take the form of ANGELS.PKQ and ANGEL1.PKQ; otherwise
// the name has to be one the layout table knows. On null, `error` tells what the target can write.
const layouts::Layout* output_layout(const std::string& target, const std::string& out_path,
                                     std::string& error) {
    const Target* chosen = nullptr;
    for (const Target& t : targets)
        if (target == t.name) chosen = &t;
    if (!chosen) {
        error = "unknown target '" + target + "' (see --help)";
        return nullptr;
    }
    if (chosen->role == layouts::Role::picture) {
        if (has_extension(out_path, ".pkq")) return &named("ANGELS.PKQ");
        error = "a picture is written to a .PKQ file, not " + out_path;
        return nullptr;
    }
    if (chosen->role == layouts::Role::relief && has_extension(out_path, ".pkq"))
        return &named("ANGEL1.PKQ");
    const layouts::Layout* layout = layouts::find(out_path);
    if (layout && layout->role == chosen->role) return layout;
    std::string names;
    for (const auto& l : layouts::all())
        if (l.role == chosen->role) names += std::string(names.empty() ? "" : ", ") + l.name;
    if (chosen->role == layouts::Role::relief) names += " or a .PKQ (as ANGEL1.PKQ)";
    error = "the " + target + " target writes " + names + ", not " + out_path;
    // The name is a known file, but of another role: asking the texture target for DIST2.RAW adds
    // that the radius target makes it.
    if (layout)
        for (const Target& t : targets)
            if (t.role == layout->role)
                error += std::string(" (") + layout->name + " is made by the " + t.name + " target)";
    return nullptr;
}

bool make_file(const layouts::Layout& layout, const std::vector<std::uint8_t>& image_file, Fit fit,
               std::vector<std::uint8_t>& file, std::string& error) {
    image_io::Image image;
    if (!image_io::decode(image_file, image, error)) return false;
    // The file size is what marks the globe's maps. With Fit::automatic those are stretched and
    // other files cropped; an explicit crop or stretch decides for either.
    bool globe = layout.file_size == 20000;
    bool crop = fit == Fit::crop || (fit == Fit::automatic && !globe);
    // convert() sends surfaces through planet_files() instead, so this branch serves direct
    // callers, who have no choice of sea rule. A crop is made at twice the map's size, to leave
    // detail for the coastlines.
    if (layout.role == layouts::Role::surface) {
        // The full image first: its coastlines are found at full size.
        scenes::Planet planet = scenes::planet_from_image(
            crop ? image_io::fit(image, 2 * layout.width, 2 * layout.height, true) : image);
        file = layouts::encode(layout, planet.surface);
        return true;
    }
    // The image fills the rows the program uses; rows it never reads stay 0.
    std::vector<std::uint8_t> grey =
        image_io::luminance(image_io::fit(image, layout.width, layout.used_rows, crop));
    if (layout.role == layouts::Role::radius) {
        // A table from grey to stored byte, by way of the radius: grey 255 is max_radius, and with
        // a max_radius of 100 grey 128 is 50.2, so radius 50. byte_for_radius() then gives the
        // byte that stands for it.
        std::array<std::uint8_t, 256> byte_of_grey;
        for (int g = 0; g < 256; ++g)
            byte_of_grey[g] = static_cast<std::uint8_t>(layouts::byte_for_radius(
                layout, static_cast<int>(std::nearbyint(g * layout.max_radius / 255.0))));
        for (auto& g : grey) g = byte_of_grey[g];
    }
    // Adds the unread rows only now; added earlier, their zeros would have gone through the radius
    // table and might not have stayed 0.
    grey.resize(static_cast<std::size_t>(layout.width) * layout.height, 0);
    file = layouts::encode(layout, grey);
    return true;
}

namespace {

// The sea of an image, at its size: 255 sea, 0 land. `notes` says what an
// automatic choice chose.
bool sea_of(const image_io::Image& image, const Sea& sea, image_io::Image& out,
            std::vector<std::string>& notes, std::string& error) {
    // Paints `out` black and white by the given test and returns the share of sea pixels, 0..1.
    // The bytes reach the test as ints, so its differences may go below 0.
    auto from_test = [&](auto is_sea) {
        out = image;
        long count = 0;
        for (std::size_t i = 0; i < out.rgb.size(); i += 3) {
            bool s = is_sea(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]);
            count += s;
            out.rgb[i] = out.rgb[i + 1] = out.rgb[i + 2] = s ? 255 : 0;
        }
        return static_cast<double>(count) / (static_cast<double>(image.rgb.size()) / 3);
    };
    // The weights add up to 1000 and the 500 rounds to nearest, so white stays exactly 255.
    auto grey = [](int r, int g, int b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; };
    // Night images are black but for lights, and the lights are small: a map
    // cell is land when its mean is above black (JPEG noise keeps black a few
    // levels up), so the mask is made at the map's size.
    auto dark = [&] {
        // `out` becomes 200x100 here whatever the size of the image, so the two can differ in size
        // when they reach planet_from_sea().
        image_io::Image cells = image_io::fit(image, 200, 100, false);
        out = cells;
        for (std::size_t i = 0; i < out.rgb.size(); i += 3)
            out.rgb[i] = out.rgb[i + 1] = out.rgb[i + 2] =
                grey(cells.rgb[i], cells.rgb[i + 1], cells.rgb[i + 2]) <= 8 ? 255 : 0;
    };
    switch (sea.rule) {
    case SeaRule::blue:
        out = scenes::blue_sea(image);
        return true;
    case SeaRule::dark:
        dark();
        return true;
    case SeaRule::colour: {
        const int cr = sea.colour[0], cg = sea.colour[1], cb = sea.colour[2];
        // Squared distances are compared, which saves the root. For the colour 1060a0 (16, 96,
        // 160), a pixel of 40, 120, 190 is 576 + 576 + 900 = 2052 away, within 3600, and so is
        // sea.
        from_test([&](int r, int g, int b) {
            int dr = r - cr, dg = g - cg, db = b - cb;
            return dr * dr + dg * dg + db * db <= 60 * 60;
        });
        return true;
    }
    case SeaRule::mask: {
        image_io::Image mask;
        if (!image_io::decode(sea.mask_file, mask, error)) {
            error = "the sea mask: " + error;
            return false;
        }
        // The result keeps the mask's own size, not the image's; planet_files() crops it
        // separately for that reason.
        out = mask;
        for (std::size_t i = 0; i < out.rgb.size(); i += 3)
            out.rgb[i] = out.rgb[i + 1] = out.rgb[i + 2] =
                grey(mask.rgb[i], mask.rgb[i + 1], mask.rgb[i + 2]) >= 128 ? 255 : 0;
        return true;
    }
    case SeaRule::automatic:
        break;
    }
    // Sea is bluer than red, not much greener than blue, and not bright: 20, 60, 110 passes, while
    // a pale 150, 170, 200 fails on its sum of 520. The call also leaves its mask in `out`, which
    // stands unless the dark rule replaces it.
    double blue = from_test([](int r, int g, int b) { return b > r + 12 && b + 24 > g && r + g + b < 420; });
    // Two pixels in a hundred are enough: 1600 of a 400x200 image.
    if (blue >= 0.02) return true;
    std::vector<std::uint8_t> lum = image_io::luminance(image);
    double mean = 0;
    for (auto l : lum) mean += l;
    mean /= static_cast<double>(lum.size());
    // Only an image that is dark on average switches to the dark rule. A brighter one keeps the
    // nearly empty blue mask, and the note tells the user how to choose otherwise.
    if (mean < 48) {
        dark();
        notes.push_back("no blue sea in a dark image: its dark parts are taken as sea, its lights as "
                        "land (a night image); --sea-colour or --sea MASK choose otherwise");
    } else {
        notes.push_back("almost no blue sea found: nearly all of it is land; --sea-colour RRGGBB, "
                        "--sea-dark or --sea MASK tell the sea");
    }
    return true;
}

// TIERRA.RAW and TIERRA2.RAW from a map of a planet.
bool planet_files(const std::vector<std::uint8_t>& image_file, Fit fit, const Sea& sea,
                  scenes::Planet& planet, std::vector<std::string>& notes, std::string& error) {
    image_io::Image image;
    if (!image_io::decode(image_file, image, error)) return false;
    // The full image first: its coastlines are found at full size.
    if (fit == Fit::crop) image = image_io::fit(image, 400, 200, true);
    image_io::Image water;
    if (!sea_of(image, sea, water, notes, error)) return false;
    // The other rules worked on the image after its crop, but a mask comes from its own file and
    // still needs the same cut. The two line up when mask and image have the same proportions.
    if (sea.rule == SeaRule::mask && fit == Fit::crop) water = image_io::fit(water, 400, 200, true);
    planet = scenes::planet_from_sea(image, water);
    return true;
}

// ANGELS.PKQ with the image fitted into the region `use` reads; the rest of
// the screen the same image over the whole picture at half brightness, so a
// look at the file shows what the effect uses.
bool fitted_picture(const std::vector<std::uint8_t>& image_file, Fit fit, PictureUse use,
                    std::vector<std::uint8_t>& file, std::string& error) {
    image_io::Image image;
    if (!image_io::decode(image_file, image, error)) return false;
    // Here automatic means crop. It applies to the region only; the dimmed background is cropped
    // to 320x200 in any case.
    bool crop = fit != Fit::stretch;
    std::vector<std::uint8_t> screen = image_io::luminance(image_io::fit(image, 320, 200, true));
    for (auto& p : screen) p = static_cast<std::uint8_t>(p / 2);
    Region r = picture_region(use);
    std::vector<std::uint8_t> part = image_io::luminance(image_io::fit(image, r.width, r.height, crop));
    // Copies the region row by row over the background. For the region at 10, 10 the first row
    // starts at byte 10 * 320 + 10 = 3210.
    for (int y = 0; y < r.height; ++y)
        std::copy_n(part.begin() + y * r.width, r.width, screen.begin() + (r.y + y) * 320 + r.x);
    file = layouts::encode(named("ANGELS.PKQ"), screen);
    return true;
}

// The flags of the named effects add up in `use`, which the caller passes in empty. An empty list
// leaves it so, and convert() then falls back on the target's own use.
bool picture_use_of(const std::vector<std::string>& names, PictureUse& use, std::string& error) {
    for (const std::string& n : names) {
        const Effect* e = find_effect(n);
        if (!e || (!e->use.tunnels && !e->use.water)) {
            error = "--for takes burrow, burrow_a, burrow_b and ripple (the effects that read "
                    "ANGELS.PKQ), not '" + n + "'";
            return false;
        }
        use.tunnels |= e->use.tunnels;
        use.water |= e->use.water;
    }
    return true;
}

}  // namespace

bool is_effect_target(const std::string& target) { return find_effect(target) != nullptr; }

// True means that the effect makes the file; `option` may still come back empty, for an effect
// whose one file needs no option.
bool part_making(const std::string& effect, const std::string& file, std::string& option) {
    const Effect* e = find_effect(effect);
    if (!e) return false;
    for (const Part& p : e->parts)
        if (file == p.file) {
            option = p.option;
            return true;
        }
    return false;
}

// Runs convert() on an empty image and looks at how far it got. This relies on convert() clearing
// bad_request after its last check of the request and before it decodes anything. `error` is set
// only when the answer is false.
bool check_request(const std::string& target, const std::string& out_name, const Options& options,
                   std::string& error) {
    // An empty image fails only after the target and the options are checked.
    Conversion dry;
    std::string why;
    if (convert(target, out_name, options, {}, dry, why) || !dry.bad_request) return true;
    error = why;
    return false;
}

// The first half serves the targets that write one named file, the second the effects. Any return
// before bad_request is cleared blames the request, and a later one blames the image, so a new
// check of the options belongs above that line in each branch. After a false return `result` may
// be partly filled and is not to be used.
bool convert(const std::string& target, const std::string& out_name, const Options& options,
             const std::vector<std::uint8_t>& image_file, Conversion& result, std::string& error) {
    result = {};
    result.bad_request = true;  // until the image is looked at
    PictureUse use;
    if (!picture_use_of(options.for_effects, use, error)) return false;
    bool sea_given = options.sea.rule != SeaRule::automatic;
    const Effect* effect = find_effect(target);
    if (!effect) {
        if (!options.parts.empty()) {
            error = "--" + options.parts[0] + " belongs to an effect target, not to " + target;
            return false;
        }
        const layouts::Layout* layout = output_layout(target, out_name, error);
        if (!layout) return false;
        bool surface = layout->role == layouts::Role::surface;
        if (sea_given && !surface) {
            error = "the --sea options are for the globe's surface (TIERRA.RAW), not " + out_name;
            return false;
        }
        bool picture = layout->role == layouts::Role::picture && std::string_view(layout->name) == "ANGELS.PKQ";
        if (!options.for_effects.empty() && !picture) {
            error = "--for fits a picture (.PKQ) for the effects, not " + out_name;
            return false;
        }
        std::string readers = layouts::readers(*layout);
        // The preview runs the first reader named: "burrow_a, burrow_b" gives burrow_a, and a list
        // without a comma is taken whole.
        result.program = readers.substr(0, readers.find(','));
        Made made{layout, {}};
        result.bad_request = false;
        if (surface) {
            scenes::Planet planet;
            // For the globe's surface automatic means stretch, since a map of a whole planet loses
            // its edges when cropped.
            Fit fit = options.fit == Fit::crop ? Fit::crop : Fit::stretch;
            if (!planet_files(image_file, fit, options.sea, planet, result.notes, error)) return false;
            made.bytes = layouts::encode(*layout, planet.surface);
        } else if (!options.for_effects.empty()) {
            // A picture is fitted to a region only when --for asks for it; without it make_file()
            // uses the image for the whole picture.
            if (!fitted_picture(image_file, options.fit, use, made.bytes, error)) return false;
            result.fitted = region_words(use);
            // The first effect named after --for supplies the preview program, in place of the
            // first reader of the file.
            result.program = find_effect(options.for_effects[0])->program;
        } else if (!make_file(*layout, image_file, options.fit, made.bytes, error)) {
            return false;
        }
        result.files.push_back(std::move(made));
        return true;
    }

    result.program = effect->program;
    std::vector<const Part*> parts;
    for (const std::string& asked : options.parts) {
        const Part* found = nullptr;
        for (const Part& p : effect->parts)
            if (asked == p.option) found = &p;
        if (!found) {
            std::string offered;
            for (const Part& p : effect->parts)
                if (*p.option) offered += (offered.empty() ? "--" : " or --") + std::string(p.option);
            error = target + " has no --" + asked + (offered.empty() ? "" : " (it takes " + offered + ")");
            return false;
        }
        // Asking for the same part twice still writes its file once.
        if (std::find(parts.begin(), parts.end(), found) == parts.end()) parts.push_back(found);
    }
    // The usual parts count only when none was asked for: barrel_a alone makes DIST11.RAW, with
    // --shape DIST10.RAW alone, and with --texture --shape both.
    if (parts.empty())
        for (const Part& p : effect->parts)
            if (p.usual) parts.push_back(&p);
    // Compared through string_view, as == on two char pointers would compare addresses and not
    // names.
    auto chosen = [&](const char* file) {
        for (const Part* p : parts)
            if (std::string_view(p->file) == file) return true;
        return false;
    };
    bool globe = std::string_view(effect->name) == "globe_bump";
    // With --relief alone no sea is worked out, so a --sea option would have no effect and is
    // refused.
    if (sea_given && !(globe && chosen("TIERRA.RAW"))) {
        error = "the --sea options are for globe_bump's surface, not " + target;
        return false;
    }
    bool angels = chosen("ANGELS.PKQ");
    if (!options.for_effects.empty() && !angels) {
        error = "--for fits ANGELS.PKQ for the effects that read it; " + target + " does not";
        return false;
    }
    if (angels) {
        // A --for list replaces the target's own use and does not add to it: burrow with --for
        // ripple is fitted for ripple alone.
        if (options.for_effects.empty()) use = effect->use;
        Made made{&named("ANGELS.PKQ"), {}};
        result.bad_request = false;
        if (!fitted_picture(image_file, options.fit, use, made.bytes, error)) return false;
        result.fitted = region_words(use);
        result.files.push_back(std::move(made));
        return true;
    }
    // Reached when the surface is wanted, with or without the relief; both then come from one
    // planet and share their coastlines. With --relief alone the loop below has make_file() read
    // the image as plain heights.
    if (globe && chosen("TIERRA.RAW")) {
        // The surface, and the relief from the same map unless only the surface is asked for.
        scenes::Planet planet;
        Fit fit = options.fit == Fit::crop ? Fit::crop : Fit::stretch;
        result.bad_request = false;
        if (!planet_files(image_file, fit, options.sea, planet, result.notes, error)) return false;
        result.files.push_back({&named("TIERRA.RAW"), layouts::encode(named("TIERRA.RAW"), planet.surface)});
        if (chosen("TIERRA2.RAW"))
            result.files.push_back({&named("TIERRA2.RAW"), layouts::encode(named("TIERRA2.RAW"), planet.relief)});
        return true;
    }
    result.bad_request = false;
    for (const Part* p : parts) {
        Made made{&named(p->file), {}};
        if (!make_file(*made.layout, image_file, options.fit, made.bytes, error)) return false;
        result.files.push_back(std::move(made));
    }
    return true;
}

bool render(const std::string& name, const std::vector<std::uint8_t>& file, Rendering& out,
            std::string& error, std::string& note) {
    // The name is tried first. Failing that, any .PKQ is shown as ANGELS.PKQ, and a .RAW is judged
    // by its size alone, for which it must match one of the four sizes exactly.
    const layouts::Layout* layout = layouts::find(name);
    if (!layout && has_extension(name, ".pkq")) layout = &named("ANGELS.PKQ");
    if (!layout && has_extension(name, ".raw"))
        for (const char* guess : {"DIST11.RAW", "DIST3.RAW", "DIST2.RAW", "TIERRA2.RAW"})
            if (file.size() == named(guess).file_size) layout = &named(guess);
    if (!layout) {
        error = "not a file of the programs: name it as one of them (see --help), or any "
                ".PKQ, or a .RAW of 51200, 32768, 25600 or 20000 bytes";
        return false;
    }
    std::vector<std::uint8_t> image;
    // pkq_screen() gives rows of 320 bytes, while the layout may cover less; its width and height
    // are cut from the top left corner.
    if (layout->file_size == 7 + 64000 && has_extension(name, ".pkq")) {
        std::vector<std::uint8_t> screen = layouts::pkq_screen(file, error, note);
        if (screen.empty()) return false;
        image.resize(static_cast<std::size_t>(layout->width) * layout->height);
        for (int y = 0; y < layout->height; ++y)
            std::copy_n(screen.begin() + y * 320, layout->width, image.begin() + y * layout->width);
    } else {
        image = file;
        std::size_t want = static_cast<std::size_t>(layout->width) * layout->height;
        if (file.size() < layout->file_size)
            note = "shorter than its " + std::to_string(layout->file_size) +
                   " bytes; the missing part is shown black";
        else if (file.size() > layout->file_size)
            note = "longer than its " + std::to_string(layout->file_size) +
                   " bytes; the rest is not read";
        // Cuts a long file and pads a short one with 0, so that the loops below can count on width
        // * height bytes.
        image.resize(want, 0);
    }
    out.width = layout->width;
    out.height = layout->height;
    out.channels = 1;
    out.pixels = image;
    if (layout->role == layouts::Role::radius) {
        out.channels = 3;
        out.pixels.assign(image.size() * 3, 0);
        int saturated = std::string_view(layout->name) == "DIST2.RAW" ? 1000 : 120;
        for (std::size_t i = 0; i < image.size(); ++i) {
            int r = layouts::radius_of(*layout, image[i]);
            if (r >= saturated) {
                out.pixels[3 * i] = 255;
                // Green and blue are still 0 from the assign above, which makes the pixel pure
                // red.
                continue;
            }
            // The way back from make_file()'s table: with a max_radius of 100, radius 50 shows as
            // 127. The limit of 255 is for radii above max_radius that are not yet saturated.
            auto g = static_cast<std::uint8_t>(std::min(255, r * 255 / layout->max_radius));
            out.pixels[3 * i] = out.pixels[3 * i + 1] = out.pixels[3 * i + 2] = g;
        }
    } else if (layout->role == layouts::Role::surface) {
        out.channels = 3;
        out.pixels.assign(image.size() * 3, 0);
        for (std::size_t i = 0; i < image.size(); ++i) {
            auto c = globe_colour(image[i]);
            std::copy(c.begin(), c.end(), out.pixels.begin() + 3 * i);
        }
    }
    return true;
}

namespace {

// The entries of `folder` whose names equal `name` without regard to letter case.
std::vector<std::string> same_but_case(const std::filesystem::path& folder, const std::string& name) {
    std::vector<std::string> found;
    std::error_code error;
    // A bare file name has an empty parent path, which stands for the current folder. A folder
    // that cannot be opened gives no entries.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        std::string n = entry.path().filename().string();
        if (strcasecmp(n.c_str(), name.c_str()) == 0) found.push_back(n);
    }
    // Directory order is not fixed; sorting makes place() choose the same name on each run.
    std::sort(found.begin(), found.end());
    return found;
}

// Where one made file goes: its path, and the files of other letter case it replaces.
struct Placement {
    std::string path;
    std::vector<std::string> replaced;  // removed once the file is written
    std::string note;
};

// `wanted` is the path asked for; `program_name` the name the programs read
// the file by, or null. A file of the same name in other letter case is
// replaced: the programs take an exact match first and would go on reading
// it. The file keeps the programs' name (else the existing file's name).
Placement place(const std::string& wanted, const char* program_name) {
    std::filesystem::path path(wanted);
    std::filesystem::path folder = path.parent_path();
    std::string base = path.filename().string();
    std::vector<std::string> existing = same_but_case(folder, base);
    Placement p{wanted, {}, {}};
    // An exact match alone is no clash and is simply written over. One other spelling is enough
    // for a clash, even beside an exact match.
    bool clash = std::any_of(existing.begin(), existing.end(), [&](const std::string& n) { return n != base; });
    if (!clash) return p;
    std::string final_name = program_name ? program_name : "";
    // A name the programs do not know takes that of an existing file, the last in sorted order if
    // several differ.
    if (final_name.empty())
        for (const std::string& n : existing)
            if (n != base) final_name = n;
    p.path = (folder / final_name).string();
    std::string old;
    // The file under the final name is overwritten, and the other spellings are listed for
    // removal. Asked for dist4.raw where DIST4.raw exists, the file becomes DIST4.RAW and
    // DIST4.raw is to go.
    for (const std::string& n : existing) {
        old += (old.empty() ? "" : ", ") + (folder / n).string();
        if (n != final_name) p.replaced.push_back((folder / n).string());
    }
    p.note = wanted + " differs only in letter case from " + old +
             ", which the programs could go on reading: replaced it, as " + p.path;
    return p;
}

// The digits are checked first because stoi throws on text without a number and would accept a
// sign or a space. "1060a0", with or without a leading #, gives 16, 96, 160.
bool parse_colour(const std::string& text, std::array<std::uint8_t, 3>& colour) {
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    for (int i = 0; i < 3; ++i) colour[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return true;
}

}  // namespace

// Returns 2 when the request itself is wrong, which includes an output that is one of the inputs,
// and 1 when reading, converting or writing fails. Warnings and notes go to `err`; `out` gets the
// help or the closing line.
int main(const std::vector<std::string>& all_args, std::ostream& out, std::ostream& err,
         const Preview& preview) {
    const char* me = "mode13-convert: ";
    Options options;
    std::string sea_file, preview_png;
    std::vector<std::string> args;
    static const command_line::Option names[] = {
        {"--help"},    {"-h"},         {"--crop"},     {"--stretch"},    {"--texture"},
        {"--shape"},   {"--picture"},  {"--surface"},  {"--relief"},     {"--sea-dark"},
        {"--for", true}, {"--sea", true}, {"--sea-colour", true}, {"--preview", true},
    };
    auto mistake = [&](const std::string& message) {
        err << command_line::mistake("mode13-convert", message) << "\n";
        return 2;
    };
    command_line::Reader reader(all_args, names);
    for (command_line::Argument a; reader.next(a);) {
        const std::string& name = a.name;
        const std::string& text = a.value;
        if (!a.is_option) {
            args.push_back(text);
        } else if (name == "--help" || name == "-h") {
            return usage(out, 0);
        } else if (name == "--crop") {
            options.fit = Fit::crop;
        } else if (name == "--stretch") {
            options.fit = Fit::stretch;
        } else if (name == "--sea-dark") {
            options.sea.rule = SeaRule::dark;
        } else if (!a.with_value) {  // --texture, --shape, --picture, --surface, --relief
            // Stored without the dashes, as the effects table has them; convert() decides whether
            // the target offers the part.
            options.parts.push_back(name.substr(2));
        } else if (text.empty()) {
            return mistake(name + " needs a value, not ''");
        } else if (name == "--for") {
            // Running up to and including the end keeps an empty last name: "burrow," gives
            // "burrow" and "", and picture_use_of() refuses the second.
            for (std::size_t at = 0; at <= text.size();) {
                std::size_t comma = std::min(text.find(',', at), text.size());
                options.for_effects.push_back(text.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (name == "--sea") {
            // The last sea option given decides the rule. A mask named earlier is still read, and
            // still protected from being overwritten.
            options.sea.rule = SeaRule::mask;
            sea_file = text;
        } else if (name == "--sea-colour") {
            options.sea.rule = SeaRule::colour;
            if (!parse_colour(text, options.sea.colour))
                return mistake("--sea-colour takes a colour as RRGGBB (hexadecimal, as 1060a0), not '" + text + "'");
        } else {
            preview_png = text;
        }
    }
    if (!reader.error().empty()) return mistake(reader.error());
    if (args.size() != 3) return mistake("takes three names: EFFECT IMAGE FOLDER, KIND IMAGE FILE or show FILE OUT.png");
    const std::string &target = args[0], &in = args[1], &out_path = args[2];

    std::string error;
    if (target == "show") {
        if (!has_extension(out_path, ".png")) {
            err << me << "show writes a .png file, not " << out_path << "\n";
            return 2;
        }
        // The plain comparison also catches equal names of a file that does not exist, for which
        // same_file() is false.
        if (in == out_path || same_file(in, out_path)) {
            err << me << out_path << " is the input file; it is never overwritten\n";
            return 2;
        }
        std::vector<std::uint8_t> bytes;
        if (!image_io::read_file(in, bytes, error)) {
            err << me << "cannot read " << in << ": " << error << "\n";
            return 1;
        }
        Rendering picture;
        std::string note;
        if (!render(in, bytes, picture, error, note)) {
            err << me << in << ": " << error << "\n";
            return 1;
        }
        if (!note.empty()) err << me << "warning: " << in << ": " << note << "\n";
        if (!image_io::write_png(out_path, picture.width, picture.height, picture.channels,
                                 picture.pixels, error)) {
            err << me << "cannot write " << out_path << ": " << error << "\n";
            return 1;
        }
        return 0;
    }

    bool effect = is_effect_target(target);
    // Comes before any reading, so that a wrong request is reported even when the image is missing
    // too. Effects pass no file name, since convert() does not use it for them.
    if (!check_request(target, effect ? "" : out_path, options, error)) {
        err << me << error << "\n";
        return 2;
    }
    if (!preview_png.empty() && !has_extension(preview_png, ".png")) {
        err << me << "--preview writes a .png file, not " << preview_png << "\n";
        return 2;
    }
    if (!preview_png.empty() && !preview) {
        err << me << "--preview needs the programs, which this build of the converter lacks\n";
        return 2;
    }
    if (effect) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(out_path, ignored)) {
            err << me << "no folder " << out_path << " (the effect's files go into a folder: make it first, "
                << "as a copy of the data set: cp -r build/data " << out_path << ")\n";
            return 1;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (!image_io::read_file(in, bytes, error)) {
        err << me << "cannot read " << in << ": " << error << "\n";
        return 1;
    }
    // convert() decodes the mask from these bytes, so they have to be loaded before it is called.
    if (!sea_file.empty() && !image_io::read_file(sea_file, options.sea.mask_file, error)) {
        err << me << "cannot read the sea mask " << sea_file << ": " << error << "\n";
        return 1;
    }
    // The picture target takes any .PKQ, so a relief file gets this far with a whole picture in
    // it. That is allowed, and only noted.
    if (target == "picture" && layouts::find(out_path) &&
        layouts::find(out_path)->role == layouts::Role::relief)
        err << me << "note: seraph reads only columns 0..159, rows 0..99 of " << out_path
            << " as its relief; the relief target scales the whole image into them\n";

    Conversion made;
    if (!convert(target, effect ? "" : out_path, options, bytes, made, error)) {
        err << me << in << ": " << error << "\n";
        return 1;
    }

    // places[i] belongs to made.files[i] throughout. All the paths are settled and checked against
    // the inputs before anything is written.
    std::vector<Placement> places;
    for (const Made& file : made.files) {
        std::string wanted = effect ? (std::filesystem::path(out_path) / file.layout->name).string() : out_path;
        const layouts::Layout* by_name = layouts::find(wanted);
        places.push_back(place(wanted, by_name ? by_name->name : nullptr));
        // These files are removed at the end, so an input among them would be lost just as if it
        // had been written over.
        for (const std::string& p : places.back().replaced)
            if (same_file(in, p) || same_file(sea_file, p)) {
                err << me << p << " is an input file; it is never overwritten\n";
                return 2;
            }
        if (in == places.back().path || same_file(in, places.back().path) ||
            (!sea_file.empty() && same_file(sea_file, places.back().path))) {
            err << me << places.back().path << " is the input file; it is never overwritten\n";
            return 2;
        }
    }
    if (!preview_png.empty() && (same_file(in, preview_png) || preview_png == in)) {
        err << me << preview_png << " is the input file; it is never overwritten\n";
        return 2;
    }
    for (const std::string& note : made.notes) err << me << "note: " << note << "\n";
    // Every file is written beside its target, and the preview made from
    // them, before any of them is renamed into place: a failure on the way
    // leaves the folder as it was.
    StagedFiles outputs;
    // Added in the order of `places`, with the preview only afterwards, because link_of(i) further
    // down is asked by the same index.
    for (std::size_t i = 0; i < made.files.size(); ++i)
        if (!outputs.add(places[i].path, made.files[i].bytes, error)) {
            err << me << error << "\n";
            return 1;
        }
    if (!preview_png.empty()) {
        std::string writing;
        // The program draws into `writing`, not into preview_png, so an earlier preview stays
        // until the commit.
        if (!outputs.reserve(preview_png, writing, error)) {
            err << me << "the preview: " << error << "\n";
            return 1;
        }
        // The program runs on a folder of links to the data folder's files
        // with the new files in place of the old.
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
        for (std::size_t i = 0; i < made.files.size(); ++i) {
            names.push_back(std::filesystem::path(places[i].path).filename().string());
            files.emplace_back(names.back(), made.files[i].bytes);
        }
        PreviewFolder data;
        // The first file's folder stands for the rest, as the files of an effect all go into one
        // folder.
        if (!data.make(std::filesystem::path(places[0].path).parent_path().string(), names, files, error) ||
            !preview(made.program, data.path(), writing, error)) {
            err << me << "cannot make the preview " << preview_png << ": " << error << "\n";
            return 1;
        }
    }
    if (!outputs.commit(error)) {
        err << me << error << "\n";
        return 1;
    }
    std::string written;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // Only after the commit has succeeded; removed sooner, the old files would be gone if it
        // failed.
        for (const std::string& old : places[i].replaced) {
            std::error_code ignored;
            std::filesystem::remove(old, ignored);
        }
        if (!places[i].note.empty()) err << me << "note: " << places[i].note << "\n";
        // Joins the paths as a sentence does: "a", "a and b", or "a, b and c".
        written += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i].path;
        if (!outputs.link_of(i).empty())
            written += " (in place of the link to " + outputs.link_of(i) + ", which is left as it was)";
    }
    out << me << "wrote " << written;
    if (!made.fitted.empty()) out << " (" << made.fitted << ")";
    // A successful convert() gives at least one file, and the files of one run belong to the same
    // target, so the readers of the first are named for them all.
    out << ", read by " << layouts::readers(*made.files[0].layout) << "\n";
    return 0;
}

}  // namespace convert
