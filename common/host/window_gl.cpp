/*
 * Draws the 320x200 picture into an SDL window with shaders, one program for the crt look and one
 * for the others. GlView::open builds a GlViewImpl, whose own open creates the context, looks up
 * the GL entries, links both programs and allocates two textures, in that order because each step
 * uses the one before. For each frame, draw has upload convert the screen to RGB and fill the
 * texture for the look, then runs the matching program over the picture's area. show swaps the
 * result onto the window. The context, programs and textures belong to the view and go with it.
 */
#include "window_gl.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 1  // declarations only, for decltype: every entry is looked up
#include <SDL2/SDL_opengl.h>

namespace {

// The GL entry points used, looked up through SDL (no link to a GL library).
#define MODE13_GL_FUNCTIONS(X)                                                                        \
    X(glGetString) X(glGetError) X(glFinish) X(glViewport) X(glClearColor) X(glClear) X(glGenTextures)            \
    X(glDeleteTextures) X(glBindTexture) X(glTexParameteri) X(glTexImage2D) X(glTexSubImage2D)        \
    X(glPixelStorei) X(glDrawArrays) X(glCreateShader) X(glShaderSource) X(glCompileShader)           \
    X(glGetShaderiv) X(glGetShaderInfoLog) X(glDeleteShader) X(glCreateProgram) X(glAttachShader)     \
    X(glBindAttribLocation) X(glLinkProgram) X(glGetProgramiv) X(glGetProgramInfoLog)                  \
    X(glDeleteProgram) X(glUseProgram) X(glGetUniformLocation) X(glUniform1i) X(glUniform1f)          \
    X(glUniform2f) X(glVertexAttribPointer) X(glEnableVertexAttribArray)

// One pointer for each entry in the list above, null until load has found it. Adding a name to the
// list both declares the member and makes load require it.
struct Gl {
// The member has the same name as the global declaration, so the :: is needed for decltype to take
// the type from the SDL header.
#define MODE13_GL_MEMBER(f) decltype(&::f) f = nullptr;
    // Expands to one line for each name, such as a null pointer glFinish with the type of
    // ::glFinish.
    MODE13_GL_FUNCTIONS(MODE13_GL_MEMBER)
#undef MODE13_GL_MEMBER

    bool load(std::string& missing) {
// Stops at the first name not found and reports it; the entries after it in the list stay null.
// SDL looks entries up for the current context, so one must exist before load runs.
#define MODE13_GL_LOAD(f)                                                        \
    f = reinterpret_cast<decltype(f)>(SDL_GL_GetProcAddress(#f));                \
    if (!f) {                                                                    \
        missing = #f;                                                            \
        return false;                                                            \
    }
        MODE13_GL_FUNCTIONS(MODE13_GL_LOAD)
#undef MODE13_GL_LOAD
        return true;
    }
};

// A quad over the viewport; `where` runs 0..1 across and down the picture.
const char* const vertex_shader = R"(#version 120
attribute vec2 corner;
varying vec2 where;
void main() {
    where = corner;
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
)";

// The pixel and sharp looks from the 320x200 picture (nearest texels), the
// same numbers as looks::sharp_picture: each output pixel the mean of the
// source pixels under it, so only the output pixel that a source boundary
// crosses is blended, with the CPU's shares of 1/256 and its rounding. Every
// value is a whole number below 2^24, exact in a float. The pixel look's
// whole multiples come out as blocks (no boundary falls inside a pixel).
const char* const sharp_shader = R"(#version 120
uniform sampler2D picture;  // the visible 320x200 picture, nearest texels
uniform vec2 area;          // the picture's size in pixels
uniform vec2 origin;        // its bottom left corner in the window
const vec2 source = vec2(320.0, 200.0);

// floor(n / d) for whole n >= 0 and d > 0, whatever the division's rounding.
float quotient(float n, float d) {
    float q = floor(n / d);
    if (q * d > n) q -= 1.0;
    else if ((q + 1.0) * d <= n) q += 1.0;
    return q;
}

// Output pixel o of `count` along an axis of `size` source pixels: the
// source pixel under its start and the share (0..256) of the next one.
vec2 tap(float o, float size, float count) {
    if (count < size) return vec2(quotient((2.0 * o + 1.0) * size, 2.0 * count), 0.0);
    // In 1/count of a source pixel: o covers [o size, (o + 1) size).
    float i = quotient(o * size, count);
    float beyond = (o + 1.0) * size - (i + 1.0) * count;
    return vec2(i, beyond > 0.0 ? quotient(beyond * 512.0 + size, 2.0 * size) : 0.0);
}

// A source pixel's colour as 0..255.
vec3 texel(float x, float y) {
    return floor(texture2D(picture, (vec2(x, y) + 0.5) / source).rgb * 255.0 + 0.5);
}

void main() {
    vec2 o = floor(gl_FragCoord.xy) - origin;
    o.y = area.y - 1.0 - o.y;  // rows from the top
    vec2 x = tap(o.x, source.x, area.x), y = tap(o.y, source.y, area.y);
    vec3 upper = texel(x.x, y.x) * (256.0 - x.y) + texel(x.x + 1.0, y.x) * x.y;
    vec3 lower = texel(x.x, y.x + 1.0) * (256.0 - x.y) + texel(x.x + 1.0, y.x + 1.0) * x.y;
    vec3 value = floor((upper * (256.0 - y.y) + lower * y.y + 32768.0) / 65536.0);
    gl_FragColor = vec4(value / 255.0, 1.0);
}
)";

// The crt look: common/host/crt.frag (shared with the browser pages), made a
// string at configure time.
const std::string crt_shader = std::string("#version 120\n") +
#include "crt_frag.inc"
    ;

// Owns the GL context and what lives in it, but not the window, which must outlive the view
// because show and the destructor still use it.
class GlViewImpl final : public GlView {
public:
    // Also runs after an open that failed halfway, so each step checks how far it got. GL deletes
    // objects in the current context, hence the MakeCurrent first and the context itself last.
    ~GlViewImpl() override {
        if (context) {
            SDL_GL_MakeCurrent(window, context);
            // Null if load stopped before this entry. If no textures were made the names are still
            // 0, which GL ignores.
            if (gl.glDeleteTextures) gl.glDeleteTextures(2, textures);
            // A program is nonzero only after load succeeded in full, so glDeleteProgram needs no
            // check of its own.
            if (sharp_program) gl.glDeleteProgram(sharp_program);
            if (crt_program) gl.glDeleteProgram(crt_program);
            SDL_GL_DeleteContext(context);
        }
    }

