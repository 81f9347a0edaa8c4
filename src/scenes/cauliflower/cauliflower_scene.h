// The fourth scene: a lit cauliflower with a sphere-mapped second texture added onto its
// base texture, above two additive floor quads, while three showers of sprites fall and
// bounce off an invisible deflector mesh. The camera flies through six keys on the music
// time and always looks at the deflector's centre. The particles step with the step clock.
// Rendering thread only.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "assets/asc_mesh.h"
#include "assets/camera_path.h"
#include "assets/shared_drawing.h"
#include "assets/vec3.h"
#include "scenes/cauliflower/particle_shower.h"

struct CauliflowerScene {
    AscMesh cauliflower;              // y and z exchanged, uv x 5; preparation
    MeshSides meshSides;              // the mesh's sides drawn apart; preparation, each frame
    AscMesh deflector;                // never drawn; y and z exchanged; preparation
    GLuint baseTexture = 0;           // bitmap 138, unit 0
    GLuint sphereTexture = 0;         // bitmap 139, unit 1, sphere-mapped, added signed
    GLuint spriteTexture = 0;         // bitmap 124
    GLuint floorTexture = 0;          // bitmap 121
    SpriteLevels spriteLevels;        // the sprite's filtering baked per level of detail
    std::vector<DeflectorFace> faces; // one per deflector face; preparation, freed at release
    ParticleSystem particles;         // stepped by the step clock, drawn every frame
    std::vector<CameraKey> keys;      // the six keys the path points at; preparation
    CameraPath path;                  // eye position over music time; preparation
    Vec3 target;                      // look-at point, world units; preparation
    float modelview[16] = {};         // camera matrix, GL column order; each frame
};
extern CauliflowerScene cauliflowerScene;

// Once, at start-up: meshes, textures, deflector, particles (with their warm-up), target
// and camera keys.
void prepareCauliflowerScene();

// The particle steps of the current step frame (platform/step_clock.h).
void stepCauliflowerScene();

// One whole frame: clears, sets its own matrices and state, draws the particles where they
// are.
void drawCauliflowerScene();

// At shut-down: the face table and the particles. Meshes and camera keys stay.
void releaseCauliflowerScene();

// Lighting on with two directional coloured lights swinging with p, given in world space
// (the camera transform must be current).
void setCauliflowerLights(float p);

// Centre of the axis-aligned box of every vertex position, the box grown from the origin.
Vec3 cauliflowerTarget(const AscMesh& deflector);

// Fills the scene's camera keys and path (replacing any there).
void buildCauliflowerCameraPath();
