/*
 * Prepares, steps, draws and releases the single CauliflowerScene held in cauliflowerScene.
 * Preparation loads two meshes and four textures and turns both meshes y-up. It then builds the
 * deflector's face table from the turned mesh, emits three showers and runs a warm-up, and finally
 * works out the look-at target and the camera keys. Each step frame moves the particles and
 * deflects them off those faces. Each draw places the eye on the music time, draws the lit,
 * sphere-mapped mesh, then draws the particles and floor additively without depth writes.
 * Preparation must come before any step or draw.
 */
#include "scenes/cauliflower/cauliflower_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "platform/data_folder.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"

CauliflowerScene cauliflowerScene;

namespace {

// The particles' dt is the step clock's step: the warm-up is forty seconds of shower.
constexpr float kStepDt = static_cast<float>(kStepSeconds);
// The warm-up passes collide as false: particles fall and respawn, but no face deflects them yet.
constexpr int kWarmUpSteps = 2000; // the showers are spread out before the first frame

// One emitted shower: where, how wide, how fast, and how hard deflections throw it.
struct ShowerBatch {
    int32_t count;
    float x0, y0, z0;
    float spread;
    float speed;
    float speedFactor;
};
// Three batches of 1935 make 5805 particles. emitParticles stops at the system's capacity, so with
// less room the later batches get fewer particles or none.
constexpr ShowerBatch kShowers[3] = {
    {1935, -197.0f, 300.0f, 69.0f, 30.0f, 0.1f, 2.0f},
    {1935, -211.0f, 300.0f, -92.0f, 50.0f, 0.1f, 3.0f},
    {1935, -353.0f, 340.0f, -10.0f, 50.0f, 0.1f, 1.5f},
};

// The meshes were modelled z-up; the show is y-up. Normals are left as read.
void exchangeYZ(AscMesh& mesh) {
    // Only positions swap; texture coordinates stay as read.
    for (int32_t k = 0; k < mesh.vertexCount; ++k) {
        std::swap(mesh.vertices[k].y, mesh.vertices[k].z);
    }
}

} // namespace

Vec3 cauliflowerTarget(const AscMesh& deflector) {
    // lo and hi start at the zero vector, so the box always contains the origin: for vertices
    // whose x runs from 100 to 200, lo.x stays 0 and the centre's x is 100. A mesh with no
    // vertices gives the origin.
    Vec3 lo;
    Vec3 hi;
    for (int32_t k = 0; k < deflector.vertexCount; ++k) {
        const AscVertex& v = deflector.vertices[k];
        lo = Vec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = Vec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    return Vec3((lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, (lo.z + hi.z) / 2.0f);
}

void buildCauliflowerCameraPath() {
    CauliflowerScene& s = cauliflowerScene;
    s.path.keys.clear();
    s.keys.clear();
    // If more than six keys were added here, the vector would reallocate and leave the path's
    // pointers dangling.
    s.keys.reserve(6); // the path keeps pointers: no reallocation after this
    // Each key is a time on the music clock and an eye position; the path is evaluated with
    // musicState.musicTime.
    s.keys.emplace_back(52.0f, Vec3(-800.0f, 400.0f, -800.0f));
    s.keys.emplace_back(58.0f, Vec3(800.0f, 160.0f, -600.0f));
    s.keys.emplace_back(64.0f, Vec3(0.0f, 300.0f, 600.0f));
    s.keys.emplace_back(70.0f, Vec3(-600.0f, 20.0f, 20.0f));
    s.keys.emplace_back(80.0f, Vec3(800.0f, 600.0f, 100.0f));
    s.keys.emplace_back(86.0f, Vec3(0.0f, 1000.0f, 0.0f));
    for (CameraKey& key : s.keys) {
        addCameraKey(s.path, &key);
    }
}

void prepareCauliflowerScene() {
    CauliflowerScene& s = cauliflowerScene;
    initAscMesh(&s.deflector);
    loadAscMesh(dataPath("datas/chouxfleur_deflecteur.asc").c_str(), &s.deflector);
    s.baseTexture = loadBitmapTexture(138);
    s.sphereTexture = loadBitmapTexture(139);
    s.spriteTexture = loadBitmapTexture(124);
    s.floorTexture = loadBitmapTexture(121);
    s.spriteLevels = buildSpriteLevels(bitmapTextureLevels(124));
    initAscMesh(&s.cauliflower);
    loadAscMesh(dataPath("datas/chouxfleur_finalmesh_+.asc").c_str(), &s.cauliflower);

    // These swaps must come before buildDeflectorFaces and cauliflowerTarget, which copy the
    // vertex positions.
    exchangeYZ(s.deflector);
    exchangeYZ(s.cauliflower);
    // Scaling the coordinates by five spreads the base texture five times as far across the mesh.
    for (int32_t k = 0; k < s.cauliflower.vertexCount; ++k) {
        s.cauliflower.vertices[k].u *= 5.0f;
        s.cauliflower.vertices[k].v *= 5.0f;
    }
    s.faces = buildDeflectorFaces(s.deflector);
    prepareMeshSides(s.cauliflower, s.meshSides);

    // initParticleSystem frees any earlier particles before allocating.
    initParticleSystem(s.particles, kParticleCapacity);
    for (const ShowerBatch& b : kShowers) {
        emitParticles(b.count, s.particles, b.x0, b.y0, b.z0, b.spread, b.speed, b.speedFactor);
    }
    for (int k = 0; k < kWarmUpSteps; ++k) {
        stepParticles(kStepDt, s.particles, false, s.faces);
    }

    s.target = cauliflowerTarget(s.deflector);
    buildCauliflowerCameraPath();
}

void setCauliflowerLights(float p) {
    glEnable(GL_LIGHTING);
    // With separate specular, the highlight is added after texturing instead of being multiplied
    // by the texture.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    const GLfloat ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // All four lights get a white ambient term, though only lights 0 and 1 are enabled here.
    for (GLenum light = GL_LIGHT0; light <= GL_LIGHT3; ++light) {
        glLightfv(light, GL_AMBIENT, ambient);
    }

    const GLfloat cool[4] = {0.8f, 0.8f, 1.0f, 1.0f};
    // A w of 0 makes the light directional. p stays within -1 to 1, so the direction swings with
    // time.
    const GLfloat position0[4] = {500.0f * std::sin(16.0f * p), 500.0f * std::sin(10.0f * p + 1.0f),
                                  500.0f * std::sin(36.0f * p + 2.0f), 0.0f};
    glLightfv(GL_LIGHT0, GL_SPECULAR, cool);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, cool);
    glLightfv(GL_LIGHT0, GL_POSITION, position0); // directional, fixed in the world
    glEnable(GL_LIGHT0);

    const GLfloat warm[4] = {0.5f, 0.1f, 0.0f, 1.0f};
    const GLfloat position1[4] = {500.0f * std::sin(44.0f * p), 500.0f * std::sin(42.0f * p + 1.0f),
                                  500.0f * std::sin(33.0f * p + 2.0f), 0.0f};
    glLightfv(GL_LIGHT1, GL_SPECULAR, warm);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, warm);
    glLightfv(GL_LIGHT1, GL_POSITION, position1);
    glEnable(GL_LIGHT1);

    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100.0f);
    // With two-sided lighting, back faces are lit with their normals reversed.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

