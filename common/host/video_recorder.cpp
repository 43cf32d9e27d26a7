#include "video_recorder.h"

#include "files.h"
#include "video_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One screen waiting for the encoder: its visible indices, palette and time.
struct QueuedFrame {
    std::vector<std::uint8_t> indices;
    Palette palette;
    std::int64_t pts = 0;
};

// The palette's colours as the output frame stores them: limited-range Y'CbCr
// (chroma in 1/256 steps, to be averaged over a sample's pixels) or BGR0.
struct ColourTable {
    std::uint8_t y[256];
    int cb[256], cr[256];
    std::uint32_t bgr0[256];

    void build(const Palette& palette, double kr, double kb) {
        auto rgb = palette_rgb(palette);
        double kg = 1 - kr - kb;
        for (int i = 0; i < 256; ++i) {
            double r = rgb[i].r / 255.0, g = rgb[i].g / 255.0, b = rgb[i].b / 255.0;
            double luma = kr * r + kg * g + kb * b;
            // Black becomes 16 and white 235, the limits of limited-range luma.
            y[i] = static_cast<std::uint8_t>(std::lround(16 + 219 * luma));
            // The divisor scales the difference from luma to -0.5..0.5, so a grey gives 256 * 128
            // = 32768 and the extremes stand for 16 and 240. With kr and kb at zero, as for the
            // BGR0 file, the divisors are 2 and the results go unread.
            cb[i] = static_cast<int>(std::lround(256 * (128 + 224 * (b - luma) / (2 * (1 - kb)))));
            cr[i] = static_cast<int>(std::lround(256 * (128 + 224 * (r - luma) / (2 * (1 - kr)))));
            // Blue is the lowest byte, so on a little-endian machine the bytes lie in memory as
            // blue, green, red, 0.
            bgr0[i] = static_cast<std::uint32_t>(rgb[i].r) << 16 | rgb[i].g << 8 | rgb[i].b;
        }
    }
};

// 8-bit RGB to limited-range Y'CbCr by the same rule as ColourTable, in
// fixed point (1/65536): luma of one pixel, chroma of the sum of four.
struct RgbMatrix {
    int y[3], cb[3], cr[3];

    RgbMatrix(double kr, double kb) {
        const double kg = 1 - kr - kb, k[3] = {kr, kg, kb};
        for (int c = 0; c < 3; ++c) {
            double to_b = (c == 2 ? 1 : 0) - k[c], to_r = (c == 0 ? 1 : 0) - k[c];
            y[c] = static_cast<int>(std::lround(65536 * 219 * k[c] / 255));
            cb[c] = static_cast<int>(std::lround(65536 * 224 * to_b / (2 * (1 - kb)) / 255 / 4));
            cr[c] = static_cast<int>(std::lround(65536 * 224 * to_r / (2 * (1 - kr)) / 255 / 4));
        }
    }
    static std::uint8_t apply(const int* m, int offset, int r, int g, int b) {
        int v = (offset << 16) + m[0] * r + m[1] * g + m[2] * b + 32768;
        return static_cast<std::uint8_t>(std::clamp(v >> 16, 0, 255));
    }
};

}  // namespace

struct VideoRecorder::State {
    RecordSettings settings;
    files::ReplacingFile file;  // the muxer writes its descriptor; put in place once complete
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The last packet in decoding order is held until the next one or the
    // end: at the end it takes the duration that makes the file's time
    // (decoding times and durations, as fragments and clusters count it) end
    // where the last frame shown ends, also when frames are reordered.
    AVPacket* held_packet = nullptr;
    std::int64_t first_dts = AV_NOPTS_VALUE, first_pts = 0, shown_end = 0;
    bool header_written = false;
    bool rgb = false;       // the lossless file keeps BGR0
    double kr = 0, kb = 0;  // the Y'CbCr matrix

