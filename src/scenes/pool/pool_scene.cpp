/*
 * Runs the pool scene: a water surface advanced once per fixed step, and white drops emitted at
 * ten a second from the emitter. The drops fall under gravity and dim each step. When one enters
 * the pool below the water plane, it raises the water at the grid point it crossed. Drops live in
 * a fixed array between first and end: spawning appends at end and compacts when end reaches
 * capacity, and removal refills the dead slot from first. preparePoolScene builds the water,
 * textures, drop store, model and camera keys in that order and returns early on failure. Later
 * parts can therefore be absent, and each user checks the one it needs.
 */
#include "scenes/pool/pool_scene.h"

#include <GL/glu.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "audio/schedule.h"
#include "platform/data_folder.h"
#include "platform/gl_extensions.h"
#include "platform/show_random.h"
#include "platform/step_clock.h"

PoolScene poolScene;

namespace {

// One camera key: where the eye is at a music time.
struct KeyRow {
    float time; // music seconds
    Vec3 position;
};
constexpr const char* kPoolModelFile = "datas/pool.3ds";
constexpr int kCameraKeyCount = 7;
const KeyRow kCameraKeys[kCameraKeyCount] = {
    {kPoolZoom, Vec3(-100.0f, 100.0f, -100.0f)}, // the zoom's mark, reached during it
    {141.02f, Vec3(100.0f, 80.0f, -100.0f)},     //
    {149.02f, Vec3(-10.0f, 5.0f, 100.0f)},       // low over the water
    {153.02f, Vec3(100.0f, 80.0f, 100.0f)},      //
    {159.02f, Vec3(50.0f, 80.0f, -100.0f)},      //
    {165.02f, Vec3(50.0f, 200.0f, -100.0f)},     // beyond the scene's end, shaping the exit
    {167.02f, Vec3(-100.0f, 200.0f, -100.0f)},   //
};

constexpr float kDropHalfSize = 3.0f;
constexpr float kDropRaise = 0.8f; // water height added where a drop lands
constexpr double kDropsPerSecond = 10.0;
constexpr int32_t kModelTextureId = 123;

} // namespace

// Clears every slot, gives it gravity along -y and empties the store. The drop sequence restarts
// at 1, so every freshly prepared store draws the same velocities.
void initDropStore() {
    DropStore& store = poolScene.dropStore;
    for (int32_t i = 0; i < kDropCapacity; ++i) {
        Drop& d = store.drops[i];
        d.position = Vec3(0.0f, 0.0f, 0.0f);
        d.velocity = Vec3(0.0f, 0.0f, 0.0f);
        d.acceleration = Vec3(0.0f, -9.81f, 0.0f);
        std::memset(d.colour, 0, sizeof d.colour);
    }
    store.first = 0;
    store.end = 0;
    poolScene.dropRandom = 1; // a fresh store, a fresh sequence
}

void preparePoolScene() {
    PoolScene& s = poolScene;
    // If the water is not built, nothing else is either, and stepPoolScene and drawPoolScene then
    // return at once.
    s.water = new (std::nothrow) WaterSurface();
    if (!s.water)
        return;
    if (s.water->initWaterSurface(0.02f, 100, 1.0f, 10.0f, 0.5f) < 0 ||
        s.water->allocateWaterOutputs() < 0) {
        // releasePoolScene checks each part before freeing it, so it can undo this partial
        // preparation.
        releasePoolScene();
        return;
    }

    s.dropTexture = loadBitmapTexture(124);
    s.water->setWaterTexture(kModelTextureId);
    s.modelTexture = loadBitmapTexture(kModelTextureId);
    s.spareTexture = loadBitmapTexture(146);

    s.dropStore.drops = new (std::nothrow) Drop[kDropCapacity];
    if (!s.dropStore.drops)
        return;
    initDropStore();

    s.model = new (std::nothrow) Model3ds;
    if (!s.model)
        return;
    clear3dsModel(s.model);
    const std::string modelPath = dataPath(kPoolModelFile);
    std::FILE* file = std::fopen(modelPath.c_str(), "rb");
    if (!file)
        std::fprintf(stderr, "model: %s: cannot open: %s\n", modelPath.c_str(),
                     std::strerror(errno));
    const int status = load3dsModel(file, s.model);
    if (file)
        std::fclose(file);
    // A failed load leaves the model null, which drawPoolScene skips. No camera keys are added
    // either, so poolCameraEye holds the first key.
    if (status < 0) {
        delete s.model;
        s.model = nullptr;
        return;
    }

    s.cameraKeys.reserve(kCameraKeyCount); // the path keeps pointers into it
    // Because of the reservation, no emplace_back reallocates, which would move keys that
    // addCameraKey already holds.
    for (const KeyRow& row : kCameraKeys) {
        s.cameraKeys.emplace_back(row.time, row.position, 0.0f, 0.0f, 0.0f);
        addCameraKey(s.cameraPath, &s.cameraKeys.back());
    }
}

