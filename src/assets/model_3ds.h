// Binary 3D Studio (.3ds) chunk files: up to 400 objects with positions, texture
// coordinates, triangles and normals, a camera and a few counters, read by a recursive walk
// over the chunk tree driven by chunkTable. Positions are stored y-up: a file vertex
// (x, y, z) becomes (x, z, -y). Read once during preparation; main thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

constexpr int k3dsMaxObjects = 400; // object records; record 0 collects data before any name
constexpr int k3dsNameSize = 255;   // name and map name buffers, zero included
constexpr int k3dsMaxDepth = 64;    // chunk nesting the walk follows; deeper chunks are skipped

// load3dsModel / walkChunks statuses. Callers look only at negative values.
constexpr int k3dsEnd = 1;            // end of the file or of the walked range, or a cut header
constexpr int k3dsBadVersion = 2;     // the mesh version value could not be read
constexpr int k3dsSeekError = 3;      // the stream's error indicator was set after a seek
constexpr int k3dsShortRead = 4;      // a handler's read came up short
constexpr int k3dsNoInput = -1;       // no file or no record; nothing read or written
constexpr int k3dsCameraCutOff = 200; // the camera chunk was cut short (also the exit status)

struct Vertex3ds {
    float position[3]; // show axes: file (x, y, z) stored as (x, z, -y)
    float texCoord[2]; // file (u, v) stored as (u, -v)
    float normal[3];   // unit sum of the normals of the faces using the vertex
};

struct Face3ds {
    uint32_t a, b, c; // vertex indices; every index is below the object's vertexCount
    float normal[3];  // unit (P2 - P0) x (P1 - P0), or unscaled when nearly zero
};

struct Object3ds {
    int32_t vertexCount;
    int32_t faceCount;
    int32_t number;      // running object count at creation, then the node identifier
    Vertex3ds* vertices; // malloc'd by the reader; release3dsModel frees them
    Face3ds* faces;
    char name[k3dsNameSize];    // zero-terminated, cut to 254 characters
    char mapName[k3dsNameSize]; // last texture map name read while the object was current
    uint8_t hasMap;             // nonzero once a map name was read
};

// The caller's record; clear3dsModel it before loading.
struct Model3ds {
    Object3ds objects[k3dsMaxObjects];
    float cameraPosition[3]; // file (x, y, z) stored as (x, z, y); nothing reads the camera
    float cameraTarget[3];
    float cameraBank;
    float cameraLens;
    int32_t hasCamera;        // 1 once a camera chunk was read
    int32_t totalVertexCount; // sum of all vertex counts read, saturating
    uint32_t textureSlotA;    // texture names; the reader leaves them 0, the pool scene sets them
    uint32_t textureSlotB;
    int32_t objectCount;  // named objects
    int32_t lastNodeKind; // last node or light chunk: 1 object node, 2 camera, 4 light, 8 spot
    int32_t cameraCount;
    int32_t lightCount;    // light plus spotlight chunks
    int32_t currentObject; // current object index at the end of the walk
};

// Handler of one chunk kind: reads from just after the chunk header; end = the chunk's end.
using ChunkHandler = int (*)(std::FILE* file, long end);

struct ChunkEntry {
    uint32_t id;
    ChunkHandler handler; // null: walk the chunk's children
};

extern const ChunkEntry chunkTable[];
extern const int chunkTableSize;

// Where the light chunks put their positions: light 0 or 1, (x, y, z, w). The default sets
// GL_LIGHT0 + light's GL_POSITION with the current model-view matrix; tests install their own.
using LightPositionSink = void (*)(int light, const float position[4]);
void set3dsLightSink(LightPositionSink sink); // null restores the default

// Sets every byte of the record to zero.
void clear3dsModel(Model3ds* model);

// Reads the whole open binary stream into model (the caller owns and closes the file) and
// computes the normals. Statuses above; 2 to 4 still deliver what was gathered. Every chunk
// is cut to its parent and the file, every list to what its chunk holds (one line on
// standard error per cut), so the time and memory taken follow the file's size. A cut-off
// camera chunk returns k3dsCameraCutOff and asks the show to end with exit status 200
// (platform/exit_request.h).
int load3dsModel(std::FILE* file, Model3ds* model);

// load3dsModel without ending the process: a cut-off camera chunk returns k3dsCameraCutOff
// with the record filled as far as the walk got.
int read3dsModel(std::FILE* file, Model3ds* model);

// The recursive walk over the working state, from the current position to end.
int walkChunks(std::FILE* file, long end);

// Index of the first chunkTable row for identifier, or -1.
int findChunkEntry(uint32_t identifier);

// Reads one string (ended by a byte 0 or 255, the end of the file, or the position end,
// its chunk's end) and appends it to the zero-terminated buffer of capacity bytes; bytes
// that do not fit are read and dropped.
void readChunkString(std::FILE* file, char* buffer, size_t capacity, long end = LONG_MAX);

// Face and vertex normals of all 400 records.
void compute3dsNormals(Model3ds* model);

// Frees the vertex and face arrays the reader allocated and empties those records.
void release3dsModel(Model3ds* model);
