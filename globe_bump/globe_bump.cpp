// globe_bump: every pixel of the globe is shaded with 16-bit integer
// arithmetic from tables built at start-up (square roots, longitudes, relief
// gain); floating point per frame is only the light position.
#include "globe_bump.h"
#include "globe_bump_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display.h"
#include "host_services.h"
#include "lanes.h"
#include "numbers.h"

namespace globe_bump {

namespace {

constexpr int map_width = 200, map_height = 100;
constexpr int min_radius = 10;
constexpr int min_rotation = 1, max_rotation = 98;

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

// The globe's rows at one radius: row j (y = j - radius + 1) has the points
// x = -half_width[j] .. half_width[j]. Every drawing path reads them.
struct Rows {
    std::int16_t radius = 0;  // 0: none yet
    std::array<std::int16_t, max_rows> half_width{};
};

// The plain frame's points of the globe, row by row: a row holds at most
// 2 * 40 - 1 points and starts at a multiple of 80.
constexpr int row_stride = 80;
constexpr int max_points = max_rows * row_stride;

// The points of the globe at one radius (x from -w to w in each row, then
// padding), and the map cell each shows at one turn.
struct Points {
    std::int16_t radius = 0;    // 0: none yet
    std::int16_t rotation = 0;  // the turn of step and value
    alignas(32) std::array<std::int16_t, max_points> x{}, z{}, n{}, step{}, value{};
    std::array<std::int16_t, max_points> longitude{}, row{};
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

    // bump_gain_table(0..1000) as floats for the fast kernel, and the
    // frame's points: the plain frame's and the kernel's.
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
    for (int i = 0; i <= gain_reach; ++i) state.gain_floats[i] = static_cast<float>(bump_gain(i));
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
// out every frame, point by point, or a vector of points at a time
// (globe_bump_fast.cpp).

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
// row cleared, its points coloured by colour_row(out, k, y, count) (k: the
// row's first point in Points), which returns how many bytes it wrote.
template <class ColourRow>
inline void draw_rows(ColourRow colour_row) {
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

void draw_plain() { draw_rows(colour_row); }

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
        for (; k % most_lanes != 0; ++k) {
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

void draw_lanes(Path path) {
    const Rows& rows = measured_rows();
    place_lane_points();
    draw_lanes(path, state.lane_points,
               {static_cast<float>(state.light_x - centre_x), static_cast<float>(state.light_y - centre_y),
                static_cast<float>(state.light_z - centre_z), state.gain_floats.data(), rows.half_width.data(),
                state.globe_radius});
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

void frame() { frame(lanes::fastest<Path>()); }

void frame(Path path) {
    state.last_key = poll_key();
    apply_key(state.last_key);
    move_light();
    draw(path);
}

bool available(Path path) { return lanes::available(path); }

void draw(Path path) {
    if (path == Path::plain) return draw_plain();
    draw_lanes(path);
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