    // The worker and its queue.
    std::thread worker;
    // Guards queue, ending and end_pts, which both threads use. The worker's error string has no
    // lock: the caller reads it only after joining the worker, and until then sees just the atomic
    // flag.
    std::mutex lock;
    // Serves both directions: the worker waits on it for a frame or the end, the caller for room
    // in the queue.
    std::condition_variable changed;
    std::deque<QueuedFrame> queue;
    bool ending = false;
    std::int64_t end_pts = 0;
    std::int64_t last_pts = -1;  // of the frames added (caller's side)
    long added = 0;
    std::atomic<long long> written{0};
    std::atomic<bool> broken{false};  // the worker's error is set

    // Worker side. A frame is encoded once the next one (or the end) gives its duration.
    std::optional<QueuedFrame> held;
    std::map<std::int64_t, std::int64_t> durations;  // by pts, until its packet is written
    std::vector<std::uint8_t> scaled;
    std::vector<int> column0, column1;  // source columns of each chroma sample's two pixels
    looks::Image visible, picture;      // a frame drawn in a look, before conversion
    std::string error;
    bool finished = false;
    bool discarded = false;  // finished without being put in place
    std::string result;

    ~State() {
        if (codec) avcodec_free_context(&codec);
        if (frame) av_frame_free(&frame);
        if (packet) av_packet_free(&packet);
        if (held_packet) av_packet_free(&held_packet);
        if (format) {
            video_output::close(format->pb);
            avformat_free_context(format);
        }
    }

    std::string setup();
    void run_worker();
    void encode(const QueuedFrame& item, std::int64_t duration);
    void convert(const QueuedFrame& item);
    void convert_drawn(const QueuedFrame& item);
    void drain();
    bool write_held();
    void complete();
    void exact_webm_display() { video_output::exact_webm_display(format->pb, settings.size.width); }
    void fail(std::string why) {
        if (error.empty()) error = std::move(why);
        broken = true;
    }
};

