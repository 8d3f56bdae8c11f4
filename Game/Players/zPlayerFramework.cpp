// The player framework's one set of services, answered from the real players.
#include "Game/Players/zPlayerFramework.h"

#include "Game/Players/zGrumwickPlayer.h"

#include "Game/Players/zCommonPlayer.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSerial.h"
#include "Engine/System/StandInReport.h"
#include "Engine/Util/RTTID.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Players/zPlayerInputServices.h"
#include "Game/Players/zPlayerInventory.h"
#include "Game/Players/zInteractionQV.h"
#include "Game/Players/zPlayerLocationEntConnector.h"
#include "Game/Players/zQvContextActionManager.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Players/zQXHubPlayer.h"
#include "Game/Players/zShootingPlayer.h"
#include "Game/Players/zStandInHero.h"
#include "Game/Services/zContextOffers.h"
#include "Game/Services/zPlayerServices.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

// The hero's starting maximum hit points (zCommonPlayer::HP_START).
constexpr float kHeroStartHitPoints = 4.0f;

// Built during static initialisation, before any scene loads, so that the "PlayerOG" type name is
// already tied to its create function when player records are read.
Util::RTTID_CreateRegistration s_playerCreate(
    "PlayerOG", &xBaseCreateEntry<Sext::xEntPlayerAsset, &Sext::xEntPlayerAsset::Create>);

// The lookup takes a mutable object, hence the const_cast. Callers treat null as "not a player"
// and give a neutral answer instead of failing.
zPlayer* PlayerOf(const xBase* object)
{
    return zPlayerFrom(const_cast<xBase*>(object));
}

// The first player that is the hero on foot; null without one.
zPlayer* Hero()
{
    // Slots may be empty, so each is tested before its kind is read. The power-up cheat and the
    // saving and loading of the maximum hit points all find the hero this way, and each copes with
    // null.
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (player && player->eName == PLAYER_TUMBELZUNT)
            return player;
    }
    return nullptr;
}

