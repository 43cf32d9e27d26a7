// The window's picture through OpenGL 2.1 / GLSL 1.20 (so that Mesa's
// software renderer runs it): every look drawn by a fragment shader from the
// 320x200 picture, uploaded as RGB (palette and scan-line height applied).
#pragma once

#include <memory>
#include <string>

#include "looks.h"

struct SDL_Window;

class GlView {
public:
    // A context on the window (made with SDL_WINDOW_OPENGL), or nullptr with the reason.
    static std::unique_ptr<GlView> open(SDL_Window* window, std::string& why_not);
    virtual ~GlView() = default;
    // Draws the picture into the window's drawable of width x height, to the
    // end (glFinish); show() then swaps it onto the screen.
    virtual void draw(const Screen& screen, Look look, int width, int height) = 0;
    virtual void show() = 0;
    // The CPU and upload part of draw, without drawing (for measuring it): the
    // 320x200 picture, whatever the window's size.
    virtual void upload(const Screen& screen, Look look, int width, int height) = 0;
};
