// libFuzzer target: the ASC reader over any text, both ways of reading it. The reader must
// stay inside its input and hand back only records whose faces index their own vertices, and
// one input may cost it no more than the resource budget.
#include "assets/asc_mesh.h"
#include "resource_check.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    resource_check::Budget budget(size); // both readings together
    for (AscMapping mapping : {AscMapping::WithUv, AscMapping::WithoutUv}) {
        AscResult r = parseAscMesh(text, mapping);
        if (r.status != AscStatus::Ok) {
            if (r.problem.empty())
                std::abort(); // every refusal says why
            continue;
        }
        if (r.vertices.size() != static_cast<size_t>(r.vertexCount) ||
            r.faces.size() != static_cast<size_t>(r.faceCount))
            std::abort();
        for (const AscFace& f : r.faces)
            for (int32_t i : {f.a, f.b, f.c})
                if (i < 0 || i >= r.vertexCount)
                    std::abort();
        AscMesh mesh{r.vertexCount, r.faceCount, r.vertices.data(), r.faces.data()};
        setProjectedTexCoords(&mesh);
    }
    budget.close();
    return 0;
}
