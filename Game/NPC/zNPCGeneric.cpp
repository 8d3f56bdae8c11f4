// Generic NPCs: their type, registry rows, template and behaviour, and the
// earlier body they keep until the NPC body is built.
#include "Game/NPC/zNPCGeneric.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/World/EntityManager.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTManager.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/NPC.h"

namespace {

constexpr uint32_t kTemplateType = 237; // "NPCTemplate"

template <class G>
zNPCBase* AllocateGeneric(World::EntityHandleBase* handle)
{
    return xBaseNew<G>(handle); // zero-filled; reported by the heap when short
}

zNPCGeneric::Type s_genericType;
zNPCGeneric::Type s_qxGenericType;
const zNPCTypeRegistration s_genericRows[] = {
    {s_genericType, eNPCType_NPCGeneric, NPC_TYPE_GENERIC, "NPCGeneric", &AllocateGeneric<zNPCGeneric>,
     zNPCGeneric::kType},
    {s_qxGenericType, eNPCType_QXGeneric, NPC_TYPE_QX_GENERIC, "QXGeneric", &AllocateGeneric<zNPCQXGeneric>,
     zNPCQXGeneric::kType},
};

} // namespace

const zNPCHitReactionTable zNPCGeneric::sNPCGenericHitReactionTable[2] = {
    {Sext::eHitSource::eHitSourceGENERAL, eNPCHitReaction_Unknown},
    {Sext::eHitSource::eHitSourceKNOCKBACK, eNPCHitReaction_Damage},
};

void zNPCGeneric::Type::InitTypeParameters()
{
    hasEntity = true;
    logicCreator = &Memory::Creator<Memory::eFactoryMemType_NPCLogic, zNPCBTManager, zNPCLogic>::Get();
    perceptionCreator = &Memory::Creator<Memory::eFactoryMemType_NPCPerception, zNPCPerception, zNPCPerception>::Get();
    // The steering is the earlier body's, made at activation for an NPC on a
    // net; combat, quick-time combat and effects come with the NPC body.
}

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
    World::EntityManager* manager = World::GetEntityManager();
    const uint64_t templateID = npcAsset->NPCTemplate.Get();
    const auto* templateAsset =
        manager ? static_cast<const Sext::NPCTemplate*>(manager->FindAssetOfType(templateID, kTemplateType)) : nullptr;
    if (templateAsset)
    {
        npcTemplate = zNPCTemplate::Create(&zNPCManager::factory);
        if (npcTemplate)
        {
            npcTemplate->Setup(templateAsset, this);
            npcTemplate->combatParams.hitReactionTable = sNPCGenericHitReactionTable;
            npcTemplate->combatParams.hitReactionTableCount = 2;
        }
        else
            OSReport("zNPCGeneric: no room in the NPC factory for the template of NPC 0x%016llX\n",
                     static_cast<unsigned long long>(id));
    }
    else if (templateID != 0)
        OSReport("zNPCGeneric: NPC 0x%016llX names 0x%016llX as its template, which is no loaded NPC template; "
                 "it has no template and no behaviour\n",
                 static_cast<unsigned long long>(id), static_cast<unsigned long long>(templateID));

    // The earlier body: its character's model and its template's collision.
    zNPCEntity* body = npcEntity;
    if (!body)
        return;
    if (characterAsset)
        body->ogModel.data = World::xOGModel::Create(characterAsset->ModelInstance,
                                                     World::ModelInstanceArticle::eCastSimpleShadowIfNeeded);
    body->npcTemplateAsset = npcTemplate ? npcTemplate->templateAsset : nullptr;
}

void zNPCGeneric::SceneSetup()
{
    if (btClient || !npcTemplate || !npcTemplate->templateAsset)
        return;
    const uint64_t setID = npcTemplate->templateAsset->BehaviorSet.Get();
    if (setID != 0)
        btClient = zNPCBTClient::Create(this, setID);
}

bool zNPCGeneric::Activate(const zNPCStatus*)
{
    // Only an NPC placed on a wall net moves itself: one without a net keeps
    // where its record places it.
    if (!npcSteering && npcAsset->WallNet.Get() != 0 && npcEntity)
    {
        npcSteering =
            Memory::Creator<Memory::eFactoryMemType_NPCSteering, zNPCSingleSteering, zNPCSteering>::Create(
                &zNPCManager::factory);
        if (!npcSteering)
            return false;
    }
    // Every player is a perception target, in player order (the players'
    // objects are entities).
    if (npcPerception)
    {
        for (int i = 0; i < zNPCPerception::kMaxTargets; ++i)
        {
            xBase* player = zPlayers().Player(i);
            npcPerception->SetTarget(i, player && player->baseType == kPlayerOGType ? static_cast<xEnt*>(player)
                                                                                    : nullptr);
        }
    }
    return true;
}

void zNPCGeneric::Uninitialize(zNPCStatus*)
{
    if (btClient)
    {
        btClient->Exit();
        btClient = nullptr; // its memory goes with the scene
    }
    zNPCManager::Free(npcTemplate);
    npcTemplate = nullptr;
    if (npcEntity)
        npcEntity->npcTemplateAsset = nullptr;
}

void zNPCGeneric::Render()
{
    if (npcEntity)
        static_cast<zNPCComponent*>(npcEntity)->Render();
}

void zNPCGeneric::Update(float dt)
{
    PreUpdateAllComponents(dt);
    if (npcLogic)
        npcLogic->Update(dt);
    PostUpdateAllComponents(dt);
}
