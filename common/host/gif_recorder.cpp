#include "gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr long long min_delay = 2;  // centiseconds; players stretch anything shorter

bool same_picture(const std::vector<std::uint8_t>& a_indices, const Palette& a_palette,
                  const std::vector<std::uint8_t>& b_indices, const Palette& b_palette) {
    return a_palette == b_palette && a_indices == b_indices;
}
}  // namespace

int GifRecording::output(GifFileType* gif, const unsigned char* data, int length) {
    auto* self = static_cast<GifRecording*>(gif->UserData);
    self->buffer.insert(self->buffer.end(), data, data + length);
    return length;
}

std::unique_ptr<Recorder> GifRecording::open(const std::string& path, const RecordSize& size,
                                             std::string& error) {
    std::unique_ptr<GifRecording> recorder(new GifRecording);
    recorder->size = size;
    if (!recorder->file.open(path)) {
        error = recorder->file.error();
        return nullptr;
    }
    int status = 0;
    recorder->gif = EGifOpen(recorder.get(), &GifRecording::output, &status);
    if (!recorder->gif) {
        error = GifErrorString(status);
        return nullptr;
    }
    EGifSetGifVersion(recorder->gif, true);  // GIF89a: delays, transparency, looping
    // The pixel aspect byte: (value + 15) / 64 is a pixel's width over its height.
    int num = 1, den = 1;
    sample_aspect(size, num, den);
    if (num != den)
        recorder->gif->AspectByte = static_cast<GifByteType>(
            std::clamp<long>(std::lround(64.0 * num / den) - 15, 1, 255));
    recorder->shown.resize(frame_bytes);
    recorder->line.resize(size.width);
    return recorder;
}

GifRecording::~GifRecording() {
    if (gif && !finished) {
        long long end = pending.empty() ? 0 : pending.back().start + min_delay;
        finish(static_cast<double>(end) / 100);
    }
}

double GifRecording::add_frame(const Screen& screen, double start) {
    if (finished || failed()) return 0;
    ++added;
    Picture picture;
    picture.start = std::llround(start * 100);
    picture.seconds = start;
    picture.indices.resize(frame_bytes);
    machine::visible_indices(screen, picture.indices.data());
    picture.palette = screen.palette;
    if (!pending.empty() && picture.start == pending.back().start) {
        // Starts at the same hundredth: the newer screen is the one to show.
        pending.back().indices = std::move(picture.indices);
        pending.back().palette = picture.palette;
        latest.reset();
        return 0;
    }
    // Kept when it starts 2/100 s after the last kept frame, by the exact
    // times: 70 frames a second become an even 35, not a mix of 35 and 70.
    if (!pending.empty() && picture.seconds - pending.back().seconds < min_delay / 100.0 - 1e-9) {
        // Too soon: dropped, but remembered, as the last screen must be the
        // GIF's last frame.
        latest = std::make_unique<Picture>(std::move(picture));
        return 0;
    }
    latest.reset();
    if (!pending.empty() &&
        same_picture(picture.indices, picture.palette, pending.back().indices, pending.back().palette))
        return 0;  // the kept frame just lasts longer
    keep(std::move(picture));
    return 0;
}

// Two kept frames stay unwritten, so that the end can still fold the last
// into the one before when its delay would be too short.
void GifRecording::keep(Picture picture) {
    pending.push_back(std::move(picture));
    if (pending.size() == 3) {
        write(pending[0], pending[1].start - pending[0].start);
        pending.pop_front();
    }
}

std::string GifRecording::finish(double end_seconds) {
    if (finished || !gif) return error;
    finished = true;
    long long end = std::llround(end_seconds * 100);
    if (latest && !pending.empty()) {
        pending.back().indices = std::move(latest->indices);
        pending.back().palette = latest->palette;
        latest.reset();
    }
    if (pending.size() == 2 && end - pending[1].start < min_delay) {
        // Too short for a frame of its own: the last screen replaces the one before.
        pending[0].indices = std::move(pending[1].indices);
        pending[0].palette = pending[1].palette;
        pending.pop_back();
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        long long next = i + 1 < pending.size() ? pending[i + 1].start : end;
        write(pending[i], std::max(min_delay, next - pending[i].start));
    }
    pending.clear();
    if (!started && error.empty()) {
        // Nothing recorded: a valid file with an empty black screen.
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        EGifPutScreenDesc(gif, size.width, size.height, 8, 0, map);
        GifFreeMapObject(map);
    }
    int status = 0;
    if (EGifCloseFile(gif, &status) == GIF_ERROR && error.empty()) error = GifErrorString(status);
    gif = nullptr;
    flush();
    if (file.failed() && error.empty()) error = file.error();
    if (!error.empty()) {
        file.discard();
        return error;
    }
    if (!file.commit()) error = file.error();
    return error;
}