    // On false, why_not holds the reason and the view may be half built; it is then fit only for
    // destruction.
    bool open(SDL_Window* w, std::string& why_not) {
        window = w;
        // SDL applies attributes when it creates a context, so the version has to be set before
        // SDL_GL_CreateContext.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        context = SDL_GL_CreateContext(window);
        if (!context) {
            why_not = std::string("no OpenGL 2.1 context: ") + SDL_GetError();
            return false;
        }
        std::string missing;
        if (!gl.load(missing)) {
            why_not = "OpenGL lacks " + missing;
            return false;
        }
        SDL_GL_SetSwapInterval(0);  // the host paces the frames
        sharp_program = link(sharp_shader, why_not);
        if (sharp_program) crt_program = link(crt_shader.c_str(), why_not);
        // If the sharp program failed, the crt one was never tried and is still 0, so this one
        // test covers both, and link has already filled why_not.
        if (!crt_program) return false;
        // The 320x200 picture twice: nearest texels for pixel and sharp, linear for crt.
        gl.glGenTextures(2, textures);
        for (int i = 0; i < 2; ++i) {
            GLint filter = i == 0 ? GL_NEAREST : GL_LINEAR;
            gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // GL's default minifying filter expects mipmaps. Only level 0 exists here, so without
            // this setting the texture would be incomplete and sample as black.
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            // Null data only reserves the storage; the contents are undefined until upload fills
            // them. The size is the picture's, so resizing the window needs no new texture.
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, screen_width, screen_height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                            nullptr);
        }
        // Rows of three-byte pixels are packed without padding, while GL by default expects each
        // row to start at a multiple of 4 bytes.
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL keeps an error until it is asked for, so one check here covers all the setup calls
        // above.
        if (GLenum e = gl.glGetError(); e != GL_NO_ERROR) {
            why_not = "OpenGL error " + std::to_string(e) + " while setting up";
            return false;
        }
        return true;
    }

    // Leaves the texture it filled bound, and draw relies on that. The size is unused because the
    // shaders do the scaling.
    void upload(const Screen& screen, Look look, int, int) override {
        looks::visible_rgb(screen, image);
        gl.glBindTexture(GL_TEXTURE_2D, textures[look == Look::crt ? 1 : 0]);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, screen_width, screen_height, GL_RGB, GL_UNSIGNED_BYTE,
                           image.rgb.data());
    }

