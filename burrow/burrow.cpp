// The tunnel: the start-up builds the shade table, the texture tile from
// "ANGELS.PKQ" and the geometry of one quarter of the view; each frame scrolls
// two offsets, composes the quarter by table lookups and shows it four times.
#include "burrow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display.h"
#include "host_services.h"
#include "picture.h"

namespace burrow {

namespace {

// Single-precision constants, used in double expressions.
constexpr double eye_distance = 150;        // E
constexpr double radius_squared = 35000;    // W
constexpr double brightness = 5500;         // K
constexpr double angle_scale = 114.5913f;   // S
constexpr double turn_degrees = 720;
constexpr double full_turn = 6.283184f;

constexpr int tile_left = 30;
constexpr int tile_right = tile_left + tile - 1;  // texture column u shows picture column 119 - u

float stored(double value) { return static_cast<float>(value); }

bool cell_computed(const Tunnel& tunnel, int u, int v) {
    return tunnel.every_cell || u >= hidden || v >= hidden;
}

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i < 192; ++i) dac_write(i / 3);  // 0..63: grey levels
    for (int i = 0; i < 192; ++i) dac_write(63);     // 64..127: white
}

void build_shade_lut() {
    for (int v = 1; v < lut_side; ++v)
        for (int u = 0; u < lut_side; ++u)
            state.shade_lut[v * lut_side + u] =
                static_cast<std::uint8_t>(std::nearbyint(u * v / 64.0));
}

void read_texture() {
    load_picture("ANGELS.PKQ");
    for (int v = 0; v < tile; ++v)
        for (int u = 0; u < tile; ++u) {
            auto t = static_cast<std::uint8_t>(get_pixel(tile_right - u, v) / 4);
            for (int copy_v : {v, v + tile})
                for (int copy_u : {u, u + tile}) state.tunnel_texture[copy_v * texture_side + copy_u] = t;
        }
    clear_screen();
}

void build_geometry() {
    for (int v = 0; v < quarter; ++v)
        for (int u = 0; u < quarter; ++u) {
            if (!cell_computed(state.tunnel, u, v)) continue;
            const Cell cell = cell_geometry(state.tunnel, u, v);
            const int k = v * quarter + u;
            state.depth_table[k] = static_cast<std::uint8_t>(cell.depth);
            state.angle_table[k] = static_cast<std::uint8_t>(cell.angle);
            state.shade_table[k] = static_cast<std::uint8_t>(cell.shade);
            state.texel_index[k] = static_cast<std::uint16_t>(cell.angle * texture_side + cell.depth);
        }
}

}  // namespace

State state;

Cell cell_geometry(const Tunnel& tunnel, int u, int v) {
    const float x = stored(u - 159.5);
    const float y = stored(v - 159.5);
    const double xx = static_cast<double>(x) * x;
    const double yy = static_cast<double>(y) * y;
    const float len = stored(std::sqrt(xx + yy + eye_distance * eye_distance));
    const float dx = stored(x / static_cast<double>(len));
    const float dy = stored(y / static_cast<double>(len));
    const float dz = stored((tunnel.ray_away ? -eye_distance : eye_distance) / len);
    const double ddx = dx, ddy = dy, ddz = dz;
    const float a = tunnel.a_from_direction ? stored(ddx * ddx + ddy * ddy) : stored(1 - ddz * ddz);
    const float b = stored((x * ddx + y * ddy) * 2);
    const float c = stored(xx + (yy - radius_squared));
    const double da = a, db = b, dc = c;
    const float t = stored((-db + std::sqrt(db * db - 4 * da * dc)) / (da * 2));

    Cell cell{};
    cell.t = t;
    const long n = static_cast<long>(std::nearbyint(ddz * t));
    cell.depth = static_cast<int>(std::labs(n) % tile);

    const double turn = std::atan(static_cast<double>(y) / x);
    const double scaled = tunnel.angle_scale_split ? turn * turn_degrees / full_turn : turn * angle_scale;
    cell.angle = static_cast<int>(static_cast<long>(std::nearbyint(scaled)) % tile);

    const double s = tunnel.shade_unrounded ? brightness / t + 1 : static_cast<double>(stored(brightness / t + 1));
    cell.shade = (s >= 0 && s <= 63) ? static_cast<int>(std::nearbyint(s)) : 63;
    return cell;
}

void start_up(const Tunnel& tunnel) {
    state = State{};
    state.tunnel = tunnel;
    enter_graphics_mode();
    clear_screen();
    write_palette();
    build_shade_lut();
    read_texture();
    build_geometry();
}

