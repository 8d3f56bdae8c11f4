// POW groups (type POWGroup) and their POW assets (type POWObject): a group
// fills a box, a sphere or a point of the level with loose physics objects of
// one kind, the kind's model and physics data coming from its POW asset. The
// objects tumble, settle, can be knocked about and, once the player has burst
// them out of their container, fade out after a while. Inside an intact
// container (a simple object whose destructible is still whole) they stay
// inert: no collision and no shadow, until it breaks and they burst away from
// the first player. Listed shape triggers are told when an object enters or
// leaves them.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"

#include <cstdint>

class zEntSimpleObj;
class zPhysicsObject;
class zTrigger;
namespace Sext {
struct EventAny;
struct zPOWGroupAsset;
struct zPOWObjectAsset;
} // namespace Sext
namespace System {
class JsonWriter;
}

// The POW asset: only the kind's model and physics data.
class zPOWObject : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 114;

    explicit zPOWObject(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zPOWObjectAsset* asset);
    void Init(Sext::zPOWObjectAsset* asset);
    // The base state as stored ("Reset", DebugReset).
    void Reset();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    Sext::zPOWObjectAsset* asset = nullptr;
};

class zPOWGroup : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 115;
    // Squared distance from the centre within which a burst pushes objects.
    static constexpr float kBurstLimit = 5.0f;
    // The impulse of a burst.
    static constexpr float kBurstImpulse = 500.0f;

    enum positionDestination
    {
        POSITION_CURRENT = 0, // each object's current position
        POSITION_ORIGINAL = 1, // each object's starting position
    };

    explicit zPOWGroup(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zPOWGroupAsset* asset);
    void Init(Sext::zPOWGroupAsset* asset);
    // The POW asset and the container found; enabled, the objects made.
    void Setup();
    // Base state as stored, bodies out of the world (back on the third update).
    void Reset();
    void DebugReset();
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void SceneExit();

    // The objects made, placed and put into the world.
    void Activate();
    // Every object cleaned up and given back.
    void Unactivate();
    // The objects re-placed at their starting places with new bodies.
    void ResetPhysObj();
    // Every awake body put to sleep.
    void Settle();
    void RemoveFromSimWorld();
    // The slot that holds `object` cleared (it freed itself).
    void Remove(zPhysicsObject* object);
    void InitPositions();
    void SetMatrix();
    void UpdatePositions(int destination, const xMat4x3* frame);
    void GetBoundSphere(xVec3& centre, float& radius) const;
    // A burst from `centre`: objects closer than sqrt(limit) are pushed away
    // from the first player, and the objects' lifetimes start. Nothing while
    // the objects are inside their container.
    void Combat(const xVec3& centre, float limit);
    void SetupDrivenBy();

    // "pow": collisionDisabled, the countdown, and per slot its object's
    // position, lifetime (null while none is set) and alpha, or null.
    void DumpState(System::JsonWriter& json) const override;

    Sext::zPOWGroupAsset* asset = nullptr;
    zEntSimpleObj* destObj = nullptr; // the container
    bool collisionDisabled = false;
    int countdownToActivation = -1; // updates until the objects come back; -1 idle
    xMat4x3 mat{};                  // the volume's frame
    float moveToTime = 0.0f;        // not used
    zPhysicsObject** objPtrs = nullptr; // numObjs slots; null: gone
    int numObjs = 0;
    int collidedWithPlayer = 0;
    int collidedWithPlayerHandled = 0;
    int lifetimeSet = 0;
    int infiniteLife = 0;
    float autoSettleTimer = 0.0f; // seconds
    zTrigger** triggers = nullptr;
    int numTriggers = 0;
    xBase* driver = nullptr;
    xMat4x3 driveInfoMat{};
    uint8_t driveMode = 0;
    bool wasEnabled = false;
    Sext::zPOWObjectAsset* powObjAsset = nullptr;

private:
    // Whether the container's destructible is still whole.
    bool ContainerIntact() const;
    // The slots for the asset's object count (none for a count below 1).
    void AllocSlots();
    // The objects' common set-up values, at `position`.
    bool SetupObject(zPhysicsObject* object, bool reset);
    void FreeObject(int slot);
};

// The set-up and update of POW groups by the scene, and the POW manager among
// the game modules; the removal undoes both.
void zPOWInstall();
void zPOWRemove();
