// The 3DS chunk reader: the walk, the handlers, the axis exchanges, the statuses and the
// decided bounds, over chunk trees built here byte by byte.
#include "assets/model_3ds.h"
#include "platform/exit_request.h"
#include "support/peak_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Little-endian chunk builder; lengths are patched when a chunk closes.
struct Chunks {
    std::vector<uint8_t> bytes;
    std::vector<size_t> open;

    Chunks& u16(uint16_t v) {
        bytes.push_back(v & 0xFF);
        bytes.push_back(v >> 8);
        return *this;
    }
    Chunks& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Chunks& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Chunks& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    Chunks& begin(uint16_t id) {
        open.push_back(bytes.size());
        return u16(id).u32(0);
    }
    Chunks& end() { return endWithLength(static_cast<uint32_t>(bytes.size() - open.back())); }
    Chunks& endWithLength(uint32_t length) {
        const size_t start = open.back();
        open.pop_back();
        for (int k = 0; k < 4; ++k)
            bytes[start + 2 + k] = static_cast<uint8_t>(length >> (8 * k));
        return *this;
    }
    Chunks& vertices(std::initializer_list<float> xyz) {
        begin(0x4110).u16(static_cast<uint16_t>(xyz.size() / 3));
        for (float f : xyz)
            f32(f);
        return end();
    }
    Chunks& faces(std::initializer_list<uint16_t> abc) {
        begin(0x4120).u16(static_cast<uint16_t>(abc.size() / 3));
        int k = 0;
        for (uint16_t i : abc) {
            u16(i);
            if (++k % 3 == 0)
                u16(7);
        }
        return end();
    }
};

struct LightCall {
    int light;
    float position[4];
};
std::vector<LightCall> lightCalls;
void recordLight(int light, const float position[4]) {
    LightCall call{light, {}};
    std::memcpy(call.position, position, sizeof call.position);
    lightCalls.push_back(call);
}

// Reads bytes through a memory stream, with a recording light sink; stdout is swallowed.
struct Read {
    std::unique_ptr<Model3ds> model = std::make_unique<Model3ds>();
    int status = 0;
    std::string printed;

    explicit Read(std::vector<uint8_t> bytes) {
        clear3dsModel(model.get());
        lightCalls.clear();
        set3dsLightSink(recordLight);
        std::FILE* file =
            bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
        testing::internal::CaptureStdout();
        status = read3dsModel(file, model.get());
        printed = testing::internal::GetCapturedStdout();
        std::fclose(file);
        set3dsLightSink(nullptr);
    }
    ~Read() { release3dsModel(model.get()); }
    const Object3ds& object(int i) const { return model->objects[i]; }
};

TEST(Model3ds, UnknownChunksOnlyGiveAnEmptyModel) {
    Chunks c;
    c.begin(0x1234).u32(99).end().begin(0x7777).begin(0x4000).text("inside").end().end();
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_EQ(r.model->objectCount, 0);
    EXPECT_EQ(r.model->totalVertexCount, 0);
    EXPECT_EQ(r.object(1).name[0], '\0');    // the named object inside an unknown chunk is skipped
    EXPECT_EQ(r.printed, "Chunk : 0x0\n\n"); // once per load, always 0
}

TEST(Model3ds, VerticesBeforeAnyNamedObjectFillRecordZeroInShowAxes) {
    Chunks c;
    c.begin(0x4D4D).begin(0x3D3D).begin(0x4100).vertices({1, 2, 3, 4, 5, 6}).end().end().end();
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsEnd);
    ASSERT_EQ(r.object(0).vertexCount, 2);
    const float* p = r.object(0).vertices[1].position;
    EXPECT_EQ(p[0], 4.0f); // (x, y, z) -> (x, z, -y)
    EXPECT_EQ(p[1], 6.0f);
    EXPECT_EQ(p[2], -5.0f);
    EXPECT_EQ(r.model->totalVertexCount, 2);
    EXPECT_EQ(r.model->objectCount, 0);
}

