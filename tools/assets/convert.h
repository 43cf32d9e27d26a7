// mode13-convert: users' images into the programs' data files, and data
// files back into PNGs for a look. The conversion itself works on bytes
// (an image file's bytes in, data files' bytes out) and touches no file
// system, so the command line and the browser page share it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "layouts.h"

namespace convert {

enum class Fit { automatic, crop, stretch };

// How the globe's surface tells sea from land.
enum class SeaRule {
    automatic,  // blue; for a dark image with no blue sea (Earth at night), darkness
    blue,       // pixels where blue clearly leads
    dark,       // dark pixels (night images: unlit ground and sea are black, lights are land)
    colour,     // pixels near one colour
    mask,       // a mask image: light pixels are sea
};

struct Sea {
    SeaRule rule = SeaRule::automatic;
    std::array<std::uint8_t, 3> colour{};  // SeaRule::colour
    std::vector<std::uint8_t> mask_file;   // SeaRule::mask: an image file's bytes
};

// Where a picture for ANGELS.PKQ goes: the whole screen, or fitted to what
// the tunnels read (the 90x90 tile), what ripple shows, or both at once.
struct PictureUse {
    bool tunnels = false, water = false;
};

struct Options {
    Fit fit = Fit::automatic;
    // Effect targets: the parts asked for ("texture", "shape", "picture",
    // "surface", "relief"); empty: the effect's usual ones.
    std::vector<std::string> parts;
    // --for: the effects a picture is fitted for; empty: the target's own.
    std::vector<std::string> for_effects;
    Sea sea;
};

// One data file made.
struct Made {
    const layouts::Layout* layout;
    std::vector<std::uint8_t> bytes;
};

struct Conversion {
    std::vector<Made> files;
    std::string program;             // the program that shows the result best (--preview)
    std::string fitted;              // how a picture was fitted, for the success line ("" whole)
    std::vector<std::string> notes;  // remarks (how the sea was found)
    bool bad_request = false;        // a failure of the target or options, not of the image
};

// True for the targets named by an effect (burrow, ripple, seraph, barrel_a
// ...): they write into a folder, under the names the programs read.
bool is_effect_target(const std::string& target);

// The part option (as "shape", for --shape) with which the effect target
// `effect` makes the data file `file` and no other: "" for an effect of one
// file. False when `effect` is no effect target or reads no `file`.
bool part_making(const std::string& effect, const std::string& file, std::string& option);

// What `target` writes into a file named like `out_path`; null with `error`
// when the target cannot make such a file. For the file-kind targets
// (picture, texture, radius, earth, relief).
const layouts::Layout* output_layout(const std::string& target, const std::string& out_path,
                                     std::string& error);

// The files a target makes from an image file's bytes: for an effect target
// the effect's files; for a file-kind target the one file `out_name` names.
// False with `error` for a bad target, option or image.
bool convert(const std::string& target, const std::string& out_name, const Options& options,
             const std::vector<std::uint8_t>& image_file, Conversion& result, std::string& error);

// False with `error` when the target or the options are wrong, before any
// image is looked at.
bool check_request(const std::string& target, const std::string& out_name, const Options& options,
                   std::string& error);

// The bytes of the data file `layout` made from an image file's bytes, the
// whole image scaled to the file. False with `error` when the bytes are no
// usable image.
bool make_file(const layouts::Layout& layout, const std::vector<std::uint8_t>& image_file, Fit fit,
               std::vector<std::uint8_t>& file, std::string& error);

// A data file's bytes as a picture: width x height pixels of `channels` (1
// grey, 3 RGB). The layout is found from the file's name, else from its
// extension and size. False with `error` for a file it cannot show; `note`
// gets a remark (a short or clipped file).
struct Rendering {
    int width = 0, height = 0, channels = 1;
    std::vector<std::uint8_t> pixels;
};
bool render(const std::string& name, const std::vector<std::uint8_t>& file, Rendering& out,
            std::string& error, std::string& note);

// Runs `program` headless on the data folder `data_dir` and writes its first
// frame to `png`; false with `error`. Given by the command line, which links
// the programs.
using Preview = std::function<bool(const std::string& program, const std::string& data_dir,
                                   const std::string& png, std::string& error)>;

// The whole command line (without the program name); returns the exit status.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const Preview& preview = {});

}  // namespace convert