void releasePoolScene() {
    PoolScene& s = poolScene;
    if (s.water) {
        s.water->releaseWater();
        releaseTextures({&s.water->texture}); // the water keeps it past releaseWater
        delete s.water;
        s.water = nullptr;
    }
    if (s.model) {
        release3dsModel(s.model);
        delete s.model;
        s.model = nullptr;
    }
    // delete[] on a null array does nothing, so this also runs after a preparation that stopped
    // before the drops.
    delete[] s.dropStore.drops;
    s.dropStore = DropStore{};
    s.cameraPath.keys.clear();
    s.cameraKeys.clear();
    releaseTextures({&s.dropTexture, &s.modelTexture, &s.spareTexture});
}

Vec3 poolCameraEye(float musicSeconds) {
    // Without keys (the preparation stopped early) the eye holds where the flight begins.
    if (poolScene.cameraPath.keys.empty())
        return kCameraKeys[0].position;
    return evaluateCameraPath(poolScene.cameraPath, musicSeconds);
}

void drawPoolModel() {
    Model3ds& model = *poolScene.model;
    static const GLfloat kLightAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat kMaterialAmbient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    static const GLfloat kBluish[4] = {0.596078455f, 0.576470613f, 1.0f, 1.0f}; // (152, 147, 255)
    static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    // Every record up to k3dsMaxObjects is visited. Records with no vertices still open and close
    // an empty triangle batch.
    for (int record = 0; record < k3dsMaxObjects; ++record) {
        const Object3ds& object = model.objects[record];
        if (poolScene.modelTexture != 0) {
            glActiveTextureARBPtr(GL_TEXTURE0_ARB);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, poolScene.modelTexture);
        }
        glLightfv(GL_LIGHT0, GL_AMBIENT, kLightAmbient);
        glMaterialfv(GL_FRONT, GL_AMBIENT, kMaterialAmbient);
        // Light 0's colours are set again for every record, so only record 2 gets the bluish
        // diffuse.
        glLightfv(GL_LIGHT0, GL_DIFFUSE, record == 2 ? kBluish : kWhite);

        glBegin(GL_TRIANGLES);
        if (object.vertexCount > 0) {
            for (int32_t f = 0; f < object.faceCount; ++f) {
                const Face3ds& face = object.faces[f];
                // Each vertex's texture coordinate and normal are set before glVertex3fv, which
                // sends the vertex with the current attributes.
                for (uint32_t index : {face.a, face.b, face.c}) {
                    const Vertex3ds& v = object.vertices[index];
                    glMultiTexCoord2fARBPtr(GL_TEXTURE0_ARB, v.texCoord[0], v.texCoord[1]);
                    glNormal3fv(v.normal);
                    glVertex3fv(v.position);
                }
            }
        }
        glEnd();

        if (model.textureSlotA != 0) {
            glActiveTextureARBPtr(GL_TEXTURE0_ARB);
            glDisable(GL_TEXTURE_2D);
        }
    }
}