// Read-only answers about players for code that knows them only by index or as a plain xBase.
// Nothing is stored here: each call looks the player up again, so an answer follows a slot that is
// emptied or refilled. Calls with an out parameter return false and leave it untouched when they
// have nothing to give.
class PlayerQueries final : public zPlayerQueries
{
public:
    xBase* Player(int index) const override { return zPlayerAt(index); }
    bool MayUseJumpLink(const xBase* player) const override
    {
        // Only a common player can refuse a jump link. Any other object, a null one included, is
        // answered with true.
        auto* common = dynamic_cast<const zCommonPlayer*>(player);
        return !common || const_cast<zCommonPlayer*>(common)->MayUseJumpLink();
    }
    uint64_t ThisPlayerID() const override { return gThisPlayer; }
    int PlayerTagIndex(uint32_t tag) const override
    {
        // All kMaxPlayers tags are searched, not just those of the players present. A zero tag
        // gives -1 even if an entry in the table is zero, so an unset tag never matches an unset
        // slot.
        for (int i = 0; i < zPlayer::kMaxPlayers; ++i)
        {
            if (tag && globals.playerTag[i] == tag)
                return i;
        }
        return -1;
    }
    int CurrentActionID(const xBase* object) const override
    {
        const zPlayer* player = PlayerOf(object);
        return player ? static_cast<int>(player->actionManager.GetCurrentActionID()) : -1;
    }
    float CurrentHitPoints(const xBase* object) const override
    {
        zPlayer* player = PlayerOf(object);
        return player ? player->GetCurrentHitPoints() : 0.0f;
    }
    int PowerupState(const xBase* object) const override
    {
        const zPlayer* player = PlayerOf(object);
        return player ? player->PowerupState() : 0;
    }
    bool CombatHitPoints(int index, float& current, float& maximum) const override
    {
        const zPlayer* player = zPlayerAt(index);
        // Both values come from the combat object, so a player without one gives false rather than
        // a pair of zeros that could be taken for a dead player.
        if (!player || !player->GetCombat())
            return false;
        current = player->GetCombat()->currentHitPoints;
        maximum = player->GetCombat()->maximumHitPoints;
        return true;
    }
    bool ModelPosition(int index, xVec3& position) const override
    {
        const zPlayer* player = zPlayerAt(index);
        if (!player || !player->Model())
            return false;
        position = player->Model()->Mat.pos;
        return true;
    }
    bool IsAI(int index) const override
    {
        zPlayer* player = zPlayerAt(index);
        return player && player->IsAI();
    }
    int PlayerName(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player ? player->eName : -1;
    }
    bool IsHidden(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        // An empty slot counts as hidden, so a caller that skips hidden players skips it too.
        return !player || player->hidden;
    }
    int ViewportIndex(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player ? player->viewportIndex : -1;
    }
    bool CheatMode(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player && player->cheatMode;
    }
    int InputGamePort(int index) const override { return zPlayerInputNS::InputGamePort(index); }
    bool AllControlOff() const override { return zPlayer::AllControlOff(); }
    bool PadActive(int port) const override { return zPlayerInputNS::PadActive(port); }
    // How much noise a player makes is the common player's; the base is quiet.
    float NoiseLevel(const xBase* object) const override
    {
        auto* player = dynamic_cast<zCommonPlayer*>(zPlayerFrom(const_cast<xBase*>(object)));
        return player ? player->GetNoiseLevel() : 0.0f;
    }
    float CapsuleRadius(const xBase* object) const override
    {
        const zPlayer* player = PlayerOf(object);
        return player ? player->capRadius : 0.0f;
    }
    int BoneCount(const xBase* object) const override
    {
        const zPlayer* player = PlayerOf(object);
        // No player or no model means zero bones, which makes a loop over the bones do nothing.
        return player && player->Model() ? xModelGetBoneCount(player->Model()) : 0;
    }
    bool BonePosition(const xBase* object, int bone, xVec3& position) const override
    {
        const zPlayer* player = PlayerOf(object);
        // Valid bones run from 0 to the count less one: with 40 bones, 39 is answered while 40 and
        // -1 give false before the model is asked.
        if (!player || !player->Model() || bone < 0 || bone >= xModelGetBoneCount(player->Model()))
            return false;
        position = xModelGetBoneLocationNoScale(player->Model(), bone);
        return true;
    }
    // The caller gets a pointer to the player's own spheres, not a copy, so it must not outlive
    // the player. The count returned belongs with that pointer, and is zero when the pointer is
    // null for want of a player.
    int ExtraSpheres(const xBase* object, const xSphere** spheres) const override
    {
        const zPlayer* player = PlayerOf(object);
        *spheres = player ? player->extraSpheres : nullptr;
        return player ? player->numExtraSpheres : 0;
    }
    bool Velocity(int index, xVec3& velocity) const override
    {
        const zPlayer* player = zPlayerAt(index);
        if (!player)
            return false;
        // A player without a frame is standing still as far as the caller is concerned: the answer
        // is true with a zero velocity. Only a missing player gives false.
        velocity = player->frame ? player->frame->vel : xVec3{};
        return true;
    }
    // What the cameras read of a player, where the base player holds it; the
    // last good height and automatic motion are the common player's.
    bool ModelMatrix(int index, xMat4x3& matrix) const override
    {
        const zPlayer* player = zPlayerAt(index);
        if (!player || !player->Model())
            return false;
        matrix = player->Model()->Mat;
        return true;
    }
    bool FloorPosition(int index, xVec3& position) const override
    {
        zPlayer* player = zPlayerAt(index);
        if (!player)
            return false;
        position = player->GetFloorPosition();
        return true;
    }
    // The model's height for a player that is not a common player.
    float LastGoodY(int index) const override
    {
        zPlayer* player = zPlayerAt(index);
        // The cast gives null both for an empty slot and for another kind of player, so the
        // fallback below tests the player again before using its model.
        if (auto* common = dynamic_cast<zCommonPlayer*>(player))
            return common->GetLastGoodY();
        return player && player->Model() ? player->Model()->Mat.pos.y : 0.0f;
    }
    bool AutoMoving(int index) const override
    {
        const auto* common = dynamic_cast<const zCommonPlayer*>(zPlayerAt(index));
        return common && common->autoMoveMode == eAutoMoveMoving;
    }
    bool PositionToTarget(int index, xVec3& position) const override
    {
        zPlayer* player = zPlayerAt(index);
        if (!player)
            return false;
        position = player->GetPositionToTarget();
        return true;
    }
    uint32_t PlayerFlags(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player ? player->zPlayerFlags : 0;
    }
    bool ControlOff(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        // A missing player counts as having control off, so a caller waiting for control does not
        // take an empty slot for a player who can act.
        return !player || player->controlOff != 0;
    }
    zPlayerInput* PlayerInput(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player ? player->playerInput : nullptr;
    }
    bool IsFloorColliding(int index) const override
    {
        zPlayer* player = zPlayerAt(index);
        return player && player->IsFloorColliding();
    }
    bool Unmounted(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player && player->unmounted;
    }
    bool IsCameraIgnored(int index) const override
    {
        zPlayer* player = zPlayerAt(index);
        return player && player->IsCameraIgnored();
    }
    xCam* DefaultCamera(int index) const override
    {
        zPlayer* player = zPlayerAt(index);
        return player ? player->GetDefaultCamera() : nullptr;
    }
    // The weapon, hose and rides are the hero's; other kinds answer no.
    bool IsAiming(int index) const override
    {
        zPlayer* player = zPlayerAt(index);
        return player && player->IsAiming();
    }
    bool IsFluidSpray(int index) const override
    {
        zPlayer* player = zPlayerAt(index);
        return player && player->IsFluidSpray();
    }
    bool IsInBungeeBall(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player && player->IsInBungeeBall();
    }
    bool OnActiveTrampoline(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player && player->OnActiveTrampoline();
    }
    float LastTrampolineBounceY(int index) const override
    {
        const zPlayer* player = zPlayerAt(index);
        return player ? player->LastTrampolineBounceY() : 0.0f;
    }
};

