/*
 * Keeps two height states of a square grid and alternates between them. initWaterSurface lays out
 * the flat grid, the strip indices and the update weights, and allocateWaterOutputs adds the
 * arrays GL reads. Each stepWater or advanceWater writes the next heights into the older state,
 * refreshes the normals, then copies positions and normals into those arrays. drawWater hands the
 * arrays to GL as one triangle strip per pair of rows. Because initWaterSurface and releaseWater
 * both free the output arrays, allocateWaterOutputs must follow every initWaterSurface.
 */
#include "assets/water_surface.h"

#include <new>

#include "assets/bitmap_texture.h"

void WaterSurface::waterCoefficients(float timeStep, float spacing, float waveSpeed, float damping,
                                     float& k1, float& k2, float& k3) {
    // Worked example: timeStep 0.02, spacing 1, waveSpeed 10 and damping 0 give f1 0.04 and f2
    // 0.5, so k1 1.84, k2 -1 and k3 0.04. k1 + k2 + 4 k3 always comes to 1, so a flat surface
    // stays flat.
    const float f1 = waveSpeed * waveSpeed * timeStep * timeStep / (spacing * spacing);
    const float f2 = 1.0f / (damping * timeStep + 2.0f);
    k1 = (4.0f - 8.0f * f1) * f2;
    k2 = (damping * timeStep - 2.0f) * f2;
    k3 = 2.0f * f1 * f2;
}

int WaterSurface::initWaterSurface(float timeStep_, uint32_t size_, float spacing_,
                                   float waveSpeed_, float damping_) {
    // Runs while size still holds the old value, since releaseWater walks size strip rows; it also
    // drops any output arrays, which allocateWaterOutputs has to make again.
    releaseWater();
    timeStep = timeStep_;
    size = size_;
    spacing = spacing_;
    waveSpeed = waveSpeed_;
    damping = damping_;
    pointCount = size * size;

    heights[0] = new (std::nothrow) Vec3[pointCount];
    heights[1] = new (std::nothrow) Vec3[pointCount];
    normals = new (std::nothrow) Vec3[pointCount];
    if (heights[0] == nullptr || heights[1] == nullptr || normals == nullptr) {
        return -1;
    }

    // With size 4, half is 2, so columns 0 to 3 rest at -2, -1, 0 and 1 times spacing.
    const float half = static_cast<float>(size) / 2.0f;
    for (uint32_t i = 0; i < size; ++i) {
        for (uint32_t j = 0; j < size; ++j) {
            const uint32_t n = i * size + j;
            heights[0][n] = Vec3((static_cast<float>(j) - half) * spacing, 0.0f,
                                 (static_cast<float>(i) - half) * spacing);
            // y stays 2 x spacing, so a central height difference taken over two spacings gives
            // the slope; drawWater turns on GL_NORMALIZE for the length.
            normals[n] = Vec3(0.0f, 2.0f * spacing, 0.0f);
        }
    }
    for (uint32_t n = 0; n < pointCount; ++n) {
        heights[1][n] = heights[0][n];
    }
    current = 0;

    // The () zeroes every row pointer, so when a row allocation below fails, releaseWater can
    // still delete the rows that were never made.
    strips = new (std::nothrow) uint32_t*[size]();
    if (strips == nullptr) {
        return -1;
    }
    for (uint32_t r = 0; r < size; ++r) {
        strips[r] = new (std::nothrow) uint32_t[2 * size];
        if (strips[r] == nullptr) {
            return -1;
        }
        // The last row's strip points one row past the grid; it is never drawn.
        for (uint32_t j = 0; j < size; ++j) {
            strips[r][2 * j] = r * size + j;
            // Interleaves rows r and r + 1: with size 3, row 0 gives 0, 3, 1, 4, 2, 5.
            strips[r][2 * j + 1] = (r + 1) * size + j;
        }
    }

    waterCoefficients(timeStep, spacing, waveSpeed, damping, k1, k2, k3);
    return 0;
}

int WaterSurface::allocateWaterOutputs() {
    delete[] renderPositions;
    delete[] renderNormals;
    renderPositions = new (std::nothrow) Vec3[pointCount];
    renderNormals = new (std::nothrow) Vec3[pointCount];
    return renderPositions != nullptr && renderNormals != nullptr ? 0 : -1;
}

