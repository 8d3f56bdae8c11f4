// Spawners: the type row, life cycle, events, spawn counting and the launch
// arithmetic of the throws.
#include "Game/NPC/zNPCGenericSpawner.h"

#include "Core/x/xGameServices.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGenericPool.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kEventNonstopSpawnOn = 0xCA24C3B5;
constexpr uint32_t kEventNonstopSpawnOff = 0x70D021CD;
constexpr uint32_t kEventSpawningOff = 0x2EABFF2D;
constexpr uint32_t kEventSpawningOn = 0x68AE2F3A;
constexpr uint32_t kEventSetPool = 0x6DAE7B3D;

zNPCBase* AllocateSpawner(World::EntityHandleBase* handle)
{
    return xBaseNew<zNPCGenericSpawner>(handle); // zero-filled; reported by the heap when short
}

// A spawner is a generic NPC in all but its record and class.
zNPCGeneric::Type s_spawnerType;
const zNPCTypeRegistration s_spawnerRow{s_spawnerType, eNPCType_GenericSpawner, NPC_TYPE_GENERIC, "GenericSpawner",
                                        &AllocateSpawner, zNPCGenericSpawner::kType};

// The pool of a uid; null when the uid names none.
zNPCGenericPool* PoolOf(uint64_t uid)
{
    return uid ? xBaseCast<zNPCGenericPool>(zSceneFindObject(uid)) : nullptr;
}

void ClearSpawning(zNPCGenericSpawner& s)
{
    s.doNonstopSpawn = false;
    s.spawningEnabled = true;
    s.myReservedNPC = nullptr;
    s.spawnCounter = 0;
    s.timeSinceSpawn = 0.0f;
}

} // namespace

zNPCGenericSpawner* zNPCGenericSpawnerOf(zNPCBase* npc)
{
    return npc && npc->typeID == zNPCGenericSpawner::kType ? dynamic_cast<zNPCGenericSpawner*>(npc) : nullptr;
}

const Sext::GenericSpawner* zNPCGenericSpawner::SpawnerAsset() const
{
    return static_cast<const Sext::GenericSpawner*>(npcAsset);
}

void zNPCGenericSpawner::Initialize(const zNPCStatus* status)
{
    zNPCGeneric::Initialize(status);
    ClearSpawning(*this);
}

void zNPCGenericSpawner::Reset()
{
    ClearSpawning(*this);
}

bool zNPCGenericSpawner::Activate(const zNPCStatus* status)
{
    const bool result = zNPCGeneric::Activate(status);
    assetSpawner = SpawnerAsset();
    genericPool = PoolOf(assetSpawner->enemyList.Get());
    if (genericPool)
        genericPool->Reset();
    myReservedNPC = nullptr;
    return result;
}

void zNPCGenericSpawner::Update(float dt)
{
    timeSinceSpawn += dt;
    zNPCGeneric::Update(dt);
}

bool zNPCGenericSpawner::SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data)
{
    switch (event)
    {
    case kEventNonstopSpawnOn: doNonstopSpawn = true; break;
    case kEventNonstopSpawnOff: doNonstopSpawn = false; break;
    case kEventSpawningOff:
        spawningEnabled = false;
        spawnCounter = 0;
        break;
    case kEventSpawningOn:
        spawningEnabled = true;
        spawnCounter = 0;
        break;
    case kEventSetPool:
    {
        // Only a pool is taken: any other object, or none, leaves no pool.
        uint64_t uid = 0;
        genericPool = zEntEventParam(data, 0, uid) ? PoolOf(uid) : nullptr;
        break;
    }
    default: break;
    }
    return zNPCGeneric::SystemEvent(from, to, event, data);
}

void zNPCGenericSpawner::NPCWasSpawned(zNPCGeneric* npc)
{
    ++spawnCounter;
    const uint32_t limit = SpawnerAsset()->spawnLimit.get();
    if (limit != 0 && spawnCounter >= limit)
    {
        spawningEnabled = false;
        spawnCounter = 0;
    }
    if (npc && npc->npcEntity)
        npc->npcEntity->ResetDamageColor();
}

void zNPCGenericSpawner::GetSpawnPos(xVec3* out, const zNPCGeneric* npc)
{
    const auto& pos = npc->npcAsset->EntAsset.Pos;
    *out = {pos.x.get(), pos.y.get(), pos.z.get()};
}

float zNPCGenericSpawner::HelperIncrFunc(float dy, float apexHeight, float blendRange)
{
    blendRange = std::max(blendRange, 0.0f);
    if (dy >= blendRange)
        return dy;
    if (dy < -blendRange)
        return 0.0f;
    // Here blendRange > 0: both blends divide by it.
    if (dy >= 0.0f)
        return dy * (1.0f - apexHeight / blendRange) + apexHeight;
    return apexHeight / blendRange * (blendRange + dy);
}

bool zNPCGenericSpawner::CalcLaunchVelocity(const xVec3* from, const xVec3* to, float gravity, float apexHeight,
                                            float blendRange, xVec3* outVelocity, float* outTime, float* outApex,
                                            float* outTimeToApex)
{
    if (!(gravity > 0.0f))
        return false;
    const xVec3 d = *to - *from;
    const float h = HelperIncrFunc(d.y, apexHeight, blendRange);
    // A negative apex height would ask for the root of a negative number: the
    // throw then does not rise.
    const float vy = std::sqrt(2.0f * gravity * std::max(h, 0.0f));
    const float t1 = vy / gravity;
    const float t2 = std::sqrt(2.0f * std::max(h - d.y, 0.0f) / gravity);
    const float t = t1 + t2;
    // A throw that takes no time (level, not rising) moves nothing sideways:
    // its thrower places the body on the target at once.
    const float inv = t > 0.0f ? 1.0f / t : 0.0f;
    if (outVelocity)
        *outVelocity = {d.x * inv, vy, d.z * inv};
    if (outTime)
        *outTime = t;
    if (outApex)
        *outApex = h;
    if (outTimeToApex)
        *outTimeToApex = t1;
    return true;
}

void zNPCGenericSpawner::xMat3x3FromUpVec(const xVec3* v, xMat3x3* m)
{
    xVec3 n = *v;
    xVec3NormalizeSafe(&n);
    m->up = n * -1.0f;
    if (std::fabs(v->y) < 0.00001f)
    {
        m->left = {n.z, 0.0f, -n.x};
        m->at = {0.0f, 1.0f, 0.0f};
        return;
    }
    xVec3 forward{n.x, 0.0f, n.z};
    // Straight up or down has no horizontal part: forward is then +Z.
    if (xVec3NormalizeSafe(&forward) == 0.0f)
        forward = {0.0f, 0.0f, 1.0f};
    xVec3 right = xVec3::cross(n, forward);
    xVec3NormalizeSafe(&right);
    forward = xVec3::cross(right, m->up);
    xVec3NormalizeSafe(&forward);
    m->left = right;
    m->at = forward;
}

void zNPCGenericSpawner::DumpState(System::JsonWriter& json) const
{
    json.Key("spawnCounter");
    json.Int(static_cast<int>(spawnCounter));
    json.Key("spawningEnabled");
    json.Bool(spawningEnabled);
    json.Key("doNonstopSpawn");
    json.Bool(doNonstopSpawn);
    json.Key("reservedNPC");
    json.Hex(myReservedNPC ? myReservedNPC->id : 0);
}
