// The SDL2 window: the frame through the palette, shown in one of the looks
// (pixel, sharp, crt; see looks.h) through OpenGL, or through SDL's renderer
// where OpenGL cannot be set up (pixel and sharp only); keys as the PC
// keyboard gives them.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "backend_window.h"
#include "files.h"
#include "host.h"
#include "keys.h"
#include "looks.h"
#include "module_calls.h"
#include "window_gl.h"

namespace {

// Scan codes of the PC keyboard for keys without a character.
int pc_scan_code(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP: return keys::up;
    case SDLK_DOWN: return keys::down;
    case SDLK_LEFT: return keys::left;
    case SDLK_RIGHT: return keys::right;
    case SDLK_HOME: return keys::home;
    case SDLK_END: return keys::end;
    case SDLK_PAGEUP: return keys::page_up;
    case SDLK_PAGEDOWN: return keys::page_down;
    case SDLK_INSERT: return keys::insert;
    case SDLK_DELETE: return keys::del;
    default:
        if (key >= SDLK_F1 && key <= SDLK_F10) return keys::f1 + (key - SDLK_F1);
        return 0;
    }
}

// Decodes one UTF-8 sequence; returns 0 for a malformed one.
char32_t first_code_point(const char* text) {
    auto b = reinterpret_cast<const unsigned char*>(text);
    if (b[0] < 0x80) return b[0];
    int extra = b[0] >= 0xF0 ? 3 : b[0] >= 0xE0 ? 2 : b[0] >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0;
    char32_t c = b[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((b[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b[i] & 0x3F);
    }
    return c;
}

// Set once the X server's connection is gone: nothing of the window may be
// touched then (Xlib would wait forever for the server's replies).
bool display_lost = false;

// Xlib calls this when its connection to the server breaks and ends the
// process when it returns. The exit then runs the run's tear-down, which
// must leave the window alone: SDL would wait for a dead server.
[[noreturn]] int on_display_lost(void*) {
    display_lost = true;
    std::fprintf(stderr, "%s: the connection to the display was lost\n", program_invocation_short_name);
    std::exit(1);
}

// SDL's X11 driver has loaded Xlib: its handler for a broken connection is
// set through Xlib's own function, looked up rather than linked.
void watch_x11_connection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"))) set(on_display_lost);
}

// SDL's warnings and errors as the host's lines, each once.
void sdl_said(void*, int, SDL_LogPriority priority, const char* message) {
    static std::set<std::string> said;
    if (priority < SDL_LOG_PRIORITY_WARN || !said.insert(message).second) return;
    std::fprintf(stderr, "%s: SDL: %s\n", program_invocation_short_name, message);
}

// Without a runtime folder no Wayland session can be reached, and
// libwayland says so on standard error for every program: SDL is kept from
// trying it then (unless the user chose the drivers).
void skip_unreachable_wayland() {
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER)) return;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && wayland[0] == '/') return;  // a socket path needs no runtime folder
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen");
}

class WindowBackend final : public Backend {
public:
    bool open(const HostOptions& options, std::string& why_not) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why_not = SDL_GetError();
            return false;
        }
        initialised = true;
        // SDL falls back to drivers that show nothing rather than failing.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
            why_not = std::string("video driver '") + (driver ? driver : "none") + "' shows nothing";
            return false;
        }
        int scale = options.scale;
        if (scale == 0) {
            SDL_Rect usable{0, 0, 640, 480};
            SDL_GetDisplayUsableBounds(0, &usable);
            // Leave room for the window's frame.
            scale = std::max(1, std::min((usable.w - 16) / 320, (usable.h - 48) / 240));
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        shown = options.look;
        // OpenGL first (every look); without it SDL's renderer (pixel and sharp).
        std::string no_gl;
        int x = options.window_at ? options.window_at->first : SDL_WINDOWPOS_CENTERED;
        int y = options.window_at ? options.window_at->second : SDL_WINDOWPOS_CENTERED;
        window = SDL_CreateWindow("mode13", x, y, 320 * scale, 240 * scale, flags | SDL_WINDOW_OPENGL);
        if (window) {
            gl = GlView::open(window, no_gl);
        } else {
            no_gl = SDL_GetError();
            window = SDL_CreateWindow("mode13", x, y, 320 * scale, 240 * scale, flags);
        }
        if (!window) {
            why_not = SDL_GetError();
            return false;
        }
        if (!gl) {
            no_crt = "OpenGL: " + no_gl;
            if (shown == Look::crt) {
                look_note = "the crt look cannot be set up (" + no_crt + "); showing sharp";
                shown = Look::sharp;
            }
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
            if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer) {
                why_not = SDL_GetError();
                return false;
            }
        }
        SDL_StartTextInput();
        watch_x11_connection();
        report_path = options.window_report;
        report_place();
        return true;
    }

    ~WindowBackend() override {
        if (display_lost) return;
        gl.reset();
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool is_window() const override { return true; }

    void present(const Screen& screen) override {
        draw(screen);
        show();
    }

    void draw(const Screen& screen) override {
        int w = 0, h = 0;
        drawable_size(w, h);
        if (gl) return gl->draw(screen, shown, w, h);
        upload(screen);
        looks::Area a = looks::picture_area(shown, w, h);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Rect target{a.x, a.y, image.width, image.height};
        SDL_RenderCopy(renderer, texture, nullptr, &target);
    }

    void show() override {
        if (gl)
            gl->show();
        else
            SDL_RenderPresent(renderer);
    }

    // The picture drawn and handed to the display's texture.
    void upload(const Screen& screen) override {
        int w = 0, h = 0;
        drawable_size(w, h);
        if (gl) return gl->upload(screen, shown, w, h);
        looks::area_picture(screen, shown, w, h, image);
        if (!texture || image.width != texture_width || image.height != texture_height) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                        image.width, image.height);
            texture_width = image.width;
            texture_height = image.height;
        }
        if (texture) SDL_UpdateTexture(texture, nullptr, image.rgb.data(), image.width * 3);
    }

    const char* look() const override { return looks::name(shown); }

    std::string take_look_note() override { return std::exchange(look_note, {}); }

    void next_look() override {
        shown = looks::next(shown);
        if (shown == Look::crt && !gl) {
            look_note = "the crt look cannot be set up (" + no_crt + ")";
            shown = looks::next(shown);
        }
    }

    void poll_events(BackendEvents& events) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT ||
                (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                events.close_requested = true;
            } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MOVED) {
                report_place();
            } else if (e.type == SDL_TEXTINPUT) {
                unsigned char code = keys::cp437_from_unicode(first_code_point(e.text.text));
                if (code) events.keys.emplace_back(1, static_cast<char>(code));
            } else if (e.type == SDL_KEYDOWN) {
                key_down(e.key.keysym, events);
            }
        }
    }

    void set_title(const std::string& title) override { SDL_SetWindowTitle(window, title.c_str()); }

