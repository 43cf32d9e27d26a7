// globe_bump: every pixel of the globe is shaded with 16-bit integer
// arithmetic from tables built at start-up (square roots, longitudes, relief
// gain); floating point per frame is only the light position.
#include "globe_bump.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "avx2.h"
#include "display.h"
#include "host_services.h"
#include "lanes.h"
#include "numbers.h"

namespace globe_bump {

namespace {

constexpr int map_width = 200, map_height = 100;
constexpr int image_width = 160, image_height = 100;
constexpr int min_radius = 10, max_radius = 40;
constexpr int min_rotation = 1, max_rotation = 98;

// The globe's centre in the image and its depth.
constexpr int centre_x = 80, centre_y = 50, centre_z = 100;

// Single-precision constants, used in double expressions.
constexpr double green_divisor = 1.7f;
constexpr double blue_factor = 0.6f;
constexpr double light_step = 0.02f;
constexpr double longitude_factor = 31.830996f;  // 100 / 3.141592 as a float

constexpr int land_above = 165;  // surface values above this are land
constexpr int land_colours = 128;
// The shade is a percentage; unlit surface keeps the floor.
constexpr int shade_floor = 27, shade_ceiling = 100;

// The screen texts, code page 437 bytes.
struct ScreenText {
    int row, column, colour;
    const char* text;
};
constexpr ScreenText screen_texts[] = {
    {16, 1, 200, "QUIZAS VA MUY RAPIDO. CADA VUELTA DE LA LUZ SON 314 IMAGENES"},
    {18, 1, 50, "QRT-OBA.  QUICK-RELIEF-TRICK WITH ODD BEHAVIOUR ALL-OVER ENGINE"},
    {20, 1, 200, "Q PARA SALIR"},
    {21, 1, 200, "+ - INCREMENTA TAMA\xA5O"},
    {22, 1, 200, "4 6 ROTAR"},
};

// The frame's points of the globe, row by row: a row holds at most
// 2 * 40 - 1 points and starts at a multiple of 80, so that it is a whole
// number of 16-point blocks.
constexpr int block = 16;
constexpr int row_stride = 80;
static_assert(row_stride % block == 0);
constexpr int max_rows = 2 * max_radius - 1;
constexpr int max_points = max_rows * row_stride;

// The globe's rows at one radius: row j (y = j - radius + 1) has the points
// x = -half_width[j] .. half_width[j]. Every drawing path reads them.
struct Rows {
    std::int16_t radius = 0;  // 0: none yet
    std::array<std::int16_t, max_rows> half_width{};
};

// The points of the globe at one radius (x from -w to w in each row, then
// padding), and the map cell each shows at one turn.
struct Points {
    std::int16_t radius = 0;    // 0: none yet
    std::int16_t rotation = 0;  // the turn of step and value
    alignas(32) std::array<std::int16_t, max_points> x{}, z{}, n{}, step{}, value{};
    std::array<std::int16_t, max_points> longitude{}, row{};
};

// The same points for the four-lane frame, rows one after the other with no
// gaps, as floats: each row of the globe from point first[j], then padding up
// to a whole number of 4-point groups. Per point also its colour where unlit
// (shade 27) and its land offset (0 or 128), and the frame's colours.
constexpr int lane_count = 4;
constexpr int max_lane_points = max_rows * max_rows + lane_count;
constexpr int colour_margin = image_width;

struct LanePoints {
    std::int16_t radius = 0;    // 0: none yet
    std::int16_t rotation = 0;  // the turn of step, value, unlit and land
    int count = 0;              // points with padding, a multiple of 4
    std::array<std::int16_t, max_rows> first{};
    alignas(16) std::array<float, max_lane_points> x{}, y{}, z{}, n{}, step{}, value{}, land{};
    std::array<std::int16_t, max_lane_points> longitude{}, row{};
    alignas(16) std::array<std::uint8_t, max_lane_points> unlit{};
    // The colours from colours[colour_margin] on, with room on both sides for
    // 16-byte reads of whole image rows around the globe's rows.
    alignas(16) std::array<std::uint8_t, image_width + max_lane_points + image_width> colours{};
};

struct State {
    // Maps indexed (column, row), column fastest.
    std::array<std::int16_t, map_width * map_height> surface_map{};
    std::array<std::int16_t, map_width * map_height> height_map{};
    // root_table(i) = round(64 * sqrt(i)) at element i; longitude_table(i), the
    // angle around the vertical axis in units of pi/100, at element i + 16000;
    // bump_gain_table(i) = round(100 * cos(i / 20)) at element i + 1000.
    std::array<std::int16_t, root_last + 1> root_table{};
    std::array<std::int16_t, 2 * longitude_reach + 1> longitude_table{};
    std::array<std::int16_t, 2 * gain_reach + 1> bump_gain_table{};

