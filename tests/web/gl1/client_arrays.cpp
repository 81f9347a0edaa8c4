// Client arrays: an interleaved grid (positions, normals, texture coordinates; colours in
// their own byte array) drawn as triangle strips with unsigned-short indices through
// glMultiDrawElementsEXT, as quads with unsigned-int indices, and glDrawArrays with a second
// texture-coordinate array on unit 1 set through glClientActiveTextureARB.
#include "harness.h"

namespace {

// Builds a 9 by 7 height-field grid, with position, normal and texture coordinate in one
// interleaved record per vertex and RGBA bytes in a separate array, then draws it from the same
// pointers three ways: triangle strips through one multi-draw call, lit quads through 32-bit
// glDrawElements, and a band through glDrawArrays textured on two units. The client arrays are
// enabled once and pointed into the grid and colour vectors, so those vectors must not grow until
// the draws are done. The client texture unit picks which unit a texture-coordinate array belongs
// to, and the active unit picks which unit enable, bind and env calls reach; both go back to unit
// 0 at the end.
struct GridVertex {
    float position[3];
    float normal[3];
    float tex[2];
};

constexpr int kColumns = 9, kRows = 7;

} // namespace

void drawFeature(const Procs& gl) {
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, static_cast<double>(kWidth) / kHeight, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 2.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    std::vector<GridVertex> grid;
    std::vector<uint8_t> colours;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // x and z run 0 to 1 and positions run -1 to 1; for example c = 4 gives x = 0.5 and
            // position 0.
            const float x = c / (kColumns - 1.0f), z = r / (kRows - 1.0f);
            const float h = 0.3f * std::sin(6.0f * x) * std::cos(4.0f * z);
            grid.push_back({{x * 2.0f - 1.0f, h, z * 2.0f - 1.0f}, {0.0f, 1.0f, 0.0f}, {x, z}});
            // Four bytes per vertex with no gaps, so the colour pointer takes stride 0.
            colours.insert(colours.end(), {static_cast<uint8_t>(255 * x),
                                           static_cast<uint8_t>(255 * (1 - z)), 160, 255});
        }
    std::vector<std::vector<GLushort>> strips(kRows - 1);
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // Each strip takes the next row, then this row, for every column: 18 indices per strip
            // and 6 strips, starting 9, 0, 10, 1.
            strips[r].push_back(static_cast<GLushort>((r + 1) * kColumns + c));
            strips[r].push_back(static_cast<GLushort>(r * kColumns + c));
        }
    std::vector<GLsizei> counts;
    std::vector<const void*> starts;
    for (const auto& s : strips) {
        counts.push_back(static_cast<GLsizei>(s.size()));
        starts.push_back(s.data());
    }

    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> bgra = testPicture(32, 32, 4, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The stride of one whole record lets three pointers walk the one interleaved array.
    glVertexPointer(3, GL_FLOAT, sizeof(GridVertex), grid[0].position);
    glNormalPointer(GL_FLOAT, sizeof(GridVertex), grid[0].normal);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(GridVertex), grid[0].tex);

    // Left: strips in one call.
    glPushMatrix();
    glTranslatef(-1.1f, 0.0f, 0.0f);
    gl.multiDrawElements(GL_TRIANGLE_STRIP, counts.data(), GL_UNSIGNED_SHORT, starts.data(),
                         static_cast<GLsizei>(counts.size()));
    glPopMatrix();

    // Right: the same grid as quads, 32-bit indices, lit (the normals array feeds lighting).
    std::vector<GLuint> quads;
    // Each cell gives four corners in order (r,c), (r,c+1), (r+1,c+1), (r+1,c): 48 quads and 192
    // indices.
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kColumns; ++c)
            for (int k : {r * kColumns + c, r * kColumns + c + 1, (r + 1) * kColumns + c + 1,
                          (r + 1) * kColumns + c})
                quads.push_back(static_cast<GLuint>(k));
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // With colour material on, the colour array sets the material that lighting uses.
    glEnable(GL_COLOR_MATERIAL);
    glPushMatrix();
    glTranslatef(1.1f, 0.0f, 0.0f);
    glRotatef(20.0f, 0.0f, 0.0f, 1.0f);
    glDrawElements(GL_QUADS, static_cast<GLsizei>(quads.size()), GL_UNSIGNED_INT, quads.data());
    glPopMatrix();
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    // Normal and colour arrays go off, so the band takes the 0.8 grey current colour. The vertex
    // array and unit 0's coordinate array stay on and are pointed at the band.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);

    // Front: glDrawArrays of a triangle list with texture coordinates on two units.
    const float band[6][3] = {{-1.8f, -0.6f, 1.2f}, {1.8f, -0.6f, 1.2f}, {1.8f, -0.2f, 1.0f},
                              {-1.8f, -0.6f, 1.2f}, {1.8f, -0.2f, 1.0f}, {-1.8f, -0.2f, 1.0f}};
    // s runs 0 to 2, so under the default repeat wrap the picture tiles twice across.
    const float tex0[6][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 0}, {2, 1}, {0, 1}};
    const float tex1[6][2] = {{0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
    glColor3f(0.8f, 0.8f, 0.8f);
    glVertexPointer(3, GL_FLOAT, 0, band);
    glTexCoordPointer(2, GL_FLOAT, 0, tex0);
    gl.clientActiveTexture(GL_TEXTURE1_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, tex1);
    gl.activeTexture(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL_ADD on unit 1 adds its texel to unit 0's modulated result.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Unit 1's array is turned off while unit 1 is the client unit, then unit 0 is selected to
    // turn off its own array.
    gl.clientActiveTexture(GL_TEXTURE0_ARB);
    gl.activeTexture(GL_TEXTURE0_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
