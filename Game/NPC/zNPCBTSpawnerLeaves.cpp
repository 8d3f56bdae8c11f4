// The collectible and spawner actions and the spawner conditions.
#include "Game/NPC/zNPCBTSpawnerLeaves.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xModel.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGenericPool.h"
#include "Game/NPC/zNPCGenericSpawner.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Services/zCollectibleRequests.h"
#include "Schema/Sext/NPC.h"
#include "Schema/Sext/NPCLeafRecords.h"

#include <cmath>

namespace {

// Behaviour tree leaves that let an NPC drop collectibles and let a spawner bring the inactive
// NPCs of its pool into play. A spawn starts with a reservation: the rotate-to-face action
// reserves an NPC and leaves it in the spawner's myReservedNPC, where the throw action picks it up
// or the unreserve action gives it back. The two spawning actions otherwise reserve for themselves
// in Begin, call Spawn and release the reservation in Update, and clear the frame's velocity in
// End. The conditions read the spawner's switches and its pool without changing the spawner.
constexpr float kSpawnerHalfPi = 1.5707964f;
// A thrown NPC whose up axis has a y of this or more counts as upright.
constexpr float kUprightY = 0.9f;
// The extent of a collectible request.
constexpr xVec3 kCollectibleExtent{2.0f, 2.0f, 2.0f};

// The cast is unchecked: the caller must name the record type that belongs to its own leaf. A null
// record stays null, so callers test the result.
template <class R>
const R* SpawnerRecordOf(const Sext::EventAny* record)
{
    return reinterpret_cast<const R*>(record);
}

// The spawner's pool's next inactive NPC, reserved for it; null when it has
// no pool or the pool none.
zNPCGeneric* ReserveNext(zNPCGenericSpawner& spawner)
{
    return spawner.genericPool ? spawner.genericPool->GetNextInactiveNPC(spawner.id) : nullptr;
}

void Unreserve(zNPCGenericSpawner* spawner, const zNPCGeneric* npc)
{
    if (spawner && spawner->genericPool)
        spawner->genericPool->RemoveFromReserved(npc);
}

// The frame's velocity and velocity change zeroed.
void StopFrame(zNPCGeneric* npc)
{
    if (xEntFrame* frame = npc && npc->npcEntity ? npc->npcEntity->frame : nullptr)
    {
        frame->vel = xVec3{};
        frame->dvel = xVec3{};
    }
}

World::xOGModel* SpawnModelOf(const zNPCBase* npc)
{
    return npc && npc->npcEntity ? npc->npcEntity->Model() : nullptr;
}

} // namespace

ZNPCBT_ACTION(zNPCBTGenerateCollectiblesAction);
ZNPCBT_ACTION(zNPCBTSetCollectibleAction);
ZNPCBT_ACTION(zNPCBTBadgeCollectedAction);
ZNPCBT_ACTION(zNPCBT_GenericSpawnerInit_Action);
ZNPCBT_ACTION(zNPCBT_Spawner_SetRotateToFaceVariable);
ZNPCBT_ACTION(zNPCBT_Spawner_UnreserveNPC);
ZNPCBT_ACTION(zNPCBT_InstantSpawnNPC_Action);
ZNPCBT_ACTION(zNPCBT_SpawnNPC_ThrowToLocation_Action);
ZNPCBT_CONDITION(zNPCBT_GenericSpawner_NonstopSpawn_Condition);
ZNPCBT_CONDITION(zNPCBT_GenericSpawner_CanSpawn_Condition);
ZNPCBT_CONDITION(zNPCBT_GenericSpawner_CanSpawnLater_Condition);

// --- Collectibles ------------------------------------------------------------------