bool spawnDrop(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b) {
    DropStore& store = poolScene.dropStore;
    if (!store.drops)
        return false;
    if (store.end >= kDropCapacity) {
        // Only slots before first are free: move the live drops down, order kept, so the
        // store never runs out in a long show (drops live a few seconds at most).
        const int32_t live = store.end - store.first;
        if (live >= kDropCapacity)
            return false;
        // For example, with first at 10 and end at capacity, the live drops move to slot 0 onward,
        // and the new drop goes right after them.
        std::memmove(store.drops, store.drops + store.first, sizeof(Drop) * live);
        store.first = 0;
        store.end = live;
    }
    Drop& d = store.drops[store.end];
    d.position = Vec3(x, y, z);
    // Each drop takes two draws from the scene's own sequence. For a non-negative draw, 6 - r % 12
    // lies from -5 to 6, so drops leave at 10 along x with a small spread in y and z.
    const int r1 = nextRand(poolScene.dropRandom);
    const int r2 = nextRand(poolScene.dropRandom);
    d.velocity = Vec3(10.0f, static_cast<float>(6 - r2 % 12), static_cast<float>(6 - r1 % 12));
    d.colour[0] = r;
    d.colour[1] = g;
    d.colour[2] = b;
    d.colour[3] = 255;
    ++store.end;
    return true;
}

// Clamps a grid coordinate to 1..98: 0.5 gives 1, 50.7 gives 50 and 120 gives 98. NaN fails the
// first test and gives 1.
int32_t poolGridIndex(float shifted) {
    // Compared before truncating, so that far-off or undefined crossings clamp too.
    if (!(shifted >= 1.0f))
        return 1;
    if (shifted >= 99.0f)
        return 98;
    const auto index = static_cast<int32_t>(shifted);
    return index > 98 ? 98 : index;
}

// Returns 1 while the new position lies above the plane y = 0 or past any wall at plus or minus
// half the pool size. Otherwise it raises the water where the last move crossed y = 0 and returns
// 0, which ends the drop in stepDrops.
int dropHitsWater(const Vec3& oldPosition, const Vec3& newPosition) {
    const float half = static_cast<float>(poolScene.poolSize / 2);
    struct Plane {
        Vec3 normal;
        float distance;
    };
    // The pool: below the water plane, within the walls.
    const Plane planes[5] = {
        {Vec3(0.0f, 1.0f, 0.0f), 0.0f},  {Vec3(1.0f, 0.0f, 0.0f), half},
        {Vec3(-1.0f, 0.0f, 0.0f), half}, {Vec3(0.0f, 0.0f, 1.0f), half},
        {Vec3(0.0f, 0.0f, -1.0f), half},
    };
    for (const Plane& plane : planes) {
        if (newPosition.dot(plane.normal) - plane.distance > 0.0f)
            return 1;
    }

    // This is the fraction of the move at which y reaches 0: a move from y 2 to y -2 gives 0.5.
    const float s = oldPosition.y / (oldPosition.y - newPosition.y);
    const Vec3 crossing = oldPosition + s * (newPosition - oldPosition);
    const float spacing = poolScene.water->spacing;
    // Grid coordinates count from the pool's corner, hence the added half. With half 50 and
    // spacing 1, x -10.3 maps to 39.7, which is column 39.
    const int32_t a = poolGridIndex(crossing.x / spacing + half);
    const int32_t b = poolGridIndex(crossing.z / spacing + half);

    WaterSurface& water = *poolScene.water;
    // Heights are stored row by row along z. The point is read from the current buffer, raised,
    // and written back through setWaterPoint.
    Vec3 point = water.heights[water.current][b * static_cast<int32_t>(water.size) + a];
    point.y += kDropRaise;
    water.setWaterPoint(a, b, point);
    return 0;
}

