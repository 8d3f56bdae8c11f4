// The NPC effect actions.
#include "Game/NPC/zNPCBTEffectActions.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/NPCLeafRecords.h"

// Three behaviour-tree leaves that start an effect in Begin, poll or advance it in Update and let
// go of it in End. The script action holds a spawn point from the shared effect pool, so its early
// exits and its End decide whether that point is given back. The effect-set action holds only a
// name hash and asks the NPC's effect set about it each time. The arc action makes its arc in
// Setup and keeps it until Deinitialize; Begin and End only switch it.
ZNPCBT_ACTION(zNPCBTPlayFXAction);
ZNPCBT_ACTION(zNPCBTPlayNPCFXAction);
ZNPCBT_ACTION(zNPCBTPlayEELFXAction);

// --- Effect script -------------------------------------------------------------------

void zNPCBTPlayFXAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::Action_NPC_PlayFX*>(record);
    fxSpawn = nullptr;
}

bool zNPCBTPlayFXAction::Placement(xMat4x3& out)
{
    // Reads asset unchecked: Begin tests it first, and Update gets here only with a spawn that
    // Begin made.
    const World::xOGModel* model = npcBase && npcBase->npcEntity ? npcBase->npcEntity->Model() : nullptr;
    if (!model)
        return false;
    const xMat4x3& m = model->Mat;
    const xVec3 offset{asset->offset.x.get(), asset->offset.y.get(), asset->offset.z.get()};
    // The offset is in model axes, x along left. With unturned axes, left (1,0,0) and up (0,1,0),
    // a model at (10,0,5) and an offset of (1,2,0) give (11,2,5).
    pos = m.pos + m.left * offset.x + m.up * offset.y + m.at * offset.z;
    out = m;
    out.pos = pos;
    return true;
}

void zNPCBTPlayFXAction::Begin()
{
    if (!asset || !npcBase || !npcBase->npcEntity)
        return;
    xBase* script = zSceneFindObject(asset->fx.Get());
    if (!script)
        return;
    zNPCEntity* body = npcBase->npcEntity;
    // Zero and up names a bone, so a model with 5 bones accepts 0 to 4; a negative value selects
    // the offset placement.
    const int bone = asset->bone.get();
    xMat4x3 placement;
    if (bone >= 0)
    {
        // A bone the model lacks starts nothing: the action fails.
        if (!body->Model() || bone >= xModelGetBoneCount(body->Model()))
            return;
    }
    else if (!Placement(placement))
        return;
    // Taken only after the script and the bone or placement have passed, so no early return above
    // leaves a pool entry held.
    fxSpawn = g_game.effectSpawns->GetNewPoolSpawnPoint("Action_PlayFX");
    if (!fxSpawn)
        return;
    if (bone >= 0)
        g_game.effectSpawns->InitSpawn(fxSpawn, script, body, body->GetAttachModel(), bone, false);
    else
        g_game.effectSpawns->InitSpawnAt(fxSpawn, script, placement, false);
}

eTaskState zNPCBTPlayFXAction::Update(float)
{
    if (!fxSpawn)
        return eTaskState_Fail;
    // An effect without a bone follows the NPC.
    xMat4x3 placement;
    // When the model is gone Placement returns false and the spawn's matrix is left as it was.
    if (asset->bone.get() < 0 && Placement(placement))
        g_game.effectSpawns->SetSpawnMat(fxSpawn, placement);
    return g_game.effectSpawns->SpawnPlaying(fxSpawn) ? eTaskState_Running : eTaskState_Complete;
}

void zNPCBTPlayFXAction::End()
{
    if (!fxSpawn)
        return;
    if (asset && asset->kill.get())
    {
        if (!g_game.effectSpawns->SpawnPoolSceneInvalid())
            g_game.effectSpawns->ImmediateReturnPoolSpawnPoint(fxSpawn);
    }
    else
        g_game.effectSpawns->ReturnPoolSpawnPoint(fxSpawn);
    // Deinitialize calls End again; the null pointer keeps the same spawn point from being
    // returned twice.
    fxSpawn = nullptr;
}

// --- The NPC's own effect ----------------------------------------------------------

namespace {

zNPCFX* EffectSetOf(const zNPCBase* npcBase)
{
    // Null for a missing NPC, a missing effect set, or one that is not a zNPCFX.
    return npcBase ? dynamic_cast<zNPCFX*>(npcBase->npcFX) : nullptr;
}

} // namespace

void zNPCBTPlayNPCFXAction::Setup(const Sext::EventAny* record)
{
    const auto* r = reinterpret_cast<const Sext::Action_NPC_PlayNPCFX*>(record);
    FXNameHash = r ? r->FXName.get() : 0;
    FXFound = false;
}

void zNPCBTPlayNPCFXAction::Begin()
{
    if (zNPCFX* fx = EffectSetOf(npcBase))
        FXFound = fx->RunFX(FXNameHash);
}

eTaskState zNPCBTPlayNPCFXAction::Update(float)
{
    zNPCFX* fx = EffectSetOf(npcBase);
    if (!FXFound || !fx)
        return eTaskState_Fail;
    return fx->IsFXRunning(FXNameHash) ? eTaskState_Running : eTaskState_Complete;
}

void zNPCBTPlayNPCFXAction::End()
{
    if (zNPCFX* fx = EffectSetOf(npcBase))
        fx->StopFX(FXNameHash);
}

// --- Electric arc --------------------------------------------------------------------

void zNPCBTPlayEELFXAction::Setup(const Sext::EventAny* record)
{
    asset = reinterpret_cast<const Sext::OffsetsAt12And20*>(record);
    // An arc already made is kept, since overwriting the pointer would lose the only handle
    // Deinitialize has to destroy it.
    if (!asset || arc)
        return;
    // Only a placed electric arc is copied; any other uid leaves the action
    // without an arc.
    const uint64_t uid = uint64_t(asset->words[0].get()) << 32 | asset->words[1].get();
    // Words 1 and 2 make uid 0x0000000100000002; a uid of 0 skips the scene search.
    xBase* placed = uid ? zSceneFindObject(uid) : nullptr;
    if (placed && placed->baseType == kElectricArcType)
        arc = g_game.effects->CreateElectricArc(placed);
}

void zNPCBTPlayEELFXAction::Begin()
{
    if (arc)
        g_game.effects->ElectricArcEvent(arc, kEventOn);
}

eTaskState zNPCBTPlayEELFXAction::Update(float dt)
{
    if (arc)
        g_game.effects->UpdateElectricArc(arc, dt);
    return eTaskState_Running;
}

void zNPCBTPlayEELFXAction::End()
{
    if (arc)
        g_game.effects->ElectricArcEvent(arc, kEventOff);
}

void zNPCBTPlayEELFXAction::Deinitialize()
{
    if (arc)
        g_game.effects->DestroyElectricArc(arc);
    // Lets a later Setup make a new arc.
    arc = nullptr;
}
