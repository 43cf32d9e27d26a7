// The browser: each frame through the palette onto the page (web/page.js
// scales it onto the canvas), keys from the page's keypress (characters) and
// keydown (keys without a character) events and from its buttons and taps.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "backend.h"
#include "keys.h"

namespace {

// The frame for the page: RGBA pixels, the palette indices and the palette
// at 8 bits (what a screenshot saves).
EM_JS(void, page_present, (const std::uint32_t* pixels, const std::uint8_t* indices, const std::uint8_t* palette), {
    Module.onPresent(new Uint8ClampedArray(HEAPU8.buffer, pixels, 320 * 200 * 4),
                     HEAPU8.subarray(indices, indices + 320 * 200), HEAPU8.subarray(palette, palette + 768));
});
EM_JS(void, page_key_taken, (const char* key), { Module.onKeyTaken(UTF8ToString(key)); });
EM_JS(void, page_frame_done, (double milliseconds), { Module.onFrame(milliseconds); });
EM_JS(void, page_yielded, (double milliseconds), { Module.onYield(milliseconds); });
EM_JS(void, page_wait_begins, (double frames), { Module.onWait(frames); });
EM_JS(void, page_held, (double frames), { Module.onHeld(frames); });
EM_JS(void, page_run_ended, (int status, bool ended_by_host), { Module.onProgramEnd(status, ended_by_host); });
// Gives the page the thread: for a while, or (under 4 ms, which a timer
// would stretch to 4) just long enough for its waiting events.
EM_ASYNC_JS(void, page_sleep, (double milliseconds), {
    await new Promise(resolve => {
        if (milliseconds >= 4) return setTimeout(resolve, milliseconds);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});

std::deque<std::string> pending_keys;
std::deque<HostAction> pending_actions;

// Keys without a character, by the browser's key name.
int scan_code(const char* key) {
    struct Named {
        const char* name;
        int code;
    } static const named[] = {
        {"ArrowUp", keys::up},     {"ArrowDown", keys::down}, {"ArrowLeft", keys::left},
        {"ArrowRight", keys::right}, {"Home", keys::home},    {"End", keys::end},
        {"PageUp", keys::page_up}, {"PageDown", keys::page_down}, {"Insert", keys::insert},
        {"Delete", keys::del}};
    for (const Named& n : named)
        if (!std::strcmp(key, n.name)) return n.code;
    if (key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
        int number = key[2] == 0 ? key[1] - '0' : (key[1] == '1' && key[2] == '0' && !key[3]) ? 10 : 0;
        if (number) return keys::f1 + number - 1;
    }
    return 0;
}

// Returns true only for the keys it takes, so the page keeps sending keypress
// events for the others.
EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
    if (e->ctrlKey || e->altKey || e->metaKey) return EM_FALSE;
    if (!std::strcmp(e->key, "Escape")) return pending_keys.emplace_back("\x1b"), EM_TRUE;
    if (!std::strcmp(e->key, "Backspace")) return pending_keys.emplace_back("\b"), EM_TRUE;
    if (!std::strcmp(e->key, "Tab")) return pending_keys.emplace_back("\t"), EM_TRUE;
    if (int code = scan_code(e->key)) return pending_keys.push_back(keys::extended(code)), EM_TRUE;
    return EM_FALSE;
}

// Decodes the first UTF-8 character of a key name.
char32_t code_point(const char* text) {
    auto b = reinterpret_cast<const unsigned char*>(text);
    if (b[0] < 0x80) return b[1] ? 0 : b[0];
    if ((b[0] & 0xE0) == 0xC0 && b[2] == 0) return (b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    if ((b[0] & 0xF0) == 0xE0 && b[3] == 0) return (b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    return 0;
}

EM_BOOL on_key_press(int, const EmscriptenKeyboardEvent* e, void*) {
    if (!std::strcmp(e->key, "Enter")) return pending_keys.emplace_back("\r"), EM_TRUE;
    if (unsigned char code = keys::cp437_from_unicode(code_point(e->key))) {
        pending_keys.emplace_back(1, static_cast<char>(code));
        return EM_TRUE;
    }
    return EM_FALSE;
}

class WebBackend final : public Backend {
public:
    WebBackend() {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, on_key_down);
        emscripten_set_keypress_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, on_key_press);
        pending_keys.clear();
        pending_actions.clear();
    }
    bool is_window() const override { return true; }

    void present(const Screen& screen) override { present_screen(screen); }
    void draw(const Screen& screen) override {
        colour(screen);
        machine::visible_indices(screen, indices);
    }
    void show() override { page_present(pixels, indices, palette); }
    void upload(const Screen& screen) override { colour(screen); }

    // Also before the program runs (the tour's title card).
    static void present_screen(const Screen& screen) {
        colour(screen);
        machine::visible_indices(screen, indices);
        page_present(pixels, indices, palette);
    }

    void poll_events(BackendEvents& events) override {
        while (!pending_keys.empty()) {
            page_key_taken(pending_keys.front().c_str());
            events.keys.push_back(std::move(pending_keys.front()));
            pending_keys.pop_front();
        }
        events.actions.assign(pending_actions.begin(), pending_actions.end());
        pending_actions.clear();
    }

    void set_title(const std::string&) override {}  // the page shows its own rate

private:
    static void colour(const Screen& screen) {
        std::uint32_t colours[256];
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) palette[3 * i + c] = machine::component_8bit(screen.palette[i][c]);
            colours[i] = 0xFF000000u | palette[3 * i + 2] << 16 | palette[3 * i + 1] << 8 | palette[3 * i];  // RGBA in memory order
        }
        for (int y = 0; y < screen_height; ++y) {
            const std::uint8_t* src = machine::visible_row(screen, y);
            for (int x = 0; x < screen_width; ++x) pixels[y * screen_width + x] = colours[src[x]];
        }
    }

