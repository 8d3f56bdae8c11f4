// The NPC base's life cycle (load, initialise, activate, deactivate, reset,
// update, uninitialise), its component passes, its information nodes, its life
// and presence, its queries and the record helpers it loads with.
#include "Game/NPC/zNPCBase.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Nav/zWallNet.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCLogic.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/NPC/zNPCType.h"
#include "Schema/Sext/NPC.h"
#include "Schema/World/ModelAsset.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint32_t kEventKilled = Util::EventId("Killed");
constexpr uint32_t kEventSpawned = Util::EventId("Spawned");
// FindAssetOfType's result is cast without a check, so each number must stay paired with its
// struct: 74 with CharacterAssets, 237 with NPCTemplate, 28 with ModelPrototypeAsset.
constexpr uint32_t kTypeCharacterAssets = 74;
constexpr uint32_t kTypeNPCTemplate = 237;
constexpr uint32_t kTypeModel = 28;
constexpr uint32_t kTypeCollisionMesh = 34;
// Base flags of a loaded NPC: enabled, an entity's, and reset with the scene.
constexpr uint16_t kNPCBaseFlags = 0x109;
// Run-time type of the movement spawn record (SpawnJump).
constexpr uint32_t kSpawnJump = 2;

// Calls f on each component pointer of the NPC whose class is T-or-derived.
template <class T, class F>
void Pass(T* component, F&& f)
{
    if (component)
        f(component);
}

} // namespace

// --- Records ------------------------------------------------------------------------

void zNPCStatus::ResetToNPCAsset(const Sext::NPCAsset* asset)
{
    // Without a record the last position and orientation stay as they were; BaseReset passes
    // whatever npcAsset holds, null included.
    if (!asset)
        return;
    const Sext::xEntAsset& ent = asset->EntAsset;
    lastPos.assign(ent.Pos.x.get(), ent.Pos.y.get(), ent.Pos.z.get());
    lastOrientation.assign(ent.Orientation.yaw.get(), ent.Orientation.pitch.get(), ent.Orientation.roll.get());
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
        // A template that is not loaded counts like one that names no character: the id stays 0
        // and the result is null.
        uid = npcTemplate ? npcTemplate->ChrAssetID.Get() : 0;
    }
    return uid ? static_cast<const Sext::CharacterAssets*>(manager->FindAssetOfType(uid, kTypeCharacterAssets))
               : nullptr;
}

const void* zNPCAsset_GetModelAssetInfo(const Sext::NPCAsset* asset)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const uint64_t uid = asset ? asset->EntAsset.modelInstance.modelPrototypeID.Get() : 0;
    return uid && manager ? manager->FindAssetOfType(uid, kTypeModel) : nullptr;
}

void zNPCAsset_Prepare(Sext::NPCAsset* asset, const Sext::CharacterAssets* character)
{
    Sext::xEntAsset& ent = asset->EntAsset;
    // Set splits an id whose high word is 0 into bits 32 to 39 and the low 24 bits.
    ent.base.id.Set(asset->base.id.Get());
    ent.base.linkCount = asset->base.linkCount.get();
    ent.base.baseType = zNPCBase::kType;
    // Load finds the model through the id written below, which is why this has to come first. With
    // no character at all the id becomes 0, zNPCAsset_GetModelAssetInfo then returns null and Load
    // refuses the NPC.
    if (!character)
        character = zNPCAsset_GetCharacterAsset(asset);
    // The model's uid is copied as it stands.
    ent.modelInstance.modelPrototypeID.internalUid = character ? character->ModelInstance.modelPrototypeID.Get() : 0;
}

bool zNPC::IsNPCBase(const xBase* object)
{
    return object && Util::IsType(object->baseType, zNPCBase::kType);
}

// --- Life cycle -----------------------------------------------------------------------

