/*
 * Paints each of the show's pictures from code and lists them in kPictures, where each entry pairs
 * an id, size and bit depth with the function that paints it. Helpers sample a function at pixel
 * centres of a 0..1 square (field for grey, paint for colour), map values through colour ramps,
 * and build tileable patterns from tileFbm, tileCells and hashUnit. Text pictures render letters
 * into a Grey ink mask with placeCentred, add soft rules with addRule, and turn the ink into white
 * letters in a blue halo with glowingLetters. kPictureCount comes from the array's size, so adding
 * an entry needs no other change.
 */
#include "pictures.h"

#include "text.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// ---- Shared looks ----------------------------------------------------------------------

const Rgb kWhite{1, 1, 1};
const Rgb kHalo = rgb255(184, 214, 255); // steel-blue white around letters
const Rgb kGround = rgb255(168, 10, 10); // the show's dark red
// kDeepBlue and kCausticLight are the two ends of causticPicture's colour mix.
const Rgb kDeepBlue = rgb255(6, 22, 66);
const Rgb kCausticLight = rgb255(196, 232, 255);

// 512 x 512 pictures laid over the 4:3 screen are stretched by 4/3 across: their letters
// and circles are drawn that much narrower so they look right there.
constexpr float kScreenSqueeze = 0.75f;
// The credit quad is 1.45 by 1.2 units.
constexpr float kCreditSqueeze = 1.2f / 1.45f;

// Each font is opened once, on first call, as a function-local static, so font files are read only
// when a picture needs letters.
const Font& boldFont() {
    static Font f("DejaVuSans-Bold.ttf");
    return f;
}
const Font& bookFont() {
    static Font f("DejaVuSans.ttf");
    return f;
}

// Samples f at pixel centres: for w = 256 the first column gets u = 0.5/256 and the last
// 255.5/256, so u and v never reach exactly 0 or 1.
template <class F> Grey field(int w, int h, F f) {
    Grey g(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g.at(x, y) = f((x + 0.5f) / w, (y + 0.5f) / h);
    return g;
}

// The same sampling as field, but f returns an Rgb for each pixel.
template <class F> Picture paint(int w, int h, F f) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = f((x + 0.5f) / w, (y + 0.5f) / h);
    return p;
}

// Piecewise-linear colour ramp over t in [0, 1].
Rgb ramp(std::initializer_list<std::pair<float, Rgb>> stops, float t) {
    // The stops must be non-empty and sorted by rising t. A t at or below the first stop gives its
    // colour. Otherwise t is mixed between the two stops around it, e.g. with stops 0 and 0.25, t
    // = 0.1 gives weight 0.4 toward the second colour.
    const auto* prev = stops.begin();
    if (t <= prev->first)
        return prev->second;
    for (const auto* s = stops.begin() + 1; s != stops.end(); prev = s++)
        if (t <= s->first)
            return mix(prev->second, s->second, (t - prev->first) / (s->first - prev->first));
    // Reached only when t is above the last stop; prev then points at the last stop, so its colour
    // holds.
    return prev->second;
}

// Signed shortest offset on a ring of length 1.
float wrapDelta(float d) {
    // Gives a value in about -0.5..0.5: wrapDelta(0.9) = -0.1 and wrapDelta(-0.7) = 0.3.
    return d - std::round(d);
}

// Text scaled down until its ink fits `maxWidth` pixels.
int inkWidth(const Grey& g) {
    // Spans the leftmost to rightmost column holding any pixel above 0.01. A blank mask leaves hi
    // at -1, below lo, and gives 0.
    int lo = g.width, hi = -1;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y) > 0.01f) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return hi < lo ? 0 : hi - lo + 1;
}
Grey fitText(const Font& font, const char* text, float capHeight, float xScale, float maxWidth,
             float tracking = 0) {
    // Renders once and measures. If the ink is too wide, it renders once more with the cap height
    // and tracking scaled by maxWidth / ink, e.g. ink 1000 px against 860 scales a 110 px cap to
    // 94.6. The second result is not measured again.
    Grey g = font.render(text, capHeight, xScale, tracking);
    const int ink = inkWidth(g);
    if (ink > maxWidth)
        g = font.render(text, capHeight * maxWidth / ink, xScale, tracking * maxWidth / ink);
    return g;
}

// A soft horizontal rule, brightest in the middle, from x0 to x1 at row y.
void addRule(Grey& g, float x0, float x1, float y, float halfWidth, float gain) {
    // The row profile is 1 within halfWidth of y and fades out over the next 0.8 px. The column
    // profile is sin(pi t)^0.6: 0 at both ends and 1 in the middle, e.g. t = 0.25 gives 0.81.
    // Values are added, so a rule adds to any ink already there.
    for (int py = 0; py < g.height; ++py) {
        const float across = 1 - smoothstep(halfWidth, halfWidth + 0.8f, std::fabs(py + 0.5f - y));
        // Rows past the fade have nothing to add, so the inner loop is skipped.
        if (across <= 0)
            continue;
        for (int px = 0; px < g.width; ++px) {
            const float t = (px + 0.5f - x0) / (x1 - x0);
            // Outside the rule sin(pi t) goes negative, and pow of a negative base with 0.6 would
            // give NaN.
            if (t <= 0 || t >= 1)
                continue;
            g.at(px, py) += gain * across * std::pow(std::sin(kPi * t), 0.6f);
        }
    }
}

