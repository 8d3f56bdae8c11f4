// The player-location connector.
#include "Game/Players/zPlayerLocationEntConnector.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Schema/Sext/Control.h"
#include "Schema/Sext/Entities.h"

namespace {

// Moves a list of widgets to the place of a followed player or NPC, by event and, if the asset
// asks for it, every frame after that. Create ties the connector to its asset and event callback;
// Setup then resolves the widgets and the followed entity, which has to happen before a move can
// have an effect. The move event places the widgets once and may set the active flag, which the
// scene's update row tests each frame. Exit frees the widget array, and Setup, the scene end event
// and the destructor all go through it.
constexpr uint32_t kEventMoveToPlayerLocation = Util::EventId("Move to Player Location");
constexpr uint32_t kEventStopMoveToPlayerLocation = Util::EventId("Stop Move to Player Location");
constexpr uint32_t kEventSceneBegin = 0xD576CA21;
constexpr uint32_t kEventSceneEnd = 0x2DE3146B;
constexpr uint32_t kTypePlayer = 85;

// Registers Create under the asset's type name during static initialisation; nothing else here
// refers to this object.
Util::RTTID_CreateRegistration s_connectorCreate(
    "Player_Location_Ent_Connector",
    &xBaseCreateEntry<Sext::Player_Location_Ent_Connector, &Sext::Player_Location_Ent_Connector::Create>);

// The cast turns away an object of another type, so HandleEvent only ever runs on a connector.
int ConnectorEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (auto* connector = xBaseCast<zPlayerLocationEntConnector>(to))
        connector->HandleEvent(from, event, params);
    return 0;
}

} // namespace

World::Entity* Sext::Player_Location_Ent_Connector::Create(World::EntityHandleBase* handle,
                                                           Sext::Player_Location_Ent_Connector* asset)
{
    auto* connector = xBaseNew<zPlayerLocationEntConnector>(handle);
    if (!connector)
        return nullptr;
    // Only the links to the asset are made here. Entities are looked up in Setup, since others of
    // the scene may not have been created yet.
    xBaseInit(connector, &asset->base);
    connector->asset = asset;
    connector->eventFunc = ConnectorEventCB;
    connector->linkArray = &asset->EventLinksNew;
    return connector;
}

zPlayerLocationEntConnector::~zPlayerLocationEntConnector()
{
    // Covers a connector destroyed without a scene end event; after an earlier Exit it finds a
    // null array and frees nothing.
    Exit();
}

void zPlayerLocationEntConnector::Setup()
{
    // Setup can run more than once, from the scene's setup row and from the scene begin event.
    // Without this the earlier array would leak.
    Exit();
    if (!asset)
        return;
    const uint32_t count = asset->Widgets.size();
    if (count)
        ents = static_cast<xEnt**>(
            Memory::AllocGlobalHeap(sizeof(xEnt*) * count, Memory::GlobalHeap, eMemMgrTag_EntityMisc));
    // With no widgets or a failed allocation the count is 0, and every loop over ents then does
    // nothing.
    numWidgets = ents ? static_cast<int>(count) : 0;
    // A widget that is not found keeps its place as a null entry, which the move skips.
    for (int i = 0; i < numWidgets; ++i)
        ents[i] = xEntFromBase(zSceneFindEntity(asset->Widgets[i].Get()));

    // A player or an NPC body follows as it is; an NPC through its body.
    attachEnt = nullptr;
    // Anything that is neither a player nor an NPC leaves attachEnt null, and moves then do
    // nothing.
    xBase* followed = zSceneFindEntity(asset->Player.Get());
    if (followed && (followed->typeID == kTypePlayer || followed->typeID == zNPCEntity::kType))
        attachEnt = xEntFromBase(followed);
    else if (zNPC::IsNPCBase(followed))
        attachEnt = static_cast<zNPCBase*>(followed)->npcEntity;

    continuousUpdate = asset->ContinuousUpdate.get();
    vectorOffset = {asset->VectorOffset.x.get(), asset->VectorOffset.y.get(), asset->VectorOffset.z.get()};
    useAssetOffset = asset->UseAssetOffset.get();
}

void zPlayerLocationEntConnector::Exit()
{
    if (ents)
        Memory::FreeGlobalHeap(ents, Memory::GlobalHeap);
    // The pointer and the count are cleared together, because the move loop trusts numWidgets
    // alone before it indexes ents.
    ents = nullptr;
    numWidgets = 0;
}

void zPlayerLocationEntConnector::MoveEntsToPlayerLocation()
{
    World::xOGModel* followed = attachEnt ? attachEnt->Model() : nullptr;
    if (!followed || !asset)
        return;
    for (int i = 0; i < numWidgets; ++i)
    {
        xEnt* widget = ents[i];
        World::xOGModel* model = widget ? widget->Model() : nullptr;
        if (!model)
            continue;
        // Starts afresh for each widget, so one widget's own position or rotated offset does not
        // carry over to the next.
        xVec3 offset = vectorOffset;
        if (useAssetOffset && widget->asset)
            offset = {widget->asset->Pos.x.get(), widget->asset->Pos.y.get(), widget->asset->Pos.z.get()};
        if (asset->OffsetIsLocal.get())
        {
            // The source is copied because the result is written back into offset. Multiplied by
            // the followed model's matrix, the offset turns with the model; otherwise it stays
            // along the world's axes.
            const xVec3 local = offset;
            xMat3x3RMulVec(&offset, &followed->Mat, &local);
        }
        // Copying the whole matrix brings the position along; the other branch leaves the widget's
        // own rotation as it is.
        if (asset->MatchOrientation.get())
            model->Mat = followed->Mat;
        else
            model->Mat.pos = followed->Mat.pos;
        // The position was overwritten just above, so repeated moves do not pile up offsets: with
        // the followed model at x 10 and an offset of 2, the widget is at 12 after every call.
        model->Mat.pos += offset;
    }
}

void zPlayerLocationEntConnector::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case kEventMoveToPlayerLocation:
        if (numWidgets == 0)
            return;
        // The flag only adds the later frames; the first move happens at once either way. A
        // connector without widgets has returned already and does not become active.
        if (continuousUpdate)
            active = true;
        MoveEntsToPlayerLocation();
        return;
    // The widgets stay where the last move left them.
    case kEventStopMoveToPlayerLocation: active = false; return;
    case kEventSceneBegin: Setup(); return;
    case kEventSceneEnd: Exit(); return;
    default: return;
    }
}

void zPlayerLocationEntConnectorInstallSceneKinds()
{
    // The setup table may have no row for this type, in which case nothing is installed.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPlayerLocationEntConnector::kType))
        kind->setup = [](xBase* object, zScene*) {
            if (auto* connector = xBaseCast<zPlayerLocationEntConnector>(object))
                connector->Setup();
        };
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPlayerLocationEntConnector::kType))
        kind->update = [](xBase* object, xScene*, float) {
            // A connector without continuous update does not become active, so it is moved by its
            // event alone and not from here.
            if (auto* connector = xBaseCast<zPlayerLocationEntConnector>(object); connector && connector->active)
                connector->MoveEntsToPlayerLocation();
        };
}

// Empties the same two rows that the install function fills, leaving the rows themselves in the
// tables.
void zPlayerLocationEntConnectorRemoveSceneKinds()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPlayerLocationEntConnector::kType))
        kind->setup = nullptr;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPlayerLocationEntConnector::kType))
        kind->update = nullptr;
}
