// Swarms: the type row, the member bodies and their effects, the spawn
// schedule and placement, killing, the events, the players' context offers
// and the member queries.
#include "Game/NPC/zNPCGenericSwarm.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xOGModelUpdater.h"
#include "Core/x/xRand.h"
#include "Core/x/xStrHash.h"
#include "Engine/Memory/Factory.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/StringHash.h"
#include "Game/Nav/zWallNet.h"
#include "Game/NPC/zNPCBTManager.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/NPC/zRandDistribution.h"
#include "Game/Services/zContextOffers.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr uint32_t kEventSpawnMember = Util::EventId("Spawn Member");
constexpr uint32_t kEventKillMember = Util::EventId("Kill Member");
constexpr uint32_t kEventMemberKilled = Util::EventId("Member Killed");
// The member-killed events of players 0 to 8 and of players 9 to 15.
constexpr uint32_t kMemberKilledFirst = 0xDFC57D03;
constexpr uint32_t kMemberKilledNinth = 0x820EF8B9;
constexpr int kMemberKilledPlayers = 16;
constexpr int kSwarmPlayers = 4;

const uint32_t kFXLoop = xStrHash("ActivateFXLoop");
const uint32_t kFXSquish = xStrHash("SwarmSquishFXOS");

// Spawn interval: a gamma variate of this shape, kept within the spread.
constexpr float kSpawnShape = 4.0f;
constexpr float kSpawnSpread = 5.0f;
// An emitted member's yaw spread about the line to its move point (0.16 pi).
constexpr float kEmitSpread = 0.50265485f;
constexpr float kSwarmTwoPi = 6.2831855f;
constexpr int kPopTries = 4;

// Context offers: an AI-controlled Odrow within 1.5 in front of a member, a
// human within 3 of one.
constexpr int kPlayerOdrow = 0;
constexpr int kPlayerWimbly = 1;
constexpr float kAIOfferDist2 = 2.25f;
constexpr float kAIOfferMinCos = 0.35f;
constexpr float kHumanOfferDist = 3.0f;
constexpr uint8_t kOfferSquash = 3;
constexpr uint8_t kOfferWimblySquash = 4;

constexpr uint32_t kSwarmTemplateFlying = 0x1;
constexpr uint32_t kSwarmTemplateCollectible = 0x4;

zNPCBase* AllocateSwarm(World::EntityHandleBase* handle)
{
    return xBaseNew<zNPCGenericSwarm>(handle); // zero-filled; reported by the heap when short
}

zNPCGenericSwarm::Type s_swarmType;
const zNPCTypeRegistration s_swarmRow{s_swarmType, eNPCType_GenericSwarm, NPC_TYPE_SWARMER, "GenericSwarm",
                                      &AllocateSwarm, zNPCGenericSwarm::kType};

// A T in zeroed memory of the factory's static area (the global heap).
template <class T, class... Args>
T* StaticNew(Args&&... args)
{
    void* mem = Memory::Factory::AllocMemStatic(sizeof(T));
    return mem ? new (mem) T(std::forward<Args>(args)...) : nullptr;
}

// An upright matrix at `pos` facing the yaw (radians).
xMat4x3 YawMat(const xVec3& pos, float yaw)
{
    xMat4x3 m = g_I3;
    xMat3x3RotY(&m, yaw);
    m.pos = pos;
    return m;
}

// A uniform value in [a, b]: r b + (1 - r) a.
float Uniform(float a, float b)
{
    const float r = xrand_GenRandFloat();
    return r * b + (1.0f - r) * a;
}

// The position of a move point or of an entity's model; `out` is left alone
// for anything else.
void ObjectPosition(xBase* object, xVec3& out)
{
    if (const auto* point = xBaseCast<xMovePoint>(object); point && point->pos)
        out = *point->pos;
    else if (const xEnt* ent = object && (object->baseFlags & XBASE_ENTITY) ? dynamic_cast<const xEnt*>(object) : nullptr;
             ent && ent->Model())
        out = ent->Model()->Mat.pos;
}

} // namespace

namespace zNPCGenericSwarmNS {
xBase* defaultDecalGenerator = nullptr;
xBase* defaultSplatSound = nullptr;
} // namespace zNPCGenericSwarmNS

const zNPCHitReactionTable zNPCGenericSwarm::sGenericSwarmCombatReactionTable[2] = {
    {Sext::eHitSource::eHitSourceDEATHPLANE, eNPCHitReaction_InstaDeath},
    {Sext::eHitSource::eHitSourceEVENT_KILL, eNPCHitReaction_InstaDeath},
};