// Light letters on black: white ink in a cool halo.
Picture glowingLetters(const Grey& ink, float tightSigma = 3, float wideSigma = 14,
                       float tightGain = 0.55f, float wideGain = 0.45f) {
    // Each pixel is white times the ink plus kHalo times the two weighted blurs, with no clamp, so
    // dense ink can exceed 1. p.px and ink.v are indexed together, so both must hold the pixels in
    // the same order.
    const Grey tight = blur(ink, tightSigma, Edge::zero);
    const Grey wide = blur(ink, wideSigma, Edge::zero);
    Picture p(ink.width, ink.height);
    for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = kWhite * ink.v[i] + kHalo * (tightGain * tight.v[i] + wideGain * wide.v[i]);
    return p;
}

// Warps (u, v) by turning it about a few seeded vortices. Each vortex fades out within
// 0.45 of its centre, so the warp tiles.
void swirlWarp(float& u, float& v, uint32_t seed, int vortices, float strength) {
    // Vortices are applied one after another, each to the point the earlier ones already moved.
    // Each vortex's centre, radius and spin come from hashUnit with channels 1 to 4 of index k, so
    // the same seed always gives the same warp. Spin alternates sign with k's parity.
    for (int k = 0; k < vortices; ++k) {
        const float cx = hashUnit(k, 1, seed), cy = hashUnit(k, 2, seed);
        const float radius = 0.2f + 0.2f * hashUnit(k, 3, seed);
        const float spin = (k % 2 ? 1.0f : -1.0f) * strength * (0.6f + 0.8f * hashUnit(k, 4, seed));
        // Offsets are taken to the nearest copy of the centre on the unit ring, so a vortex near
        // one edge also turns points just across the opposite edge.
        const float dx = wrapDelta(u - cx), dy = wrapDelta(v - cy);
        const float r = std::sqrt(dx * dx + dy * dy);
        const float fall = 1 - smoothstep(0.0f, radius, r);
        // The turn angle is spin at the centre and falls to 0 as fall drops to 0, squared so the
        // turn dies away gently. The point is turned by a about the centre.
        const float a = spin * fall * fall;
        const float c = std::cos(a), s = std::sin(a);
        u = cx + c * dx - s * dy;
        v = cy + s * dx + c * dy;
    }
}

// Marbled bands that swirl about vortices, about -1..1, tileable.
float swirlBands(float u, float v, uint32_t seed) {
    // Seven vortices of strength 5 stir the coordinates before the noise is read. Taking sin of
    // the scaled noise turns the noise levels into bands and bounds the result to [-1, 1].
    swirlWarp(u, v, seed, 7, 5.0f);
    const float n = tileFbm(u, v, 2, 2, 4, seed + 50);
    return std::sin(2 * kPi * (1.6f * n + 0.25f * tileFbm(u, v, 4, 4, 2, seed + 60)));
}

// Caustic light: sharp lines along the edges of two layers of warped cells, each line in a
// softer glow, brighter where the slow noise says; 0 (deep water) to about 1.
float causticLight(float u, float v, uint32_t seed, int cells) {
    // The noise warp bends the cell edges so they do not run straight.
    const float wu = u + 0.06f * tileFbm(u, v, 3, 3, 3, seed + 10);
    const float wv = v + 0.06f * tileFbm(u, v, 3, 3, 3, seed + 11);
    const Cells a = tileCells(wu, wv, cells, seed);
    // The second layer is offset by (0.31, 0.17) and has two more cells per side and another seed,
    // so its lines cross the first layer's instead of lying on them.
    const Cells b = tileCells(wu + 0.31f, wv + 0.17f, cells + 2, seed + 5);
    const float ea = a.f2 - a.f1, eb = b.f2 - b.f1;
    const float strength = 0.75f + 0.35f * tileFbm(u, v, 2, 2, 2, seed + 20);
    // Each exp term is 1 where its difference is 0 and falls away quickly. At ea = 0.06 the first
    // line term is e^-1 = 0.37, while the wider glow term is still 0.4 × 0.76 = 0.30, so the glow
    // outlasts the sharp line.
    const float lines = std::exp(-ea / 0.06f) + 0.6f * std::exp(-eb / 0.045f);
    const float glow = 0.4f * std::exp(-ea / 0.22f) + 0.25f * std::exp(-eb / 0.18f);
    return strength * (lines + glow);
}

Picture causticPicture(uint32_t seed) {
    // Water first shifts toward lighter blue by 0.8 × light, then toward kCausticLight by the
    // square of that. Only bright lines turn pale: light 1 gives weights 0.8 and 0.64, and light
    // 0.5 gives 0.4 and 0.16. The 128 by 128 size matches the entries for both caustic ids.
    return paint(128, 128, [&](float u, float v) {
        const float light = causticLight(u, v, seed, 4);
        const Rgb water = mix(kDeepBlue, rgb255(20, 70, 150), clamp01(0.8f * light));
        return mix(water, kCausticLight, clamp01(std::pow(0.8f * light, 2.0f)));
    });
}

