// The game's target of trail ribbons: each strip one frame of immediate
// geometry (a triangle list) on its ribbon's immediate model, added to the
// primary scene.
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/World/World.h"
#include "Game/Effects/xFXRibbon.h"

namespace FX::Ribbon {

namespace {

// Each call of Draw copies one strip into a fresh immediate-geometry context on the entity behind
// the ribbon, commits it and hands the renderable to the primary scene. The class has no fields,
// so nothing carries over from one strip to the next. GameRibbonTarget gives out the address of
// the one static instance, which callers must not delete.
class GameTarget final : public xFXRibbon::target
{
public:
    void Draw(const xFXRibbon& ribbon, const std::vector<xFXRibbon::strip_vertex>& verts,
              const std::vector<uint16_t>& indices) override
    {
        const int vertexCount = static_cast<int>(verts.size()), indexCount = static_cast<int>(indices.size());
        // The geometry is sized by primitives as well as indices: 6 indices make 2 triangles.
        World::ImmediateContext<Sext::ImmediateVertex> context(ribbon.act->entity, 0, vertexCount, indexCount / 3,
                                                               indexCount, false, nullptr, nullptr,
                                                               Graphics::PRIMTYPE_TRIANGLELIST);
        if (context.state == World::STATE_ERROR)
            return;
        for (int i = 0; i < vertexCount; ++i)
        {
            const xFXRibbon::strip_vertex& v = verts[static_cast<size_t>(i)];
            context.verts[i].Assign(v.pos.x, v.pos.y, v.pos.z, v.color.RGBA(), v.tu, v.tv);
        }
        for (int i = 0; i < indexCount; ++i)
            context.indices[i] = indices[static_cast<size_t>(i)];
        Graphics::Renderable3D* renderable = context.Commit();
        // Without a renderable or a primary scene the strip is simply left out of the frame.
        if (Graphics::Scene* scene = World::WorldPrivate::primaryScene; renderable && scene)
            context.AddToScene(scene, renderable);
    }
};

GameTarget s_game;

} // namespace

xFXRibbon::target* GameRibbonTarget()
{
    return &s_game;
}

} // namespace FX::Ribbon