zNPCBase::~zNPCBase()
{
    // Only what the NPC's own life cycle made: an NPC put together by hand
    // (never loaded) leaves its parts to whoever made them.
    if (!loaded)
        return;
    // Virtual calls made from a destructor stop at this class, so the DeactivateNPC reached here
    // is the empty base one; a derived class's override runs only if BaseDeactivate was called
    // earlier. The body goes last, so components being detached still find npcEntity set.
    BaseDeactivate();
    DetachAllInfoNodes();
    ReleaseEntity();
}

bool zNPCBase::Load(const zNPCType* npcType, Sext::NPCAsset* asset, unsigned int)
{
    type = npcType;
    npcAsset = asset;
    modelAsset = zNPCAsset_GetModelAssetInfo(asset);
    // type and npcAsset are already stored at this point, but loaded is not set, and that flag is
    // what BaseInitialize, BaseActivate and the destructor test before doing anything.
    if (!modelAsset)
        return false;
    characterAsset = zNPCAsset_GetCharacterAsset(asset);
    eventFunc = EventWrapper;

    // The body starts hidden (its enabling shows it); the record's base flag
    // bit 1 goes to the body's flags.
    Sext::xEntAsset& ent = asset->EntAsset;
    // Bit 0 is cleared and bit 1 can only be added: flags 0x05 with base flag 0x02 become 0x04,
    // then 0x06. The result is written back into the record, and loading the same record again
    // gives the same value.
    uint8_t entFlags = ent.flags.get() & uint8_t(~0x01);
    if (asset->base.baseFlags.get() & 0x02)
        entFlags |= 0x02;
    ent.flags = entFlags;

    // Cleared before BaseReset below, which would otherwise deactivate an NPC that has not been
    // activated yet.
    activated = false;
    flying = false;
    collectible = false;
    alive = present = (asset->EnemyFlags.get() & 1) != 0;
    spawned = false;
    paused = false;
    updateInCinematicAlways = false;
    updateInCinematicNever = false;

    xBaseInit(this, &ent.base);
    BaseReset();
    // Assigned after xBaseInit and BaseReset so that this value stands whatever they left there.
    // loaded comes last, so on a first load the class's Reset still sees it false.
    baseFlags = kNPCBaseFlags;
    linkArray = &asset->EventLinksNew;
    loaded = true;
    return true;
}

void zNPCBase::BaseInitialize()
{
    if (!loaded)
        return;
    if (type && type->hasEntity)
        npcEntity = xBaseNew<zNPCEntity>(handle); // reported by the heap when short
    // The class's Initialize runs between the making of the body and its attachment: npcEntity can
    // be used there, but its owner and event function are not set yet.
    Initialize(&npcStatus);
    if (npcEntity)
    {
        // The body's events reach the NPC, with the body as their receiver.
        npcEntity->typeID = zNPCEntity::kType;
        npcEntity->eventFunc = EventWrapper;
        npcEntity->owner = this;
        npcEntity->Attached(&npcStatus);
    }
    npcUpdateLOD.Reset(this, npcAsset);
}

template <class F>
void zNPCBase::ForEachComponentSlot(F&& f)
{
    f(npcSteering);
    f(npcPerception);
    f(npcCombat);
    f(npcQuickTimeCombat);
    f(npcLogic);
    f(npcFX);
    f(npcExtraModels[0]);
    f(npcExtraModels[1]);
}

