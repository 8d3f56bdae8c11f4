// The player base: construction and binding to a scene's player record, the
// frame's phases through the current action, reset, control, hit points,
// checkpoints, mounts, external motion and the queries other subsystems ask.
// Its events, trigger crossing and motion (drive, prediction, floor test,
// character proxy) live beside it.
#include "Game/Players/zPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xScene.h"
#include "Core/x/xStrHash.h"
#include "Engine/Util/CachedCast.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zEntModelParams.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Players/zPlayerInventory.h"
#include "Game/Services/zPlayerResources.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/NPC.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Binds lasting player objects to the player records of each scene and runs their frame. Create
// attaches a record to the player already made for its slot, Init readies flags, pad, tuning and
// physics, and Reset restores the state for play. zPlayerUpdate then runs BeginUpdate, Update and
// EndUpdate in that order; several phases go to the current action and fall back to the Default
// methods without one. Forces and velocities from outside collect in accumulators until an Apply
// call adds them to the frame's velocity. Model, frame, combat and playerInput can be null between
// scenes, so methods that use them test first.
zPlayerInventory zPlayer::inventory;
uint64_t gThisPlayer = 0;

namespace {

constexpr uint32_t kEventPlayerDeath = Util::EventId("PlayerDeath");
constexpr uint32_t kEventPlayerWasDamaged = Util::EventId("Player Was Damaged");
constexpr uint32_t kEventPerceivedOn = Util::EventId("Player perceived by NPC on");
constexpr uint32_t kEventPerceivedOff = Util::EventId("Player perceived by NPC off");

// Seconds the enemy-killed combo stays open after a kill.
constexpr float kComboSeconds = 2.0f;
// Seconds a player stays "active" after it switches to human (and after reset).
constexpr float kActiveSeconds = 2.0f;

const Sext::PlayerTemplate* FindPlayerTemplate(uint64_t id)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = id && manager ? manager->FindHandle(id) : nullptr;
    // Type and size are checked before the cast, because a shorter blob would be read past its
    // end.
    if (!handle || handle->typeID != kTypePlayerTemplate ||
        static_cast<size_t>(handle->blobSize) < sizeof(Sext::PlayerTemplate))
        return nullptr;
    const auto* stored = static_cast<const Sext::PlayerTemplate*>(handle->BlobData());
    // Sizes, speeds and the jump feed the player's motion: a template with a
    // value that is no finite number, or a jump of no time (its speed would
    // be infinite), is refused and the player takes the defaults.
    constexpr const char* kRefused = "the player takes the default template";
    if (!xRecordFinite("PlayerTemplate", id, *stored, kRefused))
        return nullptr;
    // Written as a negated comparison so that a value that is not a number fails as well as 0 or
    // less.
    if (!(stored->JumpParameter.AirTime.get() > 0.0f))
    {
        OSReport("PlayerTemplate 0x%016llX: its JumpParameter.AirTime is %g, not a time above 0; %s\n",
                 static_cast<unsigned long long>(id), stored->JumpParameter.AirTime.get(), kRefused);
        return nullptr;
    }
    return stored;
}

} // namespace

// --- Construction and binding ---------------------------------------------------------

zPlayer::zPlayer(World::EntityHandleBase* handle) : zEnt(handle)
{
    // x holds a marker bit pattern instead of a coordinate; Reset writes the same marker.
    trigLastFramePos.x = std::bit_cast<float>(kTrigUnsetBits);
}

zPlayer::~zPlayer()
{
    characterController.Cleanup();
    // The map was allocated from the global heap by InitHitSoundsMap and belongs to this player,
    // so it goes back to the same heap.
    if (hitSoundsMap)
        Memory::FreeGlobalHeap(hitSoundsMap, Memory::GlobalHeap);
}

void zPlayer::Deactivate()
{
    // The scene's record goes; the player stays for the next scene: only its
    // model is destroyed, and the record's handle forgotten.
    ogModel.Destroy();
    handle = nullptr;
}