// Soft-edged ring profile: 1 within halfWidth of `radius`, 0 beyond halfWidth + soft.
float ring(float r, float radius, float halfWidth, float soft) {
    // For example, ring(0.87, 0.86, 0.03, 0.012) is 1, since 0.87 lies 0.01 from the radius,
    // inside the half-width.
    return 1 - smoothstep(halfWidth, halfWidth + soft, std::fabs(r - radius));
}

// ---- The pictures ----------------------------------------------------------------------

Picture greySwirl() { // 101
    // Bands of -1..1 become greys of 0.3..0.7.
    return fromGrey(
        field(256, 256, [](float u, float v) { return 0.5f + 0.2f * swirlBands(u, v, 101); }));
}

Picture contrastSwirl() { // 106
    return fromGrey(field(256, 256, [](float u, float v) {
        const float s = swirlBands(u, v, 106);
        // Dividing by tanh(2.2) maps s = ±1 exactly to 1 and 0. Middle values are pushed apart: s
        // = 0.3 gives 0.5 + 0.5 × 0.578 / 0.976 = 0.80.
        return 0.5f + 0.5f * std::tanh(2.2f * s) / std::tanh(2.2f);
    }));
}

Picture blueCaustic() {
    return causticPicture(114);
} // 114

Picture whiteRings() { // 121
    struct Band {
        float radius, halfWidth, soft, gain;
    };
    static const Band bands[] = {
        {0.930f, 0.004f, 0.006f, 0.85f}, // thin outer line
        {0.860f, 0.030f, 0.012f, 1.00f}, // thick
        {0.770f, 0.003f, 0.005f, 0.75f}, {0.735f, 0.003f, 0.005f, 0.55f},
        {0.600f, 0.045f, 0.018f, 0.80f}, // thick, softer
        {0.470f, 0.005f, 0.006f, 0.90f}, {0.380f, 0.018f, 0.010f, 0.65f},
        {0.240f, 0.003f, 0.005f, 0.70f}, {0.160f, 0.025f, 0.015f, 0.45f},
    };
    return fromGrey(field(512, 512, [](float u, float v) {
        // r is 1 at the middle of each edge and reaches about 1.41 in the corners, so every band
        // lies inside the inscribed circle. Bands are summed without a clamp, so overlapping soft
        // edges add.
        const float r = 2 * std::hypot(u - 0.5f, v - 0.5f);
        float sum = 0;
        for (const Band& b : bands)
            sum += b.gain * ring(r, b.radius, b.halfWidth, b.soft);
        return sum;
    }));
}

Picture frameLines() { // 122
    return fromGrey(field(256, 256, [](float u, float v) {
        // Distance to the nearest border in pixels: the outer band meets its neighbour's
        // when tiled, making one line twice as wide.
        const float d = 256 * std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        const float outer = 1 - smoothstep(3.0f, 4.5f, d);
        const float inner = 0.8f * (1 - smoothstep(0.6f, 1.6f, std::fabs(d - 13)));
        const float faint = 0.45f * (1 - smoothstep(0.4f, 1.2f, std::fabs(d - 22)));
        // max rather than a sum keeps the lines from adding where their soft edges meet.
        return std::max(outer, std::max(inner, faint));
    }));
}

Picture softDot() { // 124
    // edge is the profile's value at r = 64 px, the middle of each side. Subtracting it makes r =
    // 64 exactly 0, max clips the corners beyond it to 0, and dividing by 1 - edge rescales the
    // rest.
    const float edge = gaussian(64, 19);
    return fromGrey(field(128, 128, [edge](float u, float v) {
        const float r = 128 * std::hypot(u - 0.5f, v - 0.5f);
        return std::max(0.0f, (gaussian(r, 19) - edge) / (1 - edge));
    }));
}

Picture tunnelEnergy() { // 127
    return paint(256, 256, [](float u, float v) {
        const float wv = v + 0.06f * tileFbm(u, v, 3, 3, 3, 1271);
        // 1 - |noise| peaks where the noise crosses zero. The 7th power keeps only thin ridges:
        // 0.9 becomes 0.48 and 0.7 becomes 0.08.
        const float streak = 1 - std::fabs(tileFbm(u, wv, 1, 10, 4, 1272));
        const float fine = 1 - std::fabs(tileFbm(u, wv, 2, 24, 3, 1273));
        const float haze = 0.5f + 0.5f * tileFbm(u, v, 3, 3, 3, 1274);
        const float e =
            0.9f * std::pow(streak, 7.0f) + 0.35f * std::pow(fine, 10.0f) + 0.3f * haze * haze;
        // e can pass 1, so clamp01 keeps it on the ramp.
        return ramp({{0.0f, rgb255(0, 0, 0)},
                     {0.25f, rgb255(100, 10, 2)},
                     {0.55f, rgb255(215, 62, 8)},
                     {0.8f, rgb255(255, 160, 50)},
                     {1.0f, rgb255(255, 232, 170)}},
                    clamp01(e));
    });
}