std::string VideoRecorder::State::setup() {
    const RecordSize& size = settings.size;
    const char* muxer = nullptr;
    const char* encoder = nullptr;
    switch (settings.format) {
    case RecordFormat::mp4: muxer = "mp4", encoder = "libx264"; break;
    case RecordFormat::webm: muxer = "webm", encoder = "libvpx-vp9"; break;
    case RecordFormat::mkv: muxer = "matroska", encoder = "ffv1"; break;
    case RecordFormat::gif: return "not a video format";
    }
    rgb = settings.format == RecordFormat::mkv;
    // No file name: the muxer writes the open file, and opens nothing else.
    int status = avformat_alloc_output_context2(&format, nullptr, muxer, nullptr);
    if (status < 0 || !format) return "cannot make a " + std::string(muxer) + " file: " + av_error(status);
    format->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
        return AVERROR(ENOSYS);
    };
    const AVCodec* found = avcodec_find_encoder_by_name(encoder);
    if (!found) return std::string("this FFmpeg has no ") + encoder + " encoder";
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(found);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    held_packet = av_packet_alloc();
    if (!stream || !codec || !frame || !packet || !held_packet) return "out of memory";

    codec->width = size.width;
    codec->height = size.height;
    // Time in 1/60 of the usual frame period: whole ticks for it, its
    // halvings and doublings, and the 30 frames a second of scanfield.
    codec->time_base = AVRational{1, 60 * settings.rate};
    codec->framerate = AVRational{settings.rate, 1};
    codec->gop_size = 5 * settings.rate;  // a key frame every 5 seconds for seeking
    int num = 1, den = 1;
    sample_aspect(size, num, den);
    codec->sample_aspect_ratio = stream->sample_aspect_ratio = AVRational{num, den};
    // The palette's colours are sRGB: BT.709 primaries and transfer. Y'CbCr
    // uses the matrix a player assumes for the size when it ignores the tag.
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    if (rgb) {
        codec->pix_fmt = AV_PIX_FMT_BGR0;
        codec->colorspace = AVCOL_SPC_RGB;
        codec->color_range = AVCOL_RANGE_JPEG;
    } else {
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        bool hd = size.height >= 720;
        codec->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        codec->color_range = AVCOL_RANGE_MPEG;
        kr = hd ? 0.2126 : 0.299;
        kb = hd ? 0.0722 : 0.114;
    }
    // Threads and frames in flight are fixed, not counted from the cores:
    // each costs memory in proportion to the picture (x264 takes about 20 MB
    // a thread at 1600x1200, and more than a gigabyte in all on 15 cores).
    // x264 gets five, which keep 1600x1200 well under 300 MB and faster than
    // real time, and eight for the largest pictures, whose real time needs them.
    bool large = static_cast<long>(size.width) * size.height > 4'000'000;
    codec->thread_count = settings.format == RecordFormat::mp4 && !large ? 5 : 8;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The same frames make the same file: no library versions, dates or
    // random segment IDs in it.
    format->flags |= AVFMT_FLAG_BITEXACT;
    codec->flags |= AV_CODEC_FLAG_BITEXACT;

    // --record-quality on H.264's scale; VP9's is 13 steps higher for about the same.
    const int quality = settings.quality >= 0 ? settings.quality : default_record_quality;
    AVDictionary* options = nullptr;
    switch (settings.format) {
    case RecordFormat::mp4:
        // Fast enough for 1600x1200 at 70 frames a second; CRF 23 keeps the
        // 8x8 text and single pixels sharp (the colours within 1.3 levels on
        // average), and a lower one mostly makes the tunnels' files larger.
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", std::to_string(quality).c_str(), 0);
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "rc-lookahead", "5", 0);  // half the preset's frames held; files no larger
        // The quickest sub-pixel search: the tunnels, whose every block moves,
        // encode in about 0.7 of the time, and the files are slightly smaller
        // (the upscaled pixels have no detail between them to search for).
        av_dict_set(&options, "x264-params", "subme=1", 0);
        break;
    case RecordFormat::webm:
        // libvpx's real-time mode (its other modes take several times as
        // long); constant quality about that of the H.264 file.
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "7", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "2", 0);
        av_dict_set(&options, "crf", std::to_string(std::min(63, quality + 13)).c_str(), 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);  // real time holds no frames back anyway
        break;
    case RecordFormat::mkv:
        // FFV1 version 3: slices coded in parallel, each with a checksum.
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "16", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
        av_dict_set(&options, "coder", "range_def", 0);
        break;
    case RecordFormat::gif: break;
    }
    status = avcodec_open2(codec, found, &options);
    av_dict_free(&options);
    if (status < 0) return std::string("cannot start the ") + encoder + " encoder: " + av_error(status);
    status = avcodec_parameters_from_context(stream->codecpar, codec);
    if (status < 0) return av_error(status);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;

    frame->format = codec->pix_fmt;
    frame->width = size.width;
    frame->height = size.height;
    status = av_frame_get_buffer(frame, 0);
    if (status < 0) return av_error(status);
    frame->sample_aspect_ratio = codec->sample_aspect_ratio;
    frame->color_primaries = codec->color_primaries;
    frame->color_trc = codec->color_trc;
    frame->colorspace = codec->colorspace;
    frame->color_range = codec->color_range;

    format->pb = video_output::over_descriptor(file.descriptor());
    if (!format->pb) return "out of memory";
    AVDictionary* mux_options = nullptr;
    if (settings.format == RecordFormat::mp4) {
        // Fragments of about a second, each with its own index, after an
        // index of none at the start: a file cut off (the program killed,
        // the power lost) plays up to its last whole second, and a shared
        // file plays while it downloads.
        av_dict_set(&mux_options, "movflags", "+empty_moov+default_base_moof", 0);
        av_dict_set(&mux_options, "frag_duration", "1000000", 0);
    } else {
        // Matroska's clusters, which it keeps in memory until whole, of a
        // second too (five by default).
        av_dict_set(&mux_options, "cluster_time_limit", "1000", 0);
    }
    status = avformat_write_header(format, &mux_options);
    av_dict_free(&mux_options);
    if (status < 0) return "cannot write the header: " + av_error(status);
    header_written = true;
    if (settings.format == RecordFormat::webm && size.whole_blocks()) exact_webm_display();

    if (drawn_recording(size, settings.look)) return {};
    scaled.resize(static_cast<std::size_t>(size.width) * size.height);
    int chroma_width = size.width / 2;
    column0.resize(chroma_width);
    column1.resize(chroma_width);
    for (int cx = 0; cx < chroma_width; ++cx) {
        column0[cx] = 2 * cx / size.block_width();
        column1[cx] = (2 * cx + 1) / size.block_width();
    }
    return {};
}