void advance_offsets() {
    int angle = state.angle_offset + 1;
    int depth = state.depth_offset + state.tunnel.depth_step;
    if (angle >= tile) angle -= tile;
    if (depth >= tile) depth -= tile;
    state.angle_offset = static_cast<std::int16_t>(angle);
    state.depth_offset = static_cast<std::int16_t>(depth);
}

// shade_lut(value, level) = round(value * level / 64) with halves to even,
// in integers: a remainder of exactly 32 rounds up only when the quotient is
// odd. Equal to shade_lut over its whole range.
std::uint8_t shaded(std::uint8_t value, std::uint8_t level) {
    const unsigned p = static_cast<unsigned>(value) * level;
    return static_cast<std::uint8_t>((p + 31 + ((p >> 6) & 1)) >> 6);
}

namespace {

// First composed column of quarter row v: rows 0..59 of burrow_a start at
// column 48, a multiple of 16 from the end; its hidden cells 48..59 have
// texel index 0 and shade level 0, so they are composed to the 0 they hold.
int first_column(int v) { return cell_computed(state.tunnel, 0, v) ? 0 : quarter - 7 * 16; }

const std::uint8_t* frame_texture() {
    return state.tunnel_texture.data() + state.angle_offset * texture_side + state.depth_offset;
}

#if defined(__SSE2__)

// The texture values of eight cells in 16-bit lanes. Each load takes two
// bytes, the texel and its neighbour (the last texel read, 32,219, still lies
// inside the texture); the neighbour is masked off.
__m128i texels(const std::uint8_t* texture, const std::uint16_t* index) {
    auto pair = [&](int k) {
        std::uint16_t two;
        std::memcpy(&two, texture + index[k], 2);
        return static_cast<int>(two);
    };
    __m128i t = _mm_cvtsi32_si128(pair(0));
    t = _mm_insert_epi16(t, pair(1), 1);
    t = _mm_insert_epi16(t, pair(2), 2);
    t = _mm_insert_epi16(t, pair(3), 3);
    t = _mm_insert_epi16(t, pair(4), 4);
    t = _mm_insert_epi16(t, pair(5), 5);
    t = _mm_insert_epi16(t, pair(6), 6);
    t = _mm_insert_epi16(t, pair(7), 7);
    return _mm_and_si128(t, _mm_set1_epi16(0xFF));
}

// shaded() in 16-bit lanes.
__m128i shaded(__m128i value, __m128i level) {
    const __m128i p = _mm_mullo_epi16(value, level);
    const __m128i odd = _mm_and_si128(_mm_srli_epi16(p, 6), _mm_set1_epi16(1));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_set1_epi16(31)), odd), 6);
}

void compose_cells() {
    const std::uint8_t* texture = frame_texture();
    const __m128i zero = _mm_setzero_si128();
    for (int v = 0; v < quarter; ++v) {
        const std::uint16_t* index = state.texel_index.data() + v * quarter;
        const std::uint8_t* level = state.shade_table.data() + v * quarter;
        std::uint8_t* out = state.quadrant_frame.data() + v * quarter;
        for (int u = first_column(v); u < quarter; u += 16) {
            const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(level + u));
            const __m128i low = shaded(texels(texture, index + u), _mm_unpacklo_epi8(levels, zero));
            const __m128i high = shaded(texels(texture, index + u + 8), _mm_unpackhi_epi8(levels, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + u), _mm_packus_epi16(low, high));
        }
    }
}

#else

void compose_cells() { compose_portable(); }

#endif

}  // namespace

void compose_portable() {
    const std::uint8_t* texture = frame_texture();
    for (int v = 0; v < quarter; ++v) {
        const std::uint16_t* index = state.texel_index.data() + v * quarter;
        const std::uint8_t* level = state.shade_table.data() + v * quarter;
        std::uint8_t* out = state.quadrant_frame.data() + v * quarter;
        for (int u = first_column(v); u < quarter; ++u) out[u] = shaded(texture[index[u]], level[u]);
    }
}

void compose() { compose_cells(); }

