// The generated meshes as the show reads them (counts equal to what the generator wrote,
// shapes where the scenes expect them) and zavudoze --mesh-info, text and preview.
#include "app/mesh_info.h"
#include "assets/asc_mesh.h"
#include "assets/model_3ds.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Directory of the generated mesh files; it keeps its trailing slash because tests append a bare
// file name to it.
const std::string kDatas = std::string(TEST_BINARY_DIR) + "/datas/";

// Copies the whole file through its stream buffer as raw bytes; a file that fails to open leaves
// the string empty instead of throwing.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "NAME vertices N faces M" lines the generator wrote, keyed by their leading words.
std::map<std::string, std::pair<int, int>> generatorCounts() {
    // Lines are keyed by everything before " vertices ", so multi-word keys such as the pool.3ds
    // object lines keep their spaces and quotes; for example "kel_powerball2.asc vertices 10 faces
    // 20" becomes key "kel_powerball2.asc" with the pair (10, 20).
    std::map<std::string, std::pair<int, int>> counts;
    std::istringstream in(readText(std::string(TEST_BINARY_DIR) + "/generated/mesh_counts.txt"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" vertices ");
        int v = 0, f = 0;
        // The scan starts at the space before "vertices"; if it matches nothing, both counts stay
        // 0.
        std::sscanf(line.c_str() + at, " vertices %d faces %d", &v, &f);
        counts[line.substr(0, at)] = {v, f};
    }
    return counts;
}

// Each file is parsed with the mapping that the calling test names, WithUv or WithoutUv.
AscResult readGenerated(const char* name, AscMapping mapping) {
    return parseAscMesh(readText(kDatas + name), mapping);
}

TEST(GeneratedMeshes, AscCountsEqualTheGenerators) {
    const auto counts = generatorCounts();
    struct {
        const char* name;
        AscMapping mapping;
    } files[] = {{"kel_powerball2.asc", AscMapping::WithUv},
                 {"demo_flower1.asc", AscMapping::WithoutUv},
                 {"chouxfleur_finalmesh_+.asc", AscMapping::WithUv},
                 {"chouxfleur_deflecteur.asc", AscMapping::WithUv}};
    // The checks are ASSERTs because a file that fails to parse or has no generator line would
    // make counts.at throw; the test stops at the first such file and names it.
    for (const auto& file : files) {
        const AscResult r = readGenerated(file.name, file.mapping);
        ASSERT_EQ(r.status, AscStatus::Ok) << file.name << ": " << r.problem;
        ASSERT_TRUE(counts.count(file.name)) << file.name;
        EXPECT_EQ(r.vertexCount, counts.at(file.name).first) << file.name;
        EXPECT_EQ(r.faceCount, counts.at(file.name).second) << file.name;
    }
}

TEST(GeneratedMeshes, PowerBallIsASpikySphereOfRadiusAboutSixty) {
    const AscResult r = readGenerated("kel_powerball2.asc", AscMapping::WithUv);
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_GE(r.vertexCount, 500);
    EXPECT_LE(r.vertexCount, 1500);
    std::vector<float> radii;
    for (const AscVertex& v : r.vertices)
        radii.push_back(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    std::sort(radii.begin(), radii.end());
    // Sorting the radii puts the median at index size / 2, which measures the sphere's body; the
    // largest radius measures the tallest spike.
    EXPECT_NEAR(radii[radii.size() / 2], 60.0f, 6.0f); // the body
    EXPECT_GT(radii.back(), 70.0f);                    // the spikes
    float uMax = 0.0f;
    for (const AscVertex& v : r.vertices)
        uMax = std::max(uMax, v.u);
    // A largest u of exactly 1 means the texture coordinate runs once around the ball.
    EXPECT_FLOAT_EQ(uMax, 1.0f); // wraps once
}

TEST(GeneratedMeshes, FlowerKeepsEveryZAwayFromZero) {
    const AscResult r = readGenerated("demo_flower1.asc", AscMapping::WithoutUv);
    ASSERT_EQ(r.status, AscStatus::Ok);
    // Both x bounds start at 0, so the measured span always includes the origin.
    float xMin = 0, xMax = 0;
    for (const AscVertex& v : r.vertices) {
        EXPECT_GE(v.z, 5.0f);
        xMin = std::min(xMin, v.x);
        xMax = std::max(xMax, v.x);
    }
    EXPECT_NEAR(xMax - xMin, 200.0f, 20.0f);
}

TEST(GeneratedMeshes, CauliflowerStandsWhereTheSceneExpectsIt) {
    const AscResult r = readGenerated("chouxfleur_finalmesh_+.asc", AscMapping::WithUv);
    ASSERT_EQ(r.status, AscStatus::Ok);
    EXPECT_GE(r.faceCount, 3000);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const AscVertex& v : r.vertices) {
        // Values go into show order (x, z, y), so index 1 is the scene's height, with its base
        // near -250.
        const float show[3] = {v.x, v.z, v.y}; // the scene exchanges y and z
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], show[k]);
            hi[k] = std::max(hi[k], show[k]);
        }
    }
    EXPECT_NEAR((lo[0] + hi[0]) / 2, -270.0f, 10.0f);
    EXPECT_NEAR((lo[2] + hi[2]) / 2, -10.0f, 10.0f);
    EXPECT_NEAR(lo[1], -250.0f, 1.0f);
    EXPECT_NEAR(hi[1], 150.0f, 15.0f);
}