bool zNPCBase::BaseActivate()
{
    if (!loaded)
        return false;
    if (type)
    {
        Memory::Factory* factory = &zNPCManager::factory;
        // Turns false at the first creator that returns null, and the later ones are then skipped.
        // If combat fails, steering and perception stay in their slots for BaseDeactivate to free.
        // A missing creator is no failure, and a slot already filled is kept.
        bool made = true;
        auto make = [&](auto*& slot, auto* creator) {
            if (made && creator && !slot)
            {
                slot = creator->CreateV(factory);
                made = slot != nullptr;
            }
        };
        make(npcSteering, type->steeringCreator);
        make(npcPerception, type->perceptionCreator);
        make(npcCombat, type->combatCreator);
        make(npcQuickTimeCombat, type->quickTimeCombatCreator);
        make(npcLogic, type->logicCreator);
        make(npcFX, type->fxCreator);
        // An extra model needs an entry in the character's list as well as a creator: with one
        // entry only slot 0 is filled, and without a character neither is.
        const uint32_t extras = characterAsset ? characterAsset->ExtraModels.size() : 0;
        for (uint32_t i = 0; i < kExtraModels && i < extras; ++i)
            make(npcExtraModels[i], type->extraModelCreator[i]);
        if (!made)
            return false; // the factory is full; the caller deactivates
    }
    if (!Activate(&npcStatus))
        return false;
    // Attaching waits until Activate has succeeded. A set owner marks a component as attached, so
    // one that already has an owner is not attached twice.
    ForEachComponentSlot([this](auto* component) {
        if (component && !component->owner)
        {
            component->owner = this;
            component->Attached(&npcStatus);
        }
    });
    if (npcEntity)
        npcEntity->Enable();
    AllAttached();
    // Set only now, so IsAutoTargetable still answers false while the parts are being attached.
    // Clearing quietKill keeps a quiet kill of the previous life from silencing the next one.
    activated = true;
    quietKill = false;
    if (!spawned)
    {
        // Set before the event goes out, so a handler that activates the NPC again does not send a
        // second "Spawned". This event goes to the NPC itself, whereas "Killed" goes to its body.
        spawned = true;
        zEntEvent(nullptr, 0, this, kEventSpawned, nullptr, FE_YES);
    }
    return true;
}

template <class T>
void zNPCBase::FreeComponent(T*& component, zNPCStatus* status)
{
    T* c = component;
    if (!c)
        return;
    // A component made by an activation that failed before attaching has no owner; it is freed
    // without Detached, which would have no Attached to match. The slot stays set during Detached
    // and is nulled before the memory goes back.
    if (c->owner)
    {
        c->Detached(status);
        c->owner = nullptr;
    }
    component = nullptr;
    zNPCManager::Free(c);
}

void zNPCBase::BaseDeactivate()
{
    // There is no test of activated, because a failed BaseActivate leaves it false with components
    // already made. The class's hook comes first, while those components still exist.
    DeactivateNPC(&npcStatus);
    activated = false;
    spawned = false;
    if (npcEntity)
        npcEntity->Disable();
    // Components go in the reverse of their creation order, except that combat goes before
    // quick-time combat.
    FreeComponent(npcExtraModels[1], &npcStatus);
    FreeComponent(npcExtraModels[0], &npcStatus);
    FreeComponent(npcFX, &npcStatus);
    FreeComponent(npcLogic, &npcStatus);
    FreeComponent(npcCombat, &npcStatus);
    FreeComponent(npcQuickTimeCombat, &npcStatus);
    FreeComponent(npcPerception, &npcStatus);
    FreeComponent(npcSteering, &npcStatus);
    DetachAllInfoNodes();
}

void zNPCBase::DetachAllComponents(zNPCStatus* status)
{
    // Unlike BaseDeactivate, this leaves activated, spawned and the information nodes alone and
    // gives up the body too. BaseActivate does not make a new body; only BaseInitialize does.
    FreeComponent(npcCombat, status);
    FreeComponent(npcQuickTimeCombat, status);
    FreeComponent(npcPerception, status);
    FreeComponent(npcSteering, status);
    if (zNPCEntity* body = npcEntity)
    {
        if (body->owner)
        {
            body->Detached(status);
            body->owner = nullptr;
        }
        npcEntity = nullptr;
        body->Deactivate(); // made on the global heap at initialisation
    }
    FreeComponent(npcLogic, status);
    FreeComponent(npcFX, status);
    FreeComponent(npcExtraModels[0], status);
    FreeComponent(npcExtraModels[1], status);
}