Picture tubePanels() { // 131
    return paint(128, 128, [](float u, float v) {
        // Four panels across, two along; seams dark, one lit bevel, fine ribs.
        const float pu = u * 4 - std::floor(u * 4), pv = v * 2 - std::floor(v * 2);
        // Panels are numbered 0..7: columns 0..3 in the top row, 4..7 in the bottom row.
        const int panel = int(u * 4) + 4 * int(v * 2);
        // Panels are 32 px wide and 64 px tall, so these are pixel distances to the panel's side
        // and top or bottom edges.
        const float seamU = std::min(pu, 1 - pu) * 32, seamV = std::min(pv, 1 - pv) * 64;
        const float seam = smoothstep(0.6f, 2.0f, std::min(seamU, seamV));
        // The bevel lights only the first few pixels of each panel's left side, and is cut near
        // the top and bottom seams.
        const float bevel = (1 - smoothstep(1.5f, 3.5f, pu * 32)) * smoothstep(0.6f, 2.0f, seamV);
        // Twelve ribs per panel height.
        const float ribs = 0.5f + 0.5f * std::sin(2 * kPi * pv * 12);
        const float grain = tileFbm(u, v, 8, 8, 3, 1311);
        float b = 0.42f + 0.16f * hashUnit(panel, 0, 131) + 0.12f * ribs + 0.08f * grain;
        // A bright stripe down the middle of every other panel.
        if (panel % 2 == 0)
            b += 0.35f * (1 - smoothstep(0.04f, 0.08f, std::fabs(pu - 0.5f)));
        // Seams darken everything except the bevel, which is added after. b can pass 1 before
        // clamp01.
        b = b * seam + 0.35f * bevel;
        return ramp({{0.0f, rgb255(24, 6, 2)},
                     {0.35f, rgb255(110, 38, 12)},
                     {0.6f, rgb255(196, 96, 38)},
                     {0.85f, rgb255(248, 168, 86)},
                     {1.0f, rgb255(255, 226, 170)}},
                    clamp01(b));
    });
}

Picture titleStrip() { // 133
    Grey ink(1024, 256);
    // The title is fitted to 860 px and centred at (512, 118), between rules at rows 44 and 196.
    // The small line below is not fitted, so long text would run past the right edge and be
    // clipped.
    placeCentred(ink, fitText(boldFont(), ".zAVUDOZE", 110, 1, 860, 6), 512, 118);
    addRule(ink, 90, 934, 44, 0.7f, 0.7f);
    addRule(ink, 90, 934, 196, 0.7f, 0.7f);
    placeCentred(ink, bookFont().render("Rod[ar]", 20, 1, 3), 870, 222, 0.85f);
    // The glow uses wider blurs (4 and 22) than the 512 pictures, to match the larger letters.
    return glowingLetters(ink, 4, 22);
}

Picture tunnelGrid() { // 135
    return fromGrey(field(256, 256, [](float u, float v) {
        const float base = 0.5f + 0.16f * tileFbm(u, v, 6, 6, 4, 1351);
        const auto lineAt = [](float t, float spacing, float width) {
            // position × 256 / spacing counts grid cells; the distance to the nearest whole cell
            // times spacing is the pixel distance to the nearest line. Pixel 16 of a 16 px grid
            // sits 0.5 px off its line and is nearly full; pixel 18 sits 2.5 px off and gets
            // nothing.
            const float d = std::fabs(t * 256 / spacing - std::round(t * 256 / spacing)) * spacing;
            return 1 - smoothstep(width * 0.5f, width * 0.5f + 0.9f, d);
        };
        const float minor = std::max(lineAt(u, 16, 0.8f), lineAt(v, 16, 0.8f));
        // Major lines every 64 px lie on every fourth minor line, so those lines are brighter.
        const float major = std::max(lineAt(u, 64, 1.6f), lineAt(v, 64, 1.6f));
        // hashUnit of whole-pixel coordinates gives each pixel its own grain.
        const float grain = 0.1f * (hashUnit(uint32_t(u * 256), uint32_t(v * 256), 1352) - 0.5f);
        // The sum is not clamped here.
        return base + 0.3f * minor + 0.45f * major + grain;
    }));
}

Picture cauliflowerFlorets() { // 138
    // A height field of rounded buds on larger florets, lit from the upper left.
    const Grey height = field(128, 128, [](float u, float v) {
        const Cells big = tileCells(u, v, 5, 1381);
        const Cells small = tileCells(u, v, 12, 1382);
        // sqrt(1 - q²) is a half-circle profile: 1 at q = 0 and 0 from q = 1 on. max(0, ...) keeps
        // sqrt off negative values.
        const float dome = std::sqrt(std::max(0.0f, 1 - std::pow(big.f1 / 0.9f, 2.0f)));
        const float bud = std::sqrt(std::max(0.0f, 1 - std::pow(small.f1 / 0.75f, 2.0f)));
        const float crease = smoothstep(0.0f, 0.45f, big.f2 - big.f1);
        return (0.5f * dome + 0.5f * bud) * (0.55f + 0.45f * crease);
    });
    Picture p(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float h = height.at(x, y);
            // Central differences over two pixels, read with sampleWrap; the factor 4 steepens the
            // slopes.
            const float dx =
                (sampleWrap(height, x + 1.0f, y) - sampleWrap(height, x - 1.0f, y)) * 4;
            const float dy =
                (sampleWrap(height, x, y + 1.0f) - sampleWrap(height, x, y - 1.0f)) * 4;
            const float len = std::sqrt(dx * dx + dy * dy + 1);
            // (0.5, 0.55, 0.67) has a length of about 1, so this is the dot product of a fixed
            // light direction with the unit normal of slope (dx, dy). A flat spot gives 0.67, and
            // slopes turned away clip to 0.
            const float lambert = std::max(0.0f, (0.5f * dx + 0.55f * dy + 0.67f) / len);
            const float b = (0.25f + 0.75f * lambert) * (0.55f + 0.45f * h);
            p.at(x, y) = ramp({{0.0f, rgb255(84, 64, 34)},
                               {0.35f, rgb255(180, 158, 112)},
                               {0.7f, rgb255(236, 224, 188)},
                               {1.0f, rgb255(255, 250, 232)}},
                              clamp01(b * 1.15f));
        }
    return p;
}

