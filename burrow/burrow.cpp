// The tunnel: the start-up builds the shade table, the texture tile from
// "ANGELS.PKQ" and the geometry of one quarter of the view; each frame scrolls
// two offsets and looks the picture up in the tables: the plain way composes
// the quarter and shows it four times turned, the fast ways draw the screen
// straight from the tables, a cell and its mirror image across the quarter's
// diagonal from one look-up.
#include "burrow.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display.h"
#include "host_services.h"
#include "lanes.h"
#include "numbers.h"
#include "picture.h"

namespace burrow {

namespace {

// Single-precision constants, used in double expressions: the scale from a
// ray's turn about the axis to a texture row (one factor, or times 720 over a
// full turn).
constexpr double angle_scale = 114.5913f;
constexpr double turn_degrees = 720;
constexpr double full_turn = 6.283184f;

constexpr int tile_left = 30;
constexpr int tile_right = tile_left + tile - 1;  // texture column u shows picture column 119 - u

// A cell of a shown row whose mirror image across the diagonal is not the
// cell with the same depth and shade and the angle mirrored: the pixels the
// mirrored path takes from it are looked up again, as the plain path does.
struct MirrorFix {
    std::uint16_t texel;         // the mirror cell's angle * 180 + depth
    std::uint8_t level;          // and its shade level
    std::uint16_t upper, lower;  // the two screen offsets that show it
};

// Two-dimensional tables are indexed (u, v), u fastest: element v * side + u.
// Every value fits a byte, so the tables are bytes.
struct State {
    Tunnel tunnel{};  // set by start_up; zero here keeps the state out of the program file
    std::array<std::uint8_t, lut_side * lut_side> shade_lut{};               // (texture, shade)
    std::array<std::uint8_t, texture_side * texture_side> tunnel_texture{};  // (depth, angle)
    std::array<std::uint8_t, quarter * quarter> depth_table{};
    std::array<std::uint8_t, quarter * quarter> angle_table{};
    std::array<std::uint8_t, quarter * quarter> shade_table{};
    std::array<std::uint8_t, quarter * quarter> quadrant_frame{};
    // Per cell, the texel the mirror fixes look up: angle * 180 + depth, the
    // offset into tunnel_texture counted from the frame's offsets (0 where
    // the geometry is not computed).
    std::array<std::uint16_t, quarter * quarter> texel_index{};
    // The mirrored path (below): per shown row v = 60..159, the cell's
    // offset into the frame's pairs, angle * 96 + depth; the cells whose
    // mirror image breaks the symmetry; and this frame's pairs.
    std::array<std::uint16_t, shown_rows * quarter> pair_index{};
    std::vector<MirrorFix> mirror_fixes;
    std::array<std::uint16_t, pair_rows * pair_stride> pairs{};
    float frame_count = 0;
    std::int16_t angle_offset = 0;
    std::int16_t depth_offset = 0;
};

State state;

bool cell_shown(int u, int v) { return u >= hidden || v >= hidden; }

bool cell_computed(const Tunnel& tunnel, int u, int v) { return tunnel.every_cell || cell_shown(u, v); }

float cell_x(int u) { return stored(u - 159.5); }

// The distance t, depth and shade of the cell at (x, y). Every step treats x
// and y alike (sums of their terms, and c exact in double), so the mirror
// cell at (y, x) gets the same values.
Cell radial_geometry(const Tunnel& tunnel, float x, float y) {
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
    cell.depth = static_cast<int>(std::labs(rounded(ddz * t)) % tile);
    const double s = tunnel.shade_unrounded ? brightness / t + 1 : static_cast<double>(stored(brightness / t + 1));
    cell.shade = (s >= 0 && s <= 63) ? static_cast<int>(rounded(s)) : 63;
    return cell;
}

int cell_angle(const Tunnel& tunnel, float x, float y) {
    const double turn = std::atan(static_cast<double>(y) / x);
    const double scaled = tunnel.angle_scale_split ? turn * turn_degrees / full_turn : turn * angle_scale;
    return static_cast<int>(rounded(scaled) % tile);
}

// The angle table without arc tangents. A cell's angle rounds to n, where n
// of the turns that scale to a half (j + 0.5) lie below the cell's own turn,
// atan(y / x); and so n of the values tan / (1 + tan) of those turns, the
// steps, lie below the cell's y / (x + y), which rises with the turn. The
// steps are at least 0.004 apart, so each 512th of 0..1 holds one at the
// most: a cell's n is the count below its 512th, or one more. The count is
// taken only where the steps on either side lie more than 1e-9 away (far
// more than the rounding errors of either way; the cells of both programs
// lie 3.5e-8 away or more); elsewhere the cell's own arc tangent decides.
class AngleSteps {
public:
    explicit AngleSteps(const Tunnel& tunnel) : tunnel_(tunnel) {
        for (int j = 0; j < 2 * tile; ++j) {
            const double half = j + 0.5;
            const double tangent = std::tan(tunnel.angle_scale_split ? half * full_turn / turn_degrees : half / angle_scale);
            step_[j] = tangent / (1 + tangent);
        }
        step_[2 * tile] = 2;  // above every cell
        int n = 0;
        for (int b = 0; b < bins; ++b) {
            while (step_[n] < static_cast<double>(b) / bins) ++n;
            below_[b] = static_cast<std::uint8_t>(n);
        }
    }
    // The angle of the cell at (x, y).
    int angle(float x, float y) const {
        const double q = y / (static_cast<double>(x) + y);
        int n = below_[static_cast<int>(q * bins)];
        n += step_[n] < q;
        if ((n > 0 && q - step_[n - 1] < margin) || step_[n] - q < margin) return cell_angle(tunnel_, x, y);
        return n % tile;
    }

private:
    static constexpr int bins = 512;
    static constexpr double margin = 1e-9;
    const Tunnel& tunnel_;
    std::array<double, 2 * tile + 1> step_;
    std::array<std::uint8_t, bins> below_;
};

// ---- Start-up ----

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i < 192; ++i) dac_write(i / 3);  // 0..63: grey levels
    for (int i = 0; i < 192; ++i) dac_write(63);     // 64..127: white
}

