// The generic NPCs' body and behaviour and the stand-in NPC manager that drives them.
#include "Game/NPC/zNPCGeneric.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zModule.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/NPC.h"

#include <memory>

namespace {

constexpr uint32_t kTemplateType = 237; // "NPCTemplate"

// Every event the NPC, or its body, receives is offered to its behaviour.
int NPCEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* npc = static_cast<zNPCGeneric*>(to->typeID == zNPCEntity::kType ? static_cast<zNPCEntity*>(to)->owner : to);
    zNPCBTClient* client = npc ? npc->btClient : nullptr;
    return client && client->HandleEvent(from, event, params) ? 1 : 0;
}

World::Entity* CreateNPCGeneric(World::EntityHandleBase* handle, Sext::NPCGeneric* asset)
{
    zNPCGeneric* npc = xBaseNew<zNPCGeneric>(handle);
    if (!npc)
        return nullptr;
    xBaseInit(npc, &asset->base);
    npc->asset = asset;
    npc->npcAsset = asset;
    npc->alive = npc->present = (asset->EnemyFlags.get() & 1) != 0;
    // Until it has a body the NPC stands where its record places it.
    npc->npcStatus.ResetToNPCAsset(asset);
    npc->eventFunc = NPCEvent;
    return npc;
}

Util::RTTID_CreateRegistration s_npcGenericCreate("NPCGeneric",
                                                  &xBaseCreateEntry<Sext::NPCGeneric, &CreateNPCGeneric>);

template <class F>
void ForEachNPC(F&& f)
{
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zNPCGeneric>(zNPCGeneric::kType, f);
}

// The NPC manager's scene phases, as far as the NPCs' behaviour needs them.
class zNPCManagerStandIn final : public zModule
{
public:
    // As the NPC manager: no renders, updated in cinematics, not while paused.
    void ModulePrepUse() override
    {
        flags = (flags | flg_skipRenders | flg_updateInCinematic) & ~flg_updateWhenPaused;
    }
    void SceneSetup() override
    {
        // NPCs plan over the net their steering keeps them on.
        zWallNetSetNPCNetLookup(zNPCSteeringWallNetOf);
        ForEachNPC([](zNPCGeneric* npc) {
            npc->SceneSetup();
            npc->ResetBehaviour();
        });
    }
    void SceneReset() override
    {
        ForEachNPC([](zNPCGeneric* npc) { npc->ResetBehaviour(); });
    }
    void SceneExit() override
    {
        ForEachNPC([](zNPCGeneric* npc) { npc->SceneExit(); });
        zWallNetSetNPCNetLookup(nullptr);
    }
    void Timestep(float dt) override
    {
        ForEachNPC([dt](zNPCGeneric* npc) { npc->BaseUpdate(dt); });
    }
};

zNPCManagerStandIn s_npcManagerStandIn;

} // namespace

zNPCGeneric::~zNPCGeneric()
{
    DeactivateNPC();
    ReleaseBody();
}

void zNPCGeneric::SceneSetup()
{
    if (npcTemplate)
        return;
    World::EntityManager* manager = World::GetEntityManager();
    const uint64_t templateID = asset->NPCTemplate.Get();
    const auto* templateAsset =
        manager ? static_cast<const Sext::NPCTemplate*>(manager->FindAssetOfType(templateID, kTemplateType)) : nullptr;
    if (!templateAsset)
    {
        if (templateID != 0)
            OSReport("zNPCGeneric: NPC 0x%016llX names 0x%016llX as its template, which is no loaded NPC template; "
                     "it has no body and no behaviour\n",
                     static_cast<unsigned long long>(id), static_cast<unsigned long long>(templateID));
        return;
    }
    npcTemplate = Memory::NewArray<zNPCTemplate>(xMemStatic, eMemMgrTag_Enemy, 1);
    if (!npcTemplate)
        return; // reported by the memory level
    npcTemplate->Setup(templateAsset);
    MakeBody();
    ActivateNPC();
    const uint64_t setID = templateAsset->BehaviorSet.Get();
    if (setID != 0)
        btClient = zNPCBTClient::Create(this, setID);
}

void zNPCGeneric::MakeBody()
{
    auto* body = xBaseNew<zNPCEntity>(handle);
    if (!body)
        return; // reported by the heap
    body->typeID = zNPCEntity::kType;
    if (const Sext::CharacterAssets* character = zNPCAsset_GetCharacterAsset(asset))
        body->ogModel.data =
            World::xOGModel::Create(character->ModelInstance, World::ModelInstanceArticle::eCastSimpleShadowIfNeeded);
    body->npcTemplateAsset = npcTemplate->templateAsset;
    body->owner = this;
    npcEntity = body;
    body->Attached(&npcStatus);
    body->eventFunc = NPCEvent;
}