    static inline std::uint32_t pixels[frame_bytes];
    static inline std::uint8_t indices[frame_bytes];
    static inline std::uint8_t palette[768];
};

}  // namespace

// The page's buttons and taps: a key as one code page 437 byte.
extern "C" EMSCRIPTEN_KEEPALIVE void web_press(int byte) { pending_keys.emplace_back(1, static_cast<char>(byte)); }

// The page's pause button and key: the host freezes at its next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void web_pause() { pending_actions.push_back(HostAction::pause); }

// A screen on the page before the program runs: the tour's title card,
// which the program's main draws and exports the call for.
void present_on_page(const Screen& screen) { WebBackend::present_screen(screen); }

// The page's one-frame step: paused, one frame on and paused again.
extern "C" EMSCRIPTEN_KEEPALIVE void web_step() { pending_actions.push_back(HostAction::step); }

std::unique_ptr<Backend> make_window_backend(const HostOptions&, std::string&) {
    return std::make_unique<WebBackend>();
}

namespace platform {

void sleep(std::chrono::duration<double> time) { page_sleep(std::max(0.0, time.count() * 1000)); }

void wait_until(std::chrono::steady_clock::time_point t) { sleep(t - std::chrono::steady_clock::now()); }

// Uncapped, the page gets the thread after about 15 ms of frames; the time it
// keeps it is reported, as it is no frame time.
void uncapped_frame(std::chrono::steady_clock::time_point now) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last_yield = now;
    if (now - last_yield < std::chrono::milliseconds(15)) return;
    Clock::time_point before = Clock::now();
    page_sleep(0);
    last_yield = Clock::now();
    page_yielded(std::chrono::duration<double, std::milli>(last_yield - before).count());
}

// The host's steady clock is the page's performance.now(), in nanoseconds.
void frame_done(std::chrono::steady_clock::time_point now) {
    page_frame_done(std::chrono::duration<double, std::milli>(now.time_since_epoch()).count());
}
void wait_begins(long frames) { page_wait_begins(static_cast<double>(frames)); }
void held(long frames) { page_held(static_cast<double>(frames)); }
void run_ended(int status, bool ended_by_host) { page_run_ended(status, ended_by_host); }
bool unwinds() { return false; }

// The run is over: the page shows its end and can start it again.
void park() {
    for (;;) emscripten_sleep(1000000);
}

}  // namespace platform