namespace {

// The screen's quarters from quadrant_frame q, element v * 160 + u:
//   upper left  (x, y)       = q(x, y + 60)
//   upper right (160 + X, y) = q(y + 60, 159 - X)
//   lower left  (x, 100 + Y) = q(159 - Y, x)
//   lower right (160 + X, 100 + Y) = q(159 - X, 159 - Y)
constexpr int shown_rows = 100;

#if defined(__SSE2__)

// The turned quarters are moved in 16 x 16 blocks. 100 rows are six blocks
// and a last one that starts at row 84 and overlaps the sixth.
constexpr int block = 16;
int block_row(int b) { return b * block < shown_rows - block ? b * block : shown_rows - block; }
constexpr int block_rows = (shown_rows + block - 1) / block;

__m128i reversed(__m128i x) {
    x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// rows[i] becomes column i: out[j] byte i = rows[i] byte j.
inline __attribute__((always_inline)) void transpose(const __m128i rows[block], __m128i out[block]) {
    __m128i a[block], b[block];
    for (int i = 0; i < 8; ++i) {
        a[2 * i] = _mm_unpacklo_epi8(rows[i], rows[i + 8]);
        a[2 * i + 1] = _mm_unpackhi_epi8(rows[i], rows[i + 8]);
    }
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = _mm_unpacklo_epi8(a[i], a[i + 8]);
        b[2 * i + 1] = _mm_unpackhi_epi8(a[i], a[i + 8]);
    }
    for (int i = 0; i < 8; ++i) {
        a[2 * i] = _mm_unpacklo_epi8(b[i], b[i + 8]);
        a[2 * i + 1] = _mm_unpackhi_epi8(b[i], b[i + 8]);
    }
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = _mm_unpacklo_epi8(a[i], a[i + 8]);
        out[2 * i + 1] = _mm_unpackhi_epi8(a[i], a[i + 8]);
    }
}

__m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store(std::uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

void show_turned(const std::uint8_t* q) {
    __m128i rows[block], columns[block];
    for (int b = 0; b < block_rows; ++b) {
        const int y0 = block_row(b);
        for (int x0 = 0; x0 < quarter; x0 += block) {
            // Upper right: screen row y0 + i, columns 160 + x0 .. : q(y0 + 60 + i, 159 - x0 - r).
            for (int r = 0; r < block; ++r) rows[r] = load(q + (quarter - 1 - x0 - r) * quarter + y0 + hidden);
            transpose(rows, columns);
            for (int i = 0; i < block; ++i) store(frame_buffer + (y0 + i) * screen_width + quarter + x0, columns[i]);
            // Lower left: screen row 100 + y0 + 15 - i, columns x0 .. : q(144 - y0 + i, x0 + r).
            for (int r = 0; r < block; ++r) rows[r] = load(q + (x0 + r) * quarter + quarter - block - y0);
            transpose(rows, columns);
            for (int i = 0; i < block; ++i)
                store(frame_buffer + (shown_rows + y0 + block - 1 - i) * screen_width + x0, columns[i]);
        }
    }
}

void copy_reversed(std::uint8_t* out, const std::uint8_t* row) {
    for (int x = 0; x < quarter; x += block) store(out + x, reversed(load(row + quarter - block - x)));
}

#else

void show_turned(const std::uint8_t* q) {
    for (int y = 0; y < shown_rows; ++y)
        for (int x = 0; x < quarter; ++x) {
            frame_buffer[y * screen_width + quarter + x] = q[(quarter - 1 - x) * quarter + y + hidden];
            frame_buffer[(shown_rows + y) * screen_width + x] = q[x * quarter + quarter - 1 - y];
        }
}

void copy_reversed(std::uint8_t* out, const std::uint8_t* row) {
    for (int x = 0; x < quarter; ++x) out[x] = row[quarter - 1 - x];
}

#endif

}  // namespace

void show() {
    const std::uint8_t* q = state.quadrant_frame.data();
    for (int y = 0; y < shown_rows; ++y) {
        std::memcpy(frame_buffer + y * screen_width, q + (y + hidden) * quarter, quarter);
        copy_reversed(frame_buffer + (shown_rows + y) * screen_width + quarter, q + (quarter - 1 - y) * quarter);
    }
    show_turned(q);
}

void frame() {
    state.frame_count = static_cast<float>(state.frame_count + 1.0);
    advance_offsets();
    compose();
    show();
}

void finish() {
    print_at(1, 1, 63, state.frame_count);
    wait_key();
    end_program();
}

namespace {

void run(const Tunnel& tunnel) {
    start_up(tunnel);
    while (poll_key().empty()) frame();
    finish();
}

}  // namespace

}  // namespace burrow

void run_burrow_a() { burrow::run(burrow::burrow_a); }
void run_burrow_b() { burrow::run(burrow::burrow_b); }
