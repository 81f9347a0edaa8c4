/*
 * Parses a text mesh description. It finds the first named object that is a triangle mesh, reads
 * the declared vertex and face counts, then the vertex lines up to the face-list heading, then as
 * many face lines as declared, and gives each face's corners a unit normal. Parsing works on the
 * file's bytes in memory and reports a status with a line-numbered problem. Loading copies a
 * successful result into heap arrays held by AscMesh until freeAscMesh. A parse failure is printed
 * and requests exit with 1 for a vertex count mismatch, or 2 otherwise.
 */
#include "assets/asc_mesh.h"

#include "platform/exit_request.h"
#include "platform/files.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::string_view kObjectKey = "Named object:";
constexpr std::string_view kTriMeshKey = "Tri-mesh";
constexpr std::string_view kFaceListKey = "Face list:";

bool beginsWith(std::string_view line, std::string_view key) {
    return line.substr(0, key.size()) == key;
}

// The rest of the line from offset on; empty when offset lies past its end.
std::string_view from(std::string_view line, size_t offset) {
    return offset < line.size() ? line.substr(offset) : std::string_view{};
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal integer as the C runtime reads it: leading blanks, an optional sign, digits, up to
// the first other character. Values beyond 32 bits saturate.
int64_t textToInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // The running value stops growing at 2^40, so long digit runs cannot overflow before the
        // final clamp. For example "  -12abc" gives -12, and "99999999999" gives 2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 40);
        ++i;
    }
    value = negative ? -value : value;
    return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// Decimal number with fraction and exponent, converted from a zero-terminated copy.
float textToFloat(std::string_view text) {
    // strtof needs a terminated string, which a string_view slice does not provide.
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

AscResult failure(AscStatus status, std::string problem) {
    AscResult result;
    result.status = status;
    result.problem = std::move(problem);
    return result;
}

std::string atLine(int lineNumber, const std::string& what) {
    return "line " + std::to_string(lineNumber) + ": " + what;
}

} // namespace

// A last line without a line feed is copied into line but reported as false, so the parser treats
// it as end of file. The line feed is consumed and not kept; a carriage return before it stays in
// the line.
bool readAscLine(AscTextFile& file, std::string& line) {
    line.clear();
    if (file.position >= file.text.size())
        return false;
    const std::string_view rest = file.text.substr(file.position);
    const size_t feed = rest.find('\n');
    if (feed == std::string_view::npos) {
        line.assign(rest);
        file.position = file.text.size();
        return false;
    }
    line.assign(rest.substr(0, feed));
    file.position += feed + 1;
    return true;
}

