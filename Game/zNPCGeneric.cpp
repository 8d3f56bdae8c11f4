// The generic NPCs' behaviour and the stand-in NPC manager that drives it.
#include "Game/zNPCGeneric.h"

#include "Core/x/xGlobals.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/zModule.h"
#include "Game/zNPCBTClient.h"
#include "Game/zScene.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/NPC.h"

namespace {

constexpr uint32_t kTemplateType = 237; // "NPCTemplate"

World::Entity* CreateNPCGeneric(World::EntityHandleBase* handle, Sext::NPCGeneric* asset)
{
    zNPCGeneric* npc = xBaseNew<zNPCGeneric>(handle);
    if (!npc)
        return nullptr;
    xBaseInit(npc, &asset->base);
    // The same record is kept under two types: SceneSetup reads the template id through asset,
    // while npcAsset serves the base class. It is held by pointer, so it must outlive the NPC.
    npc->asset = asset;
    npc->npcAsset = asset;
    // Until it has a body the NPC stands where its record places it.
    npc->npcStatus.ResetToNPCAsset(asset);
    // Every event the NPC receives is offered to its behaviour.
    npc->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) -> int {
        // The unchecked cast holds because this callback is set only on objects made here. Before
        // SceneSetup and after SceneExit there is no client, and the event is answered with 0.
        zNPCBTClient* client = static_cast<zNPCGeneric*>(to)->btClient;
        return client && client->HandleEvent(from, event, params) ? 1 : 0;
    };
    return npc;
}

Util::RTTID_CreateRegistration s_npcGenericCreate("NPCGeneric",
                                                  &xBaseCreateEntry<Sext::NPCGeneric, &CreateNPCGeneric>);

// Does nothing when there is no current scene, so the phases below need no test of their own.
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
        // Each NPC is set up and started before the next one is visited. An event that reaches a
        // later NPC during this pass therefore finds no client there yet.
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
    }
    void Timestep(float dt) override
    {
        ForEachNPC([dt](zNPCGeneric* npc) { npc->Update(dt); });
    }
};

zNPCManagerStandIn s_npcManagerStandIn;

} // namespace

void zNPCGeneric::SceneSetup()
{
    // A client that already exists is kept, so a repeated set-up makes no second one.
    if (btClient)
        return;
    World::EntityManager* manager = World::GetEntityManager();
    const uint64_t templateID = asset->NPCTemplate.Get();
    const auto* npcTemplate =
        manager ? static_cast<const Sext::NPCTemplate*>(manager->FindAssetOfType(templateID, kTemplateType)) : nullptr;
    if (!npcTemplate)
    {
        // An NPC that names no template at all is accepted silently; only an id that leads to no
        // loaded template is reported.
        if (templateID != 0)
            OSReport("zNPCGeneric: NPC 0x%016llX names 0x%016llX as its template, which is no loaded NPC template; "
                     "it has no behaviour\n",
                     static_cast<unsigned long long>(id), static_cast<unsigned long long>(templateID));
        return;
    }
    const uint64_t setID = npcTemplate->BehaviorSet.Get();
    // With no behaviour set btClient stays null, which the other methods take to mean that there
    // is nothing to run.
    if (setID != 0)
        btClient = zNPCBTClient::Create(this, setID);
}

void zNPCGeneric::ResetBehaviour()
{
    if (!btClient)
        return;
    // Reset comes first, so that the behaviour does not start on top of the state of its previous
    // run.
    btClient->Reset();
    btClient->StartBehavior();
}

void zNPCGeneric::Update(float dt)
{
    if (btClient)
        btClient->Update(dt);
}

void zNPCGeneric::SceneExit()
{
    if (!btClient)
        return;
    // The client must exit while the pointer still holds it. Once the pointer is null, updates and
    // events pass the NPC by, and SceneSetup can make a new client.
    btClient->Exit();
    btClient = nullptr;
}

void zNPCInstallStandIn()
{
    // Whatever module held this place before is replaced, not remembered, so removal leaves the
    // place empty.
    g_gameModules[GAME_MODULE_NPC_MANAGER] = &s_npcManagerStandIn;
}

void zNPCRemoveStandIn()
{
    if (g_gameModules[GAME_MODULE_NPC_MANAGER] == &s_npcManagerStandIn)
        g_gameModules[GAME_MODULE_NPC_MANAGER] = nullptr;
}