    void draw(const Screen& screen, Look look, int width, int height) override {
        upload(screen, look, width, height);
        gl.glViewport(0, 0, width, height);
        gl.glClearColor(0, 0, 0, 1);
        // Clears the whole drawable, not just the viewport, so the borders around the picture are
        // black.
        gl.glClear(GL_COLOR_BUFFER_BIT);
        looks::Area a = looks::picture_area(look, width, height);
        if (a.width > 0 && a.height > 0) {
            // For example, with height 601, a.y 100 and a.height 400, the bottom edge is at 601 -
            // 100 - 400 = 101.
            int bottom = height - a.y - a.height;  // GL counts rows from the bottom
            gl.glViewport(a.x, bottom, a.width, a.height);
            GLuint program = look == Look::crt ? crt_program : sharp_program;
            // glUniform calls act on the program in use, so this comes before them.
            gl.glUseProgram(program);
            // Sampler 0 means texture unit 0, the default active unit, where upload bound the
            // texture.
            gl.glUniform1i(gl.glGetUniformLocation(program, "picture"), 0);
            gl.glUniform2f(gl.glGetUniformLocation(program, "area"), static_cast<float>(a.width),
                           static_cast<float>(a.height));
            if (look == Look::crt) {
                // All raster lines are drawn as beams only when each gets at least three output
                // rows; in a smaller picture half as many share the height.
                gl.glUniform1f(gl.glGetUniformLocation(program, "beams"),
                               a.height >= 3 * looks::raster_lines ? looks::raster_lines : looks::raster_lines / 2);
            } else {
                gl.glUniform2f(gl.glGetUniformLocation(program, "origin"), static_cast<float>(a.x),
                               static_cast<float>(bottom));
            }
            // Top left, top right, bottom left, bottom right: the vertex shader turns (0, 0) into
            // (-1, 1) and (1, 1) into (1, -1). As a strip, the four corners make two triangles
            // that fill the viewport.
            static const GLfloat corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
            // No buffer object is bound, so GL reads the corners straight from this array when
            // glDrawArrays runs. Attribute 0 is "corner", as fixed in link.
            gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
            gl.glEnableVertexAttribArray(0);
            gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl.glFinish();
    }

    void show() override { SDL_GL_SwapWindow(window); }

private:
    // Whether a shader or program reached `status`; if not, why not, and it is deleted.
    template <class GetIv, class GetLog, class Delete>
    bool succeeded(GLuint object, GLenum status, GetIv get_iv, GetLog get_log, Delete remove, const char* what,
                   std::string& why_not) {
        GLint ok = 0;
        get_iv(object, status, &ok);
        if (ok) return true;
        // Starts empty so that why_not is still valid text if GL writes no log; a longer log is
        // cut to fit.
        char log[512] = "";
        get_log(object, sizeof log, nullptr, log);
        why_not = std::string(what) + log;
        remove(object);
        return false;
    }

    // Returns 0 on failure, with the shader already deleted by succeeded and why_not set.
    GLuint compile(GLenum type, const char* text, std::string& why_not) {
        GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        return succeeded(shader, GL_COMPILE_STATUS, gl.glGetShaderiv, gl.glGetShaderInfoLog, gl.glDeleteShader,
                         "shader does not compile: ", why_not)
                   ? shader
                   : 0;
    }

    // Returns a program the caller must delete, or 0 with why_not set and nothing left behind.
    GLuint link(const char* fragment, std::string& why_not) {
        GLuint vs = compile(GL_VERTEX_SHADER, vertex_shader, why_not);
        if (!vs) return 0;
        GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, why_not);
        if (!fs) {
            gl.glDeleteShader(vs);
            return 0;
        }
        GLuint program = gl.glCreateProgram();
        gl.glAttachShader(program, vs);
        gl.glAttachShader(program, fs);
        // Attribute locations take effect at linking, so this must come before glLinkProgram; draw
        // feeds location 0 for either program.
        gl.glBindAttribLocation(program, 0, "corner");
        gl.glLinkProgram(program);
        // An attached shader is only marked here and is freed along with its program, so no shader
        // names need keeping.
        gl.glDeleteShader(vs);
        gl.glDeleteShader(fs);
        return succeeded(program, GL_LINK_STATUS, gl.glGetProgramiv, gl.glGetProgramInfoLog, gl.glDeleteProgram,
                         "shaders do not link: ", why_not)
                   ? program
                   : 0;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Gl gl;
    GLuint sharp_program = 0, crt_program = 0;
    GLuint textures[2] = {0, 0};
    // Holds the converted RGB picture between visible_rgb and the texture upload.
    looks::Image image;
};

}  // namespace

std::unique_ptr<GlView> GlView::open(SDL_Window* window, std::string& why_not) {
    auto view = std::make_unique<GlViewImpl>();
    // Returning nullptr destroys the view, whose destructor releases whatever open had already
    // made.
    if (!view->open(window, why_not)) return nullptr;
    return view;
}