// Allocates no player: the record is bound to the object already held in playerArray. Player
// numbers 1 to 4 become slots 0 to 3, and null is returned when the number is out of range or the
// slot is empty.
World::Entity* Sext::xEntPlayerAsset::Create(World::EntityHandleBase* handle, Sext::xEntPlayerAsset* asset)
{
    const uint32_t number = asset->PlayerIndex.get();
    if (number < 1 || number > static_cast<uint32_t>(zPlayer::kMaxPlayers))
    {
        OSReport("Player 0x%016llX: the player number %u is not 1 to 4; no player is bound to it\n",
                 static_cast<unsigned long long>(handle ? handle->blobUID : 0), number);
        return nullptr;
    }
    const int slot = static_cast<int>(number) - 1;
    zPlayer* player = globals.players.playerArray[slot];
    if (!player)
    {
        OSReport("Player 0x%016llX: no player was made for slot %d; the record binds none\n",
                 static_cast<unsigned long long>(handle ? handle->blobUID : 0), slot + 1);
        return nullptr;
    }
    if (handle)
        player->TotalHackReplaceHandle(handle);

    // The character of the slot takes the record's shadow settings (the
    // depths and blurs only when given, the colour always).
    const World::EntityManager* manager = World::GetEntityManager();
    const uint64_t characterID = zPlayerResourcesGetCharacterAssetID(globals.playerTag[slot], static_cast<uint32_t>(slot));
    auto* character = characterID && manager
                          ? static_cast<Sext::CharacterAssets*>(manager->FindAssetOfType(characterID, kTypeCharacterAssets))
                          : nullptr;
    if (character)
    {
        // This is a reference into the character asset itself, so the overrides have to be written
        // before the model is created from it below. A zero depth or blur keeps the character's
        // own value.
        World::ModelInstanceAsset& model = character->ModelInstance;
        if (asset->shadowMaxBlur.get())
            model.shadowMaxBlurOverride = asset->shadowMaxBlur.get();
        if (asset->shadowMinBlur.get())
            model.shadowMinBlurOverride = asset->shadowMinBlur.get();
        if (asset->shadowMaxDepth.get() != 0.0f)
            model.shadowMaxDepthOverride = asset->shadowMaxDepth.get();
        if (asset->shadowStartDepth.get() != 0.0f)
            model.shadowStartDepthOverride = asset->shadowStartDepth.get();
        model.shadowColorOverride = asset->shadowColor.get();
    }
    player->m_playerTemplate.Setup(FindPlayerTemplate(zPlayerResourcesGetPlayerTemplateID(slot)));
    // Without a character the model comes from the record's own instance.
    const World::ModelInstanceAsset& instance = character ? character->ModelInstance : asset->modelInstance;
    // The old model is destroyed before data is overwritten, since its pointer would be lost
    // otherwise.
    player->ogModel.Destroy();
    player->ogModel.data = World::xOGModel::Create(instance, World::ModelInstanceArticle::eCastShadow);
    player->baseType = zPlayer::kType;
    player->baseFlags |= XBASE_ENTITY;
    player->id = asset->base.id.Get();
    player->m_charAssets = character;
    return player;
}

void zPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    zPlayerFlags = 0;
    target = nullptr;
    GetPadConnected();
    // A plain assignment: flag bits raised while the pad was connected do not survive it.
    // EnablePlayer adds the enabled and visible bits further down.
    zPlayerFlags = PLAYER_FLAG_CAMERA_FOCUS | PLAYER_FLAG_INIT;
    World::xOGModel* model = Model();
    xMat4x3 scratch{};
    zEntInit(this, asset, kType, model ? model->Mat : scratch);
    // The animation comes from the current scene's memory pool and is made only when the model has
    // none. playerAnimTable is set by CreateAnimTable, so without that earlier call the player
    // gets no animation here.
    if (model && globals.sceneCur && playerAnimTable && !model->Anim)
        model->Anim = xAnimPoolAlloc(&globals.sceneCur->mempool, static_cast<xEffectAttachIntf*>(this),
                                     playerAnimTable, model);
    idleAnimationTimer = 0.0f;
    chkby = 0x1C;
    // The tuning of the character's model (the record's own model without one).
    // The model prototype may carry the parameter blob itself; where it is a
    // model record of its own, the character lists the parameter blob among its
    // `Parameters`, and the first of those that holds parameters is taken.
    const uint64_t prototype = m_charAssets ? m_charAssets->ModelInstance.modelPrototypeID.Get()
                                            : asset->modelInstance.modelPrototypeID.Get();
    parametersSize = 0;
    parameters = prototype ? zEntGetModelParams(prototype, &parametersSize) : nullptr;
    for (uint32_t i = 0; !parameters && m_charAssets && i < m_charAssets->Parameters.size(); ++i)
    {
        parametersSize = 0;
        if (const uint64_t blob = m_charAssets->Parameters[i].Get())
            parameters = zEntGetModelParams(blob, &parametersSize);
    }
    // Pointer and size are kept in step, so the readers of the block see a length of 0 when there
    // is none.
    if (!parameters)
        parametersSize = 0;
    ParseIni();
    if (const uint64_t kit = asset->lightKit.Get())
        zEntApplyLightKit(this, kit);
    if (model)
        model->Flags |= 0x3;
    EnablePlayer();
    eventFunc = zPlayerEventCB;
    move = zPlayerMove;
    linkArray = const_cast<Sext::LinkAsset*>(&asset->EventLinksNew);
    idleSoundTimer = 5.0f + 5.0f * xrand_GenRandFloat();
    // Both steps start at one display frame, because DefaultBeginUpdate copies update_dt to
    // last_update_dt before any real step has been stored.
    update_dt = last_update_dt = SECS_PER_VBLANK;
    // Walks the parameter block, so it has to follow the search for parameters above.
    InitHitSoundsMap();
    HavokSetup();
    combat = nullptr;
    perceivedByNPCsCount = 0;
}