    // The control state, initial values as at start-up.
    std::int16_t globe_radius = 20;
    std::int16_t rotation_offset = 1;
    float light_angle = 0;
    std::string last_key;
    // This frame's light position.
    std::int16_t light_x = 0, light_y = 0, light_z = 0;

    // bump_gain_table(0..1000) as 32-bit values for the AVX2 frame to gather
    // and as floats for the four-lane frame, and the frame's points.
    std::array<std::int32_t, gain_reach + 1> gain_lanes{};
    std::array<float, gain_reach + 1> gain_floats{};
    Rows rows;
    Points points;
    LanePoints lane_points;
};

State state;

// The sanitizer build stops on a table or map index out of its range: the
// tables lie side by side in one state, where the address sanitizer cannot
// see an index that runs into the next one.
#ifdef GLOBE_BUMP_CHECK_INDEXES
constexpr bool check_indexes = true;
#else
constexpr bool check_indexes = false;
#endif

inline int checked(int i, int first, int last, const char* what) {
    if (check_indexes && (i < first || i > last)) {
        std::fprintf(stderr, "globe_bump: %s %d out of range %d..%d\n", what, i, first, last);
        std::abort();
    }
    return i;
}

inline int root(int i) { return state.root_table[checked(i, 0, root_last, "root_table index")]; }
inline int longitude(int i) {
    return state.longitude_table[checked(i, -longitude_reach, longitude_reach,
                                         "longitude_table index") + longitude_reach];
}
inline int bump_gain(int i) {
    return state.bump_gain_table[checked(i, -gain_reach, gain_reach, "bump_gain_table index") +
                                 gain_reach];
}
inline int map_index(int column, int row) {
    return checked(row, 0, map_height - 1, "map row") * map_width +
           checked(column, 0, map_width - 1, "map column");
}

void palette_entry(int red, int green, int blue) {
    dac_write(red);
    dac_write(green);
    dac_write(blue);
}

void write_palette() {
    dac_write_index(0);
    for (int i = 0; i <= 47; ++i) palette_entry(0, 0, i);
    for (int i = 0; i <= 15; ++i) palette_entry(0, 2 * i, 47);
    for (int i = 0; i <= 63; ++i) palette_entry(i, rounded(i / 3.0 + 31), 47);
    for (int i = 0; i <= 63; ++i) palette_entry(rounded(i / 3.0), rounded(i / 2.0), i / 4);
    for (int i = 0; i <= 63; ++i)
        palette_entry(rounded(i / green_divisor + 23), rounded(i / 2.0 + 31),
                      rounded(blue_factor * i + 15));
}

// Calls store(column, row, byte) for each map byte of `name` in file order: a
// record is one row, its first byte column 199.
template <typename Store>
void read_map(const char* name, Store store) {
    open_data_file(name);
    for (int k = 0; k < map_width * map_height; ++k)
        store(map_width - 1 - k % map_width, k / map_width, read_byte_at(k + 1));
    close_data_file();
}

void read_maps() {
    read_map("TIERRA.RAW", [](int column, int row, int v) {
        state.surface_map[map_index(column, row)] = static_cast<std::int16_t>(v);
        state.height_map[map_index(column, row)] = static_cast<std::int16_t>(v / 2);
    });
    // The second relief layer: 30 parts of the first to 1 of the second.
    read_map("TIERRA2.RAW", [](int column, int row, int w) {
        std::int16_t& h = state.height_map[map_index(column, row)];
        h = static_cast<std::int16_t>((30 * h + w) / 31);
    });
}

// out[i] = value(i) for i = low .. high, given value(low) and value(high),
// for a value that never falls (or never rises) as i grows: where the ends
// agree, everything between them is the same, so value is computed only
// around the steps (found by halving), not at every i.
template <typename Value>
void fill_steps(std::int16_t* out, int low, int high, std::int16_t at_low, std::int16_t at_high, Value value) {
    if (at_low == at_high) {
        std::fill(out + low, out + high + 1, at_low);
        return;
    }
    out[low] = at_low;
    out[high] = at_high;
    if (high - low < 2) return;
    const int middle = low + (high - low) / 2;
    const std::int16_t at_middle = value(middle);
    fill_steps(out, low, middle, at_low, at_middle, value);
    fill_steps(out, middle, high, at_middle, at_high, value);
}

template <typename Value>
void fill_steps(std::int16_t* out, int low, int high, Value value) {
    fill_steps(out, low, high, value(low), value(high), value);
}

void fill_tables() {
    for (int i = -gain_reach; i <= gain_reach; ++i)
        state.bump_gain_table[i + gain_reach] = wrap16(rounded(100 * std::cos(i / 20.0)));
    // Each half of the longitudes rises with i, in about 50 steps over 16,000
    // entries (atan rises, and scaling, adding and rounding keep the order).
    std::int16_t* longitudes = state.longitude_table.data() + longitude_reach;
    fill_steps(longitudes, -longitude_reach, -1,
               [](int i) { return wrap16(rounded(std::atan(i / 128.0) * longitude_factor + 100)); });
    fill_steps(longitudes, 0, longitude_reach,
               [](int i) { return wrap16(rounded(std::atan(i / 128.0) * longitude_factor)); });
    // 64 sqrt(i) is never within rounding distance of a half, so the root in
    // double (correctly rounded, as pow(i, 0.5) is within an ulp of) gives
    // the same whole numbers.
    for (int i = 0; i <= root_last; ++i)
        state.root_table[i] = wrap16(rounded(64 * std::sqrt(static_cast<double>(i))));
    for (int i = 0; i <= gain_reach; ++i) {
        state.gain_lanes[i] = bump_gain(i);
        state.gain_floats[i] = static_cast<float>(bump_gain(i));
    }
}

bool quit_requested() { return state.last_key == "Q" || state.last_key == "q"; }

void apply_key(const std::string& key) {
    if (key == "-") {
        if (state.globe_radius > min_radius) --state.globe_radius;
    } else if (key == "+") {
        if (state.globe_radius < max_radius) ++state.globe_radius;
    } else if (key == "4") {
        if (state.rotation_offset > min_rotation) --state.rotation_offset;
    } else if (key == "6") {
        if (state.rotation_offset < max_rotation) ++state.rotation_offset;
    }
}

// light_angle one step on, the light position from it.
void move_light() {
    state.light_angle = stored(state.light_angle + light_step);
    const double angle = state.light_angle;
    state.light_x = wrap16(rounded(125 * std::cos(angle) + 80));
    state.light_y = wrap16(rounded(30 * std::sin(angle / 3) + 50));
    state.light_z = wrap16(rounded(125 * std::sin(angle) + 100));
}

// ---- The shading of one pixel, step by step.

// root_table(i) / 64, from a 16-bit index.
inline int root_over_64(int i) { return root(wrap16(i)) / 64; }

// What a pixel at offset (x, y) from the centre shows, as far as it depends on
// the radius alone: its height z, its normal length n, its longitude (the map
// column before the turn) and its map row.
struct Place {
    int z, n, longitude, row;
};

Place place(int x, int y) {
    const int radius = state.globe_radius;
    const int d = x * x + y * y;
    const int z = root_over_64(radius * radius - d);
    const int n = root_over_64(z * z + d);
    // The divisor 2x + 1 is odd, never 0.
    const int longitude_at = longitude(wrap16(256 * z) / (2 * x + 1));
    const int row = (99 * y) / (2 * radius) + 50;
    return {z, n, longitude_at, row};
}

// The map cell a place shows at the current turn: the east-west height step
// and the surface value.
struct Cell {
    int step, value;
};

Cell cell_of(const Place& p) {
    const int column = p.longitude + state.rotation_offset;
    return {state.height_map[map_index(column + 1, p.row)] -
                state.height_map[map_index(column, p.row)],
            state.surface_map[map_index(column, p.row)]};
}

// The relief term from the diffuse term f and the height step.
inline int relief_of(int diffuse, int step) {
    int relief = wrap16(diffuse * step) / 40;
    relief = wrap16(relief * bump_gain(diffuse)) / 50;
    return diffuse < 0 ? 0 : relief;
}

inline int shade_of(int diffuse, int relief) {
    const int lit = diffuse + relief;
    return lit < shade_floor ? shade_floor : lit > shade_ceiling ? shade_ceiling : lit;
}

inline int colour_of(int shade, int value) {
    const int colour = (wrap16(shade * value) / 100) / 2 + (value > land_above ? land_colours : 0);
    return checked(colour, 0, 255, "colour");
}

// The light's part, from this frame's light position: the colour of the point
// at offset (x, y) from the centre, with height z and normal length n, showing
// `cell`.
int light_point(int x, int y, int z, int n, const Cell& cell) {
    const int lx = state.light_x - centre_x - x;
    const int ly = state.light_y - centre_y - y;
    const int lz = state.light_z - (centre_z + z);
    const int l = root_over_64(lx * lx + ly * ly + lz * lz);
    const int divisor = checked(wrap16(l * n) / 90, 1, 32767, "diffuse divisor");
    const int diffuse = wrap16(lx * x + ly * y + lz * z) / divisor;
    return colour_of(shade_of(diffuse, relief_of(diffuse, cell.step)), cell.value);
}

// ---- The frame: the place of each point of the globe is kept while the
// radius stays, its map cell while the turn stays; the light's part is worked
// out every frame, point by point, 16 points at a time, or 4 in float lanes.

// The points for the current radius and turn: places rebuilt when the radius
// changes, cells when the radius or the turn changes. Padding points sit at
// the centre and show value 0, which gives colour 0.
void place_points() {
    Points& p = state.points;
    const int radius = state.globe_radius;
    if (p.radius != radius) {
        for (int y = -radius + 1; y <= radius - 1; ++y) {
            const int j = y + radius - 1, w = state.rows.half_width[j];
            for (int i = 0; i < row_stride; ++i) {
                const int k = j * row_stride + i, x = i - w;
                const Place at = x <= w ? place(x, y) : place(0, 0);
                p.x[k] = static_cast<std::int16_t>(x <= w ? x : 0);
                p.z[k] = static_cast<std::int16_t>(at.z);
                p.n[k] = static_cast<std::int16_t>(at.n);
                p.longitude[k] = static_cast<std::int16_t>(at.longitude);
                p.row[k] = static_cast<std::int16_t>(at.row);
            }
        }
        p.radius = static_cast<std::int16_t>(radius);
        p.rotation = 0;
    }
    if (p.rotation != state.rotation_offset) {
        for (int j = 0; j < 2 * radius - 1; ++j)
            for (int i = 0; i < row_stride; ++i) {
                const int k = j * row_stride + i;
                const bool inside = i <= 2 * state.rows.half_width[j];
                const Cell cell = cell_of(Place{0, 0, p.longitude[k], p.row[k]});
                p.step[k] = static_cast<std::int16_t>(inside ? cell.step : 0);
                p.value[k] = static_cast<std::int16_t>(inside ? cell.value : 0);
            }
        p.rotation = state.rotation_offset;
    }
}

// The plain colours of `count` points of one row from point k, into `out`.
int colour_row(std::uint8_t* out, int k, int y, int count) {
    const Points& p = state.points;
    for (int i = k; i < k + count; ++i)
        *out++ = static_cast<std::uint8_t>(
            light_point(p.x[i], y, p.z[i], p.n[i], Cell{p.step[i], p.value[i]}));
    return count;
}

// The globe's rows at the current radius.
const Rows& measured_rows() {
    const int radius = state.globe_radius;
    Rows& rows = state.rows;
    if (rows.radius != radius) {
        for (int y = -radius + 1; y <= radius - 1; ++y) {
            int w = 0;
            while ((w + 1) * (w + 1) + y * y < radius * radius) ++w;
            rows.half_width[y + radius - 1] = static_cast<std::int16_t>(w);
        }
        rows.radius = static_cast<std::int16_t>(radius);
    }
    return rows;
}

// The 160x100 image straight into the screen: the rows measured for the
// radius and their points placed; rows outside the globe and the ends of each globe
// row cleared, its points coloured by colour_row (k: the row's first point in
// Points), which returns how many bytes it wrote.
template <int (*colour_row)(std::uint8_t* out, int k, int y, int count)>
inline void draw_rows() {
    const int radius = state.globe_radius;
    const Rows& rows = measured_rows();
    place_points();
    for (int r = 0; r < image_height; ++r) {
        std::uint8_t* out = frame_buffer + r * screen_width;
        const int y = r - centre_y;
        if (y <= -radius || y >= radius) {
            std::memset(out, 0, image_width);
            continue;
        }
        const int j = y + radius - 1, w = rows.half_width[j];
        const int first = centre_x - w;
        std::memset(out, 0, first);
        const int drawn = colour_row(out + first, j * row_stride, y, 2 * w + 1);
        std::memset(out + first + drawn, 0, image_width - first - drawn);
    }
}

void draw_plain() { draw_rows<colour_row>(); }

// The AVX2 frame's light part, 16 points at a time. The table
// look-ups become arithmetic that gives the same numbers:
// - the light distance root_table(i) / 64 is floor(sqrt(i) + 1/128) (root_table
//   rounds 64 sqrt(i), and no integer i lies within rounding of the boundary),
//   so it is k = floor(sqrt(i)) plus 1 when round(64 sqrt(i)) >= 64 (k + 1),
//   that is when 64 (i - (k + 1)^2) + k + 1 > 0;
// - the diffuse term's division by (l n) / 90 is a single-precision division
//   truncated: for 16-bit operands the quotient lies at least 1/|dividend|
//   from the next integer, far more than the float's rounding;
// - the divisions by the constants 90, 40, 50 and 200 are multiplications by
//   a magic number and shifts, checked below over every value they can meet.

// (v * multiplier) >> 16, as the 16-bit "high half" multiplications do.
constexpr int high_half(int v, int multiplier) { return (v * multiplier) >> 16; }

constexpr int by_90_multiplier = 46604, by_90_shift = 22;  // (l n) / 90
constexpr int by_40_multiplier = 26215, by_40_shift = 4;   // relief / 40
constexpr int by_50_multiplier = 20972, by_50_shift = 4;   // relief / 50
constexpr int by_200_multiplier = 41944, by_200_shift = 7;  // (shade v / 100) / 2

// A signed 16-bit value divided by 40 or 50, truncated toward zero.
constexpr int signed_quotient(int v, int multiplier, int shift) {
    return (high_half(v, multiplier) >> shift) - (v >> 15);
}

constexpr bool magic_divisions_hold() {
    for (int v = -32768; v <= 32767; ++v) {
        if (signed_quotient(v, by_40_multiplier, by_40_shift) != v / 40) return false;
        if (signed_quotient(v, by_50_multiplier, by_50_shift) != v / 50) return false;
        if (v < 0) continue;
        if ((v * by_90_multiplier) >> by_90_shift != v / 90) return false;
        if (high_half(v, by_200_multiplier) >> by_200_shift != (v / 100) / 2) return false;
    }
    return true;
}
static_assert(magic_divisions_hold());

#ifdef MODE13_AVX2

// 16 lanes of int32 pairs (lanes 0..7, 8..15) packed back to 16 int16 lanes in order.
__attribute__((target("avx2"))) inline __m256i pack_lanes(__m256i low, __m256i high) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
}

// The light distance root_table(i) / 64 of 8 squared distances.
__attribute__((target("avx2"))) inline __m256i light_distance(__m256i square) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i k = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(square)));
    const __m256i next = _mm256_add_epi32(k, one);
    const __m256i above = _mm256_add_epi32(
        _mm256_slli_epi32(_mm256_sub_epi32(square, _mm256_mullo_epi32(next, next)), 6), next);
    return _mm256_sub_epi32(k, _mm256_cmpgt_epi32(above, _mm256_setzero_si256()));
}

