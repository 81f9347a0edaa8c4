// The shapes of the show's meshes. ASC meshes are in their files' own axes; the pool's
// objects are built y-up (the show's axes) and turned z-up when written.
#pragma once

#include "mesh_builder.h"

#include <vector>

// A sphere of radius about 60 with raised bands and spikes; z-up, faces outward.
Mesh makePowerBall();

// A flower opening towards +z: two rings of petals round a domed heart, z from 10 to 50.
Mesh makeFlower();

// A cauliflower head of bumpy florets on a stem among leaves; z-up, centred on x = -270,
// y = -10, from z = -250 to about 155.
Mesh makeCauliflower();

// A coarse dome over the cauliflower's top; every face's normal points down once y and z
// are exchanged (the show's axes).
Mesh makeDeflector();

// The pool's named objects, in file order: deck, inner tiles (record 2), ladder, spout.
std::vector<Mesh> makePoolObjects();

// The binary chunk file: the objects, a light, a camera, a material and a key framer.
std::vector<uint8_t> writePool3ds(const std::vector<Mesh>& objects);