void build_shade_lut() {
    for (int v = 1; v < lut_side; ++v)
        for (int u = 0; u < lut_side; ++u)
            state.shade_lut[v * lut_side + u] = static_cast<std::uint8_t>(rounded(u * v / 64.0));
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

// A cell and its mirror image (v, u) are computed together where both are:
// they have the same depth and shade (radial_geometry).
void build_geometry() {
    const Tunnel& tunnel = state.tunnel;
    auto set = [](int k, const Cell& radial, int angle) {
        state.depth_table[k] = static_cast<std::uint8_t>(radial.depth);
        state.shade_table[k] = static_cast<std::uint8_t>(radial.shade);
        state.angle_table[k] = static_cast<std::uint8_t>(angle);
        state.texel_index[k] = static_cast<std::uint16_t>(angle * texture_side + radial.depth);
    };
    const AngleSteps steps(tunnel);
    // Per row, the cells it computes, their radial geometry all at once.
    std::array<int, quarter> us;
    std::array<float, quarter + 3> xs;
    std::array<Cell, quarter + 3> radial;
    for (int v = 0; v < quarter; ++v) {
        int n = 0;
        for (int u = 0; u < quarter; ++u) {
            if (!cell_computed(tunnel, u, v)) continue;
            if (u < v && cell_computed(tunnel, v, u)) continue;  // set with its mirror, in row u
            us[n] = u;
            xs[n++] = cell_x(u);
        }
        const float y = cell_x(v);
        for (int i = n; i % 4 != 0; ++i) xs[i] = xs[0];
        const Path path = lanes::fastest<Path>();
        if (path == Path::plain || !radial_geometry_lanes(path, tunnel, xs.data(), y, n, radial.data()))
            for (int i = 0; i < n; ++i) radial[i] = radial_geometry(tunnel, xs[i], y);
        for (int i = 0; i < n; ++i) {
            const int u = us[i];
            set(v * quarter + u, radial[i], steps.angle(xs[i], y));
            if (u != v && cell_computed(tunnel, v, u)) set(u * quarter + v, radial[i], steps.angle(y, xs[i]));
        }
    }
}

// Cell (u, v) and its mirror image (v, u) lie at the same distance from the
// axis, so they share depth and shade, and their angles add up to a quarter
// turn, 180 units: the mirror's angle is (90 - angle) mod 90. The mirrored
// path reads the cell once for both; the few cells where the rounding of
// the two angles breaks that are listed and fixed after it.
void build_mirror_tables() {
    state.mirror_fixes.clear();
    for (int v = hidden; v < quarter; ++v)
        for (int u = 0; u < quarter; ++u) {
            const int k = v * quarter + u, mirror = u * quarter + v;
            const int depth = state.depth_table[k], angle = state.angle_table[k];
            state.pair_index[(v - hidden) * quarter + u] = static_cast<std::uint16_t>(angle * pair_stride + depth);
            if (state.depth_table[mirror] == depth && state.shade_table[mirror] == state.shade_table[k] &&
                state.angle_table[mirror] == (tile - angle) % tile)
                continue;
            const int y = v - hidden;
            state.mirror_fixes.push_back({state.texel_index[mirror], state.shade_table[mirror],
                                          static_cast<std::uint16_t>(y * screen_width + 2 * quarter - 1 - u),
                                          static_cast<std::uint16_t>((2 * shown_rows - 1 - y) * screen_width + u)});
        }
}

}  // namespace

Cell cell_geometry(const Tunnel& tunnel, int u, int v) {
    Cell cell = radial_geometry(tunnel, cell_x(u), cell_x(v));
    cell.angle = cell_angle(tunnel, cell_x(u), cell_x(v));
    return cell;
}

