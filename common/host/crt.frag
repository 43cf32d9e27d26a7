// The crt look's fragment shader, shared by the window (GLSL 1.20, which
// prepends its #version line) and the browser pages (GLSL ES 1.00 in WebGL,
// which prepend a float precision).
//
// A VGA monitor: the beam draws the mode's 400 scan lines, each memory row on
// two of them (four with the tall rows); a scan line is a soft beam, wider
// where it is bright, with dark gaps between. Below three pixels a scan line
// the window cannot show 400 lines, so the two lines of each pair are drawn as
// one beam (200 over the height; a tall row is then two beams). Across, the
// picture is sharp as in the sharp look, seen through an aperture grille of
// red, green and blue stripes; bright pixels glow a little into their
// neighbours, and the corners are slightly darker. The light is added up in
// linear light (gamma 2.2).
uniform sampler2D picture;  // the visible 320x200 picture, linear filtering
uniform vec2 area;          // the picture's size in pixels
uniform float beams;        // beams over the height: 400, or 200 for pairs of scan lines
varying vec2 where;

const vec2 source = vec2(320.0, 200.0);

vec3 fetch(vec2 texel) { return pow(texture2D(picture, texel / source).rgb, vec3(2.2)); }

// A scan line's colour at this column: sharp across, the boundary between two
// source pixels blended over one output pixel.
vec3 line_colour(float row) {
    float u = where.x * source.x;
    float edge = floor(u + 0.5);
    float t = clamp((u - edge) * area.x / source.x + 0.5, 0.0, 1.0);
    vec2 left = vec2(edge - 0.5, row + 0.5);
    return mix(fetch(left), fetch(left + vec2(1.0, 0.0)), t);
}

// The light of a beam of colour c at distance d (in beam pitches) from its centre.
vec3 beam(vec3 c, float d) {
    vec3 width = mix(vec3(0.20), vec3(0.38), sqrt(c));
    return c * exp(-0.5 * d * d / (width * width));
}

void main() {
    float s = where.y * beams;
    float b = floor(s);
    float f = s - b - 0.5;
    float other = clamp(f < 0.0 ? b - 1.0 : b + 1.0, 0.0, beams - 1.0);
    float rows_per_beam = source.y / beams;
    vec3 light = beam(line_colour(floor(b * rows_per_beam)), abs(f)) +
                 beam(line_colour(floor(other * rows_per_beam)), 1.0 - abs(f));

    // Bloom: the mean of about 4x4 source pixels around, its bright part added.
    vec2 at = where * source;
    vec3 glow = (fetch(at + vec2(-1.0, -1.0)) + fetch(at + vec2(1.0, -1.0)) +
                 fetch(at + vec2(-1.0, 1.0)) + fetch(at + vec2(1.0, 1.0))) * 0.25;
    light += 0.18 * glow * glow;

    // Aperture grille: three-pixel stripes, each passing mostly its own colour.
    float stripe = mod(floor(gl_FragCoord.x), 3.0);
    vec3 mask = vec3(0.86);
    if (stripe < 0.5) mask.r = 1.28; else if (stripe < 1.5) mask.g = 1.28; else mask.b = 1.28;
    light *= mask;

    vec2 v = where * 2.0 - 1.0;
    light *= 1.0 - 0.08 * dot(v, v);

    gl_FragColor = vec4(pow(clamp(light * 1.2, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
