// The mesh generator: writes the show's five mesh files, deterministically.
//   zavudoze_meshes --out DIR [--counts FILE]
// FILE receives one line per mesh object with the counts written, for the tests.
#include "mesh_builder.h"
#include "shapes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Writes size bytes to path in binary mode and returns false if the file cannot be opened, the
// write comes up short, or closing fails; only the first case prints a message.
bool writeFile(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "meshes: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose runs even after a short write, so the handle is released either way.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    std::string out, countsPath;
    // Arguments are read in pairs: a trailing flag with no value is ignored, unknown flags are
    // skipped together with their value, and a repeated flag keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else if (std::strcmp(argv[i], "--counts") == 0)
            countsPath = argv[i + 1];
    }
    // Exit codes are 2 for usage, 1 for a failed write and 0 for success.
    if (out.empty()) {
        std::fprintf(stderr, "usage: zavudoze_meshes --out DIR [--counts FILE]\n");
        return 2;
    }

    struct AscFile {
        const char* name;
        Mesh mesh;
        bool withUv;
    };
    const AscFile ascFiles[] = {
        {"kel_powerball2.asc", makePowerBall(), true},
        {"demo_flower1.asc", makeFlower(), false},
        {"chouxfleur_finalmesh_+.asc", makeCauliflower(), true},
        {"chouxfleur_deflecteur.asc", makeDeflector(), true},
    };
    std::string counts;
    char line[256];
    // Files are written in the table's order, and each adds its count line once written; the first
    // failed write ends the run with 1 before any counts file is written.
    for (const AscFile& file : ascFiles) {
        const std::string text = writeAscText({file.mesh}, file.withUv);
        if (!writeFile(out + "/" + file.name, text.data(), text.size()))
            return 1;
        std::snprintf(line, sizeof line, "%s vertices %zu faces %zu\n", file.name,
                      file.mesh.vertices.size(), file.mesh.faces.size());
        counts += line;
    }

    const std::vector<Mesh> pool = makePoolObjects();
    const std::vector<uint8_t> bytes = writePool3ds(pool);
    if (!writeFile(out + "/pool.3ds", bytes.data(), bytes.size()))
        return 1;
    // Pool objects are numbered from 1 in the counts, in the order makePoolObjects returns them.
    for (size_t i = 0; i < pool.size(); ++i) {
        std::snprintf(line, sizeof line, "pool.3ds object %zu \"%s\" vertices %zu faces %zu\n",
                      i + 1, pool[i].name.c_str(), pool[i].vertices.size(), pool[i].faces.size());
        counts += line;
    }
    // The counts file is written last, only after every mesh file has been written.
    if (!countsPath.empty() && !writeFile(countsPath, counts.data(), counts.size()))
        return 1;
    return 0;
}