void zPlayer::GetPadConnected()
{
    using namespace zPlayerInputNS;
    // Slot 0 is connected unconditionally. Slot 1 is played by a person only when player2Port is
    // not -1, and it then also joins viewport 0 through SwitchedToHuman. The remaining cases pass
    // true to SetNewPlayer and send -1 in place of the name.
    switch (playerIndex)
    {
    case 0:
        playerInput = padManager.SetNewPlayer(this, false);
        SendSetPlayer(0, eName);
        break;
    case 1:
        if (globals.player2Port != -1)
        {
            playerInput = padManager.SetNewPlayer(this, false);
            SwitchedToHuman(true);
            SendSetPlayer(1, eName);
            SendPlayer2JoinDrop(true);
        }
        else
        {
            playerInput = padManager.SetNewPlayer(this, true);
            SendSetPlayer(1, -1);
            SendPlayer2JoinDrop(false);
        }
        break;
    default:
        playerInput = padManager.SetNewPlayer(this, true);
        SendSetPlayer(playerIndex, -1);
        break;
    }
}

void zPlayer::DisConnectPad()
{
    zPlayerInputNS::padManager.ClearPlayer(this, true);
    playerInput = nullptr;
}

void zPlayer::SceneExit(xScene*)
{
    floor_object = {FLOOR_UNKNOWN, nullptr};
    // Methods that change the motion test frame, so from here on they leave the velocity alone.
    frame = nullptr;
    DisConnectPad();
}

void zPlayer::Exit()
{
    xEntRemoveFromHavokSimWorld(this);
    if (hkpWorld* world = xHavok_GetWorld())
    {
        if (hkpCharacterProxy* proxy = characterController.GetCharacterProxy())
        {
            // The controller is either a proxy with a phantom or a rigid body, and each is removed
            // by its own call. The world is compared first because Havok may only remove what was
            // added to that same world.
            if (hkpShapePhantom* phantom = proxy->getShapePhantom(); phantom && phantom->getWorld() == world)
                world->removePhantom(phantom);
        }
        else if (hkpCharacterRigidBody* body = characterController.GetCharacterRigidBody())
        {
            if (hkpRigidBody* rigid = body->getRigidBody(); rigid && rigid->getWorld() == world)
                world->removeEntity(rigid);
        }
    }
    // Comes after the removal, which still needs the proxy or body from the controller.
    characterController.Cleanup();
    playerInput = nullptr;
}

void zPlayer::Render()
{
    if (!(zPlayerFlags & PLAYER_FLAG_VISIBLE))
        return;
    if (zPlayerAction* action = actionManager.GetCurrentAction())
        action->Render();
}

xAnimTable* zPlayer::CreateAnimTable()
{
    xAnimTable* table = xAnimTableNew("Player", 0, nullptr, nullptr);
    if (!table)
        return nullptr;
    // AddStates also runs InitActions, so it goes before the action manager is asked for
    // transitions.
    AddStates(table);
    actionManager.AddTransitions(table);
    playerAnimTable = table;
    return table;
}

void zPlayer::AddStates(xAnimTable* table)
{
    InitActions();
    actionManager.AddStates(table);
}

// --- Tuning parameters ------------------------------------------------------------------

void zPlayer::GetParameter(const char* name, float* out, float def)
{
    *out = def;
    *out = zParamGetFloat(parameters, parametersSize, name, def);
}

// Returns the stored number beside the flag: a stored 3 sets out to true and returns 3.
int zPlayer::GetParameter(const char* name, bool* out, bool def)
{
    const int value = zParamGetInt(parameters, parametersSize, name, def ? 1 : 0);
    *out = value != 0;
    return value;
}

void zPlayer::GetParameterList(const char* name, float* out, int count, const float* defaults)
{
    zParamGetFloatList(parameters, parametersSize, name, out, count, defaults);
}

void zPlayer::InitHitSoundsMap()
{
    // Allocated on the first call and reused in later scenes, since the player outlives them.
    if (!hitSoundsMap)
        hitSoundsMap = static_cast<uint32_t*>(
            Memory::AllocGlobalHeap(sizeof(uint32_t) * kHitSourceCount, Memory::GlobalHeap, eMemMgrTag_Audio));
    if (!hitSoundsMap)
        return;
    // A source without a record keeps the hash 0, and no sound of the previous scene remains.
    std::memset(hitSoundsMap, 0, sizeof(uint32_t) * kHitSourceCount);
    // Bytes still unread; zParamGetNext lowers it as the walk moves on, and the loop ends when it
    // reaches 0 or no record follows.
    uint16_t left = parametersSize;
    for (xModelAssetParam* record = parameters; record && left; record = zParamGetNext(record, &left))
    {
        const int source = getSourceCCIdx(record->HashID.get());
        if (source < 0)
            continue;
        // The value is NUL-terminated inside its record (the walk checked it).
        const char* value = record->Value();
        // Only a value that ends inside its own record is hashed, so xStrHash cannot run on into
        // the next one. If two records name the same source, the later one wins.
        if (std::memchr(value, 0, record->StringSize()))
            hitSoundsMap[source] = xStrHash(value);
    }
}

