#include "scenes/ripple_sheets/ripple_sheets_scene.h"

#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <vector>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "scenes/scene_overlay_pictures.h"

RippleScene rippleScene;

namespace {

constexpr float kSpacing = 150.0f; // units between neighbouring points

// The grid of the last timer time drawn, shared by the four sheets of a frame, and the
// quad corner indices, which never change. Built on first use.
struct RippleCache {
    std::unique_ptr<RippleGrid> grid; // null until the first sheet
    bool valid = false;               // grid holds the sheet of grid->time
    std::vector<GLuint> quadIndices;  // 99 x 99 quads, 4 corners each, in drawing order
};
RippleCache rippleCache;

const RippleGrid& currentGrid(float t) {
    if (!rippleCache.grid)
        rippleCache.grid = std::make_unique<RippleGrid>();
    if (!rippleCache.valid || rippleCache.grid->time != t) {
        buildRippleGrid(t, *rippleCache.grid);
        rippleCache.valid = true;
    }
    return *rippleCache.grid;
}

constexpr int pointIndex(int c, int r) {
    return r * kRippleColumns + c;
}

// Quad (c, r): corners (c, r), (c, r + 1), (c + 1, r + 1), (c + 1, r).
template <typename Corner> void forEachQuadCorner(Corner corner) {
    for (int r = 0; r + 1 < kRippleRows; ++r) {
        for (int c = 0; c + 1 < kRippleColumns; ++c) {
            corner(pointIndex(c, r));
            corner(pointIndex(c, r + 1));
            corner(pointIndex(c + 1, r + 1));
            corner(pointIndex(c + 1, r));
        }
    }
}

const std::vector<GLuint>& quadIndices() {
    if (rippleCache.quadIndices.empty()) {
        rippleCache.quadIndices.reserve(static_cast<size_t>(kRippleRows - 1) *
                                        (kRippleColumns - 1) * 4);
        forEachQuadCorner(
            [](int index) { rippleCache.quadIndices.push_back(static_cast<GLuint>(index)); });
    }
    return rippleCache.quadIndices;
}

struct SheetPass {
    GLenum source, destination; // blend factors
    float x, y, z;              // translation after the two rotations
    bool withCamera;            // keeps the camera's look-at; the others start from identity
};

// Passes 1 and 3 add the texture, 2 and 4 multiply the frame by one minus it.
constexpr SheetPass kPasses[4] = {
    {GL_ONE, GL_SRC_ALPHA, 0.0f, 0.0f, -1500.0f, true},
    {GL_ZERO, GL_ONE_MINUS_SRC_COLOR, 0.0f, 1000.0f, -2000.0f, false},
    {GL_ONE, GL_SRC_ALPHA, 2000.0f, 0.0f, -2500.0f, false},
    {GL_ZERO, GL_ONE_MINUS_SRC_COLOR, 0.0f, -1000.0f, -3000.0f, false},
};

} // namespace

void buildRippleGrid(float t, RippleGrid& grid) {
    grid.time = t;
    const float u = t / kRippleTimeDivisor;
    const float amplitude = 4.0f * std::sin(1.5f * u);
    const float slide = t / 16.0f;
    const float textureScale = static_cast<float>(kRippleTextureDivisor * 4);
    // Rows and columns are taken directly as angles in radians.
    float columnWave[kRippleColumns];
    for (int c = 0; c < kRippleColumns; ++c)
        columnWave[c] = 26.0f * std::sin(static_cast<float>(c) + 3.0f * u);
    for (int r = 0; r < kRippleRows; ++r) {
        const float rowWave = 25.0f * std::cos(static_cast<float>(r) + 2.0f * u);
        const float y = (static_cast<float>(r) - kRippleRows * 0.5f) * kSpacing;
        for (int c = 0; c < kRippleColumns; ++c) {
            const float x = (static_cast<float>(c) - kRippleColumns * 0.5f) * kSpacing;
            float* p = grid.positions[pointIndex(c, r)];
            p[0] = x;
            p[1] = y;
            p[2] = (rowWave + columnWave[c]) * amplitude;
            float* tc = grid.texCoords[pointIndex(c, r)];
            tc[0] = x / textureScale + slide;
            tc[1] = y / textureScale + slide;
        }
    }
}

void prepareRippleScene() {
    rippleScene.rippleTexture = loadBitmapTexture(195);
}

void drawRippleSheet() {
    if (!rippleScene.sheetArrays) {
        rippleCache.valid = false;
        drawRippleSheetImmediate();
        return;
    }
    const RippleGrid& grid = currentGrid(programClock.timerTime);
    const std::vector<GLuint>& indices = quadIndices();

    glClientActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, grid.positions);
    glTexCoordPointer(2, GL_FLOAT, 0, grid.texCoords);
    glDrawElements(GL_QUADS, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void drawRippleSheetImmediate() {
    const RippleGrid& grid = currentGrid(programClock.timerTime);
    glBegin(GL_QUADS);
    forEachQuadCorner([&grid](int index) {
        glTexCoord2fv(grid.texCoords[index]);
        glVertex3fv(grid.positions[index]);
    });
    glEnd();
}

void drawRippleScene() {
    const float t = programClock.timerTime;

    beginSceneFrame();

    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, rippleScene.rippleTexture);
    glColor4ub(255, 255, 255, 255);

    glLoadIdentity();
    gluLookAt(5000.0, 1000.0, 4000.0f - 150.0f * std::sin(t / kRippleTimeDivisor), 0.0, 0.0, 0.0,
              0.0, 1.0, 0.0);

    // No depth test: the sheets are composed purely in drawing order.
    glEnable(GL_BLEND);
    for (const SheetPass& pass : kPasses) {
        glBlendFunc(pass.source, pass.destination);
        if (!pass.withCamera)
            glLoadIdentity();
        glRotatef(45.0f, 1.0f, 0.0f, 0.0f);
        glRotatef(-220.0f, 0.0f, 0.0f, 1.0f);
        glTranslatef(pass.x, pass.y, pass.z);
        drawRippleSheet();
    }

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);

    drawScreenQuad(sceneOverlayPictures.ripplePicture, 1.0f, 0.9f, 0.0f, -0.3f, 0.0f);
}