const zNPCEntityParams zNPCGenericSwarm::sEntParams = {nullptr, nullptr, nullptr, nullptr, 28, 24};

zNPCCombatParams zNPCGenericSwarm::sCombatParams;

zNPCGenericSwarm* zNPCGenericSwarmOf(zNPCBase* npc)
{
    return npc && npc->typeID == zNPCGenericSwarm::kType ? dynamic_cast<zNPCGenericSwarm*>(npc) : nullptr;
}

void zNPCGenericSwarm::Type::InitTypeParameters()
{
    hasEntity = false;
    logicCreator = &Memory::Creator<Memory::eFactoryMemType_NPCLogic, zNPCBTManager, zNPCLogic>::Get();
    steeringCreator =
        &Memory::Creator<Memory::eFactoryMemType_NPCSteering, zNPCSwarmSteering, zNPCSteering>::Get();
    sCombatParams.hitReactionTable = sGenericSwarmCombatReactionTable;
    sCombatParams.hitReactionTableCount = 2;
}

zNPCGenericSwarm::~zNPCGenericSwarm()
{
    for (int i = 0; i < kMaxMembers; ++i)
    {
        if (zNPCFX* fx = entFXs[i])
        {
            if (fx->owner)
                fx->Detached(nullptr);
            fx->~zNPCFX();
            Memory::FreeGlobalHeap(fx, Memory::GlobalHeap);
        }
        if (zNPCEntity* body = entities[i])
        {
            if (body->owner)
                body->Detached(nullptr);
            body->Deactivate(); // made on the global heap
        }
        entFXs[i] = nullptr;
        entities[i] = nullptr;
    }
    if (loaded)
        zNPCManager::Free(npcTemplate);
}

const Sext::GenericSwarm* zNPCGenericSwarm::SwarmAsset() const
{
    return static_cast<const Sext::GenericSwarm*>(npcAsset);
}

xVec3 zNPCGenericSwarm::AssetPos() const
{
    const auto& pos = npcAsset->EntAsset.Pos;
    return {pos.x.get(), pos.y.get(), pos.z.get()};
}

zNPCEntity* zNPCGenericSwarm::GetChild(int index)
{
    return index >= 0 && index < numberOfSwarmers ? entities[index] : nullptr;
}

int zNPCGenericSwarm::GetNPCLODPositions(xVec3* positions)
{
    positions[0] = AssetPos();
    return 1;
}

zWallNet* zNPCGenericSwarm::FindWallNet() const
{
    const uint64_t id = npcAsset ? npcAsset->WallNet.Get() : 0;
    return id ? xBaseCast<zWallNet>(zSceneFindObject(id)) : nullptr;
}

bool zNPCGenericSwarm::CheckSceneSetupValidity()
{
    if (!CheckWallNetValidity(true))
        return false;
    wallNet = FindWallNet();
    if (!wallNet)
        return false;
    return characterAsset && CheckIfModelHasCollisionModel(&characterAsset->ModelInstance);
}

void zNPCGenericSwarm::SceneSetup()
{
    if (!wallNet)
        wallNet = FindWallNet();
    zNPCGenericMakeClient(*this);
    zNPCGenericSwarmNS::defaultDecalGenerator = zSceneFindObject("QvBugSplatDecalRef");
    zNPCGenericSwarmNS::defaultSplatSound = zSceneFindObject("QvBugSplatSoundRef");
}

void zNPCGenericSwarm::Initialize(const zNPCStatus*)
{
    npcTemplate = zNPCGenericMakeTemplate(*this, nullptr, 0);
    const int asked = SwarmAsset()->MemberNumber.get();
    if (asked > kMaxMembers)
        OSReport("zNPCGenericSwarm: swarm 0x%016llX asks for %d members; it has %d\n",
                 static_cast<unsigned long long>(id), asked, kMaxMembers);
    numberOfSwarmers = std::clamp(asked, 0, kMaxMembers);
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        memberStatus[i] = 0;
        if (!entities[i])
            entities[i] = StaticNew<zNPCEntity>(handle);
        if (!entFXs[i])
            entFXs[i] = StaticNew<zNPCFX>();
        zNPCEntity* body = entities[i];
        if (!body || !entFXs[i])
        {
            // Reported by the heap: the swarm keeps the members it could make.
            numberOfSwarmers = i;
            break;
        }
        body->SetParameters(&sEntParams);
        body->typeID = zNPCEntity::kType;
        body->eventFunc = EventWrapper;
        body->owner = this;
        body->Attached(nullptr);
        body->Disable();
        entFXs[i]->owner = this;
        entFXs[i]->customEnt = body;
        entFXs[i]->Attached(nullptr);
        // Members are drawn by the swarm's Render.
        if (World::xOGModel* model = body->Model())
            model->UpdaterSwitch(&World::g_modelUpdateNone, body);
    }
    numberOfKilledMembers = 0;
    killedMembers = 0;
    averagePos = {};
}