TEST(GeneratedMeshes, DeflectorFacesAllPointDownUnderTheEmitters) {
    const AscResult r = readGenerated("chouxfleur_deflecteur.asc", AscMapping::WithUv);
    ASSERT_EQ(r.status, AscStatus::Ok);
    ASSERT_GT(r.faceCount, 0);
    auto show = [&](int i) {
        const AscVertex& v = r.vertices[i];
        return std::array<float, 3>{v.x, v.z, v.y};
    };
    for (const AscFace& f : r.faces) {
        const auto a = show(f.a), b = show(f.b), c = show(f.c);
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // This is the y component of e1 × e2, z1·x2 − x1·z2, taken in show coordinates; a negative
        // value means the face's winding normal points down.
        const float ny = e1[2] * e2[0] - e1[0] * e2[2];
        EXPECT_LT(ny, 0.0f); // (v1 - v0) x (v2 - v0) points down
    }
    // The three showers start inside the hull's x and z extent and above it.
    float xMin = 1e9f, xMax = -1e9f, zMin = 1e9f, zMax = -1e9f, yMax = -1e9f;
    for (int i = 0; i < r.vertexCount; ++i) {
        const auto p = show(i);
        xMin = std::min(xMin, p[0]), xMax = std::max(xMax, p[0]);
        zMin = std::min(zMin, p[2]), zMax = std::max(zMax, p[2]);
        yMax = std::max(yMax, p[1]);
    }
    // The hull must reach past each of the given x, z and height limits, so that the showers start
    // inside it and above it.
    EXPECT_LT(xMin, -353.0f);
    EXPECT_GT(xMax, -178.0f);
    EXPECT_LT(zMin, -92.0f);
    EXPECT_GT(zMax, 88.0f);
    EXPECT_LT(yMax, 300.0f);
}

