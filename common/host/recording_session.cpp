/*
 * Turns the host's frames into a recording: frame() works out the program's own time from clock
 * readings, the timeline makes that a start time, and the recorder takes the screen with it. Time
 * passed to host_waited() and a length set by still() are both used up by the next frame. finish()
 * and discard() share one flag, so the first of them decides the outcome.
 */
#include "recording_session.h"

#include <unistd.h>

#include <cstdio>

std::unique_ptr<RecordingSession> RecordingSession::open(const std::string& path, const RecordRequest& request,
                                                         int cap, std::string& error) {
    RecordSettings settings;
    if (!record_format(path, settings.format)) {
        error = "a recording is named .mp4, .webm, .mkv or .gif";
        return nullptr;
    }
    // A GIF at 1600x1200 holds 25 times the pixels: it stays at the raw
    // size unless asked.
    settings.size = request.size_given                    ? request.size
                    : settings.format == RecordFormat::gif ? raw_record_size
                                                           : shown_record_size;
    settings.rate = timeline_rate(cap);
    settings.look = request.look;
    settings.quality = request.quality;
    error = check_record_settings(settings);
    if (!error.empty()) return nullptr;
    // The constructor is private, out of std::make_unique's reach. If no recorder opens, the
    // session is freed on return and `error` holds the reason.
    std::unique_ptr<RecordingSession> session(new RecordingSession);
    session->recorder = open_recorder(path, settings, error);
    if (!session->recorder) return nullptr;
    session->file_path = path;
    return session;
}

RecordingSession::~RecordingSession() = default;

void RecordingSession::frame(const Screen& screen, int cap, double now) {
    // With the last frame at 10.00, `now` at 10.05 and 0.03 s waited, the program's share is 0.02
    // s.
    double work = timeline.frames() == 0 ? 0 : now - last_frame - waited;
    if (fixed_work >= 0) work = fixed_work;
    fixed_work = -1;
    waited = 0;
    double start = timeline.add(work, cap);
    if (recorder->add_frame(screen, start) > 0) last_hold = Clock::now();
    last_frame = now;
}

void RecordingSession::still(const Screen& screen, double seconds) {
    frame(screen, 0, last_frame);
    // Set after frame(), which resets it to -1.
    fixed_work = seconds;
}

std::string RecordingSession::finish(const Screen& screen) {
    if (finished) return result;
    finished = true;
    if (timeline.frames() == 0) recorder->add_frame(screen, timeline.add(0, 0));
    result = recorder->finish(timeline.end());
    return result;
}

void RecordingSession::discard() {
    if (finished) return;
    finished = true;
    recorder->discard();
}

bool RecordingSession::holding_back() const {
    // A default last_hold means no frame has waited yet; without this test, a steady clock that
    // began under a second ago would report a hold.
    return last_hold != Clock::time_point{} && Clock::now() - last_hold < std::chrono::seconds(1);
}

std::string RecordingSession::summary() const {
    char text[64];
    std::snprintf(text, sizeof text, ": %ld frames, %.1f s, ", frames(), seconds());
    return file_path + text + size_text(bytes());
}

std::string size_text(long long bytes) {
    char text[32];
    // Steps of 1000, not 1024: 45300 gives "45.3 kB".
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%lld bytes", bytes);
    else if (bytes < 1000000)
        std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

void RecordingSession::show_progress(const std::string& program, bool done) {
    static const bool terminal = isatty(STDERR_FILENO);
    if (!terminal) return;
    if (done) {
        if (progress_shown) std::fputs("\r\033[K", stderr);
        progress_shown = false;
        return;
    }
    Clock::time_point now = Clock::now();
    // The first line, and the first after a clear, is drawn without this delay.
    if (progress_shown && now - last_progress < std::chrono::milliseconds(250)) return;
    last_progress = now;
    progress_shown = true;
    std::fprintf(stderr, "\r\033[K%s: recording %s", program.c_str(), summary().c_str());
    std::fflush(stderr);
}
