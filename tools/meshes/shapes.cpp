/*
 * Builds the generator's meshes from closed-form surfaces and packs the pool objects into a
 * little-endian binary chunk file. Each shape lays grids of points through addGrid, which also
 * turns every cell's faces towards the outward direction the shape supplies. The four
 * single-object meshes round positions to whole numbers as vertices are added. The cauliflower and
 * deflector are built y-up and swapped to z-up at the end, while the pool stays y-up and
 * fileVertex converts each position as it is written. writePool3ds nests chunks with ChunkWriter's
 * begin and end, whose lengths are filled in on end, so every begin needs a matching end.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) {
    return degrees * kPi / 180.0;
}
double square(double x) {
    return x * x;
}

// Evenly spread unit directions (golden-angle spiral), y-up; the same every run.
std::vector<P3> spreadDirections(int count, double twist) {
    std::vector<P3> out;
    // The golden angle, about 2.4 radians or 137.5 degrees, is turned between successive
    // directions so that no two line up.
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        // y steps down in equal bands from just under 1 to just over -1; for 70 directions the
        // first is 1 - 1/70 ≈ 0.986, so no direction lies exactly on a pole.
        const double y = 1.0 - 2.0 * (i + 0.5) / count;
        // max(0, ...) keeps the square root defined if y * y rounds a hair above 1.
        const double r = std::sqrt(std::max(0.0, 1.0 - y * y));
        // twist turns the whole spiral, so the floret and bud spreads (0.3 and 1.1) do not share
        // centres.
        const double a = i * golden + twist;
        out.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
    return out;
}

// Rounded lump of angular radius reach (radians) around centre: 1 at the centre, 0 outside.
double lump(P3 direction, P3 centre, double reach) {
    // Clamping keeps acos defined when rounding pushes the dot product of two unit vectors just
    // past ±1.
    const double angle = std::acos(std::clamp(dot(direction, centre), -1.0, 1.0));
    const double x = angle / reach;
    // A circular profile: at half the reach the lump is sqrt(0.75) ≈ 0.87, at the reach and beyond
    // it is 0.
    return x < 1.0 ? std::sqrt(1.0 - x * x) : 0.0;
}

// y-up (the show's axes) to z-up and back: the cauliflower scene exchanges y and z on load.
void exchangeYZ(Mesh& mesh) {
    // The swap is its own inverse, so exchanging again gives back the mesh exactly as built.
    for (MeshVertex& v : mesh.vertices)
        std::swap(v.p.y, v.p.z);
}

} // namespace

Mesh makePowerBall() {
    Mesh ball;
    ball.name = "PowerBall";
    ball.wholeNumbers = true;
    // Latitude runs from 90 at i = 0 to -90 at i = 24 in 7.5-degree steps, with the equator at i =
    // 12.
    const int rings = 24, columns = 36; // 7.5 degrees by 10 degrees
    auto radius = [&](int i, int j) {
        const double latitude = 90.0 - i * 180.0 / rings;
        double r = 55.0;
        // A raised belt round the equator and two thinner bands at 45 degrees.
        r += 6.0 * std::exp(-square(latitude / 5.0));
        // Each band is a Gaussian in latitude: a 4-unit band falls to about 1.5 four degrees from
        // its centre, since exp(-1) ≈ 0.37.
        r += 4.0 * std::exp(-square((latitude - 45.0) / 4.0));
        r += 4.0 * std::exp(-square((latitude + 45.0) / 4.0));
        // Four ridges from pole to pole.
        const double m = std::fmod(j * 360.0 / columns, 90.0);
        r += 3.0 * std::exp(-square(std::min(m, 90.0 - m) / 4.0));
        // Spikes on two staggered rings and at the poles.
        if ((i == 8 && j % 4 == 0) || (i == 16 && j % 4 == 2))
            r += 20.0;
        // At the poles sin(theta) is 0, so each pole row collapses onto the z axis and the extra
        // 14 units lengthen the tip; the ridge term still varies with j there, so those points
        // differ only in height.
        if (i == 0 || i == rings)
            r += 14.0;
        return r;
    };
    // Each cell's outward direction is its own centre, so faces turn away from the origin at the
    // ball's middle.
    addGrid(
        ball, rings, columns,
        [&](int i, int j) {
            // theta runs from the +z pole (i = 0) to the -z pole (i = 24), and phi goes once round
            // the z axis.
            const double theta = i * kPi / rings, phi = j * 2.0 * kPi / columns;
            const double r = radius(i, j);
            return P3{r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                      r * std::cos(theta)};
        },
        [](P3 centre) { return centre; });
    return ball;
}

Mesh makeFlower() {
    Mesh flower;
    flower.name = "Flower";
    flower.wholeNumbers = true;
    const P3 up{0, 0, 1};
    // Two rings of nine petals, the inner ring turned by half a petal, shorter and higher.
    struct Ring {
        double turn, length, width, baseZ, riseZ;
    };
    // Each ring gives turn in radians, petal length, maximum half width, base height and rise at
    // the tip; the inner turn of pi/9 is half the 40-degree petal spacing.
    const Ring rings[] = {{0.0, 100.0, 30.0, 10.0, 26.0}, {kPi / 9.0, 66.0, 22.0, 20.0, 30.0}};
    for (const Ring& ring : rings)
        for (int k = 0; k < 9; ++k) {
            const double a = ring.turn + k * 2.0 * kPi / 9.0;
            const P3 along{std::cos(a), std::sin(a), 0}, across{-std::sin(a), std::cos(a), 0};
            addGrid(
                flower, 10, 6,
                [&](int i, int j) {
                    // s runs from 0 at the base to 1 at the tip, and t from -1 to 1 across the
                    // petal, with t = 0 on the midline at j = 3.
                    const double s = i / 10.0, t = j / 3.0 - 1.0;
                    // The petal starts 14 units out from the axis and reaches ring.length at its
                    // tip.
                    const double reach = 14.0 + (ring.length - 14.0) * s;
                    // sin(pi s^0.7) is 0 at s = 0 and s = 1, so both ends pinch to a point, and
                    // Mesh::triangle drops the zero-area faces there; the power moves the widest
                    // part towards the base, to s = 0.5^(1/0.7) ≈ 0.37.
                    const double halfWidth =
                        ring.width * std::sin(kPi * std::pow(s, 0.7)) * (1.0 - 0.2 * s);
                    // Cupped: the edges rise, and the petal curls up towards its tip.
                    const double z = ring.baseZ + ring.riseZ * s * s + 6.0 * t * t * s;
                    return reach * along + (halfWidth * t) * across + P3{0, 0, z};
                },
                [&](P3) { return up; });
        }
    // The heart: a low dome with a ring of ridges.
    addGrid(
        flower, 8, 24,
        [&](int i, int j) {
            // theta stops at 100 degrees, just past the dome's equator, in 8 rows of 12.5 degrees,
            // so the rim tucks slightly under.
            const double theta = radians(100.0) * i / 8.0, phi = j * 2.0 * kPi / 24.0;
            // Six ripples run round the dome; they are strongest near the rim, where sin(theta) is
            // near 1, and vanish at the top.
            const double ripple = 1.0 + 0.12 * std::cos(6.0 * phi) * std::sin(theta);
            const double r = 20.0 * std::sin(theta) * ripple;
            // The height 30 + 16 cos(theta) is 46 at the top and about 27 at the rim.
            return P3{r * std::cos(phi), r * std::sin(phi), 30.0 + 16.0 * std::cos(theta)};
        },
        [&](P3 c) {
            // Faces turn away from (0, 0, 20), a point below the whole dome.
            return c - P3{0, 0, 20};
        });
    return flower;
}

Mesh makeCauliflower() {
    // Built y-up around the head's centre, then written z-up.
    Mesh head;
    // The head, underside, stem and leaves are built y-up round a vertical axis through centre,
    // then exchanged to z-up.
    head.name = "Cauliflower";
    head.wholeNumbers = true;
    const P3 centre{-270.0, 20.0, -10.0};
    // There are 70 large florets and 520 small buds, each spread with its own twist.
    const std::vector<P3> florets = spreadDirections(70, 0.3);
    const std::vector<P3> buds = spreadDirections(520, 1.1);
    // Only the strongest floret and the strongest bud count (max, not sum), so overlapping lumps
    // do not pile up; the radius factor runs from 0.87 between lumps to 0.87 + 0.14 + 0.045 =
    // 1.055. Each call scans all 590 directions, once for each of the 49 x 121 head points.
    auto bumps = [&](P3 d) {
        double big = 0.0, small = 0.0;
        for (const P3& f : florets)
            big = std::max(big, lump(d, f, radians(19.0)));
        for (const P3& b : buds)
            small = std::max(small, lump(d, b, radians(6.5)));
        return 0.87 + 0.14 * big + 0.045 * small;
    };
    const int rings = 48, columns = 120;
    // The head covers theta from the top (0) to 112 degrees, 22 past the equator, so its edge
    // curves under; each of the 48 rings spans about 2.3 degrees and each of the 120 columns 3
    // degrees.
    const double lowest = radians(112.0);
    addGrid(
        head, rings, columns,
        [&](int i, int j) {
            const double theta = lowest * i / rings, phi = j * 2.0 * kPi / columns;
            // Here y is cos(theta), so theta is measured from +y.
            const P3 d{std::sin(theta) * std::cos(phi), std::cos(theta),
                       std::sin(theta) * std::sin(phi)};
            return centre + (128.0 * bumps(d)) * d;
        },
        [&](P3 c) { return c - centre; });

    // Underside: from the head's rim in to the top of the stem.
    const double rimY = centre.y + 128.0 * 0.9 * std::cos(lowest);
    // The underside starts from a ring at 0.9 x 128 = 115.2 along the 112-degree direction: radius
    // about 106.8 and height about 20 - 43.2 = -23.2.
    const double rimR = 128.0 * 0.9 * std::sin(lowest);
    const double stemTop = -50.0;
    // Places a point at radius r and angle phi round the vertical axis through centre, at absolute
    // height y.
    auto axisPoint = [&](double r, double y, double phi) {
        return P3{centre.x + r * std::cos(phi), y, centre.z + r * std::sin(phi)};
    };
    addGrid(
        head, 3, 40,
        [&](int i, int j) {
            const double s = i / 3.0, phi = j * 2.0 * kPi / 40.0;
            // Over 3 rows the ring shrinks from rimR to the stem's radius of 38 and drops from
            // rimY to stemTop.
            return axisPoint(rimR + (38.0 - rimR) * s, rimY + (stemTop - rimY) * s, phi);
        },
        [&](P3 c) {
            // The outward direction points away from the axis and down (y = -40), so these faces
            // look towards the floor side.
            return P3{c.x - centre.x, -40.0, c.z - centre.z};
        });
    // Stem, flaring towards the floor.
    addGrid(
        head, 6, 32,
        [&](int i, int j) {
            const double s = i / 6.0, phi = j * 2.0 * kPi / 32.0;
            // The stem radius grows from 38 by 14 s³ to 52 at s = 1, and the height runs from -50
            // to -250; the cube keeps most of the flare near the bottom.
            return axisPoint(38.0 + 14.0 * s * s * s, stemTop + (-250.0 - stemTop) * s, phi);
        },
        [&](P3 c) {
            return P3{c.x - centre.x, 0.0, c.z - centre.z};
        });
    // Six leaves cupping the head from below.
    for (int k = 0; k < 6; ++k) {
        // Leaves sit every 60 degrees, offset by 0.4 radians.
        const double a = k * 2.0 * kPi / 6.0 + 0.4;
        addGrid(
            head, 12, 6,
            [&](int i, int j) {
                const double s = i / 12.0, t = j / 3.0 - 1.0;
                // Here halfWidth is an angle in radians (at most 0.55) round the axis, not a
                // length.
                const double halfWidth = 0.55 * std::sin(kPi * std::pow(s, 0.8));
                const double phi = a + halfWidth * t;
                // The midline radius grows from 40 at the base to 40 + 125 - 35 = 130 at the tip,
                // and the edges (t = ±1) lie 12 s further out, cupping the leaf.
                const double r = 40.0 + 125.0 * s - 35.0 * std::pow(s, 4.0) + 12.0 * t * t * s;
                // Leaf height runs from -235 at the base to -30 at the tip.
                const double y = -235.0 + 205.0 * std::pow(s, 1.5);
                return axisPoint(r, y, phi);
            },
            [&](P3 c) {
                return P3{c.x - centre.x, 0.0, c.z - centre.z};
            });
    }
    // The exchange comes last, so all the y-up arithmetic above holds as written.
    exchangeYZ(head);
    return head;
}

// A hull hanging from apex: the apex vertex, then three rings of ten vertices, each lower and
// wider, with every face turned towards -y before the exchange.
Mesh makeDeflector() {
    Mesh hull;
    hull.name = "Deflector";
    hull.wholeNumbers = true;
    const P3 apex{-270.0, 195.0, -10.0};
    const int segments = 10;
    const double reaches[] = {55.0, 110.0, 170.0};
    const P3 down{0, -1, 0};
    // Texture coordinates are a flat projection centred on the apex at (0.5, 0.5), where radius
    // 170 reaches the texture's edge.
    const int top = hull.add(apex, 0.5, 0.5);
    // previous holds the last ring's indices; ring 0 fills it before ring 1 reads it.
    int previous[segments];
    for (int ring = 0; ring < 3; ++ring) {
        const double r = reaches[ring];
        // The drop below the apex is 155 (r/170)^1.6: about 25 at r = 55, 77 at r = 110 and 155 at
        // r = 170.
        const double y = apex.y - 155.0 * std::pow(r / 170.0, 1.6);
        int current[segments];
        for (int j = 0; j < segments; ++j) {
            // Each ring is turned half a segment (18 degrees) from the one above, so every band
            // between two rings is a zigzag of triangles.
            const double phi = (j + 0.5 * ring) * 2.0 * kPi / segments;
            current[j] = hull.add({apex.x + r * std::cos(phi), y, apex.z + r * std::sin(phi)},
                                  0.5 + 0.5 * std::cos(phi) * r / 170.0,
                                  0.5 + 0.5 * std::sin(phi) * r / 170.0);
        }
        for (int j = 0; j < segments; ++j) {
            // n wraps to 0 after the last segment, which closes each ring.
            const int n = (j + 1) % segments;
            if (ring == 0) {
                // The first ring fans out from the apex; each later ring joins the ring above with
                // two triangles per segment.
                hull.triangle(top, current[j], current[n], down);
            } else {
                hull.triangle(previous[j], current[j], current[n], down);
                hull.triangle(previous[j], current[n], previous[n], down);
            }
        }
        std::copy(current, current + segments, previous);
    }
    exchangeYZ(hull);
    return hull;
}

// Four objects that stay y-up: the deck round the opening, the basin's tiles, a ladder and a
// spout. Their positions are not rounded.
std::vector<Mesh> makePoolObjects() {
    const P3 up{0, 1, 0};
    // The deck top is at y = 2 and the basin floor at -30; the deck spans ±120 and the opening
    // ±50.
    const double deckY = 2.0, floorY = -30.0, outer = 120.0, inner = 50.0;

    Mesh deck;
    deck.name = "Deck";
    // Top: 10-unit tiles round the opening, each corner shared.
    const int cells = 24;
    // corner caches one vertex index per grid point (-1 until used), so neighbouring tiles share
    // corners and points used by no tile are never added.
    std::vector<int> corner((cells + 1) * (cells + 1), -1);
    auto deckCorner = [&](int i, int j) {
        int& index = corner[i * (cells + 1) + j];
        if (index < 0) {
            // A 10-unit spacing from -120 covers 24 cells up to +120; the texture repeats every 20
            // units.
            const double x = -outer + 10.0 * j, z = -outer + 10.0 * i;
            index = deck.add({x, deckY, z}, x / 20.0, z / 20.0);
        }
        return index;
    };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const double x = -outer + 10.0 * j + 5.0, z = -outer + 10.0 * i + 5.0;
            // A cell is skipped when its centre lies inside ±50: the 10 x 10 cells centred from
            // -45 to 45, leaving 576 - 100 = 476 tiles.
            if (std::abs(x) < inner && std::abs(z) < inner)
                continue;
            deck.quad(deckCorner(i, j), deckCorner(i + 1, j), deckCorner(i + 1, j + 1),
                      deckCorner(i, j + 1), up);
        }
    // Outer sides down to the ground.
    for (int side = 0; side < 4; ++side) {
        // Sides lie at 0, 90, 180 and 270 degrees; (c, 0, s) is the side's outward normal, and
        // along runs parallel to the side.
        const double c = std::cos(side * kPi / 2), s = std::sin(side * kPi / 2);
        auto place = [&](double along, double y) {
            return P3{outer * c - along * s, y, outer * s + along * c};
        };
        const P3 out{c, 0, s};
        // Each outer side is one quad of four vertices of its own, from deck height to 2 below the
        // basin floor, with u from 0 to 12 along its 240 units and v from 0 to 1.7.
        const int a = deck.add(place(-outer, deckY), 0, 0),
                  b = deck.add(place(outer, deckY), 12, 0),
                  d = deck.add(place(-outer, floorY - 2.0), 0, 1.7),
                  e = deck.add(place(outer, floorY - 2.0), 12, 1.7);
        deck.quad(a, b, e, d, out);
    }

    Mesh tiles;
    tiles.name = "Tiles";
    addGrid(
        tiles, 10, 10,
        [&](int i, int j) {
            // The floor is 10 x 10 cells of 10 units spanning ±50 at y = -30.
            return P3{-inner + 10.0 * j, floorY, -inner + 10.0 * i};
        },
        [&](P3) { return up; });
    for (int side = 0; side < 4; ++side) {
        const double c = std::cos(side * kPi / 2), s = std::sin(side * kPi / 2);
        addGrid(
            tiles, 4, 10,
            [&](int i, int j) {
                // Each wall has four rows from floor to deck height, 8 units apart, and ten
                // columns along the side.
                const double along = -inner + 10.0 * j, y = floorY + (deckY - floorY) * i / 4.0;
                return P3{inner * c - along * s, y, inner * s + along * c};
            },
            [&](P3) {
                // Wall faces turn inward, towards the water, opposite to the deck's outer sides.
                return P3{-c, 0, -s};
            });
    }
    for (MeshVertex& v : tiles.vertices) { // tiles 10 units wide, two to a texture
        // Texture coordinates are recomputed from positions after all grids exist: points above
        // the floor take v from height and floor points take v from z; points at x = ±50 take u
        // from z, all others from x.
        const bool wall = v.p.y > floorY + 1e-6;
        v.u = (std::abs(v.p.x) > inner - 1e-6 ? v.p.z : v.p.x) / 20.0;
        v.v = (wall ? v.p.y : v.p.z) / 20.0;
    }

    Mesh ladder;
    ladder.name = "Ladder";
    for (double x : {25.0, 35.0}) {
        // There are two rails, at x = 25 and x = 35, each of three boxes: up the wall at z 46 to
        // 48, across the coping at height 12 to 14, and down to the deck at z 56 to 58.
        addBox(ladder, {x - 1, floorY, 46}, {x + 1, 14, 48}, 10); // up the wall
        addBox(ladder, {x - 1, 12, 46}, {x + 1, 14, 58}, 10);     // over the coping
        addBox(ladder, {x - 1, deckY, 56}, {x + 1, 12, 58}, 10);  // down to the deck
    }
    // Rungs sit at y = -24, -17, -10 and -3; the next step, 4, is past 0.
    for (double y = -24.0; y <= 0.0; y += 7.0)
        addBox(ladder, {26, y, 46.3}, {34, y + 1.5, 47.7}, 10);

    Mesh spout;
    spout.name = "Spout";
    // All three spout boxes are 4 units thick in z, from -3.8 to 0.2.
    addBox(spout, {-72, deckY, -3.8}, {-68, 92, 0.2}, 10);    // post on the deck
    addBox(spout, {-72, 86, -3.8}, {-24, 90, 0.2}, 10);       // arm over the water
    addBox(spout, {-27.5, 84.5, -3.8}, {-23.5, 86, 0.2}, 10); // nozzle over the drops' start

    return {deck, tiles, ladder, spout};
}

namespace {

// Little-endian chunk writer; lengths are patched when a chunk closes.
struct ChunkWriter {
    std::vector<uint8_t> bytes;
    // Stack of the start offsets of chunks not yet ended, so nested chunks close innermost first.
    std::vector<size_t> open;

    void u8(uint8_t v) { bytes.push_back(v); }
    // Values are emitted low byte first, whatever the host's byte order.
    void u16(uint16_t v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float v) {
        uint32_t bits;
        // memcpy copies the float's bit pattern without converting it, so the file holds the
        // host's 32-bit float representation.
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // Strings end with a zero byte after their characters.
    void text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        u8(0);
    }
    // A header is a 16-bit id plus a 32-bit length written as 0 until end() fills it in.
    void begin(uint16_t id) {
        open.push_back(bytes.size());
        u16(id);
        u32(0);
    }
    void end() {
        const size_t start = open.back();
        open.pop_back();
        // The length counts from the chunk's own id, so it includes the 6-byte header and every
        // nested chunk; an empty chunk gets 6.
        const uint32_t length = static_cast<uint32_t>(bytes.size() - start);
        for (int k = 0; k < 4; ++k)
            bytes[start + 2 + k] = static_cast<uint8_t>(length >> (8 * k));
    }
};

// Show axes (y up) to the file's (z up): the reader maps file (x, y, z) to (x, z, -y).
void fileVertex(ChunkWriter& w, P3 p) {
    // Show (x, y, z) is written as (x, -z, y), and the reader's mapping to (x, z, -y) turns that
    // back into (x, y, z).
    w.f32(static_cast<float>(p.x));
    w.f32(static_cast<float>(-p.z));
    w.f32(static_cast<float>(p.y));
}

// Writes a colour as three floats in a chunk of its own, nested inside whatever chunk the caller
// has open.
void colourChunk(ChunkWriter& w, float r, float g, float b) {
    w.begin(0x0010);
    w.f32(r);
    w.f32(g);
    w.f32(b);
    w.end();
}

// The number of values in key decides how many floats follow: 3 for position and scale, 4 for
// rotation.
void trackChunk(ChunkWriter& w, uint16_t id, std::initializer_list<float> key) {
    w.begin(id);
    w.u16(0); // flags
    for (int k = 0; k < 4; ++k)
        w.u16(0);
    w.u32(1); // one key at frame 0
    w.u32(0);
    w.u16(0);
    for (float value : key)
        w.f32(value);
    w.end();
}

} // namespace

// Writes one main chunk holding the editor chunk (settings, one material, one object per mesh, a
// light and a camera) and the key framer chunk, which has one node per mesh in the same order as
// the objects.
std::vector<uint8_t> writePool3ds(const std::vector<Mesh>& objects) {
    ChunkWriter w;
    w.begin(0x4D4D); // main
    w.begin(0x0002); // file version, not read by the show
    w.u32(3);
    w.end();

    w.begin(0x3D3D); // editor
    w.begin(0x3D3E);
    w.u32(3);
    w.end();
    w.begin(0x0100); // master scale, not read by the show
    w.f32(1.0f);
    w.end();
    w.begin(0x1200); // background colour
    colourChunk(w, 0.66f, 0.04f, 0.04f);
    w.end();
    w.begin(0x2100); // ambient light
    colourChunk(w, 0.2f, 0.2f, 0.2f);
    w.end();
    w.begin(0xAFFF); // material
    w.begin(0xA000);
    w.text("PoolTiles");
    w.end();
    w.begin(0xA020);
    colourChunk(w, 0.6f, 0.7f, 1.0f);
    w.end();
    w.begin(0xA200);
    w.begin(0xA300);
    w.text("TILES.BMP");
    w.end();
    w.end();
    w.end();

    // Counts and indices go out as 16-bit values, which holds for these meshes: each has under a
    // thousand vertices and about a thousand faces at most.
    for (const Mesh& mesh : objects) {
        w.begin(0x4000);
        w.text(mesh.name);
        w.begin(0x4100);
        w.begin(0x4110);
        w.u16(static_cast<uint16_t>(mesh.vertices.size()));
        for (const MeshVertex& v : mesh.vertices)
            fileVertex(w, v.p);
        w.end();
        w.begin(0x4140);
        w.u16(static_cast<uint16_t>(mesh.vertices.size()));
        for (const MeshVertex& v : mesh.vertices) {
            w.f32(static_cast<float>(v.u));
            w.f32(static_cast<float>(v.v));
        }
        w.end();
        w.begin(0x4160); // mesh matrix: identity, no offset
        for (int k = 0; k < 12; ++k)
            w.f32(k == 0 || k == 4 || k == 8 ? 1.0f : 0.0f);
        w.end();
        w.begin(0x4120);
        w.u16(static_cast<uint16_t>(mesh.faces.size()));
        for (const auto& f : mesh.faces) {
            w.u16(static_cast<uint16_t>(f[0]));
            w.u16(static_cast<uint16_t>(f[1]));
            w.u16(static_cast<uint16_t>(f[2]));
            w.u16(7); // all edges visible
        }
        // Every face, by index 0 to n-1, gets the one material, named as in the editor's material
        // chunk.
        w.begin(0x4130);
        w.text("PoolTiles");
        w.u16(static_cast<uint16_t>(mesh.faces.size()));
        for (size_t k = 0; k < mesh.faces.size(); ++k)
            w.u16(static_cast<uint16_t>(k));
        w.end();
        w.begin(0x4150);
        for (size_t k = 0; k < mesh.faces.size(); ++k)
            w.u32(1);
        w.end();
        // These three ends close, in reverse order, the chunks opened at the top of the loop; the
        // face list also contains the two chunks written just after the faces.
        w.end(); // face list
        w.end(); // triangle mesh
        w.end(); // named object
    }

    w.begin(0x4000);
    w.text("Light01");
    w.begin(0x4600);
    // The light's position goes through fileVertex, so it is given in show axes like the meshes.
    fileVertex(w, {60.0, 150.0, -80.0});
    colourChunk(w, 1.0f, 1.0f, 1.0f);
    w.end();
    w.end();

    w.begin(0x4000);
    w.text("Camera01");
    w.begin(0x4700);
    fileVertex(w, {-100.0, 100.0, -100.0});
    // The camera's position comes first, then its target, both in show axes; the target is the
    // origin.
    fileVertex(w, {0.0, 0.0, 0.0});
    w.f32(0.0f);  // bank
    w.f32(35.0f); // lens
    w.end();
    w.end();
    w.end(); // editor

    w.begin(0xB000); // key framer
    w.begin(0xB008);
    w.u32(0);
    w.u32(100);
    w.end();
    for (size_t i = 0; i < objects.size(); ++i) {
        w.begin(0xB002);
        w.begin(0xB030);
        // Each node's id is its object's place in the list, counting from 0.
        w.u16(static_cast<uint16_t>(i));
        w.end();
        w.begin(0xB010);
        // Node names repeat the object names in the same order, which ties each node to its
        // object.
        w.text(objects[i].name);
        w.u16(0);
        w.u16(0);
        w.u16(0xFFFF); // no parent
        w.end();
        w.begin(0xB013);
        for (int k = 0; k < 3; ++k)
            w.f32(0.0f);
        w.end();
        trackChunk(w, 0xB020, {0.0f, 0.0f, 0.0f});       // position
        trackChunk(w, 0xB021, {0.0f, 0.0f, 0.0f, 1.0f}); // rotation: angle, axis
        trackChunk(w, 0xB022, {1.0f, 1.0f, 1.0f});       // scale
        w.end();
    }
    w.end(); // key framer
    w.end(); // main
    // Every begin above has its end by here, so open is empty and every length is filled in.
    return w.bytes;
}
