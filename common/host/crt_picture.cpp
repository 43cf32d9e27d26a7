// The crt look on the CPU, for recordings and pictures made without a display:
// the same steps and constants as crt.frag (the window's shader), evaluated at
// each output pixel's centre. Powers go through fine tables; the rest is the
// shader's arithmetic in float.
#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "looks.h"

namespace looks {

namespace {

constexpr int table_steps = 4096;

// x^p on 0..1, linearly interpolated between 4096 steps.
struct PowerTable {
    std::array<float, table_steps + 2> values{};
    explicit PowerTable(double p) {
        for (int i = 0; i <= table_steps + 1; ++i) values[i] = static_cast<float>(std::pow(std::min(1.0, i / double(table_steps)), p));
    }
    float operator()(float x) const {
        float at = std::clamp(x, 0.0f, 1.0f) * table_steps;
        int i = static_cast<int>(at);
        return values[i] + (values[i + 1] - values[i]) * (at - static_cast<float>(i));
    }
};

struct Colour {
    float r, g, b;
    Colour operator+(Colour o) const { return {r + o.r, g + o.g, b + o.b}; }
    Colour operator*(float k) const { return {r * k, g * k, b * k}; }
};

// The 320x200 picture as the shader's texture: clamped to its edge, read at
// texel centres or filtered linearly between them.
class Texture {
public:
    Texture(const Image& visible, const PowerTable& to_linear) : to_linear(to_linear) {
        for (std::size_t i = 0; i < visible.rgb.size(); ++i) value[i] = visible.rgb[i] / 255.0f;
        for (std::size_t i = 0; i < linear.size(); ++i) linear[i] = to_linear(value[i]);
    }
    // The pixel at whole (x, y), clamped, in linear light.
    Colour pixel(int x, int y) const {
        const float* p = &linear[index(x, y)];
        return {p[0], p[1], p[2]};
    }
    // Filtered at (u, v) in source pixels (texel centres at i + 0.5), then linear light.
    Colour filtered(float u, float v) const {
        float fu = u - 0.5f, fv = v - 0.5f;
        int x = static_cast<int>(std::floor(fu)), y = static_cast<int>(std::floor(fv));
        float tx = fu - static_cast<float>(x), ty = fv - static_cast<float>(y);
        float c[3];
        for (int k = 0; k < 3; ++k) {
            float top = value[index(x, y) + k] * (1 - tx) + value[index(x + 1, y) + k] * tx;
            float bottom = value[index(x, y + 1) + k] * (1 - tx) + value[index(x + 1, y + 1) + k] * tx;
            c[k] = to_linear(top * (1 - ty) + bottom * ty);
        }
        return {c[0], c[1], c[2]};
    }

private:
    static std::size_t index(int x, int y) {
        x = std::clamp(x, 0, screen_width - 1);
        y = std::clamp(y, 0, screen_height - 1);
        return (static_cast<std::size_t>(y) * screen_width + x) * 3;
    }
    const PowerTable& to_linear;
    std::array<float, frame_bytes * 3> value{}, linear{};
};

float beam_channel(float c, float d) {
    float width = 0.20f + (0.38f - 0.20f) * std::sqrt(c);
    return c * std::exp(-0.5f * d * d / (width * width));
}

Colour beam(Colour c, float d) { return {beam_channel(c.r, d), beam_channel(c.g, d), beam_channel(c.b, d)}; }

}  // namespace

void crt_picture(const Image& visible, int width, int height, int origin_x, Image& out) {
    static const PowerTable to_linear(2.2), to_shown(1 / 2.2);
    width = std::max(width, 1);
    height = std::max(height, 1);
    const auto texture = std::make_unique<Texture>(visible, to_linear);
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    const int beams = height >= 3 * raster_lines ? raster_lines : raster_lines / 2;
    const float rows_per_beam = static_cast<float>(screen_height) / static_cast<float>(beams);
    auto draw_rows = [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float wy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            // Where a pixel's centre falls midway between two beams (every
            // third row at 1200), which neighbour counts turns on the last
            // bit: exact here, the lower one's side as the GPU takes it.
            const double exact = (y + 0.5) * beams / height;
            const float b = static_cast<float>(std::floor(exact)), f = static_cast<float>(exact - std::floor(exact) - 0.5);
            const float other = std::clamp(f < 0 ? b - 1 : b + 1, 0.0f, static_cast<float>(beams - 1));
            const int row = static_cast<int>(std::floor(b * rows_per_beam));
            const int other_row = static_cast<int>(std::floor(other * rows_per_beam));
            std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x) {
                const float wx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
                // A scan line's colour: sharp across, a boundary blended over one output pixel.
                const float u = wx * screen_width, edge = std::floor(u + 0.5f);
                const float t = std::clamp((u - edge) * static_cast<float>(width) / screen_width + 0.5f, 0.0f, 1.0f);
                const int left = static_cast<int>(edge) - 1;
                auto line_colour = [&](int r) { return texture->pixel(left, r) * (1 - t) + texture->pixel(left + 1, r) * t; };
                Colour light = beam(line_colour(row), std::abs(f)) + beam(line_colour(other_row), 1 - std::abs(f));

                const float au = wx * screen_width, av = wy * screen_height;
                Colour glow = (texture->filtered(au - 1, av - 1) + texture->filtered(au + 1, av - 1) +
                               texture->filtered(au - 1, av + 1) + texture->filtered(au + 1, av + 1)) *
                              0.25f;
                light = light + Colour{glow.r * glow.r, glow.g * glow.g, glow.b * glow.b} * 0.18f;

                const int stripe = (origin_x + x) % 3;
                Colour mask{0.86f, 0.86f, 0.86f};
                (stripe == 0 ? mask.r : stripe == 1 ? mask.g : mask.b) = 1.28f;
                light = {light.r * mask.r, light.g * mask.g, light.b * mask.b};

                const float vx = wx * 2 - 1, vy = wy * 2 - 1;
                light = light * (1 - 0.08f * (vx * vx + vy * vy));
                const float shown[3] = {light.r, light.g, light.b};
                for (int k = 0; k < 3; ++k)
                    dst[x * 3 + k] = static_cast<std::uint8_t>(std::lround(to_shown(shown[k] * 1.2f) * 255));
            }
        }
    };
    // Rows in bands on a few threads: a 1600x1200 picture is two million pixels.
    const int bands = std::clamp(height / 64, 1, 8);
    std::vector<std::thread> workers;
    for (int i = 1; i < bands; ++i) workers.emplace_back(draw_rows, height * i / bands, height * (i + 1) / bands);
    draw_rows(0, height / bands);
    for (std::thread& w : workers) w.join();
}

}  // namespace looks