void start_up(const Tunnel& tunnel) {
    reset_state(state);
    state.tunnel = tunnel;
    enter_graphics_mode();
    clear_screen();
    write_palette();
    build_shade_lut();
    read_texture();
    build_geometry();
    build_mirror_tables();
}

// ---- Frame: compose ----

namespace {

void advance_offsets() {
    int angle = state.angle_offset + 1;
    int depth = state.depth_offset + state.tunnel.depth_step;
    if (angle >= tile) angle -= tile;
    if (depth >= tile) depth -= tile;
    state.angle_offset = static_cast<std::int16_t>(angle);
    state.depth_offset = static_cast<std::int16_t>(depth);
}

// Only the cells that reach the screen are composed; the others stay 0.
void compose_plain() {
    const std::uint8_t* texture = state.tunnel_texture.data();
    for (int v = 0; v < quarter; ++v)
        for (int u = 0; u < quarter; ++u) {
            if (!cell_shown(u, v)) continue;
            const int k = v * quarter + u;
            const int depth = state.depth_table[k] + state.depth_offset;
            const int angle = state.angle_table[k] + state.angle_offset;
            const int value = texture[angle * texture_side + depth];
            state.quadrant_frame[k] = state.shade_lut[state.shade_table[k] * lut_side + value];
        }
}

const std::uint8_t* frame_texture() {
    return state.tunnel_texture.data() + state.angle_offset * texture_side + state.depth_offset;
}

}  // namespace

// ---- Frame: show ----
//
// The screen's quarters from quadrant_frame q, element v * 160 + u:
//   upper left  (x, y)       = q(x, y + 60)
//   upper right (160 + X, y) = q(y + 60, 159 - X)
//   lower left  (x, 100 + Y) = q(159 - Y, x)
//   lower right (160 + X, 100 + Y) = q(159 - X, 159 - Y)

namespace {

void show_plain() {
    const std::uint8_t* q = state.quadrant_frame.data();
    for (int y = 0; y < shown_rows; ++y)
        for (int x = 0; x < quarter; ++x) {
            frame_buffer[y * screen_width + x] = q[(y + hidden) * quarter + x];
            frame_buffer[y * screen_width + quarter + x] = q[(quarter - 1 - x) * quarter + y + hidden];
            frame_buffer[(shown_rows + y) * screen_width + x] = q[x * quarter + quarter - 1 - y];
            frame_buffer[(shown_rows + y) * screen_width + quarter + x] = q[(quarter - 1 - y) * quarter + quarter - 1 - x];
        }
}

// ---- Frame: the mirrored path ----
//
// Screen row y = v - 60 of the upper half shows row v of the quarter on its
// left, q(u, v) at column u, and on its right the mirror images of that row's
// cells, q(v, u) at column 319 - u; the lower half is the upper half turned
// a half turn. So the whole screen comes from rows 60..159, each cell giving
// its own pixel and its mirror's. The mirror has the same depth and shade
// and the angle 90 - a, so one lookup of a two-byte pair gives both texture
// values: pair (a, d) holds texture(d + depth_offset, a + angle_offset) and,
// above it, texture(d + depth_offset, (angle_offset - a) mod 90). The pairs
// are built from the texture in each frame; the listed cells that break the
// symmetry are looked up again at the end. The fast kernel draws it.

// The cells that break the symmetry, looked up one by one.
void fix_mirrors() {
    const std::uint8_t* texture = frame_texture();
    for (const MirrorFix& fix : state.mirror_fixes) {
        const std::uint8_t pixel = state.shade_lut[fix.level * lut_side + texture[fix.texel]];
        frame_buffer[fix.upper] = pixel;
        frame_buffer[fix.lower] = pixel;
    }
}

}  // namespace

// ---- Paths ----

bool available(Path path) { return lanes::available(path); }

void compose() { compose_plain(); }

void show() { show_plain(); }

void draw(Path path) {
    if (path == Path::plain) {
        compose_plain();
        show_plain();
        return;
    }
    draw_mirrored_lanes(path, {state.tunnel_texture.data(), state.angle_offset, state.depth_offset, state.pair_index.data(),
                               state.shade_table.data(), state.pairs.data()});
    fix_mirrors();
}

void frame() {
    state.frame_count = stored(state.frame_count + 1.0);
    advance_offsets();
    draw(lanes::fastest<Path>());
}

Tables tables() {
    return {state.shade_lut, state.tunnel_texture, state.depth_table,
            state.angle_table, state.shade_table, state.quadrant_frame};
}

// ---- End ----

namespace {

void finish() {
    print_at(1, 1, 63, state.frame_count);
    wait_key();
    end_program();
}

void run(const Tunnel& tunnel) {
    start_up(tunnel);
    frames_until_key(frame);
    finish();
}

}  // namespace

}  // namespace burrow

void run_burrow_a() { burrow::run(burrow::burrow_a); }
void run_burrow_b() { burrow::run(burrow::burrow_b); }
