/*
 * Prepares what a recording needs: a checked picture size and its pixel shape, enlarged palette
 * indices with their RGB colours, frame start times and the file format. Pixels stay palette
 * indices in scaled_indices, and palette_rgb converts the colours separately. Timeline is the part
 * that carries state from one frame to the next.
 */
#include "recording.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <numeric>


namespace {
constexpr int default_rate = 70;  // the mode's refresh rate, the window's cap
}

std::string parse_record_size(std::string_view text, RecordSize& size) {
    auto x = text.find('x');
    int w = 0, h = 0;
    auto whole = [](std::string_view part, int& value) {
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops quietly at the first character it cannot use, so the end is compared
        // too; otherwise "16a" would pass as 16.
        return ec == std::errc() && end == part.data() + part.size() && !part.empty();
    };
    if (x == std::string_view::npos || !whole(text.substr(0, x), w) || !whole(text.substr(x + 1), h))
        return "takes WIDTHxHEIGHT, such as 1600x1200 or 320x200";
    if (w <= 0 || h <= 0 || w % screen_width || h % screen_height ||
        w > max_record_block * screen_width || h > max_record_block * screen_height)
        return "takes whole multiples of 320x200, up to 3200x2000, such as 1600x1200 or 320x200";
    // Written only after all checks, so a refused text leaves the caller's size alone.
    size = {w, h};
    return {};
}

void sample_aspect(const RecordSize& size, int& num, int& den) {
    // Shown 4:3: sample width / height = (4 / 3) / (width / height).
    num = 4 * size.height;
    // For 320x200 this is 800 / 960, reduced to 5:6; for 1600x1200 it is 1:1.
    den = 3 * size.width;
    int g = std::gcd(num, den);
    num /= g;
    den /= g;
}

void scaled_indices(const Screen& screen, const RecordSize& size, std::uint8_t* out) {
    const int bw = size.block_width(), bh = size.block_height();
    for (int r = 0; r < screen_height; ++r) {
        const std::uint8_t* src = machine::visible_row(screen, r);
        std::uint8_t* row = out + static_cast<std::size_t>(r) * bh * size.width;
        if (bw == 1) {
            std::copy(src, src + screen_width, row);
        } else {
            for (int x = 0; x < screen_width; ++x) std::fill_n(row + x * bw, bw, src[x]);
        }
        // Only the first line of each block row is built from the source; the other bh - 1 are
        // copies of it. out must hold width * height bytes.
        for (int k = 1; k < bh; ++k) std::copy(row, row + size.width, row + k * size.width);
    }
}

std::array<Rgb, 256> palette_rgb(const Palette& palette) {
    std::array<Rgb, 256> colours{};
    for (int i = 0; i < 256; ++i)
        colours[i] = {machine::component_8bit(palette[i][0]), machine::component_8bit(palette[i][1]),
                      machine::component_8bit(palette[i][2])};
    return colours;
}

int timeline_rate(int cap) { return cap > 0 ? cap : default_rate; }

// A frame starts after the previous frame's period or after its own work, whichever is longer. At
// rate 50, works of 0, 0.005 and 0.03 seconds give starts 0, 0.02 and 0.05; the first frame's work
// is not counted.
double Timeline::add(double work, int rate) {
    double period = 1.0 / timeline_rate(rate);
    if (frames_ == 0)
        last_start = 0;
    else
        last_start += std::max(last_period, work);
    last_period = period;
    ++frames_;
    return last_start;
}

bool record_format(std::string_view path, RecordFormat& format) {
    // A device or FIFO has no extension; it takes the bytes as they come,
    // which of the formats only a GIF does (the video muxers seek back).
    struct stat info {};
    if (stat(std::string(path).c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        format = RecordFormat::gif;
        return true;
    }
    static const struct {
        const char* extension;
        RecordFormat format;
    } known[] = {{".mp4", RecordFormat::mp4}, {".webm", RecordFormat::webm},
                 {".mkv", RecordFormat::mkv}, {".gif", RecordFormat::gif}};
    for (const auto& k : known) {
        std::string_view e = k.extension;
        // The name must be longer than the extension, so a bare ".gif" is refused, and case is
        // ignored. format is left untouched when nothing matches.
        if (path.size() > e.size() &&
            strncasecmp(path.data() + path.size() - e.size(), e.data(), e.size()) == 0) {
            format = k.format;
            return true;
        }
    }
    return false;
}
