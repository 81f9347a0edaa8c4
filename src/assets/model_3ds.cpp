#include "assets/model_3ds.h"

#include "assets/reader_prints.h"
#include "platform/exit_request.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// What the walk gathers before it is copied into the caller's record.
struct ReaderState {
    Object3ds objects[k3dsMaxObjects]; // cleared at the start of every load
    float cameraPosition[3];
    float cameraTarget[3];
    float cameraBank;
    float cameraLens;
    int32_t currentObject; // counters: reset after every load
    int32_t objectCount;
    int32_t hasCamera;
    int32_t totalVertexCount;
    int32_t lastNodeKind;
    int32_t cameraCount;
    int32_t lightCount;
    long fileLength = LONG_MAX; // seeks stop here, so memory streams behave like files
    int depth;                  // nesting of walkChunks calls
    bool objectsOverflowed;     // a named object found no free record (told once per load)
};

ReaderState reader;

void setGlLightPosition(int light, const float position[4]) {
    glLightfv(GL_LIGHT0 + light, GL_POSITION, position);
}

LightPositionSink lightSink = setGlLightPosition;

Object3ds& currentObject() {
    return reader.objects[reader.currentObject];
}

// Little-endian reads; false when the file ends first.
bool readBytes(std::FILE* file, void* out, size_t size) {
    return std::fread(out, 1, size, file) == size;
}