AscResult parseAscMesh(std::string_view text, AscMapping mapping) {
    AscTextFile file{text};
    std::string buffer;
    std::string_view line;
    int lineNumber = 0;
    // A line is a C string: it ends at its first zero byte.
    auto nextLine = [&]() {
        const bool fed = readAscLine(file, buffer);
        line = std::string_view(buffer).substr(0, buffer.find('\0'));
        ++lineNumber;
        return fed;
    };
    auto endOfFile = [&](const char* where) {
        return failure(AscStatus::UnexpectedEof,
                       atLine(lineNumber, std::string("the file ends ") + where));
    };

    // The first "Named object:" line directly followed by a "Tri-mesh" line.
    for (;;) {
        // The line after an object line is only tested for the mesh key, never as an object line
        // of its own.
        if (!nextLine())
            return endOfFile("before a triangle-mesh object");
        if (!beginsWith(line, kObjectKey))
            continue;
        if (!nextLine())
            return endOfFile("before a triangle-mesh object");
        if (beginsWith(line, kTriMeshKey))
            break;
    }

    // "Tri-mesh, Vertices: N     Faces: M": N runs from two past the first colon to the
    // first capital F, M from two past the next colon.
    const size_t colon = line.find(':');
    // Example: "Tri-mesh, Vertices: 8     Faces: 12" gives "8     " before the F, read as 8, and
    // "12" after the second colon. A colon at the line's end leaves vertexStart past it, so no F
    // is sought and the line counts as malformed.
    const size_t vertexStart = colon == std::string_view::npos ? colon : colon + 2;
    const size_t capitalF =
        vertexStart < line.size() ? line.find('F', vertexStart) : std::string_view::npos;
    const size_t faceColon =
        capitalF == std::string_view::npos ? capitalF : line.find(':', capitalF);
    if (faceColon == std::string_view::npos)
        return failure(AscStatus::Malformed,
                       atLine(lineNumber, "the counts line lacks \"Vertices: N ... Faces: M\""));
    const int64_t declaredVertices =
        textToInteger(line.substr(vertexStart, capitalF - vertexStart));
    const int64_t declaredFaces = textToInteger(from(line, faceColon + 2));
    // textToInteger has already clamped counts beyond 32 bits to the int32 range, so the casts
    // below keep their values.
    if (declaredVertices < 0 || declaredFaces < 0)
        return failure(AscStatus::Malformed,
                       atLine(lineNumber, "negative vertex or face count (" +
                                              std::to_string(declaredVertices) + ", " +
                                              std::to_string(declaredFaces) + ")"));

    AscResult result;
    result.vertexCount = static_cast<int32_t>(declaredVertices);
    result.faceCount = static_cast<int32_t>(declaredFaces);

    if (!nextLine()) // the vertex list heading, whatever it holds
        return endOfFile("after the counts line");

    // Vertex lines up to "Face list:". Keys are searched in order, each after the previous
    // one; a value starts one character past its key.
    for (;;) {
        if (!nextLine())
            return endOfFile("before the \"Face list:\" line");
        if (beginsWith(line, kFaceListKey))
            break;
        const size_t keyX = line.find("X:");
        if (keyX == std::string_view::npos)
            continue;
        const char* keys[] = {"Y:", "Z:", "U:", "V:"};
        // Without mapping, only Y: and Z: must follow X:; U: and V: are neither required nor read.
        const int keyCount = mapping == AscMapping::WithUv ? 4 : 2;
        size_t position[5] = {keyX};
        for (int k = 0; k < keyCount; ++k) {
            // Each search starts just past the previous key, so the keys must appear in X, Y, Z,
            // U, V order. A vertex line missing one ends the whole parse as malformed.
            position[k + 1] = line.find(keys[k], position[k] + 2);
            if (position[k + 1] == std::string_view::npos)
                return failure(AscStatus::Malformed,
                               atLine(lineNumber, std::string("vertex line without ") + keys[k]));
        }
        ++result.verticesFound;
        // Extra vertex lines are still counted, so the mismatch message gives the real number
        // found.
        if (result.verticesFound > declaredVertices)
            continue; // counted, not stored
        AscVertex vertex{};
        // Coordinates go through the integer reader, which stops at a decimal point: "X: -1.5"
        // stores -1. The +3 skips the key and the one character after it.
        vertex.x = static_cast<float>(textToInteger(from(line, position[0] + 3)));
        vertex.y = static_cast<float>(textToInteger(from(line, position[1] + 3)));
        vertex.z = static_cast<float>(textToInteger(from(line, position[2] + 3)));
        if (mapping == AscMapping::WithUv) {
            vertex.u = textToFloat(from(line, position[3] + 3));
            vertex.v = textToFloat(from(line, position[4] + 3));
        }
        result.vertices.push_back(vertex);
    }
    // Too few and too many vertex lines both end here with the vertices dropped. vertexCount and
    // faceCount keep the declared values for the message.
    if (result.verticesFound != declaredVertices) {
        result.status = AscStatus::VertexCountMismatch;
        result.problem = std::to_string(result.verticesFound) + " vertex lines found, " +
                         std::to_string(declaredVertices) + " declared";
        result.vertices.clear();
        return result;
    }

    // Face lines: "Face n:    A:a B:b C:c ...", values right after their keys.
    while (static_cast<int64_t>(result.faces.size()) < declaredFaces) {
        if (!nextLine())
            return endOfFile(("after " + std::to_string(result.faces.size()) + " of " +
                              std::to_string(declaredFaces) + " face lines")
                                 .c_str());
        if (line.find("Face") == std::string_view::npos)
            continue;
        const size_t keyA = line.find("A:");
        // Each key is sought after the previous one, so the corners must appear in A, B, C order.
        const size_t keyB = keyA == std::string_view::npos ? keyA : line.find("B:", keyA + 2);
        const size_t keyC = keyB == std::string_view::npos ? keyB : line.find("C:", keyB + 2);
        if (keyC == std::string_view::npos)
            return failure(AscStatus::Malformed,
                           atLine(lineNumber, "face line without all of A:, B: and C:"));
        const int64_t corners[3] = {textToInteger(from(line, keyA + 2)),
                                    textToInteger(from(line, keyB + 2)),
                                    textToInteger(from(line, keyC + 2))};
        // The check uses the declared count, which here equals the number of stored vertices, so
        // computeAscNormals only indexes stored vertices.
        for (int64_t corner : corners)
            if (corner < 0 || corner >= declaredVertices)
                return failure(AscStatus::Malformed,
                               atLine(lineNumber, "face uses vertex " + std::to_string(corner) +
                                                      " of " + std::to_string(declaredVertices)));
        result.faces.push_back({static_cast<int32_t>(corners[0]), static_cast<int32_t>(corners[1]),
                                static_cast<int32_t>(corners[2])});
    }

    computeAscNormals(result.vertices, result.faces);
    return result;
}

void computeAscNormals(std::vector<AscVertex>& vertices, const std::vector<AscFace>& faces) {
    // Every face index must lie within vertices. Each face writes its own flat normal over all
    // three corners, so a vertex shared by several faces ends with the normal of the last such
    // face in the list.
    for (const AscFace& face : faces) {
        AscVertex& a = vertices[face.a];
        AscVertex& b = vertices[face.b];
        AscVertex& c = vertices[face.c];
        const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
        const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
        // Cross product of the two edges from a: edges (1,0,0) and (0,1,0) give (0,0,1).
        float nx = e1y * e2z - e1z * e2y;
        float ny = e1z * e2x - e1x * e2z;
        float nz = e1x * e2y - e1y * e2x;
        const float lengthSquared = nx * nx + ny * ny + nz * nz;
        // A zero-area face has no direction; its corners keep what earlier faces gave them.
        if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
            continue;
        // Reached only with a positive finite length, so the scale is finite.
        const float scale = 1.0f / std::sqrt(lengthSquared);
        nx *= scale;
        ny *= scale;
        nz *= scale;
        for (AscVertex* corner : {&a, &b, &c}) {
            corner->nx = nx;
            corner->ny = ny;
            corner->nz = nz;
        }
    }
}