// The frame's calls: the pads' (start-up, input update, the user's scene
// reset, a slot's pad let go) from the pad manager, the rest from the players.
class GamePlayers final : public zPadGamePlayers
{
public:
    void InitAndReset(int index, const Sext::xEntPlayerAsset* record) override
    {
        zPlayer* player = zPlayerAt(index);
        // Both are needed: without a record there is nothing to initialise from, and a player
        // already in the slot is then left as it was. Init comes before the reset, which therefore
        // works on a player that has its record.
        if (!player || !record)
            return;
        player->Init(record);
        zPlayerReset(player);
    }
    void ResetStats(int index) override
    {
        if (zPlayer* player = zPlayerAt(index))
            player->ResetStats();
    }
    void Update(int index, zScene* scene, float dt) override
    {
        if (zPlayer* player = zPlayerAt(index))
            zPlayerUpdate(player, scene, dt);
    }
    // Each player at its model's position, heading along its model's forward axis.
    void StoreCheckPoint(uint64_t checkpointID) override
    {
        // The array starts zeroed, so a slot without a player or model stores a zero point and
        // heading. The loop is held to the array's size as well as to the player count.
        zPlayerCheckPoint points[zPlayer::kMaxPlayers] = {};
        for (int i = 0; i < globals.players.numPlayers && i < zPlayer::kMaxPlayers; ++i)
        {
            const zPlayer* player = zPlayerAt(i);
            // The heading is measured from the +z axis towards +x: a forward axis of (0, 0, 1)
            // gives 0, and (1, 0, 0) gives a quarter turn, about 1.571 radians.
            if (const World::xOGModel* model = player ? player->Model() : nullptr)
                points[i] = {model->Mat.pos, xatan2(model->Mat.at.x, model->Mat.at.z)};
        }
        zPlayer::zPlayer_StoreCheckPoint(points, checkpointID);
    }
    void StoreCheckPoint(const zPlayerCheckPoint* points, uint64_t checkpointID) override
    {
        zPlayer::zPlayer_StoreCheckPoint(points, checkpointID);
    }
    void ApplyCostume(World::xOGModel& model) override { zPlayer::inventory.ApplyCostume(model); }
    xEntDrive* PlatformDrive(int index) override
    {
        zPlayer* player = zPlayerAt(index);
        return player ? &player->drv : nullptr;
    }
    // A frame of the rumble of each player's pad that is not disabled.
    void UpdateRumble(int index, bool paused, float dt) override
    {
        zPlayer* player = zPlayerAt(index);
        // The pad and model are tested before use because the emitters need both: the pad to shake
        // and the model's position to measure from. The paused flag is passed on, not decided
        // here.
        if (player && player->playerInput && !player->playerInput->IsPadDisabled() && player->Model())
            g_rumbleEmitters->Update(player->playerInput, player->Model()->Mat.pos, dt, paused);
    }
    // "Reset Player Camera Floor Mount": every player's floor mount at the
    // centre of the players the constrainer keeps on screen.
    void MountFloorsAtPlayerCenter() override
    {
        // The centre is taken once before the loop, so every player gets the same point.
        const xVec3 center = zPlayerConstrainer::GetPlayerCenter();
        for (int i = 0; i < globals.players.numPlayers; ++i)
        {
            if (zPlayer* player = zPlayerAt(i))
                player->SetFloorPosition(center);
        }
    }
    // The buff cheat reaches the hero on foot; without one nothing changes.
    void SetHeroPowerupState(int state) override
    {
        if (zPlayer* hero = Hero())
            hero->SetPowerup(state);
    }
    xEnt* FloorEntity(int index) override
    {
        zPlayer* player = zPlayerAt(index);
        // The floor's pointer is read as an entity only when the ground support flag is set and
        // the floor type says it is one. Other floor types keep something else there, so the type
        // test must come before the conversion.
        if (!player || !(player->zPlayerFlags & PLAYER_FLAG_GROUND_SUPPORT) || player->floor_object.type != FLOOR_XENT)
            return nullptr;
        return xEntFromBase(player->floor_object.pointer);
    }
};

