// Checkpoints (type Checkpoint): placed respawn points. Each names a trigger
// (a shape or phantom trigger) whose "Enter Any" activates it: it becomes the
// scene's active checkpoint unless one further along the level is active, adds
// the elapsed play time to the game timer, saves the game when it is a save
// point, and sets each player's floor position from its own list of positions.
// At the scene's start the saved game's checkpoint (or the mission start) is
// activated; at its set-up and reset the players are healed and put back at
// the active checkpoint's positions. The active checkpoint's id is saved.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Base.h"

#include <cstdint>

class xSerial;
class zDirection;
class zPlayer;
struct zScene;
namespace Sext {
struct zCheckpointAsset;
}

class zCheckpoint : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 249;
    // Sent to the object named by scriptID when players respawn here.
    static constexpr uint32_t kEventScriptRun = 0x0015A4AF;
    static constexpr uint32_t kEventSetGlobalReverb = 0x2D2C129F;

    explicit zCheckpoint(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zCheckpointAsset* asset);

    // The header, the trigger and the positions; the trigger's links become
    // the one link from its "Enter Any" to this checkpoint's
    // "CheckpointActivate".
    void Init(Sext::zCheckpointAsset* asset);
    // Active unless a checkpoint further along is (force: regardless); in
    // every case the play time, the save of a save point and the players'
    // floor positions.
    void Activate(bool force);
    static int EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
    bool IsMissionStart() const;

    // The scene's start: the saved game's checkpoint (when loading a saved
    // checkpoint), else the mission start, activated.
    static void SceneInit(zScene* scene);
    // The scene's set-up and reset: the players healed and shown, then put at
    // the active checkpoint's positions or their own placements.
    static void SceneReset(zScene* scene);
    // The players at this checkpoint's positions, the script told.
    void Reset(zScene* scene);
    // The active checkpoint's id into the save state (0 without one).
    static void Save(xSerial* serial);
    static uint64_t ActiveID() { return currentActivePtr ? currentActivePtr->id : 0; }

    void DumpState(System::JsonWriter& json) const override;

    static inline zCheckpoint* currentActivePtr = nullptr;

    Sext::zCheckpointAsset* asset = nullptr;
    xBase* trigger = nullptr;
    zDirection** positions = nullptr; // Positions.count entries; null where a uid names no direction
    uint32_t positionCount = 0;
    Sext::LinkAsset triggerLinkNewAsset{}; // one link, at triggerLinkNew
    Sext::LinkAssetBaseNew triggerLinkNew{};

private:
    // Position i for a player: entry i, else entry 0 (with `store`, put in
    // entry i's place), else none.
    zDirection* PositionFor(int i, bool store);
};
