// The ASC reader: the accepted format, the normals, the refusals and the show's wrapper
// (messages, the exit statuses it asks for, files it will not read), over small fixtures.
#include "assets/asc_mesh.h"
#include "platform/exit_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds the path of a mesh fixture under the meshes folder of TEST_FIXTURES_DIR, which the build
// has to define.
std::string fixturePath(const std::string& name) {
    return std::string(TEST_FIXTURES_DIR) + "/meshes/" + name;
}

// Binary mode hands carriage returns to the parser exactly as stored, which crlf.asc depends on. A
// missing fixture records a failure naming it and returns empty text, which the parser refuses as
// an unexpected end of file.
std::string readFixture(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Works on the bytes alone, so parser tests never pass through the loader's checks on the file
// itself.
AscResult parseFixture(const std::string& name, AscMapping mapping = AscMapping::WithUv) {
    return parseAscMesh(readFixture(name), mapping);
}

struct StatusCase {
    const char* file;
    AscMapping mapping;
    AscStatus status;
    // Compared only for Ok rows; -1 marks refusals, where the counts are not looked at.
    int vertices; // declared counts when read (or -1 when refused)
    int faces;
};

// One row per accepted shape and per refusal.
const StatusCase kStatusCases[] = {
    {"tri.asc", AscMapping::WithUv, AscStatus::Ok, 3, 1},
    {"crlf.asc", AscMapping::WithUv, AscStatus::Ok, 3, 1},
    {"after_camera.asc", AscMapping::WithUv, AscStatus::Ok, 3, 1},
    {"two_objects.asc", AscMapping::WithUv, AscStatus::Ok, 3, 1},
    {"without_uv.asc", AscMapping::WithoutUv, AscStatus::Ok, 3, 1},
    {"zero_faces.asc", AscMapping::WithUv, AscStatus::Ok, 2, 0},
    {"long_line.asc", AscMapping::WithUv, AscStatus::Ok, 3, 1},
    {"degenerate_face.asc", AscMapping::WithUv, AscStatus::Ok, 4, 2},
    {"cube.asc", AscMapping::WithUv, AscStatus::Ok, 8, 12},
    {"seven_of_eight.asc", AscMapping::WithUv, AscStatus::VertexCountMismatch, -1, -1},
    {"nine_of_eight.asc", AscMapping::WithUv, AscStatus::VertexCountMismatch, -1, -1},
    {"no_final_feed.asc", AscMapping::WithUv, AscStatus::UnexpectedEof, -1, -1},
    {"eof_before_object.asc", AscMapping::WithUv, AscStatus::UnexpectedEof, -1, -1},
    {"eof_before_face_list.asc", AscMapping::WithUv, AscStatus::UnexpectedEof, -1, -1},
    {"without_uv.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
    {"counts_without_f.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
    {"negative_count.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
    {"vertex_without_z.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
    {"vertex_without_v.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
    {"face_without_c.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
    {"face_index_too_big.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
    {"face_index_negative.asc", AscMapping::WithUv, AscStatus::Malformed, -1, -1},
};

class AscStatusTest : public testing::TestWithParam<StatusCase> {};

// Accepted files must match the declared counts and also the vector sizes, so a header that
// declares more than it fills fails. Refusals must give some problem text and a non-zero exit
// code; the exact message is pinned in the tests further down.
TEST_P(AscStatusTest, ReadsOrRefuses) {
    const StatusCase& c = GetParam();
    const AscResult r = parseFixture(c.file, c.mapping);
    EXPECT_EQ(r.status, c.status) << r.problem;
    if (c.status == AscStatus::Ok) {
        EXPECT_EQ(r.vertexCount, c.vertices);
        EXPECT_EQ(r.faceCount, c.faces);
        EXPECT_EQ(r.vertices.size(), static_cast<size_t>(c.vertices));
        EXPECT_EQ(r.faces.size(), static_cast<size_t>(c.faces));
    } else {
        EXPECT_FALSE(r.problem.empty()); // a refusal always says why
        EXPECT_NE(ascExitCode(r.status), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AscStatusTest, testing::ValuesIn(kStatusCases),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                             // The name is the file name cut at its first dot. without_uv.asc
                             // appears with both mappings, and gtest needs distinct names, so it
                             // becomes without_uv_without_uv or without_uv_read_with_uv.
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             if (info.param.mapping == AscMapping::WithoutUv)
                                 name += "_without_uv";
                             else if (name == "without_uv")
                                 name += "_read_with_uv";
                             return name;
                         });

// The cross product (0, 0, 1500) has length 1500, so after normalising, every corner of the single
// face gets (0, 0, 1).
TEST(AscMesh, ReadsTheMinimalTriangle) {
    const AscResult r = parseFixture("tri.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_FLOAT_EQ(r.vertices[0].x, -25.0f);
    EXPECT_FLOAT_EQ(r.vertices[0].y, 10.0f);
    EXPECT_FLOAT_EQ(r.vertices[0].u, 0.5f);
    EXPECT_FLOAT_EQ(r.vertices[0].v, 0.25f);
    EXPECT_FLOAT_EQ(r.vertices[2].u, 0.75f);
    EXPECT_EQ(r.faces[0].a, 0);
    EXPECT_EQ(r.faces[0].b, 1);
    EXPECT_EQ(r.faces[0].c, 2);
    // (B - A) x (C - A) = (50, 0, 0) x (25, 30, 0) points along +z.
    for (const AscVertex& v : r.vertices) {
        EXPECT_FLOAT_EQ(v.nx, 0.0f);
        EXPECT_FLOAT_EQ(v.ny, 0.0f);
        EXPECT_FLOAT_EQ(v.nz, 1.0f);
    }
}

// The object before the mesh is passed over, and the second vertex's x of 25 shows the mesh's own
// vertices were read; the counts are already pinned in kStatusCases.
TEST(AscMesh, SkipsAnObjectThatIsNotATriangleMesh) {
    const AscResult r = parseFixture("after_camera.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_FLOAT_EQ(r.vertices[1].x, 25.0f);
}

// The counts are those of the first object alone, 3 vertices, and its first vertex is the one
// read.
TEST(AscMesh, ReadsTheFirstOfTwoObjectsOnly) {
    const AscResult r = parseFixture("two_objects.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_EQ(r.vertexCount, 3);
    EXPECT_FLOAT_EQ(r.vertices[0].x, -25.0f);
}

// EXPECT_EQ, not EXPECT_FLOAT_EQ: truncated positions and values such as 0.25 are exact in float,
// so any stray fraction fails.
TEST(AscMesh, KeepsTheIntegerPartOfPositionsAndDecimalTexCoords) {
    const AscResult r = parseFixture("values.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    const AscVertex& v = r.vertices[0];
    EXPECT_EQ(v.x, 12.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 4.0f);
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.v, 1.0f);
}

// The reader takes the value one character past the key, which here is the minus sign itself, so
// the value arrives without its sign.
TEST(AscMesh, AMissingBlankAfterTheKeyLosesTheSign) {
    const AscResult r = parseFixture("no_blank.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_EQ(r.vertices[0].x, 5.0f);  // "X:-5": the value starts past the minus
    EXPECT_EQ(r.vertices[0].y, -5.0f); // "Y: -5"
}

// The same file read with WithUv is refused as Malformed in kStatusCases; without mapping, u and v
// stay zero.
TEST(AscMesh, WithoutMappingNeedsNoUvAndLeavesThemZero) {
    const AscResult r = parseFixture("without_uv.asc", AscMapping::WithoutUv);
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_EQ(r.vertices[2].z, 4.0f);
    EXPECT_EQ(r.vertices[2].u, 0.0f);
    EXPECT_EQ(r.vertices[2].v, 0.0f);
}

TEST(AscMesh, EachCubeCornerGetsTheNormalOfItsLastFace) {
    const AscResult r = parseFixture("cube.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    // Faces in file order: -z, +z, -y, +y, -x, +x (two triangles each). Every corner is used
    // by one of the two x faces last, whatever the z and y faces wrote before.
    for (int i = 0; i < 8; ++i) {
        const AscVertex& v = r.vertices[i];
        // Normals are overwritten face by face, not summed, so only the last face that uses a
        // corner counts. The x faces come last, and a corner at x = 0 belongs to the -x face.
        const float expectedX = v.x == 0.0f ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ(v.nx, expectedX) << "corner " << i;
        EXPECT_FLOAT_EQ(v.ny, 0.0f) << "corner " << i;
        EXPECT_FLOAT_EQ(v.nz, 0.0f) << "corner " << i;
    }
}

// Swapping two corners reverses the winding and so the sign of the cross product: nz comes out -1
// where tri.asc gives +1.
TEST(AscMesh, SwappingTwoCornersTurnsTheNormalAround) {
    const AscResult r = parseFixture("swapped_corners.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_FLOAT_EQ(r.vertices[0].nz, -1.0f);
}

// With a declared face count of 0, no face lines are read and the normals keep their zero start.
TEST(AscMesh, ZeroFacesReadsNoFaceLinesAndComputesNoNormals) {
    const AscResult r = parseFixture("zero_faces.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_TRUE(r.faces.empty());
    EXPECT_EQ(r.vertices[0].nx, 0.0f);
    EXPECT_EQ(r.vertices[0].ny, 0.0f);
    EXPECT_EQ(r.vertices[0].nz, 0.0f);
}

// A face whose corners lie on a line has a zero cross product and writes no normal at all, so
// corner 3, used by no other face, keeps 0.
TEST(AscMesh, ADegenerateFaceLeavesItsCornersAsEarlierFacesSetThem) {
    const AscResult r = parseFixture("degenerate_face.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    // Face 1 (0, 1, 3) lies on a line; face 0's +z normal stays on corners 0 and 1.
    EXPECT_FLOAT_EQ(r.vertices[0].nz, 1.0f);
    EXPECT_FLOAT_EQ(r.vertices[1].nz, 1.0f);
    EXPECT_EQ(r.vertices[3].nz, 0.0f); // used by the degenerate face only
}

// Vertex 1 comes after the over-long line, so its y of 10 and u of 1 show that the whole line was
// consumed and the fields after it were read where they belong.
TEST(AscMesh, ReadsAnOverLongLineWhole) {
    const AscResult r = parseFixture("long_line.asc");
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_FLOAT_EQ(r.vertices[1].y, 10.0f);
    EXPECT_FLOAT_EQ(r.vertices[1].u, 1.0f);
}

// Both too few (7) and too many (9) vertices against a declared 8 give exit code 1. The standard
// output text is pinned byte for byte, including "expexted", the missing space after the comma and
// the lack of a newline, while standard error only has to name the file.
TEST(AscMesh, VertexCountMismatchReportsFoundAndDeclared) {
    struct {
        const char* file;
        int found;
    } cases[] = {{"seven_of_eight.asc", 7}, {"nine_of_eight.asc", 9}};
    for (const auto& c : cases) {
        const AscResult r = parseFixture(c.file);
        ASSERT_EQ(r.status, AscStatus::VertexCountMismatch);
        EXPECT_EQ(r.verticesFound, c.found);
        EXPECT_EQ(r.vertexCount, 8);
        EXPECT_EQ(ascExitCode(r.status), 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        printAscFailure("box.asc", r);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "Error while parsing vertexes (" + std::to_string(c.found) +
                           " found,8 expexted)");
        EXPECT_NE(err.find("box.asc"), std::string::npos) << err;
    }
}

// Exit code 2, and unlike the mismatch text this message ends with a newline. Standard error is
// captured only so it stays out of the test output.
TEST(AscMesh, UnexpectedEofMessage) {
    const AscResult r = parseFixture("no_final_feed.asc");
    ASSERT_EQ(r.status, AscStatus::UnexpectedEof);
    EXPECT_EQ(ascExitCode(r.status), 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    printAscFailure("x.asc", r);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unexpected EOF\n");
    testing::internal::GetCapturedStderr();
}

// true means the line ended with a line feed; the feed is removed but a carriage return before it
// stays. The unterminated last line and a read past the end both return false, the second with an
// empty line, so false alone does not tell a last line from the end.
TEST(AscMesh, ReadAscLineSaysWhetherTheLineEndedWithAFeed) {
    AscTextFile file{"one\r\ntwo"};
    std::string line;
    EXPECT_TRUE(readAscLine(file, line));
    EXPECT_EQ(line, "one\r");
    EXPECT_FALSE(readAscLine(file, line));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(readAscLine(file, line));
    EXPECT_EQ(line, "");
}

// Empty text is reported as an end of file, not as Malformed.
TEST(AscMesh, EmptyTextIsAnUnexpectedEof) {
    EXPECT_EQ(parseAscMesh("", AscMapping::WithUv).status, AscStatus::UnexpectedEof);
}

// ---- The show's wrapper ------------------------------------------------------------------

TEST(AscMeshLoader, FillsTheRecordAndFreesIt) {
    // freeAscMesh nulls both arrays and zeroes the count, leaving the record looking like a fresh
    // one.
    AscMesh mesh;
    ASSERT_TRUE(loadAscMesh(fixturePath("cube.asc").c_str(), &mesh));
    EXPECT_EQ(mesh.vertexCount, 8);
    EXPECT_EQ(mesh.faceCount, 12);
    ASSERT_NE(mesh.vertices, nullptr);
    ASSERT_NE(mesh.faces, nullptr);
    // The third corner index of the twelfth face of cube.asc.
    EXPECT_EQ(mesh.faces[11].c, 5);
    freeAscMesh(&mesh);
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.faces, nullptr);
    EXPECT_EQ(mesh.vertexCount, 0);
}

// Both loaders fail on a missing file and leave the record with zero counts and null arrays.
TEST(AscMeshLoader, AMissingFileLeavesTheRecordEmpty) {
    AscMesh mesh;
    EXPECT_FALSE(loadAscMesh(fixturePath("no_such_file.asc").c_str(), &mesh));
    EXPECT_FALSE(loadAscMeshWithoutMapping(fixturePath("no_such_file.asc").c_str(), &mesh));
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.faces, nullptr);
}

// Vertex 0 at (10, 20, 2) must map to (0.1, 0.2). Vertex 1 is moved onto z = 0 first, to pin that
// such a vertex gets (0, 0).
TEST(AscMeshLoader, ProjectedTexCoords) {
    AscMesh mesh;
    ASSERT_TRUE(loadAscMeshWithoutMapping(fixturePath("without_uv.asc").c_str(), &mesh));
    mesh.vertices[1].z = 0.0f; // decided: a vertex on z = 0 gets (0, 0)
    setProjectedTexCoords(&mesh);
    EXPECT_FLOAT_EQ(mesh.vertices[0].u, 0.1f); // (10, 20, 2)
    EXPECT_FLOAT_EQ(mesh.vertices[0].v, 0.2f);
    EXPECT_EQ(mesh.vertices[1].u, 0.0f);
    EXPECT_EQ(mesh.vertices[1].v, 0.0f);
    freeAscMesh(&mesh);
}

// A parse failure in the loader prints the show's message on standard output (nothing for
// Malformed), names "mesh: " and the path on standard error, and requests an exit with the
// status's code. The record is left untouched.
TEST(AscMeshLoader, AMalformedFileAsksTheShowToEndWithItsCode) {
    struct {
        const char* file;
        int code;
        const char* printed; // the show's own message on standard output
    } cases[] = {{"seven_of_eight.asc", 1, "Error while parsing vertexes (7 found,8 expexted)"},
                 {"nine_of_eight.asc", 1, "Error while parsing vertexes (9 found,8 expexted)"},
                 {"no_final_feed.asc", 2, "Unexpected EOF\n"},
                 {"eof_before_face_list.asc", 2, "Unexpected EOF\n"},
                 {"counts_without_f.asc", 2, ""},
                 {"face_index_too_big.asc", 2, ""}};
    for (const auto& c : cases) {
        // The exit request is shared state that outlives a load, so it is cleared before each case
        // and again after the loop, so later tests start with none.
        clearExitRequest();
        AscMesh mesh;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loadAscMesh(fixturePath(c.file).c_str(), &mesh)) << c.file;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.printed) << c.file;
        EXPECT_NE(err.find(std::string("mesh: ") + fixturePath(c.file)), std::string::npos) << err;
        EXPECT_EQ(requestedExitStatus(), c.code) << c.file;
        EXPECT_EQ(mesh.vertices, nullptr) << c.file; // the record is left as it was
        EXPECT_EQ(mesh.vertexCount, 0) << c.file;
    }
    clearExitRequest();
}

// Loads path and returns what standard error said; the load must fail without asking the
// show to end and leave the record empty.
std::string refusal(const std::string& path) {
    clearExitRequest();
    AscMesh mesh;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadAscMesh(path.c_str(), &mesh)) << path;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(exitRequested()) << path;
    EXPECT_EQ(mesh.vertices, nullptr) << path;
    return err;
}

// Unique scratch folder under the system's temporary directory, removed with the object.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        char name[] = "/tmp/asc_refusals_XXXXXX";
        path = mkdtemp(name);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
};

// Each non-regular file must be refused by its kind, with that kind named in the message, and
// within a quarter second.
TEST(AscMeshLoader, RefusesWhatIsNotARegularFileQuicklyAndSaysWhy) {
    ScratchDir scratch;
    const std::filesystem::path folder = scratch.path / "x.asc";
    std::filesystem::create_directory(folder);
    const std::filesystem::path pipe = scratch.path / "pipe.asc";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct {
        std::string path;
        const char* why;
    } cases[] = {{"/dev/zero", "a character device"},
                 {folder.string(), "a directory"},
                 {pipe.string(), "a pipe"}}; // no writer: a blocking open would hang here
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const std::string err = refusal(c.path);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(err, "mesh: " + c.path + ": refused: " + c.why + ", not a regular file\n");
        EXPECT_LT(seconds, 0.25) << c.path;
    }
}

// The limit plus one is 268435456 + 1 = 268435457 bytes. The message gives that raw count and the
// limit in MB.
TEST(AscMeshLoader, RefusesAFileOverTheSizeLimitWithoutReadingIt) {
    ScratchDir scratch;
    const std::filesystem::path big = scratch.path / "big.asc";
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Sparse: the size is there, the bytes never are, so only a refusal finishes quickly.
    std::filesystem::resize_file(big, kMaxMeshFileBytes + 1);
    const auto start = std::chrono::steady_clock::now();
    const std::string err = refusal(big.string());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(err, "mesh: " + big.string() + ": refused: 268435457 bytes, over the 256 MB limit\n");
    EXPECT_LT(seconds, 0.25);
}

TEST(AscMeshLoader, TheSizeLimitItselfIsAccepted) {
    // 256 MB exactly is read whole, one byte more is refused: the boundary, in a sparse file.
    ScratchDir scratch;
    const std::filesystem::path big = scratch.path / "limit.asc";
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // 256 << 20 = 268435456, the figure behind the refusal text below.
    ASSERT_EQ(kMaxMeshFileBytes, size_t{256} << 20);
    for (size_t size : {kMaxMeshFileBytes, kMaxMeshFileBytes + 1}) {
        std::filesystem::resize_file(big, size);
        std::string bytes, why;
        // readMeshFile reports only the reason, without the "mesh: path: " prefix the loader adds.
        // At exactly the limit, the whole sparse file is read as zero bytes; one byte more is
        // refused and bytes stays empty.
        const bool read = readMeshFile(big.c_str(), bytes, why);
        if (size == kMaxMeshFileBytes) {
            EXPECT_TRUE(read) << why;
            EXPECT_EQ(bytes.size(), size);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(why, "refused: 268435457 bytes, over the 256 MB limit");
            EXPECT_TRUE(bytes.empty());
        }
    }
}

// The reason after "cannot open: " is the system's text for the failed open.
TEST(AscMeshLoader, AMissingFileIsNamedWithTheReason) {
    const std::string path = fixturePath("no_such_file.asc");
    EXPECT_EQ(refusal(path), "mesh: " + path + ": cannot open: No such file or directory\n");
}

} // namespace