// A frame drawn in a look (recorded_picture), converted pixel by pixel; a
// row (or pair of rows, for chroma) like the one before is copied.
void VideoRecorder::State::convert_drawn(const QueuedFrame& item) {
    looks::indices_rgb(item.indices.data(), item.palette, visible);
    recorded_picture(visible, settings.size, settings.look, picture);
    const int width = picture.width, height = picture.height;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    auto row_at = [&](int y) { return picture.rgb.data() + y * row_bytes; };
    auto same_rows = [&](int y, int other) { return std::equal(row_at(y), row_at(y) + row_bytes, row_at(other)); };
    if (rgb) {
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(frame->data[0] + y * frame->linesize[0]);
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = row_at(y) + x * 3;
                row[x] = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            }
        }
        return;
    }
    const RgbMatrix m(kr, kb);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
        if (y > 0 && same_rows(y, y - 1)) {
            std::copy_n(row - frame->linesize[0], width, row);
            continue;
        }
        const std::uint8_t* p = row_at(y);
        for (int x = 0; x < width; ++x, p += 3) row[x] = RgbMatrix::apply(m.y, 16, p[0], p[1], p[2]);
    }
    for (int cy = 0; cy < height / 2; ++cy) {
        std::uint8_t* cb = frame->data[1] + cy * frame->linesize[1];
        std::uint8_t* cr = frame->data[2] + cy * frame->linesize[2];
        if (cy > 0 && same_rows(2 * cy, 2 * cy - 2) && same_rows(2 * cy + 1, 2 * cy - 1)) {
            std::copy_n(cb - frame->linesize[1], width / 2, cb);
            std::copy_n(cr - frame->linesize[2], width / 2, cr);
            continue;
        }
        const std::uint8_t *a = row_at(2 * cy), *b = row_at(2 * cy + 1);
        for (int cx = 0; cx < width / 2; ++cx, a += 6, b += 6) {
            int sum[3];
            for (int c = 0; c < 3; ++c) sum[c] = a[c] + a[c + 3] + b[c] + b[c + 3];
            cb[cx] = RgbMatrix::apply(m.cb, 128, sum[0], sum[1], sum[2]);
            cr[cx] = RgbMatrix::apply(m.cr, 128, sum[0], sum[1], sum[2]);
        }
    }
}

void VideoRecorder::State::convert(const QueuedFrame& item) {
    if (drawn_recording(settings.size, settings.look)) return convert_drawn(item);
    ColourTable colours;
    colours.build(item.palette, kr, kb);
    const RecordSize& size = settings.size;
    const int bw = size.block_width(), bh = size.block_height();
    const std::uint8_t* src = item.indices.data();
    if (rgb) {
        for (int y = 0; y < size.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(frame->data[0] + y * frame->linesize[0]);
            if (y % bh != 0) {
                std::copy_n(row - frame->linesize[0] / 4, size.width, row);
                continue;
            }
            const std::uint8_t* line = src + (y / bh) * screen_width;
            for (int x = 0; x < screen_width; ++x) std::fill_n(row + x * bw, bw, colours.bgr0[line[x]]);
        }
        return;
    }
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
        if (y % bh != 0) {
            std::copy_n(row - frame->linesize[0], size.width, row);
            continue;
        }
        const std::uint8_t* line = src + (y / bh) * screen_width;
        for (int x = 0; x < screen_width; ++x) std::fill_n(row + x * bw, bw, colours.y[line[x]]);
    }
    // Each chroma sample is the mean of its 2x2 output pixels.
    const int chroma_width = size.width / 2, chroma_height = size.height / 2;
    int previous0 = -1, previous1 = -1;
    for (int cy = 0; cy < chroma_height; ++cy) {
        int r0 = 2 * cy / bh, r1 = (2 * cy + 1) / bh;
        std::uint8_t* cb = frame->data[1] + cy * frame->linesize[1];
        std::uint8_t* cr = frame->data[2] + cy * frame->linesize[2];
        if (r0 == previous0 && r1 == previous1) {
            std::copy_n(cb - frame->linesize[1], chroma_width, cb);
            std::copy_n(cr - frame->linesize[2], chroma_width, cr);
            continue;
        }
        previous0 = r0, previous1 = r1;
        const std::uint8_t* a = src + r0 * screen_width;
        const std::uint8_t* b = src + r1 * screen_width;
        for (int cx = 0; cx < chroma_width; ++cx) {
            int c0 = column0[cx], c1 = column1[cx];
            int sum_b = colours.cb[a[c0]] + colours.cb[a[c1]] + colours.cb[b[c0]] + colours.cb[b[c1]];
            int sum_r = colours.cr[a[c0]] + colours.cr[a[c1]] + colours.cr[b[c0]] + colours.cr[b[c1]];
            cb[cx] = static_cast<std::uint8_t>((sum_b + 512) >> 10);
            cr[cx] = static_cast<std::uint8_t>((sum_r + 512) >> 10);
        }
    }
}