Picture studioReflection() { // 139
    return fromGrey(field(128, 128, [](float u, float v) {
        const float x = 2 * u - 1, y = 2 * v - 1; // y grows downwards
        const float r = std::hypot(x, y);
        // A soft rounded window: a superellipse that fades out from its edge.
        const auto softBox = [&](float cx, float cy, float hx, float hy) {
            const float qx = (x - cx) / hx, qy = (y - cy) / hy;
            // Along one axis this is exp(-|q|³): 1 at the window's centre and 0.37 at its
            // half-extent.
            return std::exp(-std::pow(qx * qx * qx * qx + qy * qy * qy * qy, 0.75f));
        };
        // Brighter sky above the horizon, darker floor below.
        const float horizon =
            -0.14f * smoothstep(-0.1f, 0.5f, y) + 0.08f * smoothstep(0.1f, -0.6f, y);
        const float key = 0.45f * softBox(-0.3f, -0.42f, 0.24f, 0.15f);
        const float fill = 0.2f * softBox(0.5f, -0.18f, 0.08f, 0.22f);
        const float bounce = 0.1f * gaussian(std::hypot(x - 0.1f, y - 0.75f), 0.18f);
        // The lights fade out between r = 0.86 and 1, so the corners stay at 0.5 mid-grey.
        const float inside = 1 - smoothstep(0.86f, 1.0f, r);
        return 0.5f + inside * (horizon + key + fill + bounce);
    }));
}

Picture metaballCells() { // 140
    return paint(128, 128, [](float u, float v) {
        const float wu = u + 0.04f * tileFbm(u, v, 3, 3, 2, 1401);
        const float wv = v + 0.04f * tileFbm(u, v, 3, 3, 2, 1402);
        const Cells c = tileCells(wu, wv, 5, 1403);
        const float inside = 1 - smoothstep(0.0f, 0.75f, c.f1);
        const float membrane = 1 - smoothstep(0.0f, 0.1f, c.f2 - c.f1);
        const float mottle = tileFbm(u, v, 8, 8, 3, 1404);
        // Each cell's hash shifts its tone by up to ±0.1.
        const float tone = clamp01(0.15f + 0.6f * inside + 0.12f * mottle +
                                   0.2f * (hashUnit(c.id, 0, 140) - 0.5f));
        Rgb col = ramp({{0.0f, rgb255(96, 6, 18)},
                        {0.5f, rgb255(190, 40, 66)},
                        {0.8f, rgb255(236, 116, 142)},
                        {1.0f, rgb255(255, 196, 208)}},
                       tone);
        // Where the membrane term is strong, the colour goes up to 85% of the way to a dark red.
        col = mix(col, rgb255(52, 0, 10), 0.85f * membrane);
        // The highlight peaks where c.f1 is near 0 and is added after the darkening, so it is
        // never dimmed by the membrane.
        return col + rgb255(255, 190, 205) * (0.35f * gaussian(c.f1, 0.09f));
    });
}

Picture brushedGold() { // 143
    return paint(128, 128, [](float u, float v) {
        const float brush = tileFbm(u, v, 1, 20, 4, 1431);
        const float fine = tileFbm(u, v, 2, 64, 2, 1432);
        const float cloud = tileFbm(u, v, 2, 2, 3, 1433);
        // 0.55 is the mid tone; the three noises move it, and clamp01 keeps it on the ramp.
        const float b = 0.55f + 0.2f * brush + 0.1f * fine + 0.15f * cloud;
        return ramp({{0.0f, rgb255(54, 30, 8)},
                     {0.45f, rgb255(170, 112, 40)},
                     {0.75f, rgb255(228, 186, 100)},
                     {1.0f, rgb255(255, 242, 196)}},
                    clamp01(b));
    });
}

Picture glowSlice() { // 144
    // Dim on purpose: each slice is added fifteen times at an eighth of its brightness.
    return fromGrey(field(512, 512,
                          [](float u, float v) {
                              // Its kPictures entry carries reviewGain 6, which brightens it on
                              // the contact sheet only.
                              const float r = 2 * std::hypot(u - 0.5f, v - 0.5f);
                              const float glow =
                                  0.05f * gaussian(r, 0.2f) + 0.025f * std::exp(-r / 0.3f);
                              const float halo = 0.018f * ring(r, 0.62f, 0.01f, 0.05f);
                              // Everything fades to 0 between r = 0.85 and 1.
                              return (glow + halo) * (1 - smoothstep(0.85f, 1.0f, r));
                          }),
                    rgb255(255, 246, 232));
}

