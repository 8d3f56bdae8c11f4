// The NPC behaviour client and the NPC blackboard keys.
#include "Game/NPC/zNPCBTClient.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCBase.h"
#include "Platform/OS/OS.h"

// Gives each NPC blackboard key its hash, turns a key back into its name, and builds the client
// that ties a behaviour tree to one NPC. Create allocates the client and its two builders, links
// all three with the NPC and runs SetupClient last, when those links exist. RegisterVariables
// fills the blackboard with typed start values that the NPC leaves later read and write by key.
// The position and owner queries work from the `owner` that Create stores.
class xMovePoint;
class zPlayer;

// The header declares these keys extern, and that gives the const definitions external linkage;
// without the include each would be private to this file. xStrHash also works at compile time, so
// the keys have their values before any dynamic initialiser runs.
const uint32_t NPC_VAR_CURRENT_DESTINATION = xStrHash("NPC_VAR_CURRENT_DESTINATION");
const uint32_t NPC_VAR_LOCKED_PLAYER = xStrHash("NPC_VAR_LOCKED_PLAYER");
const uint32_t NPC_VAR_SPECIAL_ABILITY_PLAYER = xStrHash("NPC_VAR_SPECIAL_ABILITY_PLAYER");
const uint32_t NPC_VAR_MELEE_PLAYER = xStrHash("NPC_VAR_MELEE_PLAYER");
const uint32_t NPC_VAR_TARGET_MP = xStrHash("NPC_VAR_TARGET_MP");
const uint32_t NPC_VAR_BADGE_POS = xStrHash("NPC_VAR_BADGE_POS");
const uint32_t NPC_VAR_TRAP_POS = xStrHash("NPC_VAR_TRAP_POS");
const uint32_t NPC_VAR_TRAP_TYPE = xStrHash("NPC_VAR_TRAP_TYPE");
const uint32_t NPC_VAR_FLEE_POS = xStrHash("NPC_VAR_FLEE_POS");
const uint32_t NPC_VAR_FLEE_DIR = xStrHash("NPC_VAR_FLEE_DIR");
const uint32_t NPC_VAR_CURRENT_PLAYER = xStrHash("NPC_VAR_CURRENT_PLAYER");
const uint32_t NPC_VAR_HIT_EVENT_RECEIVED = xStrHash("NPC_VAR_HIT_EVENT_RECEIVED");
const uint32_t NPC_VAR_TRAP_ENTER_EVENT_RECEIVED = xStrHash("NPC_VAR_TRAP_ENTER_EVENT_RECEIVED");
const uint32_t NPC_VAR_TRAP_EXIT_EVENT_RECEIVED = xStrHash("NPC_VAR_TRAP_EXIT_EVENT_RECEIVED");
const uint32_t NPC_VAR_CURRENT_PROJECTILE_ID = xStrHash("NPC_VAR_CURRENT_PROJECTILE_ID");
const uint32_t NPC_VAR_NEXT_TARGET_MP = xStrHash("NPC_VAR_NEXT_TARGET_MP");
const uint32_t NPC_VAR_PATH_SHIFT_PERCENT = xStrHash("NPC_VAR_PATH_SHIFT_PERCENT");
const uint32_t NPC_VAR_NEED_COMBAT_CLEANUP = xStrHash("NPC_VAR_NEED_COMBAT_CLEANUP");
const uint32_t NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP = xStrHash("NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP");
const uint32_t NPC_VAR_HIT_COUNT = xStrHash("NPC_VAR_HIT_COUNT");
const uint32_t NPC_VAR_ROTATE_TO_FACE_POS = xStrHash("NPC_VAR_ROTATE_TO_FACE_POS");
const uint32_t NPC_VAR_SHAKE_COLLECTIBLES_1 = xStrHash("NPC_VAR_SHAKE_COLLECTIBLES_1");
const uint32_t NPC_VAR_SHAKE_COLLECTIBLES_2 = xStrHash("NPC_VAR_SHAKE_COLLECTIBLES_2");
const uint32_t NPC_VAR_TURRET_VARIANT_ROF_ENABLED = xStrHash("NPC_VAR_TURRET_VARIANT_ROF_ENABLED");
const uint32_t NPC_VAR_TURRET_SHOOT_CYCLE_COUNT = xStrHash("NPC_VAR_TURRET_SHOOT_CYCLE_COUNT");
const uint32_t NPC_VAR_TURRET_SHOOT_CYCLE_DELAY = xStrHash("NPC_VAR_TURRET_SHOOT_CYCLE_DELAY");
const uint32_t NPC_VAR_TURRET_SHOOT_DELAY = xStrHash("NPC_VAR_TURRET_SHOOT_DELAY");
const uint32_t NPC_VAR_CURRENT_FLOATING_OBJECT = xStrHash("NPC_VAR_CURRENT_FLOATING_OBJECT");

