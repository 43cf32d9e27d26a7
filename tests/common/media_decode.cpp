/*
 * Decodes video files and GIFs into RGB pictures with their timing, and works out the pictures a
 * Screen should give, so that the two can be compared. read_video goes through FFmpeg and converts
 * only the frames asked for; read_gif uses giflib and draws each frame over the ones before. Both
 * report failure through `ok` and `error` in the result, which callers should check before using
 * the pictures. For lossy recordings, mean_block_difference reduces a decoded picture to one
 * average per screen pixel and measures its distance from the expected colours.
 */
#include "media_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}
#include <gif_lib.h>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Returns the pixels row by row from the top, without padding. Two packed formats are copied
// directly; every other format is read as 8-bit planar 4:2:0, so a new pixel format needs its own
// branch here.
std::vector<Rgb> to_rgb(const AVFrame* frame) {
    std::vector<Rgb> out(static_cast<std::size_t>(frame->width) * frame->height);
    if (frame->format == AV_PIX_FMT_BGR0 || frame->format == AV_PIX_FMT_BGRA) {
        for (int y = 0; y < frame->height; ++y) {
            // Rows start linesize bytes apart, which can be more than 4 * width because of
            // padding. Each pixel is stored blue, green, red, so the indices run backwards.
            const std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < frame->width; ++x)
                out[y * frame->width + x] = {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
        }
        return out;
    }
    // Y'CbCr 4:2:0 back to RGB with the matrix and range the frame is tagged with.
    double kr = 0.2126, kb = 0.0722;  // BT.709
    // These two tags share the BT.601 weights. Any other tag, unspecified included, keeps BT.709.
    if (frame->colorspace == AVCOL_SPC_SMPTE170M || frame->colorspace == AVCOL_SPC_BT470BG)
        kr = 0.299, kb = 0.114;
    // Only the JPEG tag means full range; an untagged frame is taken as limited.
    bool full = frame->color_range == AVCOL_RANGE_JPEG;
    double kg = 1 - kr - kb;
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            double luma = frame->data[0][y * frame->linesize[0] + x];
            // Chroma has half the resolution both ways, so a 2x2 group of pixels shares one
            // sample: x = 6 and x = 7 both read column 3.
            double cb = frame->data[1][(y / 2) * frame->linesize[1] + x / 2];
            double cr = frame->data[2][(y / 2) * frame->linesize[2] + x / 2];
            // Limited luma runs from 16 to 235, so 235 gives 219 / 219 = 1. Chroma is centred on
            // 128 and ends up between -0.5 and 0.5 in its nominal range.
            double yy = full ? luma / 255 : (luma - 16) / 219;
            double pb = full ? (cb - 128) / 255 : (cb - 128) / 224;
            double pr = full ? (cr - 128) / 255 : (cr - 128) / 224;
            double r = yy + 2 * (1 - kr) * pr, b = yy + 2 * (1 - kb) * pb;
            // Luma is the weighted sum of the three colours, so green is what remains after red
            // and blue. With neutral chroma, r = b = yy and g comes out as yy too.
            double g = (yy - kr * r - kb * b) / kg;
            // Values outside the nominal range do occur: limited luma 255 gives 239 / 219, which
            // rounds to 278 and must be held at 255 before the cast.
            auto level = [](double v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
            };
            out[y * frame->width + x] = {level(r), level(g), level(b)};
        }
    return out;
}

}  // namespace

// `keep` lists frame numbers from 0 in the order shown, and frames[i] receives frame keep[i]. The
// start times are recorded for all decoded frames, kept or not. If none of the numbers is reached,
// `frames` stays empty.
Video read_video(const std::string& path, const std::vector<int>& keep) {
    Video video;
    AVFormatContext* format = nullptr;
    // A failed open frees the context itself and nothing else is allocated yet, so this return
    // does not go through `done`.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.error = "cannot open " + path;
        return video;
    }
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int index = -1;
    const AVCodec* decoder = nullptr;
    // The way out for every return below. The free functions accept null pointers, so it also
    // works before the codec context exists. An empty message means success.
    auto done = [&](std::string error) {
        video.error = std::move(error);
        video.ok = video.error.empty();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        return video;
    };
    if (avformat_find_stream_info(format, nullptr) < 0) return done("no stream information");
    index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return done("no video stream");
    AVStream* stream = format->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    video.codec = avcodec_get_name(par->codec_id);
    video.width = par->width;
    video.height = par->height;
    AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
    video.sar_num = sar.num;
    video.sar_den = sar.den;
    video.colour_space = par->color_space;
    video.colour_range = par->color_range;
    video.primaries = par->color_primaries;
    video.transfer = par->color_trc;
    if (format->duration != AV_NOPTS_VALUE)
        video.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    codec = avcodec_alloc_context3(decoder);
    // The decoder needs the stream's size and setup data from the container before it is opened.
    avcodec_parameters_to_context(codec, par);
    if (avcodec_open2(codec, decoder, nullptr) < 0) return done("cannot open the decoder");
    int shown = 0;
    // A packet may yield no frame or several, so this takes frames until the decoder has none
    // ready. `shown` carries on across calls.
    auto receive = [&]() {
        while (avcodec_receive_frame(codec, frame) == 0) {
            // Timestamps are in units of the stream's time base: 14 at 1/1000 becomes 0.014
            // seconds.
            video.starts.push_back(static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base));
            if (std::find(keep.begin(), keep.end(), shown) != keep.end()) {
                video.frames.resize(keep.size());
                // The place in `keep` decides the slot, not the order of decoding: with {5, 2},
                // frame 2 goes to slot 1.
                video.frames[std::find(keep.begin(), keep.end(), shown) - keep.begin()] = to_rgb(frame);
            }
            ++shown;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) == 0) receive();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input is over. It then releases frames it was
    // holding back, which would otherwise be missing from the end.
    avcodec_send_packet(codec, nullptr);
    receive();
    return done("");
}