Picture waterTiles() { // 146
    return paint(128, 128, [](float u, float v) {
        // A 4 by 4 grid of 32 px tiles.
        const float tu = u * 4 - std::floor(u * 4), tv = v * 4 - std::floor(v * 4);
        // Grout is full within 0.6 px of a tile edge and gone by 1.6 px.
        const float grout =
            1 - smoothstep(0.6f, 1.6f, 32 * std::min(std::min(tu, 1 - tu), std::min(tv, 1 - tv)));
        const float shade = 0.1f * (hashUnit(int(u * 4), int(v * 4), 146) - 0.5f);
        // shade × 4 undoes the 0.1, so the mix weight is 0.5 + 0.4 × (hash - 0.5) for each tile.
        Rgb tile = mix(rgb255(18, 78, 132), rgb255(40, 120, 176), 0.5f + shade * 4);
        tile = mix(tile, rgb255(150, 176, 190), grout * 0.8f);
        const float light = causticLight(u, v, 1461, 3);
        // Only caustic light above 0.1 adds, so dim water leaves the tiles untouched.
        return tile + rgb255(150, 210, 255) * (0.45f * clamp01(light - 0.1f));
    });
}

Picture sparkle() { // 151
    return fromGrey(field(128, 128, [](float u, float v) {
        const float x = 128 * (u - 0.5f), y = 128 * (v - 0.5f);
        const float r = std::hypot(x, y);
        // Each arm is narrow across (1.2 px) and long along (22 px); one pixel at x = 22 on the
        // horizontal arm gets e^-1 = 0.37.
        const float arms = std::exp(-std::fabs(y) / 1.2f) * std::exp(-std::fabs(x) / 22) +
                           std::exp(-std::fabs(x) / 1.2f) * std::exp(-std::fabs(y) / 22);
        // Fainter diagonal rays along x = y and x = -y, dying out within about 12 px.
        const float diag =
            0.35f * (std::exp(-std::fabs(x - y) / 1.4f) + std::exp(-std::fabs(x + y) / 1.4f)) *
            std::exp(-r / 12);
        const float core = gaussian(r, 5) + 0.3f * gaussian(r, 16);
        // Fading to 0 between r = 50 and 63 keeps the sparkle off the 64 px edges.
        return (arms + diag + core) * (1 - smoothstep(50, 63, r));
    }));
}

// A credit: the role in small spaced letters over a thin rule, the name large below.
Picture creditPicture(const char* role, const char* name) {
    // kCreditSqueeze is about 0.83, so letters are drawn that much narrower for the quad. The role
    // sits above a rule at row 224 and the name below. Each is fitted to its width, so long names
    // shrink rather than clip.
    Grey ink(512, 512);
    placeCentred(ink, fitText(bookFont(), role, 22, kCreditSqueeze, 400, 5), 256, 196, 0.8f);
    addRule(ink, 166, 346, 224, 0.6f, 0.6f);
    placeCentred(ink, fitText(boldFont(), name, 60, kCreditSqueeze, 450, 1), 256, 274);
    return glowingLetters(ink);
}
// The three credits differ only in their strings; layout belongs to creditPicture.
Picture codeCredit() {
    return creditPicture("code", "Rod[ar]");
} // 152
Picture musicCredit() {
    return creditPicture("music", "Raz udiv00ev");
} // 155
Picture designCredit() {
    return creditPicture("graphics & design", "Riz Ezurirev");
} // 160

Picture dialogBanner() { // 169
    const int w = 508, h = 98;
    Grey ink(w, h);
    placeCentred(ink, fitText(boldFont(), ".zAVUDOZE", 40, 1, 420, 3), w / 2.0f, 44);
    placeCentred(ink, bookFont().render("Rod[Ar]", 11, 1, 2), w / 2.0f, 77, 0.9f);
    const Grey glow = blur(ink, 6, Edge::zero);
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // Ground: dark red, lighter across the middle, darker to the corners.
            const float vignette =
                1 - 0.45f * std::pow(std::hypot(u - 0.5f, (v - 0.5f) * 0.6f) * 1.6f, 2.0f);
            const float grain = 0.05f * tileFbm(u, v, 24, 5, 2, 1691);
            Rgb c = kGround * (0.8f + 0.25f * vignette + grain);
            // Frame: a dark outer edge, a light line inside it.
            const float d =
                std::min(std::min(x + 0.5f, w - x - 0.5f), std::min(y + 0.5f, h - y - 0.5f));
            // The outer two pixels are solid dark red; a light line is centred 4.5 px in.
            if (d < 2)
                c = rgb255(60, 0, 0);
            else
                c = mix(c, rgb255(240, 196, 186), 1 - smoothstep(0.5f, 1.2f, std::fabs(d - 4.5f)));
            // The glow is added on top of the frame too.
            c = c + rgb255(255, 170, 150) * (0.55f * glow.at(x, y));
            // The ink is clamped before mixing, so overlapping glyph sums cannot push past white.
            p.at(x, y) = mix(c, kWhite, clamp01(ink.at(x, y)));
        }
    return p;
}

Picture greyBand() { // 181
    Picture p(512, 512);
    // The fourth channel must be sized before the loop writes to it. The 32 bits per pixel in its
    // kPictures entry match this.
    p.fourth.resize(p.px.size());
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float u = (x + 0.5f) / 512, v = (y + 0.5f) / 512;
            // Grey depends only on v, so the band is horizontal and centred at v = 0.5.
            const float grey = 150.0f / 255 * gaussian(v - 0.5f, 0.12f);
            p.at(x, y) = {grey, grey, grey};
            // Grain for the fourth byte: zero-mean noise cut at zero, so close to half of
            // the pixels get 0.
            const float n = tileFbm(u, v, 24, 24, 3, 1811) + 0.02f;
            // Row-major index. For example n = 0.3 gives 1.4 × 0.3 = 0.42 and then byte 107; any n
            // at or below 0 gives 0.
            p.fourth[size_t(y) * 512 + x] = uint8_t(std::lround(255 * clamp01(1.4f * n)));
        }
    return p;
}