void zNPCBase::BaseReset()
{
    puppetMode = false;
    quietKill = false;
    numProjectiles = 0;
    present = alive = npcAsset && (npcAsset->EnemyFlags.get() & 1) != 0;
    spawned = false;
    npcStatus.ResetToNPCAsset(npcAsset);
    npcStatus.lastStatus = eNPCStatus_Unknown;
    // The status is refilled first because the components reset from it. They are reset even when
    // the deactivation below is about to free them, and the class's Reset then runs with the
    // component slots empty.
    ResetAllComponents(&npcStatus);
    if (activated)
        BaseDeactivate();
    Reset();
}

void zNPCBase::BaseUpdate(float dt)
{
    // Kill sends nothing while updating is set, so the death is detected by comparing alive before
    // and after. An NPC alive here and killed with Kill(false) in Update gets one "Killed" below.
    // Remove during the update also clears alive and so has the same effect.
    const bool wasAlive = alive;
    updating = true;
    Update(dt);
    UpdateInfoNodes(dt);
    if (wasAlive && !alive && !quietKill)
        zEntEvent(nullptr, 0, npcEntity, kEventKilled, nullptr, FE_YES);
    updating = false;
}

void zNPCBase::BaseUninitialize()
{
    Uninitialize(&npcStatus);
    // The body was made on the global heap at initialisation; it goes now
    // rather than staying there after the scene.
    ReleaseEntity();
}

void zNPCBase::ReleaseEntity()
{
    zNPCEntity* body = npcEntity;
    // Makes a second call harmless: after BaseUninitialize the destructor finds no body.
    if (!body)
        return;
    if (body->owner)
    {
        body->Detached(&npcStatus);
        body->owner = nullptr;
    }
    npcEntity = nullptr;
    body->Deactivate();
}

// --- Component passes ---------------------------------------------------------------

void zNPCBase::PreUpdateAllComponents(float dt)
{
    // Logic goes first here, but after steering in the post-update pass. The extra models take
    // part in neither pass, though pause, resume and reset reach them.
    auto pre = [dt](auto* c) { c->PreUpdate(dt); };
    Pass(npcLogic, pre);
    Pass(npcEntity, pre);
    Pass(npcSteering, pre);
    Pass(npcPerception, pre);
    Pass(npcCombat, pre);
    Pass(npcQuickTimeCombat, pre);
    Pass(npcFX, pre);
}

void zNPCBase::PostUpdateAllComponents(float dt)
{
    auto post = [dt](auto* c) { c->PostUpdate(dt); };
    Pass(npcSteering, post);
    Pass(npcLogic, post);
    Pass(npcEntity, post);
    Pass(npcPerception, post);
    Pass(npcCombat, post);
    Pass(npcQuickTimeCombat, post);
    Pass(npcFX, post);
}

namespace {

// The order of the pause, resume and reset passes.
template <class F>
void EveryComponent(zNPCBase& npc, F&& f)
{
    Pass(npc.npcLogic, f);
    Pass(npc.npcEntity, f);
    Pass(npc.npcSteering, f);
    Pass(npc.npcPerception, f);
    Pass(npc.npcCombat, f);
    Pass(npc.npcQuickTimeCombat, f);
    Pass(npc.npcFX, f);
    Pass(npc.npcExtraModels[0], f);
    Pass(npc.npcExtraModels[1], f);
}

} // namespace

void zNPCBase::PauseAllComponents()
{
    EveryComponent(*this, [](auto* c) { c->Paused(); });
}

void zNPCBase::ResumeAllComponents()
{
    EveryComponent(*this, [](auto* c) { c->Resumed(); });
}

void zNPCBase::ResetAllComponents(const zNPCStatus* status)
{
    EveryComponent(*this, [status](auto* c) { c->Reset(status); });
}

bool zNPCBase::ForwardEventToComponents(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data)
{
    // The first component to return true consumes the event and the rest do not see it, so this
    // order is a priority with the logic on top. The pointers are copied before the loop, so a
    // handler that returns false must leave the components in place.
    zNPCComponent* const order[] = {npcLogic,  npcEntity,          npcSteering, npcPerception,
                                    npcCombat, npcQuickTimeCombat, npcFX};
    for (zNPCComponent* c : order)
    {
        if (c && c->SystemEvent(from, to, event, data))
            return true;
    }
    return false;
}