Chunks namedTriangle(const std::string& name) {
    Chunks c;
    c.begin(0x4000).text(name).begin(0x4100);
    c.vertices({0, 0, 0, 10, 0, 0, 0, 10, 0});
    c.faces({0, 1, 2});
    c.end().end();
    return c;
}

TEST(Model3ds, NamedObjectsFillRecordsFromOne) {
    Chunks c;
    c.begin(0x4D4D).begin(0x3D3D);
    for (const char* name : {"Deck", "Tiles"}) {
        const Chunks object = namedTriangle(name);
        c.bytes.insert(c.bytes.end(), object.bytes.begin(), object.bytes.end());
    }
    c.end().end();
    Read r(c.bytes);
    EXPECT_EQ(r.model->objectCount, 2);
    EXPECT_EQ(r.model->currentObject, 2);
    EXPECT_STREQ(r.object(1).name, "Deck");
    EXPECT_STREQ(r.object(2).name, "Tiles");
    EXPECT_EQ(r.object(2).number, 2);
    EXPECT_EQ(r.object(2).faceCount, 1);
    EXPECT_EQ(r.model->totalVertexCount, 6);
}

TEST(Model3ds, NormalsFollowTheReadersCrossProduct) {
    Read r(namedTriangle("T").bytes);
    // Show axes: (0,0,0), (10,0,0), (0,0,-10); n = (P2 - P0) x (P1 - P0) = -y, the
    // opposite of the counter-clockwise front's (P1 - P0) x (P2 - P0).
    const Object3ds& o = r.object(1);
    ASSERT_EQ(o.faceCount, 1);
    EXPECT_FLOAT_EQ(o.faces[0].normal[0], 0.0f);
    EXPECT_FLOAT_EQ(o.faces[0].normal[1], -1.0f);
    EXPECT_FLOAT_EQ(o.faces[0].normal[2], 0.0f);
    for (int v = 0; v < 3; ++v)
        EXPECT_FLOAT_EQ(o.vertices[v].normal[1], -1.0f);
}

TEST(Model3ds, SharedCornersSumTheirFacesNormals) {
    // Two faces at right angles share the edge 0-1: its corners get the unit diagonal.
    Chunks c;
    c.begin(0x4000).text("L").begin(0x4100);
    c.vertices({0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10});
    c.faces({0, 1, 2, 1, 0, 3});
    c.end().end();
    Read r(c.bytes);
    const Object3ds& o = r.object(1);
    const float* n0 = o.vertices[0].normal;
    const float half = std::sqrt(0.5f);
    EXPECT_NEAR(std::fabs(n0[0]) + std::fabs(n0[1]) + std::fabs(n0[2]), 2 * half, 1e-6);
    EXPECT_NEAR(n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2], 1.0f, 1e-6);
}

TEST(Model3ds, TexCoordsFlipVAndFillTheFirstVertices) {
    Chunks c;
    c.begin(0x4000).text("T").begin(0x4100);
    c.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
    c.begin(0x4140).u16(2).f32(0.25f).f32(0.5f).f32(0.75f).f32(1.0f).end();
    c.end().end();
    Read r(c.bytes);
    const Object3ds& o = r.object(1);
    EXPECT_EQ(o.vertices[0].texCoord[0], 0.25f);
    EXPECT_EQ(o.vertices[0].texCoord[1], -0.5f);
    EXPECT_EQ(o.vertices[1].texCoord[0], 0.75f);
    EXPECT_EQ(o.vertices[1].texCoord[1], -1.0f);
    EXPECT_EQ(o.vertices[2].texCoord[0], 0.0f);
}

TEST(Model3ds, TexCoordsBeyondTheVerticesOrBeforeThemAreDropped) {
    Chunks c;
    c.begin(0x4000).text("T").begin(0x4100);
    c.begin(0x4140).u16(1).f32(9).f32(9).end(); // before any vertex list
    c.vertices({0, 0, 0});
    c.begin(0x4140).u16(3).f32(0.5f).f32(0.5f).f32(7).f32(7).f32(8).f32(8).end();
    c.end().end();
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsEnd);
    ASSERT_EQ(r.object(1).vertexCount, 1);
    EXPECT_EQ(r.object(1).vertices[0].texCoord[0], 0.5f);
}