// Combat code holds its targets as plain xBase objects, and this passes its calls to the player
// behind them. A target that is not a player is never dead, takes no damage, has no combat object
// and reports attack -1.
class PlayerCombat final : public zPlayerCombat
{
public:
    bool IsDead(xBase* object) override
    {
        zPlayer* player = zPlayerFrom(object);
        return player && player->IsDead();
    }
    bool Damage(xBase* object, const zCombatDamageInfo& info) override
    {
        zPlayer* player = zPlayerFrom(object);
        return player && player->Damage(info);
    }
    zCombat* GetCombat(xBase* object) override
    {
        zPlayer* player = zPlayerFrom(object);
        return player ? player->GetCombat() : nullptr;
    }
    int AttackID(const xBase* object) override
    {
        const zPlayer* player = PlayerOf(object);
        return player ? player->AttackID() : -1;
    }
    void ImpartAcceleration(xBase* object, const xVec3& acceleration) override
    {
        if (zPlayer* player = zPlayerFrom(object))
            player->ImpartAcceleration(acceleration);
    }
};

// What the pad manager asks of the players and tells them.
class PadManagerPlayers final : public zPadManagerPlayers
{
public:
    zPlayerInput* Input(const zPlayer* player) const override { return player ? player->playerInput : nullptr; }
    void SetInput(zPlayer* player, zPlayerInput* input) override
    {
        if (player)
            player->playerInput = input;
    }
    void SwitchedToHuman(zPlayer* player, bool flag) override
    {
        if (player)
            player->SwitchedToHuman(flag);
    }
    void SwitchedToAI(zPlayer* player, bool flag) override
    {
        if (player)
            player->SwitchedToAI(flag);
    }
    bool CanJoinDrop(const zPlayer* player) const override
    {
        return player && const_cast<zPlayer*>(player)->CanJoinDrop();
    }
    int PlayerIndex(const zPlayer* player) const override { return player ? player->playerIndex : -1; }
    int ViewportIndex(const zPlayer* player) const override { return player ? player->viewportIndex : 0; }
    int Name(const zPlayer* player) const override { return player ? player->eName : -1; }
};