// --- Control ----------------------------------------------------------------------------

void zPlayer::TurnControlOff(uint32_t owner, bool pauseToo)
{
    // Each owner has its own bit, and the bit is kept even without an input, so a later
    // TurnControlOn still knows who holds control off.
    controlOff |= owner;
    if (!playerInput)
        return;
    playerInput->DisablePadType(zPlayerInputNS::PADTYPE_GAME);
    if (pauseToo)
        playerInput->DisablePadType(zPlayerInputNS::PADTYPE_PAUSE);
}

// Control returns only when the last owner lets go. With owners 1 and 2 set, controlOff is 3;
// releasing 1 leaves 2, and the pad stays disabled. The pause pad is enabled again too, whether or
// not it had been turned off.
void zPlayer::TurnControlOn(uint32_t owner)
{
    controlOff &= ~owner;
    if (controlOff || !playerInput)
        return;
    playerInput->EnablePadType(zPlayerInputNS::PADTYPE_GAME);
    playerInput->EnablePadType(zPlayerInputNS::PADTYPE_PAUSE);
}

// Carries out a request left in controlOnEvent and clears it, so that control held off by the
// event owner is released once.
void zPlayer::Update_Control()
{
    if (!controlOnEvent)
        return;
    TurnControlOn(CONTROL_OWNER_EVENT);
    controlOnEvent = 0;
}

void zPlayer::TurnAllControlsOff(uint32_t owner)
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        if (zPlayer* player = zPlayerAt(i))
            player->TurnControlOff(owner, true);
    }
}

void zPlayer::TurnAllControlsOn(uint32_t owner)
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        if (zPlayer* player = zPlayerAt(i))
            player->TurnControlOn(owner);
    }
}

bool zPlayer::AllControlOff()
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (player && (!player->controlOff || player->IsAI()))
            return false;
    }
    return true;
}

bool zPlayer::IsAI()
{
    return playerInput && playerInput->IsAI() == 1;
}

// flag decides only about the viewport; the active timer starts in either case.
void zPlayer::SwitchedToHuman(bool flag)
{
    if (flag)
    {
        zViewportAddPlayer(0, playerIndex);
        viewportIndex = 0;
    }
    activeTimer = kActiveSeconds;
}

void zPlayer::SwitchedToAI(bool flag)
{
    if (flag)
    {
        // Needs the old viewportIndex, so it runs before the index is overwritten with 2.
        zViewportRemovePlayer(viewportIndex, playerIndex);
        viewportIndex = 2;
    }
    activeTimer = 0.0f;
}

// Sets the player's own enabled flag together with the base object's, and DisablePlayer clears
// both. IsFloorColliding reads the player's flag, so changing only one of them would split the
// state.
void zPlayer::EnablePlayer()
{
    zPlayerFlags |= PLAYER_FLAG_ENABLED;
    baseFlags |= XBASE_ENABLED;
    ShowPlayer();
    zPlayerFlags |= PLAYER_FLAG_VISIBLE;
}

void zPlayer::DisablePlayer()
{
    zPlayerFlags &= ~PLAYER_FLAG_ENABLED;
    baseFlags &= static_cast<uint16_t>(~XBASE_ENABLED);
    xEntHide(this);
    zPlayerFlags &= ~PLAYER_FLAG_VISIBLE;
}

void zPlayer::ShowPlayer()
{
    xEntShow(this);
}

bool zPlayer::IsCameraFocus() const
{
    // The off bit wins over the focus bit, so the focus can be suspended without forgetting that
    // the player had it.
    return (zPlayerFlags & PLAYER_FLAG_CAMERA_FOCUS) && !(zPlayerFlags & PLAYER_FLAG_CAMERA_FOCUS_OFF);
}

// --- Hit points -------------------------------------------------------------------------

float zPlayer::GetCurrentHitPoints()
{
    return combat ? combat->currentHitPoints : 0.0f;
}

float* zPlayer::GetCurrentHitPointsPointer()
{
    return combat ? &combat->currentHitPoints : nullptr;
}

float zPlayer::GetMaximumHitPoints()
{
    return combat ? combat->maximumHitPoints : 0.0f;
}

void zPlayer::SetCurrentHitPoints(float hp)
{
    if (combat)
        combat->currentHitPoints = hp;
}

void zPlayer::SetMaximumHitPoints(float hp)
{
    if (combat)
        combat->maximumHitPoints = hp;
}

// A player without combat data is not dead, although GetCurrentHitPoints gives 0 for it. The small
// threshold counts a rounding remainder as no hit points.
bool zPlayer::IsDead()
{
    return combat && combat->currentHitPoints <= 0.00001f;
}

// The comparison is strict: 10 hit points less 4 damage leave 6, which is not above a floor of 6,
// so the answer is false.
bool zPlayer::CanTakeHit(float damage, float floor)
{
    return GetCurrentHitPoints() - damage > floor;
}