Picture titlePicture() { // 182
    Grey ink(512, 512);
    // The title is centred just above the middle, with a rule at row 284 and the small line below
    // it at row 308.
    placeCentred(ink, fitText(boldFont(), ".zAVUDOZE", 64, kScreenSqueeze, 430, 2), 256, 236);
    addRule(ink, 140, 372, 284, 0.6f, 0.75f);
    placeCentred(ink, bookFont().render("Rod[ar]", 18, kScreenSqueeze, 3), 256, 308, 0.85f);
    return glowingLetters(ink);
}

Picture ringFrame() { // 194
    return paint(512, 512, [](float u, float v) {
        // Dividing x by 0.75 makes the rings 0.75 as wide as they are tall here: the 0.8 ring is
        // reached where 2u - 1 = 0.6.
        const float x = (2 * u - 1) / kScreenSqueeze, y = 2 * v - 1;
        const float r = std::hypot(x, y);
        const float frame = 0.9f * ring(r, 0.8f, 0.022f, 0.012f) +
                            0.55f * ring(r, 0.88f, 0.004f, 0.006f) +
                            0.4f * ring(r, 0.72f, 0.003f, 0.005f);
        // Twelve short ticks on the outer line.
        const float angle = std::atan2(y, x) / (2 * kPi) * 12;
        const float tick = (1 - smoothstep(0.04f, 0.07f, std::fabs(angle - std::round(angle)))) *
                           ring(r, 0.92f, 0.02f, 0.006f);
        const float glow = 0.55f * gaussian(r, 0.22f) + 0.15f * gaussian(r - 0.8f, 0.06f);
        return kWhite * (frame + 0.6f * tick) + kHalo * glow;
    });
}

Picture rippleStreaks() { // 195
    return paint(512, 512, [](float u, float v) {
        const float wu = u + 0.05f * tileFbm(u, v, 2, 2, 3, 1951);
        // The same ridge trick as tunnelEnergy, with higher powers for thinner streaks.
        const float streak = std::pow(1 - std::fabs(tileFbm(wu, v, 2, 14, 4, 1952)), 9.0f);
        const float thin = std::pow(1 - std::fabs(tileFbm(wu, v, 4, 40, 3, 1953)), 14.0f);
        const float noise = 0.5f + 0.5f * tileFbm(u, v, 16, 16, 3, 1954);
        const float b = 0.85f * streak + 0.45f * thin + 0.22f * noise * noise;
        return ramp({{0.0f, rgb255(0, 0, 0)},
                     {0.3f, rgb255(40, 58, 86)},
                     {0.65f, rgb255(130, 162, 200)},
                     {1.0f, rgb255(250, 252, 255)}},
                    clamp01(b));
    });
}

Picture greetings() { // 196
    Grey ink(512, 512);
    placeCentred(ink, fitText(boldFont(), "greetings", 36, kScreenSqueeze, 420, 2), 256, 196);
    addRule(ink, 170, 342, 226, 0.5f, 0.6f);
    static const char* const lines[] = {"to everyone who still makes demos",
                                        "and everyone who watches them"};
    float y = 256;
    for (const char* line : lines) {
        // Lines are fitted to 440 px and step down 30 px from row 256.
        placeCentred(ink, fitText(bookFont(), line, 17, kScreenSqueeze, 440, 1), 256, y, 0.9f);
        y += 30;
    }
    return glowingLetters(ink);
}

Picture openingTitle() { // 198
    Grey ink(512, 512);
    placeCentred(ink, fitText(boldFont(), ".zAVUDOZE", 90, kScreenSqueeze, 470, 3), 256, 256);
    // Stronger glow gains than the default, for the lone title.
    return glowingLetters(ink, 4, 20, 0.6f, 0.5f);
}

Picture tubeEmblem() { // 199
    Grey ink(512, 512);
    // Two octagons, like the tube's cross-section, around a large ".z".
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            // Dividing by the squeeze narrows the octagons to match the letters.
            const float px = (x + 0.5f - 256) / kScreenSqueeze, py = y + 0.5f - 256;
            float oct = 0; // octagon "radius": the largest projection on its eight normals
            // The eight normals sit at 22.5° plus multiples of 45°. A point 200 px straight right
            // projects 200 × cos 22.5° = 184.8, so it lies on the inner line.
            for (int k = 0; k < 8; ++k) {
                const float a = (k + 0.5f) * kPi / 4;
                oct = std::max(oct, px * std::cos(a) + py * std::sin(a));
            }
            // The octagons go into the ink before the letters, so glowingLetters gives them the
            // same halo.
            ink.at(x, y) += 0.9f * ring(oct, 200, 2.5f, 1.2f) + 0.5f * ring(oct, 184, 0.8f, 1.0f);
        }
    // No tracking is passed, so the default 0 applies.
    placeCentred(ink, fitText(boldFont(), ".z", 150, kScreenSqueeze, 300), 256, 238);
    placeCentred(ink, bookFont().render("zavudoze", 16, kScreenSqueeze, 6), 256, 330, 0.85f);
    return glowingLetters(ink, 3, 16);
}