// One object of each kind serves the whole program. They declare no fields of their own, the state
// being in globals and the players, and static storage keeps the pointers handed out by the
// install valid until it is undone.
PlayerQueries s_queries;
GamePlayers s_frame;
PlayerCombat s_combat;
PadManagerPlayers s_padPlayers;

// --- The scene's calls ------------------------------------------------------------------

int PlayerCount()
{
    return globals.players.numPlayers;
}

bool PlayerIsDead(int index)
{
    zPlayer* player = zPlayerAt(index);
    return player && player->IsDead();
}

// The player at an arrival direction (or another placed entity): its place
// and heading, upright.
void PlacePlayer(int index, xBase* where)
{
    zPlayer* player = zPlayerAt(index);
    World::xOGModel* model = player ? player->Model() : nullptr;
    // Nothing is changed until the destination is known: a missing model, a missing place or an
    // unsupported kind of object leaves the player exactly where it stood.
    if (!model || !where)
        return;
    xVec3 position{};
    float yaw = 0.0f;
    // A direction is tried first because it carries its own location and yaw. For another entity
    // both are taken from its model, the yaw from the forward axis alone, so a tilted entity still
    // leaves the player upright.
    if (const zDirection* direction = xBaseCast<zDirection>(where))
    {
        direction->GetLocation(&position);
        yaw = direction->GetYaw();
    }
    else if (const auto* ent = dynamic_cast<const xEnt*>(where); ent && ent->Model())
    {
        position = ent->Model()->Mat.pos;
        yaw = xatan2(ent->Model()->Mat.at.x, ent->Model()->Mat.at.z);
    }
    else
        return;
    model->Mat.pos = position;
    // The frame keeps its own rotation as an axis and angle, separate from the model's matrix.
    // Both receive the same yaw, since otherwise the two would disagree about where the player
    // faces.
    if (player->frame)
    {
        player->frame->rot.axis = {0.0f, 1.0f, 0.0f};
        player->frame->rot.angle = yaw;
    }
    xMat3x3Euler(&model->Mat, yaw, 0.0f, 0.0f);
}

// --- The save parts ---------------------------------------------------------------------

void SaveInventory(xSerial* serial)
{
    zPlayer::inventory.Save(serial);
}

void LoadInventory(xSerial* serial, bool)
{
    zPlayer::inventory.Load(serial);
}

// The float belongs to whoever passed it to zPlayerFrameworkSetHeroMaxHP and must stay alive until
// that is called again with null or another address.
float* s_heroMaxHP = nullptr; // the hero's kept maximum; null: none

void SaveHeroMaxHP(xSerial* serial)
{
    zPlayer* hero = Hero();
    // Exactly one float is written in every case, matching the single read on loading. The kept
    // value comes first, then the living hero's maximum, then the starting value of 4.
    if (s_heroMaxHP)
        serial->Write(*s_heroMaxHP);
    else
        serial->Write(hero && hero->GetCombat() ? hero->GetMaximumHitPoints() : kHeroStartHitPoints);
}

// The hero's maximum as the common player loads it, and its current hit
// points full; kept for the hero to come when there is none yet.
void LoadHeroMaxHP(xSerial* serial, bool)
{
    float maximum = 0.0f;
    // The float is read whether or not anyone can use it, so the serial moves past it and the data
    // behind it stays in step.
    serial->Read(&maximum);
    // Zero, negative and non-finite values never reach the kept maximum, and a larger one is cut
    // to HP_GAME_MAX_MAXHEALTH. A rejected value leaves what was kept before.
    if (s_heroMaxHP && std::isfinite(maximum) && maximum > 0.0f)
        *s_heroMaxHP = std::min(maximum, zCommonPlayer::HP_GAME_MAX_MAXHEALTH);
    // A hero already present is given the value as it was read, separately from the kept copy.
    if (zPlayer* hero = Hero())
        zCommonPlayerSetLoadedMaximum(hero, maximum);
}

// --- The duties -------------------------------------------------------------------------

