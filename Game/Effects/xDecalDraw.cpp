// The game's target of the decal store: each decal one frame of immediate
// geometry on its recipe's immediate model, in the decal layout (tv flipped,
// normal and tangent) or the plain immediate layout, placed by its driver,
// lit as environment and added to the primary scene.
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/World/World.h"
#include "Game/Effects/xDecal.h"

namespace xDecal {

namespace {

constexpr uint16_t kEnvironmentLight = 0x8;

template <class T, class Write>
void DrawAs(const decal_instance& d, Write write)
{
    const immediate_mode_data& b = *d.immediate;
    Graphics::Renderable3DTransform* xform = nullptr;
    World::ImmediateContext<T> context(d.ec.entity, 0, b.vert_size, b.index_size / 3, b.index_size, false, nullptr,
                                       d.driver ? &xform : nullptr, Graphics::PRIMTYPE_TRIANGLELIST);
    if (context.state == World::STATE_ERROR)
        return;
    for (int i = 0; i < b.index_size; ++i)
        context.indices[i] = b.index[i];
    for (int i = 0; i < b.vert_size; ++i)
        write(i, context.verts[i]);
    Graphics::Renderable3D* renderable = context.Commit();
    if (!renderable)
        return;
    if (d.driver && xform)
    {
        xMat4x3ToNGMatrix(xform->worldMat, d.driver);
        xform->RefreshScale();
    }
    renderable->lightState.lightMask |= kEnvironmentLight;
    if (Graphics::Scene* scene = World::WorldPrivate::primaryScene)
        context.AddToScene(scene, renderable);
}

class GameTarget final : public xDecalTarget
{
public:
    void Draw(const decal_instance& d) override
    {
        const World::ImmediateGeometryEntity* geometry = d.ec.entity ? d.ec.entity->GetImmediateGeometry(0) : nullptr;
        if (!geometry)
            return;
        if (geometry->vertexDeclHash == Sext::DecalVertex::kHash)
        {
            DrawAs<Sext::DecalVertex>(d, [&](int i, Sext::DecalVertex& v) { write_vertex(d, i, v); });
            return;
        }
        DrawAs<Sext::ImmediateVertex>(d, [&](int i, Sext::ImmediateVertex& v) {
            const immediate_mode_data& b = *d.immediate;
            const uv_matrix& m = d.uvmat;
            const xVec2& uv = b.uv[i];
            v.Assign(b.vert[i].x, b.vert[i].y, b.vert[i].z, d.color.RGBA(), m.pos.x + m.right.x * uv.x + m.up.x * uv.y,
                     m.pos.y + m.right.y * uv.x + m.up.y * uv.y);
        });
    }
};

GameTarget s_game;

} // namespace

xDecalTarget* GameTarget()
{
    return &s_game;
}

} // namespace xDecal