bool zNPCGenericSwarm::Activate(const zNPCStatus*)
{
    if (const Sext::NPCTemplate* asset = npcTemplate ? npcTemplate->templateAsset : nullptr)
    {
        flying = (asset->flags.get() & kSwarmTemplateFlying) != 0;
        collectible = (asset->flags.get() & kSwarmTemplateCollectible) != 0;
    }
    ObjectPosition(zSceneFindObject(SwarmAsset()->HidePoint.Get()), hidePoint);
    memberSpawnTimeAcc = 0.0f;
    avgMemberSpawnPeriod = SwarmAsset()->SpawnPeriod.get();
    nextMemberSpawnPeriod = zRandDist_Gamma(kSpawnShape, avgMemberSpawnPeriod, kSpawnSpread);
    remainingSpawns = numberOfSwarmers;
    numberOfKilledMembers = 0;
    killedMembers = 0;
    return true;
}

void zNPCGenericSwarm::DeactivateNPC(zNPCStatus*)
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (entities[i])
            entities[i]->Disable();
        memberStatus[i] = 0;
        if (entFXs[i])
            entFXs[i]->StopAllFX();
    }
}

void zNPCGenericSwarm::Uninitialize(zNPCStatus*)
{
    zNPCGenericEndClientAndTemplate(*this);
    for (int i = 0; i < kMaxMembers; ++i)
    {
        if (entFXs[i] && entFXs[i]->owner)
        {
            entFXs[i]->Detached(nullptr);
            entFXs[i]->owner = nullptr;
        }
        if (entities[i] && entities[i]->owner)
        {
            entities[i]->Detached(nullptr);
            entities[i]->owner = nullptr;
        }
    }
}

void zNPCGenericSwarm::Render()
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (memberStatus[i] > 0 && entities[i])
            entities[i]->RenderModelInstance();
    }
}

void zNPCGenericSwarm::Update(float dt)
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (memberStatus[i] > 0)
            entities[i]->PreUpdate(dt);
    }
    PreUpdateAllComponents(dt);
    UpdateSpawns(dt);
    if (npcLogic)
        npcLogic->Update(dt);
    UpdateContextButtons();
    PostUpdateAllComponents(dt);
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (memberStatus[i] > 0)
        {
            entities[i]->PostUpdate(dt);
            if (entFXs[i])
                entFXs[i]->PostUpdate(dt);
        }
    }
    Render();

    xVec3 sum{};
    int alive = 0;
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        const World::xOGModel* model = memberStatus[i] > 0 ? entities[i]->Model() : nullptr;
        if (!model)
            continue;
        sum += model->Mat.pos;
        ++alive;
    }
    averagePos = alive ? sum * (1.0f / static_cast<float>(alive)) : AssetPos();
}

void zNPCGenericSwarm::Paused()
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (entFXs[i])
            entFXs[i]->Paused();
    }
}

void zNPCGenericSwarm::Resumed()
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (entFXs[i])
            entFXs[i]->Resumed();
    }
}

void zNPCGenericSwarm::UpdateSpawns(float dt)
{
    if (remainingSpawns <= 0)
        return;
    memberSpawnTimeAcc += dt;
    while (memberSpawnTimeAcc - nextMemberSpawnPeriod >= 0.0f && remainingSpawns > 0)
    {
        SpawnNewMember();
        memberSpawnTimeAcc -= nextMemberSpawnPeriod;
        --remainingSpawns;
        nextMemberSpawnPeriod = zRandDist_Gamma(kSpawnShape, avgMemberSpawnPeriod, kSpawnSpread);
    }
}

