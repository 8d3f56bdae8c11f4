// Fuzzes the records of projectiles and of the animated world objects in a
// small physics world (a floor of level geometry and a wall straight up). The
// input's first byte picks what the blob is and its switches, the next twelve
// bytes are a point, then comes the blob, which is checked and fixed as stored
// records are:
// - a projectile asset (kind, lifetime, explosion, effect uids all as the
//   blob gives them) is emitted one to four times from about the origin along
//   the point's direction, owned by the player double or by nobody, and the
//   projectiles are stepped for 120 frames with the blasts they queue. Every
//   live projectile must stay in the list of its id's kind, be found by its id
//   and number no more than were emitted; a scene reset frees them all;
// - a hit button, a hammer, a spinner, a breakaway platform or a plant trap is
//   made live, set up and updated 300 times with the player double standing at
//   the point (a player of the roster with a box body there, which the
//   players' queries report), reset halfway, and let go. Its state must stay
//   among its kind's states.
// The records name no model or animation set of the run: the objects run
// without either, as a level whose asset is missing does.
//
// `fuzz_WorldObject --write-seeds=DIR` writes seeds of each kind into DIR and
// exits.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zStandInHero.h"
#include "Game/Services/zProjectileLaunchData.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zBreakawayPlatform.h"
#include "Game/WorldObjects/zHammer.h"
#include "Game/WorldObjects/zHitButton.h"
#include "Game/WorldObjects/zPlantTrap.h"
#include "Game/WorldObjects/zProjectile.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Game/WorldObjects/zSpinner.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Platform/OS/OS.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpShape.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fuzz/FuzzRecords.h"
#include "Tests/fuzz/FuzzSeeds.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint64_t kRecordUid = 0xE0;
constexpr uint64_t kHeroUid = 0xE1;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kProjectileFrames = 120;
constexpr int kObjectUpdates = 300;
// The switches byte: what the blob is in its low three bits (the kinds below,
// taken modulo their number), then for a projectile the launches less one
// (bits 3-4) and whether the player double owns them (bit 5).
constexpr size_t kHeaderBytes = 1 + 12;

enum Kind : uint8_t
{
    kProjectile,
    kHitButton,
    kHammer,
    kSpinner,
    kBreakaway,
    kPlantTrap,
    kKinds
};
constexpr const char* kRecordTypes[kKinds] = {"ProjectileAsset", "HitButton",         "Hammer",
                                              "Spinner",         "BreakawayPlatform", "PlantTrap"};

void Fail(const char* what)
{
    std::fprintf(stderr, "world object fuzz: %s\n", what);
    std::abort();
}

using FuzzRecords::Record;
using FuzzRecords::Register;
using FuzzRecords::Remove;

// The player double as the players' queries see it: the first player,
// standing where the run puts it, shown and under control.
class DoublePlayers : public zPlayerQueriesNone
{
public:
    xBase* Player(int index) const override { return index == 0 ? hero : nullptr; }
    bool ModelPosition(int index, xVec3& position) const override
    {
        position = at;
        return index == 0;
    }
    bool IsHidden(int index) const override { return index != 0; }
    bool AllControlOff() const override { return false; }
    bool PadActive(int index) const override { return index == 0; }
    zStandInHero* hero = nullptr;
    xVec3 at{};
};

struct FuzzWorld
{
    zStandInHero* hero = nullptr;
    hkpRigidBody* heroBody = nullptr; // a box of the hero's size, owned by it
    World::xOGEntity* levelGeometry = nullptr;
    DoublePlayers players;
    zScene scene;
};

hkpRigidBody* AddBox(const hkVector4& at, const hkVector4& half, hkpMotion::MotionType motion, unsigned layer)
{
    auto* box = new hkpBoxShape(half, 0.0f);
    hkpRigidBody* body = xHavok_CreateRigidBody(box, motion, 1.0f, 0.5f, 0.0f, layer, -1.0f, -1.0f, -1.0f, 0, 0);
    box->removeReference();
    if (!body)
        return nullptr;
    body->setPosition(at);
    xHavok_AddToSimWorld(body);
    return body;
}

