// A recording as the host runs it: the recorder chosen by the file's
// extension, the timeline fed with the program's own time between frames
// (the host's waits taken out), the progress line and the closing report.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "recording.h"

// What the user asked of a recording.
struct RecordRequest {
    RecordSize size;
    bool size_given = false;  // else videos are 1600x1200 and GIFs the raw size
    Look look = Look::sharp;  // how frames are drawn (whole blocks: pixel and sharp alike)
    int quality = -1;         // --record-quality; -1: the format's default
};

class RecordingSession {
public:
    // `cap` is the frame cap the run starts with.
    static std::unique_ptr<RecordingSession> open(const std::string& path, const RecordRequest& request,
                                                  int cap, std::string& error);
    ~RecordingSession();

    // The host shows the screen as the next frame, under this cap, at `now`
    // seconds on the run's clock (real time in a window, the program's own
    // time headless; any origin, only differences count). The time the call
    // takes (a full encoder queue) is the host's: it reports it with
    // host_waited, to every recording it feeds.
    void frame(const Screen& screen, int cap, double now);
    // A screen shown for `seconds` (a title card): the next frame starts
    // that long after it, whatever the time in between.
    void still(const Screen& screen, double seconds);
    // The host itself waited (pacing, a pause): not the program's time.
    void host_waited(double seconds) { waited += seconds; }
    // Writing failed; finish() says why (and leaves the target as it was).
    bool failed() const { return recorder->failed(); }
    // Completes the file; a recording without frames gets `screen` as its
    // only one. Returns an empty string or the reason it failed.
    std::string finish(const Screen& screen);
    // Ends without a file: the target stays as it was.
    void discard();

    const std::string& path() const { return file_path; }
    long frames() const { return timeline.frames(); }
    double seconds() const { return timeline.end(); }
    long long bytes() const { return recorder->bytes(); }
    // The encoder held the program back within the last second.
    bool holding_back() const;
    // "FILE: N frames, S s, SIZE".
    std::string summary() const;
    // On a terminal, the summary so far, overwritten in place a few times a
    // second; `done` clears it for the line that follows.
    void show_progress(const std::string& program, bool done = false);

private:
    RecordingSession() = default;
    std::unique_ptr<Recorder> recorder;
    std::string file_path;
    Timeline timeline;
    using Clock = std::chrono::steady_clock;  // the progress line's and the hold's real time
    double last_frame = 0;
    Clock::time_point last_hold{}, last_progress{};
    bool progress_shown = false;
    double waited = 0;
    double fixed_work = -1;  // the next frame's time after a still, when >= 0
    bool finished = false;
    std::string result;
};

// A byte count for people: "812 bytes", "45.3 kB", "12.1 MB".
std::string size_text(long long bytes);