// The diffuse term of 8 points from their dot products, squared light
// distances and normal lengths.
__attribute__((target("avx2"))) inline __m256i diffuse_term(__m256i dot, __m256i square,
                                                            __m256i n) {
    const __m256i l = light_distance(square);
    const __m256i divisor = _mm256_srli_epi32(
        _mm256_mullo_epi32(_mm256_mullo_epi32(l, n), _mm256_set1_epi32(by_90_multiplier)),
        by_90_shift);
    return _mm256_cvttps_epi32(
        _mm256_div_ps(_mm256_cvtepi32_ps(dot), _mm256_cvtepi32_ps(divisor)));
}

// bump_gain_table(f) of 8 diffuse terms (held to 0..1000: where f <= 0 the
// shade does not use it, and a lit point's f stays near 90).
__attribute__((target("avx2"))) inline __m256i gain_of(__m256i diffuse) {
    const __m256i index = _mm256_min_epi32(_mm256_max_epi32(diffuse, _mm256_setzero_si256()),
                                           _mm256_set1_epi32(gain_reach));
    return _mm256_i32gather_epi32(state.gain_lanes.data(), index, 4);
}

__attribute__((target("avx2"))) inline __m256i signed_quotient(__m256i v, int multiplier,
                                                               int shift) {
    return _mm256_sub_epi16(
        _mm256_srai_epi16(
            _mm256_mulhi_epi16(v, _mm256_set1_epi16(static_cast<short>(multiplier))), shift),
        _mm256_srai_epi16(v, 15));
}

