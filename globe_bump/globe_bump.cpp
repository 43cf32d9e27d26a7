// globe_bump: every pixel of the globe is shaded with 16-bit integer
// arithmetic from tables built at start-up (square roots, longitudes, relief
// gain); floating point per frame is only the light position.
#include "globe_bump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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
constexpr int shade_floor = 27, shade_ceiling = 100;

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

// The shading of one pixel; with `record`, every value on the way goes to *out.
template <bool record>
inline int shade(int x, int y, int row, Pixel* out) {
    State& s = state;
    const int radius = s.globe_radius;
    const int d = x * x + y * y;
    const int z = s.root(w16(radius * radius - d)) / 64;
    const int lx = s.light_x - centre_x - x;
    const int ly = s.light_y - centre_y - y;
    const int lz = s.light_z - (centre_z + z);
    const int n = s.root(w16(z * z + d)) / 64;
    const int l = s.root(w16(lx * lx + ly * ly + lz * lz)) / 64;
    const int column = s.longitude(w16(256 * z) / (2 * x + 1)) + s.rotation_offset;
    const int step = s.height(column + 1, row) - s.height(column, row);
    const int value = s.surface(column, row);
    const int divisor = w16(l * n) / 90;
    GLOBE_BUMP_CHECK(divisor != 0, "diffuse divisor");
    const int diffuse = w16(lx * x + ly * y + lz * z) / divisor;
    int relief = w16(diffuse * step) / 40;
    relief = w16(relief * s.bump_gain(diffuse)) / 50;
    if (diffuse < 0) relief = 0;
    int lit = diffuse + relief;
    if (lit < shade_floor) lit = shade_floor;
    if (lit > shade_ceiling) lit = shade_ceiling;
    int colour = (w16(lit * value) / 100) / 2;
    if (value > land_above) colour += land_colours;
    GLOBE_BUMP_CHECK(colour >= 0 && colour <= 255, "colour");
    if constexpr (record)
        *out = Pixel{d, z, lx, ly, lz, n, l, column, row, step, value, diffuse, relief, lit, colour};
    return colour;
}

int map_row(int y) { return (99 * y) / (2 * state.globe_radius) + 50; }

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
}

void start_up() {
    // Field by field: the tables are too large for a temporary State.
    state.surface_map.fill(0);
    state.height_map.fill(0);
    state.globe_image.fill(0);
    state.root_table.fill(0);
    state.longitude_storage.fill(0);
    state.bump_gain_storage.fill(0);
    state.light_x = state.light_y = state.light_z = 0;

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
    state.globe_image.fill(0);
    const int radius = state.globe_radius;
    for (int y = -radius; y <= radius; ++y) {
        const int row = map_row(y);
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y < radius * radius)
                state.image(centre_x + x, centre_y + y) =
                    static_cast<std::int16_t>(shade<false>(x, y, row, nullptr));
    }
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

Pixel shade_pixel(int x, int y) {
    Pixel p{};
    shade<true>(x, y, map_row(y), &p);
    return p;
}

}  // namespace globe_bump

void run_globe_bump() {
    globe_bump::start_up();
    while (!globe_bump::quit_requested()) globe_bump::frame();
    end_program();
}