TEST(Model3ds, LightChunksSetGlLightsInFileAxes) {
    Chunks c;
    c.begin(0x4000).text("Light01");
    c.begin(0x4600).f32(1).f32(2).f32(3);
    c.begin(0x4610).f32(4).f32(5).f32(6).f32(30).f32(45).end();
    c.end().end();
    Read r(c.bytes);
    ASSERT_EQ(lightCalls.size(), 2u);
    EXPECT_EQ(lightCalls[0].light, 0);
    EXPECT_EQ(lightCalls[0].position[0], 1.0f);
    EXPECT_EQ(lightCalls[0].position[1], 2.0f);
    EXPECT_EQ(lightCalls[0].position[2], 3.0f);
    EXPECT_EQ(lightCalls[0].position[3], 0.5f);
    EXPECT_EQ(lightCalls[1].light, 1);
    EXPECT_EQ(lightCalls[1].position[0], 4.0f);
    EXPECT_EQ(lightCalls[1].position[3], 1.0f);
    EXPECT_EQ(r.model->lightCount, 2);
    EXPECT_EQ(r.model->lastNodeKind, 8);
}

TEST(Model3ds, CameraChunkExchangesYAndZ) {
    Chunks c;
    c.begin(0x4000).text("Camera01").begin(0x4700);
    for (float f : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 35.f})
        c.f32(f);
    c.end().end();
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_EQ(r.model->hasCamera, 1);
    EXPECT_EQ(r.model->cameraCount, 1);
    EXPECT_EQ(r.model->lastNodeKind, 2);
    EXPECT_EQ(r.model->cameraPosition[1], 3.0f);
    EXPECT_EQ(r.model->cameraPosition[2], 2.0f);
    EXPECT_EQ(r.model->cameraTarget[1], 6.0f);
    EXPECT_EQ(r.model->cameraBank, 7.0f);
    EXPECT_EQ(r.model->cameraLens, 35.0f);
}

Chunks cutCamera() {
    Chunks c;
    c.begin(0x4000).text("Camera01").begin(0x4700).f32(1).f32(2);
    return c; // the file ends inside the camera's 32 bytes
}

TEST(Model3ds, ACutOffCameraIsReportedToTheCaller) {
    Chunks c = cutCamera();
    c.endWithLength(38).endWithLength(100);
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsCameraCutOff);
}

TEST(Model3ds, ACutOffCameraAsksTheShowToEndWithCode200) {
    Chunks c = cutCamera();
    c.endWithLength(38).endWithLength(100);
    std::vector<uint8_t> bytes = c.bytes;
    auto model = std::make_unique<Model3ds>();
    clear3dsModel(model.get());
    clearExitRequest();
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = load3dsModel(f, model.get()); // returns: only main ends the process
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(f);
    EXPECT_EQ(status, k3dsCameraCutOff);
    EXPECT_NE(err.find("camera"), std::string::npos) << err;
    EXPECT_EQ(requestedExitStatus(), 200);
    clearExitRequest();
    release3dsModel(model.get());
}

