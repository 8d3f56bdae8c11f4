// The registry of stored record types.
#include "Schema/RecordType.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace Schema {
namespace {

RecordType* s_types = nullptr;

// Sorted by key on first look-up; registration is over by then.
const std::vector<const RecordType*>& ByKey()
{
    static const std::vector<const RecordType*> sorted = [] {
        std::vector<const RecordType*> v;
        for (const RecordType* t = s_types; t; t = t->next)
            v.push_back(t);
        std::sort(v.begin(), v.end(), [](const RecordType* a, const RecordType* b) { return a->key < b->key; });
        return v;
    }();
    return sorted;
}

} // namespace

void RegisterRecordType(RecordType* type)
{
    type->next = s_types;
    s_types = type;
}

const RecordType* FindRecordType(uint32_t key)
{
    const auto& types = ByKey();
    auto it = std::lower_bound(types.begin(), types.end(), key,
                               [](const RecordType* t, uint32_t k) { return t->key < k; });
    return it != types.end() && (*it)->key == key ? *it : nullptr;
}

const RecordType* FindEventParamsType(uint32_t id)
{
    // Render assets and wall nets are whole blobs of their own, never the
    // parameters of an event: an event whose id equals one of their keys has
    // its parameters relocated and left as stored.
    static constexpr uint32_t kNeverParams[] = {
        xStrHash("VertexDecl"),     xStrHash("ShaderCodeBlob"), xStrHash("SkeletonBlob"),
        xStrHash("GenericShader"),  xStrHash("StaticGeometry"), xStrHash("SkinGeometry"),
        xStrHash("ImmediateGeometry"), xStrHash("Texture"),     xStrHash("RenderMode"),
        xStrHash("Effect"),         xStrHash("Material"),       xStrHash("Model"),
        xStrHash("ImmediateModel"), xStrHash("CameraFly"),      xStrHash("Cinematic"),
        xStrHash("CollisionMesh"),  xStrHash("WallNet"),
    };
    for (const uint32_t key : kNeverParams)
    {
        if (key == id)
            return nullptr;
    }
    return FindRecordType(id);
}

const RecordType* FindRecordType(const char* name)
{
    if (const RecordType* type = FindRecordType(xStrHash(name)))
        return type;
    // Registered under a key that is not its name's hash (an event id, a key
    // given by value): found by its name.
    for (const RecordType* t = s_types; t; t = t->next)
    {
        if (strcasecmp(t->name, name) == 0)
            return t;
    }
    return nullptr;
}

const RecordType* FirstRecordType()
{
    return s_types;
}

} // namespace Schema
