/*
 * Turns meshes into 3D Studio ASCII export text. It writes one ambient-light header, then, for
 * each mesh in the given order, a name and counts line, a vertex list and a face list. Positions
 * are printed rounded to whole numbers, U and V follow each vertex only when asked for, and every
 * face gets fixed edge flags and smoothing group 1. Vertex and face numbers restart at 0 for each
 * mesh, so face indices refer to that mesh's own vertices.
 */
#include "mesh_builder.h"

#include <cstdio>

namespace {

// Whole numbers, written the way the exporter writes decimals; never "-0.0".
std::string whole(double value) {
    char text[32];
    // Adding 0.0 turns the negative zero that rounding gives for small negatives into positive
    // zero, so -0.4 prints as "0.0" rather than "-0.0".
    std::snprintf(text, sizeof text, "%.1f", std::round(value) + 0.0);
    return text;
}

} // namespace

std::string writeAscText(const std::vector<Mesh>& meshes, bool withUv) {
    std::string out = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n\n";
    char line[256];
    for (const Mesh& mesh : meshes) {
        std::snprintf(line, sizeof line,
                      "Named object: \"%s\"\nTri-mesh, Vertices: %zu     Faces: %zu\n",
                      mesh.name.c_str(), mesh.vertices.size(), mesh.faces.size());
        out += line;
        // The heading differs with withUv, so readers of either form can tell from it whether U
        // and V columns follow.
        out += withUv ? "Mapped Vertex list:\n" : "Vertex list:\n";
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const MeshVertex& v = mesh.vertices[i];
            std::snprintf(line, sizeof line, "Vertex %zu:  X: %s     Y: %s     Z: %s", i,
                          whole(v.p.x).c_str(), whole(v.p.y).c_str(), whole(v.p.z).c_str());
            out += line;
            if (withUv) {
                // U and V keep six decimals and, unlike positions, are not rounded.
                std::snprintf(line, sizeof line, "     U: %.6f     V: %.6f", v.u, v.v);
                out += line;
            }
            out += "\n";
        }
        out += "Face list:\n";
        for (size_t i = 0; i < mesh.faces.size(); ++i) {
            const auto& f = mesh.faces[i];
            std::snprintf(line, sizeof line, "Face %zu:    A:%d B:%d C:%d AB:1 BC:1 CA:1\n", i,
                          f[0], f[1], f[2]);
            out += line;
            out += "Smoothing:  1\n";
        }
        out += "\n";
    }
    return out;
}