void zNPCBTGenerateCollectiblesAction::Setup(const Sext::EventAny* record)
{
    // The values are copied out here, so Update needs no record. With a null record the fields
    // keep what they held before.
    const auto* r = SpawnerRecordOf<Sext::Action_NPC_GenerateCollectibles>(record);
    if (!r)
        return;
    boneIndex = r->BoneIndex.get();
    offset = {r->Offset.x.get(), r->Offset.y.get(), r->Offset.z.get()};
    type = static_cast<uint32_t>(r->Type.get());
}

eTaskState zNPCBTGenerateCollectiblesAction::Update(float)
{
    // An NPC without a template, or a template without a spawner for this type, fails here, so
    // npcBase is known to be non-null below.
    xBase* spawner = npcBase && npcBase->npcTemplate ? npcBase->npcTemplate->GetCollectibleSpawner(type) : nullptr;
    if (!spawner)
        return eTaskState_Fail;
    // A bone the model lacks drops at the model's position.
    xVec3 at{};
    npcBase->GetPosition(at);
    // boneIndex is unsigned, so the one upper bound is enough to keep the index inside the model.
    if (const World::xOGModel* model = SpawnModelOf(npcBase);
        model && boneIndex < static_cast<uint32_t>(xModelGetBoneCount(model)))
        at = xModelGetBoneLocationNoScale(model, static_cast<int>(boneIndex));
    zCollectibles().AddRequest(spawner, "NPC Generate Collectibles Action", at + offset, kCollectibleExtent,
                               npcBase->npcEntity);
    return eTaskState_Complete;
}

eTaskState zNPCBTSetCollectibleAction::Update(float)
{
    // The record is read straight from actionAsset at update time. Nothing to write is not a
    // failure: the action completes either way.
    const auto* r = SpawnerRecordOf<Sext::Action_NPC_SetCollectible>(actionAsset);
    if (npcBase && r)
        npcBase->collectible = r->collectible.get();
    return eTaskState_Complete;
}

// --- Spawner actions --------------------------------------------------------------

void zNPCBT_GenericSpawnerInit_Action::Setup(const Sext::EventAny* record)
{
    // Only the pointer is kept. Update reads the values through it, so the record must stay valid
    // until then.
    asset = record;
}

eTaskState zNPCBT_GenericSpawnerInit_Action::Update(float)
{
    zNPCGenericSpawner* spawner = zNPCGenericSpawnerOf(npcBase);
    const auto* r = SpawnerRecordOf<Sext::Action_NPC_GenericSpawnerInit>(asset);
    if (!spawner || !r)
        return eTaskState_Fail;
    const float delay = spawner->SpawnerAsset()->spawnDelay.get();
    // Exactly 0 on the spawner means "use the record's default": a delay of 0 with a default of 2
    // writes 2, while a delay of 0.5 writes 0.5. Without a blackboard nothing is written and the
    // action still completes.
    const float value = delay == 0.0f ? r->spawnDelayDefault.get() : delay;
    if (zBlackboard* board = Blackboard())
        board->Write<float>(r->spawnDelayVar.get(), value);
    return eTaskState_Complete;
}

eTaskState zNPCBT_Spawner_SetRotateToFaceVariable::Update(float)
{
    zNPCGenericSpawner* spawner = zNPCGenericSpawnerOf(npcBase);
    zNPCGeneric* npc = spawner ? ReserveNext(*spawner) : nullptr;
    if (!npc)
        return eTaskState_Fail;
    // The reservation outlives this action. The throw action takes the same NPC from here, so the
    // spawner turns towards the NPC it is going to throw.
    spawner->myReservedNPC = npc;
    xVec3 at{};
    zNPCGenericSpawner::GetSpawnPos(&at, npc);
    zBlackboard* board = Blackboard();
    // If the position can't be written, the reservation is undone in both places, the pool and the
    // spawner, so that a failed action leaves nothing held.
    if (!board || !board->Write<xVec3>(NPC_VAR_ROTATE_TO_FACE_POS, at))
    {
        Unreserve(spawner, npc);
        spawner->myReservedNPC = nullptr;
        return eTaskState_Fail;
    }
    return eTaskState_Complete;
}