bool zNPCGenericSwarm::SpawnNewMember()
{
    const int slot = GetNextDeadChildNum();
    if (slot < 0)
        return false;
    const xVec3 centre = AssetPos();
    xMat4x3 placed = g_I3;
    switch (npcAsset->SpawnType.get())
    {
    case Sext::NPCAsset::eSpawnType::SpawnSwarmCopy:
    {
        const int from = GetRandomAliveChildNum();
        const World::xOGModel* model = from >= 0 ? entities[from]->Model() : nullptr;
        placed = model ? model->Mat : YawMat(centre, Uniform(0.0f, kSwarmTwoPi));
        break;
    }
    case Sext::NPCAsset::eSpawnType::SpawnSwarmEmit:
    {
        xVec3 axis{0.0f, 0.0f, 1.0f};
        float spread = kSwarmTwoPi;
        const uint64_t to = npcAsset->SpawnSwarmEmit.ToMP.Get();
        if (const auto* point = to ? xBaseCast<xMovePoint>(zSceneFindObject(to)) : nullptr; point && point->pos)
        {
            xVec3 flat{point->pos->x - centre.x, 0.0f, point->pos->z - centre.z};
            if (xVec3NormalizeSafe(&flat) > 0.0f)
            {
                axis = flat;
                spread = kEmitSpread;
            }
        }
        const float yaw = Uniform(-spread * 0.5f, spread * 0.5f);
        // The axis turned by the yaw about +Y.
        const float c = std::cos(yaw);
        const float s = std::sin(yaw);
        xVec3 dir{axis.x * c + axis.z * s, 0.0f, axis.z * c - axis.x * s};
        if (xVec3NormalizeSafe(&dir) == 0.0f)
            dir = {1.0f, 0.0f, 0.0f};
        placed = YawMat(centre, std::atan2(dir.x, dir.z));
        break;
    }
    default:
        CreateRandomPopSpawnMat(centre, npcAsset->SpawnSwarmPop.SpawnRadius.get(), placed, wallNet);
        break;
    }
    zNPCEntity* body = entities[slot];
    body->Teleport(placed);
    if (entFXs[slot])
        entFXs[slot]->RunFX(kFXLoop);
    memberStatus[slot] = 1;
    body->Enable();
    return true;
}

void zNPCGenericSwarm::CreateRandomPopSpawnMat(const xVec3& centre, float radius, xMat4x3& out,
                                               const zWallNet* net) const
{
    xVec3 at = centre;
    for (int tries = 0; tries < kPopTries; ++tries)
    {
        xVec3 dir{Uniform(-1.0f, 1.0f), flying ? Uniform(-1.0f, 1.0f) : 0.0f, Uniform(-1.0f, 1.0f)};
        if (xVec3NormalizeSafe(&dir) == 0.0f)
            dir = {1.0f, 0.0f, 0.0f};
        // The reach itself is drawn: points crowd towards the centre.
        const float reach = Uniform(0.0f, xrand_GenRandFloat() * radius);
        const xVec3 candidate = centre + dir * reach;
        if (net && net->IsInsideWallNetXZ(candidate))
        {
            at = candidate;
            break;
        }
    }
    out = YawMat(at, Uniform(0.0f, kSwarmTwoPi));
}

uint32_t zNPCGenericSwarm::MemberKilledEvent(int index)
{
    return index <= 8 ? kMemberKilledFirst + static_cast<uint32_t>(index)
                      : kMemberKilledNinth + static_cast<uint32_t>(index - 9);
}

void zNPCGenericSwarm::KillMember(int index, xBase* killer, bool)
{
    if (index < 0 || index >= numberOfSwarmers)
        return;
    memberStatus[index] = 0;
    entities[index]->Disable();
    if (entFXs[index])
    {
        entFXs[index]->StopFX(kFXLoop);
        entFXs[index]->RunFX(kFXSquish);
    }
    zEntEvent(nullptr, 0, this, kEventMemberKilled, nullptr, 0, FE_YES);
    for (int player = 0; killer && player < kSwarmPlayers; ++player)
    {
        if (zPlayers().Player(player) != killer)
            continue;
        be<uint16_t> member;
        member = static_cast<uint16_t>(index);
        zEntEvent(nullptr, 0, this, MemberKilledEvent(player), reinterpret_cast<Sext::EventAny*>(&member),
                  sizeof member, FE_YES);
        break;
    }
}

void zNPCGenericSwarm::NPCGetsDamage(const zNPCGetsDamageInfo& info)
{
    if (info.hitReaction != eNPCHitReaction_InstaDeath)
        return;
    const int index = FindChildNumFromBase(info.npcEntity);
    if (index >= 0)
        KillMember(index, nullptr, false);
}