bool readU16(std::FILE* file, uint16_t& value) {
    uint8_t b[2];
    if (!readBytes(file, b, 2))
        return false;
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool readI16(std::FILE* file, int16_t& value) {
    uint16_t raw;
    if (!readU16(file, raw))
        return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool readU32(std::FILE* file, uint32_t& value) {
    uint8_t b[4];
    if (!readBytes(file, b, 4))
        return false;
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool readFloats(std::FILE* file, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        if (!readU32(file, bits))
            return false;
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    return true;
}

bool skipBytes(std::FILE* file, size_t size) {
    uint8_t scratch[64];
    while (size > 0) {
        const size_t step = std::min(size, sizeof scratch);
        if (!readBytes(file, scratch, step))
            return false;
        size -= step;
    }
    return true;
}

// Where a handler's reads must stop: its chunk's end, never past the file's.
long readLimit(long end) {
    return std::min(end, reader.fileLength);
}

void discardString(std::FILE* file, long end) {
    char scratch[k3dsNameSize] = {};
    readChunkString(file, scratch, sizeof scratch, readLimit(end));
}

// How many records of recordSize bytes a list that claims count of them may take: no more
// than its chunk holds, nor the file. A claim beyond the chunk is cut with a note; a claim
// beyond the file is also a short read (shortRead set), as reading it out would have been.
// lastSlack: bytes the last record may lack and still count (a face's trailing flags).
int32_t fitCount(std::FILE* file, long end, int32_t count, long recordSize, const char* what,
                 bool* shortRead, long lastSlack = 0) {
    const long position = std::ftell(file);
    const long chunkBytes = position < 0 ? 0 : std::max(0L, readLimit(end) - position);
    const long fileBytes = position < 0 ? 0 : std::max(0L, reader.fileLength - position);
    const long held = (chunkBytes + lastSlack) / recordSize;
    *shortRead = count > 0 && static_cast<long>(count) > (fileBytes + lastSlack) / recordSize;
    if (count <= held)
        return count;
    if (kReaderPrints)
        std::fprintf(stderr, "3ds: object %d: %s claims %d entries, its chunk holds %ld; cut\n",
                     reader.currentObject, what, count, held);
    return static_cast<int32_t>(held);
}

int32_t saturatingAdd(int32_t total, int32_t more) {
    return static_cast<int32_t>(
        std::min<int64_t>(int64_t{total} + more, std::numeric_limits<int32_t>::max()));
}

// ---- Handlers: each returns k3dsEnd on success -------------------------------------------

int walkChildren(std::FILE* file, long end) {
    return walkChunks(file, end);
}

int ignoreChunk(std::FILE*, long) {
    return k3dsEnd;
}

int skipColour(std::FILE* file, long) {
    return skipBytes(file, 12) ? k3dsEnd : k3dsShortRead;
}

int readMeshVersion(std::FILE* file, long end) {
    uint16_t version;
    if (!readU16(file, version))
        return k3dsBadVersion;
    return walkChunks(file, end);
}

int readNamedObject(std::FILE* file, long end) {
    if (reader.currentObject + 1 >= k3dsMaxObjects) {
        if (!reader.objectsOverflowed && kReaderPrints)
            std::fprintf(stderr, "3ds: more than %d named objects; the rest are skipped\n",
                         k3dsMaxObjects - 1);
        reader.objectsOverflowed = true;
        return k3dsEnd;
    }
    ++reader.currentObject;
    ++reader.objectCount;
    Object3ds& object = currentObject();
    object.number = reader.objectCount;
    readChunkString(file, object.name, sizeof object.name, readLimit(end));
    return walkChunks(file, end);
}

int readVertexList(std::FILE* file, long end) {
    uint16_t claimed;
    if (!readU16(file, claimed))
        return k3dsShortRead;
    bool shortRead = false;
    const int32_t count = fitCount(file, end, claimed, 12, "vertex list", &shortRead);
    Object3ds& object = currentObject();
    std::free(object.vertices); // a second list replaces the first
    object.vertices = static_cast<Vertex3ds*>(std::calloc(count ? count : 1, sizeof(Vertex3ds)));
    object.vertexCount = object.vertices ? count : 0;
    reader.totalVertexCount = saturatingAdd(reader.totalVertexCount, object.vertexCount);
    for (int i = 0; i < object.vertexCount; ++i) {
        float p[3];
        if (!readFloats(file, p, 3))
            return k3dsShortRead;
        float* position = object.vertices[i].position;
        position[0] = p[0];
        position[1] = p[2];
        position[2] = -p[1];
    }
    return shortRead ? k3dsShortRead : k3dsEnd;
}

int readFaceList(std::FILE* file, long end) {
    uint16_t claimed;
    if (!readU16(file, claimed))
        return k3dsShortRead;
    bool shortRead = false; // not a failure here: the list's short reads go unreported
    const int32_t count = fitCount(file, end, claimed, 8, "face list", &shortRead, 2);
    Object3ds& object = currentObject();
    std::free(object.faces);
    object.faces = static_cast<Face3ds*>(std::calloc(count ? count : 1, sizeof(Face3ds)));
    object.faceCount = object.faces ? count : 0;
    // A list cut short is not an error: the faces it lacks keep zero indices (calloc), and
    // all faces are checked against the vertices once the file is read.
    for (int i = 0; i < object.faceCount; ++i) {
        uint16_t corner[4];
        if (!readU16(file, corner[0]) || !readU16(file, corner[1]) || !readU16(file, corner[2])) {
            break;
        }
        object.faces[i].a = corner[0];
        object.faces[i].b = corner[1];
        object.faces[i].c = corner[2];
        if (!readU16(file, corner[3])) // the flags
            break;
    }
    return k3dsEnd;
}

int readTexCoords(std::FILE* file, long end) {
    uint16_t claimed;
    if (!readU16(file, claimed))
        return k3dsShortRead;
    bool shortRead = false;
    const int32_t count = fitCount(file, end, claimed, 8, "texture coordinates", &shortRead);
    Object3ds& object = currentObject();
    for (int i = 0; i < count; ++i) {
        float uv[2];
        if (!readFloats(file, uv, 2))
            return k3dsShortRead;
        if (i < object.vertexCount) { // pairs beyond the vertex list have no vertex
            object.vertices[i].texCoord[0] = uv[0];
            object.vertices[i].texCoord[1] = -uv[1];
        }
    }
    return shortRead ? k3dsShortRead : k3dsEnd;
}

int readMeshMatrix(std::FILE* file, long) {
    if (!skipBytes(file, 36))
        return k3dsShortRead;
    if (kReaderPrints)
        std::printf("Rotation matrix Found\n");
    return skipBytes(file, 12) ? k3dsEnd : k3dsShortRead;
}

int readLight(std::FILE* file, long end) {
    float p[3];
    if (!readFloats(file, p, 3))
        return k3dsShortRead;
    const float position[4] = {p[0], p[1], p[2], 0.5f};
    lightSink(0, position);
    ++reader.lightCount;
    reader.lastNodeKind = 4;
    return walkChunks(file, end);
}

int readSpotlight(std::FILE* file, long end) {
    float s[5]; // target x, y, z, hot spot, fall-off
    if (!readFloats(file, s, 5))
        return k3dsShortRead;
    const float position[4] = {s[0], s[1], s[2], 1.0f};
    lightSink(1, position);
    ++reader.lightCount;
    reader.lastNodeKind = 8;
    return walkChunks(file, end);
}

int readCamera(std::FILE* file, long) {
    float c[8]; // position x, y, z, target x, y, z, bank, lens
    if (!readFloats(file, c, 8))
        return k3dsCameraCutOff;
    reader.cameraPosition[0] = c[0];
    reader.cameraPosition[1] = c[2];
    reader.cameraPosition[2] = c[1];
    reader.cameraTarget[0] = c[3];
    reader.cameraTarget[1] = c[5];
    reader.cameraTarget[2] = c[4];
    reader.cameraBank = c[6];
    reader.cameraLens = c[7];
    ++reader.cameraCount;
    reader.lastNodeKind = 2;
    reader.hasCamera = 1;
    return k3dsEnd;
}

int readMaterialName(std::FILE* file, long end) {
    discardString(file, end);
    return k3dsEnd;
}

int readMapName(std::FILE* file, long end) {
    Object3ds& object = currentObject();
    object.mapName[0] = '\0'; // the last name read wins
    readChunkString(file, object.mapName, sizeof object.mapName, readLimit(end));
    object.hasMap = 1;
    return walkChunks(file, end);
}

int skipFrameSegment(std::FILE* file, long) {
    return skipBytes(file, 8) ? k3dsEnd : k3dsShortRead;
}

int readObjectNode(std::FILE* file, long end) {
    reader.lastNodeKind = 1;
    return walkChunks(file, end);
}

// A signed count of records of recordSize bytes, read and passed over. False on a short
// read.
bool skipCountedList(std::FILE* file, long end, long recordSize, const char* what) {
    int16_t claimed;
    if (!readI16(file, claimed))
        return false;
    bool shortRead = false;
    const int32_t count = fitCount(file, end, claimed, recordSize, what, &shortRead);
    return skipBytes(file, static_cast<size_t>(std::max(count, 0)) * recordSize) && !shortRead;
}

int readCameraNode(std::FILE* file, long end) {
    if (!skipCountedList(file, end, 12, "camera node"))
        return k3dsShortRead;
    return walkChunks(file, end);
}

int readNodeId(std::FILE* file, long) {
    uint16_t id;
    if (!readU16(file, id))
        return k3dsShortRead;
    currentObject().number = id;
    return k3dsEnd;
}

int readNodeHeader(std::FILE* file, long end) {
    discardString(file, end);
    if (!skipBytes(file, 4) || !skipBytes(file, 2))
        return k3dsShortRead;
    return walkChunks(file, end);
}

int skipPivot(std::FILE* file, long) {
    return skipBytes(file, 12) ? k3dsEnd : k3dsShortRead;
}

int readPositionTrack(std::FILE* file, long end) {
    uint16_t header;
    for (int i = 0; i < 7; ++i)
        readU16(file, header); // flags and range, not needed
    return skipCountedList(file, end, 6, "position track") ? k3dsEnd : k3dsShortRead;
}

int readInstanceName(std::FILE* file, long end) {
    discardString(file, end);
    return walkChunks(file, end);
}

// Seek for the walk: never past the end of the file being read.
bool seekWithin(std::FILE* file, long position) {
    return std::fseek(file, std::min(position, reader.fileLength), SEEK_SET) == 0;
}

} // namespace

// clang-format off
const ChunkEntry chunkTable[] = {
    {0x0010, skipColour},        // colour, three floats
    {0x3D3E, readMeshVersion},   // mesh version, then children
    {0x4D4D, nullptr},           // main
    {0x3D3D, nullptr},           // editor
    {0xB000, nullptr},           // key framer
    {0x1200, nullptr},           // background colour
    {0x2100, nullptr},           // ambient light
    {0x4000, readNamedObject},   // named object: a new current record
    {0x4010, ignoreChunk},       // hidden-object flag
    {0x4100, nullptr},           // triangle mesh
    {0x4110, readVertexList},    // vertex list
    {0x4120, readFaceList},      // face list; its children are skipped
    {0x4130, ignoreChunk},       // face material group
    {0x4140, readTexCoords},     // texture coordinates
    {0x4150, ignoreChunk},       // smoothing groups
    {0x4160, readMeshMatrix},    // mesh matrix
    {0x4600, readLight},         // light: GL light 0
    {0x4610, readSpotlight},     // spotlight: GL light 1
    {0x4700, readCamera},        // camera
    {0xAFFF, nullptr},           // material
    {0xA000, readMaterialName},  // material name
    {0xA200, nullptr},           // texture map
    {0xA010, walkChildren},      // ambient colour
    {0xA020, walkChildren},      // diffuse colour
    {0xA030, walkChildren},      // specular colour
    {0xA300, readMapName},       // map file name
    {0xB008, skipFrameSegment},  // frame segment
    {0xB001, nullptr},           // ambient node
    {0xB002, readObjectNode},    // object node
    {0xB003, readCameraNode},    // camera node
    {0xB004, walkChildren},      // target node
    {0xB005, walkChildren},      // light node
    {0xB006, walkChildren},      // light target node
    {0xB007, walkChildren},      // spotlight node
    {0xB030, readNodeId},        // node identifier
    {0xB010, readNodeHeader},    // node header
    {0xB013, skipPivot},         // pivot
    {0xB014, ignoreChunk},       // bounding box
    {0xB015, ignoreChunk},       // morph smoothing
    {0xB020, readPositionTrack}, // position track
    {0xB021, ignoreChunk},       // rotation track
    {0xB022, ignoreChunk},       // scale track
    {0xB011, readInstanceName},  // instance name
    {0xB024, ignoreChunk},       // roll track
    {0xB029, ignoreChunk},       // hide track
};
// clang-format on
const int chunkTableSize = static_cast<int>(sizeof chunkTable / sizeof chunkTable[0]);

void set3dsLightSink(LightPositionSink sink) {
    lightSink = sink ? sink : setGlLightPosition;
}

void clear3dsModel(Model3ds* model) {
    std::memset(model, 0, sizeof *model);
}

int findChunkEntry(uint32_t identifier) {
    for (int i = 0; i < chunkTableSize; ++i)
        if (chunkTable[i].id == identifier)
            return i;
    return -1;
}

void readChunkString(std::FILE* file, char* buffer, size_t capacity, long end) {
    size_t length = std::strlen(buffer);
    const long start = std::ftell(file);
    for (long position = start; start < 0 || position < end; ++position) {
        const int c = std::fgetc(file);
        if (c == EOF || c == 0 || c == 255)
            return;
        if (length + 1 < capacity) {
            buffer[length++] = static_cast<char>(c);
            buffer[length] = '\0';
        }
    }
}

int walkChunks(std::FILE* file, long end) {
    // Chunks nest a few levels in real files; a deeper tree is not followed, so a crafted
    // file cannot exhaust the stack.
    if (reader.depth >= k3dsMaxDepth)
        return k3dsEnd;
    struct DepthGuard {
        DepthGuard() { ++reader.depth; }
        ~DepthGuard() { --reader.depth; }
    } guard;

    long position = std::ftell(file);
    while (position >= 0 && position < end) {
        // Fewer bytes than a header left in the parent (the tail of its own data, like the
        // upper half of a 32-bit mesh version read as 16 bits) hold no chunk.
        const long limit = std::min(end, reader.fileLength);
        if (limit - position < 6)
            return k3dsEnd;
        uint16_t identifier;
        uint32_t length;
        if (!readU16(file, identifier) || !readU32(file, length))
            return k3dsEnd;
        // A length below the header's own 6 bytes would bring the walk back to the same
        // chunk for ever: the rest of this level is unreadable.
        if (length < 6)
            return k3dsEnd;
        // A chunk ends where it says, but never past its parent or the file: a claim beyond
        // them would have the handlers read the parent's siblings as its own, again for every
        // chunk that makes it.
        long chunkEnd = position + static_cast<long>(length);
        if (chunkEnd > limit) {
            if (kReaderPrints)
                std::fprintf(stderr,
                             "3ds: chunk 0x%04x at %ld claims %u bytes, its parent holds %ld; "
                             "cut\n",
                             identifier, position, length, limit - position);
            chunkEnd = limit;
        }
        const int entry = findChunkEntry(identifier);
        if (entry >= 0) {
            const ChunkHandler handler = chunkTable[entry].handler;
            const int status = handler ? handler(file, chunkEnd) : walkChunks(file, chunkEnd);
            if (status != k3dsEnd)
                return status;
        }
        if (!seekWithin(file, chunkEnd) || std::ferror(file))
            return k3dsSeekError;
        position = std::ftell(file);
    }
    return position < 0 ? k3dsSeekError : k3dsEnd;
}

namespace {

bool faceInside(const Face3ds& face, int32_t vertexCount) {
    const uint32_t count = static_cast<uint32_t>(std::max(vertexCount, 0));
    return face.a < count && face.b < count && face.c < count;
}

// Faces naming vertices the object does not have would be read out of bounds by every
// later user: drop them, keeping the order of the rest.
void dropFacesOutsideVertices(Model3ds* model) {
    for (int i = 0; i < k3dsMaxObjects; ++i) {
        Object3ds& object = model->objects[i];
        if (!object.faces)
            continue;
        int32_t kept = 0;
        for (int32_t f = 0; f < object.faceCount; ++f)
            if (faceInside(object.faces[f], object.vertices ? object.vertexCount : 0))
                object.faces[kept++] = object.faces[f];
        if (kept != object.faceCount && kReaderPrints)
            std::fprintf(stderr, "3ds: object %d \"%s\": %d faces name missing vertices; dropped\n",
                         i, object.name, object.faceCount - kept);
        object.faceCount = kept;
    }
}

} // namespace

int read3dsModel(std::FILE* file, Model3ds* model) {
    if (!file || !model)
        return k3dsNoInput;

    // Every load starts from an empty working table, so nothing of an earlier file leaks in.
    std::memset(reader.objects, 0, sizeof reader.objects);
    std::memset(reader.cameraPosition, 0, sizeof reader.cameraPosition);
    std::memset(reader.cameraTarget, 0, sizeof reader.cameraTarget);
    reader.cameraBank = 0.0f;
    reader.cameraLens = 0.0f;
    reader.objectsOverflowed = false;
    reader.depth = 0;

    int status = k3dsSeekError;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    if (kReaderPrints)
        std::printf("Chunk : 0x%x\n\n", 0u);
    if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        reader.fileLength = length;
        status = walkChunks(file, length);
        reader.fileLength = LONG_MAX;
    }

    std::memcpy(model->objects, reader.objects, sizeof model->objects);
    std::memcpy(model->cameraPosition, reader.cameraPosition, sizeof model->cameraPosition);
    std::memcpy(model->cameraTarget, reader.cameraTarget, sizeof model->cameraTarget);
    model->cameraBank = reader.cameraBank;
    model->cameraLens = reader.cameraLens;
    model->hasCamera = reader.hasCamera;
    model->totalVertexCount = reader.totalVertexCount;
    model->objectCount = reader.objectCount;
    model->lastNodeKind = reader.lastNodeKind;
    model->cameraCount = reader.cameraCount;
    model->lightCount = reader.lightCount;
    model->currentObject = reader.currentObject;

    reader.currentObject = 0;
    reader.objectCount = 0;
    reader.hasCamera = 0;
    reader.totalVertexCount = 0;
    reader.lastNodeKind = 0;
    reader.cameraCount = 0;
    reader.lightCount = 0;

    dropFacesOutsideVertices(model);
    compute3dsNormals(model);
    return status;
}

int load3dsModel(std::FILE* file, Model3ds* model) {
    const int status = read3dsModel(file, model);
    if (status == k3dsCameraCutOff) {
        std::fflush(stdout);
        std::fprintf(stderr, "3ds: the camera chunk is cut short\n");
        requestExit(k3dsCameraCutOff);
    }
    return status;
}

void compute3dsNormals(Model3ds* model) {
    for (int i = 0; i < k3dsMaxObjects; ++i) {
        Object3ds& object = model->objects[i];
        const int32_t vertexCount = object.vertices ? std::max(object.vertexCount, 0) : 0;
        const int32_t faceCount = object.faces ? std::max(object.faceCount, 0) : 0;
        for (int32_t v = 0; v < vertexCount; ++v)
            std::fill(object.vertices[v].normal, object.vertices[v].normal + 3, 0.0f);
        // Each face adds its normal to its corners in face order, once per matching index:
        // the same sums, in the same order, as scanning every face for every vertex.
        for (int32_t f = 0; f < faceCount; ++f) {
            Face3ds& face = object.faces[f];
            if (!faceInside(face, vertexCount))
                continue;
            const float* p0 = object.vertices[face.a].position;
            const float* p1 = object.vertices[face.b].position;
            const float* p2 = object.vertices[face.c].position;
            const float u[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const float w[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                          u[0] * w[1] - u[1] * w[0]};
            const float lengthSquared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            if (lengthSquared >= 1e-8f) {
                const float scale = 1.0f / std::sqrt(lengthSquared);
                for (float& c : n)
                    c *= scale;
            }
            std::copy(n, n + 3, face.normal);
            for (uint32_t corner : {face.a, face.b, face.c})
                for (int k = 0; k < 3; ++k)
                    object.vertices[corner].normal[k] += n[k];
        }
        for (int32_t v = 0; v < vertexCount; ++v) {
            float* n = object.vertices[v].normal;
            const float lengthSquared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            if (lengthSquared >= 1e-8f) {
                const float scale = 1.0f / std::sqrt(lengthSquared);
                for (int k = 0; k < 3; ++k)
                    n[k] *= scale;
            }
        }
    }
}

void release3dsModel(Model3ds* model) {
    for (Object3ds& object : model->objects) {
        std::free(object.vertices);
        std::free(object.faces);
        object.vertices = nullptr;
        object.faces = nullptr;
        object.vertexCount = 0;
        object.faceCount = 0;
    }
}
