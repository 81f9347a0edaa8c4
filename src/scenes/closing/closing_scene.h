// The closing scene, from the last cut to the end: three lit, two-textured crowns of
// ribbons hanging from above and bobbing on the program timer, fifteen additive glow
// slices, and after 213.613 s the closing picture over the middle of the screen. The crown
// is built once from a seed triangle. Main thread only.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "assets/vec3.h"

// A triangle mesh the crown grows from; each face gives its own crown of 12 strands.
struct SeedMesh {
    std::vector<Vec3> vertices;
    std::vector<std::array<uint16_t, 3>> faces; // vertex indices a, b, c
};

constexpr int kCrownStrands = 12;     // per face, four starting on each edge
constexpr int kCrownSegments = 14;    // Hermite segments per strand
constexpr int kCrownSamples = 6;      // vertices per segment
constexpr int kCrownStripLength = 12; // indices per strip: 6 pairs
constexpr int kCrownVerticesPerFace = kCrownStrands * kCrownSegments * kCrownSamples; // 1008
constexpr int kCrownStripsPerFace = kCrownStrands * kCrownSegments;                   // 168
constexpr int kGlowSlices = 15;

// The crown's arrays, vertex (j, m, w) of face f at 1008 f + 6 (14 j + m) + w.
struct RibbonCrown {
    std::vector<float> vertices;      // 3 floats each
    std::vector<float> normals;       // 3 floats each, unit length
    std::vector<float> texCoords;     // 2 floats each
    std::vector<uint16_t> strips;     // 12 indices per strip, strand by strand, segment by segment
    std::vector<GLsizei> stripCounts; // 12 each
    std::vector<int> stripStarts;     // position of each strip's first index in strips
};

// The frame before and after one pass of the glow slices, for adding the other passes.
struct GlowCopies {
    GLuint before = 0; // RGBA textures of the viewport's size, made on first use
    GLuint after = 0;
    int width = 0; // pixels
    int height = 0;
};

// Everything the scene keeps, written by prepareClosingScene unless said otherwise.
struct ClosingScene {
    SeedMesh seedTriangle;
    RibbonCrown crown;
    std::vector<const GLvoid*> stripPointers; // first index of each strip in crown.strips
    std::array<float, kGlowSlices * 4 * 3> sliceVertices{};
    std::array<float, kGlowSlices * 4 * 2> sliceTexCoords{};
    std::array<uint16_t, kGlowSlices * 4> sliceIndices{};
    GLuint crownBaseTexture = 0; // 143, unit 0
    GLuint crownSphereMap = 0;   // 123, unit 1
    GLuint glowTexture = 0;      // 144
    GLuint closingPicture = 0;   // 202
    GlowCopies glowCopies;       // written by drawClosingScene, freed by the release
    bool glowRegrouped = true;   // one glow pass plus copies (same picture); false draws all
                                 // 15 passes (for comparison)
};
extern ClosingScene closingScene;

// The seed triangle (-0.7, -0.5, 0), (0, 1, 0), (0.7, -0.5, 0).
SeedMesh closingSeedTriangle();

// Grows the crown from every face of seed (at most 65, so 16-bit indices reach them all).
RibbonCrown buildRibbonCrown(const SeedMesh& seed);

// Fills the glow slice arrays of scene.
void buildGlowSlices(ClosingScene& scene);

void prepareClosingScene();
void drawClosingScene();
void releaseClosingScene();