// The colours of 16 points from their shades and surface values, as bytes.
__attribute__((target("avx2"))) inline __m128i colour_bytes(__m256i shade, __m256i value) {
    const __m256i by_200 = _mm256_set1_epi16(static_cast<short>(by_200_multiplier));
    const __m256i colour = _mm256_add_epi16(
        _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(shade, value), by_200),
                          by_200_shift),
        _mm256_and_si256(_mm256_cmpgt_epi16(value, _mm256_set1_epi16(land_above)),
                         _mm256_set1_epi16(land_colours)));
    return _mm_packus_epi16(_mm256_castsi256_si128(colour), _mm256_extracti128_si256(colour, 1));
}

// The colours of 16 points from index k, the light offset (dx, dy, dz) from
// the centre and the row's y.
__attribute__((target("avx2"))) inline __m128i colours(const Points& p, int k, __m256i dx,
                                                       __m256i ly, __m256i y, __m256i dz) {
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(&p.x[k]));
    const __m256i z = _mm256_load_si256(reinterpret_cast<const __m256i*>(&p.z[k]));
    const __m256i n = _mm256_load_si256(reinterpret_cast<const __m256i*>(&p.n[k]));
    const __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i*>(&p.step[k]));
    const __m256i value = _mm256_load_si256(reinterpret_cast<const __m256i*>(&p.value[k]));
    // The light vector, its squared length and its dot product with the normal,
    // in 16-bit arithmetic.
    const __m256i lx = _mm256_sub_epi16(dx, x);
    const __m256i lz = _mm256_sub_epi16(dz, z);
    const __m256i square = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(lx, lx), _mm256_mullo_epi16(ly, ly)),
        _mm256_mullo_epi16(lz, lz));
    const __m256i dot = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(lx, x), _mm256_mullo_epi16(ly, y)),
        _mm256_mullo_epi16(lz, z));
    // Facing away from the light everywhere (dot <= 0, so diffuse <= 0): the
    // floor shade, without the light distance and the divisions. Across a
    // frame this is about half of the globe.
    if (_mm256_testz_si256(_mm256_cmpgt_epi16(dot, _mm256_setzero_si256()), _mm256_set1_epi16(-1)))
        return colour_bytes(_mm256_set1_epi16(shade_floor), value);
    // The diffuse term and its gain, 8 lanes at a time in 32 bits.
    const __m128i square_low = _mm256_castsi256_si128(square);
    const __m128i square_high = _mm256_extracti128_si256(square, 1);
    const __m256i f_low = diffuse_term(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(dot)),
                                       _mm256_cvtepu16_epi32(square_low),
                                       _mm256_cvtepi16_epi32(_mm256_castsi256_si128(n)));
    const __m256i f_high = diffuse_term(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(dot, 1)),
                                        _mm256_cvtepu16_epi32(square_high),
                                        _mm256_cvtepi16_epi32(_mm256_extracti128_si256(n, 1)));
    const __m256i f = pack_lanes(f_low, f_high);
    const __m256i gain = pack_lanes(gain_of(f_low), gain_of(f_high));
    // Relief, shade (the floor where f <= 0) and colour.
    const __m256i relief = signed_quotient(
        _mm256_mullo_epi16(signed_quotient(_mm256_mullo_epi16(f, step), by_40_multiplier,
                                           by_40_shift),
                           gain),
        by_50_multiplier, by_50_shift);
    const __m256i floor = _mm256_set1_epi16(shade_floor);
    const __m256i lit = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(f, relief), floor),
                                         _mm256_set1_epi16(shade_ceiling));
    const __m256i shade =
        _mm256_blendv_epi8(floor, lit, _mm256_cmpgt_epi16(f, _mm256_setzero_si256()));
    return colour_bytes(shade, value);
}

