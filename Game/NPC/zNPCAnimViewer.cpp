// The animation viewer's NPC: its type, activation and update.
#include "Game/NPC/zNPCAnimViewer.h"

#include "Core/x/xOGModel.h"
#include "Engine/Memory/Factory.h"
#include "Engine/World/EntityManager.h"
#include "Game/Anim/zAnimViewer.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCManager.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/NPC.h"

namespace {

// Shows a chosen character as an NPC whose animations are driven by a viewer logic component. Load
// swaps in the viewed character when one is found; Activate then makes the logic and the body if
// they do not exist yet and ties both to this NPC. The logic reads the body only through bodyView,
// which looks up npcEntity at each call and so copes with a missing body. DeactivateNPC cuts that
// link before the components are detached.
constexpr uint32_t kViewedCharacterType = 74;

zNPCBase* AllocateViewer(World::EntityHandleBase* handle)
{
    return xBaseNew<zNPCAnimViewer>(handle);
}

zNPCAnimViewer::Type s_animViewerType;
const zNPCTypeRegistration s_animViewerRow(s_animViewerType, eNPCType_AnimViewer, NPC_TYPE_ANIMVIEWER, "AnimViewer",
                                           &AllocateViewer, zNPCAnimViewer::kType);

} // namespace

bool zNPCAnimViewer::mIsPresent = false;

void zNPCAnimViewer::Type::CreateAnimTable(xAnimTable* table)
{
    zCompLogicAnimViewer::CreateAnimTable(table);
}

const Sext::CharacterAssets* zNPCAnimViewer::ViewedCharacter()
{
    const World::EntityManager* manager = World::GetEntityManager();
    const uint64_t uid = zCompLogicAnimViewer::FindCharacterAssetID();
    return manager && uid ? static_cast<const Sext::CharacterAssets*>(manager->FindAssetOfType(uid, kViewedCharacterType))
                          : nullptr;
}

bool zNPCAnimViewer::Load(const zNPCType* npcType, Sext::NPCAsset* asset, unsigned int recordSize)
{
    if (!zNPCBase::Load(npcType, asset, recordSize))
        return false;
    // When no character is found, characterAsset stays as it was and loading still succeeds.
    if (const Sext::CharacterAssets* viewed = ViewedCharacter())
        characterAsset = viewed;
    return true;
}

bool zNPCAnimViewer::Activate(const zNPCStatus*)
{
    // Set ahead of the allocations, so a failed activation leaves it true until DeactivateNPC
    // clears it.
    mIsPresent = true;
    if (!npcLogic)
        npcLogic = Memory::Creator<Memory::eFactoryMemType_NPCLogic, zCompLogicAnimViewer, zNPCLogic>::Create(
            &zNPCManager::factory);
    if (!npcEntity)
        npcEntity = xBaseNew<zNPCEntity>(handle); // reported by the heap when short
    // The cast gives null for a null npcLogic as well, so the test below covers both a failed
    // creation and a logic of another type.
    auto* logic = dynamic_cast<zCompLogicAnimViewer*>(npcLogic);
    if (!logic || !npcEntity)
    {
        OSReport("zNPCAnimViewer: no room for the viewer's logic or body; it is not activated\n");
        return false; // the caller deactivates, which gives back what was made
    }
    npcEntity->typeID = zNPCEntity::kType;
    npcEntity->owner = this;
    npcEntity->Attached(&npcStatus);
    // The body is attached first and the logic gets its view of it before its own Attached runs,
    // so a body is there to be read from the start.
    logic->npcEntity = &bodyView;
    logic->owner = this;
    logic->Attached(&npcStatus);
    return true;
}

void zNPCAnimViewer::DeactivateNPC(zNPCStatus* status)
{
    mIsPresent = false;
    // This has to come before DetachAllComponents, while npcLogic can still be reached.
    if (auto* logic = dynamic_cast<zCompLogicAnimViewer*>(npcLogic))
        logic->npcEntity = nullptr;
    DetachAllInfoNodes();
    DetachAllComponents(status);
}

void zNPCAnimViewer::Render()
{
    if (npcEntity)
        static_cast<zNPCComponent*>(npcEntity)->Render();
}

void zNPCAnimViewer::Update(float dt)
{
    PreUpdateAllComponents(dt);
    if (npcLogic)
        npcLogic->Update(dt);
    PostUpdateAllComponents(dt);
}

xModelInstance* zNPCAnimViewer::BodyView::GetModel()
{
    return viewer.npcEntity ? viewer.npcEntity->Model() : nullptr;
}

void zNPCAnimViewer::BodyView::GetAABBCenter(xVec3& center) const
{
    if (viewer.npcEntity)
        viewer.npcEntity->GetAABBCenter(center);
    else
        center = 0.0f;
}
