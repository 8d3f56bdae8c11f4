// The NPC model's shared operations: position, kill, the status record, the
// NPC-type test and the run-time template.
#include "Game/NPC/zNPCBase.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Schema/Sext/NPC.h"

namespace {

constexpr uint32_t kEventKilled = Util::EventId("Killed");
constexpr uint32_t kTypeCharacterAssets = 74;
constexpr uint32_t kTypeNPCTemplate = 237;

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

void zNPCBase::BaseUpdate(float dt)
{
    const bool wasAlive = alive;
    updating = true;
    Update(dt);
    if (wasAlive && !alive && !quietKill)
        zEntEvent(nullptr, 0, npcEntity, kEventKilled, nullptr, FE_YES);
    updating = false;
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

const Sext::CharacterAssets* zNPCAsset_GetCharacterAsset(const Sext::NPCAsset* asset)
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (!asset || !manager)
        return nullptr;
    uint64_t uid = asset->ChrAssetID.Get();
    if (uid == 0)
    {
        const auto* npcTemplate =
            static_cast<const Sext::NPCTemplate*>(manager->FindAssetOfType(asset->NPCTemplate.Get(), kTypeNPCTemplate));
        uid = npcTemplate ? npcTemplate->ChrAssetID.Get() : 0;
    }
    return uid ? static_cast<const Sext::CharacterAssets*>(manager->FindAssetOfType(uid, kTypeCharacterAssets))
               : nullptr;
}

bool zNPC::IsNPCBase(const xBase* object)
{
    return object && Util::IsType(object->baseType, zNPCBase::kType);
}

void zNPCTemplate::Setup(const Sext::NPCTemplate* asset)
{
    templateAsset = asset;
    if (!asset)
        return;
    const Sext::MovementType* stored[] = {&asset->MoseyData, &asset->WalkData,   &asset->JogData,  &asset->RunData,
                                          &asset->SprintData, &asset->StalkData, &asset->ChargeData};
    for (int i = 0; i < 7; ++i)
        moveData[i] = {stored[i]->MaxSpeed.get(), stored[i]->MaxAcceleration.get(), stored[i]->TurningRadius.get(),
                       stored[i]->TurnSpring.get()};
    hoverHeight = asset->HoverHeight.get();
}
