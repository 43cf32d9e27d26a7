/*
 * Works out the shape, pixels and start times of recorded frames and checks what the user asked
 * for, without encoding anything. The size decides the path: whole multiples of 320x200 can stay
 * palette indices through scaled_indices, while other sizes and the crt look go through
 * recorded_picture as RGB. drawn_recording makes that choice, and callers must follow it because
 * the two paths fill buffers of different layouts. Only Timeline keeps state between calls.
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

// `size` is written only on success, so a refused text leaves the caller's value as it was. Names
// match in any letter case, but the separator must be a small x.
std::string parse_record_size(std::string_view text, RecordSize& size) {
    static const struct {
        const char* name;
        RecordSize size;
    } named[] = {{"1080p", {1920, 1080}}, {"1440p", {2560, 1440}}, {"2160p", {3840, 2160}}, {"4k", {3840, 2160}}};
    for (const auto& n : named)
        if (strcasecmp(std::string(text).c_str(), n.name) == 0) {
            size = n.size;
            return {};
        }
    auto x = text.find('x');
    int w = 0, h = 0;
    // Accepts a part only if the number uses it up: "1200x2" or an empty part fails, and so does a
    // value too large for int. A negative number parses, but the minimum size below refuses it.
    auto whole = [](std::string_view part, int& value) {
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        return ec == std::errc() && end == part.data() + part.size() && !part.empty();
    };
    if (x == std::string_view::npos || !whole(text.substr(0, x), w) || !whole(text.substr(x + 1), h))
        return "takes WIDTHxHEIGHT, 1080p, 1440p, 2160p or 4k, such as 1600x1200 or 1920x1080";
    if (w < min_record_width || h < min_record_height || w > max_record_width || h > max_record_height)
        return "takes sizes from 64x48 to 3840x2400";
    size = {w, h};
    return {};
}

void sample_aspect(const RecordSize& size, int& num, int& den) {
    if (!size.whole_blocks()) {
        num = den = 1;
        return;
    }
    // Shown 4:3: sample width / height = (4 / 3) / (width / height).
    num = 4 * size.height;
    den = 3 * size.width;
    // 320x200 gives 800/960, which reduces by 160 to 5:6; 1600x1200 gives 4800/4800, so 1:1.
    int g = std::gcd(num, den);
    num /= g;
    den /= g;
}

looks::Area recorded_area(const RecordSize& size, Look look) {
    if (size.whole_blocks()) return {0, 0, size.width, size.height};
    return looks::picture_area(look, size.width, size.height);
}

bool drawn_recording(const RecordSize& size, Look look) {
    // Whole blocks are the pixel and sharp looks alike.
    return !size.whole_blocks() || look == Look::crt;
}

void recorded_picture(const looks::Image& visible, const RecordSize& size, Look look, looks::Image& out) {
    const looks::Area area = recorded_area(size, look);
    looks::Image picture;
    looks::draw(visible, look, area.width, area.height, picture, area.x);
    out.width = size.width;
    out.height = size.height;
    // The zero fill is the black of the bars; the picture's rows are then copied over it.
    out.rgb.assign(static_cast<std::size_t>(size.width) * size.height * 3, 0);
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 3;
    // Each row lands area.y rows down and area.x pixels in, at 3 bytes a pixel: an area.x of 240
    // starts 720 bytes into the output row. The area must lie inside the frame, as nothing is
    // clipped here.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.rgb.data() + y * row_bytes, row_bytes,
                    out.rgb.data() + ((static_cast<std::size_t>(area.y) + y) * size.width + area.x) * 3);
}

// Returns the first problem found. An .mkv passes at any size and look, since neither test covers
// it.
std::string check_record_settings(const RecordSettings& settings) {
    const RecordSize& size = settings.size;
    bool subsampled = settings.format == RecordFormat::mp4 || settings.format == RecordFormat::webm;
    if (subsampled && (size.width % 2 || size.height % 2))
        return "an .mp4 or .webm recording takes an even width and height (its colour is stored at half size), not " +
               std::to_string(size.width) + "x" + std::to_string(size.height);
    if (settings.format == RecordFormat::gif && drawn_recording(size, settings.look))
        return "a .gif recording takes whole multiples of 320x200 in the pixel or sharp look (its colours are the palette), not " +
               std::to_string(size.width) + "x" + std::to_string(size.height);
    return {};
}

// Needs a size in whole blocks and room for width x height bytes in `out`; at other sizes the
// block sizes would be rounded down and leave gaps. At 1600x1200 a pixel becomes 5 by 6, so screen
// row 1 starts at byte 1 x 6 x 1600 = 9600.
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
        // Only the block's first row is built pixel by pixel; the other bh - 1 rows are copies of
        // it.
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

// A frame starts after the previous frame's period or the program's work, whichever is longer. At
// 70 a second, work of 0.005 s moves the start by 1/70 s, and work of 0.05 s by 0.05 s. `rate`
// therefore affects the next frame's start, not this one's, and the first frame's work is ignored.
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
    // A path that does not exist yet fails stat and is judged by its extension, as are regular
    // files and directories.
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
        // The strict comparison refuses a path that is nothing but an extension, such as ".gif",
        // and keeps the start of the compared tail inside the text.
        if (path.size() > e.size() &&
            strncasecmp(path.data() + path.size() - e.size(), e.data(), e.size()) == 0) {
            format = k.format;
            return true;
        }
    }
    // `format` is left unchanged when no extension matches.
    return false;
}