// The container cut down to the scene's player records; the dropped slots cleared.
void DutyPlayerContainer(zScene* scene, float)
{
    int records = 0;
    // Counted by visiting the scene's objects of the player type. Without a scene the count stays
    // at zero, which empties the container.
    if (scene)
        scene->ForEach(zPlayer::kType, [&records](xBase*) { ++records; });
    zPlayerContainer& players = globals.players;
    // The container is only ever shortened here; a scene with more records than players adds none.
    if (players.numPlayers <= records)
        return;
    // With four players and two records, slots 2 and 3 become null and the count drops to 2. The
    // slots are cleared before the count is lowered, because the loop still needs the old count as
    // its end.
    for (int i = records; i < players.numPlayers && i < zPlayer::kMaxPlayers; ++i)
        players.playerArray[i] = nullptr;
    players.numPlayers = records;
}

void DutyStartInventory(zScene*, float)
{
    zPlayer::inventory.Init();
}

void DutySetupPlayers(zScene*, float)
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        if (zPlayer* player = zPlayerAt(i))
            player->SceneSetup();
    }
}

void DutySetupInventoryObject(zScene*, float)
{
    zPlayer::inventory.SceneReset();
}

void DutyResetPlayers(zScene*, float)
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
        zPlayerReset(zPlayerAt(i));
}

void DutyExitPlayers(zScene* scene, float)
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        if (zPlayer* player = zPlayerAt(i))
            player->SceneExit(scene);
    }
}

void DutyExitPlayerResources(zScene*, float)
{
    g_playerRoster.SceneExit();
}

void DutyExitPlayerFramework(zScene*, float)
{
    zPlayerSceneExit();
}

// No entity is being shaken when a scene starts or resets.
void DutyResetShakeManagers(zScene*, float)
{
    // Two managers are reset, one for each kind of player that has its own. The duty table lists
    // this function for both the setup and the reset of a scene.
    g_grumwickShakeManager.Reset();
    g_shootingShakeManager.Reset();
}

// The players' duties, then the pads'.
constexpr int kPlayerDutyCount = 10;
// The first part of the sum must equal the number of rows written out in Duties, since the pads'
// duties are placed directly after it.
constexpr int kDutyCount = kPlayerDutyCount + zPlayerInputNS::kPadDutyCount;

std::array<zPlayerDuty, kDutyCount> Duties()
{
    // Each row pairs a scene duty with the function that carries it out. A new row needs
    // kPlayerDutyCount raised with it, or the first pad duty would overwrite it.
    std::array<zPlayerDuty, kDutyCount> duties = {{
        {SCENE_DUTY_PLAYER_CONTAINER, DutyPlayerContainer},
        {SCENE_DUTY_START_PLAYER_INVENTORY, DutyStartInventory},
        {SCENE_DUTY_SETUP_PLAYERS, DutySetupPlayers},
        {SCENE_DUTY_SETUP_INVENTORY_OBJECT, DutySetupInventoryObject},
        {SCENE_DUTY_RESET_PLAYERS, DutyResetPlayers},
        {SCENE_DUTY_EXIT_PLAYERS, DutyExitPlayers},
        {SCENE_DUTY_EXIT_PLAYER_RESOURCES, DutyExitPlayerResources},
        {SCENE_DUTY_EXIT_PLAYER_FRAMEWORK, DutyExitPlayerFramework},
        {SCENE_DUTY_SETUP_VILLAIN_SHAKE, DutyResetShakeManagers},
        {SCENE_DUTY_RESET_VILLAIN_SHAKE, DutyResetShakeManagers},
    }};
    // Pad duty 0 lands at index 10, the next at 11, and so on to the end of the array.
    for (int i = 0; i < zPlayerInputNS::kPadDutyCount; ++i)
        duties[kPlayerDutyCount + i] = zPlayerInputNS::padDuties[i];
    return duties;
}

// Built once at namespace scope, so the pointer to its data given to the services stays good for
// the rest of the program.
const std::array<zPlayerDuty, kDutyCount> kDuties = Duties();