// Steps each live drop in slot order. Each RGB channel dims by one, velocity takes the
// acceleration before position takes the new velocity, and a hit turns the drop black. A drop
// spawned at 255 therefore lasts at most 255 steps.
void stepDrops(int (*hitTest)(const Vec3& oldPosition, const Vec3& newPosition), float d) {
    DropStore& store = poolScene.dropStore;
    if (!store.drops)
        return;
    for (int32_t k = store.first; k < store.end; ++k) {
        Drop& drop = store.drops[k];
        for (int c = 0; c < 3; ++c) {
            if (drop.colour[c] > 0)
                --drop.colour[c];
        }
        drop.velocity = drop.velocity + d * drop.acceleration;
        const Vec3 old = drop.position;
        drop.position = drop.position + d * drop.velocity;
        if (hitTest(old, drop.position) == 0) {
            drop.colour[0] = drop.colour[1] = drop.colour[2] = 0;
            drop.colour[3] = 255;
        }
        if (drop.colour[0] == 0 && drop.colour[1] == 0 && drop.colour[2] == 0) {
            // The oldest live drop takes the dead one's slot; it has already moved.
            if (k != store.first)
                drop = store.drops[store.first];
            // The copy now at k came from a slot already stepped. Since k only increases, it is
            // not stepped twice.
            ++store.first;
        }
    }
}

void drawDrops() {
    const DropStore& store = poolScene.dropStore;
    if (!store.drops)
        return;
    // The axes are captured once from the current view. Each drop's quad then faces the camera and
    // carries its own colour.
    captureBillboardAxes();
    for (int32_t k = store.first; k < store.end; ++k) {
        const Drop& drop = store.drops[k];
        glColor4ubv(drop.colour);
        drawBillboard(kDropHalfSize, drop.position.x, drop.position.y, drop.position.z);
    }
}

void stepWaterAndDrops(double seconds) {
    PoolScene& s = poolScene;
    s.water->advanceWater();
    // With 0.02 s steps the accumulator gains 0.2 a step, so it reaches 1 about every fifth step.
    s.dropAccumulator += seconds * kDropsPerSecond;
    if (s.dropAccumulator >= 1.0) {
        // A long stall owes more drops than the store holds; the rest are not made.
        const int32_t owed = s.dropAccumulator >= kDropCapacity
                                 ? kDropCapacity
                                 : static_cast<int32_t>(s.dropAccumulator);
        for (int32_t i = 0; i < owed; ++i)
            spawnDrop(s.emitter.x, s.emitter.y, s.emitter.z, 255, 255, 255);
        s.dropAccumulator = 0.0; // the fraction is dropped
    }
    stepDrops(dropHitsWater, static_cast<float>(seconds));
}

void stepPoolScene() {
    if (!poolScene.water)
        return;
    // The water and drops advance by the same fixed time per step, whatever the frame rate.
    for (int64_t k = 0; k < currentStepFrame().count; ++k)
        stepWaterAndDrops(kStepSeconds);
}

void updateWaterAndDrops() {
    PoolScene& s = poolScene;
    s.water->drawWater();

    if (s.dropTexture != 0) {
        glEnable(GL_BLEND);
        // The drop's colour is added in full, and alpha 255 keeps the destination whole. A drop
        // dimmed to black therefore adds nothing and vanishes.
        glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, s.dropTexture);
        // Drops are still depth-tested against the water and model but write no depth, so
        // overlapping drops do not cut into each other.
        glDepthMask(GL_FALSE);
    }
    drawDrops();
    if (s.dropTexture != 0) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

void drawPoolScene() {
    PoolScene& s = poolScene;
    if (!s.water)
        return;

    beginSceneFrame();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    const Vec3 eye = poolCameraEye(musicState.musicTime);
    gluLookAt(eye.x, eye.y, eye.z, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    if (s.model) {
        // Both model texture slots follow the water's texture every frame.
        s.model->textureSlotA = s.water->texture;
        s.model->textureSlotB = s.water->texture;
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        static const GLfloat kLightDirection[4] = {0.0f, -1.0f, 1.0f, 0.0f};
        // This is set after gluLookAt with w 0, so the light is a direction fixed in the world.
        glLightfv(GL_LIGHT0, GL_POSITION, kLightDirection);
        drawPoolModel();
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
    }

    updateWaterAndDrops();

    static const GLfloat kAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    // Puts the front ambient material back to 0.2, undoing drawPoolModel's 0.5 for whatever draws
    // next.
    glMaterialfv(GL_FRONT, GL_AMBIENT, kAmbient);
    glDisable(GL_CULL_FACE);
}
