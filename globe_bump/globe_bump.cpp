// globe_bump: every pixel of the globe is shaded with 16-bit integer
// arithmetic from tables built at start-up (square roots, longitudes, relief
// gain); floating point per frame is only the light position.
#include "globe_bump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "display.h"
#include "host_services.h"

namespace globe_bump {

namespace {

// Single-precision constants, used in double expressions.
constexpr double green_divisor = 1.7f;
constexpr double blue_factor = 0.6f;
constexpr double light_step = 0.02f;
constexpr double longitude_factor = 31.830996f;  // 100 / 3.141592 as a float

constexpr int map_bytes = map_width * map_height;
constexpr int land_above = 165;  // surface values above this are land
constexpr int land_colours = 128;

int rounded(double v) { return static_cast<int>(std::nearbyint(v)); }

void palette_entry(int red, int green, int blue) {
    dac_write(red);
    dac_write(green);
    dac_write(blue);
}

// Fills (column, row) from each byte of `name` in file order: a record is one
// row, its first byte column 199.
template <typename Store>
void read_map(const char* name, Store store) {
    open_data_file(name);
    for (int k = 0; k < map_bytes; ++k)
        store(map_width - 1 - k % map_width, k / map_width, read_byte_at(k + 1));
    close_data_file();
}

// 16-bit arithmetic: a sum or product wraps to its low 16 bits, as stored.
inline int w16(int v) { return static_cast<std::int16_t>(v); }

// root_table(i) ÷ 64; the table holds no negative value, so this is a shift.
inline int root_over_64(int i) { return static_cast<std::uint16_t>(state.root(w16(i))) >> 6; }

// Truncating division of a 16-bit value by a divisor 1..max_diffuse_divisor
// through the reciprocal table: the quotient of the division itself, without
// a divide instruction in the pixel loop.
inline int divide(int dividend, int divisor) {
    GLOBE_BUMP_CHECK(divisor >= 1 && divisor <= max_diffuse_divisor, "diffuse divisor");
    const std::uint64_t magnitude = static_cast<std::uint64_t>(dividend < 0 ? -dividend : dividend);
    const int quotient =
        static_cast<int>((magnitude * state.reciprocal_table[divisor]) >> reciprocal_shift);
    return dividend < 0 ? -quotient : quotient;
}

// The relief term from the diffuse term and the height step.
inline int relief_of(int diffuse, int step) {
    int relief = w16(diffuse * step) / 40;
    relief = w16(relief * state.bump_gain(diffuse)) / 50;
    return diffuse < 0 ? 0 : relief;
}

inline int shade_of(int diffuse, int relief) {
    const int lit = diffuse + relief;
    return lit < shade_floor ? shade_floor : lit > shade_ceiling ? shade_ceiling : lit;
}

inline int colour_of(int shade, int value) {
    const int colour = (w16(shade * value) / 100) / 2 + (value > land_above ? land_colours : 0);
    GLOBE_BUMP_CHECK(colour >= 0 && colour <= 255, "colour");
    return colour;
}

// The part of a pixel's shading that depends only on its place and the
// radius: d, z, n, the longitude and the map row.
template <bool record>
inline Point place(int x, int y, Pixel* out) {
    const int radius = state.globe_radius;
    const int d = x * x + y * y;
    const int z = root_over_64(radius * radius - d);
    const int n = root_over_64(z * z + d);
    const int longitude = state.longitude(w16(256 * z) / (2 * x + 1));
    const int row = (99 * y) / (2 * radius) + 50;
    if constexpr (record) {
        out->d = d;
        out->z = z;
        out->n = n;
        out->row = row;
    }
    Point p{};
    p.image_index = static_cast<std::int16_t>((centre_y + y) * image_width + centre_x + x);
    p.x = static_cast<std::int16_t>(x);
    p.y = static_cast<std::int16_t>(y);
    p.z = static_cast<std::int16_t>(z);
    p.n = static_cast<std::int16_t>(n);
    p.longitude = static_cast<std::int16_t>(longitude);
    p.row = static_cast<std::int16_t>(row);
    return p;
}

// The rest of the shading, step by step, from the light's offset from the
// centre (light_x - 80, light_y - 50, light_z - 100): the colour of the point.
template <bool record>
inline int light(const Point& p, int light_dx, int light_dy, int light_dz, Pixel* out) {
    const int x = p.x, y = p.y, z = p.z, n = p.n;
    const int lx = light_dx - x;
    const int ly = light_dy - y;
    const int lz = light_dz - z;
    const int l = root_over_64(lx * lx + ly * ly + lz * lz);
    const int column = p.longitude + state.rotation_offset;
    const int step = state.height(column + 1, p.row) - state.height(column, p.row);
    const int value = state.surface(column, p.row);
    const int diffuse = divide(w16(lx * x + ly * y + lz * z), w16(l * n) / 90);
    const int relief = relief_of(diffuse, step);
    const int shade = shade_of(diffuse, relief);
    const int colour = colour_of(shade, value);
    if constexpr (record) {
        out->lx = lx;
        out->ly = ly;
        out->lz = lz;
        out->l = l;
        out->column = column;
        out->step = step;
        out->value = value;
        out->diffuse = diffuse;
        out->relief = relief;
        out->shade = shade;
        out->colour = colour;
    }
    return colour;
}

// The points of the globe for the current radius, in drawing order (y, then
// x, from -R), rebuilt when the radius changes; their height steps and
// surface values, when the radius or the turn changes.
void place_points() {
    State& s = state;
    const int radius = s.globe_radius;
    if (s.points_radius != radius) {
        int count = 0;
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                if (x * x + y * y < radius * radius) {
                    const Point p = place<false>(x, y, nullptr);
                    s.point_index[count] = p.image_index;
                    s.point_x[count] = p.x;
                    s.point_y[count] = p.y;
                    s.point_z[count] = p.z;
                    s.point_n[count] = p.n;
                    s.point_longitude[count] = p.longitude;
                    s.point_row[count] = p.row;
                    ++count;
                }
        s.point_count = count;
        s.points_radius = static_cast<std::int16_t>(radius);
        s.points_rotation = 0;
    }
    if (s.points_rotation != s.rotation_offset) {
        for (int k = 0; k < s.point_count; ++k) {
            const int column = s.point_longitude[k] + s.rotation_offset, row = s.point_row[k];
            s.point_step[k] =
                static_cast<std::int16_t>(s.height(column + 1, row) - s.height(column, row));
            s.point_value[k] = s.surface(column, row);
        }
        s.points_rotation = s.rotation_offset;
    }
}

// Every point's squared light distance and dot product, in 16-bit
// arithmetic (so the compiler can do eight points at a time).
void light_vectors(int light_dx, int light_dy, int light_dz) {
    State& s = state;
    const auto dx = static_cast<std::int16_t>(light_dx);
    const auto dy = static_cast<std::int16_t>(light_dy);
    const auto dz = static_cast<std::int16_t>(light_dz);
    const std::int16_t* px = s.point_x.data();
    const std::int16_t* py = s.point_y.data();
    const std::int16_t* pz = s.point_z.data();
    std::int16_t* square = s.light_square.data();
    std::int16_t* dot = s.light_dot.data();
    const int count = s.point_count;
    for (int k = 0; k < count; ++k) {
        const std::int16_t x = px[k], y = py[k], z = pz[k];
        const auto lx = static_cast<std::int16_t>(dx - x);
        const auto ly = static_cast<std::int16_t>(dy - y);
        const auto lz = static_cast<std::int16_t>(dz - z);
        square[k] = static_cast<std::int16_t>(lx * lx + ly * ly + lz * lz);
        dot[k] = static_cast<std::int16_t>(lx * x + ly * y + lz * z);
    }
}

// The colour of point k from its light vectors: the same steps as light(),
// with the divisor's reciprocal, the shade and the colour looked up.
inline int light_point(int k) {
    const State& s = state;
    const int square = s.light_square[k];
    GLOBE_BUMP_CHECK(square >= 0 && square <= root_last, "root_table index");
    const int l = s.root_over_64_table[square];
    const int dot = s.light_dot[k];
    const std::uint64_t magnitude = static_cast<std::uint64_t>(dot < 0 ? -dot : dot);
    const std::uint32_t reciprocal = s.diffuse_reciprocal[l * (max_radius + 1) + s.point_n[k]];
    GLOBE_BUMP_CHECK(reciprocal != 0, "diffuse divisor");
    const int quotient = static_cast<int>((magnitude * reciprocal) >> reciprocal_shift);
    const int step = s.point_step[k];
    GLOBE_BUMP_CHECK(step >= -max_height && step <= max_height, "height step");
    // Turned away (dot < 0): the diffuse term is at most 0 and the relief 0, so
    // the shade is the floor.
    int shade = shade_floor;
    if (dot >= 0)
        shade = quotient <= max_table_diffuse
                    ? s.shade_table[quotient * step_count + step + max_height]
                    : shade_of(quotient, relief_of(quotient, step));
    return s.colour_table[(shade - shade_floor) * 256 + s.point_value[k]];
}

}  // namespace

State state;

const std::array<ScreenText, 5> screen_texts = {{
    {16, 1, 200, "QUIZAS VA MUY RAPIDO. CADA VUELTA DE LA LUZ SON 314 IMAGENES"},
    {18, 1, 50, "QRT-OBA.  QUICK-RELIEF-TRICK WITH ODD BEHAVIOUR ALL-OVER ENGINE"},
    {20, 1, 200, "Q PARA SALIR"},
    {21, 1, 200, "+ - INCREMENTA TAMA\xA5O"},
    {22, 1, 200, "4 6 ROTAR"},
}};

void range_fault(const char* what, const char* file, int line) {
    std::fprintf(stderr, "globe_bump: %s out of range (%s:%d)\n", what, file, line);
    std::abort();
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

void read_maps() {
    read_map("TIERRA.RAW", [](int column, int row, int v) {
        state.surface(column, row) = static_cast<std::int16_t>(v);
        state.height(column, row) = static_cast<std::int16_t>(v / 2);
    });
    read_map("TIERRA2.RAW", [](int column, int row, int w) {
        std::int16_t& h = state.height(column, row);
        h = static_cast<std::int16_t>((30 * h + w) / 31);
    });
}

void fill_tables() {
    for (int i = -gain_reach; i <= gain_reach; ++i)
        state.bump_gain(i) = static_cast<std::int16_t>(rounded(100 * std::cos(i / 20.0)));
    for (int i = -longitude_reach; i <= -1; ++i)
        state.longitude(i) =
            static_cast<std::int16_t>(rounded(std::atan(i / 128.0) * longitude_factor + 100));
    for (int i = 0; i <= longitude_reach; ++i)
        state.longitude(i) =
            static_cast<std::int16_t>(rounded(std::atan(i / 128.0) * longitude_factor));
    for (int i = 0; i <= root_last; ++i)
        state.root(i) = static_cast<std::int16_t>(rounded(64 * std::pow(i, 0.5)));
    // The shade of a lit point from its diffuse term and height step, and the
    // colour from the shade and the surface value.
    for (int f = 0; f <= max_table_diffuse; ++f)
        for (int step = -max_height; step <= max_height; ++step)
            state.shade_table[f * step_count + step + max_height] =
                static_cast<std::uint8_t>(shade_of(f, relief_of(f, step)));
    for (int shade = shade_floor; shade <= shade_ceiling; ++shade)
        for (int value = 0; value <= 255; ++value)
            state.colour_table[(shade - shade_floor) * 256 + value] =
                static_cast<std::uint8_t>(colour_of(shade, value));
    // floor(2^31 / d) + 1: exact quotients for every dividend below 2^31 / d,
    // far above the 16-bit dividends.
    for (int d = 1; d <= max_diffuse_divisor; ++d)
        state.reciprocal_table[d] =
            static_cast<std::uint32_t>((std::uint64_t{1} << reciprocal_shift) / d + 1);
    for (int l = 0; l <= max_light_distance; ++l)
        for (int n = 0; n <= max_radius; ++n)
            state.diffuse_reciprocal[l * (max_radius + 1) + n] =
                state.reciprocal_table[(l * n) / 90];
    for (int i = 0; i <= root_last; ++i)
        state.root_over_64_table[i] = static_cast<std::uint8_t>(state.root(i) / 64);
}

void start_up() {
    // A fresh state, built in place: the tables are too large for a temporary.
    std::destroy_at(&state);
    std::construct_at(&state);

    enter_graphics_mode();
    write_palette();
    read_maps();
    fill_tables();
    state.globe_radius = 20;
    for (const ScreenText& t : screen_texts) print_at(t.row, t.column, t.colour, t.text);
    state.rotation_offset = 1;
    state.last_key.clear();
    state.light_angle = 0.0f;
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

void move_light() {
    state.light_angle = static_cast<float>(state.light_angle + light_step);
    const double angle = state.light_angle;
    state.light_x = static_cast<std::int16_t>(rounded(125 * std::cos(angle) + 80));
    state.light_y = static_cast<std::int16_t>(rounded(30 * std::sin(angle / 3) + 50));
    state.light_z = static_cast<std::int16_t>(rounded(125 * std::sin(angle) + 100));
}

void shade_globe() {
    // Every frame at the same radius writes the same elements, so the image
    // outside them stays 0: it is cleared only when the radius changes.
    if (state.points_radius != state.globe_radius) state.globe_image.fill(0);
    place_points();
    const int light_dx = state.light_x - centre_x;
    const int light_dy = state.light_y - centre_y;
    const int light_dz = state.light_z - centre_z;
    light_vectors(light_dx, light_dy, light_dz);
    for (int k = 0; k < state.point_count; ++k)
        state.globe_image[state.point_index[k]] = static_cast<std::int16_t>(light_point(k));
}

void show() {
    for (int r = 0; r < image_height; ++r) {
        const std::int16_t* source = &state.globe_image[r * image_width];
        std::uint8_t* out = frame_buffer + r * screen_width;
        for (int c = 0; c < image_width; ++c) out[c] = static_cast<std::uint8_t>(source[c]);
    }
}

void frame() {
    state.last_key = poll_key();
    apply_key(state.last_key);
    move_light();
    shade_globe();
    show();
}

int diffuse_quotient(int dividend, int divisor) { return divide(dividend, divisor); }

Pixel shade_pixel(int x, int y) {
    Pixel pixel{};
    const Point p = place<true>(x, y, &pixel);
    light<true>(p, state.light_x - centre_x, state.light_y - centre_y, state.light_z - centre_z,
                &pixel);
    return pixel;
}

}  // namespace globe_bump

void run_globe_bump() {
    globe_bump::start_up();
    while (!globe_bump::quit_requested()) globe_bump::frame();
    end_program();
}