// Adds to the damage statistics and picks the event from the hit points that combat holds at this
// moment; it does not lower them itself. A hit of 0 on a living player sends no event.
bool zPlayer::Damage(const zCombatDamageInfo& info)
{
    playStats.damageTaken += info.damage;
    if (IsDead())
        zEntEvent(this, this, kEventPlayerDeath, nullptr);
    else if (info.damage > 0.0f)
        zEntEvent(this, this, kEventPlayerWasDamaged, nullptr);
    return true;
}

void zPlayer::KillAllPlayers(Sext::eHitSource source)
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (!player || player->IsDead())
            continue;
        zCombatDamageInfo info(nullptr, player->GetMaximumHitPoints(), source, zHT_GENERAL, {}, {}, {},
                               zCombatDamage_ThroughInvulnerable, -1);
        player->Damage(info);
    }
}

// Each kill opens the two-second window again. Kills at 0, 1.5 and 4 seconds count 1, 2 and then
// 1, because the window of the second kill ended at 3.5.
void zPlayer::EnemyKilled(xBase*)
{
    ++playStats.enemiesDefeated;
    enemyKilledCombo = enemyKilledComboTimer > 0.0f ? enemyKilledCombo + 1 : 1;
    enemyKilledComboTimer = kComboSeconds;
}

void zPlayer::EnemyKilledComboUpdate(float dt)
{
    enemyKilledComboTimer -= dt;
    if (enemyKilledComboTimer <= 0.0f)
    {
        // Held at exactly 0 so that the timer does not run on below it, and EnemyKilled reads it
        // as a closed window.
        enemyKilledComboTimer = 0.0f;
        enemyKilledCombo = 0;
    }
}

void zPlayer::ResetStats()
{
    playStats = PlayerStats{};
}

// --- Checkpoints ------------------------------------------------------------------------

void zPlayer::StoreCheckPoint(const zPlayerCheckPoint& cp)
{
    checkPoint = cp;
}

void zPlayer::LoadCheckPoint()
{
    LoadCheckPointB(checkPoint.position, checkPoint.heading);
}

void zPlayer::LoadCheckPointB(const xVec3& pos, float rot)
{
    World::xOGModel* model = Model();
    if (!model)
        return;
    model->Mat.pos = pos;
    if (frame)
    {
        frame->rot.axis = {0.0f, 1.0f, 0.0f};
        frame->rot.angle = rot;
    }
    xMat3x3Euler(&model->Mat, rot, 0.0f, 0.0f);
    // oldmat takes the new pose as well, so the jump does not show up as movement when
    // DefaultEndUpdate subtracts the old position.
    if (frame)
        frame->oldmat = model->Mat;
    // Marks the player as standing, which keeps DefaultUpdateFall from counting fall time for as
    // long as the flag stays set.
    zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT;
    floor_pos = pos;
}

// list is indexed by player slot and has to hold at least numPlayers entries. Empty slots are
// skipped, but their entries still take up a place.
void zPlayer::zPlayer_StoreCheckPoint(const zPlayerCheckPoint* list, uint64_t checkpointUid)
{
    globals.curCheckPointUID = checkpointUid;
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        if (zPlayer* player = zPlayerAt(i))
            player->StoreCheckPoint(list[i]);
    }
}

// --- Floor and mounts -------------------------------------------------------------------

bool zPlayer::IsFloorColliding()
{
    // A disabled player does not count as standing, even when its contact flag is still set.
    return (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT) && (zPlayerFlags & PLAYER_FLAG_ENABLED);
}

// Both sides are cosines of a slope angle, so a larger normal y means a flatter floor. With a
// limit of 45 degrees (0.707), a 30 degree floor (0.866) supports the player and a 60 degree one
// (0.5) does not.
bool zPlayer::CheckGroundSupport()
{
    return characterController.GetMaxSlopeCosine() <= GetFloorNormal().y;
}

void zPlayer::MountPlayer(xEnt* ent)
{
    mountTime = 0.0f;
    if (ent)
        ent->DriveAttach(this, 0, -1);
    mountDrive = true;
    floorMount = ent;
}

// Both parts are needed: Reset clears mountDrive but leaves floorMount pointing at the last mount.
bool zPlayer::MountCheck(xEnt* ent)
{
    return mountDrive && ent == floorMount;
}

void zPlayer::SetLastLand()
{
    if (World::xOGModel* model = Model())
        lastLandHeight = model->Mat.pos.y;
}

// The test runs at most once between two invalidations and the answer is reused. DefaultUpdate and
// Reset clear the valid flag.
bool zPlayer::IsNearLedge()
{
    if (!currentIsNearLedgeValid)
    {
        currentIsNearLedge = IsNearLedgeNow();
        currentIsNearLedgeValid = true;
    }
    return currentIsNearLedge;
}

// --- External motion --------------------------------------------------------------------

void zPlayer::ImpartForce(const xVec3& f)
{
    // Force over weight is an acceleration, so pWeight must not be 0. A force of 10 on a weight of
    // 2 adds 5, which becomes a velocity of 0.5 when it is applied with a dt of 0.1.
    accumulatedExternalAcceleration += f * (1.0f / pWeight);
}