FuzzWorld* Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    xMemInit();
    Util::RTTID_TableInit();
    if (!Domains::DynaMemMgr::Create() || !World::CreateEntityManager())
        return nullptr;
    xHavok_Startup();
    xHavok_BSPVisibilityChecked();
    // The world lives in the engine heap, which the leak checker does not
    // scan: it goes before the check at exit.
    std::atexit([] { xHavok_Shutdown(); });
    zWorldObjectsInstall();
    gGameMode = eGameMode_Game;

    auto* world = new FuzzWorld;
    world->hero = zPlayerNew<zStandInHero>();
    if (!world->hero)
        return nullptr;
    world->hero->id = kHeroUid;
    world->hero->playerIndex = 0;
    world->players.hero = world->hero;
    zSetPlayerQueries(&world->players);

    // The level: a floor of level geometry and a wall straight up 6 east.
    world->levelGeometry = xBaseNew<World::xOGEntity>(nullptr);
    world->levelGeometry->baseType = world->levelGeometry->typeID = 69;
    for (hkpRigidBody* part : {AddBox(hkVector4(0, -0.5f, 0), hkVector4(40, 0.5f, 40), hkpMotion::MOTION_FIXED,
                                      eFixedLayer),
                               AddBox(hkVector4(6.5f, 2, 0), hkVector4(0.5f, 2, 10), hkpMotion::MOTION_FIXED,
                                      eFixedLayer)})
        if (part)
            part->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(world->levelGeometry)));
    world->heroBody =
        AddBox(hkVector4(0, -100, 0), hkVector4(0.4f, 0.8f, 0.4f), hkpMotion::MOTION_KEYFRAMED, ePlayerLayer);
    if (!world->heroBody)
        return nullptr;
    world->heroBody->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(world->hero)));
    return world;
}

xVec3 Point(const uint8_t* at)
{
    float v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = Endian::LoadBig<float>(at + 4 * i);
    return {v[0], v[1], v[2]};
}

// The point held within the world (no number is the origin): the double
// stands there and the launches aim at it.
xVec3 Held(const xVec3& p)
{
    const auto hold = [](float v) { return std::isfinite(v) ? std::fmax(-30.0f, std::fmin(30.0f, v)) : 0.0f; };
    return {hold(p.x), hold(p.y), hold(p.z)};
}

void PlaceDouble(FuzzWorld& world, const xVec3& at)
{
    world.players.at = at;
    world.heroBody->setPosition(hkVector4(at.x, at.y + 0.8f, at.z));
}

void CheckProjectiles(int emitted)
{
    int live = 0;
    for (int kind = 0; kind < zProjectileManager::kNumKinds; ++kind)
        for (zProjectile* p = gProjectileManager.projectiles[kind]; p; p = p->nextProjectile)
        {
            ++live;
            if (zProjectileManager::GetTypeFromProjectileID(p->projectileID) != kind)
                Fail("a live projectile is in another kind's list than its id's");
            if (gProjectileManager.FindProjectileFromID(p->projectileID) != p)
                Fail("a live projectile is not found by its id");
        }
    if (live > emitted)
        Fail("more projectiles live than were emitted");
}

void ExerciseProjectiles(FuzzWorld& world, World::EntityHandleBase* handle, const xVec3& point, uint8_t switches)
{
    gProjectileManager.ScenePostInit();
    const int launches = 1 + ((switches >> 3) & 3);
    xBase* owner = (switches & 0x20) ? world.hero : nullptr;
    PlaceDouble(world, {point.x, 0.0f, point.z});
    int emitted = 0;
    for (int i = 0; i < launches; ++i)
    {
        zProjectileLaunchData launch;
        launch.Reset();
        xMat4x3 at = g_I3;
        at.pos = {0.0f, 0.5f + 0.25f * float(i), 0.0f};
        xVec3 dir = point;
        float speed = dir.NormalizeSafe();
        if (!(speed > 0.0f))
            dir = {1.0f, 0.0f, 0.0f};
        launch.SetupLaunchToDirection(at, dir, speed);
        emitted += gProjectileManager.Emit(handle, launch, owner) != 0;
    }
    CheckProjectiles(emitted);
    for (int frame = 0; frame < kProjectileFrames; ++frame)
    {
        gBombManager.UpdateInUpdate();
        gProjectileManager.Timestep(kFrame);
        xHavok_UpdateSimWorld(kFrame);
        gBombManager.UpdateInHavok();
        CheckProjectiles(emitted);
    }
    gProjectileManager.SceneReset();
    CheckProjectiles(0);
    gBombManager.SceneReset();
    gProjectileManager.SceneExit();
}