TEST(Model3ds, AChunkRunningPastItsParentIsCutToIt) {
    // The first object's vertex list claims to run on for 4 GB and one vertex more than it
    // holds: cut to its mesh chunk, it keeps its three vertices instead of taking the next
    // object's bytes as a fourth, and the next object is read whole.
    Chunks c;
    c.begin(0x4000).text("A").begin(0x4100);
    c.begin(0x4110).u16(4);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        c.f32(f);
    c.endWithLength(0xFFFFFFFF);
    c.end().end();
    const size_t listAt = 6 + 2 + 6; // object header, "A", mesh header
    const Chunks next = namedTriangle("B");
    c.bytes.insert(c.bytes.end(), next.bytes.begin(), next.bytes.end());
    testing::internal::CaptureStderr();
    Read r(c.bytes);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_EQ(r.object(1).vertexCount, 3);
    EXPECT_STREQ(r.object(2).name, "B");
    EXPECT_EQ(r.object(2).vertexCount, 3);
    EXPECT_EQ(r.object(2).faceCount, 1);
    EXPECT_EQ(r.model->objectCount, 2);
    const std::string cut = "3ds: chunk 0x4110 at " + std::to_string(listAt) +
                            " claims 4294967295 bytes, its parent holds 44; cut\n";
    EXPECT_NE(err.find(cut), std::string::npos) << err;
    EXPECT_NE(err.find("vertex list claims 4 entries, its chunk holds 3; cut"), std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST(Model3ds, ATailTooShortForAHeaderIsNoChunk) {
    // 3D Studio writes the mesh version as 32 bits; read as 16, the other half is left in
    // the chunk, too short for a child's header: no note, and the walk goes on after it.
    Chunks c;
    c.begin(0x4D4D).begin(0x3D3D).begin(0x3D3E).u32(3).end();
    const Chunks object = namedTriangle("After");
    c.bytes.insert(c.bytes.end(), object.bytes.begin(), object.bytes.end());
    c.end().end();
    testing::internal::CaptureStderr();
    Read r(c.bytes);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_STREQ(r.object(1).name, "After");
    EXPECT_EQ(r.object(1).faceCount, 1);
    EXPECT_EQ(err, "");
}

TEST(Model3ds, StatusesOfShortReads) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;
    };
    std::vector<Case> cases;
    {
        Chunks c;
        c.begin(0x3D3E).bytes.push_back(3); // one byte of the 16-bit version
        cases.push_back({"mesh version", c.endWithLength(7).bytes, k3dsBadVersion});
    }
    {
        Chunks c;
        c.begin(0x4110).u16(5).f32(1).f32(2).f32(3).f32(4);
        cases.push_back({"vertex list", c.endWithLength(200).bytes, k3dsShortRead});
    }
    {
        Chunks c;
        c.begin(0x0010).f32(1);
        cases.push_back({"colour", c.endWithLength(18).bytes, k3dsShortRead});
    }
    {
        Chunks c;
        c.begin(0x4160).f32(1);
        cases.push_back({"mesh matrix", c.endWithLength(54).bytes, k3dsShortRead});
    }
    {
        Chunks c;
        c.begin(0x4D4D).u16(0x4000); // the header of the child is cut
        cases.push_back({"cut header", c.endWithLength(9).bytes, k3dsEnd});
    }
    for (const Case& c : cases) {
        Read r(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what;
    }
    Read partial(cases[1].bytes);                // what was read before the short read stays
    EXPECT_EQ(partial.object(0).vertexCount, 1); // the file holds one of the five claimed
    EXPECT_EQ(partial.object(0).vertices[0].position[0], 1.0f);
}

TEST(Model3ds, AChunkShorterThanItsHeaderEndsTheWalk) {
    Chunks c = namedTriangle("Kept");
    c.begin(0x4D4D).endWithLength(3);
    const Chunks after = namedTriangle("Never");
    c.bytes.insert(c.bytes.end(), after.bytes.begin(), after.bytes.end());
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_STREQ(r.object(1).name, "Kept");
    EXPECT_EQ(r.model->objectCount, 1);
}

TEST(Model3ds, MoreThan399NamedObjectsKeepTheFirst399) {
    Chunks c;
    for (int i = 0; i < 405; ++i) {
        std::string name = "o";
        name += std::to_string(i); // (a + b) trips a GCC 12 -Wrestrict false positive
        c.begin(0x4000).text(name).begin(0x4100).vertices({1, 2, 3}).end().end();
    }
    testing::internal::CaptureStderr();
    Read r(c.bytes);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.model->objectCount, k3dsMaxObjects - 1);
    EXPECT_STREQ(r.object(399).name, "o398");
    EXPECT_EQ(r.model->totalVertexCount, 399);
}

TEST(Model3ds, LongNamesAreCutAndTheFileReadOn) {
    const std::string longName(600, 'n');
    Chunks c;
    c.begin(0x4000).text(longName).begin(0x4100).vertices({1, 2, 3}).end().end();
    c.begin(0x4000).text("Next").end();
    Read r(c.bytes);
    EXPECT_EQ(std::strlen(r.object(1).name), 254u);
    EXPECT_EQ(r.object(1).vertexCount, 1);
    EXPECT_STREQ(r.object(2).name, "Next");
}