// Writes the packets the encoder has ready, the last one at the end.
void VideoRecorder::State::drain() {
    for (;;) {
        int status = avcodec_receive_packet(codec, packet);
        if (status == AVERROR(EAGAIN)) return;
        if (status == AVERROR_EOF) {
            if (held_packet->data) {
                held_packet->duration = shown_end - first_pts + first_dts - held_packet->dts;
                write_held();
            }
            return;
        }
        if (status < 0) {
            fail("encoding failed: " + av_error(status));
            return;
        }
        auto d = durations.find(packet->pts);
        if (d != durations.end()) {
            packet->duration = d->second;
            durations.erase(d);
        }
        if (first_dts == AV_NOPTS_VALUE) first_dts = packet->dts, first_pts = packet->pts;
        first_pts = std::min(first_pts, packet->pts);
        shown_end = std::max(shown_end, packet->pts + packet->duration);
        if (held_packet->data && !write_held()) return;
        av_packet_move_ref(held_packet, packet);
    }
}

bool VideoRecorder::State::write_held() {
    av_packet_rescale_ts(held_packet, codec->time_base, stream->time_base);
    held_packet->stream_index = stream->index;
    int status = av_interleaved_write_frame(format, held_packet);  // takes the packet's data
    av_packet_unref(held_packet);
    if (status < 0) {
        fail("writing failed: " + av_error(status));
        return false;
    }
    written = avio_tell(format->pb);
    return true;
}

void VideoRecorder::State::encode(const QueuedFrame& item, std::int64_t duration) {
    // After a failure the worker still empties the queue through here, so a caller waiting for
    // room is not stuck.
    if (!error.empty()) return;
    // The encoder may still hold a reference to the previous picture's buffers; this gives the
    // frame its own before convert() overwrites them.
    int status = av_frame_make_writable(frame);
    if (status < 0) {
        fail(av_error(status));
        return;
    }
    convert(item);
    frame->pts = item.pts;
    frame->pkt_duration = duration;
    // Stored before the frame is sent, because the drain() that follows may already receive its
    // packet.
    durations[item.pts] = duration;
    status = avcodec_send_frame(codec, frame);
    if (status < 0) {
        fail("encoding failed: " + av_error(status));
        return;
    }
    drain();
}

void VideoRecorder::State::complete() {
    if (error.empty()) {
        int status = avcodec_send_frame(codec, nullptr);
        if (status < 0) error = "encoding failed: " + av_error(status);
        else drain();
    }
    if (header_written) {
        int status = av_write_trailer(format);
        if (status < 0 && error.empty()) error = "cannot complete the file: " + av_error(status);
    }
    if (format->pb) {
        avio_flush(format->pb);
        std::int64_t size = avio_size(format->pb);
        if (size > 0) written = size;
        if (settings.format == RecordFormat::webm) exact_webm_display();  // again, should the trailer rewrite it
        std::string why = video_output::close(format->pb);
        if (!why.empty() && error.empty()) error = "cannot complete the file: " + why;
    }
}