void CheckState(xBase* object)
{
    bool inside = true;
    if (auto* hammer = xBaseCast<zHammer>(object))
        inside = hammer->StateNumber() >= 0 && hammer->StateNumber() <= zHammer::State::State_Recoil;
    else if (auto* spinner = xBaseCast<zSpinner>(object))
        inside = spinner->curStateID >= zSpinner::SPINNER_UNDEF && spinner->curStateID <= zSpinner::SPINNER_RECOVER;
    else if (auto* platform = xBaseCast<zBreakawayPlatform>(object))
        inside = platform->breakawayState >= zBreakawayPlatform::BREAKAWAY_NORMAL &&
                 platform->breakawayState <= zBreakawayPlatform::BREAKAWAY_REAPPEAR;
    else if (auto* plant = xBaseCast<zPlantTrap>(object))
        inside = plant->currentState >= zPlantTrap::PLANT_None && plant->currentState <= zPlantTrap::PLANT_Destroyed;
    if (!inside)
        Fail("an object's state left its kind's states");
}

void Setup(xBase* object)
{
    if (auto* button = xBaseCast<zHitButton>(object))
        button->Setup();
    else if (auto* hammer = xBaseCast<zHammer>(object))
        hammer->Setup();
    else if (auto* spinner = xBaseCast<zSpinner>(object))
        spinner->Setup();
    else if (auto* platform = xBaseCast<zBreakawayPlatform>(object))
        platform->Setup();
    else if (auto* plant = xBaseCast<zPlantTrap>(object))
        plant->Setup();
}

void Update(xBase* object, float dt)
{
    if (auto* button = xBaseCast<zHitButton>(object))
        button->Update(dt);
    else if (auto* hammer = xBaseCast<zHammer>(object))
        hammer->Update(dt);
    else if (auto* spinner = xBaseCast<zSpinner>(object))
        spinner->Update(dt);
    else if (auto* platform = xBaseCast<zBreakawayPlatform>(object))
        platform->Update(dt);
    else if (auto* plant = xBaseCast<zPlantTrap>(object))
        plant->Update(dt);
}

void ExerciseObject(FuzzWorld& world, xBase* object, const xVec3& point)
{
    PlaceDouble(world, point);
    Setup(object);
    CheckState(object);
    for (int i = 0; i < kObjectUpdates; ++i)
    {
        Update(object, kFrame);
        xHavok_UpdateSimWorld(kFrame);
        CheckState(object);
        if (i == kObjectUpdates / 2)
            zEntEvent(nullptr, 0, object, eEventReset, nullptr, FE_YES);
        if (i == kObjectUpdates / 2 + 40)
            zEntEvent(nullptr, 0, object, eEventDebugReset, nullptr, FE_YES);
    }
    if (xBaseCast<zBreakawayPlatform>(object))
        zBreakawayPlatform::zBreakawayPlatformSceneExit();
}

