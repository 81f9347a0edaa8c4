/*
 * Tests for the closing scene's geometry and drawing. buildRibbonCrown turns each face of a seed
 * mesh into 12 strands of 14 segments with 6 samples each: 1008 vertices, joined by 168 strips of
 * 12 indices. crownIndex gives that layout, and the geometry tests check starts, sideways
 * amplitude, descent, strip pairing, texture coordinates and normals against it. buildGlowSlices
 * is checked for its fixed stack of 15 textured squares. The drawing tests render frames in a
 * shared GL context and compare pixels across music times, timer values and the plain and faster
 * draw paths.
 */
#include "scenes/closing/closing_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/music.h"
#include "direction/transitions.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "support/gl_test_context.h"

namespace {

// Vertices are stored flat as x, y, z floats, so vertex i starts at float 3i.
Vec3 vertexAt(const RibbonCrown& crown, int index) {
    return {crown.vertices[3 * index], crown.vertices[3 * index + 1],
            crown.vertices[3 * index + 2]};
}

// Samples are innermost, then segments, then strands. For example, strand 1, segment 2, sample 3
// gives 6 × (14 + 2) + 3 = 99.
int crownIndex(int strand, int segment, int sample) {
    return 6 * (14 * strand + segment) + sample;
}

class CrownTest : public ::testing::Test {
  protected:
    SeedMesh seed = closingSeedTriangle();
    // Declared after `seed`, so it is built from the seed triangle already initialised. Both are
    // rebuilt for each test.
    RibbonCrown crown = buildRibbonCrown(seed);
};

// 12 × 14 × 6 = 1008 vertices. 12 × 14 = 168 strips, each taking 2 indices per sample, so 12
// indices, with strip i starting at 12i in one contiguous array.
TEST_F(CrownTest, OneFaceGives1008VerticesAnd168Strips) {
    EXPECT_EQ(crown.vertices.size(), 1008u * 3);
    EXPECT_EQ(crown.normals.size(), 1008u * 3);
    EXPECT_EQ(crown.texCoords.size(), 1008u * 2);
    ASSERT_EQ(crown.stripCounts.size(), 168u);
    ASSERT_EQ(crown.stripStarts.size(), 168u);
    EXPECT_EQ(crown.strips.size(), 168u * 12);
    for (size_t i = 0; i < 168; ++i) {
        EXPECT_EQ(crown.stripCounts[i], 12);
        EXPECT_EQ(crown.stripStarts[i], static_cast<int>(12 * i));
    }
}

TEST_F(CrownTest, EachFurtherFaceAddsItsOwnCrown) {
    // The second face reuses seed vertices 0 and 2 and adds a new vertex 3.
    SeedMesh two = seed;
    two.vertices.push_back(Vec3(0.0f, -2.0f, 0.0f));
    two.faces.push_back({0, 2, 3});
    const RibbonCrown both = buildRibbonCrown(two);
    EXPECT_EQ(both.vertices.size(), 2u * 1008 * 3);
    EXPECT_EQ(both.stripCounts.size(), 2u * 168);
    // The first face's crown is unchanged; the second one's indices are offset by 1008.
    EXPECT_EQ(std::vector<float>(both.vertices.begin(), both.vertices.begin() + 3024),
              crown.vertices);
    // Index 168 × 12 is the first entry of the second face's first strip. It must point at that
    // face's first vertex, 1008.
    EXPECT_EQ(both.strips[168 * 12], 1008);
}

TEST_F(CrownTest, StrandsStartOnTheEdgesAndTheCornerStrandsAtTheCorners) {
    const Vec3 corners[3] = {seed.vertices[0], seed.vertices[1], seed.vertices[2]};
    for (int j = 0; j < 12; ++j) {
        // Strand j lies on edge j / 4, at fraction (j % 4) / 4 from its first corner. For example,
        // strand 6 sits halfway along edge 1.
        const Vec3 va = corners[j / 4];
        const Vec3 vb = corners[(j / 4 + 1) % 3];
        const float s = static_cast<float>(j % 4) / 4.0f;
        const Vec3 start = va + s * (vb - va);
        const Vec3 first = vertexAt(crown, crownIndex(j, 0, 0));
        // The first sample is a fifth of a unit down the normal, beside the start point by
        // the ribbon's amplitude (under 0.2).
        EXPECT_NEAR(first.z, 0.2f, 1e-5f) << "strand " << j;
        const Vec3 offset(first.x - start.x, first.y - start.y, 0.0f);
        EXPECT_LT(std::sqrt(offset.lengthSquared()), 0.2f) << "strand " << j;
    }
    for (int corner = 0; corner < 3; ++corner) {
        // Strands 0, 4 and 8 have fraction 0, so each must start near its own corner and far from
        // the other two.
        const Vec3 first = vertexAt(crown, crownIndex(4 * corner, 0, 0));
        for (int other = 0; other < 3; ++other) {
            const Vec3 d(first.x - corners[other].x, first.y - corners[other].y, 0.0f);
            if (other == corner)
                EXPECT_LT(std::sqrt(d.lengthSquared()), 0.2f);
            else
                EXPECT_GT(std::sqrt(d.lengthSquared()), 1.0f);
        }
    }
}

TEST_F(CrownTest, StrandsHangDownTheNormalBesideTheirPlaneByTheirAmplitude) {
    // The sideways amplitude for s = 0, 0.25, 0.5 and 0.75 (the centroid is the origin).
    const float amplitude[4] = {0.1819f, 0.1703f, 0.1819f, 0.1945f};
    for (int j = 0; j < 12; ++j) {
        const Vec3 va = seed.vertices[j / 4];
        const Vec3 vb = seed.vertices[(j / 4 + 1) % 3];
        const Vec3 start = va + (static_cast<float>(j % 4) / 4.0f) * (vb - va);
        // Across the vertical plane through the axis and the strand's start.
        Vec3 across = Vec3(0.0f, 0.0f, 1.0f).cross(Vec3(start.x, start.y, 0.0f));
        across *= 1.0f / std::sqrt(across.lengthSquared());
        const Vec3 first = vertexAt(crown, crownIndex(j, 0, 0));
        const float side = first.dot(across);
        float previousEnd = 0.0f;
        for (int m = 0; m < 14; ++m) {
            for (int w = 0; w < 6; ++w) {
                const Vec3 v = vertexAt(crown, crownIndex(j, m, w));
                // Every sample of a strand keeps the same sideways distance, and that distance
                // depends only on the strand's fraction along its edge.
                ASSERT_NEAR(std::fabs(v.dot(across)), amplitude[j % 4], 5e-4f)
                    << "strand " << j << " segment " << m << " sample " << w;
                ASSERT_NEAR(v.dot(across), side, 1e-3f) << "the ribbon keeps to one side";
                if (w > 0) {
                    // Within a segment each sample sits strictly lower along the normal than the
                    // one before.
                    ASSERT_GT(v.z, vertexAt(crown, crownIndex(j, m, w - 1)).z);
                }
            }
            // Sample 4 is the segment's end: a unit down less a fifteenth towards the centroid.
            const float end = vertexAt(crown, crownIndex(j, m, 4)).z;
            // For example, segment 0 ends at 1, and segment 1 at 1 + 1 − 1/15 ≈ 1.9333.
            EXPECT_NEAR(end, previousEnd + 1.0f - previousEnd * 0.0666666701f, 1e-4f);
            previousEnd = end;
        }
    }
}

TEST_F(CrownTest, StripsJoinNeighbouringStrandsNeverAlongOne) {
    for (int j = 0; j < 12; ++j)
        for (int m = 0; m < 14; ++m) {
            const uint16_t* strip = &crown.strips[crown.stripStarts[14 * j + m]];
            for (int w = 0; w < 6; ++w) {
                ASSERT_EQ(strip[2 * w], crownIndex(j, m, w));
                // Each strip alternates between strand j and strand j + 1. Strand 11 pairs with
                // strand 0, which closes the ring.
                ASSERT_EQ(strip[2 * w + 1], crownIndex((j + 1) % 12, m, w)) << j << "," << m;
            }
        }
}

TEST_F(CrownTest, TextureCoordinatesRunAcrossSamplesAndDownSegments) {
    for (int j : {0, 7, 11})
        for (int m : {0, 1, 13})
            for (int w = 0; w < 6; ++w) {
                const int i = crownIndex(j, m, w);
                // u runs 0, 0.2, … 1 across the six samples. v is the segment number times the
                // float nearest 1/14, compared exactly.
                EXPECT_FLOAT_EQ(crown.texCoords[2 * i], 0.2f * w);
                EXPECT_EQ(crown.texCoords[2 * i + 1], static_cast<float>(m) * 0.0714285746f);
            }
}

TEST_F(CrownTest, NormalsAreUnitAndEverythingIsFinite) {
    // Only the first face's 1008 vertices exist here, since the seed has one face.
    for (int i = 0; i < 1008; ++i) {
        const Vec3 n(crown.normals[3 * i], crown.normals[3 * i + 1], crown.normals[3 * i + 2]);
        ASSERT_NEAR(n.lengthSquared(), 1.0f, 1e-4f) << "vertex " << i;
        const Vec3 v = vertexAt(crown, i);
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST(GlowSlices, FifteenSlicesHalfAUnitApart) {
    ClosingScene scene;
    buildGlowSlices(scene);
    // Each slice is the square from -1.2 to 2.7 in x and y. Its texture coordinates are mirrored
    // in both directions, so corner (-1.2, -1.2) takes (1, 1).
    const float corners[4][4] = {
        {-1.2f, -1.2f, 1, 1}, {-1.2f, 2.7f, 1, 0}, {2.7f, 2.7f, 0, 0}, {2.7f, -1.2f, 0, 1}};
    for (int k = 0; k < 15; ++k)
        for (int i = 0; i < 4; ++i) {
            const int v = 4 * k + i;
            EXPECT_EQ(scene.sliceVertices[3 * v], corners[i][0]);
            EXPECT_EQ(scene.sliceVertices[3 * v + 1], corners[i][1]);
            // Slice k sits at height 0.5k, so the 15 slices span 0 to 7.
            EXPECT_EQ(scene.sliceVertices[3 * v + 2], 0.5f * k);
            EXPECT_EQ(scene.sliceTexCoords[2 * v], corners[i][2]);
            EXPECT_EQ(scene.sliceTexCoords[2 * v + 1], corners[i][3]);
            // Indices are the identity, 0 to 59.
            EXPECT_EQ(scene.sliceIndices[v], v);
        }
}

// ---- Drawing ------------------------------------------------------------------------------

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class ClosingDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ensureGlTestContext(kWidth, kHeight));
        // Preparation runs before every test, and TearDown releases it again.
        prepareClosingScene();
    }
    void TearDown() override {
        releaseClosingScene();
        // Leave the shared context as other tests expect it: what the scene keeps beyond
        // the attribute save (matrices, unit 1's texture rotation) and the preparation's
        // last texture binding.
        for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
            glActiveTextureARBPtr(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
        }
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
    }

