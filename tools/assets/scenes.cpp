/*
 * Draws the built-in contents of the data files and derives the globe's two maps from an image or
 * from noise. Pictures and textures are painted as floating-point grey levels on a Canvas and
 * turned into bytes at the end; radius maps are painted in pixels and go through radius_bytes.
 * Files that belong together share their geometry through plaque, on_hoop and flute, or use
 * matching row ranges, so a change to one must be carried to its partner. make picks the drawing
 * by layout name, and its caller supplies a finished Planet for the globe files.
 */
#include "scenes.h"

#include <cmath>
#include <string_view>

#include "art.h"

namespace scenes {

namespace {

using art::Canvas;
using art::clamp;
using art::mix;
using art::smoothstep;

// A value 0..1 that depends only on (a, b, seed).
double pick(int a, int b, std::uint32_t seed) { return art::noise(a, b, 1, 0, 0, seed); }

// A smooth 0..1 mask of lettering.
Canvas lettering(int w, int h, int x, int y, std::string_view text, int sx, int sy, int soften,
                 bool wrap_x) {
    Canvas mask(w, h);
    art::draw_text(mask, x, y, text, sx, sy, wrap_x);
    // wrap_x goes to the drawing and the blur alike, so lettering on a map that closes around a
    // barrel is treated the same way in both steps at the left and right borders.
    art::blur(mask, soften, 2, wrap_x, false);
    return mask;
}

// A bump 1 at the centre falling smoothly to 0 at distance `radius`.
double dome(double x, double y, double cx, double cy, double radius) {
    double dx = x - cx, dy = y - cy;
    // s is the squared distance as a share of the squared radius: halfway out it is 0.25 and the
    // height is 0.5625. The cut at 1 is needed because (1 - s) squared would rise again outside
    // the circle.
    double s = (dx * dx + dy * dy) / (radius * radius);
    return s >= 1 ? 0 : (1 - s) * (1 - s);
}

// ---------------------------------------------------------------- ANGELS.PKQ
// Rows 0..89: the floor of a pool, a mosaic that repeats every 90 pixels from
// column 30 (the tunnels wrap the 90x90 tile at columns 30..119 around their
// walls; the water effect shows columns 0..180). Below: dark water, where the
// title texts of the water program stand out.
std::vector<std::uint8_t> angels() {
    Canvas c(320, 200);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 320; ++x) {
            // The second modulo handles columns left of 30, where x - 30 is negative: column 0
            // gives -30, then 60. A tile holds 6 x 6 stones of 15 pixels, and since 6 is even the
            // light and dark pattern continues across the seam.
            int tx = ((x - 30) % 90 + 90) % 90, ty = y;
            int cx = tx / 15, cy = ty / 15, lx = tx % 15, ly = ty % 15;
            bool dark = (cx + cy) % 2 == 1;
            double v = (dark ? 88 : 168) + (pick(cx, cy, 11) - 0.5) * 24;
            // The noise takes tx and ty rather than x and y, so repeated tiles carry identical
            // grain.
            v += (art::fractal(tx, ty, 30, 3, 3, 4, 5) - 0.5) * 36;
            if (lx == 1 || ly == 1) v += 26;         // bevel: lit upper-left edge
            if (lx == 14 || ly == 14) v -= 26;       // shaded lower-right edge
            // Set after the bevels and by assignment, so the grout replaces whatever shade the
            // stone had there.
            if (lx == 0 || ly == 0) v = 34 + (pick(tx, ty, 3) - 0.5) * 10;  // grout
            // A ring and a centre stone in every 90x90 tile.
            double dx = tx - 44.5, dy = ty - 44.5, d = std::sqrt(dx * dx + dy * dy);
            // Full strength from 28 to 34 pixels off the centre, gone at 26 and 36. The ring
            // therefore stays inside the 90-pixel tile and is not cut at its edges.
            double ring = 1 - smoothstep(3.0, 5.0, std::fabs(d - 31));
            double stone = 1 - smoothstep(7.0, 9.0, d);
            // The ring darkens from 236 at its upper left to 206 at its lower right, the same
            // light direction as the bevels.
            v = mix(v, 236 - 30 * smoothstep(-5, 5, dx + dy), ring);
            v = mix(v, 220 - 8 * d, stone);
            c.at(x, y) = v;
        }
    for (int y = 90; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            double depth = (y - 90) / 110.0;
            double wave = art::sine((x + 10 * art::sine(y / 23.0)) / 80.0 + y / 14.0);
            double v = 54 - 32 * depth + 6 * wave;
            v += (art::fractal(x, y, 16, 0, 0, 3, 21) - 0.5) * 10;
            // Rows 90, 91 and 92 become 150, 120 and 90, a bright lip that fades into the water.
            if (y < 93) v = 150 - 30 * (y - 90);  // the pool's edge
            c.at(x, y) = v;
        }
    Canvas sign = lettering(320, 200, 320 - art::text_width("MODE 13", 1) - 4, 190, "MODE 13", 1,
                            1, 0, false);
    // The mask is the mixing weight: where it is 0 the water is unchanged, where it is 1 the pixel
    // becomes 110.
    for (std::size_t i = 0; i < c.value.size(); ++i) c.value[i] = mix(c.value[i], 110, sign.value[i]);
    return art::to_bytes(c);
}

// ------------------------------------------------------- ANGEL1.PKQ, seraph.PKQ
// An embossed metal plaque: a rim, a sun with rays, raised lettering and four
// rivets on a hammered plate. The heights (ANGEL1.PKQ, at half resolution)
// and the colour picture (seraph.PKQ) show the same shapes in the same place.
struct Plaque {
    Canvas height{320, 200}, colour{320, 200};
};

// Heights and colours are computed in one pass from the same distances and masks, which keeps the
// lamp's relief aligned with the picture. The two callers each draw the full plaque again and use
// one half of it, so the noise seeds must stay fixed.
Plaque plaque() {
    Plaque p;
    Canvas word = lettering(320, 200, 176, 38, "MODE", 4, 5, 2, false);
    Canvas number = lettering(320, 200, 190, 98, "13", 6, 7, 2, false);
    // The unblurred copies give the picture crisp letters, while the blurred ones give the heights
    // sloping sides.
    Canvas word_sharp(320, 200), number_sharp(320, 200);
    art::draw_text(word_sharp, 176, 38, "MODE", 4, 5);
    art::draw_text(number_sharp, 190, 98, "13", 6, 7);
    const double sun_x = 90, sun_y = 100;
    const double rivets[4][2] = {{20, 20}, {299, 20}, {20, 179}, {299, 179}};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Rim: a rounded ridge along a rectangle 12 pixels inside the edge.
            double ex = std::fmin(x, 319 - x), ey = std::fmin(y, 199 - y);
            double edge = std::fmin(ex, ey);
            // The distance to the nearest border serves as a one-dimensional position: the ridge
            // peaks at 12 and is flat again at 4 and 20.
            double rim = dome(edge, 0, 12, 0, 8);
            // Sun: a dome with twelve rays.
            double dx = x - sun_x, dy = y - sun_y, d = std::sqrt(dx * dx + dy * dy);
            double sun = dome(x, y, sun_x, sun_y, 52);
            double rays = 0;
            for (int k = 0; k < 12; ++k) {
                double ax = art::cosine(k / 12.0), ay = art::sine(k / 12.0);
                // Rays run from 60 to 84 pixels off the centre, clear of the sun's dome, which
                // ends at 52.
                double dist = art::segment_distance(x, y, sun_x + 60 * ax, sun_y + 60 * ay,
                                                    sun_x + 84 * ax, sun_y + 84 * ay);
                // The maximum, not a sum, keeps neighbouring rays from piling up. The second
                // factor lets a ray sink to about 0.4 of its height at the tip.
                rays = std::fmax(rays, (1 - smoothstep(1.0, 5.0, dist)) *
                                           (1 - smoothstep(60, 86, d) * 0.6));
            }
            double rivet = 0;
            for (const auto& r : rivets) rivet = std::fmax(rivet, dome(x, y, r[0], r[1], 7));
            double letters = std::fmax(word.at(x, y), number.at(x, y));
            double plate = art::fractal(x, y, 48, 0, 0, 4, 77);

            // The weights have to keep the sum within a byte. The highest point is the sun's
            // centre, 40 + 150 = 190 before the plate's grain; the letters and rivets stand clear
            // of it.
            double h = 40 + 14 * plate + 95 * rim + 150 * sun + 60 * rays + 90 * letters +
                       100 * rivet;
            p.height.at(x, y) = h;

            // Colour: detail at every scale, brighter on the raised parts.
            double detail = art::fractal(x, y, 96, 0, 0, 7, 91);
            double grain = pick(x, y, 93) - 0.5;
            // The mixes below are layered: a later shape covers an earlier one wherever its weight
            // is high, so their order decides what lies on top.
            double v = 96 + 80 * (detail - 0.5) + 14 * grain;
            double hatch = ((x + y) % 5 == 0) ? -28 : 0;
            v = mix(v, 150 + hatch + 10 * grain, smoothstep(0.15, 0.5, rim));
            // Darkens 3 pixels out of every 9 going outwards: distances 0..2, 9..11, 18..20 and so
            // on.
            double rings = ((static_cast<int>(d) / 3) % 3 == 0) ? -24 : 0;
            v = mix(v, 215 - 0.9 * d + rings + 8 * grain, smoothstep(0.0, 0.08, sun));
            v = mix(v, 180 + 12 * grain, smoothstep(0.1, 0.5, rays));
            double sharp = std::fmax(word_sharp.at(x, y), number_sharp.at(x, y));
            // The blurred mask spreads past the sharp one, and the factor (1 - sharp) leaves just
            // that fringe, which becomes the outline. The letters themselves are filled by the
            // next step.
            v = mix(v, 36, smoothstep(0.05, 0.4, letters) * (1 - sharp));  // dark outline
            v = mix(v, 225 + 8 * grain, sharp);
            v = mix(v, 215 - 10 * grain, smoothstep(0.0, 0.3, rivet));
            p.colour.at(x, y) = v;
        }
    return p;
}