eTaskState zNPCBT_Spawner_UnreserveNPC::Update(float)
{
    zNPCGenericSpawner* spawner = zNPCGenericSpawnerOf(npcBase);
    if (!spawner)
        return eTaskState_Fail;
    // Having nothing reserved counts as success. Clearing the pointer keeps a later throw from
    // taking an NPC whose reservation is gone.
    if (spawner->myReservedNPC)
    {
        Unreserve(spawner, spawner->myReservedNPC);
        spawner->myReservedNPC = nullptr;
    }
    return eTaskState_Complete;
}

void zNPCBT_InstantSpawnNPC_Action::Begin()
{
    asset = SpawnerRecordOf<Sext::Action_NPC_InstantSpawnNPC>(actionAsset);
    spawner = zNPCGenericSpawnerOf(npcBase);
    pMovePoint = nullptr;
    NPCToSpawn = spawner ? ReserveNext(*spawner) : nullptr;
    // A missing record skips only the placing: NPCToSpawn stays set, and Update still spawns it
    // and releases its reservation.
    if (!NPCToSpawn || !asset)
        return;
    Sext::uid named{};
    zBlackboard* board = Blackboard();
    if (board && board->Read<Sext::uid>(asset->MPVariableName.get(), named) && named.Get() != 0)
    {
        // Only a move point places the NPC: anything else, or nothing, leaves
        // it where it stands.
        auto* point = xBaseCast<xMovePoint>(zSceneFindObject(named.Get()));
        if (!point || !point->pos)
            return;
        pMovePoint = point;
        if (World::xOGModel* model = SpawnModelOf(NPCToSpawn))
            model->Mat.pos = *point->pos;
    }
    // Reached with the move point's position already in the model's matrix, or with the NPC where
    // it stood when the variable is absent or 0. The angles are read back from that same matrix,
    // so the entity is reset to the pose its model shows.
    if (zNPCEntity* body = NPCToSpawn->npcEntity)
    {
        if (World::xOGModel* model = body->Model())
        {
            xVec3 angles{};
            xMat3x3GetEuler(&model->Mat, &angles);
            xEntReset(body, model->Mat.pos, angles);
        }
        body->KillVelocity();
    }
}

eTaskState zNPCBT_InstantSpawnNPC_Action::Update(float)
{
    if (!NPCToSpawn)
        return eTaskState_Fail;
    // The move point is assigned after Spawn, so the value set here is the one that stands. The
    // reservation is held until Spawn has run.
    NPCToSpawn->Spawn();
    if (asset && asset->SetMovePoint.get() && pMovePoint)
        NPCToSpawn->npcMovePoint = pMovePoint;
    Unreserve(spawner, NPCToSpawn);
    return eTaskState_Complete;
}

void zNPCBT_InstantSpawnNPC_Action::End()
{
    if (!NPCToSpawn)
        return;
    StopFrame(NPCToSpawn);
    if (spawner)
        spawner->NPCWasSpawned(NPCToSpawn);
    // Cleared so that a second End neither counts the spawn again nor touches the NPC.
    NPCToSpawn = nullptr;
}

void zNPCBT_SpawnNPC_ThrowToLocation_Action::Setup(const Sext::EventAny* record)
{
    asset = SpawnerRecordOf<Sext::Action_NPC_SpawnNPC_ThrowToLocation>(record);
}