void zPlayer::ImpartAcceleration(const xVec3& a)
{
    accumulatedExternalAcceleration += a;
}

// An impulse changes velocity at once, so no dt is involved: 10 on a weight of 2 adds 5 to the
// velocity.
void zPlayer::ImpartImpulse(const xVec3& j)
{
    accumulatedExternalVelocity += j * (1.0f / pWeight);
}

void zPlayer::ImpartVelocity(const xVec3& v)
{
    accumulatedExternalVelocity += v;
}

void zPlayer::ImpartMomentumlessVelocity(const xVec3& v)
{
    accumulatedExternalMomentumlessVelocity += v;
}

void zPlayer::ClearMomentumlessVelocity()
{
    accumulatedExternalMomentumlessVelocity = 0.0f;
}

void zPlayer::ApplyAccumulatedExternalVelocity()
{
    if (frame)
        frame->vel += accumulatedExternalVelocity;
    // Cleared even when there is no frame, so a push received in that time is dropped and not
    // saved for later.
    accumulatedExternalVelocity = 0.0f;
}

void zPlayer::ApplyAccumulatedExternalAcceleration(float dt)
{
    // The time step enters here and not in the Impart calls, so those can be made without knowing
    // dt.
    if (frame)
        frame->vel += accumulatedExternalAcceleration * dt;
    accumulatedExternalAcceleration = 0.0f;
}

// Unlike the two Apply methods above, this one keeps its sum. The same velocity is added on every
// call until ClearMomentumlessVelocity or Reset sets it to zero.
void zPlayer::ApplyAccumulatedExternalMomentumlessVelocity()
{
    if (frame)
        frame->vel += accumulatedExternalMomentumlessVelocity;
}

void zPlayer::GetCharacterProxyLinearVel(xVec3& out)
{
    out = 0.0f;
    // Without a controller the velocity stays at the zero written above.
    if (characterController.controllerType == xHavokCharacterController::NONE)
        return;
    hkVector4 v(0, 0, 0);
    characterController.GetLinearVelocity(v);
    out = {v.x(), v.y(), v.z()};
}

// --- Queries ----------------------------------------------------------------------------

xVec3 zPlayer::GetPositionToTarget()
{
    World::xOGModel* model = Model();
    return model ? model->Mat.pos : xVec3{};
}

hkpShapePhantom* zPlayer::GetPhantomObject() const
{
    // Only a proxy has a shape phantom, so a player moved by a rigid body gives null here.
    hkpCharacterProxy* proxy = characterController.GetCharacterProxy();
    return proxy ? proxy->getShapePhantom() : nullptr;
}

xVec3 zPlayer::GetEffectiveVelocityForAI()
{
    // The newest buffered position minus the oldest, over the buffer's
    // smoothed time.
    const xVec3& newest = positionBuffer[(gFrameCount - 1) % kPositionBuffer];
    const xVec3& oldest = positionBuffer[gFrameCount % kPositionBuffer];
    // Despite its name the value is used as a time in seconds, and 0 would divide by zero.
    if (bufferFrameRate == 0.0f)
        return {};
    return (newest - oldest) * (1.0f / bufferFrameRate);
}

// The height after t seconds of free flight. From y 2 with an upward speed of 6 and a gravity of
// 30, 0.2 seconds give 2 + 1.2 - 0.6 = 2.6. A player with its own vertical motion gets no gravity
// term.
float zPlayer::PredictY(float t)
{
    World::xOGModel* model = Model();
    float y = model ? model->Mat.pos.y : 0.0f;
    if (frame)
        y += t * frame->vel.y;
    // The scene's gravity is a downward magnitude (the ini's 30).
    if (!(zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION))
        y -= 0.5f * zSceneGravity() * t * t;
    return y;
}

// The limit is a squared distance, so 5 units are passed as 25, which saves the square roots. A
// player exactly at the limit counts, and of two at equal distance the later slot wins. Dead
// players and those without a model are passed over.
zPlayer* zPlayer::GetClosest(const xVec3& pos, float maxDistSq)
{
    zPlayer* closest = nullptr;
    float best = maxDistSq;
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (!player || player->IsDead() || !player->Model())
            continue;
        const float d = (player->Model()->Mat.pos - pos).length2();
        if (d <= best)
        {
            best = d;
            closest = player;
        }
    }
    return closest;
}

// --- NPCs that perceive the player ------------------------------------------------------

