// The browser: the frame through the palette onto a 320x200 canvas with
// putImageData; keys from the page's keypress (characters) and keydown (keys
// without a character) events.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <deque>
#include <string>

#include "backend.h"
#include "keys.h"

namespace {

EM_JS(void, canvas_put_frame, (const std::uint32_t* pixels, const std::uint32_t* colours, int width, int height), {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d");
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    context.putImageData(new ImageData(bytes.slice(), width, height), 0, 0);
    // The palette shown, as RGBA words, for the page's own checks.
    Module.palette = Array.from(new Uint32Array(HEAPU8.buffer, colours, 256));
});

EM_JS(void, page_set_title, (const char* title), { document.title = UTF8ToString(title); });

std::deque<std::string> pending_keys;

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
        emscripten_set_canvas_element_size("#screen", screen_width, screen_height);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, on_key_down);
        emscripten_set_keypress_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, on_key_press);
        pending_keys.clear();
    }
    bool is_window() const override { return true; }

    void present(const Screen& screen) override { upload(screen); }

    void upload(const Screen& screen) override {
        std::uint32_t colours[256];
        for (int i = 0; i < 256; ++i)  // RGBA in memory order
            colours[i] = 0xFF000000u | machine::component_8bit(screen.palette[i][2]) << 16 |
                         machine::component_8bit(screen.palette[i][1]) << 8 |
                         machine::component_8bit(screen.palette[i][0]);
        static std::uint32_t pixels[frame_bytes];
        for (int y = 0; y < screen_height; ++y) {
            const std::uint8_t* src = machine::visible_row(screen, y);
            for (int x = 0; x < screen_width; ++x) pixels[y * screen_width + x] = colours[src[x]];
        }
        canvas_put_frame(pixels, colours, screen_width, screen_height);
    }

    void poll_events(BackendEvents& events) override {
        while (!pending_keys.empty()) {
            events.keys.push_back(std::move(pending_keys.front()));
            pending_keys.pop_front();
        }
    }

    void set_title(const std::string& title) override { page_set_title(title.c_str()); }
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(const HostOptions&, std::string&) {
    return std::make_unique<WebBackend>();
}