// The colours of `count` points of one row from point k, 16 at a time into
// `out`: the count rounded up to whole blocks (padding points give 0).
__attribute__((target("avx2"))) int colour_row_avx2(std::uint8_t* out, int k, int y, int count) {
    const Points& p = state.points;
    const __m256i dx = _mm256_set1_epi16(wrap16(state.light_x - centre_x));
    const __m256i dz = _mm256_set1_epi16(wrap16(state.light_z - centre_z));
    const __m256i ly = _mm256_set1_epi16(wrap16(state.light_y - centre_y - y));
    const __m256i row_y = _mm256_set1_epi16(wrap16(y));
    const int blocks = (count + block - 1) / block;
    for (int b = 0; b < blocks; ++b)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b * block),
                         colours(p, k + b * block, dx, ly, row_y, dz));
    return blocks * block;
}

__attribute__((target("avx2"))) void draw_avx2() { draw_rows<colour_row_avx2>(); }

#endif

// ---- The four-lane frame (the browser's, where the vectors are 128 bits):
// the same numbers in float lanes, where every value is a whole number small
// enough to be exact, 4 points at a time.
// - A group of points that all face away from the light (dot product <= 0,
//   so diffuse <= 0 and shade 27) takes the colours kept for it while the turn
//   stays.
// - The light distance is root_table(i) / 64 worked out as in the AVX2 frame.
// - The divisions by 90, 40, 50 and 200 are multiplications by the float just
//   above the reciprocal, truncated: checked below over every value they can
//   meet; the diffuse term's division is a float division truncated, as in
//   the AVX2 frame.

