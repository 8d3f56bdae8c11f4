// Checkpoints: activation along the level, the players' respawn at the active
// one, and its id in the save state.
#include "Game/WorldObjects/zCheckpoint.h"

#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSerial.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zTriggerEvents.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Scene.h"

#include <algorithm>
#include <cstddef>

namespace {

// Tracks the checkpoint the players respawn at and puts them there. Init wires a trigger to the
// checkpoint, the trigger's event comes back through EventCB to Activate, and Activate moves the
// one static pointer, currentActivePtr, that SceneReset, Save and DumpState read. SceneInit must
// run before the others use that pointer in a new scene, because it drops the previous scene's
// value and picks the start. Places come from PositionFor, with the player's own record, read by
// Placement, as the fallback.
constexpr uint32_t kMissionStart = 1;
// The reverb manager's defaults: no reverb, half a second of fade.
constexpr uint32_t kReverbNone = 0;
constexpr float kReverbFadeTimeDefault = 0.5f;

Util::RTTID_CreateRegistration s_checkpointCreate("Checkpoint",
                                                  &xBaseCreateEntry<Sext::zCheckpointAsset, &zCheckpoint::Create>);

int PlayerCount()
{
    // The loops below hand their index to zPlayerAt, so the count is held between 0 and
    // kMaxPlayers whatever the global says.
    return std::clamp(globals.players.numPlayers, 0, zPlayer::kMaxPlayers);
}

// Where a player stands when placed: its record's place and yaw.
void Placement(const zPlayer* player, xVec3& pos, float& yaw)
{
    // The origin and a yaw of zero stand for a player without a record, so the callers'
    // uninitialised variables are set on both paths.
    pos = {};
    yaw = 0.0f;
    if (const Sext::xEntAsset* placed = player->asset)
    {
        pos = {placed->Pos.x.get(), placed->Pos.y.get(), placed->Pos.z.get()};
        yaw = placed->Orientation.yaw.get();
    }
}

void PutOnPlayerLayer(zPlayer* player)
{
    if (player->characterController.controllerType != xHavokCharacterController::NONE)
        player->characterController.SetCollisionFilter(ePlayerLayer);
}

} // namespace

World::Entity* zCheckpoint::Create(World::EntityHandleBase* handle, Sext::zCheckpointAsset* asset)
{
    zCheckpoint* checkpoint = xBaseNew<zCheckpoint>(handle);
    if (checkpoint)
        checkpoint->Init(asset);
    return checkpoint;
}

void zCheckpoint::Init(Sext::zCheckpointAsset* a)
{
    xBaseInit(this, &a->base);
    asset = a;
    eventFunc = EventCB;
    linkArray = &a->EventLinksNew;
    const World::EntityManager* manager = World::GetEntityManager();
    // An id that finds no handle leaves trigger null. The checkpoint then gets no link, and its
    // activation has to come from SceneInit or from an event sent some other way.
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(a->triggerID.Get()) : nullptr;
    trigger = handle ? xBaseFromEntity(handle->entity) : nullptr;
    positionCount = a->Positions.size();
    positions = positionCount ? static_cast<zDirection**>(xMemAlloc(
                                    Memory::GlobalHeap, positionCount * sizeof(zDirection*), 0, eMemMgrTag_Checkpoint))
                              : nullptr;
    // An empty list and a failed allocation both end as a count of 0, which PositionFor's range
    // test turns into no position.
    if (!positions)
        positionCount = 0;
    for (uint32_t i = 0; i < positionCount; ++i)
        positions[i] = xBaseCast<zDirection>(zSceneFindObject(a->Positions[i].Get()));
    if (!trigger)
        return;
    // The trigger's links give way to one: its "Enter Any" activates this
    // checkpoint.
    triggerLinkNew = {};
    triggerLinkNew.srcEvent.type = static_cast<int32_t>(eEventEnterAny);
    triggerLinkNew.dstEvent.type = static_cast<int32_t>(eEventCheckpointActivate);
    triggerLinkNew.dstAssetID.Set(id);
    triggerLinkNewAsset.EventLinksArray.count = 1u;
    triggerLinkNewAsset.EventLinksArray.data.RelocateTo(&triggerLinkNew);
    // The trigger now points at members of this checkpoint, so they must stay in place for as long
    // as it can send events. If two checkpoints name the same trigger, the later Init takes it
    // over.
    trigger->linkArray = &triggerLinkNewAsset;
}

bool zCheckpoint::IsMissionStart() const
{
    return asset->type.get() == kMissionStart;
}

// Entry 0 is read only once the range test has passed, so an empty list gives null. With entries A
// and null, player 1 gets A, and with store A is also written into entry 1. If entry 0 is null as
// well, the caller falls back to Placement.
zDirection* zCheckpoint::PositionFor(int i, bool store)
{
    if (i < 0 || static_cast<uint32_t>(i) >= positionCount)
        return nullptr;
    if (!positions[i] && i > 0 && store)
        positions[i] = positions[0];
    return positions[i] ? positions[i] : positions[0];
}