bool zNPCGenericSwarm::SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data)
{
    if (event == kEventSpawnMember)
    {
        SpawnNewMember();
        return true;
    }
    if (event == kEventKillMember)
    {
        int index = FindChildNumFromBase(to);
        if (index < 0)
            index = GetRandomAliveChildNum();
        else
        {
            // Sent to a member: that member, by its sender.
            KillMember(index, from, false);
            return true;
        }
        if (index >= 0)
            KillMember(index, from, false);
        return true;
    }
    for (int player = 0; player < kMemberKilledPlayers; ++player)
    {
        if (event != MemberKilledEvent(player))
            continue;
        uint16_t member = 0;
        zEntEventParam(data, 0, member);
        // An index beyond the swarm's members names none.
        if (member < numberOfSwarmers && !(killedMembers & (1u << member)))
        {
            killedMembers |= 1u << member;
            ++numberOfKilledMembers;
        }
        break;
    }
    return zNPCBase::SystemEvent(from, to, event, data);
}

void zNPCGenericSwarm::UpdateContextButtons()
{
    zContextOffers& offers = zPlayerContextOffers();
    for (int player = 0; player < kSwarmPlayers; ++player)
    {
        if (!zPlayers().Player(player))
            continue;
        xVec3 at{};
        if (!zPlayers().ModelPosition(player, at))
            continue;
        const int name = zPlayers().PlayerName(player);
        if (zPlayers().IsAI(player))
        {
            xMat4x3 m{};
            if (name == kPlayerOdrow && zPlayers().ModelMatrix(player, m) &&
                IsWithinCone(at, m.at, kAIOfferMinCos, kAIOfferDist2))
                offers.OfferPresence(player, kOfferSquash, this);
            continue;
        }
        if (!IsWithinDistance(at, kHumanOfferDist))
            continue;
        if (name == kPlayerOdrow)
            offers.OfferActivity(player, kOfferSquash, this);
        else if (name == kPlayerWimbly)
            offers.OfferActivity(player, kOfferWimblySquash, this);
    }
}

bool zNPCGenericSwarm::IsWithinCone(const xVec3& pos, const xVec3& dir, float minCos, float maxDist2) const
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        const World::xOGModel* model = memberStatus[i] > 0 ? entities[i]->Model() : nullptr;
        if (!model)
            continue;
        xVec3 d = model->Mat.pos - pos;
        if (d.length2() > maxDist2)
            continue;
        xVec3NormalizeSafe(&d);
        if (d.dot(dir) >= minCos)
            return true;
    }
    return false;
}

bool zNPCGenericSwarm::IsWithinDistance(const xVec3& pos, float dist) const
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        const World::xOGModel* model = memberStatus[i] > 0 ? entities[i]->Model() : nullptr;
        if (model && (model->Mat.pos - pos).length2() <= dist * dist)
            return true;
    }
    return false;
}

int zNPCGenericSwarm::FindChildNumFromBase(const xBase* base) const
{
    for (int i = 0; base && i < numberOfSwarmers; ++i)
    {
        if (static_cast<const xBase*>(entities[i]) == base)
            return i;
    }
    return -1;
}

int zNPCGenericSwarm::GetTotalAliveChildNum() const
{
    return static_cast<int>(std::count_if(memberStatus, memberStatus + numberOfSwarmers, [](int s) { return s > 0; }));
}

int zNPCGenericSwarm::GetNextDeadChildNum() const
{
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (memberStatus[i] <= 0)
            return i;
    }
    return -1;
}

int zNPCGenericSwarm::GetRandomAliveChildNum() const
{
    const int alive = GetTotalAliveChildNum();
    if (alive == 0)
        return -1;
    int pick = std::min(static_cast<int>(xrand_GenRandFloat() * static_cast<float>(alive)), alive - 1);
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        if (memberStatus[i] > 0 && pick-- == 0)
            return i;
    }
    return -1;
}

void zNPCGenericSwarm::DumpState(System::JsonWriter& json) const
{
    json.Key("members");
    json.BeginArray();
    for (int i = 0; i < numberOfSwarmers; ++i)
    {
        json.BeginObject();
        json.Key("status");
        json.Int(memberStatus[i]);
        json.Key("pos");
        json.BeginArray();
        const World::xOGModel* model = entities[i] ? entities[i]->Model() : nullptr;
        const xVec3 at = model ? model->Mat.pos : xVec3{};
        for (float c : {at.x, at.y, at.z})
            json.Float(c);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.Key("remainingSpawns");
    json.Int(remainingSpawns);
    json.Key("nextSpawnPeriod");
    json.Float(nextMemberSpawnPeriod);
    json.Key("killedMembers");
    json.Hex(killedMembers);
}