void GifRecording::discard() {
    if (finished) return;
    finished = true;
    if (gif) EGifCloseFile(gif, nullptr);
    gif = nullptr;
    buffer.clear();
    file.discard();
}

void GifRecording::flush() {
    file.write(buffer.data(), buffer.size());
    written += static_cast<long long>(buffer.size());
    buffer.clear();
}

void GifRecording::write(const Picture& picture, long long delay) {
    if (failed()) return;
    auto colours = palette_rgb(picture.palette);
    const std::uint8_t* idx = picture.indices.data();
    if (!started) {
        started = true;
        global = colours;
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        for (int i = 0; i < 256; ++i) map->Colors[i] = {colours[i].r, colours[i].g, colours[i].b};
        EGifPutScreenDesc(gif, size.width, size.height, 8, 0, map);
        GifFreeMapObject(map);
        // Loop for ever (the NETSCAPE2.0 application extension).
        const unsigned char loop[3] = {1, 0, 0};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
        encode(picture, 0, 0, screen_width, screen_height, NO_TRANSPARENT_COLOR, false, delay);
        for (int i = 0; i < frame_bytes; ++i) shown[i] = colours[idx[i]];
        flush();
        return;
    }
    bool local = colours != global;
    // The rectangle of pixels whose colour changed.
    int x0 = screen_width, y0 = screen_height, x1 = 0, y1 = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            int i = y * screen_width + x;
            if (!(colours[idx[i]] == shown[i])) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
        }
    if (x1 == 0) {
        // Nothing visible changed (only the indices): one pixel carries the delay.
        encode(picture, 0, 0, 1, 1, NO_TRANSPARENT_COLOR, local, delay);
        flush();
        return;
    }
    // A colour for the unchanged pixels that no changed pixel of the rectangle uses.
    bool used[256] = {};
    long unchanged = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int i = y * screen_width + x;
            if (colours[idx[i]] == shown[i]) ++unchanged;
            else used[idx[i]] = true;
        }
    int transparent = NO_TRANSPARENT_COLOR;
    if (unchanged > 0)
        for (int c = 0; c < 256; ++c)
            if (!used[c]) {
                transparent = c;
                break;
            }
    std::size_t mark = buffer.size();
    encode(picture, x0, y0, x1, y1, NO_TRANSPARENT_COLOR, local, delay);
    if (transparent != NO_TRANSPARENT_COLOR) {
        std::size_t opaque = buffer.size() - mark;
        std::vector<std::uint8_t> opaque_bytes(buffer.begin() + mark, buffer.end());
        buffer.resize(mark);
        encode(picture, x0, y0, x1, y1, transparent, local, delay);
        if (buffer.size() - mark >= opaque) {
            buffer.resize(mark);
            buffer.insert(buffer.end(), opaque_bytes.begin(), opaque_bytes.end());
        }
    }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) shown[y * screen_width + x] = colours[idx[y * screen_width + x]];
    flush();
}

// One image: the source rectangle [x0, x1) x [y0, y1) at the recording's
// size; with a transparent colour, the pixels that keep their colour use it.
void GifRecording::encode(const Picture& picture, int x0, int y0, int x1, int y1, int transparent,
                          bool local, long long delay) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(std::min<long long>(delay, 65535));
    control.TransparentColor = transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);

    ColorMapObject* map = nullptr;
    auto colours = palette_rgb(picture.palette);
    if (local) {
        map = GifMakeMapObject(256, nullptr);
        for (int i = 0; i < 256; ++i) map->Colors[i] = {colours[i].r, colours[i].g, colours[i].b};
    }
    const int bw = size.block_width(), bh = size.block_height();
    int width = (x1 - x0) * bw;
    EGifPutImageDesc(gif, x0 * bw, y0 * bh, width, (y1 - y0) * bh, false, map);
    if (map) GifFreeMapObject(map);
    const std::uint8_t* idx = picture.indices.data();
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int i = y * screen_width + x;
            std::uint8_t value = idx[i];
            if (transparent != NO_TRANSPARENT_COLOR && colours[value] == shown[i])
                value = static_cast<std::uint8_t>(transparent);
            std::fill_n(line.begin() + (x - x0) * bw, bw, value);
        }
        for (int k = 0; k < bh; ++k)
            if (EGifPutLine(gif, line.data(), width) == GIF_ERROR && error.empty())
                error = GifErrorString(gif->Error);
    }
}
