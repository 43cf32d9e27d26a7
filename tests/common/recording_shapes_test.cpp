// Recordings at the sizes people share: the 4:3 picture between black bars
// at 1080p, every source row the same height; the sizes each format refuses;
// the quality a user picks.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/recording.h"
#include "host/recording_session.h"
#include "media_decode.h"
#include "test_support.h"

namespace {

// White and black source rows in turn: a row drawn taller or shorter than
// the others shows in the light it adds up to.
Screen striped_rows() {
    Screen screen;
    screen.palette[1] = {63, 63, 63};
    for (int y = 0; y < screen_height; y += 2)
        std::fill_n(screen.memory.begin() + y * screen_width, screen_width, std::uint8_t{1});
    return screen;
}

std::string record_screens(const std::string& path, const RecordSettings& settings, const std::vector<Screen>& screens) {
    std::string error;
    auto recorder = open_recorder(path, settings, error);
    if (!recorder) return error;
    Timeline timeline;
    for (const Screen& screen : screens) recorder->add_frame(screen, timeline.add(0, settings.rate));
    return recorder->finish(timeline.end());
}

double luma(const Rgb& c) { return (c.r + c.g + c.b) / 3.0; }

// A 1080p video of striped_rows, its first frame decoded.
struct WideCase {
    const char* name;
    RecordFormat format;
    double mean_error, worst_error;  // in output rows of light per source row
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideVideo : public testing::TestWithParam<WideCase> {};

TEST_P(WideVideo, IsTheFourByThreePictureBetweenBlackBarsEveryRowAlike) {
    const WideCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file(c.name);
    RecordSize size;
    ASSERT_EQ(parse_record_size("1080p", size), "");
    RecordSettings settings{c.format, size, 70};
    settings.quality = 10;  // fine enough to measure a row's height within a tenth
    ASSERT_EQ(record_screens(path, settings, {striped_rows()}), "");
    media::Video video = media::read_video(path, {0});
    ASSERT_TRUE(video.ok) << video.error;
    ASSERT_EQ(video.width, 1920);
    ASSERT_EQ(video.height, 1080);
    EXPECT_EQ(video.sar_num, video.sar_den);  // square pixels: the bars make the shape
    ASSERT_EQ(video.frames.size(), 1u);
    const std::vector<Rgb>& picture = video.frames[0];
    auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y) * 1920 + x]; };

    // Black bars of 240 columns each side; the picture 1440 wide, from edge to edge.
    double brightest_bar = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x : {0, 100, 236, 239, 1680, 1683, 1800, 1919}) brightest_bar = std::max(brightest_bar, luma(at(x, y)));
    EXPECT_LE(brightest_bar, 12);
    EXPECT_GE(luma(at(240, 1)), 200);
    EXPECT_GE(luma(at(1679, 1)), 200);

    // Each white source row adds up to 1080/200 = 5.4 output rows of light;
    // rows of whole output pixels (5 or 6, nearest pixel) would be 0.4 to
    // 0.6 off.
    std::vector<double> rows(1080);
    for (int y = 0; y < 1080; ++y) {
        double sum = 0;
        for (int x = 300; x < 1620; ++x) sum += luma(at(x, y));
        rows[y] = sum / (1620 - 300) / 255;
    }
    double worst = 0, total = 0;
    int counted = 0;
    for (int r = 2; r < screen_height - 2; r += 2, ++counted) {
        // The white row's span [5.4 r, 5.4 (r + 1)) with the black rows' halves around it.
        int from = static_cast<int>(5.4 * r - 2.7), to = static_cast<int>(5.4 * (r + 1) + 2.7);
        double light = 0;
        for (int y = from; y < to; ++y) light += rows[y];
        worst = std::max(worst, std::abs(light - 5.4));
        total += std::abs(light - 5.4);
    }
    EXPECT_LT(total / counted, c.mean_error);
    EXPECT_LT(worst, c.worst_error);
}

// H.264 moves some light between neighbouring rows; the lossless file is exact.
INSTANTIATE_TEST_SUITE_P(Formats, WideVideo,
                         testing::Values(WideCase{"wide.mp4", RecordFormat::mp4, 0.05, 0.35},
                                         WideCase{"wide.mkv", RecordFormat::mkv, 0.005, 0.01}),
                         [](const testing::TestParamInfo<WideCase>& info) { return info.index ? "mkv" : "mp4"; });

TEST(SharedSizes, EachFormatRefusesTheSizesItCannotHoldAndWritesNothing) {
    struct Case {
        const char* name;
        RecordSize size;
        Look look;
        const char* message;
    } cases[] = {
        {"odd.mp4", {1919, 1080}, Look::sharp, "an .mp4 or .webm recording takes an even width and height"},
        {"odd.webm", {1920, 1079}, Look::sharp, "an .mp4 or .webm recording takes an even width and height"},
        {"wide.gif", {1920, 1080}, Look::sharp, "a .gif recording takes whole multiples of 320x200"},
        {"crt.gif", {640, 400}, Look::crt, "a .gif recording takes whole multiples of 320x200 in the pixel or sharp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::string error;
        auto session = RecordingSession::open(dir.file(c.name), RecordRequest{c.size, true, c.look}, 70, error);
        EXPECT_EQ(session, nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    // What the lossless file and a GIF of whole blocks do take.
    for (auto [name, size] : {std::pair{"odd.mkv", RecordSize{1919, 1079}}, std::pair{"big.gif", RecordSize{640, 400}}}) {
        test::TempDir dir;
        std::string error;
        auto session = RecordingSession::open(dir.file(name), RecordRequest{size, true}, 70, error);
        ASSERT_NE(session, nullptr) << name << ": " << error;
        session->frame(striped_rows(), 70, 0);
        EXPECT_EQ(session->finish(striped_rows()), "") << name;
    }
}

TEST(SharedSizes, ALowerQualityNumberKeepsMoreDetailInALargerFile) {
    test::TempDir dir;
    std::vector<Screen> screens(3, striped_rows());
    for (int i = 0; i < 3; ++i)
        for (int x = 0; x < screen_width; x += 3) screens[i].memory[(7 + i) * screen_width + x] = 1;  // fine detail
    long long bytes[2] = {};
    int qualities[2] = {10, 40};
    for (int k = 0; k < 2; ++k) {
        RecordSettings settings{RecordFormat::mp4, {640, 400}, 70};
        settings.quality = qualities[k];
        std::string path = dir.file(k == 0 ? "fine.mp4" : "coarse.mp4");
        ASSERT_EQ(record_screens(path, settings, screens), "");
        bytes[k] = static_cast<long long>(std::filesystem::file_size(path));
    }
    EXPECT_GT(bytes[0], bytes[1] * 3 / 2) << bytes[0] << " against " << bytes[1];
}

}  // namespace
