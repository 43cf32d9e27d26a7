// Recordings of the display: the shape of the recorded picture, the timeline
// that gives each frame its time, and the recorders (video and GIF) behind one
// interface.
//
// The timeline: a frame lasts one period of the frame cap (1/70 s by
// default, 1/N with --fps N; an uncapped run keeps 1/70 s), or longer when
// the program itself took longer to make the next frame. The program's own
// time is the real time between two frames less what the host spent waiting
// (pacing, a pause, a full recording queue). So a headless run records at the
// speed the window shows, however fast it runs itself, and the ray tracers'
// and scanfield's slower frames keep their real spacing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "looks.h"
#include "machine.h"

// The recorded frame. At whole multiples of 320x200 every screen pixel
// becomes a block of width/320 by height/200 output pixels filling the frame,
// shown 4:3 by the file's pixel shape. At any other size the pixels are
// square and the 4:3 picture is centred with black bars, drawn by a look.
struct RecordSize {
    int width = 1600, height = 1200;
    int block_width() const { return width / screen_width; }
    int block_height() const { return height / screen_height; }
    bool raw() const { return width == screen_width && height == screen_height; }
    bool whole_blocks() const { return width % screen_width == 0 && height % screen_height == 0; }
};

constexpr RecordSize raw_record_size{screen_width, screen_height};
constexpr RecordSize shown_record_size{1600, 1200};  // 4:3 in square pixels
constexpr int max_record_width = 3840, max_record_height = 2400;
constexpr int min_record_width = 64, min_record_height = 48;

// Parses "WxH" or a name people share videos by: 1080p (1920x1080), 1440p
// (2560x1440), 2160p or 4k (3840x2160). Returns an empty string or what is
// wrong with it.
std::string parse_record_size(std::string_view text, RecordSize& size);

// The frame's sample aspect ratio at this size, reduced: what shows whole
// blocks 4:3 (5:6 at 320x200), 1:1 for a picture with bars.
void sample_aspect(const RecordSize& size, int& num, int& den);

// Where the look's picture lies in the recorded frame: all of it for whole
// blocks, else as a window of that size shows it.
looks::Area recorded_area(const RecordSize& size, Look look);

// The recorded frame drawn from the visible 320x200 RGB picture: the look's
// picture in recorded_area, black around it.
void recorded_picture(const looks::Image& visible, const RecordSize& size, Look look, looks::Image& out);

// Whether a recording of this size and look needs recorded_picture, or its
// frames are the screen's pixels as whole blocks.
bool drawn_recording(const RecordSize& size, Look look);

// The screen's visible indices (scan-line height applied), each pixel a block.
void scaled_indices(const Screen& screen, const RecordSize& size, std::uint8_t* out);

// The palette as 8-bit red, green, blue.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::array<Rgb, 256> palette_rgb(const Palette& palette);

class Timeline {
public:
    // Adds a frame made `work` seconds of the program's own time after the
    // previous one, under a cap of `rate` frames a second (0: uncapped, which
    // keeps the window's 70). Returns its start in seconds (0 for the first).
    double add(double work, int rate);
    // Where the last frame ends: its start and one period.
    double end() const { return frames_ == 0 ? 0 : last_start + last_period; }
    long frames() const { return frames_; }

private:
    long frames_ = 0;
    double last_start = 0, last_period = 0;
};

// The frame rate a cap gives the timeline.
int timeline_rate(int cap);

class Recorder {
public:
    virtual ~Recorder() = default;
    // Adds the screen as the frame that starts `start` seconds into the
    // recording (later than the one before). Returns the seconds the caller
    // was held back because the encoder was behind.
    virtual double add_frame(const Screen& screen, double start) = 0;
    // Ends the last frame at `end` seconds and completes the file. Returns an
    // empty string or the reason it failed; later calls return the same.
    virtual std::string finish(double end) = 0;
    // Ends the recording without completing it: the unfinished file is
    // removed and the target left as it was.
    virtual void discard() = 0;
    virtual long frames() const = 0;
    // Bytes written so far.
    virtual long long bytes() const = 0;
    // Writing failed: the rest is dropped, and finish() says why and leaves
    // the target as it was.
    virtual bool failed() const = 0;
};

enum class RecordFormat { mp4, webm, mkv, gif };

// The format a file name asks for by its extension (any letter case); a
// device or FIFO (no extension) is a GIF.
bool record_format(std::string_view path, RecordFormat& format);

struct RecordSettings {
    RecordFormat format = RecordFormat::mp4;
    RecordSize size;
    int rate = 70;  // the timeline's usual frame rate (the time base follows it)
    Look look = Look::sharp;  // how a frame is drawn when not in whole blocks
    int quality = -1;  // H.264's constant rate factor, 0 (best) to 51; -1: the default
};

constexpr int default_record_quality = 23;
constexpr int max_record_quality = 51;

// What is wrong with these settings for their format (an empty string: none):
// 4:2:0 videos take even sizes, a GIF's palette takes only whole blocks.
std::string check_record_settings(const RecordSettings& settings);

// Opens the recorder for the file, written beside it and put in place when
// finished; nullptr with `error` set when it cannot. (With the captures: the
// browser build has none.)
std::unique_ptr<Recorder> open_recorder(const std::string& path, const RecordSettings& settings,
                                        std::string& error);
