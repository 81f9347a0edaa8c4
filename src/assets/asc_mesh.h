// Triangle meshes read from 3D Studio ASCII exports: the first triangle-mesh object of a
// file, with positions, optional texture coordinates, triangles and one normal per vertex
// (the normal of the last face using it). Read once during preparation; main thread only.
// The parsing is a pure function over text (parseAscMesh); the loaders are the show's
// wrappers, which print the show's messages and ask the show to end on a malformed file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct AscVertex {
    float x, y, z;    // position; the file's integer part only
    float u, v;       // texture coordinates (set by the caller for files without mapping)
    float nx, ny, nz; // unit normal of the last face using this vertex; 0 if none
};

struct AscFace {
    int32_t a, b, c; // zero-based indices into vertices, in file order (fixes the front side)
};

// One mesh, owned by the scene that loads it. Empty: counts zero, pointers null.
struct AscMesh {
    int32_t vertexCount = 0;       // as declared in the file
    int32_t faceCount = 0;         // as declared in the file
    AscVertex* vertices = nullptr; // vertexCount records, allocated by the loader
    AscFace* faces = nullptr;      // faceCount records; every index below vertexCount
};

// Empties the record and checks that the two-unit drawing's multitexture entry points are
// there (looked up with the window); without them it asks the show to quit.
void initAscMesh(AscMesh* mesh);

// Reads positions and texture coordinates, then computes normals. False when the file
// cannot be read (missing, not a regular file, over kMaxMeshFileBytes: named with the
// reason on standard error) or is malformed; the record is then left as it was. A malformed
// file prints the show's message on standard output, a reason on standard error, and asks
// the show to end (platform/exit_request.h) with status 1 for a vertex count mismatch, 2
// otherwise.
bool loadAscMesh(const char* file, AscMesh* mesh);

// As loadAscMesh, but U and V are neither needed nor read; u and v are left at 0.
bool loadAscMeshWithoutMapping(const char* file, AscMesh* mesh);

// u = x / z * 0.02, v = y / z * 0.02 for every vertex; a vertex with z = 0 gets (0, 0).
void setProjectedTexCoords(AscMesh* mesh);

// Releases both arrays and empties the record.
void freeAscMesh(AscMesh* mesh);

// ---- The reader underneath -----------------------------------------------------------------

// Largest mesh file read; the show's own are well under a megabyte.
constexpr size_t kMaxMeshFileBytes = size_t{256} << 20;

// Reads a whole mesh file into bytes. Only regular files up to kMaxMeshFileBytes are read:
// a directory, device, pipe or socket, or a larger file, is refused without reading it, and
// why says so (as it says why a file cannot be opened or read).
bool readMeshFile(const char* path, std::string& bytes, std::string& why);

// An open text being read line by line (the whole file, read into memory by the loaders).
struct AscTextFile {
    std::string_view text;
    size_t position = 0; // offset of the next unread character
};

// Reads one line, whole whatever its length, without its line feed. True if the line ended
// with a line feed, false if the end of the text came first (line then holds what was read
// before it, possibly nothing).
bool readAscLine(AscTextFile& file, std::string& line);

enum class AscMapping { WithUv, WithoutUv };

enum class AscStatus {
    Ok,
    VertexCountMismatch, // exit 1
    UnexpectedEof,       // exit 2: the text ended before a needed line feed
    Malformed,           // exit 2: outside the accepted format (see AscResult::problem)
};

struct AscResult {
    AscStatus status = AscStatus::Ok;
    int32_t vertexCount = 0; // declared counts
    int32_t faceCount = 0;
    int64_t verticesFound = 0;       // vertex lines counted, for the mismatch message
    std::string problem;             // one line saying what is wrong, when not Ok
    std::vector<AscVertex> vertices; // vertexCount records with normals, when Ok
    std::vector<AscFace> faces;      // faceCount records, when Ok
};

// Parses a whole file's text. Never reads or writes outside the text and the result.
AscResult parseAscMesh(std::string_view text, AscMapping mapping);

// Process exit status for a failed parse: 1 for a vertex count mismatch, 2 otherwise.
int ascExitCode(AscStatus status);

// Prints the show's message for a failed parse on standard output ("Error while parsing
// vertexes (...)" or "Unexpected EOF") and the reason, naming the file, on standard error.
void printAscFailure(const char* file, const AscResult& result);

// Normals as the loaders compute them: each face's unit normal (B - A) x (C - A) is written
// to its three corners, in face order; a degenerate face writes nothing. Faces must index
// inside vertices.
void computeAscNormals(std::vector<AscVertex>& vertices, const std::vector<AscFace>& faces);