TEST(Model3ds, FacesNamingMissingVerticesAreDropped) {
    Chunks c;
    c.begin(0x4000).text("F").begin(0x4100);
    c.faces({0, 1, 2, 0, 1, 9, 2, 1, 0}); // faces before the vertices, one out of range
    c.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
    c.end().end();
    testing::internal::CaptureStderr();
    Read r(c.bytes);
    const std::string err = testing::internal::GetCapturedStderr();
    const Object3ds& o = r.object(1);
    ASSERT_EQ(o.faceCount, 2);
    EXPECT_EQ(o.faces[1].a, 2u);
    EXPECT_NE(err.find("dropped"), std::string::npos);
}

TEST(Model3ds, DeepNestingDoesNotExhaustTheStack) {
    Chunks c;
    for (int i = 0; i < 20000; ++i)
        c.begin(0x4D4D);
    c.begin(0x4000).text("deep").end();
    while (!c.open.empty())
        c.end();
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_EQ(r.model->objectCount, 0); // past the followed depth
}

TEST(Model3ds, MapNameIsTheLastReadForTheCurrentObject) {
    Chunks c;
    c.begin(0x4000).text("M").end();
    c.begin(0xAFFF).begin(0xA000).text("mat").end().begin(0xA200);
    c.begin(0xA300).text("FIRST.BMP").end().begin(0xA300).text("TWO.BMP").end();
    c.end().end();
    Read r(c.bytes);
    EXPECT_STREQ(r.object(1).mapName, "TWO.BMP");
    EXPECT_NE(r.object(1).hasMap, 0);
}

TEST(Model3ds, KeyFramerNodesAndMeshMatrix) {
    Chunks c;
    c.begin(0x4000).text("K").begin(0x4100).begin(0x4160);
    for (int i = 0; i < 12; ++i)
        c.f32(0);
    c.end().end().end();
    c.begin(0xB000).begin(0xB008).u32(0).u32(100).end();
    c.begin(0xB002).begin(0xB030).u16(42).end();
    c.begin(0xB010).text("K").u16(0).u16(0).u16(0xFFFF).end();
    c.begin(0xB020);
    for (int i = 0; i < 7; ++i)
        c.u16(0);
    c.u16(1).u16(0).u32(0).end();
    c.end().end();
    Read r(c.bytes);
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_EQ(r.object(1).number, 42);
    EXPECT_EQ(r.model->lastNodeKind, 1);
    EXPECT_EQ(r.printed, "Chunk : 0x0\n\nRotation matrix Found\n");
}

TEST(Model3ds, MissingFileOrRecord) {
    auto model = std::make_unique<Model3ds>();
    clear3dsModel(model.get());
    EXPECT_EQ(load3dsModel(nullptr, model.get()), k3dsNoInput);
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(load3dsModel(f, nullptr), k3dsNoInput);
    std::fclose(f);
}

TEST(Model3ds, ChunkTableLookups) {
    EXPECT_EQ(findChunkEntry(0x0010), 0);
    EXPECT_EQ(chunkTable[findChunkEntry(0x4D4D)].handler, nullptr);
    EXPECT_NE(chunkTable[findChunkEntry(0x4000)].handler, nullptr);
    EXPECT_EQ(findChunkEntry(0xB029), chunkTableSize - 1);
    EXPECT_EQ(findChunkEntry(0x0002), -1);
    EXPECT_EQ(findChunkEntry(0x14D4D), -1);
}

// The file of many objects that each claim the most vertices and faces in chunks of a few
// bytes, with padding behind them that a reader taking the claims at their word would read
// again for every object.
std::vector<uint8_t> claimingObjects(int objects, size_t padding) {
    Chunks c;
    c.begin(0x4D4D).begin(0x3D3D);
    for (int i = 0; i < objects; ++i) {
        std::string name = "o"; // not "o" + ...: GCC 12 warns falsely on that insert
        name += std::to_string(i);
        c.begin(0x4000).text(name);
        c.begin(0x4100);
        c.begin(0x4110).u16(0xFFFF).end();
        c.begin(0x4120).u16(0xFFFF).end();
        c.begin(0x4140).u16(0xFFFF).end();
        c.end().end();
    }
    c.end().end();
    c.bytes.resize(c.bytes.size() + padding, 0);
    return c.bytes;
}

