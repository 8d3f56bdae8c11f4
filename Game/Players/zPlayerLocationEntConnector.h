// The player-location connector: a scene object that snaps a list of objects
// (its widgets) to a player or an NPC, once or every frame, optionally with an
// offset (the object's own placement, or a vector given in the world or in
// the followed body's frame) and the followed body's orientation.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"

#include <cstdint>

class xEnt;
namespace Sext {
struct EventAny;
struct Player_Location_Ent_Connector;
} // namespace Sext

class zPlayerLocationEntConnector : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 205; // "Player_Location_Ent_Connector"

    explicit zPlayerLocationEntConnector(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zPlayerLocationEntConnector() override;

    // The widgets found by uid, the followed body (a player, an NPC body, or
    // the body of an NPC), and the asset's options.
    void Setup();
    // Every widget moved to the followed body, with its offset.
    void MoveEntsToPlayerLocation();
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The widget list freed.
    void Exit();

    const Sext::Player_Location_Ent_Connector* asset = nullptr;
    int numWidgets = 0;
    bool continuousUpdate = false;
    bool active = false; // moves its widgets every frame
    xVec3 vectorOffset{};
    bool useAssetOffset = false;
    xEnt** ents = nullptr; // numWidgets entries (null: not found)
    xEnt* attachEnt = nullptr;
};

// The scene's kind rows of the connector: its set-up and its update (the
// widgets follow every frame while active).
void zPlayerLocationEntConnectorInstallSceneKinds();
void zPlayerLocationEntConnectorRemoveSceneKinds();