// Holds each frame until its duration is known. Starts at 0, 60 and 200 with an end at 260 give
// durations of 60, 140 and 60 ticks.
void VideoRecorder::State::run_worker() {
    for (;;) {
        QueuedFrame item;
        bool end = false;
        std::int64_t end_at = 0;
        {
            // The lock covers only the taking of a frame; encoding runs outside it, so the caller
            // can go on adding.
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return !queue.empty() || ending; });
            // The queue is looked at before the end, so frames added before finish() are all taken
            // first.
            if (queue.empty()) {
                end = true;
                end_at = end_pts;
            } else {
                item = std::move(queue.front());
                queue.pop_front();
            }
        }
        // Wakes an add_frame() that waits for the room just made.
        changed.notify_all();
        if (end) {
            // Without frames nothing is held, and the file is completed empty.
            if (held) encode(*held, std::max<std::int64_t>(1, end_at - held->pts));
            held.reset();
            complete();
            return;
        }
        // add_frame() makes the times strictly rising, so this is at least 1.
        if (held) encode(*held, item.pts - held->pts);
        held = std::move(item);
    }
}

VideoRecorder::VideoRecorder(std::unique_ptr<State> s) : state(std::move(s)) {}

std::unique_ptr<Recorder> VideoRecorder::open(const std::string& path, const RecordSettings& settings,
                                              std::string& error) {
    video_output::route_log();  // errors only: the encoders' statistics are not for the user
    auto state = std::make_unique<State>();
    state->settings = settings;
    state->settings.rate = std::max(1, settings.rate);
    if (!state->file.open(path)) {
        error = state->file.error();
        return nullptr;
    }
    error = state->setup();
    if (!error.empty()) {
        state.reset();  // the muxer's file closed, the unfinished one removed
        return nullptr;
    }
    State* raw = state.get();
    state->worker = std::thread([raw] { raw->run_worker(); });
    return std::unique_ptr<Recorder>(new VideoRecorder(std::move(state)));
}

// Destroying a std::thread that is still joinable ends the program, so an unfinished recording
// goes through finish(), which joins the worker.
VideoRecorder::~VideoRecorder() {
    // Ended without an end time: the last frame lasts one usual period.
    if (!state->finished) finish(static_cast<double>(state->last_pts + 60) / state->codec->time_base.den);
}

double VideoRecorder::add_frame(const Screen& screen, double start) {
    QueuedFrame item;
    item.indices.resize(frame_bytes);
    // The copy is made before the lock is taken, so the worker is not held up by it.
    machine::visible_indices(screen, item.indices.data());
    item.palette = screen.palette;
    std::unique_lock<std::mutex> guard(state->lock);
    if (state->finished) return 0;
    std::int64_t pts = std::llround(start * state->codec->time_base.den);
    // Two starts that round to the same tick would share a pts, which the encoder and the map of
    // durations need distinct; the later one moves up by a tick.
    item.pts = std::max(pts, state->last_pts + 1);
    state->last_pts = item.pts;
    ++state->added;
    auto before = std::chrono::steady_clock::now();
    bool waited = false;
    // Tested again after each wake-up, since the variable is also notified for other reasons.
    while (state->queue.size() >= video_queue_frames) {
        waited = true;
        state->changed.wait(guard);
    }
    state->queue.push_back(std::move(item));
    // Released before notifying, so the woken worker does not run straight into a held lock.
    guard.unlock();
    state->changed.notify_all();
    return waited ? std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count() : 0;
}

std::string VideoRecorder::finish(double end) {
    if (state->finished) return state->result;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        std::int64_t end_pts = std::llround(end * state->codec->time_base.den);
        state->end_pts = std::max(end_pts, state->last_pts + 1);
        state->ending = true;
    }
    state->changed.notify_all();
    state->worker.join();
    state->finished = true;
    if (state->error.empty() && !state->discarded && !state->file.commit()) state->error = state->file.error();
    if (!state->error.empty() || state->discarded) state->file.discard();
    state->result = state->error;
    return state->result;
}

void VideoRecorder::discard() {
    if (state->finished) return;
    state->discarded = true;
    finish(0);
}

bool VideoRecorder::failed() const { return state->broken; }

// Counts frames accepted, some of which may still be in the queue.
long VideoRecorder::frames() const { return state->added; }

long long VideoRecorder::bytes() const { return state->written; }