// Hashes the known names one after another until one gives `key`, so a miss costs a hash of every
// name. The result points at a string literal: it stays valid for the whole run and must not be
// freed.
const char* zNPCBTVariableName(uint32_t key)
{
    // This list is separate from the key definitions above. A key added there but not here still
    // works on the blackboard, but its name comes back null.
    static const char* const kNames[] = {
        "NPC_VAR_CURRENT_DESTINATION", "NPC_VAR_LOCKED_PLAYER", "NPC_VAR_SPECIAL_ABILITY_PLAYER",
        "NPC_VAR_MELEE_PLAYER", "NPC_VAR_TARGET_MP", "NPC_VAR_BADGE_POS", "NPC_VAR_TRAP_POS", "NPC_VAR_TRAP_TYPE",
        "NPC_VAR_FLEE_POS", "NPC_VAR_FLEE_DIR", "NPC_VAR_CURRENT_PLAYER", "NPC_VAR_HIT_EVENT_RECEIVED",
        "NPC_VAR_TRAP_ENTER_EVENT_RECEIVED", "NPC_VAR_TRAP_EXIT_EVENT_RECEIVED", "NPC_VAR_CURRENT_PROJECTILE_ID",
        "NPC_VAR_NEXT_TARGET_MP", "NPC_VAR_PATH_SHIFT_PERCENT", "NPC_VAR_NEED_COMBAT_CLEANUP",
        "NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP", "NPC_VAR_HIT_COUNT", "NPC_VAR_ROTATE_TO_FACE_POS",
        "NPC_VAR_SHAKE_COLLECTIBLES_1", "NPC_VAR_SHAKE_COLLECTIBLES_2", "NPC_VAR_TURRET_VARIANT_ROF_ENABLED",
        "NPC_VAR_TURRET_SHOOT_CYCLE_COUNT", "NPC_VAR_TURRET_SHOOT_CYCLE_DELAY", "NPC_VAR_TURRET_SHOOT_DELAY",
        "NPC_VAR_CURRENT_FLOATING_OBJECT"};
    for (const char* name : kNames)
    {
        if (xStrHash(name) == key)
            return name;
    }
    return nullptr;
}

