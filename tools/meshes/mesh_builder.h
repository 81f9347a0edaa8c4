// A small triangle-mesh builder for the mesh generator: vertices with texture coordinates,
// faces wound counter-clockwise seen from their front, and the two file writers (3D Studio
// ASCII export text and the binary chunk format).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct P3 {
    double x = 0, y = 0, z = 0;
};

inline P3 operator+(P3 a, P3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline P3 operator-(P3 a, P3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline P3 operator*(double s, P3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline double dot(P3 a, P3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline P3 cross(P3 a, P3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(P3 a) {
    return std::sqrt(dot(a, a));
}
inline P3 unit(P3 a) {
    const double l = length(a);
    return l > 0 ? (1.0 / l) * a : a;
}

struct MeshVertex {
    P3 p;
    double u = 0, v = 0;
};

struct Mesh {
    std::string name;
    std::vector<MeshVertex> vertices;
    std::vector<std::array<int, 3>> faces;
    // The show's ASC reader keeps whole numbers only: round on the way in, so that face
    // orientation and degeneracy are judged on what the reader will see.
    bool wholeNumbers = false;

    int add(P3 p, double u = 0, double v = 0) {
        if (wholeNumbers)
            p = {std::round(p.x) + 0.0, std::round(p.y) + 0.0, std::round(p.z) + 0.0};
        vertices.push_back({p, u, v});
        return static_cast<int>(vertices.size()) - 1;
    }
    P3 normalOf(const std::array<int, 3>& f) const {
        const P3 a = vertices[f[0]].p, b = vertices[f[1]].p, c = vertices[f[2]].p;
        return cross(b - a, c - a);
    }
    // A triangle whose (b - a) x (c - a) points along outward; zero-area ones are dropped.
    void triangle(int a, int b, int c, P3 outward) {
        std::array<int, 3> f = {a, b, c};
        const P3 n = normalOf(f);
        if (length(n) < 1e-9)
            return;
        if (dot(n, outward) < 0)
            std::swap(f[1], f[2]);
        faces.push_back(f);
    }
    // A quad a-b-c-d (in order round its edge) as two triangles facing outward.
    void quad(int a, int b, int c, int d, P3 outward) {
        triangle(a, b, c, outward);
        triangle(a, c, d, outward);
    }
    // Appends another mesh's geometry.
    void append(const Mesh& other) {
        const int base = static_cast<int>(vertices.size());
        vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
        for (auto f : other.faces)
            faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    }
};

// Grid of (rows + 1) x (columns + 1) vertices from point(i, j) (i row, j column), with the
// faces of every cell turned towards outward(point). Returns the index of vertex (0, 0).
template <class Point, class Outward>
int addGrid(Mesh& mesh, int rows, int columns, Point point, Outward outward) {
    const int base = static_cast<int>(mesh.vertices.size());
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= columns; ++j) {
            const P3 p = point(i, j);
            mesh.add(p, double(j) / columns, double(i) / rows);
        }
    auto at = [&](int i, int j) { return base + i * (columns + 1) + j; };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const P3 centre =
                0.25 * (mesh.vertices[at(i, j)].p + mesh.vertices[at(i + 1, j)].p +
                        mesh.vertices[at(i + 1, j + 1)].p + mesh.vertices[at(i, j + 1)].p);
            mesh.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), outward(centre));
        }
    return base;
}

// An axis-aligned box from lo to hi, faces outward, texture coordinates per side.
inline void addBox(Mesh& mesh, P3 lo, P3 hi, double uvScale) {
    const P3 c = 0.5 * (lo + hi);
    auto corner = [&](int k) {
        return P3{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
    };
    static const int sides[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                    {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& s : sides) {
        int idx[4];
        P3 mid{};
        for (int k = 0; k < 4; ++k)
            mid = mid + 0.25 * corner(s[k]);
        const P3 n = mid - c;
        const int axis = std::abs(n.x) > 1e-9 ? 0 : std::abs(n.y) > 1e-9 ? 1 : 2;
        for (int k = 0; k < 4; ++k) {
            const P3 p = corner(s[k]);
            const P3 d = p - lo;
            const double u = (axis == 0 ? d.z : d.x) / uvScale;
            const double v = (axis == 1 ? d.z : d.y) / uvScale;
            idx[k] = mesh.add(p, u, v);
        }
        mesh.quad(idx[0], idx[1], idx[2], idx[3], mid - c);
    }
}

// 3D Studio ASCII export text: one "Named object:" block per mesh. Positions are written
// as whole numbers (the show's reader keeps only the integer part).
std::string writeAscText(const std::vector<Mesh>& meshes, bool withUv);