std::vector<std::uint8_t> relief_picture() {
    Plaque p = plaque();
    // A 2 x 2 block is averaged into one height, so plaque pixel (90, 100), the sun's centre,
    // lands in cell (45, 50). The result has the 160x100 size that encode expects for ANGEL1.PKQ.
    Canvas half(160, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            half.at(x, y) = (p.height.at(2 * x, 2 * y) + p.height.at(2 * x + 1, 2 * y) +
                             p.height.at(2 * x, 2 * y + 1) + p.height.at(2 * x + 1, 2 * y + 1)) /
                            4;
    return art::to_bytes(half);
}

std::vector<std::uint8_t> seraph_picture() { return art::to_bytes(plaque().colour, 0, 235); }

// ----------------------------------------------------------------- barrels
// Radius maps are drawn in pixels and stored as the byte that gives that
// radius in the file's own scale.
std::vector<std::uint8_t> radius_bytes(const layouts::Layout& layout, const Canvas& radius) {
    std::vector<std::uint8_t> bytes(radius.value.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(layouts::byte_for_radius(
            layout, static_cast<int>(clamp(std::nearbyint(radius.value[i]), 0, layout.max_radius))));
    return bytes;
}

// Wooden barrel: sixteen staves with grain, four iron hoops, branded letters.
bool on_hoop(int y) { return (y >= 26 && y < 36) || (y >= 56 && y < 62) || (y >= 156 && y < 162) || (y >= 182 && y < 192); }

std::vector<std::uint8_t> barrel_texture() {
    Canvas c(256, 200);
    Canvas brand = lettering(256, 200, 72, 90, "MODE 13", 2, 4, 1, true);
    Canvas back = lettering(256, 200, 212, 98, "VGA", 2, 3, 1, true);
    for (int y = 0; y < 200; ++y)
        for (int u = 0; u < 256; ++u) {
            int stave = u / 16, within = u % 16;
            // The noise cell times its repeat count equals the sampled width, 24 x 64 = 256 x 6,
            // so the grain meets itself where column 255 joins column 0. Stretching u by 6 makes
            // the grain narrow across a stave and long down it, and the seed differs from stave to
            // stave.
            double grain = art::fractal(u * 6, y, 24, 64, 0, 4, 100 + stave);
            double lines = art::sine(grain * 5 + (within + 1) / 7.0);
            double v = 150 + (pick(stave, 0, 7) - 0.5) * 50 + (grain - 0.5) * 60 + 14 * lines;
            if (within == 0) v *= 0.35;  // gap between staves
            if (within == 1 || within == 15) v *= 0.8;
            // Full lettering leaves a quarter of the wood's brightness, so the grain still shows
            // through the brand.
            v *= 1 - 0.75 * std::fmax(brand.at(u, y), back.at(u, y));
            // Comes after the wood and the brand because iron covers both. The first row of a hoop
            // is a highlight and the last a shadow, found by asking on_hoop about the neighbouring
            // rows.
            if (on_hoop(y)) {
                bool top = !on_hoop(y - 1), bottom = !on_hoop(y + 1);
                v = 92 + (pick(u, y, 9) - 0.5) * 16;
                if (top) v = 200;
                if (bottom) v = 40;
                // mid is 1 on the two wide hoops and 0 on the narrow ones, which get no rivets.
                // Two columns in every 32 make eight rivets around; on the upper wide hoop they
                // fill rows 30..32.
                int ru = u % 32, mid = (y >= 56 && y < 62) || (y >= 156 && y < 162) ? 0 : 1;
                if (mid && (ru == 14 || ru == 15) && !top && !bottom && (y % 10 == 0 || y % 10 == 1 || y % 10 == 2))
                    v = 230;  // rivet
            }
            c.at(u, y) = v;
        }
    return art::to_bytes(c);
}

std::vector<std::uint8_t> barrel_radius(const layouts::Layout& layout) {
    Canvas r(256, 200);
    for (int y = 0; y < 200; ++y)
        for (int u = 0; u < 256; ++u) {
            // Rows up to 18 stay at t = 0 and row 199 reaches 1. Half a sine period over that span
            // swells the radius from 86 at the ends to 114 in the middle.
            double t = clamp((y - 18) / 181.0, 0, 1);
            double v = 86 + 28 * art::sine(t / 2);
            int within = u % 16;
            // Takes almost 1.5 pixels off at a stave's two edges and next to nothing at its
            // middle.
            v -= 1.5 * (1 - art::sine((within + 0.5) / 32.0));  // flat staves
            // Uses the same rows as the texture, so the painted hoops are also the raised ones.
            // Even 114 + 3 stays below the map's limit of 118.
            if (on_hoop(y)) v += 3;
            r.at(u, y) = v;
        }
    return radius_bytes(layout, r);
}

// Glazed vase: a neck, a shoulder, a ribbed belly, a foot; painted bands.
struct Point {
    double y, r;
};
// Points must be in rising y, with at least one present. Above the first and below the last, the
// end radius is held. In between, smoothstep flattens the curve at the points, so they leave no
// kink: row 40, halfway from (28, 44) to (52, 32), gives 38.
double profile(const Point* points, int count, double y) {
    if (y <= points[0].y) return points[0].r;
    for (int i = 1; i < count; ++i)
        if (y <= points[i].y)
            return mix(points[i - 1].r, points[i].r,
                       smoothstep(points[i - 1].y, points[i].y, y));
    return points[count - 1].r;
}

std::vector<std::uint8_t> vase_texture() {
    Canvas c(256, 200);
    Canvas word = lettering(256, 200, 16, 112, "MODE 13  MODE 13", 1, 3, 0, true);
    for (int y = 0; y < 200; ++y)
        for (int u = 0; u < 256; ++u) {
            // The bands below overwrite this glaze by row range. Halving y stretches its pattern
            // vertically.
            double glaze = art::fractal(u, y * 0.5, 32, 8, 0, 4, 200);
            double v = 120 + (glaze - 0.5) * 40;
            // zig-zag on the neck
            if (y >= 34 && y < 54) {
                // zig is 1 at the sides of a 16-column group and near 0 in its middle, which draws
                // one V per group. The band's 20 rows are scaled to 0..1 to compare with it.
                double zig = std::fabs(((u % 16) - 7.5)) / 7.5;          // 0..1
                double line = std::fabs((y - 34) / 20.0 - zig);
                v = line < 0.16 ? 220 : 70;
            }
            // shoulder band: dots between two lines
            if (y >= 70 && y < 88) {
                v = 200;
                if (y < 72 || y >= 86) v = 50;
                // Centred on a 16-column group, radius 4: sixteen dots around the vase.
                double dx = (u % 16) - 7.5, dy = y - 78.5;
                if (dx * dx + dy * dy < 16) v = 60;
            }
            // belly band with the lettering, light letters on dark glaze
            if (y >= 104 && y < 142) {
                v = 56 + (glaze - 0.5) * 20;
                if (y < 106 || y >= 140) v = 210;
                v = mix(v, 235, word.at(u, y));
            }
            // waves under the belly
            if (y >= 150 && y < 168) {
                // Eight waves fit the 256 columns, so the line closes at the seam. It swings
                // between rows 154 and 164 and stays within its band even with its thickness.
                double wave = 159 + 5 * art::sine(u / 32.0);
                v = std::fabs(y - wave) < 2.2 ? 215 : 90;
            }
            if (y >= 186) v = 60 + (glaze - 0.5) * 20;  // foot
            c.at(u, y) = v;
        }
    return art::to_bytes(c);
}

std::vector<std::uint8_t> vase_radius(const layouts::Layout& layout) {
    // Row and radius pairs in rising row order; the widest, 110 at row 118, falls within the
    // lettering band. The count passed to profile below must match this list.
    static const Point points[] = {{18, 54}, {28, 44}, {52, 32}, {76, 62}, {118, 110},
                                   {150, 96}, {172, 48}, {182, 34}, {190, 48}, {199, 56}};
    Canvas r(256, 200);
    for (int y = 0; y < 200; ++y)
        for (int u = 0; u < 256; ++u) {
            double v = profile(points, 10, y);
            // The ribs and the groove lie just above and below the rows 104..141 that vase_texture
            // paints as the lettering band. Moving that band means moving these too.
            if (y >= 88 && y < 104) v += 3 * art::cosine(u / 16.0);  // ribs above the band
            if (y >= 142 && y < 150) v -= 2;
            r.at(u, y) = v;
        }
    return radius_bytes(layout, r);
}

// Twisted marble column: six helical flutes between a capital and a base.
double flute(int u, int y) { return (1 + art::cosine(6 * u / 256.0 + y / 50.0)) / 2; }

std::vector<std::uint8_t> column_texture() {
    Canvas c(256, 128);
    Canvas band = lettering(256, 128, 0, 90, "MODE 13 * MODE 13 * MODE 13 * ", 1, 1, 0, true);
    for (int y = 0; y < 128; ++y)
        for (int u = 0; u < 256; ++u) {
            double n = art::fractal(u, y, 64, 4, 0, 5, 300);
            // u / 128 makes two whole periods around the column, so veins join at the seam. They
            // lie where the sine crosses zero, and the noise bends them.
            double vein = std::fabs(art::sine(u / 128.0 + y / 90.0 + 2.5 * n));
            double a = 1 - vein, a3 = a * a * a;
            // The sixth power keeps veins thin: on the line the marble drops to 120, but where the
            // sine is 0.2 it is already back to about 186.
            double marble = 210 - 90 * a3 * a3;
            // Rows 100..127 repeat rows 0..27, dimmed further down.
            int row = y % 100;
            // column_radius uses the same flute value, so the grooves that lie deepest are also
            // the darkest, at half brightness.
            double v = marble * (0.5 + 0.5 * flute(u, row));
            if (row < 10 || row >= 88) {  // capital and base: light stone, grooves
                v = 210 + (n - 0.5) * 40;
                if (row == 3 || row == 6 || row == 9 || row == 88 || row == 99) v = 90;
                v = mix(v, 40, band.at(u, row));
            }
            if (y >= 100) v *= 0.6;  // rows the program shows but does not use
            c.at(u, y) = v;
        }
    return art::to_bytes(c);
}

std::vector<std::uint8_t> column_radius(const layouts::Layout& layout) {
    Canvas r(256, 100);
    for (int y = 0; y < 100; ++y)
        for (int u = 0; u < 256; ++u) {
            double v = 38 + 8 * flute(u, y);
            // The steps cover the rows painted as capital and base in column_texture, below 10 and
            // from 88. 60 is the largest radius this map can hold; the shaft between stays within
            // 38..46.
            if (y < 10) v = y < 4 ? 60 : (y < 7 ? 56 : 52);
            if (y >= 88) v = y < 92 ? 54 : 60;
            r.at(u, y) = v;
        }
    return radius_bytes(layout, r);
}

}  // namespace

// ----------------------------------------------------------------- globe
image_io::Image blue_sea(const image_io::Image& earth) {
    // Sea is where blue clearly leads.
    image_io::Image sea = earth;
    for (std::size_t i = 0; i < sea.rgb.size(); i += 3) {
        int r = earth.rgb[i], g = earth.rgb[i + 1], b = earth.rgb[i + 2];
        // The sum limit keeps pale ice and cloud out of the sea: (40, 90, 140) passes, but (200,
        // 220, 240) adds up to 660 and counts as land. The green test allows for greenish water.
        bool water = b > r + 12 && b + 24 > g && r + g + b < 420;
        sea.rgb[i] = sea.rgb[i + 1] = sea.rgb[i + 2] = water ? 255 : 0;
    }
    return sea;
}

Planet planet_from_image(const image_io::Image& earth) { return planet_from_sea(earth, blue_sea(earth)); }

Planet planet_from_sea(const image_io::Image& earth, const image_io::Image& sea) {
    // The fraction of sea in each map cell is taken from the full image, so
    // coasts follow the real outline.
    image_io::Image small = image_io::fit(earth, 200, 100, false);
    // The mask may differ in size from the image, since both are stretched to the map's 200x100
    // cells.
    image_io::Image sea_small = image_io::fit(sea, 200, 100, false);
    std::vector<std::uint8_t> grey = image_io::luminance(small);
    Planet planet;
    planet.surface.resize(20000);
    planet.relief.resize(20000);
    for (int i = 0; i < 20000; ++i) {
        double lum = grey[i];
        // Scaling turned the mask into a share of sea, so 128 means about half the cell. Only the
        // red byte is read, so the mask must be grey, with white for sea.
        if (sea_small.rgb[3 * i] >= 128) {
            // Capped at 160, under layouts::sea_limit (165), so bright water cannot turn into
            // land: brightness 50 gives 155, and 60 would give 166 but is held at 160.
            planet.surface[i] = static_cast<std::uint8_t>(clamp(std::nearbyint(100 + 1.1 * lum), 100, 160));
            planet.relief[i] = static_cast<std::uint8_t>(lum / 4);
        } else {
            planet.surface[i] = static_cast<std::uint8_t>(clamp(std::nearbyint(168 + lum * 87 / 255), 168, 255));
            // Land starts at height 64 while sea ends at 63, so the coast steps up even where the
            // image is equally bright on both sides.
            planet.relief[i] = static_cast<std::uint8_t>(clamp(std::nearbyint(64 + lum * 0.75), 0, 255));
        }
    }
    return planet;
}

Planet generated_planet() {
    Planet planet;
    planet.surface.resize(20000);
    planet.relief.resize(20000);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Cells of 40 repeated 5 times span the 200 columns, as do the hills' 10 x 20, so the
            // map closes around the globe.
            double land = art::fractal(x, y * 1.0, 40, 5, 0, 5, 400);
            double hills = art::fractal(x, y, 10, 20, 0, 3, 401);
            double polar = smoothstep(38, 48, std::fabs(y - 49.5));
            int i = y * 200 + x;
            // Tested first, so ice covers land and sea alike. The value passes 0.5 at 43 rows from
            // the equator, which makes rows 0..6 and 93..99 the caps.
            if (polar > 0.5) {
                planet.surface[i] = static_cast<std::uint8_t>(235 + 20 * hills);
                planet.relief[i] = static_cast<std::uint8_t>(150 + 60 * hills);
            } else if (land > 0.54) {
                // With land at 0.64 and hills at 0.5 this gives 170 + 18 + 15 = 203, and the
                // relief 80 + 40 + 30 = 150. The lower clamp keeps land above the sea limit.
                planet.surface[i] = static_cast<std::uint8_t>(clamp(170 + 180 * (land - 0.54) + 30 * hills, 168, 250));
                planet.relief[i] = static_cast<std::uint8_t>(clamp(80 + 400 * (land - 0.54) + 60 * hills, 0, 255));
            } else {
                // Water darkens away from the coast, from 160 at the threshold to 100 once land
                // falls to 0.34 or less... its relief stays flat.
                planet.surface[i] = static_cast<std::uint8_t>(clamp(160 - 200 * (0.54 - land), 100, 160));
                planet.relief[i] = 10;
            }
        }
    return planet;
}

std::vector<std::uint8_t> make(const layouts::Layout& layout, const Planet& planet) {
    // A string_view makes the comparisons below compare characters, not pointers. They are
    // case-sensitive, so the names must match the table in layouts exactly; a name not listed
    // falls through to the globe's relief.
    std::string_view name = layout.name;
    if (name == "ANGELS.PKQ") return angels();
    if (name == "ANGEL1.PKQ") return relief_picture();
    if (name == "seraph.PKQ") return seraph_picture();
    if (name == "DIST11.RAW") return barrel_texture();
    if (name == "DIST10.RAW") return barrel_radius(layout);
    if (name == "DIST5.RAW") return vase_texture();
    if (name == "DIST4.RAW") return vase_radius(layout);
    if (name == "DIST3.RAW") return column_texture();
    if (name == "DIST2.RAW") return column_radius(layout);
    if (name == "TIERRA.RAW") return planet.surface;
    return planet.relief;  // TIERRA2.RAW
}

}  // namespace scenes