int WaterSurface::setWaterTexture(uint16_t id) {
    if (texture != 0) {
        glDeleteTextures(1, &texture);
        texture = 0;
    }
    if (id == 0) {
        return 0;
    }
    texture = loadBitmapTexture(id);
    return texture != 0 ? 0 : -1;
}

int WaterSurface::stepWater(double now) {
    // On a step, lastStepTime takes now itself rather than adding timeStep, so a long gap yields a
    // single step.
    if (static_cast<double>(timeStep) > now - lastStepTime) {
        return -1;
    }
    lastStepTime = now;
    advanceWater();
    return 0;
}

void WaterSurface::advanceWater() {
    if (heights[0] == nullptr || heights[1] == nullptr || normals == nullptr) {
        return; // nothing to step: initialisation failed
    }

    // After the flip, s is the newer state and d the older one, whose y is read as the previous
    // height and then replaced; edge points are never updated and keep their heights.
    current ^= 1;
    const Vec3* s = heights[current];
    Vec3* d = heights[current ^ 1];
    const uint32_t n = size;
    for (uint32_t i = 1; i + 1 < n; ++i) {
        for (uint32_t j = 1; j + 1 < n; ++j) {
            const uint32_t at = i * n + j;
            d[at].y = k3 * (s[at + n].y + s[at - n].y + s[at + 1].y + s[at - 1].y) + k1 * s[at].y +
                      k2 * d[at].y;
            // Left and upper neighbours already hold the new state, right and lower ones
            // the old: the normal mixes both on purpose.
            normals[at].x = d[at - 1].y - d[at + 1].y;
            normals[at].z = d[at - n].y - d[at + n].y;
        }
    }

    if (renderPositions != nullptr) {
        for (uint32_t k = 0; k < pointCount; ++k) {
            // Copies the state the step read from, not the one it just wrote.
            renderPositions[k] = s[k];
        }
    }
    if (renderNormals != nullptr) {
        for (uint32_t k = 0; k < pointCount; ++k) {
            renderNormals[k] = normals[k];
        }
    }
}

bool WaterSurface::setWaterPoint(int32_t a, int32_t b, const Vec3& point) {
    if (heights[current] == nullptr || a < 0 || b < 0 || static_cast<uint32_t>(a) >= size ||
        static_cast<uint32_t>(b) >= size) {
        return false;
    }
    heights[current][static_cast<uint32_t>(b) * size + static_cast<uint32_t>(a)] = point;
    return true;
}

void WaterSurface::drawWater() const {
    const GLfloat lightPosition[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, renderPositions);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, renderNormals);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);

    if (texture != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }

    // Nothing to draw until both arrays exist and have been filled by a step.
    if (renderPositions != nullptr && renderNormals != nullptr && strips != nullptr) {
        // In four flushed slabs: a software GL's threads fill one while this thread sets up
        // the next (the strips keep their order).
        constexpr uint32_t kSlabs = 4;
        // Spreads the size - 1 drawn strips over four slabs, rounding up: size 9 gives 8 strips
        // and slab 2, so flushes follow rows 1, 3 and 5, with none after the last.
        const uint32_t slab = (size + kSlabs - 2) / kSlabs;
        for (uint32_t r = 0; r + 1 < size; ++r) {
            glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(2 * size), GL_UNSIGNED_INT,
                           strips[r]);
            if ((r + 1) % slab == 0 && r + 2 < size)
                glFlush();
        }
    }

    // Switched off whether or not they were on; light 0 stays enabled.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void WaterSurface::releaseWater() {
    delete[] heights[0];
    delete[] heights[1];
    delete[] normals;
    delete[] renderPositions;
    delete[] renderNormals;
    heights[0] = heights[1] = nullptr;
    normals = nullptr;
    renderPositions = renderNormals = nullptr;
    if (strips != nullptr) {
        for (uint32_t r = 0; r < size; ++r) {
            delete[] strips[r];
        }
        delete[] strips;
        strips = nullptr;
    }
    current = 0;
    lastStepTime = 0.0;
}
