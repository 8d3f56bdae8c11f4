// Graphics::Geometry: the drawable shape renderables point at (bounds,
// level-of-detail distances, effect, material, index levels); the builder that
// owns it rebuilds dynamic geometry once per drawn frame. The render core reads
// these; the builders and the geometry kinds come with the render assets.
#pragma once

#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/Primitive.h"
#include "Engine/Graphics/Viewport.h"

#include <cstdint>

namespace Graphics {

class Builder;
class Material;
class Renderable3DTransform;

class Geometry : public Node
{
public:
    struct IndexLOD
    {
        IndexBuffer indexBuffer;
        int primCount = 0, triCount = 0, indexCount = 0, lodVertCount = 0;
    };

    explicit Geometry(NodeTypeEnum nodeType) : Node(nodeType) {}

    // Static and immediate geometry: false; skinned geometry: built every frame.
    virtual bool IsDynamic() const { return false; }

    void SetBroadBound(const BroadBound& box, const Math::Vector4& sphere)
    {
        bbound = box;
        boundSphere = sphere;
        degenerateBound = false;
    }
    Effect* GetEffect() const { return effect; }

    BroadBound bbound = {};
    Math::Vector4 boundSphere{0, 0, 0, 0}; // centre, radius
    bool degenerateBound = true;           // until a real bound is set
    float offDist = 0.0f;                  // not drawn beyond (0: always drawn)
    float vertLodDist = 1.0e19f;           // distance of the second index level
    Builder* builder = nullptr;
    Effect* effect = nullptr;
    Material* material = nullptr;
    Effect::ParamData* paramData = nullptr;
    IndexLOD indexLods[2];
    int indexLodCount = 1;
    uint32_t sectorLight = 0xFFFFFFFF; // light-sector word
};

class Builder : public Node
{
public:
    explicit Builder(NodeTypeEnum nodeType) : Node(nodeType) {}
    // Rebuilds a dynamic geometry for this frame.
    virtual void Build(Geometry* geometry) = 0;
};

class SkinGeometry : public Geometry
{
public:
    SkinGeometry() : Geometry(T_SkinGeometry) {}
    bool IsDynamic() const override { return true; }

    // The world bound of this frame's pose: sphere and box, from the bones, with
    // `scratch` for at most `scratchCount` bone spheres.
    void ComputeBounds(Math::Vector4& sphere, BroadBound& box, const Renderable3DTransform* transform, void* scratch,
                       int scratchCount);

    bool dirtyBound = false;
};

} // namespace Graphics
