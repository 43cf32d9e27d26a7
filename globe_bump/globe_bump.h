// globe_bump: a small globe made from two raw maps, lit by a light that
// circles it, with a relief taken from the maps. "+" and "-" change its size,
// "4" and "6" turn it, Q ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The sanitizer build checks every table and map index and every colour.
#ifdef GLOBE_BUMP_CHECK_INDEXES
#define GLOBE_BUMP_CHECK(condition, what) \
    ((condition) ? void(0) : globe_bump::range_fault(what, __FILE__, __LINE__))
#else
#define GLOBE_BUMP_CHECK(condition, what) void(0)
#endif

namespace globe_bump {

[[noreturn]] void range_fault(const char* what, const char* file, int line);

constexpr int map_width = 200;
constexpr int map_height = 100;
constexpr int image_width = 160;
constexpr int image_height = 100;

constexpr int root_last = 30000;        // root_table: 0..30000
constexpr int longitude_reach = 16000;  // longitude_table: -16000..16000
constexpr int gain_reach = 1000;        // bump_gain_table: -1000..1000

constexpr int min_radius = 10, max_radius = 40;
constexpr int min_rotation = 1, max_rotation = 98;

// The globe's centre in the image and its depth.
constexpr int centre_x = 80, centre_y = 50, centre_z = 100;

// A point of the globe as far as it depends on the radius alone: its
// globe_image element, its offset from the centre, its height z, its normal
// length n, its longitude (map column before the turn) and its map row.
// With the turn: its height step and surface value.
struct Point {
    std::int16_t image_index, x, y, z, n, longitude, row, step, value;
};
// The largest divisor (l * n) / 90 of the diffuse term: l * n stays below 2^15.
constexpr int max_diffuse_divisor = 32767 / 90;
constexpr int reciprocal_shift = 31;
// Heights are 0..131, so height steps -131..131.
constexpr int max_height = 131;
constexpr int step_count = 2 * max_height + 1;
// The shade is a percentage 27..100; shade_table covers diffuse terms 0..127.
constexpr int shade_floor = 27, shade_ceiling = 100;
constexpr int max_table_diffuse = 127;
// root_table(30000) / 64: the longest light distance.
constexpr int max_light_distance = 11085 / 64;
constexpr int max_points = (2 * max_radius + 1) * (2 * max_radius + 1);

struct State {
    // Maps and the image are indexed (column, row), column fastest.
    std::array<std::int16_t, map_width * map_height> surface_map{};
    std::array<std::int16_t, map_width * map_height> height_map{};
    std::array<std::int16_t, image_width * image_height> globe_image{};
    std::array<std::int16_t, root_last + 1> root_table{};
    // Element i + 16000 holds longitude_table(i); element i + 1000 holds
    // bump_gain_table(i).
    std::array<std::int16_t, 2 * longitude_reach + 1> longitude_storage{};
    std::array<std::int16_t, 2 * gain_reach + 1> bump_gain_storage{};
    // reciprocal_table[d] = floor(2^31 / d) + 1, for the diffuse term's division.
    std::array<std::uint32_t, max_diffuse_divisor + 1> reciprocal_table{};
    // shade_table[f * 263 + s + 131]: the shade of diffuse term f >= 0 with
    // height step s; colour_table[(shade - 27) * 256 + v]: the colour.
    std::array<std::uint8_t, (max_table_diffuse + 1) * step_count> shade_table{};
    std::array<std::uint8_t, (shade_ceiling - shade_floor + 1) * 256> colour_table{};

    std::int16_t globe_radius = 20;
    std::int16_t rotation_offset = 1;
    float light_angle = 0;
    std::string last_key;

    // The light position of the current frame.
    std::int16_t light_x = 0, light_y = 0, light_z = 0;

    // The points of the globe at radius points_radius (0: none yet), one
    // array per field of Point, their steps and values at the turn
    // points_rotation; per frame, each point's squared light distance and the
    // dot product of its normal with the light vector.
    template <typename T>
    using PerPoint = std::array<T, max_points>;
    PerPoint<std::int16_t> point_index{}, point_x{}, point_y{}, point_z{}, point_n{};
    PerPoint<std::int16_t> point_longitude{}, point_row{}, point_step{}, point_value{};
    PerPoint<std::int16_t> light_square{}, light_dot{};
    int point_count = 0;
    std::int16_t points_radius = 0;
    std::int16_t points_rotation = 0;
    // diffuse_reciprocal[l * 41 + n] = reciprocal_table[(l * n) / 90], for
    // light distances l 0..173 and normal lengths n 0..40.
    std::array<std::uint32_t, (max_light_distance + 1) * (max_radius + 1)> diffuse_reciprocal{};
    // root_table(i) / 64 as bytes, for the light distance.
    std::array<std::uint8_t, root_last + 1> root_over_64_table{};

    std::int16_t& surface(int column, int row) {
        check_map(column, row);
        return surface_map[row * map_width + column];
    }
    std::int16_t& height(int column, int row) {
        check_map(column, row);
        return height_map[row * map_width + column];
    }
    std::int16_t& image(int column, int row) {
        GLOBE_BUMP_CHECK(column >= 0 && column < image_width && row >= 0 && row < image_height,
                         "globe_image index");
        return globe_image[row * image_width + column];
    }
    std::int16_t& root(int i) {
        GLOBE_BUMP_CHECK(i >= 0 && i <= root_last, "root_table index");
        return root_table[i];
    }
    std::int16_t& longitude(int i) {
        GLOBE_BUMP_CHECK(i >= -longitude_reach && i <= longitude_reach, "longitude_table index");
        return longitude_storage[i + longitude_reach];
    }
    std::int16_t& bump_gain(int i) {
        GLOBE_BUMP_CHECK(i >= -gain_reach && i <= gain_reach, "bump_gain_table index");
        return bump_gain_storage[i + gain_reach];
    }

private:
    static void check_map([[maybe_unused]] int column, [[maybe_unused]] int row) {
        GLOBE_BUMP_CHECK(column >= 0 && column < map_width && row >= 0 && row < map_height,
                         "map index");
    }
};

extern State state;

// The screen texts, code page 437 bytes.
struct ScreenText {
    int row, column, colour;
    const char* text;
};
extern const std::array<ScreenText, 5> screen_texts;

// Everything before the first frame: mode, palette, maps, tables, texts and
// the control state.
void start_up();
void write_palette();
void read_maps();
void fill_tables();

// The quit test on the key of the previous pass.
bool quit_requested();
// One pass of the frame loop: one key, the light step, the globe, the copy.
void frame();
void apply_key(const std::string& key);
void move_light();  // light_angle one step on, light_x/y/z from it
void shade_globe();  // globe_image for the current radius and light
void show();         // globe_image into the top-left 160x100 pixels

// One pixel at offset (x, y) from the centre, with every value on the way.
struct Pixel {
    int d, z, lx, ly, lz, n, l, column, row, step, value, diffuse, relief, shade, colour;
};
Pixel shade_pixel(int x, int y);
// The truncating division of the diffuse term, as the pixel loop does it.
int diffuse_quotient(int dividend, int divisor);

}  // namespace globe_bump

void run_globe_bump();
