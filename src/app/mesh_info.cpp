/*
 * Reads a mesh file into memory once and picks the 3DS or ASC reader from the extension or the
 * leading bytes. It prints the counts the reader reports and collects every face into a flat
 * Preview of coloured triangles with normals. When a PNG path is given and the read succeeded,
 * renderPreview opens an off-screen context, frames the mesh from its bounding box, draws it with
 * two fixed lights, reads the pixels back and writes them. A reader failure returns the reader's
 * own status and skips the preview.
 */
#include "app/mesh_info.h"

#include "app/png_writer.h"
#include "assets/asc_mesh.h"
#include "assets/model_3ds.h"
#include "assets/shared_drawing.h"
#include "platform/files.h"
#include "platform/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kNoInput = 66;  // the file cannot be opened
constexpr int kNoPreview = 3; // the preview could not be rendered or written
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 480;

// What the preview draws: triangles with per-corner normals and one colour per object.
struct PreviewCorner {
    float position[3];
    float normal[3];
};
struct PreviewTriangle {
    PreviewCorner corners[3];
    float colour[3];
};
struct Preview {
    std::vector<PreviewTriangle> triangles;
    bool yUp = false; // 3DS records are y-up; ASC files are z-up as exported
};

bool looksLike3ds(const std::string& path, const std::string& bytes) {
    // Paths shorter than four characters have no extension, so only the byte test applies; the
    // extension is compared case-insensitively.
    std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".3ds" ||
           (bytes.size() >= 2 && uint8_t(bytes[0]) == 0x4D && uint8_t(bytes[1]) == 0x4D);
}

// The show reads each ASC file with the reader its scene uses; here the first vertex line
// tells: U and V present means loadAscMesh, absent means loadAscMeshWithoutMapping.
AscMapping mappingOf(const std::string& text) {
    // Scans line by line for the first line containing "X:"; a text with no such line falls back
    // to WithUv. The last line needs no newline, because min clamps npos to the text's end.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        if (line.find("X:") != std::string_view::npos)
            return line.find("U:") != std::string_view::npos ? AscMapping::WithUv
                                                             : AscMapping::WithoutUv;
        start = end + 1;
    }
    return AscMapping::WithUv;
}

int infoAsc(const std::string& file, const std::string& text, Preview& preview) {
    const AscMapping mapping = mappingOf(text);
    const AscResult result = parseAscMesh(text, mapping);
    if (result.status != AscStatus::Ok) {
        printAscFailure(file.c_str(), result);
        std::fflush(stdout);
        return ascExitCode(result.status);
    }
    std::printf("vertices %d faces %d\n", result.vertexCount, result.faceCount);
    for (const AscFace& face : result.faces) {
        PreviewTriangle t{};
        const int32_t corners[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            // Each corner copies the position and normal of the vertex its face index names; every
            // ASC triangle gets the same pale colour.
            const AscVertex& v = result.vertices[corners[k]];
            t.corners[k] = {{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}};
        }
        t.colour[0] = 0.92f;
        t.colour[1] = 0.9f;
        t.colour[2] = 0.86f;
        preview.triangles.push_back(t);
    }
    return 0;
}

// Lights chunks land here instead of in a GL context that may not exist yet.
void ignoreLight(int, const float*) {}

int info3ds(const std::string& file, std::string& bytes, Preview& preview) {
    // The bytes already read, not the path again: the file checked is the file read.
    std::FILE* stream = openBytesAsFile(bytes);
    if (!stream) {
        std::fprintf(stderr, "mesh-info: %s: cannot open\n", file.c_str());
        return kNoInput;
    }
    auto model = std::make_unique<Model3ds>();
    clear3dsModel(model.get());
    // The light sink is set only for this read and reset to null right after it, so later reader
    // calls do not reach ignoreLight.
    set3dsLightSink(ignoreLight);
    const int status = read3dsModel(stream, model.get());
    set3dsLightSink(nullptr);
    std::fclose(stream);
    // A cut-off camera chunk ends with status 200 and no listing; any other status, even a
    // non-zero one, is printed and the objects are listed.
    if (status == k3dsCameraCutOff) {
        std::fflush(stdout);
        std::fprintf(stderr, "3ds: the camera chunk is cut short\n");
        release3dsModel(model.get());
        return 200;
    }
    std::printf("status %d\n", status);
    for (int i = 0; i < k3dsMaxObjects; ++i) {
        const Object3ds& object = model->objects[i];
        // A slot with no name and no vertices counts as unused; a named slot with no vertices is
        // still listed.
        if (object.name[0] == '\0' && object.vertexCount == 0)
            continue;
        std::printf("object %d \"%s\" vertices %d faces %d\n", i, object.name, object.vertexCount,
                    object.faceCount);
        // Record 2 is lit bluish in the pool scene; the preview tints it the same way.
        const float colour[3] = {i == 2 ? 0.596f : 0.9f, i == 2 ? 0.576f : 0.88f,
                                 i == 2 ? 1.0f : 0.84f};
        for (int f = 0; f < object.faceCount; ++f) {
            const Face3ds& face = object.faces[f];
            PreviewTriangle t{};
            const uint32_t corners[3] = {face.a, face.b, face.c};
            for (int k = 0; k < 3; ++k) {
                const Vertex3ds& v = object.vertices[corners[k]];
                // The reader's normals face into the surface (the pool scene lights from
                // below to match); the preview turns them round.
                t.corners[k] = {{v.position[0], v.position[1], v.position[2]},
                                {-v.normal[0], -v.normal[1], -v.normal[2]}};
            }
            std::copy(colour, colour + 3, t.colour);
            preview.triangles.push_back(t);
        }
    }
    std::printf("camera %d\nlights %d\n", model->cameraCount, model->lightCount);
    release3dsModel(model.get());
    // Set only on success, so the preview frames 3DS data as y-up.
    preview.yUp = true;
    return 0;
}