private:
    void key_down(const SDL_Keysym& k, BackendEvents& events) {
        bool ctrl = k.mod & KMOD_CTRL, alt = k.mod & KMOD_ALT, shift = k.mod & KMOD_SHIFT;
        SDL_Keycode key = k.sym;
        // Host keys, as PC emulators have them.
        if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
            bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        // F5: Ctrl the exact screenshot, Shift the picture as shown, Ctrl+Shift
        // a recording (Ctrl+Alt too where the system lets it through: X11 and
        // the Linux console take Ctrl+Alt+F5 for switching terminals).
        if (key == SDLK_F5 && (ctrl || shift)) {
            events.actions.push_back(ctrl && (shift || alt) ? HostAction::toggle_recording
                                     : ctrl                 ? HostAction::screenshot
                                                            : HostAction::screenshot_shown);
            return;
        }
        // Pause as DOSBox has it (Alt+Pause) and Ctrl+F8 for keyboards without
        // Pause; with Shift, one frame further (as MAME steps with Shift+P).
        if ((alt && key == SDLK_PAUSE) || (ctrl && key == SDLK_F8))
            return events.actions.push_back(shift ? HostAction::step : HostAction::pause);
        if (ctrl && key == SDLK_F6) return events.actions.push_back(HostAction::next_look);
        if (ctrl && key == SDLK_F10) return events.actions.push_back(HostAction::default_cap);
        if (ctrl && key == SDLK_F11) return events.actions.push_back(HostAction::slower);
        if (ctrl && key == SDLK_F12) return events.actions.push_back(HostAction::faster);
        if (ctrl && key == SDLK_F9) return events.actions.push_back(HostAction::end_program);

        switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: events.keys.emplace_back("\r"); return;
        case SDLK_ESCAPE: events.keys.emplace_back("\x1b"); return;
        case SDLK_BACKSPACE: events.keys.emplace_back("\b"); return;
        case SDLK_TAB: events.keys.emplace_back("\t"); return;
        default: break;
        }
        if (int scan = pc_scan_code(key)) {
            events.keys.push_back(keys::extended(scan));
            return;
        }
        // Ctrl with a letter types a control character, as on the PC.
        if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
            events.keys.emplace_back(1, static_cast<char>(key - SDLK_a + 1));
        }
    }

    // Writes "X,Y" to --window-report's file when the place has changed; a
    // file that cannot be written is said once and then left alone.
    void report_place() {
        if (report_path.empty()) return;
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        std::string text = std::to_string(x) + "," + std::to_string(y) + "\n";
        if (text == reported) return;
        files::ReplacingFile file;
        if (file.open(report_path)) {
            file.write(text.data(), text.size());
            if (file.commit()) {
                reported = text;
                return;
            }
        }
        module_calls::warn("--window-report: " + report_path + ": " + file.error());
        report_path.clear();
    }

    void drawable_size(int& w, int& h) {
        if (gl)
            SDL_GL_GetDrawableSize(window, &w, &h);
        else
            SDL_GetRendererOutputSize(renderer, &w, &h);
    }

    bool initialised = false;
    SDL_Window* window = nullptr;
    Look shown = looks::default_look;
    std::unique_ptr<GlView> gl;
    std::string no_crt;  // why there is no OpenGL, when there is none
    std::string look_note;
    // Without OpenGL: the CPU's picture in a texture of its size.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0, texture_height = 0;
    looks::Image image;
    std::string report_path;  // --window-report's file, while it can be written
    std::string reported;     // what it holds
};

}  // namespace

std::unique_ptr<Backend> open_window(const HostOptions& options, std::string& why_not) {
#if defined(__SANITIZE_ADDRESS__)
    // The system's GL libraries leak; under the sanitizers use SDL's dummy
    // driver, which means running headless.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
#endif
    SDL_LogSetOutputFunction(sdl_said, nullptr);
    skip_unreachable_wayland();
    auto backend = std::make_unique<WindowBackend>();
    if (!backend->open(options, why_not)) return nullptr;
    return backend;
}