void zNPCBT_SpawnNPC_ThrowToLocation_Action::Begin()
{
    NPCToSpawn = nullptr;
    zNPCGenericSpawner* spawner = zNPCGenericSpawnerOf(npcBase);
    if (!spawner || !asset)
        return;
    // Takes over a reservation made by the rotate-to-face action. Clearing the spawner's pointer
    // leaves this action as its holder, so the unreserve action can no longer release it in
    // mid-throw.
    NPCToSpawn = spawner->myReservedNPC;
    spawner->myReservedNPC = nullptr;
    if (!NPCToSpawn)
        NPCToSpawn = ReserveNext(*spawner);
    if (!NPCToSpawn)
        return;

    // The launch point: the bone (with the offset in its axes), else ahead of
    // the spawner.
    const World::xOGModel* model = SpawnModelOf(spawner);
    // The index is signed: a negative one, or one past the model's bones, selects the point ahead
    // of the spawner.
    const int bone = asset->spawnBone.get();
    const xVec3 offset{asset->spawnBoneOffset.x.get(), asset->spawnBoneOffset.y.get(),
                       asset->spawnBoneOffset.z.get()};
    if (model && bone >= 0 && bone < xModelGetBoneCount(model))
    {
        xMat4x3 m{};
        xModelGetBoneMatNoScale(&m, model, bone);
        // The offset follows the bone's rotation. An offset of (0, 1, 0) on a bone whose up axis
        // is (1, 0, 0) moves the launch point by 1 along world x.
        initPos = m.pos + m.left * offset.x + m.up * offset.y + m.at * offset.z;
    }
    else if (model)
        initPos = model->Mat.pos + model->Mat.at * asset->atDistance.get();
    else
        spawner->GetPosition(initPos);

    zNPCGenericSpawner::GetSpawnPos(&targetPos, NPCToSpawn);
    // Update rebuilds the arc from initPos, initVel and the same gravity value. Changing the
    // gravity in one place only would make the arc miss targetPos at time t.
    if (!zNPCGenericSpawner::CalcLaunchVelocity(&initPos, &targetPos, asset->gravity.get(), asset->h0.get(),
                                                asset->hMax.get(), &initVel, &t, &maxHeight, &tMax))
    {
        // Without gravity nothing can be thrown: the NPC goes back to the pool.
        Unreserve(spawner, NPCToSpawn);
        NPCToSpawn = nullptr;
        return;
    }

    // Up along the launch; a throw that takes no time lands upright at once.
    xMat4x3 mat = g_I3;
    if (t > 0.0f)
        zNPCGenericSpawner::xMat3x3FromUpVec(&initVel, &mat);
    mat.pos = t > 0.0f ? initPos : targetPos;
    if (zNPCEntity* body = NPCToSpawn->npcEntity)
    {
        // Reset comes first, so the launch pose written after it is the one that stands. The model
        // and the entity then receive the same matrix.
        body->Reset(&NPCToSpawn->npcStatus);
        if (World::xOGModel* m = body->Model())
            m->Mat = mat;
        body->TeleportComplete(mat);
        xEntShow(body);
    }

    t_passed = 0.0f;
    playAnim = false;
    const uint32_t anim = asset->spawnedNPCAnimID.get();
    World::xOGModel* thrown = SpawnModelOf(NPCToSpawn);
    xAnimPlay* play = thrown ? thrown->Anim : nullptr;
    // An animation ID of 0 means none and is not looked up. The throw then runs without the action
    // advancing an animation.
    xAnimState* state = anim && play && play->Table ? xAnimTableGetStateID(play->Table, anim) : nullptr;
    if (state)
    {
        playAnim = true;
        // Only a filled-in template on the stack. What gets started is the transition returned by
        // the allocator, and when that returns none the state is set directly at time 0.
        xAnimTransition temp{};
        temp.Dest = state;
        if (xAnimTransition* tran = xAnimTempTransitionAlloc(&temp))
            xAnimPlayStartTransition(play, tran);
        else
            xAnimPlaySetState(&play->Single[0], state, 0.0f);
        spawner->NPCWasSpawned(NPCToSpawn);
    }
}