constexpr float by_90 = 0x1.6c16c2p-7f, by_40 = 0x1.99999ap-6f, by_50 = 0x1.47ae16p-6f, by_200 = 0x1.47ae16p-8f;

constexpr bool reciprocals_hold() {
    for (int v = 0; v <= 32767; ++v) {
        const float f = static_cast<float>(v);
        if (static_cast<int>(f * by_90) != v / 90 || static_cast<int>(f * by_40) != v / 40 ||
            static_cast<int>(f * by_50) != v / 50 || static_cast<int>(f * by_200) != v / 200)
            return false;
    }
    return true;  // and for negative values, as a float product's size does not depend on its sign
}
static_assert(reciprocals_hold());

// The lane points for the current radius and turn, as place_points keeps
// its points.
void place_lane_points() {
    LanePoints& p = state.lane_points;
    const int radius = state.globe_radius;
    if (p.radius != radius) {
        int k = 0;
        for (int y = -radius + 1; y <= radius - 1; ++y) {
            const int w = state.rows.half_width[y + radius - 1];
            p.first[y + radius - 1] = static_cast<std::int16_t>(k);
            for (int x = -w; x <= w; ++x, ++k) {
                const Place at = place(x, y);
                p.x[k] = static_cast<float>(x);
                p.y[k] = static_cast<float>(y);
                p.z[k] = static_cast<float>(at.z);
                p.n[k] = static_cast<float>(at.n);
                p.longitude[k] = static_cast<std::int16_t>(at.longitude);
                p.row[k] = static_cast<std::int16_t>(at.row);
            }
        }
        // Padding: copies of the last point, coloured and not shown.
        for (; k % lane_count != 0; ++k) {
            for (auto* a : {&p.x, &p.y, &p.z, &p.n}) (*a)[k] = (*a)[k - 1];
            p.longitude[k] = p.longitude[k - 1];
            p.row[k] = p.row[k - 1];
        }
        p.count = k;
        p.radius = static_cast<std::int16_t>(radius);
        p.rotation = 0;
    }
    if (p.rotation != state.rotation_offset) {
        for (int k = 0; k < p.count; ++k) {
            const Cell cell = cell_of(Place{0, 0, p.longitude[k], p.row[k]});
            p.step[k] = static_cast<float>(cell.step);
            p.value[k] = static_cast<float>(cell.value);
            p.land[k] = cell.value > land_above ? land_colours : 0;
            p.unlit[k] = static_cast<std::uint8_t>(colour_of(shade_floor, cell.value));
        }
        p.rotation = state.rotation_offset;
    }
}

