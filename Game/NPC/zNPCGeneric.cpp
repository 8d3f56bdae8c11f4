// Generic NPCs: their types, registry rows, template and behaviour, head
// tracking, jaw flapping, lean and events.
#include "Game/NPC/zNPCGeneric.h"

#include "Core/x/xAnim.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/CachedCast.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTManager.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCExtraModel.h"
#include "Game/NPC/zNPCFX.h"
#include "Game/NPC/zNPCGroup.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/BehaviorTree.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cstddef>

namespace {

// Runs two families of scripted NPC that share a template, a behaviour client and a head tracker.
// Initialize makes the template from the NPC's record, SceneSetup builds the behaviour client from
// that template, Activate loads combat settings and bone ranges from it, and Uninitialize ends the
// client and frees the template. Each Update runs the logic between the components' pre- and
// post-updates, then feeds the head tracker. The bone changes themselves are applied in
// AfterAnimMatrices, once the animation has produced its joint matrices. Events only change the
// focus, jaw or blackboard state that those later steps read.
constexpr uint32_t kTemplateType = 237; // "NPCTemplate"

// The ids are computed from the event names at compile time, which lets SystemEvent use them as
// case labels. Two names that gave the same id within one switch would fail to compile.
constexpr uint32_t kEventNPCLookAt = Util::EventId("NPC Look At");
constexpr uint32_t kEventNPCLookEnd = Util::EventId("NPC Look End");
constexpr uint32_t kEventNPCWriteToBlackboard = Util::EventId("NPC Write To Blackboard");
constexpr uint32_t kEventJawboneAnimateOn = Util::EventId("NPC Jawbone Animate On");
constexpr uint32_t kEventJawboneAnimateOff = Util::EventId("NPC Jawbone Animate Off");

// Lean spring: response and speed limit.
constexpr float kLeanResponse = 5.0f;
constexpr float kLeanVelocityLimit = 10.0f;
// Radians in a degree: a jaw limit of 30 in an event becomes about 0.524.
constexpr float kDegToRad = 0.017453292f;

// Template flag bits.
constexpr uint32_t kTemplateFlagFlying = 0x1;
// Tested as a mask against the template's flags, so the two bits are independent: flags of 0x5
// make an NPC both flying and collectible, 0x4 collectible only.
constexpr uint32_t kTemplateFlagCollectible = 0x4;

// Instantiated once for each class, which gives every registry row a plain function of the same
// signature that makes its own kind of NPC.
template <class G>
zNPCBase* AllocateGeneric(World::EntityHandleBase* handle)
{
    return xBaseNew<G>(handle); // zero-filled; reported by the heap when short
}

// The type objects are defined above the rows that name them, because objects in one source file
// are initialised in the order of their definitions. Keep that order when adding a type.
zNPCGeneric::Type s_genericType;
// The same Type class as the plain generic, so both get the same component creators and the same
// animation states, but a separate object, so each row has its own type data.
zNPCGeneric::Type s_qxGenericType;
zNPCQVGeneric::Type s_qvGenericType;
const zNPCTypeRegistration s_genericRows[] = {
    {s_genericType, eNPCType_NPCGeneric, NPC_TYPE_GENERIC, "NPCGeneric", &AllocateGeneric<zNPCGeneric>,
     zNPCGeneric::kType},
    {s_qxGenericType, eNPCType_QXGeneric, NPC_TYPE_QX_GENERIC, "QXGeneric", &AllocateGeneric<zNPCQXGeneric>,
     zNPCQXGeneric::kType},
    {s_qvGenericType, eNPCType_QVGeneric, NPC_TYPE_QV_GENERIC, "QVGeneric", &AllocateGeneric<zNPCQVGeneric>,
     zNPCQVGeneric::kType},
};

// A state of an NPC set: speed 1, no transitions of its own.
struct StateRow
{
    const char* name;
    uint32_t flags;
    uint32_t userFlags;
};

constexpr uint32_t L = 0x10;       // loops
constexpr uint32_t U = 0x4000000; // user flag of the states that strike or charge

// Adds the rows in table order. Flags and user flags go to the table as separate arguments, so a
// state such as CHARGE passes 0x10 in one and 0x4000000 in the other.
void AddStates(xAnimTable* table, const StateRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        xAnimTableNewState(table, rows[i].name, rows[i].flags, rows[i].userFlags, 1.0f, nullptr, nullptr, 0.0f,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

constexpr StateRow kGenericStates[] = {
    {"IDLE", L, 0},           {"FACE", L, 0},           {"MOSEY", L, 0},          {"WALK", L, 0},
    {"JOG", L, 0},            {"RUN", L, 0},            {"SPRINT", L, 0},         {"CHARGE", L, U},
    {"AWARE", L, 0},          {"JUMP", L, 0},           {"JUMP_START", 0, 0},     {"JUMP_END", 0, 0},
    {"ORBIT_LEFT", L, 0},     {"ORBIT_RIGHT", L, 0},    {"HIT", 0, 0},            {"HIT_SPIN", 0, 0},
    {"HIT_HAMMER", 0, 0},     {"HIT_PUCK", 0, 0},       {"HIT_KNOCKBACK", 0, 0},  {"STUN_PREPARE", 0, 0},
    {"STUN", L, 0},           {"STUN_RECOVER", 0, 0},   {"NOTICE_PLAYER", 0, 0},  {"STRIKE_PREPARE", 0, 0},
    {"STRIKE_PREPARE2", 0, 0}, {"STRIKE", 0, U},        {"STRIKE2", 0, U},        {"STRIKE_LOOP", L, U},
    {"STRIKE_RECOVER", 0, 0}, {"STRIKE_RECOVER2", 0, 0}, {"DEFEATED", 0, 0},      {"MOVE_UP", 0, 0},
    {"MOVE_DOWN", 0, 0},      {"SHAKE", L, 0},          {"SHAKE_DROP", 0, 0},     {"SHAKE_SLAM", 0, 0},
    {"SHAKE_SLAMPREP", 0, 0}, {"SPECIAL_LOOP", L, 0},   {"SPECIAL_STOP", 0, 0},   {"SPRING_RECOVER", 0, U},
    {"SPAWN_PREPARE", 0, 0},  {"SPAWN_END", 0, 0},      {"GENERIC1", 0, 0},       {"GENERIC2", 0, 0},
};
// Adding or removing a state stops the build here until the count is changed too, so a row cannot
// be lost or doubled unnoticed. AddStates takes its count from the array itself, not from this
// number.
static_assert(std::size(kGenericStates) == 44);

// Flags differ from the other set even where names match: IDLE has no loop flag here but has one
// there, so rows should not be copied across without checking them.
constexpr StateRow kQVGenericStates[] = {
    {"IDLE", 0, 0},
    {"MOVE", L, 0},
    {"WALK", L, 0},
    {"RUN", L, 0},
    {"STALK", L, 0},
    {"STALK_SLOW", L, 0},
    {"STALK_SLOW_BARK", 0, 0},
    {"JUMP", L, 0},
    {"JUMP_START", 0, 0},
    {"JUMP_END", 0, 0},
    {"FLEE", L, 0},
    {"GLIDE", L, 0},
    {"STUN", L, 0},
    {"STUN_SCARED", 0, 0},
    {"HIT", 0, 0},
    {"FLOAT_START", 0, 0},
    {"FLOAT", 0, 0},
    {"FLOAT_FIDGET", 0, 0},
    {"ATTACK_HOP_LEFT", 0, 0},
    {"ATTACK_HOP_RIGHT", 0, 0},
    {"ATTACK_BEGIN", 0, 0},
    {"ATTACK_IDLE", L, 0},
    {"ATTACK_IDLE_ROTATE", L, 0},
    {"ATTACK_IDLE_BARK", L, 0},
    {"ATTACK_IDLE_ROTATE_BARK", L, 0},
    {"ATTACK_RUN", L, U},
    {"ATTACK", 0, U},
    {"ATTACK_END", L, 0},
    {"ATTACK_END1", 0, 0},
    {"ATTACK_END2", 0, 0},
    {"ATTACK_JUMP_START", 0, U},
    {"ATTACK_JUMP", L, U},
    {"ATTACK_JUMP_END", 0, U},
    {"ORBIT", L, 0},
    {"DEFEATED", 0, 0},
    {"BARK_BEGIN", 0, 0},
    {"BARK", 0, 0},
    {"BARK_END", 0, 0},
    {"ODROW_FIGHT_BEGIN", 0, 0},
    {"ODROW_FIGHT", L, 0},
    {"ODROW_FIGHT_END", 0, 0},
    {"ORBIT_LEFT", L, 0},
    {"ORBIT_RIGHT", L, 0},
    {"ORBIT_LEFT_TO_HARASS_ATTACK", 0, 0},
    {"ORBIT_RIGHT_TO_HARASS_ATTACK", 0, 0},
    {"HARASS_ATTACK_BEGIN", L, 0},
    {"HARASS_ATTACK", 0, 0},
    {"ORBIT_LEFT_TO_SPECIAL_ATTACK", 0, 0},
    {"ORBIT_RIGHT_TO_SPECIAL_ATTACK", 0, 0},
    {"SPECIAL_ATTACK_BEGIN", L, 0},
    {"SPECIAL_ATTACK", 0, 0},
    {"SPECIAL_ATTACK_SUCCESS", 0, 0},
    {"COUNTERED_ODROW01", 0, 0},
    {"COUNTERED_WIMBLY01", 0, 0},
    {"FAST_MOVE", L, 0},
    {"GENERIC1", 0, 0},
    {"GENERIC2", 0, 0},
    {"JUMP_ATTACK_START", 0, U},
    {"JUMP_ATTACK_AIR", L, U},
    {"JUMP_ATTACK_ATTACH", L, 0},
};
static_assert(std::size(kQVGenericStates) == 60);

// The template's record of an NPC's template; null without one.
const Sext::NPCTemplate* TemplateAssetOf(const zNPCBase& npc)
{
    return npc.npcTemplate ? npc.npcTemplate->templateAsset : nullptr;
}

// The template named by the NPC's record, made from the factory and set up
// with `reactions`; null (reported) when the record names none that is loaded
// or the factory is full.
zNPCTemplate* MakeTemplate(zNPCBase& npc, const zNPCHitReactionTable* reactions, int reactionCount)
{
    // Without an entity manager the lookup gives null and takes the same path as a missing
    // template. An id of 0 means the record names no template, and returns null without a report;
    // any other id that is not found is reported.
    World::EntityManager* manager = World::GetEntityManager();
    const uint64_t templateID = npc.npcAsset->NPCTemplate.Get();
    const auto* templateAsset =
        manager ? static_cast<const Sext::NPCTemplate*>(manager->FindAssetOfType(templateID, kTemplateType)) : nullptr;
    if (!templateAsset)
    {
        if (templateID != 0)
            OSReport("zNPCGeneric: NPC 0x%016llX names 0x%016llX as its template, which is no loaded NPC template; "
                     "it has no template and no behaviour\n",
                     static_cast<unsigned long long>(npc.id), static_cast<unsigned long long>(templateID));
        return nullptr;
    }
    zNPCTemplate* made = zNPCTemplate::Create(&zNPCManager::factory);
    if (!made)
    {
        OSReport("zNPCGeneric: no room in the NPC factory for the template of NPC 0x%016llX\n",
                 static_cast<unsigned long long>(npc.id));
        return nullptr;
    }
    made->Setup(templateAsset, &npc);
    // Only the pointer is stored, so the table must outlive the template; the callers in this file
    // pass static arrays. The count must match the table's rows, since nothing here checks it.
    made->combatParams.hitReactionTable = reactions;
    made->combatParams.hitReactionTableCount = reactionCount;
    return made;
}

// The behaviour client of the template's behaviour set, when it names one.
void MakeClient(zNPCBase& npc)
{
    const Sext::NPCTemplate* asset = TemplateAssetOf(npc);
    // An NPC that already has a client keeps it, so a repeated call makes no second one. The
    // template has to exist by now: without one there is no behaviour set to read and the NPC
    // stays without a client.
    if (npc.btClient || !asset)
        return;
    if (const uint64_t setID = asset->BehaviorSet.Get())
        npc.btClient = zNPCBTClient::Create(&npc, setID);
}

// The client exits first, while the template still exists, and only then is the template freed.
// Both pointers are cleared, so a later destructor does not free the same template again and later
// calls see an NPC without either. The body's link to the template record is cleared as well.
void EndClientAndTemplate(zNPCBase& npc)
{
    if (npc.btClient)
    {
        npc.btClient->Exit();
        npc.btClient = nullptr; // its memory goes with the scene
    }
    zNPCManager::Free(npc.npcTemplate);
    npc.npcTemplate = nullptr;
    if (npc.npcEntity)
        npc.npcEntity->npcTemplateAsset = nullptr;
}

// The model's bone count; 0 without a model.
int BoneCount(const zNPCBase& npc)
{
    const World::xOGModel* model = npc.npcEntity ? npc.npcEntity->Model() : nullptr;
    return model ? xModelGetBoneCount(model) : 0;
}

bool BoneInModel(int bone, int count)
{
    // Valid indices run from 0 to count - 1: with 40 bones, 39 passes while 40 and -1 fail. A
    // count of 0, which BoneCount gives for an NPC without a model, rejects every index.
    return bone >= 0 && bone < count;
}

// Steps 2 and 3 of activation: the template's combat parameters and flags,
// and head tracking set up anew. The tracker runs only when its three bones
// are bones of the model.
template <class N>
void ActivateCombatAndHeadTracking(N& npc)
{
    // A non-null record means the NPC has a template, because TemplateAssetOf reads it through
    // npcTemplate. That is why the branch below uses npcTemplate without a further check.
    const Sext::NPCTemplate* asset = TemplateAssetOf(npc);
    if (asset)
    {
        if (npc.npcCombat)
            npc.npcCombat->SetParameters(&npc.npcTemplate->combatParams);
        npc.flying = (asset->flags.get() & kTemplateFlagFlying) != 0;
        npc.collectible = (asset->flags.get() & kTemplateFlagCollectible) != 0;
    }
    else if (npc.npcCombat)
    {
        // Defaults that live as long as the NPC.
        static zNPCCombatParams defaults;
        defaults.SetDefaults();
        npc.npcCombat->SetParameters(&defaults);
    }

    // Off when there is no template. The focus and the tracker are cleared before the early return
    // below, so nothing from an earlier activation carries over even when tracking is now
    // disabled.
    npc.headTrackEnabled = asset && asset->EnableHeadTracking.get();
    npc.headTrackOverrideEnt = nullptr;
    npc.headTrackValidPoi = false;
    npc.headTrackBlendToLookAt = false;
    npc.headTracker = zBoneTracker{};
    npc.headTracker.Reset();
    if (!npc.headTrackEnabled)
        return;
    const int bones = BoneCount(npc);
    const int first = asset->FirstHeadBone.get();
    const int last = asset->LastHeadBone.get();
    const int facing = asset->FacingDirBone.get();
    // All three bones must be in the model and the range must not run backwards; first equal to
    // last is a range of one bone. An NPC without a model has 0 bones and fails here, so past this
    // test npcEntity and its model are known to exist.
    if (!BoneInModel(first, bones) || !BoneInModel(last, bones) || !BoneInModel(facing, bones) || last < first)
    {
        OSReport("zNPCGeneric: NPC 0x%016llX's template names head bones %d to %d facing %d, which its model of %d "
                 "bones does not have; it tracks nothing\n",
                 static_cast<unsigned long long>(npc.id), first, last, facing, bones);
        npc.headTrackEnabled = false;
        return;
    }
    // The limits are set after the tracker is given its bones, on the tracker that was reset
    // above.
    npc.headTracker.InitBoneTracker(npc.npcEntity->Model(), first, last, facing);
    npc.headTracker.SetLimits(asset->MinPitch.get(), asset->MaxPitch.get(), asset->MinYaw.get(), asset->MaxYaw.get(),
                              asset->StopTrackDistance.get(), true);
}

// The object "NPC Look At" names: only a live object of the scene (a record
// that is no live object is never taken for an entity); a group stands for
// its first member, an NPC for its body; null for anything else.
xEnt* LookAtTarget(const Sext::EventAny* params, bool groupsAndNPCs)
{
    uint64_t uid = 0;
    // The uid is read from the start of the event's parameters. Parameters that cannot supply it
    // and a uid of 0 both give no target.
    if (!zEntEventParam(params, 0, uid) || uid == 0)
        return nullptr;
    xBase* object = zSceneFindObject(uid);
    if (!object)
        return nullptr;
    if (groupsAndNPCs)
    {
        // A group is replaced by its first member, which then goes through the NPC test below and
        // so ends up as that member's body. An empty group leaves no object and gives null.
        if (zNPCGroupBase* group = zNPCGroupBaseOf(object))
            object = group->npcsNum > 0 && group->npcs ? group->npcs[0] : nullptr;
        // This returns the body even when it is null, so an NPC without one gives no target.
        if (zNPCBase* npc = zNPCBaseOf(object))
            return npc->npcEntity;
    }
    // The flag is tested before the cast, so an object not marked as an entity is refused whatever
    // its class.
    if (!object || !(object->baseFlags & XBASE_ENTITY))
        return nullptr;
    return dynamic_cast<xEnt*>(object);
}

// The head tracker looks where the NPC was told to: the override entity's
// centre, else the point, when there is one.
template <class N>
void LookAtFocus(N& npc, const xVec3& point)
{
    // Without a valid point the tracker is given nothing this frame. The caller has already put
    // the override entity's centre into the point, so this function does not choose between them.
    if (npc.headTrackValidPoi)
        npc.headTracker.LookAtLocation(&point, npc.headTrackBlendToLookAt);
}

} // namespace

// This function and the two after it only forward to the file-local helpers, giving code outside
// this file a way to take the same template and client steps.
zNPCTemplate* zNPCGenericMakeTemplate(zNPCBase& npc, const zNPCHitReactionTable* reactions, int reactionCount)
{
    return MakeTemplate(npc, reactions, reactionCount);
}

void zNPCGenericMakeClient(zNPCBase& npc)
{
    MakeClient(npc);
}

void zNPCGenericEndClientAndTemplate(zNPCBase& npc)
{
    EndClientAndTemplate(npc);
}

const zNPCHitReactionTable zNPCGeneric::sNPCGenericHitReactionTable[2] = {
    {Sext::eHitSource::eHitSourceGENERAL, eNPCHitReaction_Unknown},
    {Sext::eHitSource::eHitSourceKNOCKBACK, eNPCHitReaction_Damage},
};

// Names the static AfterAnimMatrices as a hook of the body; Initialize hands these parameters to
// the entity. They are static and shared by every NPC of the class, so nothing belonging to one
// NPC may be put in them.
const zNPCEntityParams zNPCGeneric::sEntParams = {nullptr, &zNPCGeneric::AfterAnimMatrices, nullptr, nullptr, 28, 24};

// Chooses the class created for each component slot. Perception and effects are given here but not
// in the QV type, which has extra models instead, so shared code must allow for a component being
// absent.
void zNPCGeneric::Type::InitTypeParameters()
{
    hasEntity = true;
    logicCreator = &Memory::Creator<Memory::eFactoryMemType_NPCLogic, zNPCBTManager, zNPCLogic>::Get();
    steeringCreator = &Memory::Creator<Memory::eFactoryMemType_NPCSteering, zNPCSingleSteering, zNPCSteering>::Get();
    perceptionCreator = &Memory::Creator<Memory::eFactoryMemType_NPCPerception, zNPCPerception, zNPCPerception>::Get();
    combatCreator = &Memory::Creator<Memory::eFactoryMemType_NPCCombat, zNPCCombat, zNPCCombat>::Get();
    quickTimeCombatCreator =
        &Memory::Creator<Memory::eFactoryMemType_NPCQuickTimeCombat, zNPCQuickTimeCombat, zNPCQuickTimeCombat>::Get();
    fxCreator = &Memory::Creator<Memory::eFactoryMemType_NPCFX, zNPCFX, zNPCComponent>::Get();
}

void zNPCGeneric::Type::CreateAnimTable(xAnimTable* table)
{
    AddStates(table, kGenericStates, std::size(kGenericStates));
}

// Frees a template only for a loaded NPC. After Uninitialize the pointer is already null, so the
// template is not freed twice.
zNPCGeneric::~zNPCGeneric()
{
    if (loaded)
        zNPCManager::Free(npcTemplate);
}

const Sext::NPCGeneric* zNPCGeneric::GenericAsset() const
{
    return static_cast<const Sext::NPCGeneric*>(npcAsset);
}

void zNPCGeneric::Initialize(const zNPCStatus*)
{
    if (npcEntity)
        npcEntity->SetParameters(&sEntParams);
    // The template is made before InitLean and before the body is given its record, because both
    // read it. The 2 is the row count of the reaction table and must change with it.
    npcTemplate = MakeTemplate(*this, sNPCGenericHitReactionTable, 2);
    if (npcEntity)
        npcEntity->npcTemplateAsset = TemplateAssetOf(*this);
    InitLean();
}

void zNPCGeneric::InitLean()
{
    const Sext::NPCTemplate* asset = TemplateAssetOf(*this);
    leanSpringTension = asset ? asset->LeanSpringTension.get() : 0.0f;
    maxLean = 0.0f;
    leanSpring = xSpringyF32{};
    // A tension above 0 turns leaning on; the spring itself takes the fixed response and speed
    // limit. It also implies a template, since the tension is 0 without one, so the record can be
    // read here unchecked.
    if (leanSpringTension > 0.0f)
    {
        leanSpring.mResponse = kLeanResponse;
        leanSpring.mVelocityMax = kLeanVelocityLimit;
        maxLean = asset->LeanRange.get();
    }
}

void zNPCGeneric::UpdateLean(float dt)
{
    if (leanSpringTension <= 0.0f)
        return;
    // The spring chases the current turn rate, so the lean builds up and dies away smoothly.
    // Without steering the goal is 0 and the body returns to upright.
    leanSpring.mGoal = npcSteering ? npcSteering->GetCurTurnRate() : 0.0f;
    leanSpring.Update(dt);
    // A range of 0 leans fully towards the side of the turn.
    float lean = maxLean != 0.0f ? leanSpring.mCurrent / maxLean
                                 : (leanSpring.mCurrent > 0.0f ? 1.0f : leanSpring.mCurrent < 0.0f ? -1.0f : 0.0f);
    lean = std::clamp(lean, -1.0f, 1.0f);
    // Moves the lean from -1..1 to a blend value of 0..2, with 1 as upright. With a range of 2, a
    // spring value of 0.5 gives a lean of 0.25 and a blend of 1.25, while -3 gives -1.5, is
    // clamped to -1 and blends at 0.
    if (npcEntity)
        npcEntity->SetCurAnimLerp0(1.0f + lean);
}

void zNPCGeneric::SceneSetup()
{
    MakeClient(*this);
}

bool zNPCGeneric::Activate(const zNPCStatus*)
{
    // Every player is a perception target, in player order (the players'
    // objects are entities).
    if (npcPerception)
    {
        for (int i = 0; i < zNPCPerception::kMaxTargets; ++i)
        {
            xBase* player = zPlayers().Player(i);
            // The type is checked before the static cast, which does no checking of its own. A
            // missing player, or one of another type, sets its slot to null, so an old target does
            // not linger and indices still match player numbers.
            npcPerception->SetTarget(i, player && player->baseType == kPlayerOGType ? static_cast<xEnt*>(player)
                                                                                    : nullptr);
        }
    }
    ActivateCombatAndHeadTracking(*this);
    headTrackPrevLookAtEnt = headTrackPoiEnt = nullptr;

    const Sext::NPCTemplate* asset = TemplateAssetOf(*this);
    // Unlike head tracking, jaw flapping is on when there is no template; a template can turn it
    // off. This only permits it: the jaw starts moving when the animate-on event arrives.
    jawFlappingEnabled = !asset || asset->EnableJawFlapping.get();
    jawFlapper.Reset();
    return true;
}

void zNPCGeneric::DeactivateNPC(zNPCStatus*)
{
    const Sext::NPCGeneric* record = GenericAsset();
    // Applies only to the bomb variant, and only when it is still present but no longer alive.
    if (record && record->variantType.get() == Sext::_Types::T_QX_BombEnemy && present && !alive)
    {
        // The bomb's projectiles belong to its body; none are left in flight
        // by the time it leaves.
        numProjectiles = 0;
        Remove();
    }
}

void zNPCGeneric::Uninitialize(zNPCStatus*)
{
    EndClientAndTemplate(*this);
}

void zNPCGeneric::Render()
{
    if (npcEntity)
        static_cast<zNPCComponent*>(npcEntity)->Render();
}

void zNPCGeneric::Update(float dt)
{
    PreUpdateAllComponents(dt);
    // Logic runs before the head, jaw and lean steps, so a focus or turn rate it changes is picked
    // up in the same frame. The post-update comes last and sees the results of all of them.
    if (npcLogic)
        npcLogic->Update(dt);
    if (headTrackEnabled)
        HeadTrackingUpdate(dt);
    if (jawFlappingEnabled)
        jawFlapper.Update(dt);
    UpdateLean(dt);
    PostUpdateAllComponents(dt);
}

void zNPCGeneric::AfterAnimMatrices(zNPCBase* npc, xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion*,
                                    Math::Vector*, Math::Vector*, int bones)
{
    // The hook is static and receives the base class, so the NPC's real type is checked before its
    // members are used. Head tracking changes the joints first and the jaw works on the result.
    auto* self = Util::CachedCast<zNPCGeneric>(npc);
    if (!self)
        return;
    if (self->headTrackEnabled)
        self->headTracker.ApplyBoneModificationAfterAnimatrices(play, joints, bones);
    if (self->jawFlappingEnabled)
        self->jawFlapper.ApplyBoneModificationAfterAnimatrices(joints, bones);
}

void zNPCGeneric::HeadTrackingUpdate(float dt)
{
    headTracker.Update(dt);
    xVec3 point = headTrackPoi;
    if (headTrackOverrideEnt)
    {
        point = xEntGetCenter(headTrackOverrideEnt);
        // Storing the centre as the focus also marks the point valid, which LookAtFocus requires.
        // It is refreshed every frame, so the head follows a moving entity, and blending is turned
        // off.
        HeadTrackingSetFocusVec(&point, false);
    }
    LookAtFocus(*this, point);
}

void zNPCGeneric::HeadTrackingSetFocusVec(const xVec3* p, bool blend)
{
    // Null ends the focus by clearing only this flag; the old point and blend setting stay but are
    // not used while it is false. A point given explicitly also drops the entities remembered
    // below.
    headTrackValidPoi = p != nullptr;
    if (!p)
        return;
    headTrackPoi = *p;
    headTrackBlendToLookAt = blend;
    headTrackPrevLookAtEnt = nullptr;
    headTrackPoiEnt = nullptr;
}

bool zNPCGeneric::SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data)
{
    switch (event)
    {
    // A target that cannot be resolved sets the override to null, replacing an earlier one. The
    // last focus point stays valid, so the head keeps looking there until the look-end event
    // clears the flag.
    case kEventNPCLookAt: headTrackOverrideEnt = LookAtTarget(data, true); return true;
    case kEventNPCLookEnd:
        headTrackOverrideEnt = nullptr;
        headTrackValidPoi = false;
        return true;
    case kEventNPCWriteToBlackboard:
        // Parameters too short for the payload are not written.
        if (btClient && data && zEntEventParamBytes() >= sizeof(Sext::BlackboardWritePayload))
            btClient->blackboard.Write(reinterpret_cast<const Sext::BlackboardWritePayload*>(data));
        // The event counts as handled even when nothing was written, for instance before
        // SceneSetup has made the client.
        return true;
    case kEventJawboneAnimateOn:
    {
        using Record = Sext::EventActionJawboneAnimateOnNPC;
        // Parameters too short for what is read are ignored, as are bones
        // the model does not have.
        int16_t first = 0, last = 0;
        int32_t type = 0, fxBone = 0;
        float minAngle = 0.0f, maxAngle = 0.0f, period = 0.0f;
        uint64_t fx = 0;
        if (jawFlappingEnabled && zEntEventParam(data, offsetof(Record, FirstBone), first) &&
            zEntEventParam(data, offsetof(Record, LastBone), last) &&
            zEntEventParam(data, offsetof(Record, SpeechType), type) &&
            zEntEventParam(data, offsetof(Record, MinAngle), minAngle) &&
            zEntEventParam(data, offsetof(Record, MaxAngle), maxAngle) &&
            zEntEventParam(data, offsetof(Record, SpeechPeriod), period) &&
            zEntEventParam(data, offsetof(Record, VFXAssetID), fx) &&
            zEntEventParam(data, offsetof(Record, VFXBone), fxBone))
        {
            const Sext::NPCTemplate* asset = TemplateAssetOf(*this);
            // A bone of -1 in the event means the template's own jaw bone. With no template it
            // stays -1, fails the test below and is reported.
            int jawFirst = first == -1 ? (asset ? asset->FirstBone.get() : -1) : first;
            int jawLast = last == -1 ? (asset ? asset->LastBone.get() : -1) : last;
            const int bones = BoneCount(*this);
            if (BoneInModel(jawFirst, bones) && BoneInModel(jawLast, bones) && jawFirst <= jawLast && npcEntity)
            {
                jawFlapper.Init(&npcEntity->ogModel, jawFirst, jawLast, zJawFlapperNS::JawBoneMovementType(type));
                jawFlapper.SetJawLimits(minAngle * kDegToRad, maxAngle * kDegToRad);
                jawFlapper.SetJawCyclePeriod(period);
                // The effect is optional: an id of 0, an object not found or a bad bone leaves it
                // out, and the jaw still flaps. Limits, period and effect are all set before
                // Start.
                if (xBase* spawn = fx ? zSceneFindObject(fx) : nullptr; spawn && BoneInModel(fxBone, bones))
                    jawFlapper.SetupFXAtBone(spawn, fxBone);
                jawFlapper.Start();
            }
            else
                OSReport("zNPCGeneric: NPC 0x%016llX was told to flap jaw bones %d to %d, which its model of %d "
                         "bones does not have\n",
                         static_cast<unsigned long long>(id), jawFirst, jawLast, bones);
        }
        // The jaw events leave the switch and go on to the base class, whereas the look and
        // blackboard events return true without reaching it.
        break;
    }
    case kEventJawboneAnimateOff: jawFlapper.Stop(); break;
    default: break;
    }
    return zNPCBase::SystemEvent(from, to, event, data);
}

// --- QV generic ----------------------------------------------------------------------

const zNPCHitReactionTable zNPCQVGeneric::sQVGenericHitReactionTable[1] = {
    {Sext::eHitSource::eHitSourceGENERAL, eNPCHitReaction_Unknown},
};

const zNPCEntityParams zNPCQVGeneric::sEntParams = {nullptr, &zNPCQVGeneric::AfterAnimMatrices, nullptr, nullptr, 28,
                                                    24};

void zNPCQVGeneric::Type::InitTypeParameters()
{
    hasEntity = true;
    logicCreator = &Memory::Creator<Memory::eFactoryMemType_NPCLogic, zNPCBTManager, zNPCLogic>::Get();
    steeringCreator = &Memory::Creator<Memory::eFactoryMemType_NPCSteering, zNPCSingleSteering, zNPCSteering>::Get();
    combatCreator = &Memory::Creator<Memory::eFactoryMemType_NPCCombat, zNPCCombat, zNPCCombat>::Get();
    quickTimeCombatCreator =
        &Memory::Creator<Memory::eFactoryMemType_NPCQuickTimeCombat, zNPCQuickTimeCombat, zNPCQuickTimeCombat>::Get();
    // Every extra-model slot gets the same creator; which model a slot shows is decided in
    // Activate.
    for (auto*& creator : extraModelCreator)
        creator = &Memory::Creator<Memory::eFactoryMemType_NPCExtraModel, zNPCExtraModel, zNPCComponent>::Get();
}

void zNPCQVGeneric::Type::CreateAnimTable(xAnimTable* table)
{
    AddStates(table, kQVGenericStates, std::size(kQVGenericStates));
}

zNPCQVGeneric::~zNPCQVGeneric()
{
    if (loaded)
        zNPCManager::Free(npcTemplate);
}

void zNPCQVGeneric::Initialize(const zNPCStatus*)
{
    if (npcEntity)
        npcEntity->SetParameters(&sEntParams);
    npcTemplate = MakeTemplate(*this, sQVGenericHitReactionTable, 1);
    if (npcEntity)
        npcEntity->npcTemplateAsset = TemplateAssetOf(*this);
}

void zNPCQVGeneric::SceneSetup()
{
    MakeClient(*this);
}

bool zNPCQVGeneric::Activate(const zNPCStatus*)
{
    ActivateCombatAndHeadTracking(*this);
    headTrackPrevLookAtBase = headTrackPoiBase = nullptr;
    // The character's extra models, upright and unscaled until the update
    // places them at the body.
    const uint32_t extras = characterAsset ? characterAsset->ExtraModels.size() : 0;
    const xVec3 unit{1.0f, 1.0f, 1.0f};
    // Slot i takes the character's extra model i. The loop stops at the shorter of the two, so
    // surplus models are ignored and surplus slots are given no model.
    for (uint32_t i = 0; i < kExtraModels && i < extras; ++i)
        if (auto* extra = dynamic_cast<zNPCExtraModel*>(npcExtraModels[i]))
            extra->SetModel(&characterAsset->ExtraModels[i], &g_I3, &unit);
    return true;
}

void zNPCQVGeneric::Uninitialize(zNPCStatus*)
{
    EndClientAndTemplate(*this);
}

void zNPCQVGeneric::Render()
{
    if (npcEntity)
        static_cast<zNPCComponent*>(npcEntity)->Render();
    for (zNPCComponent* extra : npcExtraModels)
        if (extra)
            extra->Render();
}

void zNPCQVGeneric::Update(float dt)
{
    PreUpdateAllComponents(dt);
    if (npcLogic)
        npcLogic->Update(dt);
    if (headTrackEnabled)
        HeadTrackingUpdate(dt);
    const World::xOGModel* bodyModel = npcEntity ? npcEntity->Model() : nullptr;
    for (zNPCComponent* component : npcExtraModels)
        if (auto* extra = Util::CachedCast<zNPCExtraModel>(component); extra && bodyModel)
            extra->curMatrix = bodyModel->Mat;
    PostUpdateAllComponents(dt);
}

void zNPCQVGeneric::AfterAnimMatrices(zNPCBase* npc, xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion*,
                                      Math::Vector*, Math::Vector*, int bones)
{
    auto* self = Util::CachedCast<zNPCQVGeneric>(npc);
    if (self && self->headTrackEnabled)
        self->headTracker.ApplyBoneModificationAfterAnimatrices(play, joints, bones);
}

// Leaves out unchanged when base is null or no entity, so the caller must fill it beforehand;
// HeadTrackingUpdate starts it at the stored focus point.
void zNPCQVGeneric::GetPositionFromBase(xBase* base, xVec3& out)
{
    if (base && (base->baseFlags & XBASE_ENTITY))
        if (auto* ent = dynamic_cast<xEnt*>(base))
            out = xEntGetCenter(ent);
}

void zNPCQVGeneric::HeadTrackingUpdate(float dt)
{
    headTracker.Update(dt);
    xVec3 point = headTrackPoi;
    if (headTrackOverrideEnt)
    {
        point = xEntGetCenter(headTrackOverrideEnt);
        HeadTrackingSetFocusVec(&point, false);
    }
    // The override wins over a followed object, because the HeadTrackingSetFocusVec call above has
    // just cleared headTrackPoiBase. The followed object only moves the point: headTrackValidPoi
    // must still be true for the head to turn.
    if (headTrackPoiBase)
        GetPositionFromBase(headTrackPoiBase, point);
    LookAtFocus(*this, point);
    // Blending lasts for one update after it is asked for. The other generic class keeps the
    // setting until its focus changes.
    headTrackBlendToLookAt = false;
}

void zNPCQVGeneric::HeadTrackingSetFocusVec(const xVec3* p, bool blend)
{
    headTrackValidPoi = p != nullptr;
    if (!p)
        return;
    headTrackPoi = *p;
    headTrackBlendToLookAt = blend;
    headTrackPrevLookAtBase = nullptr;
    headTrackPoiBase = nullptr;
}

bool zNPCQVGeneric::SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data)
{
    switch (event)
    {
    // Groups and NPCs get no special handling here: the named object must itself be an entity,
    // otherwise the override becomes null.
    case kEventNPCLookAt: headTrackOverrideEnt = LookAtTarget(data, false); return true;
    case kEventNPCLookEnd:
        headTrackOverrideEnt = nullptr;
        headTrackValidPoi = false;
        return true;
    default: return zNPCBase::SystemEvent(from, to, event, data);
    }
}