// What one read of bytes costs, measured in a child process so that nothing the test process
// did before (an earlier peak, memory its allocator kept) hides it: the growth of the
// resident peak over the read and the processor time.
struct ReadCost {
    long growthKb = -1;
    double cpuSeconds = -1;
};

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

ReadCost costOfReading(std::vector<uint8_t> bytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // The reader's notes and progress go nowhere; only the cost comes back.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        malloc_trim(0); // what the parent freed is not room the read could grow into unseen
        auto model = std::make_unique<Model3ds>();
        clear3dsModel(model.get());
        set3dsLightSink(recordLight);
        std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
        const PeakResidentGrowth growth;
        rusage start{};
        getrusage(RUSAGE_SELF, &start);
        read3dsModel(file, model.get());
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        ReadCost cost;
        cost.growthKb = growth.kb();
        cost.cpuSeconds = cpuSeconds(end) - cpuSeconds(start);
        const bool sent = write(pipeEnds[1], &cost, sizeof cost) == sizeof cost;
        _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    ReadCost cost;
    if (child < 0 || read(pipeEnds[0], &cost, sizeof cost) != sizeof cost)
        cost = {};
    close(pipeEnds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return cost;
}

TEST(Model3ds, ClaimsBeyondTheirChunksAreCutSoHostileFilesCostLittle) {
    const std::vector<uint8_t> bytes = claimingObjects(399, 800000);
    ASSERT_GT(bytes.size(), 800000u);
    const ReadCost cost = costOfReading(bytes);
    ASSERT_GE(cost.growthKb, 0);
    EXPECT_LT(cost.cpuSeconds, 1.0);
    EXPECT_LT(cost.growthKb, 64 * 1024);

    testing::internal::CaptureStderr();
    Read r(bytes);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_EQ(r.model->objectCount, 399);
    size_t heldBytes = 0;
    for (int i = 0; i < k3dsMaxObjects; ++i) {
        EXPECT_EQ(r.object(i).vertexCount, 0) << i;
        EXPECT_EQ(r.object(i).faceCount, 0) << i;
        heldBytes += size_t(r.object(i).vertexCount) * sizeof(Vertex3ds) +
                     size_t(r.object(i).faceCount) * sizeof(Face3ds);
    }
    EXPECT_EQ(heldBytes, 0u);
    EXPECT_EQ(r.model->totalVertexCount, 0);
    // One line per cut claim: vertices, faces and texture coordinates of every object.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3 * 399) << err.substr(0, 400);
    EXPECT_NE(err.find("3ds: object 1: vertex list claims 65535 entries, its chunk holds 0; cut"),
              std::string::npos)
        << err.substr(0, 400);
}

// The same kind of file lying in its lengths instead of its counts: every vertex and face
// list claims the most entries and a chunk that runs 4 GB on, far past its mesh chunk, with
// the padding behind that a walk taking the lengths at their word would read again as the
// entries of every list. Each list sits in a mesh chunk of its own, so that the walk, back
// at its object's end, meets every one of them.
std::vector<uint8_t> lyingLengths(int objects, int listsPerObject, size_t padding) {
    Chunks c;
    c.begin(0x4D4D).begin(0x3D3D);
    for (int i = 0; i < objects; ++i) {
        std::string name = "o";
        name += std::to_string(i);
        c.begin(0x4000).text(name);
        for (int k = 0; k < listsPerObject; ++k) {
            c.begin(0x4100);
            c.begin(k % 2 ? 0x4120 : 0x4110).u16(0xFFFF).endWithLength(0xFFFFFFFF);
            c.end();
        }
        c.end();
    }
    c.end().end();
    c.bytes.resize(c.bytes.size() + padding, 0);
    return c.bytes;
}

TEST(Model3ds, ChunksClaimingToRunPastTheirParentsCostLittle) {
    struct Case {
        const char* what;
        int objects, listsPerObject;
    };
    // 65535 vertices of 12 bytes behind every list.
    const size_t padding = 65535 * 12;
    for (const Case& k : {Case{"399 objects with a vertex and a face list", 399, 2},
                          Case{"one object with 3000 lists", 1, 3000}}) {
        SCOPED_TRACE(k.what);
        const std::vector<uint8_t> bytes = lyingLengths(k.objects, k.listsPerObject, padding);
        ASSERT_GT(bytes.size(), 790000u);
        ASSERT_LT(bytes.size(), 840000u);
        const ReadCost cost = costOfReading(bytes);
        ASSERT_GE(cost.growthKb, 0);
        EXPECT_LT(cost.cpuSeconds, 1.0);
        EXPECT_LT(cost.growthKb, 64 * 1024);
        if (cost.cpuSeconds >= 1.0 || cost.growthKb >= 64 * 1024)
            continue; // not read again here

        testing::internal::CaptureStderr();
        Read r(bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.status, k3dsEnd);
        EXPECT_EQ(r.model->objectCount, k.objects);
        for (int i = 0; i <= k.objects; ++i) {
            EXPECT_EQ(r.object(i).vertexCount, 0) << i;
            EXPECT_EQ(r.object(i).faceCount, 0) << i;
        }
        EXPECT_EQ(r.model->totalVertexCount, 0);
        // Two lines a list: its chunk cut to its parent, then its claim cut to its chunk.
        const long lists = long(k.objects) * k.listsPerObject;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2 * lists) << err.substr(0, 400);
        EXPECT_NE(err.find("claims 4294967295 bytes, its parent holds 8; cut"), std::string::npos)
            << err.substr(0, 400);
        EXPECT_NE(err.find("face list claims 65535 entries, its chunk holds 0; cut"),
                  std::string::npos)
            << err.substr(0, 400);
    }
}