// The colours of all lane points for this frame's light, into p.colours.
void light_lane_points() {
    using namespace lanes;
    LanePoints& p = state.lane_points;
    place_lane_points();
    const V dx = f32(static_cast<float>(state.light_x - centre_x));
    const V dy = f32(static_cast<float>(state.light_y - centre_y));
    const V dz = f32(static_cast<float>(state.light_z - centre_z));
    const V zero = f32(0), one = f32(1);
    const float* gain = state.gain_floats.data();
    for (int k = 0; k < p.count; k += lane_count) {
        const V x = load(&p.x[k]), y = load(&p.y[k]), z = load(&p.z[k]);
        const V lx = sub(dx, x), ly = sub(dy, y), lz = sub(dz, z);
        const V dot = add(add(mul(lx, x), mul(ly, y)), mul(lz, z));
        if (!any_true(gt(dot, zero))) {
            std::memcpy(&p.colours[colour_margin + k], &p.unlit[k], lane_count);
            continue;
        }
        const V square = add(add(mul(lx, lx), mul(ly, ly)), mul(lz, lz));
        const V root = floor(sqrt(square)), next = add(root, one);
        const V above = add(mul(sub(square, mul(next, next)), f32(64)), next);
        const V l = add(root, bit_and(gt(above, zero), one));
        const V divisor = trunc(mul(mul(l, load(&p.n[k])), f32(by_90)));
        const V f = trunc(div(dot, divisor));
        // bump_gain_table(f), f held to 0..1000 as in gain_of.
        const V index = i32_min(i32_max(whole_to_i32(f), i32(0)), i32(gain_reach));
        const V g = f32(gain[i32_lane(index, 0)], gain[i32_lane(index, 1)], gain[i32_lane(index, 2)],
                        gain[i32_lane(index, 3)]);
        const V relief = trunc(mul(mul(trunc(mul(mul(f, load(&p.step[k])), f32(by_40))), g), f32(by_50)));
        const V lit = bit_and(gt(f, zero), add(f, relief));  // 0 where f <= 0: the floor
        const V shade = pmin(pmax(lit, f32(shade_floor)), f32(shade_ceiling));
        const V colour = add(trunc(mul(mul(shade, load(&p.value[k])), f32(by_200))), load(&p.land[k]));
        store_bytes(&p.colours[colour_margin + k], whole_to_i32(colour));
    }
}

