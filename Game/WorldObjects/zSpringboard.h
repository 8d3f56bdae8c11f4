// Springboards (type Springboard): a placed animated board whose "Springboard"
// animation graph answers to its launch state. Each board fills an entity
// record of its own from its character blob (the model and the animation set)
// and its place.
//
// The launch: a player standing on a plain board (Type 0) is thrown at once
// (Launching); a charging board (Type 1) compresses under the player
// (Compressing), holds compressed once its compress animation has played
// (Compressed) for as long as the player stays, and throws the player who
// steps off it then (Launching); a player who steps off a board still
// compressing fails it (Failed) and it springs back idle. The throw leaves at `Adjustment` units a second along +Y leant by
// (90 - Angle) degrees towards +Z turned by AngleYaw degrees; the hero is
// linked to the board as to a trampoline, so that its springboard action
// plays. A board without an animation player moves through the same states
// on its own at once.
#pragma once

#include "Core/x/xEnt.h"
#include "Schema/Sext/Entities.h"

#include <cstdint>

class zPlayer;
struct xAnimTable;
namespace Sext {
struct EventAny;
struct Springboard;
} // namespace Sext

class zSpringboard : public xEnt
{
public:
    static constexpr uint32_t kType = 250;
    static constexpr uint8_t kChargingType = 1;

    enum State : int32_t
    {
        Idle = 0,
        Compressing = 1,
        Compressed = 2,
        Launching = 3,
        Failed = 4,
    };

    // Does everything: the model from the character blob, the board's own
    // entity record, the animation player, the collision and the reset.
    zSpringboard(World::EntityHandleBase* handle, Sext::Springboard* record);

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::Springboard* record);

    // At its place and turn, collidable; the state is kept.
    void Reset();
    int EventCB(xBase* from, uint32_t event, Sext::EventAny* params);
    // The entity's update, then the launch rule above.
    void Update(float dt);
    // The throw's velocity (units a second).
    xVec3 LaunchVelocity() const;

    void DumpState(System::JsonWriter& json) const override;

    static xAnimTable* FindAnimTable(uint64_t setUid);
    static void InstallAnimTables();
    static void RemoveAnimTables();

    Sext::Springboard* springAsset = nullptr;
    State state = Idle;
    float anglePitch = 0.0f; // radians; 0 straight up
    float angleYaw = 0.0f;   // radians
    // This board's own entity record (each board keeps its own id and model).
    Sext::xEntAsset entAsset{};
    uint64_t animSetId = 0;
    zPlayer* rider = nullptr; // the player a charging board compresses under

private:
    zPlayer* PlayerOnBoard() const;
    void Launch(zPlayer* player);
};