    // Unlike a stepping scene, drawing depends only on the two clocks set here. The attribute push
    // and pop keep the scene's GL state changes from reaching the next frame.
    std::vector<uint8_t> frameAt(float music, float timer) {
        musicState.musicTime = music;
        programClock.timerTime = timer;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        drawClosingScene();
        glPopAttrib();
        return readPixelsRgba(0, 0, kWidth, kHeight);
    }
};

TEST_F(ClosingDrawing, PictureIsAddedInTheMiddleOnlyAfterItsTime) {
    // The two music times bracket the moment the picture appears. The timer is the same for both,
    // so nothing else changes.
    const std::vector<uint8_t> before = frameAt(213.613f, 5.0f);
    const std::vector<uint8_t> after = frameAt(213.7f, 5.0f);
    long addedInside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The middle square, -0.5 to 0.5 in both directions, with a pixel to spare.
            const bool inside = x > kWidth / 4 && x < 3 * kWidth / 4 - 1 && y > kHeight / 4 &&
                                y < 3 * kHeight / 4 - 1;
            // With 160 × 120 pixels, inside is x 41..118 and y 31..88, and outside is x < 39 or x
            // > 120, y < 29 or y > 90. The two-pixel band between them is left unchecked for edge
            // rasterisation.
            const bool outside = x < kWidth / 4 - 1 || x > 3 * kWidth / 4 || y < kHeight / 4 - 1 ||
                                 y > 3 * kHeight / 4;
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kWidth + x) * 4 + c;
                if (outside) {
                    ASSERT_EQ(after[i], before[i]) << "outside the picture at " << x << "," << y;
                }
                if (inside) {
                    ASSERT_GE(after[i], before[i]) << "the picture only adds";
                    addedInside += after[i] - before[i];
                }
            }
        }
    // Summed over all channels of the inside pixels, so a faint picture still has to add a clear
    // amount.
    EXPECT_GT(addedInside, 1000);
}

