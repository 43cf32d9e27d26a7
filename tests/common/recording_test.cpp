// Recordings decoded back: the videos' frame count, timing, shape, colour tags
// and pixels against the screens recorded; the GIFs' delays, played duration,
// palettes, rectangles and pictures frame by frame; the timeline and sizes.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cmath>
#include <filesystem>

#include "host/catalog.h"
#include "host/recording.h"
#include "host/recording_session.h"
#include "host/video_recorder.h"
#include "host/screen_store.h"
#include "title_card.h"
#include "media_decode.h"
#include "test_support.h"

namespace {

// The first frames of a program as the window shows them.
std::vector<Screen> program_frames(const std::string& name, long frames) {
    return presented_screens(*find_program(name), frames, MODE13_DATA_DIR, catalog_entry(name)->start_keys);
}

// Recording fixture: barrel frames (texture, shading, full colour), then a
// title card (8x8 text, single-pixel detail) shown at four scan lines a row:
// its top half fills the picture, each row twice.
const std::vector<Screen>& fixture() {
    static const std::vector<Screen> screens = [] {
        std::vector<Screen> s = program_frames("barrel_a", 30);
        s.resize(30);
        Screen tall = title_card("barrel_a", "A shaded, textured barrel turning about its vertical axis.");
        tall.lines_per_row = 4;
        s.push_back(tall);
        return s;
    }();
    return screens;
}

std::string record(const std::string& path, RecordFormat format, RecordSize size,
                   const std::vector<Screen>& screens, int rate = 70) {
    std::string error;
    auto recorder = open_recorder(path, {format, size, rate}, error);
    if (!recorder) return error;
    Timeline timeline;
    for (const Screen& screen : screens) recorder->add_frame(screen, timeline.add(0, rate));
    return recorder->finish(timeline.end());
}

TEST(RecordSize, ParsesSizesAndTheirNames) {
    struct Case {
        const char* text;
        bool ok;
        int width, height, sar_num, sar_den;
    } cases[] = {
        {"1600x1200", true, 1600, 1200, 1, 1}, {"320x200", true, 320, 200, 5, 6},
        {"640x400", true, 640, 400, 5, 6},     {"3200x2000", true, 3200, 2000, 5, 6},
        {"640x200", true, 640, 200, 5, 12},
        // Not whole blocks: square pixels, the 4:3 picture between bars.
        {"1080p", true, 1920, 1080, 1, 1},     {"1440P", true, 2560, 1440, 1, 1},
        {"2160p", true, 3840, 2160, 1, 1},     {"4k", true, 3840, 2160, 1, 1},
        {"1601x1200", true, 1601, 1200, 1, 1}, {"64x48", true, 64, 48, 1, 1},
        {"3840x2400", true, 3840, 2400, 5, 6}, {"63x48", false, 0, 0, 0, 0},
        {"3842x2160", false, 0, 0, 0, 0},      {"1920x2401", false, 0, 0, 0, 0},
        {"8k", false, 0, 0, 0, 0},             {"1080", false, 0, 0, 0, 0},
        {"1600", false, 0, 0, 0, 0},           {"0x0", false, 0, 0, 0, 0},
        {"320x200x", false, 0, 0, 0, 0},
        {" 320x200", false, 0, 0, 0, 0},       {"-320x200", false, 0, 0, 0, 0},
        {"x200", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordSize size{1, 1};
        std::string error = parse_record_size(c.text, size);
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (!c.ok) continue;
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        int num = 0, den = 0;
        sample_aspect(size, num, den);
        EXPECT_EQ(num, c.sar_num);
        EXPECT_EQ(den, c.sar_den);
    }
}

TEST(RecordFormat, ByExtension) {
    RecordFormat format{};
    EXPECT_TRUE(record_format("a.MP4", format));
    EXPECT_EQ(format, RecordFormat::mp4);
    EXPECT_TRUE(record_format("dir.gif/b.webm", format));
    EXPECT_EQ(format, RecordFormat::webm);
    EXPECT_TRUE(record_format("c.mkv", format));
    EXPECT_EQ(format, RecordFormat::mkv);
    EXPECT_TRUE(record_format("d.Gif", format));
    EXPECT_EQ(format, RecordFormat::gif);
    EXPECT_TRUE(record_format("/dev/null", format));  // a device takes a stream: GIF
    EXPECT_EQ(format, RecordFormat::gif);
    for (const char* bad : {"e.avi", "mp4", ".mp4x", "f", "/tmp"}) EXPECT_FALSE(record_format(bad, format)) << bad;
}

TEST(Timeline, FramesLastACapPeriodOrTheProgramsOwnTime) {
    struct Case {
        const char* what;
        std::vector<double> work;  // of frames 2, 3, ...
        std::vector<int> caps;     // per frame; the last one repeats
        std::vector<double> starts;
        double end;
    } cases[] = {
        {"fast frames at the default cap", {0.001, 0.002}, {70}, {0, 1 / 70.0, 2 / 70.0}, 3 / 70.0},
        {"uncapped keeps 70", {0.0001, 0.0001}, {0}, {0, 1 / 70.0, 2 / 70.0}, 3 / 70.0},
        {"--fps 35", {0, 0}, {35}, {0, 1 / 35.0, 2 / 35.0}, 3 / 35.0},
        {"slow frames keep their spacing", {0.05, 0.02}, {70}, {0, 0.05, 0.07}, 0.07 + 1 / 70.0},
        {"the cap changes", {0, 0}, {70, 35}, {0, 1 / 70.0, 1 / 70.0 + 1 / 35.0}, 1 / 70.0 + 2 / 35.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline timeline;
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            double work = i == 0 ? 0 : c.work[i - 1];
            int cap = c.caps[std::min(i, c.caps.size() - 1)];
            EXPECT_NEAR(timeline.add(work, cap), c.starts[i], 1e-12) << "frame " << i;
        }
        EXPECT_NEAR(timeline.end(), c.end, 1e-12);
    }
    Timeline ten_seconds;
    for (int i = 0; i < 700; ++i) ten_seconds.add(0, 70);
    EXPECT_NEAR(ten_seconds.end(), 10.0, 1e-9);
}

struct VideoCase {
    const char* name;
    RecordFormat format;
    RecordSize size;
    const char* codec;
    int colour_space, colour_range;
};

class VideoTest : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoTest, DecodesToTheScreensAtTheirTimes) {
    const VideoCase& c = GetParam();
    test::TempDir dir;
    std::string path = dir.file(std::string("out.") + c.name);
    const std::vector<Screen>& screens = fixture();
    ASSERT_EQ(record(path, c.format, c.size, screens), "");