TEST(Model3ds, ListsKeepWhatTheirChunksHold) {
    // Each list claims one entry more than its chunk holds; the next chunk must still be
    // read as a chunk, not as the missing entry.
    Chunks c;
    c.begin(0x4000).text("Cut");
    c.begin(0x4110).u16(3).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).end();
    c.begin(0x4120).u16(2).u16(0).u16(1).u16(1).u16(0).end();
    c.begin(0x4140).u16(2).f32(0.25f).f32(0.5f).end();
    c.end();
    c.begin(0x4000).text("Next").end();
    testing::internal::CaptureStderr();
    Read r(c.bytes);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, k3dsEnd);
    EXPECT_EQ(r.object(1).vertexCount, 2);
    EXPECT_EQ(r.object(1).vertices[1].position[0], 4.0f);
    EXPECT_EQ(r.object(1).faceCount, 1);
    EXPECT_EQ(r.object(1).faces[0].c, 1u);
    EXPECT_EQ(r.object(1).vertices[0].texCoord[0], 0.25f);
    EXPECT_EQ(r.object(1).vertices[0].texCoord[1], -0.5f);
    EXPECT_STREQ(r.object(2).name, "Next");
    EXPECT_EQ(r.model->totalVertexCount, 2);
    EXPECT_NE(err.find("vertex list claims 3 entries, its chunk holds 2; cut"), std::string::npos)
        << err;
    EXPECT_NE(err.find("face list claims 2 entries, its chunk holds 1; cut"), std::string::npos)
        << err;
    EXPECT_NE(err.find("texture coordinates claims 2 entries, its chunk holds 1; cut"),
              std::string::npos)
        << err;
}

TEST(Model3ds, AStringEndsAtItsChunksEnd) {
    // A name without its zero byte: the name stops where its chunk does, and the next
    // object is read whole.
    Chunks c;
    c.begin(0x4000);
    c.bytes.insert(c.bytes.end(), {'A', 'b', 'c'});
    c.end();
    c.begin(0x4000).text("Next").end();
    Read r(c.bytes);
    EXPECT_STREQ(r.object(1).name, "Abc");
    EXPECT_STREQ(r.object(2).name, "Next");
    EXPECT_EQ(r.model->objectCount, 2);
}

} // namespace