TEST_F(ClosingDrawing, FastPathsGiveTheSamePictureAsThePlainOne) {
    // Plain: one draw call per strip and fifteen glow passes. Several heights and light
    // turns, with and without the picture; alpha included.
    const auto multiDraw = glMultiDrawElementsEXTPtr;
    for (const float timer : {0.0f, 2.0f, 4.712389f, 7.5f, 11.0f, 16.0f}) {
        // Timer values above 7 are paired with a music time after the picture appears, and the
        // others with one before, so both states are compared.
        const float music = timer > 7.0f ? 214.0f : 205.0f;
        closingScene.glowRegrouped = false;
        glMultiDrawElementsEXTPtr = nullptr;
        const std::vector<uint8_t> plain = frameAt(music, timer);
        closingScene.glowRegrouped = true;
        glMultiDrawElementsEXTPtr = multiDraw;
        const std::vector<uint8_t> fast = frameAt(music, timer);
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            differing += plain[i] != fast[i];
        // Any byte differing, alpha included, fails the case.
        EXPECT_EQ(differing, 0u) << "at T = " << timer;
    }
}

TEST_F(ClosingDrawing, CrownsBobWithTheTimer) {
    // a = 1 + sin(T / 3): 1 at T = 0, 2 (the highest) at T = 1.5 pi.
    const std::vector<uint8_t> start = frameAt(205.0f, 0.0f);
    // 4.712389 is 1.5π, where the bob is at its highest, so the frame must differ from the one at
    // T = 0.
    const std::vector<uint8_t> high = frameAt(205.0f, 4.712389f);
    EXPECT_NE(start, high);
}

} // namespace