bool s_installed = false;
// The four saved create functions let the removal put the roster back as the install found it.
// Null is a proper value here and means that the kind had no create function.
zPlayerRoster::CreateFn s_heroCreateBefore = nullptr; // the hero kind's create function before the install
zPlayerRoster::CreateFn s_villainCreateBefore = nullptr;
zPlayerRoster::CreateFn s_hubCreateBefore = nullptr;
zPlayerRoster::CreateFn s_shootingCreateBefore = nullptr;
constexpr int kVillainKind = 1; // "PLYP"
constexpr int kHubKind = 2;     // "PLYH"
constexpr int kShootingKind = 4; // "PLYT"
bool s_saidHeroStandIn = false;

} // namespace

// Connects the real players to everything that reaches them through an interface: the services,
// combat, shaking, the pads, scene kinds, context offers and the roster. What it sets up is undone
// by zPlayerFrameworkRemove.
bool zPlayerFrameworkInstall()
{
    const zPlayerServices services = {&s_queries,    &g_playerRoster, &s_frame,      PlayerCount,
                                      PlayerIsDead,  PlacePlayer,     SaveInventory, LoadInventory,
                                      SaveHeroMaxHP, LoadHeroMaxHP,   kDuties.data(), kDutyCount};
    // This comes first because it can refuse. Nothing else has been touched at that point, so a
    // false return needs no undoing.
    if (!zPlayerServicesInstall(services))
        return false;
    g_playerCombat.Install(&s_combat);
    g_grumwickShake.Install(&g_grumwickShakeManager);
    zPlayerInputNS::padPlayers.Install(&s_padPlayers);
    zPlayerLocationEntConnectorInstallSceneKinds();
    zInteractionsInstallSceneKinds();
    zSetPlayerContextOffers(zQvPlayerContextOffers());
    // The hero's kind creates the stand-in until the hero installs its own.
    s_heroCreateBefore = zPlayerRoster::SetCreateFunction(0, nullptr);
    zPlayerRoster::SetCreateFunction(0, s_heroCreateBefore ? s_heroCreateBefore : zStandInHeroCreate);
    s_villainCreateBefore = zPlayerRoster::SetCreateFunction(kVillainKind, zGrumwickPlayerCreate);
    s_hubCreateBefore = zPlayerRoster::SetCreateFunction(kHubKind, zQXHubPlayerCreate);
    s_shootingCreateBefore = zPlayerRoster::SetCreateFunction(kShootingKind, zShootingPlayerCreate);
    // The report is made once in a run: the flag is not cleared by the removal, so a later install
    // stays silent.
    if (!s_heroCreateBefore && !s_saidHeroStandIn)
    {
        System::ReportStandIn("hero", "qx: the hero on foot has no character proxy yet: a common player with the "
                                      "common actions stands in for it (no goo, no power-up)\n");
        s_saidHeroStandIn = true;
    }
    s_installed = true;
    return true;
}

void zPlayerFrameworkSetHeroMaxHP(float* kept)
{
    // Only the address is stored. Null ends the keeping, after which saving falls back on the
    // living hero or the starting value.
    s_heroMaxHP = kept;
}

bool zPlayerFrameworkInstalled()
{
    return s_installed;
}

void zPlayerFrameworkRemove()
{
    // A removal without an install, or a second one in a row, does nothing. Without this test the
    // saved create functions would be written to the roster at a time when they may not describe
    // it.
    if (!s_installed)
        return;
    zPlayerLocationEntConnectorRemoveSceneKinds();
    zInteractionsRemoveSceneKinds();
    zSetPlayerContextOffers(nullptr);
    zPlayerRoster::SetCreateFunction(0, s_heroCreateBefore);
    zPlayerRoster::SetCreateFunction(kVillainKind, s_villainCreateBefore);
    zPlayerRoster::SetCreateFunction(kHubKind, s_hubCreateBefore);
    zPlayerRoster::SetCreateFunction(kShootingKind, s_shootingCreateBefore);
    zPlayerInputNS::padPlayers.Install(nullptr);
    zPlayerInputNS::PadShutDown();
    g_grumwickShake.Install(nullptr);
    g_playerCombat.Install(nullptr);
    // The services go last, after the parts that were added on top of them, in the reverse of the
    // install, where they came first.
    zPlayerServicesRemove();
    s_installed = false;
}