    int last = static_cast<int>(screens.size()) - 1;
    media::Video video = media::read_video(path, {5, last});
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.width, c.size.width);
    EXPECT_EQ(video.height, c.size.height);
    int num = 0, den = 0;
    sample_aspect(c.size, num, den);
    EXPECT_EQ(video.sar_num * den, video.sar_den * num) << video.sar_num << ":" << video.sar_den;
    EXPECT_EQ(video.colour_space, c.colour_space);
    EXPECT_EQ(video.colour_range, c.colour_range);
    EXPECT_EQ(video.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(video.transfer, AVCOL_TRC_BT709);

    // Every frame, at 70 a second, and the last one lasting its period.
    ASSERT_EQ(video.starts.size(), screens.size());
    for (std::size_t i = 0; i < video.starts.size(); ++i)
        EXPECT_NEAR(video.starts[i] - video.starts[0], i / 70.0, 0.0011) << "frame " << i;
    EXPECT_NEAR(video.duration, screens.size() / 70.0, 1 / 70.0);

    ASSERT_EQ(video.frames.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const Screen& screen = screens[k == 0 ? 5 : last];
        SCOPED_TRACE(k == 0 ? "barrel frame" : "title card at four lines a row");
        const std::vector<Rgb>& picture = video.frames[k];
        ASSERT_EQ(picture.size(), static_cast<std::size_t>(c.size.width) * c.size.height);
        if (c.format == RecordFormat::mkv) {
            EXPECT_TRUE(picture == media::expected_picture(screen, c.size)) << "the lossless file differs";
            continue;
        }
        // At the raw size each chroma sample is shared by 2x2 screen pixels,
        // which alone costs about two levels on a colourful frame.
        EXPECT_LE(media::mean_block_difference(picture, c.size, screen), c.size.raw() ? 4.0 : 2.0);
    }
    // Sharp text: every pixel of the card decodes nearer its own colour than
    // the other's (text colour or black).
    if (c.format != RecordFormat::mkv) {
        const Screen& card = screens[last];
        std::vector<Rgb> want = media::expected_picture(card, raw_record_size);
        std::vector<std::array<double, 3>> means = media::block_means(video.frames[1], c.size);
        long wrong = 0;
        for (int k = 0; k < frame_bytes; ++k) {
            double luma = (means[k][0] + means[k][1] + means[k][2]) / 3;
            bool lit = want[k].r + want[k].g + want[k].b > 0;
            if (lit != (luma > 60)) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "pixels of the 8x8 text lost";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, VideoTest,
    testing::Values(VideoCase{"mp4", RecordFormat::mp4, shown_record_size, "h264", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
                    VideoCase{"webm", RecordFormat::webm, shown_record_size, "vp9", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
                    VideoCase{"mkv", RecordFormat::mkv, shown_record_size, "ffv1", AVCOL_SPC_RGB, AVCOL_RANGE_JPEG},
                    VideoCase{"mp4", RecordFormat::mp4, raw_record_size, "h264", AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
                    VideoCase{"webm", RecordFormat::webm, raw_record_size, "vp9", AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
                    VideoCase{"mkv", RecordFormat::mkv, raw_record_size, "ffv1", AVCOL_SPC_RGB, AVCOL_RANGE_JPEG}),
    [](const testing::TestParamInfo<VideoCase>& info) {
        return std::string(info.param.name) + "_" + std::to_string(info.param.size.width);
    });

TEST(Video, UnwritablePathIsRefusedAndLeavesNothing) {
    test::TempDir dir;
    std::string error;
    EXPECT_EQ(open_recorder(dir.file("missing/out.mp4"), {}, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(Video, EndedWithoutFinishIsStillComplete) {
    test::TempDir dir;
    std::string path = dir.file("dropped.mp4");
    {
        std::string error;
        auto recorder = open_recorder(path, {RecordFormat::mp4, raw_record_size, 70}, error);
        ASSERT_TRUE(recorder) << error;
        Timeline timeline;
        for (int i = 0; i < 20; ++i) recorder->add_frame(fixture()[i], timeline.add(0, 70));
    }  // destroyed, as when the host unwinds
    media::Video video = media::read_video(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.starts.size(), 20u);
    EXPECT_NEAR(video.duration, 20 / 70.0, 1 / 70.0);
}

TEST(Session, AFullQueueHoldsTheProgramBackAndLosesNoFrame) {
    // Frames handed over far faster than 1600x1200 frames encode: the queue
    // fills, the caller waits (the title says so), and every frame is kept.
    test::TempDir dir;
    std::string path = dir.file("big.mkv"), error;
    auto session = RecordingSession::open(path, RecordRequest{shown_record_size, true}, 70, error);
    ASSERT_TRUE(session) << error;
    EXPECT_FALSE(session->holding_back());
    const int frames = 3 * video_queue_frames;
    for (int i = 0; i < frames; ++i) session->frame(fixture()[i % fixture().size()], 70, i / 70.0);
    EXPECT_TRUE(session->holding_back());
    ASSERT_EQ(session->finish(fixture()[0]), "");
    EXPECT_EQ(session->frames(), frames);
    media::Video video = media::read_video(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.starts.size(), static_cast<std::size_t>(frames));
}

// A synthetic run for the GIF: a bar moving across a picture, a palette write
// (all colours shifted) two thirds of the way, a still stretch before it.
std::vector<Screen> moving_bar(int frames) {
    std::vector<Screen> screens;
    Screen screen = title_card("gif", "a bar moves across");
    for (int f = 0; f < frames; ++f) {
        int column = f % screen_width;
        bool still = f >= frames / 3 && f < frames / 3 + 10;
        if (!still)
            for (int y = 150; y < 160; ++y) screen.memory[y * screen_width + column] = static_cast<std::uint8_t>(f);
        if (f == 2 * frames / 3)
            for (auto& colour : screen.palette) colour = {colour[1], colour[2], colour[0]};
        screens.push_back(screen);
    }
    return screens;
}

struct GifCase {
    const char* what;
    int frames;
    std::vector<double> work;  // the program's time per frame (repeats)
    int cap;
    RecordSize size;
    std::size_t most_frames = 0;  // GIF frames at most (0: as many as the delays allow)
};

class GifTest : public testing::TestWithParam<GifCase> {};

TEST_P(GifTest, PlaysTheRealDurationFrameByFrame) {
    const GifCase& c = GetParam();
    std::vector<Screen> screens = moving_bar(c.frames);
    test::TempDir dir;
    std::string path = dir.file("out.gif");
    std::string error;
    auto recorder = open_recorder(path, {RecordFormat::gif, c.size, c.cap}, error);
    ASSERT_TRUE(recorder) << error;
    Timeline timeline;
    std::vector<double> starts;
    for (int i = 0; i < c.frames; ++i) {
        starts.push_back(timeline.add(c.work[i % c.work.size()], c.cap));
        recorder->add_frame(screens[i], starts.back());
    }
    ASSERT_EQ(recorder->finish(timeline.end()), "");

    media::GifFile gif = media::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, c.size.width);
    EXPECT_EQ(gif.height, c.size.height);
    EXPECT_EQ(gif.played(), std::lround(timeline.end() * 100));
    ASSERT_FALSE(gif.frames.empty());
    if (c.most_frames) {
        EXPECT_LE(gif.frames.size(), c.most_frames);
    }
    int change = 2 * c.frames / 3;
    int at = 0;  // centiseconds
    for (std::size_t j = 0; j < gif.frames.size(); ++j) {
        const media::GifFrame& frame = gif.frames[j];
        SCOPED_TRACE("GIF frame " + std::to_string(j) + " at " + std::to_string(at) + " cs");
        EXPECT_GE(frame.delay, 2);
        // It shows the newest screen that started by its start; the last
        // frame shows the last screen.
        int shown = 0;
        while (shown + 1 < c.frames && std::lround(starts[shown + 1] * 100) <= at) ++shown;
        if (j + 1 == gif.frames.size()) shown = c.frames - 1;
        EXPECT_TRUE(frame.picture == media::expected_picture(screens[shown], c.size))
            << "not the picture of screen " << shown;
        bool after_palette_write = shown >= change;
        EXPECT_EQ(frame.local_palette, after_palette_write);
        at += frame.delay;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, GifTest,
    testing::Values(GifCase{"70 a second: every other frame", 700, {0}, 70, raw_record_size, 350},
                    GifCase{"35 a second", 100, {0}, 35, raw_record_size},
                    GifCase{"self-paced at 30", 90, {1 / 30.0}, 70, raw_record_size},
                    GifCase{"slow ray-traced frames", 30, {0.043, 0.07, 0.011}, 70, raw_record_size},
                    GifCase{"1000 a second", 200, {0}, 1000, raw_record_size},
                    GifCase{"at 1600x1200", 24, {0}, 70, shown_record_size}),
    [](const testing::TestParamInfo<GifCase>& info) { return "case" + std::to_string(info.index); });

TEST(Gif, StoresOnlyTheChangedRectangle) {
    // The bar grows by one column a frame: after the first, each frame is that
    // column (10 pixels high), and a still screen adds nothing but delay.
    std::vector<Screen> screens = moving_bar(36);
    screens.resize(12);
    test::TempDir dir;
    std::string path = dir.file("bar.gif");
    ASSERT_EQ(record(path, RecordFormat::gif, raw_record_size, screens, 35), "");
    media::GifFile gif = media::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 12u);
    EXPECT_EQ(gif.frames[0].width, screen_width);
    EXPECT_EQ(gif.frames[0].height, screen_height);
    EXPECT_EQ(gif.aspect_byte, 38);  // 5:6 pixels: (38 + 15) / 64
    for (int j = 1; j < 12; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(gif.frames[j].left, j);
        EXPECT_EQ(gif.frames[j].top, 150);
        EXPECT_EQ(gif.frames[j].width, 1);
        EXPECT_EQ(gif.frames[j].height, 10);
    }
}

TEST(Gif, UnchangedPixelsTransparentWhenSmaller) {
    // Two far corners change over a busy picture: the rectangle covers the
    // screen, and the unchanged pixels compress better transparent.
    Screen a = fixture()[3];
    Screen b = a;
    auto colours = palette_rgb(a.palette);
    for (int corner : {0, frame_bytes - 1}) {
        int other = 0;
        while (colours[other] == colours[a.memory[corner]]) ++other;
        b.memory[corner] = static_cast<std::uint8_t>(other);
    }
    test::TempDir dir;
    std::string path = dir.file("corners.gif");
    ASSERT_EQ(record(path, RecordFormat::gif, raw_record_size, {a, b}, 35), "");
    media::GifFile gif = media::read_gif(path);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[1].width * gif.frames[1].height, frame_bytes);
    EXPECT_TRUE(gif.frames[1].transparency);
    EXPECT_TRUE(gif.frames[1].picture == media::expected_picture(b, raw_record_size));
}

TEST(TitleCard, NameAndWrappedTextInTheFont) {
    Screen card = title_card("orbtrace", "Ray-traced spheres with shadows, highlights and mirrors (200 frames).");
    EXPECT_EQ(card.palette, machine::default_palette());
    // Rows that hold ink: the name (16 rows at double size) and two text lines.
    int inked_rows = 0;
    for (int y = 0; y < screen_height; ++y) {
        bool ink = false;
        for (int x = 0; x < screen_width; ++x) ink = ink || card.memory[y * screen_width + x];
        inked_rows += ink;
    }
    EXPECT_GT(inked_rows, 16 + 8);
    EXPECT_LE(inked_rows, 16 + 8 * 2);
    // Nothing drawn at the left and right edge: lines wrap inside the screen.
    for (int y = 0; y < screen_height; ++y) {
        EXPECT_EQ(card.memory[y * screen_width], 0);
        EXPECT_EQ(card.memory[y * screen_width + screen_width - 1], 0);
    }
}

}  // namespace
