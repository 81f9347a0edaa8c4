// libFuzzer target: the 3DS chunk reader over any bytes, read through a memory stream. The
// walk must end, stay inside its records and leave faces that index their own vertices, and
// one input may cost it no more than the resource budget.
#include "assets/model_3ds.h"
#include "resource_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void ignoreLight(int, const float*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Model3ds* model = new Model3ds;
    if (size == 0)
        return 0; // a memory stream cannot be empty
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    set3dsLightSink(ignoreLight);
    clear3dsModel(model);
    resource_check::Budget budget(size);
    const int status = read3dsModel(file, model);
    budget.close();
    std::fclose(file);
    if (status != k3dsEnd && status != k3dsBadVersion && status != k3dsSeekError &&
        status != k3dsShortRead && status != k3dsCameraCutOff)
        std::abort();
    if (model->objectCount < 0 || model->objectCount >= k3dsMaxObjects)
        std::abort();
    for (const Object3ds& o : model->objects) {
        if (o.vertexCount < 0 || o.faceCount < 0)
            std::abort();
        for (int32_t f = 0; f < o.faceCount; ++f)
            if (o.faces[f].a >= uint32_t(o.vertexCount) ||
                o.faces[f].b >= uint32_t(o.vertexCount) || o.faces[f].c >= uint32_t(o.vertexCount))
                std::abort();
    }
    release3dsModel(model);
    return 0;
}
