// The NPC model's shared operations: position, kill, the status record, the
// NPC-type test and the run-time template.
#include "Game/zNPCBase.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/RTTID.h"
#include "Game/zNPCEntity.h"
#include "Game/zNPCTemplate.h"
#include "Schema/Sext/NPC.h"

namespace {

constexpr uint32_t kEventKilled = Util::EventId("Killed");

} // namespace

void zNPCStatus::ResetToNPCAsset(const Sext::NPCAsset* asset)
{
    if (!asset)
        return;
    const Sext::xEntAsset& ent = asset->EntAsset;
    lastPos.assign(ent.Pos.x.get(), ent.Pos.y.get(), ent.Pos.z.get());
    lastOrientation.assign(ent.Orientation.yaw.get(), ent.Orientation.pitch.get(), ent.Orientation.roll.get());
}

void zNPCBase::GetPosition(xVec3& position) const
{
    const World::xOGModel* model = npcEntity ? npcEntity->Model() : nullptr;
    position = model ? model->Mat.pos : npcStatus.lastPos;
}

void zNPCBase::Kill(bool quiet)
{
    if (!alive)
    {
        quietKill = quietKill || quiet;
        return;
    }
    alive = false;
    quietKill = quietKill || quiet;
    // While updating, the update sends it once it is over.
    if (!updating && !quietKill)
        zEntEvent(nullptr, 0, npcEntity, kEventKilled, nullptr, FE_YES);
}

bool zNPC::IsNPCBase(const xBase* object)
{
    return object && Util::IsType(object->baseType, zNPCBase::kType);
}

void zNPCTemplate::Setup(const Sext::NPCTemplate* asset)
{
    templateAsset = asset;
    hoverHeight = asset ? asset->HoverHeight.get() : 0.0f;
}