bool zPlayer::AddPerceivedByNPC(zNPCBase* npc)
{
    // An NPC already in the list counts as success without a second entry or event, so
    // RemovePerceivedByNPC has just one entry to find.
    for (int i = 0; i < perceivedByNPCsCount; ++i)
    {
        if (perceivedByNPCs[i] == npc)
            return true;
    }
    if (perceivedByNPCsCount >= kMaxPerceivedBy)
    {
        // Shared by the players, so the message appears once in a run and not in each frame.
        static bool said = false;
        if (!said)
            OSReport("zPlayer: a player is perceived by more than %d NPCs; the others are not listed\n",
                     kMaxPerceivedBy);
        said = true;
        return false;
    }
    perceivedByNPCs[perceivedByNPCsCount++] = npc;
    // The event marks the change from none to one; further NPCs join silently.
    if (perceivedByNPCsCount == 1)
        zEntEvent(this, this, kEventPerceivedOn, nullptr);
    return true;
}

void zPlayer::RemovePerceivedByNPC(zNPCBase* npc)
{
    for (int i = 0; i < perceivedByNPCsCount; ++i)
    {
        if (perceivedByNPCs[i] != npc)
            continue;
        // The last entry fills the gap, so the order is not kept: removing A from A, B, C leaves
        // C, B. The return below ends the loop at once, so the moved entry does not matter to it.
        perceivedByNPCs[i] = perceivedByNPCs[--perceivedByNPCsCount];
        perceivedByNPCs[perceivedByNPCsCount] = nullptr;
        // Matches the "on" event: sent only when the last NPC has gone.
        if (perceivedByNPCsCount == 0)
            zEntEvent(this, this, kEventPerceivedOff, nullptr);
        return;
    }
}

// --- The frame --------------------------------------------------------------------------

void zPlayer::BeginUpdate(float dt)
{
    // With a rigid-body controller the physics owns the motion, so pose and velocity are copied
    // back before the action begins its update.
    if (!SkipCharacterProxyHavokUpdate() &&
        characterController.controllerType == xHavokCharacterController::RIGID_BODY && Model() && frame)
    {
        xHavok_SetFrameFromCharacterProxy(&Model()->Mat, &frame->vel, characterController.GetCharacterRigidBody());
        // The body sits above the model's origin by this offset, which has to come off after each
        // copy.
        Model()->Mat.pos.y -= GetCharacterProxyYOffset();
    }
    actionManager.BeginUpdate(this, dt);
}

void zPlayer::DefaultBeginUpdate(float dt)
{
    UpdateCharacterProxyFloorCollision();
    // A step of practically no time ends here, after the floor test, and leaves update_dt at the
    // last real step.
    if (dt < 0.00001f)
        return;
    // The old step is saved before the new one replaces it.
    last_update_dt = update_dt;
    update_dt = dt;
    Update_Prediction(dt);
    xEntBeginUpdate(this, sc, dt);
}

void zPlayer::Update(float dt)
{
    actionManager.Update(this, dt);
}

void zPlayer::DefaultUpdate(float dt)
{
    EnemyKilledComboUpdate(dt);
    // Adds up time only while the animation flag is set; the first frame without it starts the
    // count from 0 again.
    if (xEntGetAnimFlags(this) & 0x2000000)
        idleAnimationTimer += dt;
    else
        idleAnimationTimer = 0.0f;
    Update_Fall(dt);
    // Counts down and stops at 0, so the timer does not become negative.
    controlOffTimer = controlOffTimer - dt > 0.0f ? controlOffTimer - dt : 0.0f;
    // The player may move after this point, so the next IsNearLedge has to measure again.
    currentIsNearLedgeValid = false;
}

void zPlayer::Update_Fall(float dt)
{
    if (zPlayerAction* action = actionManager.GetCurrentAction())
        action->UpdateFall(dt);
    else
        DefaultUpdateFall(dt);
}

// Time since the floor was last touched; any frame with contact sets it back to 0.
void zPlayer::DefaultUpdateFall(float dt)
{
    if (zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT)
        fallingTime = 0.0f;
    else
        fallingTime += dt;
}

void zPlayer::Move(xScene* scene, float dt, xEntFrame* moveFrame)
{
    // The action decides how the player moves, and the default motion applies only when none is
    // running.
    if (zPlayerAction* action = actionManager.GetCurrentAction())
        action->Move(scene, dt, moveFrame);
    else
        DefaultMove(scene, dt, moveFrame);
}

void zPlayer::EndUpdate(float dt)
{
    if (zPlayerAction* action = actionManager.GetCurrentAction())
        action->EndUpdate(dt);
    else
        DefaultEndUpdate(dt);
}

void zPlayer::DefaultEndUpdate(float dt)
{
    UpdateCharacterProxy(dt);
    if (activeTimer > 0.0f)
    {
        // The hook runs before the subtraction, so it still sees a timer above 0. The last
        // subtraction may end slightly below 0, which the test above treats as expired.
        ActiveTimerHook(dt);
        activeTimer -= dt;
    }
    xEntEndUpdate(this, sc, dt);
    // Taken after the entity's end of frame, so the difference covers the whole movement since
    // oldmat was stored.
    if (World::xOGModel* model = Model(); model && frame)
        lastDeltaPos = model->Mat.pos - frame->oldmat.pos;
    ignoreInputThisFrame = 0;
    // Null means that nobody joined or dropped out, and the present input stays in place.
    if (zPlayerInput* input = zPlayerInputNS::padManager.CheckForJoinDrop(this))
        playerInput = input;
}