TEST(GeneratedMeshes, PoolObjectsAndWaterArea) {
    std::FILE* f = std::fopen((kDatas + "pool.3ds").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    auto model = std::make_unique<Model3ds>();
    clear3dsModel(model.get());
    // The 3ds reader prints a chunk log; capturing stdout and discarding it keeps that log out of
    // the test output.
    testing::internal::CaptureStdout();
    const int status = read3dsModel(f, model.get());
    testing::internal::GetCapturedStdout();
    std::fclose(f);
    EXPECT_EQ(status, k3dsEnd);
    EXPECT_EQ(model->cameraCount, 1);
    EXPECT_EQ(model->lightCount, 1);
    const auto counts = generatorCounts();
    for (int i = 1; i <= 4; ++i) {
        const Object3ds& o = model->objects[i];
        // The key is built in the same form the generator writes, for example pool.3ds object 2
        // "Tiles", so a renamed object fails the lookup.
        const std::string key = "pool.3ds object " + std::to_string(i) + " \"" + o.name + "\"";
        ASSERT_TRUE(counts.count(key)) << key;
        EXPECT_EQ(o.vertexCount, counts.at(key).first) << key;
        EXPECT_EQ(o.faceCount, counts.at(key).second) << key;
    }
    // Record 2, the inner tiles, bounds the water: |x|, |z| <= 50, below the deck.
    const Object3ds& tiles = model->objects[2];
    EXPECT_STREQ(tiles.name, "Tiles");
    // All three bounds start at 0; absolute values make xMax and zMax half-widths, and yMin only
    // drops below 0 when the tiles go below the deck.
    float xMax = 0, zMax = 0, yMin = 0;
    for (int v = 0; v < tiles.vertexCount; ++v) {
        const float* p = tiles.vertices[v].position;
        xMax = std::max(xMax, std::fabs(p[0]));
        zMax = std::max(zMax, std::fabs(p[2]));
        yMin = std::min(yMin, p[1]);
    }
    EXPECT_FLOAT_EQ(xMax, 50.0f);
    EXPECT_FLOAT_EQ(zMax, 50.0f);
    EXPECT_LT(yMin, -10.0f);
    // The spout's nozzle sits just above the drops' start.
    const Object3ds& spout = model->objects[4];
    bool nozzleAbove = false;
    for (int v = 0; v < spout.vertexCount; ++v) {
        const float* p = spout.vertices[v].position;
        // A nozzle vertex is one within 3 units of (-25.5, -1.8) in x and z whose height lies
        // between 83.66 and 86.5.
        nozzleAbove |= std::fabs(p[0] + 25.5f) < 3 && std::fabs(p[2] + 1.8f) < 3 && p[1] > 83.66f &&
                       p[1] < 86.5f;
    }
    EXPECT_TRUE(nozzleAbove);
    // This releases what the reader allocated inside the model; the unique_ptr then frees only the
    // struct itself.
    release3dsModel(model.get());
}

// ---- --mesh-info ---------------------------------------------------------------------------

std::string meshInfo(const std::string& file, int* status) {
    testing::internal::CaptureStdout();
    // Stderr is captured and thrown away so that error text cannot leak into the returned stdout;
    // the exit code is returned through status.
    testing::internal::CaptureStderr();
    *status = runMeshInfo(file, "");
    testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
}

TEST(MeshInfo, PrintsWhatTheReadersRead) {
    const auto counts = generatorCounts();
    for (const char* name : {"kel_powerball2.asc", "demo_flower1.asc", "chouxfleur_finalmesh_+.asc",
                             "chouxfleur_deflecteur.asc"}) {
        int status = -1;
        const std::string out = meshInfo(kDatas + name, &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(out, "vertices " + std::to_string(counts.at(name).first) + " faces " +
                           std::to_string(counts.at(name).second) + "\n");
    }
    int status = -1;
    const std::string out = meshInfo(kDatas + "pool.3ds", &status);
    EXPECT_EQ(status, 0);
    // For 3ds files the output includes the reader's log, so the test looks for single lines
    // rather than comparing the whole output.
    EXPECT_NE(out.find("Chunk : 0x0\n\n"), std::string::npos);
    EXPECT_NE(out.find("status 1\n"), std::string::npos);
    const auto tiles = counts.at("pool.3ds object 2 \"Tiles\"");
    EXPECT_NE(out.find("object 2 \"Tiles\" vertices " + std::to_string(tiles.first) + " faces " +
                       std::to_string(tiles.second) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("camera 1\nlights 1\n"), std::string::npos) << out;
}

TEST(MeshInfo, UsesTheReadersMessagesAndCodes) {
    const std::string fixtures = std::string(TEST_FIXTURES_DIR) + "/meshes/";
    int status = -1;
    // The readers' messages are compared word for word, and the first one has no trailing newline;
    // each failure kind has its own exit code: 1, 2 and 66.
    EXPECT_EQ(meshInfo(fixtures + "seven_of_eight.asc", &status),
              "Error while parsing vertexes (7 found,8 expexted)");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(meshInfo(fixtures + "no_final_feed.asc", &status), "Unexpected EOF\n");
    EXPECT_EQ(status, 2);
    meshInfo(fixtures + "no_such_file.asc", &status);
    EXPECT_EQ(status, 66);
}

// The preview runs the real binary: it opens and closes its own off-screen window.
TEST(MeshInfo, PreviewShowsTheMeshInTheMiddleOfTheGround) {
    const std::string binary = std::string(TEST_BINARY_DIR) + "/zavudoze";
    const std::string png = std::string(TEST_BINARY_DIR) + "/mesh_info_preview_test.png";
    // The old picture is deleted first so that a file left over from an earlier run cannot pass
    // the test.
    std::remove(png.c_str());
    const std::string command = "SDL_VIDEODRIVER=offscreen '" + binary + "' --mesh-info '" +
                                kDatas + "kel_powerball2.asc' --png '" + png + "' > /dev/null";
    const int result = std::system(command.c_str());
    // WIFEXITED rules out a run killed by a signal before the exit status is read.
    ASSERT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << command;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << png;
    // Asking for RGB makes libpng drop any alpha channel, so each pixel takes 3 bytes; a row
    // stride of 0 means tightly packed rows.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Pixels are indexed row by row with 3 bytes each, the top row first, as libpng stores them.
    auto at = [&](unsigned x, unsigned y) { return &rgb[(y * image.width + x) * 3]; };
    const uint8_t* corner = at(2, 2);
    EXPECT_EQ(corner[0], 168); // the show's ground
    EXPECT_EQ(corner[1], 10);
    const uint8_t* middle = at(image.width / 2, image.height / 2);
    // The ground has a green value of 10, so green and blue above 60 at the centre can only come
    // from the ball.
    EXPECT_GT(middle[1], 60); // a lit, light grey ball, not the red ground
    EXPECT_GT(middle[2], 60);
}

} // namespace