// The type of each start value matters as much as the value, because the leaves name a type when
// they read, such as Read<zPlayer*> or Read<int>. Keep 0 for integers and 0.0f for floats.
void zNPCBTClient::RegisterVariables()
{
    const xVec3 origin{};
    // The typed null constants carry the pointer type into Register; a bare nullptr would lose it
    // and leave players and move points alike.
    zPlayer* const noPlayer = nullptr;
    xMovePoint* const noPoint = nullptr;
    blackboard.Register(NPC_VAR_CURRENT_DESTINATION, origin, false);
    blackboard.Register(NPC_VAR_LOCKED_PLAYER, noPlayer, false);
    blackboard.Register(NPC_VAR_SPECIAL_ABILITY_PLAYER, noPlayer, false);
    blackboard.Register(NPC_VAR_MELEE_PLAYER, noPlayer, false);
    blackboard.Register(NPC_VAR_TARGET_MP, noPoint, false);
    blackboard.Register(NPC_VAR_BADGE_POS, origin, false);
    blackboard.Register(NPC_VAR_TRAP_POS, origin, false);
    // Starts at -1, so a variable nobody has written differs from one holding trap type 0.
    blackboard.Register(NPC_VAR_TRAP_TYPE, -1, false);
    blackboard.Register(NPC_VAR_FLEE_POS, origin, false);
    blackboard.Register(NPC_VAR_FLEE_DIR, origin, false);
    blackboard.Register(NPC_VAR_CURRENT_PLAYER, noPlayer, false);
    blackboard.Register(NPC_VAR_HIT_EVENT_RECEIVED, 0, false);
    blackboard.Register(NPC_VAR_TRAP_ENTER_EVENT_RECEIVED, 0, false);
    blackboard.Register(NPC_VAR_TRAP_EXIT_EVENT_RECEIVED, 0, false);
    blackboard.Register(NPC_VAR_CURRENT_PROJECTILE_ID, 0, false);
    blackboard.Register(NPC_VAR_NEXT_TARGET_MP, noPoint, false);
    blackboard.Register(NPC_VAR_PATH_SHIFT_PERCENT, 0.0f, false);
    blackboard.Register(NPC_VAR_NEED_COMBAT_CLEANUP, 0, false);
    blackboard.Register(NPC_VAR_NEED_COMBAT_TARGETING_CLEANUP, 0, false);
    // An int, as zNPCBTHitAction::End expects: it reads this count and writes back one more.
    blackboard.Register(NPC_VAR_HIT_COUNT, 0, false);
    blackboard.Register(NPC_VAR_ROTATE_TO_FACE_POS, origin, false);
    blackboard.Register(NPC_VAR_SHAKE_COLLECTIBLES_1, 0, false);
    blackboard.Register(NPC_VAR_SHAKE_COLLECTIBLES_2, 0, false);
    blackboard.Register(NPC_VAR_TURRET_VARIANT_ROF_ENABLED, 0, false);
    blackboard.Register(NPC_VAR_TURRET_SHOOT_CYCLE_COUNT, 0, false);
    blackboard.Register(NPC_VAR_TURRET_SHOOT_CYCLE_DELAY, 0.0f, false);
    blackboard.Register(NPC_VAR_TURRET_SHOOT_DELAY, 0.0f, false);
}

// The conversion to xBase* needs the full zNPCBase definition, which the header only forward
// declares. The result is null until Create has set the owner.
xBase* zNPCBTClient::GetOwner() const
{
    return owner;
}

// Stays squared to spare a square root, so compare it with a squared radius. With the owner at
// (1,0,0) and a position of (4,4,0) it gives 9 + 16 = 25, for a distance of 5.
float zNPCBTClient::CalcDistanceSquareFromPos(const xVec3& position) const
{
    if (!owner)
        return 0.0f;
    xVec3 at{};
    owner->GetPosition(at);
    return (position - at).length2();
}

// `npc` must not be null: the failure report reads its id.
zNPCBTClient* zNPCBTClient::Create(zNPCBase* npc, uint64_t setID)
{
    auto* client = Memory::NewArray<zNPCBTClient>(xMemStatic, eMemMgrTag_Enemy, 1);
    auto* actions = Memory::NewArray<zNPCBTActionBuilder>(xMemStatic, eMemMgrTag_Enemy, 1);
    auto* conditions = Memory::NewArray<zNPCBTConditionBuilder>(xMemStatic, eMemMgrTag_Enemy, 1);
    // The three are tested together, before any link is made, so a client lacking a builder is
    // never handed out.
    if (!client || !actions || !conditions)
    {
        OSReport("zNPCBTClient: no memory for the behaviour client of NPC 0x%016llX\n",
                 static_cast<unsigned long long>(npc->id));
        return nullptr;
    }
    // Both directions are linked here: the client knows its builders, and each builder knows the
    // client and the NPC. This comes before SetupClient so that nothing it reaches through the
    // client finds a null owner or builder.
    client->owner = npc;
    actions->client = client;
    actions->npcBase = npc;
    conditions->client = client;
    conditions->npcBase = npc;
    client->actionBuilder = actions;
    client->conditionBuilder = conditions;
    client->SetupClient(setID);
    return client;
}