// --- Reset ------------------------------------------------------------------------------

void zPlayer::Reset()
{
    mountDrive = false;
    floorPhysicsDrive = nullptr;
    EnablePlayer();
    zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_RESET_CLEARS);
    enemyKilledComboTimer = 0.0f;
    enemyKilledCombo = 0;
    trigLastFramePos = {std::bit_cast<float>(kTrigUnsetBits), 0.0f, 0.0f};
    predictCurrDir = {0.0f, 1.0f, 0.0f};
    predictCurrVel = 0.0f;
    // The whole ring is filled with the present position, so GetEffectiveVelocityForAI gives zero
    // and not a jump from old positions.
    const xVec3 here = Model() ? Model()->Mat.pos : xVec3{};
    for (xVec3& p : positionBuffer)
        p = here;
    // Starts above 0 because the velocity for the AI divides by it.
    bufferFrameRate = 1.0f / 30.0f;
    move = zPlayerMove;
    const Sext::eGameStateCombined state = zGameStateGet();
    // During play and during a scene switch the hit points are kept; in any other state they are
    // restored.
    if (state != eState_Game_Playing && state != eState_Game_SceneSwitch)
        ResetHealth();
    if (playerInput)
    {
        // Both pads are enabled without asking the owners, which agrees with controlOff being
        // cleared below.
        playerInput->EnablePadType(zPlayerInputNS::PADTYPE_GAME);
        playerInput->EnablePadType(zPlayerInputNS::PADTYPE_PAUSE);
    }
    controlOff = 0;
    controlOnEvent = 0;
    controlOffTimer = 0.0f;
    cheatMode = false;
    hidden = false;
    unmounted = false;
    if (asset)
        xEntReset(this);
    if (frame && asset)
    {
        frame->rot.axis = {0.0f, 1.0f, 0.0f};
        frame->rot.angle = asset->Orientation.yaw.get();
    }
    xEntDriveInit(&drv, this);
    drv.flags = XENTDRIVE_YAW;
    // Has to follow the clearing of controlOff, which would otherwise undo it. controlOnEvent is
    // set to 0 again so that Update_Control does not hand control back in the menu.
    if (zSceneInMainMenu())
    {
        TurnControlOff(CONTROL_OWNER_EVENT, true);
        controlOnEvent = 0;
    }
    currentIsNearLedgeValid = false;
    ignoreInputThisFrame = 0;
    floor_pos = Model() ? Model()->Mat.pos : xVec3{};
    // Only the first player begins as active; the others become so through SwitchedToHuman.
    activeTimer = playerIndex == 0 ? kActiveSeconds : 0.0f;
    accumulatedExternalVelocity = 0.0f;
    accumulatedExternalAcceleration = 0.0f;
    accumulatedExternalMomentumlessVelocity = 0.0f;
    g_game.ui->LetterboxAnimateOutPop();
    for (zNPCBase*& npc : perceivedByNPCs)
        npc = nullptr;
    // The list is emptied without an "off" event, and the next NPC to perceive the player sends
    // "on" again.
    perceivedByNPCsCount = 0;
}

// --- Free functions ---------------------------------------------------------------------

int zPlayerEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (zPlayer* player = zPlayerFrom(to))
        player->HandleEvent(from, event, params);
    return 0;
}

// The entity's move callback, stored by Init and again by Reset. It turns the plain function call
// into the player's Move and ignores the matrix argument.
void zPlayerMove(xEnt* ent, xScene* scene, float dt, xEntFrame* frame, xMat4x3*)
{
    if (zPlayer* player = zPlayerFrom(ent))
        player->Move(scene, dt, frame);
}

void zPlayerUpdate(zPlayer* player, xScene* scene, float dt)
{
    // Set before the phases run, because the default begin and end hand sc on to the entity's own
    // update.
    player->sc = scene;
    player->BeginUpdate(dt);
    player->Update(dt);
    player->EndUpdate(dt);
}

void zPlayerReset(zPlayer* player)
{
    if (player)
        player->Reset();
}

void zPlayerSceneExit()
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        if (zPlayer* player = zPlayerAt(i))
            player->Exit();
    }
}

void zPlayerDestroy(zPlayer* player)
{
    if (!player)
        return;
    // The heap block may begin before the object, so its start is asked for while the object still
    // exists. The destructor is called by hand and the block then freed as raw memory.
    void* block = Memory::Detail::ObjectStart(player);
    player->~zPlayer();
    Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
}

// Checks the index against both the player count and the array size, so callers need only test the
// result for null. An empty slot gives null too.
zPlayer* zPlayerAt(int i)
{
    if (i < 0 || i >= globals.players.numPlayers || i >= zPlayer::kMaxPlayers)
        return nullptr;
    return globals.players.playerArray[i];
}

zPlayer* zPlayerFrom(xBase* object)
{
    return Util::CachedCast<zPlayer>(object);
}
