#include "convert.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>

#include "image_io.h"
#include "scenes.h"

namespace convert {

namespace {

const layouts::Layout& named(const char* name) { return *layouts::find(name); }

bool has_extension(const std::string& path, const char* extension) {
    std::string ext = std::filesystem::path(path).extension().string();
    return strcasecmp(ext.c_str(), extension) == 0;
}

struct Target {
    const char* name;
    layouts::Role role;
    const char* summary;
};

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
    auto to8 = [](int c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); };
    return {to8(r), to8(g), to8(b)};
}

int usage(std::ostream& out, int status) {
    out << "usage: mode13-convert [--crop|--stretch] TARGET IN OUT\n"
           "       mode13-convert show IN OUT.png\n"
           "Turns an image (PNG, JPEG, BMP or GIF) into a data file of the programs, scaled\n"
           "to the file's size (cropped to its shape; globe maps are stretched), its grey\n"
           "levels mapped to the bytes the file needs. OUT's name says which file it is:\n";
    for (const Target& target : targets) {
        out << "  " << target.name << ": " << target.summary << "\n";
        for (const auto& layout : layouts::all())
            if (layout.role == target.role && layout.role != layouts::Role::picture)
                out << "      " << layout.name << "  " << layout.width << "x" << layout.height
                    << ", " << layout.file_size << " bytes, " << layout.readers << ": "
                    << layout.meaning << "\n";
        if (target.role == layouts::Role::picture)
            for (const auto& layout : layouts::all())
                if (layout.role == layouts::Role::picture)
                    out << "      " << layout.name << "  320x200, " << layout.file_size
                        << " bytes, " << layout.readers << ": " << layout.meaning << "\n";
    }
    out << "  show: any of these files back to a PNG (grey levels; radius maps as radius,\n"
           "        saturated bytes red; TIERRA.RAW in the globe's colours)\n"
           "Examples:\n"
           "  mode13-convert picture photo.jpg mydata/ANGELS.PKQ\n"
           "  mode13-convert relief emboss.png mydata/ANGEL1.PKQ\n"
           "  mode13-convert radius vase.png mydata/DIST4.RAW\n"
           "  mode13-convert show mydata/DIST4.RAW dist4.png\n"
           "with mydata a copy of build/data; then: ./run.sh PROGRAM --data mydata\n";
    return status;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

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
    bool globe = layout.file_size == 20000;
    bool crop = fit == Fit::crop || (fit == Fit::automatic && !globe);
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
        std::array<std::uint8_t, 256> byte_of_grey;
        for (int g = 0; g < 256; ++g)
            byte_of_grey[g] = static_cast<std::uint8_t>(layouts::byte_for_radius(
                layout, static_cast<int>(std::nearbyint(g * layout.max_radius / 255.0))));
        for (auto& g : grey) g = byte_of_grey[g];
    }
    grey.resize(static_cast<std::size_t>(layout.width) * layout.height, 0);
    file = layouts::encode(layout, grey);
    return true;
}

bool render(const std::string& name, const std::vector<std::uint8_t>& file, Rendering& out,
            std::string& error, std::string& note) {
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
                continue;
            }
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

int main(const std::vector<std::string>& all_args, std::ostream& out, std::ostream& err) {
    Fit fit = Fit::automatic;
    std::vector<std::string> args;
    for (const std::string& a : all_args) {
        if (a == "--help" || a == "-h") return usage(out, 0);
        if (a == "--crop") {
            fit = Fit::crop;
        } else if (a == "--stretch") {
            fit = Fit::stretch;
        } else if (a.size() > 1 && a[0] == '-') {
            err << "mode13-convert: unknown option " << a << "\n";
            return usage(err, 2);
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 3) return usage(err, 2);
    const std::string &target = args[0], &in = args[1], &out_path = args[2];
    const char* me = "mode13-convert: ";

    const layouts::Layout* layout = nullptr;
    std::string error;
    if (target == "show") {
        if (!has_extension(out_path, ".png")) {
            err << me << "show writes a .png file, not " << out_path << "\n";
            return 2;
        }
    } else if (!(layout = output_layout(target, out_path, error))) {
        err << me << error << "\n";
        return 2;
    }
    if (in == out_path || same_file(in, out_path)) {
        err << me << out_path << " is the input file; it is never overwritten\n";
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!image_io::read_file(in, bytes, error)) {
        err << me << "cannot read " << in << ": " << error << "\n";
        return 1;
    }

    if (target == "show") {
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

    if (target == "picture" && layouts::find(out_path) && layouts::find(out_path)->role == layouts::Role::relief)
        err << me << "note: seraph reads only columns 0..159, rows 0..99 of " << out_path
            << " as its relief; the relief target scales the whole image into them\n";
    std::vector<std::uint8_t> file;
    if (!make_file(*layout, bytes, fit, file, error)) {
        err << me << in << ": " << error << "\n";
        return 1;
    }
    if (!image_io::write_file(out_path, file, error)) {
        err << me << "cannot write " << out_path << ": " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace convert