Picture nebula() { // 200
    return paint(512, 512, [](float u, float v) {
        const float cloud = std::pow(clamp01(0.5f + 0.6f * tileFbm(u, v, 3, 3, 6, 2001)), 2.5f);
        const float wisp = std::pow(1 - std::fabs(tileFbm(u, v, 4, 4, 5, 2002)), 6.0f);
        // The 600th power keeps only hash values near 1: 0.99 gives 0.002 and 0.999 gives 0.55.
        // Each star is one pixel, since the hash uses whole-pixel coordinates.
        const float star = std::pow(hashUnit(uint32_t(u * 512), uint32_t(v * 512), 2003), 600.0f);
        return mix(rgb255(0, 0, 0), rgb255(120, 150, 200),
                   clamp01(0.8f * cloud + 0.3f * wisp * cloud)) +
               kWhite * star;
    });
}

Picture makersLogo() { // 201
    Grey ink(512, 512);
    placeCentred(ink, fitText(boldFont(), "Rod[ar]", 170, kScreenSqueeze, 480, 2), 256, 262);
    // Lighter at the top of the letters, as if lit from above.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            ink.at(x, y) *= 1.0f - 0.35f * smoothstep(150, 360, float(y));
    return glowingLetters(ink, 5, 26, 0.5f, 0.45f);
}

Picture theEnd() { // 202
    Grey ink(256, 256);
    placeCentred(ink, fitText(boldFont(), "the end", 40, kScreenSqueeze, 220, 1), 128, 118);
    placeCentred(ink, bookFont().render(".zAVUDOZE  -  Rod[ar]", 10, kScreenSqueeze, 1), 128, 162,
                 0.8f);
    // Smaller blurs (2 and 9) suit the 256 px canvas.
    return glowingLetters(ink, 2, 9);
}

Picture sphereCaustic() {
    // The same painting as blueCaustic, with another seed.
    return causticPicture(123);
} // 123

} // namespace

// Ordered by id; sizes and depths are fixed by the show.
const PictureRecipe kPictures[] = {
    {101, 256, 256, 24, greySwirl, "grey swirl on mid-grey, tileable"},
    {106, 256, 256, 24, contrastSwirl, "grey swirl, high contrast, tileable"},
    {114, 128, 128, 24, blueCaustic, "blue caustic network, tileable"},
    {121, 512, 512, 24, whiteRings, "white concentric rings"},
    {122, 256, 256, 24, frameLines, "white square frame lines, tileable"},
    {123, 128, 128, 24, sphereCaustic, "blue caustic, another seed, tileable"},
    {124, 128, 128, 24, softDot, "soft white dot"},
    {127, 256, 256, 24, tunnelEnergy, "tunnel wall: warm streaky energy, tileable"},
    {131, 128, 128, 24, tubePanels, "tube wall: warm panels and stripes, tileable"},
    {133, 1024, 256, 24, titleStrip, "spare banner: the title in a wide strip"},
    {135, 256, 256, 24, tunnelGrid, "tunnel detail: fine grid with noise, tileable"},
    {138, 128, 128, 24, cauliflowerFlorets, "cauliflower florets, tileable"},
    {139, 128, 128, 24, studioReflection, "studio reflection sphere map on mid-grey"},
    {140, 128, 128, 24, metaballCells, "organic cells in reds and pinks, tileable"},
    {143, 128, 128, 24, brushedGold, "brushed gold, tileable"},
    {144, 512, 512, 24, glowSlice, "dim radial glow with a faint ring", 6},
    {146, 128, 128, 24, waterTiles, "spare: water tiles, tileable"},
    {151, 128, 128, 24, sparkle, "spare: a sparkle"},
    {152, 512, 512, 24, codeCredit, "credit: code, Rod[ar]"},
    {155, 512, 512, 24, musicCredit, "credit: music, Raz udiv00ev"},
    {160, 512, 512, 24, designCredit, "credit: graphics & design, Riz Ezurirev"},
    {169, 508, 98, 24, dialogBanner, "settings banner: the title on dark red, framed"},
    {181, 512, 512, 32, greyBand, "soft grey band, grain in the fourth byte"},
    {182, 512, 512, 24, titlePicture, "title with a rule and Rod[ar]"},
    {194, 512, 512, 24, ringFrame, "ring frame with a glow in its middle"},
    {195, 512, 512, 24, rippleStreaks, "ripple sheet: bright streaks and noise, tileable"},
    {196, 512, 512, 24, greetings, "greetings, lower middle"},
    {198, 512, 512, 24, openingTitle, "opening title"},
    {199, 512, 512, 24, tubeEmblem, "tube overlay: octagon emblem"},
    {200, 512, 512, 24, nebula, "spare: a steel-blue nebula with stars"},
    {201, 512, 512, 24, makersLogo, "makers' logo, Rod[ar]"},
    {202, 256, 256, 24, theEnd, "closing picture: the end"},
};
// Derived from the array, so it follows any added or removed entry.
const int kPictureCount = int(sizeof(kPictures) / sizeof(kPictures[0]));