void stepCauliflowerScene() {
    CauliflowerScene& s = cauliflowerScene;
    // Runs as many steps as the current step frame holds, which can be zero or several, this time
    // with deflection on.
    for (int64_t step = 0; step < currentStepFrame().count; ++step)
        stepParticles(kStepDt, s.particles, true, s.faces);
}

void drawCauliflowerScene() {
    CauliflowerScene& s = cauliflowerScene;

    clearFrame(kCauliflowerRed, 1.0f);
    setScenePerspective(50.0, 1.0, 15000.0);
    const Vec3 eye = evaluateCameraPath(s.path, musicState.musicTime);
    gluLookAt(eye.x, eye.y, eye.z, s.target.x, s.target.y, s.target.z, 0.0, 1.0, 0.0);

    setNicestHints();
    glEnable(GL_LINE_SMOOTH);

    // The push keeps the lights enabled below from reaching the unlit sprites and floor after
    // glPopAttrib.
    glPushAttrib(GL_LIGHTING_BIT);
    // The sine keeps the light swing slow and bounded to -1 to 1.
    setCauliflowerLights(std::sin(programClock.timerTime * 0.1f));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    // Unit 1 adds the sphere-mapped picture onto the lit base, centred on mid-grey.
    bindUnitTextures(s.baseTexture, s.sphereTexture);
    enableSphereMap();
    setUnitCombine(GL_ADD_SIGNED);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);

    drawAscMeshSidesApart(s.cauliflower, s.baseTexture, s.sphereTexture,
                          programClock.timerTime / 6.0f, s.meshSides);

    // The mesh drawer leaves unit 1 active.
    glDisable(GL_TEXTURE_GEN_S);
    // Turns off texture generation and texturing on unit 1 first, then on unit 0.
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
    // A software GL rasterises only what has been flushed: its threads fill the mesh while
    // this one works out the sprites.
    glFlush();

    // Read after gluLookAt, this is the camera matrix; drawParticles takes its first two rows as
    // the sprites' right and up axes.
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);

    // Sprites and floor: unlit, additive, no depth writes, but hidden behind the mesh.
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.spriteTexture);
    glEnable(GL_BLEND);
    // Additive blending scaled by alpha makes the sprites fade out as particleAlpha drops below
    // height -45.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    drawParticles(s.particles, s.modelview, &s.spriteLevels);

    // drawParticles leaves the last sprite's alpha as the current colour; opaque white makes the
    // floor add at full strength.
    glColor4ub(255, 255, 255, 255);
    glBindTexture(GL_TEXTURE_2D, s.floorTexture);
    // The first quad is 1000 across at height -250. The second is 2000 across at -300, the height
    // where particles respawn, with its texture coordinates turned a half turn.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-500.0f, -250.0f, -500.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(-500.0f, -250.0f, 500.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(500.0f, -250.0f, 500.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(500.0f, -250.0f, -500.0f);

    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(-1000.0f, -300.0f, -1000.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1000.0f, -300.0f, 1000.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(1000.0f, -300.0f, 1000.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1000.0f, -300.0f, -1000.0f);
    glEnd();

    // Restores depth writes and turns blending and texturing off for whatever draws next.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void releaseCauliflowerScene() {
    CauliflowerScene& s = cauliflowerScene;
    // Swapping with an empty vector frees the memory, which clear would keep.
    std::vector<DeflectorFace>().swap(s.faces);
    freeParticleSystem(s.particles);
    freeAscMesh(&s.deflector);
    freeAscMesh(&s.cauliflower);
    s.meshSides = MeshSides();
    releaseSpriteLevels(s.spriteLevels);
    // Releases all four textures together once the meshes and sprite levels are gone.
    releaseTextures({&s.baseTexture, &s.sphereTexture, &s.spriteTexture, &s.floorTexture});
}