// The image as draw_rows lays it out, 16 bytes at a time: each byte of a
// globe row is its point's colour inside the row's points and 0 outside
// (byte calls cost more than these stores in the browser).
void draw_lanes() {
    using namespace lanes;
    const Rows& rows = measured_rows();
    light_lane_points();
    const LanePoints& p = state.lane_points;
    const int radius = state.globe_radius;
    for (int r = 0; r < image_height; ++r) {
        std::uint8_t* out = frame_buffer + r * screen_width;
        const int y = r - centre_y;
        if (y <= -radius || y >= radius) {
            for (int x = 0; x < image_width; x += 16) store(out + x, i32(0));
            continue;
        }
        const int j = y + radius - 1, w = rows.half_width[j], first = centre_x - w;
        const std::uint8_t* row = &p.colours[colour_margin + p.first[j] - first];  // byte x at row[x]
        for (int x = 0; x < image_width; x += 16) store(out + x, u8_window(load(row + x), first - x, 2 * w + 1));
    }
}

}  // namespace

void start_up() {
    reset_state(state);
    enter_graphics_mode();
    write_palette();
    read_maps();
    fill_tables();
    // globe_radius 20, rotation_offset 1, last_key empty, light_angle 0: the
    // state's initial values.
    for (const ScreenText& t : screen_texts) print_at(t.row, t.column, t.colour, t.text);
}

void frame() {
#ifdef MODE13_WASM_LANES
    frame(Path::lanes);
#else
    frame(available(Path::avx2) ? Path::avx2 : Path::plain);
#endif
}

void frame(Path path) {
    state.last_key = poll_key();
    apply_key(state.last_key);
    move_light();
    draw(path);
}

bool available(Path path) { return path != Path::avx2 || has_avx2(); }

void draw(Path path) {
#ifdef MODE13_AVX2
    if (path == Path::avx2 && available(path)) return draw_avx2();
#endif
    if (path == Path::lanes) return draw_lanes();
    draw_plain();
}

int shade_pixel(int x, int y) {
    const Place p = place(x, y);
    return light_point(x, y, p.z, p.n, cell_of(p));
}

std::span<const std::int16_t> root_table() { return state.root_table; }
std::span<const std::int16_t> longitude_table() { return state.longitude_table; }
std::span<const std::int16_t> bump_gain_table() { return state.bump_gain_table; }
std::span<const std::int16_t> surface_map() { return state.surface_map; }
std::span<const std::int16_t> height_map() { return state.height_map; }

}  // namespace globe_bump

void run_globe_bump() {
    globe_bump::start_up();
    while (!globe_bump::quit_requested()) globe_bump::frame();
    end_program();
}