void zNPCBase::AllAttached()
{
    auto all = [](auto* c) { c->AllAttached(); };
    Pass(npcEntity, all);
    Pass(npcSteering, all);
    Pass(npcPerception, all);
    Pass(npcCombat, all);
    Pass(npcQuickTimeCombat, all);
    Pass(npcFX, all);
    Pass(npcExtraModels[0], all);
    Pass(npcExtraModels[1], all);
    Pass(npcLogic, all);
    // Looked up again at each activation, after the components' AllAttached; a component that
    // reads npcMovePoint inside that call sees the value from before.
    npcMovePoint = npcAsset ? xBaseCast<xMovePoint>(zSceneFindObject(npcAsset->MovePoint.Get())) : nullptr;
    npcMovePointNetwork =
        npcAsset ? xBaseCast<xMovePoint>(zSceneFindObject(npcAsset->MovePointNetwork.Get())) : nullptr;
}

// --- Information nodes ----------------------------------------------------------------

zNPCInfoNode* zNPCBase::GetInfoNode(eNPCInfoNodeType nodeType) const
{
    // Nodes are pushed at the head, so of two nodes of one type the later one is found, and
    // DetachInfoNode removes that same one.
    for (zNPCInfoNode* node = npcInfoNodesFront; node; node = node->next)
    {
        if (node->infoNodeType == nodeType)
            return node;
    }
    return nullptr;
}

void zNPCBase::AttachInfoNode(zNPCInfoNode* node, eNPCInfoNodeType nodeType)
{
    if (!node)
        return;
    // Linked and given its owner and type before Attached, so the node can use them there. A node
    // added during UpdateInfoNodes lands ahead of the walk and gets its first update in the next
    // pass.
    node->next = npcInfoNodesFront;
    npcInfoNodesFront = node;
    node->owner = this;
    node->infoNodeType = nodeType;
    node->Attached();
}

void zNPCBase::DetachInfoNode(eNPCInfoNodeType nodeType)
{
    // link points at whichever pointer leads to the current node, the chain's front or the
    // previous node's next, so removing the first node needs no special case.
    for (zNPCInfoNode** link = &npcInfoNodesFront; *link; link = &(*link)->next)
    {
        zNPCInfoNode* node = *link;
        if (node->infoNodeType != nodeType)
            continue;
        *link = node->next;
        node->Detached();
        zNPCManager::Free(node);
        return;
    }
}

void zNPCBase::DetachAllInfoNodes()
{
    // The head is read afresh each round and unlinked before Detached, so a Detached that changes
    // the chain does not upset the loop.
    while (zNPCInfoNode* node = npcInfoNodesFront)
    {
        npcInfoNodesFront = node->next;
        node->Detached();
        zNPCManager::Free(node);
    }
}

void zNPCBase::UpdateInfoNodes(float dt)
{
    // The loop reads node->next after Update returns, so a node must not detach itself from its
    // own Update. infoNodesUpdating is true for as long as that rule holds.
    infoNodesUpdating = true;
    for (zNPCInfoNode* node = npcInfoNodesFront; node; node = node->next)
        node->Update(dt);
    infoNodesUpdating = false;
}

// --- Life and presence ----------------------------------------------------------------

void zNPCBase::Spawn()
{
    // Set before activation so the components are attached to a living NPC. If activation fails
    // both bits stay set, and a later Spawn tries again.
    alive = true;
    present = true;
    if (!activated && !BaseActivate())
        BaseDeactivate();
    if (npcEntity)
        npcEntity->damageColorTimer = 0.0f;
}

void zNPCBase::Kill(bool quiet)
{
    if (!alive)
    {
        // This matters within one update: Kill(false) followed by Kill(true) leaves quietKill set,
        // and BaseUpdate then sends nothing.
        quietKill = quietKill || quiet;
        return;
    }
    // Cleared before the event is sent, so a handler that calls Kill again returns early. present
    // is untouched: a killed NPC still counts as in the level until Remove.
    alive = false;
    quietKill = quietKill || quiet;
    // While updating, the update sends it once it is over.
    if (!updating && !quietKill)
        zEntEvent(nullptr, 0, npcEntity, kEventKilled, nullptr, FE_YES);
}