void zCheckpoint::Activate(bool force)
{
    // Entering the active checkpoint's trigger again changes nothing: no second save and no timer
    // step.
    if (currentActivePtr == this)
        return;
    // Equal indices pass. With index 3 active, another checkpoint of index 3 takes over; one of
    // index 2 does not, yet still runs the steps below.
    if (force || !currentActivePtr || currentActivePtr->asset->index.get() <= asset->index.get())
        currentActivePtr = this;
    if (globals.timingGame)
    {
        // The span since the last tick is added and the tick moved up to now, so the next addition
        // does not count the same time again.
        globals.gameTimer += static_cast<int64_t>(OSGetTime()) - globals.lastGameTick;
        globals.lastGameTick = static_cast<int64_t>(OSGetTime());
    }
    if (asset->savePoint.get())
        zSceneSave(globals.sceneCur, false);
    // Each player with a position of its own (or the first one's); a player
    // without either keeps its own placement as its floor.
    const int players = std::min<int>(static_cast<int>(positionCount), PlayerCount());
    // Ends at the shorter of the two counts: with two positions and four players, players 0 and 1
    // are visited.
    for (int i = 0; i < players; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (!player)
            continue;
        xVec3 floor;
        float yaw;
        // Without store the list stays as loaded; Reset is what fills its gaps.
        if (const zDirection* position = PositionFor(i, false))
            floor = *position->GetLocation();
        else
            Placement(player, floor, yaw);
        player->SetFloorPosition(floor);
    }
}

void zCheckpoint::SceneInit(zScene* scene)
{
    // The pointer is static and outlives its scene. Left set, it would have Activate read the
    // index of a checkpoint from the scene before.
    currentActivePtr = nullptr;
    if (!scene)
        return;
    zCheckpoint* saved = nullptr;
    zCheckpoint* missionStart = nullptr;
    scene->ForEach<zCheckpoint>(kType, [&](zCheckpoint* checkpoint) {
        if (globals.loadSavedCheckpoint && checkpoint->id == globals.curCheckPointUID)
            saved = checkpoint;
        if (checkpoint->IsMissionStart())
            missionStart = checkpoint;
    });
    // The saved checkpoint goes before the mission start, and the last match wins if several are
    // mission starts. With the pointer null, Activate(false) accepts the choice whatever its
    // index.
    if (zCheckpoint* chosen = saved ? saved : missionStart)
        chosen->Activate(false);
}

void zCheckpoint::SceneReset(zScene* scene)
{
    const int players = PlayerCount();
    for (int i = 0; i < players; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (!player)
            continue;
        player->fallingTime = 0.0f;
        if (i < 2)
            player->ShowPlayer();
        player->ResetHealth();
    }
    // Healing and showing are done above because both ways out need them: the active checkpoint's
    // positions, or each player's own placement.
    if (currentActivePtr)
    {
        currentActivePtr->Reset(scene);
        return;
    }
    for (int i = 0; i < players; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (!player)
            continue;
        xVec3 pos;
        float yaw;
        Placement(player, pos, yaw);
        player->LoadCheckPointB(pos, yaw);
        PutOnPlayerLayer(player);
    }
}

void zCheckpoint::Reset(zScene*)
{
    const int players = PlayerCount();
    const int placed = std::min<int>(static_cast<int>(positionCount), players);
    for (int i = 0; i < placed; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (!player)
            continue;
        xVec3 pos;
        float yaw;
        if (const zDirection* position = PositionFor(i, true))
        {
            pos = *position->GetLocation();
            yaw = position->GetYaw();
        }
        else
            Placement(player, pos, yaw);
        player->LoadCheckPointB(pos, yaw);
    }
    // Covers all players, not just those placed above: one beyond the position list is not moved
    // but still gets its layer.
    for (int i = 0; i < players; ++i)
    {
        if (zPlayer* player = zPlayerAt(i))
            PutOnPlayerLayer(player);
    }
    // Sent last, when the players already stand at their new places; an id of 0 means there is no
    // script to run.
    if (const uint64_t script = asset->scriptID.Get())
        zEntEvent(script, kEventScriptRun, nullptr);
}

void zCheckpoint::Save(xSerial* serial)
{
    serial->Write(static_cast<long long>(ActiveID()));
}

int zCheckpoint::EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zCheckpoint* checkpoint = xBaseCast<zCheckpoint>(to);
    if (!checkpoint)
        return 0;
    // Activation by event is not forced, so walking back through an earlier trigger does not pull
    // the respawn point back.
    if (event == eEventCheckpointActivate)
        checkpoint->Activate(false);
    else if (event == kEventSetGlobalReverb && params)
    {
        // Both start at zero. A fade of 0 counts as not given and becomes 0.5 seconds, so an
        // instant change cannot be asked for this way.
        uint32_t type = 0;
        float fade = 0.0f;
        zEntEventParam(params, offsetof(Sext::EventActionSetGlobalReverb, reverbType), type);
        zEntEventParam(params, offsetof(Sext::EventActionSetGlobalReverb, fadeTime), fade);
        g_game.sound->SetGlobalReverb(type ? type : kReverbNone, fade != 0.0f ? fade : kReverbFadeTimeDefault);
    }
    return 1;
}

void zCheckpoint::DumpState(System::JsonWriter& json) const
{
    json.Key("index");
    json.Int(asset->index.get());
    json.Key("active");
    json.Bool(currentActivePtr == this);
    json.Key("trigger");
    json.Hex(trigger ? trigger->id : 0);
}