eTaskState zNPCBT_SpawnNPC_ThrowToLocation_Action::Update(float dt)
{
    if (!NPCToSpawn)
        return eTaskState_Fail;
    t_passed += dt;
    World::xOGModel* model = SpawnModelOf(NPCToSpawn);
    // Time is added before the test: with t = 1 and steps of 0.25 the NPC lands on the fourth
    // update. A throw with t = 0 lands on its first update, so the code below runs only while t -
    // t_passed is above 0.
    if (t_passed >= t)
    {
        // The arc ends on the spawn position, upright.
        if (zNPCEntity* body = NPCToSpawn->npcEntity)
        {
            xMat4x3 landed = g_I3;
            // Only the heading of the facing is carried over, which drops the tilt that righting
            // left. Without a model the NPC lands with the identity rotation.
            if (model)
                xMat3x3RotY(&landed, std::atan2(model->Mat.at.x, model->Mat.at.z));
            landed.pos = targetPos;
            body->TeleportComplete(landed);
        }
        NPCToSpawn->Spawn();
        Unreserve(zNPCGenericSpawnerOf(npcBase), NPCToSpawn);
        return eTaskState_Complete;
    }
    if (model)
    {
        // Computed from the launch point each time, so step errors don't add up. With an upward
        // speed of 5, gravity 10 and 0.5 seconds passed, the height gained is 2.5 - 1.25 = 1.25.
        xVec3 at = initPos + initVel * t_passed;
        at.y -= 0.5f * asset->gravity.get() * t_passed * t_passed;
        model->Mat.pos = at;
        const float upY = model->Mat.up.y;
        // Righting stops at about 26 degrees from vertical, and landing removes the rest.
        if (upY < kUprightY)
        {
            // The tilt left (acos of up.y) spread over the flight time left.
            const float tilt = kSpawnerHalfPi + std::asin(std::fmax(-1.0f, std::fmin(1.0f, -upY)));
            // Lying flat (up.y = 0) gives a tilt of 1.571. With dt = 0.1 and 0.5 seconds left,
            // this update turns by 0.314 radians.
            dAngle = dt * tilt / (t - t_passed);
            xMat3x3 turn{};
            const xVec3 axis = model->Mat.left;
            xMat3x3Rot(&turn, &axis, dAngle);
            xMat3x3Mul(&model->Mat, &model->Mat, &turn);
        }
        model->UpdateRender();
        if (playAnim && model->Anim)
        {
            xAnimPlayUpdate(model->Anim, dt, true);
            xAnimPlayEval(model->Anim, nullptr);
        }
    }
    // Read again on each update, so a spawn position that moves during the flight shifts the
    // landing point. The arc itself keeps the velocity found in Begin.
    zNPCGenericSpawner::GetSpawnPos(&targetPos, NPCToSpawn);
    return eTaskState_Running;
}

void zNPCBT_SpawnNPC_ThrowToLocation_Action::End()
{
    // NPCToSpawn may be null here after a failed Begin, which StopFrame accepts. The pointer is
    // left set, and the next Begin clears it.
    StopFrame(NPCToSpawn);
}

// --- Spawner conditions --------------------------------------------------------------

bool zNPCBT_GenericSpawner_NonstopSpawn_Condition::Evaluate() const
{
    const zNPCGenericSpawner* spawner = zNPCGenericSpawnerOf(npcBase);
    return spawner && spawner->doNonstopSpawn;
}

bool zNPCBT_GenericSpawner_CanSpawn_Condition::Evaluate() const
{
    // The NPC found is only tested for, not kept. A spawning action that follows makes its own
    // choice through ReserveNext.
    const zNPCGenericSpawner* spawner = zNPCGenericSpawnerOf(npcBase);
    return spawner && spawner->spawningEnabled && spawner->genericPool &&
           spawner->genericPool->PeekNextInactiveNPC(nullptr);
}

bool zNPCBT_GenericSpawner_CanSpawnLater_Condition::Evaluate() const
{
    // Leaves the pool out of the question. True here while the CanSpawn condition is false means
    // that spawning is on but there is no NPC to give at the moment.
    const zNPCGenericSpawner* spawner = zNPCGenericSpawnerOf(npcBase);
    return spawner && spawner->spawningEnabled;
}