// --- Queries --------------------------------------------------------------------------

void zNPCBase::GetPosition(xVec3& position) const
{
    const World::xOGModel* model = npcEntity ? npcEntity->Model() : nullptr;
    position = model ? model->Mat.pos : npcStatus.lastPos;
}

xVec3 zNPCBase::GetPositionSound() const
{
    xVec3 at{};
    GetPosition(at);
    return at;
}

int zNPCBase::GetNPCLODPositions(xVec3* positions)
{
    // Without a model this uses the placed position from the record, where GetPosition would use
    // the last kept one. One element is written, so the array needs room for at least one.
    const World::xOGModel* model = npcEntity ? npcEntity->Model() : nullptr;
    if (model)
        positions[0] = model->Mat.pos;
    else if (npcAsset)
        positions[0].assign(npcAsset->EntAsset.Pos.x.get(), npcAsset->EntAsset.Pos.y.get(),
                            npcAsset->EntAsset.Pos.z.get());
    else
        positions[0] = npcStatus.lastPos;
    return 1;
}

xBase* zNPCBase::GetClosestPlayerOnWallnet(bool xzOnly) const
{
    const zWallNet* net = npcSteering ? npcSteering->wallNet : nullptr;
    if (!net)
        return nullptr;
    xVec3 at{};
    GetPosition(at);
    xBase* closest = nullptr;
    float best = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        xBase* player = zPlayers().Player(i);
        xVec3 p{};
        if (!player || !zPlayers().ModelPosition(i, p))
            continue;
        // xzOnly affects just this test; the distance below is 3D in both cases. It is compared
        // squared, which gives the same order without a root: 3 and 4 units compare as 9 and 16.
        if (!(xzOnly ? net->IsInsideWallNetXZ(p) : net->IsInsideWallNet(p)))
            continue;
        const float d2 = (p - at).length2();
        if (!closest || d2 < best)
        {
            closest = player;
            best = d2;
        }
    }
    return closest;
}

bool zNPCBase::CheckWallNetValidity(bool required) const
{
    if (!npcAsset)
        return false;
    const uint64_t netID = npcAsset->WallNet.Get();
    // Naming no net is fine unless one is required, but a net that is named and not found fails
    // either way.
    if (netID == 0)
        return !required;
    const zWallNet* net = xBaseCast<zWallNet>(zSceneFindObject(netID));
    if (!net)
        return false;
    // An NPC that jumps in is judged by its landing point, as it may start off the net. If the
    // record gives no usable move point, the test falls through to the NPC's own position.
    if (npcAsset->SpawnType.get() == Sext::NPCAsset::eSpawnType(kSpawnJump))
    {
        if (const auto* jumpTo = xBaseCast<xMovePoint>(zSceneFindObject(npcAsset->SpawnJump.ToMP.Get()));
            jumpTo && jumpTo->pos)
            return net->IsInsideWallNetXZ(*jumpTo->pos);
    }
    if (net->NumTriangles() == 0)
        return false;
    xVec3 at{};
    GetPosition(at);
    return net->IsInsideWallNetXZ(at);
}

bool zNPCBase::CheckIfModelHasCollisionModel(const World::ModelInstanceAsset* instance)
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (!instance || !manager)
        return false;
    const auto* prototype = static_cast<const World::ModelPrototypeAsset*>(
        manager->FindAssetOfType(instance->modelPrototypeID.Get(), kTypeModel));
    const uint64_t collision = prototype ? prototype->collmeshID.Get() : 0;
    // Naming a collision mesh is not enough: its asset must be loaded as well.
    return collision != 0 && manager->FindAssetOfType(collision, kTypeCollisionMesh) != nullptr;
}