int ascExitCode(AscStatus status) {
    switch (status) {
    case AscStatus::Ok:
        return 0;
    case AscStatus::VertexCountMismatch:
        return 1;
    case AscStatus::UnexpectedEof:
    case AscStatus::Malformed:
    // Any other status falls to 2 along with the malformed cases.
    default:
        return 2;
    }
}

// A malformed file prints nothing on standard output, only the line-numbered reason on standard
// error. Standard output is flushed first so the two appear in order when they share a terminal.
void printAscFailure(const char* file, const AscResult& result) {
    switch (result.status) {
    case AscStatus::Ok:
        return;
    case AscStatus::VertexCountMismatch:
        std::printf("Error while parsing vertexes (%d found,%ld expexted)",
                    static_cast<int>(std::min<int64_t>(result.verticesFound, INT_MAX)),
                    static_cast<long>(result.vertexCount));
        break;
    case AscStatus::UnexpectedEof:
        std::printf("Unexpected EOF\n");
        break;
    case AscStatus::Malformed:
        break;
    }
    std::fflush(stdout);
    // The show's vertex message has no line feed; keep the reason on a line of its own.
    const char* separator = result.status == AscStatus::VertexCountMismatch ? "\n" : "";
    std::fprintf(stderr, "%smesh: %s: %s\n", separator, file, result.problem.c_str());
}

bool readMeshFile(const char* path, std::string& bytes, std::string& why) {
    return readRegularFile(path, kMaxMeshFileBytes, bytes, why);
}

namespace {

// Returns false in three ways. An unreadable file is reported without requesting exit, a parse
// failure requests its exit code, and a failed allocation is reported and leaves the mesh
// untouched.
bool loadInto(const char* file, AscMesh* mesh, AscMapping mapping) {
    std::string text;
    std::string why;
    if (!readMeshFile(file, text, why)) {
        std::fprintf(stderr, "mesh: %s: %s\n", file, why.c_str());
        return false;
    }

    AscResult result = parseAscMesh(text, mapping);
    if (result.status != AscStatus::Ok) {
        printAscFailure(file, result);
        requestExit(ascExitCode(result.status));
        return false;
    }

    AscVertex* vertices = nullptr;
    AscFace* faces = nullptr;
    // After a successful parse the vectors hold exactly the declared counts, so the arrays fit the
    // copies. A count of zero leaves its pointer null.
    if (result.vertexCount > 0)
        vertices = new (std::nothrow) AscVertex[result.vertexCount];
    if (result.faceCount > 0)
        faces = new (std::nothrow) AscFace[result.faceCount];
    if ((result.vertexCount > 0 && !vertices) || (result.faceCount > 0 && !faces)) {
        std::fprintf(stderr, "mesh: %s: out of memory for %d vertices and %d faces\n", file,
                     result.vertexCount, result.faceCount);
        delete[] vertices;
        delete[] faces;
        return false;
    }
    std::copy(result.vertices.begin(), result.vertices.end(), vertices);
    std::copy(result.faces.begin(), result.faces.end(), faces);
    mesh->vertexCount = result.vertexCount;
    mesh->faceCount = result.faceCount;
    mesh->vertices = vertices;
    mesh->faces = faces;
    return true;
}

} // namespace

bool loadAscMesh(const char* file, AscMesh* mesh) {
    return loadInto(file, mesh, AscMapping::WithUv);
}

bool loadAscMeshWithoutMapping(const char* file, AscMesh* mesh) {
    return loadInto(file, mesh, AscMapping::WithoutUv);
}

void setProjectedTexCoords(AscMesh* mesh) {
    // Replaces any parsed mapping with a projection through the origin: x 10 and z 50 give u = 0.2
    // × 0.02 = 0.004. A vertex on the z = 0 plane gets 0, 0 instead of a division by zero.
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
        AscVertex& v = mesh->vertices[i];
        if (v.z == 0.0f) {
            v.u = 0.0f;
            v.v = 0.0f;
            continue;
        }
        v.u = v.x / v.z * 0.02f;
        v.v = v.y / v.z * 0.02f;
    }
}

void freeAscMesh(AscMesh* mesh) {
    // Deleting null arrays does nothing, and resetting the fields lets a second call or a reload
    // start from an empty mesh.
    delete[] mesh->vertices;
    delete[] mesh->faces;
    mesh->vertices = nullptr;
    mesh->faces = nullptr;
    mesh->vertexCount = 0;
    mesh->faceCount = 0;
}