void drawPreview(const Preview& preview) {
    // The bounding box over every corner gives the centre and radius the camera frames; an empty
    // mesh uses the cube from -1 to 1 instead.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const PreviewTriangle& t : preview.triangles)
        for (const PreviewCorner& c : t.corners)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c.position[k]);
                hi[k] = std::max(hi[k], c.position[k]);
            }
    if (preview.triangles.empty())
        std::fill(lo, lo + 3, -1.0f), std::fill(hi, hi + 3, 1.0f);
    const double centre[3] = {(lo[0] + hi[0]) / 2.0, (lo[1] + hi[1]) / 2.0, (lo[2] + hi[2]) / 2.0};
    // The radius is half the box diagonal, at least 1 so a flat or point-sized mesh still gets a
    // usable camera. Example: a 2 x 2 x 2 box gives sqrt(12) / 2, about 1.73.
    const double radius = std::max(1.0, 0.5 * std::sqrt(double(hi[0] - lo[0]) * (hi[0] - lo[0]) +
                                                        double(hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                                        double(hi[2] - lo[2]) * (hi[2] - lo[2])));
    // From the front right, a little above, close enough that the mesh fills the picture.
    const double fov = 40.0;
    // A sphere of that radius just fits a 40-degree cone at radius / sin(20°); the factor 0.8
    // moves the eye closer so the mesh fills more of the picture. Example: radius 1 gives about
    // 2.34.
    const double distance = radius / std::sin(fov / 2.0 * std::numbers::pi / 180.0) * 0.8;
    double view[3] = {0.75, -1.3, 0.7}; // z-up
    if (preview.yUp)
        view[0] = 0.75, view[1] = 0.9, view[2] = 1.3;
    const double viewLength = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);

    glViewport(0, 0, kPreviewWidth, kPreviewHeight);
    clearFrame(kShowRed, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane sits at a hundredth of the distance, and the far plane lies beyond the box's
    // far side at distance + 2 * radius.
    gluPerspective(fov, double(kPreviewWidth) / kPreviewHeight, distance / 100.0,
                   distance + 2.0 * radius);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Key light from the upper left of the viewer, in eye space; a dim fill from the right.
    const float key[4] = {-0.5f, 0.7f, 0.8f, 0.0f}, fill[4] = {0.8f, -0.2f, 0.4f, 0.0f};
    const float keyColour[4] = {0.9f, 0.9f, 0.9f, 1.0f}, fillColour[4] = {0.3f, 0.3f, 0.35f, 1.0f};
    const float ambient[4] = {0.18f, 0.18f, 0.2f, 1.0f};
    // The lights are set while the modelview is still the identity, before gluLookAt; that is what
    // keeps them fixed in eye space instead of turning with the scene.
    glLightfv(GL_LIGHT0, GL_POSITION, key);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, keyColour);
    glLightfv(GL_LIGHT1, GL_POSITION, fill);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, fillColour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // With two-sided lighting and culling off, both faces are shown and lit, so meshes with mixed
    // winding still appear whole.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The eye sits at `distance` from the centre along the normalised view direction; the up
    // vector is y for y-up data and z otherwise.
    gluLookAt(centre[0] + view[0] / viewLength * distance,
              centre[1] + view[1] / viewLength * distance,
              centre[2] + view[2] / viewLength * distance, centre[0], centre[1], centre[2], 0.0,
              preview.yUp ? 1.0 : 0.0, preview.yUp ? 0.0 : 1.0);
    glBegin(GL_TRIANGLES);
    for (const PreviewTriangle& t : preview.triangles) {
        glColor3fv(t.colour);
        for (const PreviewCorner& c : t.corners) {
            glNormal3fv(c.normal);
            glVertex3fv(c.position);
        }
    }
    glEnd();
    // Completes the drawing before readFramebufferRgb reads the pixels back.
    glFinish();
}

int renderPreview(const Preview& preview, const std::string& pngOut) {
    if (!createOffscreenGL(kPreviewWidth, kPreviewHeight)) {
        std::fprintf(stderr, "mesh-info: no off-screen GL context for the preview\n");
        return kNoPreview;
    }
    drawPreview(preview);
    // Reads the pixels before killGLWindow, while the off-screen context still exists.
    const std::vector<uint8_t> rgb = readFramebufferRgb(kPreviewWidth, kPreviewHeight);
    killGLWindow();
    shutDownPlatform();
    return writePngRgb(pngOut, kPreviewWidth, kPreviewHeight, rgb) ? 0 : kNoPreview;
}

} // namespace

int runMeshInfo(const std::string& file, const std::string& pngOut) {
    std::string bytes;
    std::string why;
    if (!readMeshFile(file.c_str(), bytes, why)) {
        std::fprintf(stderr, "mesh-info: %s: %s\n", file.c_str(), why.c_str());
        return kNoInput;
    }
    Preview preview;
    const int status =
        looksLike3ds(file, bytes) ? info3ds(file, bytes, preview) : infoAsc(file, bytes, preview);
    std::fflush(stdout);
    // A reader failure, or no PNG path, ends here with the reader's status and never opens a GL
    // context.
    if (status != 0 || pngOut.empty())
        return status;
    return renderPreview(preview, pngOut);
}