// In hundredths of a second, the unit of GIF delays.
int GifFile::played() const {
    int sum = 0;
    for (const GifFrame& f : frames) sum += f.delay;
    return sum;
}

// Each frame's picture is the whole screen as a viewer sees it at that moment, not just the
// rectangle stored in the file.
GifFile read_gif(const std::string& path) {
    GifFile result;
    int status = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &status);
    if (!gif) {
        result.error = GifErrorString(status);
        return result;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        result.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &status);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.aspect_byte = gif->AspectByte;
    std::vector<Rgb> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, Rgb{0, 0, 0});
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        // Set beforehand because a frame may have no control block. A plain zero would make colour
        // 0 transparent.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        GifFrame frame;
        frame.delay = control.DelayTime;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.local_palette = image.ImageDesc.ColorMap != nullptr;
        frame.transparency = control.TransparentColor != NO_TRANSPARENT_COLOR;
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // Drawing over the old canvas is right only if frames are left in place, so disposal modes
        // that restore something are refused. The bounds check keeps the writes below inside the
        // canvas. Frames before the refused one stay in the result.
        if (!map || control.DisposalMode > DISPOSE_DO_NOT || frame.left + frame.width > gif->SWidth ||
            frame.top + frame.height > gif->SHeight) {
            result.error = "frame " + std::to_string(i) + ": no palette, a disposal or outside the screen";
            break;
        }
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                int value = image.RasterBits[y * frame.width + x];
                // A transparent pixel keeps what earlier frames left on the canvas.
                if (value == control.TransparentColor) continue;
                const GifColorType& c = map->Colors[value];
                canvas[(frame.top + y) * gif->SWidth + frame.left + x] = {c.Red, c.Green, c.Blue};
            }
        // A copy, since the next frame goes on drawing on the same canvas.
        frame.picture = canvas;
        result.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &status);
    result.ok = result.error.empty();
    return result;
}

// The exact colours of a lossless recording at `size`: scaled palette indices, each looked up in
// the screen's palette.
std::vector<Rgb> expected_picture(const Screen& screen, const RecordSize& size) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(size.width) * size.height);
    scaled_indices(screen, size, indices.data());
    auto colours = palette_rgb(screen.palette);
    std::vector<Rgb> out(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) out[i] = colours[indices[i]];
    return out;
}

// Averages the block of picture pixels that belongs to each screen pixel, giving one entry per
// screen pixel, row by row. A block of 5 by 6 averages 30 pixels. The picture must have the
// dimensions in `size`.
std::vector<std::array<double, 3>> block_means(const std::vector<Rgb>& picture, const RecordSize& size) {
    const int bw = size.block_width(), bh = size.block_height();
    const double n = bw * bh;
    std::vector<std::array<double, 3>> means(frame_bytes);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            double r = 0, g = 0, b = 0;
            for (int j = 0; j < bh; ++j)
                for (int i = 0; i < bw; ++i) {
                    const Rgb& p = picture[(y * bh + j) * size.width + x * bw + i];
                    r += p.r, g += p.g, b += p.b;
                }
            means[y * screen_width + x] = {r / n, g / n, b / n};
        }
    return means;
}

// The mean error per colour component, in steps of 0 to 255. Lossy coding alters single pixels, so
// block averages are compared instead. The expected picture is made at raw size to have one colour
// per block.
double mean_block_difference(const std::vector<Rgb>& picture, const RecordSize& size,
                             const Screen& screen) {
    std::vector<Rgb> want = expected_picture(screen, raw_record_size);
    std::vector<std::array<double, 3>> means = block_means(picture, size);
    double total = 0;
    for (int k = 0; k < frame_bytes; ++k)
        total += std::abs(means[k][0] - want[k].r) + std::abs(means[k][1] - want[k].g) +
                 std::abs(means[k][2] - want[k].b);
    // Three components were added for each screen pixel.
    return total / (3.0 * frame_bytes);
}

}  // namespace media