void zNPCGeneric::ReleaseBody()
{
    zNPCEntity* body = npcEntity;
    if (!body)
        return;
    body->Detached(&npcStatus);
    body->owner = nullptr;
    npcEntity = nullptr;
    body->Deactivate();
}

void zNPCGeneric::ActivateNPC()
{
    if (!npcEntity)
        return;
    // As the NPC type's creators: the components from memory with no owner, the
    // NPC's own activation, then each owned and attached; the body comes on; all
    // are told they are attached. Only an NPC placed on a wall net moves itself:
    // one without a net keeps where its record places it (nothing would hold it
    // up). Every generic NPC perceives.
    if (!npcSteering && asset->WallNet.Get() != 0)
        npcSteering = Memory::NewArray<zNPCSingleSteering>(xMemStatic, eMemMgrTag_Enemy, 1);
    if (!npcPerception)
        npcPerception = Memory::NewArray<zNPCPerception>(xMemStatic, eMemMgrTag_Enemy, 1);
    // The generic NPC's activation: every player is a perception target, in
    // player order (the players' objects are entities).
    if (npcPerception)
    {
        for (int i = 0; i < zNPCPerception::kMaxTargets; ++i)
        {
            xBase* player = zPlayers().Player(i);
            npcPerception->SetTarget(i, player && player->baseType == kPlayerOGType ? static_cast<xEnt*>(player)
                                                                                    : nullptr);
        }
    }
    zNPCComponent* const components[] = {npcSteering, npcPerception};
    for (zNPCComponent* component : components)
    {
        if (!component)
            continue;
        component->owner = this;
        component->Attached(&npcStatus);
    }
    npcEntity->Enable();
    npcEntity->AllAttached();
    for (zNPCComponent* component : components)
    {
        if (component)
            component->AllAttached();
    }
    activated = true;
}

void zNPCGeneric::DeactivateNPC()
{
    activated = false;
    // Perception before steering, each detached and let go (its memory goes
    // with the scene).
    if (zNPCPerception* perception = npcPerception)
    {
        perception->Detached(&npcStatus);
        perception->owner = nullptr;
        npcPerception = nullptr;
        std::destroy_at(perception);
    }
    if (zNPCSteering* steering = npcSteering)
    {
        steering->Detached(&npcStatus);
        steering->owner = nullptr;
        npcSteering = nullptr;
        std::destroy_at(steering);
    }
    if (npcEntity)
        npcEntity->Disable();
}

void zNPCGeneric::ResetBehaviour()
{
    if (npcEntity)
    {
        // As a deactivation and activation do: the components go, the body goes
        // back to the record's place, the components come again.
        DeactivateNPC();
        npcStatus.ResetToNPCAsset(asset);
        npcEntity->Reset(&npcStatus);
        ActivateNPC();
    }
    if (!btClient)
        return;
    btClient->Reset();
    btClient->StartBehavior();
}

void zNPCGeneric::Update(float dt)
{
    // The component passes' orders: logic, body, steering, perception before;
    // steering, logic, body, perception after.
    if (npcEntity)
        npcEntity->PreUpdate(dt);
    if (npcSteering)
        npcSteering->PreUpdate(dt);
    if (npcPerception)
        npcPerception->PreUpdate(dt);
    if (btClient)
        btClient->Update(dt);
    if (npcSteering)
        npcSteering->PostUpdate(dt);
    if (npcEntity)
        npcEntity->PostUpdate(dt);
    if (npcPerception)
        npcPerception->PostUpdate(dt);
}

void zNPCGeneric::SceneExit()
{
    if (btClient)
    {
        btClient->Exit();
        btClient = nullptr;
    }
    DeactivateNPC();
    ReleaseBody();
    npcTemplate = nullptr; // its memory goes with the scene
}

void zNPCInstallStandIn()
{
    g_gameModules[GAME_MODULE_NPC_MANAGER] = &s_npcManagerStandIn;
}

void zNPCRemoveStandIn()
{
    if (g_gameModules[GAME_MODULE_NPC_MANAGER] == &s_npcManagerStandIn)
        g_gameModules[GAME_MODULE_NPC_MANAGER] = nullptr;
}