nlohmann::json Header()
{
    return {{"id", kRecordUid}, {"baseFlags", 1}};
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    const auto projectile = [](nlohmann::json more) {
        nlohmann::json record = {{"base", Header()},
                                 {"ProjectilePhysicsData", {{"mass", 1.0}, {"friction", 0.5}, {"elasticity", 0.3}}},
                                 {"lifetimeType", "e_Lifetime_Finite"},
                                 {"Finite", {{"lifetime", 1.5}, {"TimeFXLeadTime", 0.5}, {"TimeoutFXSpawnID", 0xDEAD}}},
                                 {"launchSpeed", 8},
                                 {"explosionType", "e_Explosion_NeverExplodes"},
                                 {"BounceFXSpawnID", 0xBEEF}};
        record.merge_patch(more);
        return Record("ProjectileAsset", record);
    };
    const nlohmann::json explodes = {{"explosionType", "e_Explosion_Explodes"},
                                     {"Explodes",
                                      {{"explosionRadius", 2},
                                       {"damage", 1},
                                       {"explodesOnContact", true},
                                       {"explodesOnTimeout", true}}}};
    nlohmann::json bomb = {{"projectileType", "eProjectileType_QX_BombNPC"},
                           {"projectileUnion",
                            {{"type", "eProjectileType_QX_BombNPC"},
                             {"QX_BombNPC",
                              {{"activeFXSpawnID_1", 0xF1},
                               {"fuseDuration", 1.5},
                               {"redStateDuration", 0.5},
                               {"yellowStateDuration", 0.5}}}}}};
    bomb.merge_patch({{"explosionType", "e_Explosion_Explodes"}, {"Explodes", explodes["Explodes"]}});
    const nlohmann::json puck = {{"projectileType", "eProjectileType_QX_Puck"},
                                 {"projectileUnion",
                                  {{"type", "eProjectileType_QX_Puck"},
                                   {"QX_Puck", {{"puckType", "Player_Powerup"}, {"homing", true}, {"hitDamage", 1}}}}},
                                 {"lifetimeType", "e_Lifetime_Infinite"},
                                 {"Finite", nullptr}};
    const nlohmann::json note = {{"projectileType", "eProjectileType_QX_Clarinet"},
                                 {"projectileUnion", {{"type", "eProjectileType_QX_Clarinet"}}}};
    const auto object = [](const char* type, nlohmann::json more) {
        nlohmann::json record = {{"base", Header()}, {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}}};
        record.merge_patch(more);
        return Record(type, record);
    };
    const nlohmann::json breakaway = {
        {"Pos", {{"y", 1}}},
        {"MotionType", "Static"},
        {"AnimationType", "Programmatic"},
        {"Programmatic",
         {{"WarningType", "Shake"},
          {"Shake", {{"Axis", 0}, {"Duration", 0.5}}},
          {"BreakType", "FadeOut"},
          {"FadeOut", {{"Duration", 0}}},
          {"AppearType", "FadeIn"},
          {"FadeIn", {{"Duration", 0}}}}},
        {"BreakawayDelay", 0.5},
        {"ReappearDelay", 0.5}};
    const struct
    {
        const char* name;
        uint8_t switches;
        xVec3 point;
        std::vector<uint8_t> blob;
    } seeds[] = {
        {"plain", kProjectile, {1, 0, 0}, projectile(nlohmann::json::object())},
        {"explodesOnContact", kProjectile | 0x18, {6, 0, 0}, projectile(explodes)},
        {"rollingBomb", kProjectile | 0x08, {0, 0, 3}, projectile(bomb)},
        {"homingPuckOwned", kProjectile | 0x30, {12, 0, 1}, projectile(puck)},
        {"note", kProjectile | 0x20, {0, 2, 4}, projectile(note)},
        {"spinWheel", kHitButton, {0, 0, 1}, object("HitButton", {{"ButtonType", 1}, {"SpinWheel", {{"timeToFullyWind", 2}}}})},
        {"hammerButton", kHitButton, {0, 0, 1.2f},
         object("HitButton", {{"ButtonType", 2}, {"Distance", -0.5}, {"ResetTime", 1}, {"OnBasic", true}})},
        {"hammer", kHammer, {0, 0, 0.5f}, object("Hammer", {{"strikeDistance", 3}, {"startOn", true}, {"waitTime", 0.5}})},
        {"spinner", kSpinner, {1, 0, 1},
         object("Spinner", {{"damageAmount", 1}, {"waitTime", 0}, {"numSpinCyclesPerAttack", 2}})},
        {"breakaway", kBreakaway, {0, 1.2f, 0}, object("BreakawayPlatform", breakaway)},
        {"kelpTrap", kPlantTrap, {0.5f, 0, 0},
         object("PlantTrap", {{"Alive", true}, {"trapType", "QX_KelpTrap"}, {"captureWaitTime", 0.2}})},
    };
    for (const auto& seed : seeds)
        writer.Write(seed.name, FuzzSeedInput(seed.switches, {seed.point.x, seed.point.y, seed.point.z}, seed.blob));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorld* world = Setup();
    if (!world || size <= kHeaderBytes)
        return 0;
    const uint8_t switches = data[0];
    const Kind kind = Kind((switches & 7) % kKinds);
    const xVec3 point = Held(Point(data + 1));
    const std::vector<uint8_t> blob(data + kHeaderBytes, data + size);

    globals.sceneCur = &world->scene;
    globals.players = {};
    globals.players.playerArray[0] = world->hero;
    globals.players.numPlayers = 1;
    const int level = xMemPushBase();
    World::EntityHandleBase* handle = Register(kRecordUid, kRecordTypes[kind], blob);
    if (handle)
    {
        handle->Activate();
        if (kind == kProjectile)
            ExerciseProjectiles(*world, handle, point, switches);
        else if (xBase* object = xBaseFromEntity(handle->entity))
            ExerciseObject(*world, object, point);
    }
    Remove(handle);
    xMemPopBase(level);
    globals.players = {};
    globals.sceneCur = nullptr;
    return 0;
}
