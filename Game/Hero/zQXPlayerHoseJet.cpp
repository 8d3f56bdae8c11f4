// The hose's jet as a line strip through an immediate geometry of the level.
#include "Game/Hero/zQXPlayerHoseJet.h"

#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Hero/zQXPlayerHoseMode.h"

namespace {

constexpr const char* kJetName = "QX_HoseJet_Ref";
// The goo's colour (RGBA), which the jet's material may take from its vertices.
constexpr uint32_t kJetColor = 0x3CDC28FF;

} // namespace

void zQXPlayerHoseJet::Init()
{
    World::EntityManager* manager = World::GetEntityManager();
    const uint64_t id = xUIDMgrFindUID(xStrHash(kJetName));
    World::EntityHandleBase* handle = id && manager ? manager->FindHandle(id) : nullptr;
    // Only a loaded immediate prototype is drawn with.
    proto = handle ? dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity) : nullptr;
}

int zQXPlayerHoseJet::VisibleCurveRows(int cut, int* rows)
{
    int count = 0;
    for (int k = 0; k < zQXPlayerHoseMode::kCurveRows; ++k)
    {
        const int row = k == 0 ? 0 : 4 * k - 1;
        if (row >= cut)
            break;
        rows[count++] = row;
    }
    return count;
}

void zQXPlayerHoseJet::Draw(const zQXPlayerHoseMode& hose) const
{
    Graphics::Scene* scene = World::WorldPrivate::primaryScene;
    if (!proto || !scene)
        return;
    int rows[zQXPlayerHoseMode::kCurveRows];
    const int count = VisibleCurveRows(hose.lastAlphaScaleIdx, rows);
    // A strip needs two points: a jet cut at its nozzle shows nothing.
    if (count < 2)
        return;
    Graphics::Renderable3DTransform* xform = nullptr;
    // Indexed, one index a point in order: the jet's materials read indexed vertices.
    World::ImmediateContext<Sext::ImmediateVertex> ctx(proto, 0, count, count - 1, count, false, nullptr, &xform,
                                                       Graphics::PRIMTYPE_LINESTRIP);
    if (ctx.state == World::STATE_ERROR)
        return;
    for (int i = 0; i < count; ++i)
    {
        const xVec3& p = hose.RowPos(rows[i]);
        ctx.verts[i].Assign(p.x, p.y, p.z, kJetColor, 0.0f, 0.0f);
        ctx.indices[i] = static_cast<uint16_t>(i);
    }
    Graphics::Renderable3D* renderable = ctx.Commit();
    if (!renderable)
        return;
    if (xform)
    {
        // The rows are world positions.
        xform->worldMat = Math::_matIdentity;
        renderable->SetTransform(xform, true);
    }
    ctx.AddToScene(scene, renderable);
}
