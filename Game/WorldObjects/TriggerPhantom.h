// Phantom triggers (type TriggerPhantom): a trigger volume the physics world
// feeds. Its phantom (an axis-aligned box, an oriented box, a sphere or a
// capsule) on the triggers' collision layer finds the bodies that overlap it;
// the trigger announces entries and exits to itself (its links route them),
// replies to what entered or left through its reply links, pushes what enters
// by its action, deals damage over time to players inside, and counts bodies
// and their weight against two thresholds. The box kind hears of overlaps
// inside the world step; the shape kinds look at their penetrations once a
// frame in the scene's update.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Platform/Physics/hkpPhantom.h"

#include <cstdint>

class TriggerPhantom;
namespace Sext {
struct TriggerPhantomAsset;
}

// The box kind's phantom: hears of each collidable that comes or goes during
// the world step and tells its trigger.
class AabbPhantomCollector final : public hkpAabbPhantom, public hkpPhantomOverlapListener
{
public:
    AabbPhantomCollector(const hkAabb& aabb, uint32_t filterInfo, TriggerPhantom* trigger);
    ~AabbPhantomCollector() override;
    void collidableAddedCallback(const hkpCollidableAddedEvent& event) override;
    void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override;

    uint32_t overlapCount = 0; // recorded bodies inside (cameras not counted)
    TriggerPhantom* owner;
};

// The shape kinds' phantom: keeps out of its overlap list what cannot
// penetrate a trigger.
class SimpleShapePhantomCollector final : public hkpSimpleShapePhantom, public hkpPhantomOverlapListener
{
public:
    SimpleShapePhantomCollector(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo, uint32_t kind,
                                TriggerPhantom* trigger);
    ~SimpleShapePhantomCollector() override;
    void collidableAddedCallback(const hkpCollidableAddedEvent& event) override;
    void collidableRemovedCallback(const hkpCollidableRemovedEvent&) override {}

    uint32_t type;             // the record's shape kind
    uint32_t overlapCount = 0; // not used by the shape kinds
    TriggerPhantom* owner;
};

class TriggerPhantom : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 92;
    static constexpr int kMaxPenetrations = 100;
    static constexpr int kMaxDotTargets = 8;
    // The record's shape kinds.
    enum : uint32_t
    {
        SHAPE_AABBOX = 0,
        SHAPE_BOX = 1,
        SHAPE_SPHERE = 2,
        SHAPE_CAPSULE = 3,
    };

    explicit TriggerPhantom(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    // The phantom leaves the world before the object goes.
    ~TriggerPhantom() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::TriggerPhantomAsset* asset);

    // The header and links, the phantom in the world, the lists cleared.
    virtual void Init(Sext::TriggerPhantomAsset* asset);
    // The record again by uid, its links, a new phantom, the include and
    // exclude lists again, then Reset.
    virtual void DebugReset();
    // A new phantom as Init builds it, detection as stored, the tracked bodies
    // and damage targets forgotten without exit events.
    virtual void Reset();
    // The include and exclude lists resolved.
    virtual void Setup();
    virtual void HandleEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

    // The phantom's frame (shape kinds) or its centre (box kind).
    xMat4x3* DriveGetCurMat(int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* originalMat, bool option1,
                        bool option2, float yaw, float dt) override;

    // One frame: entries and exits (shape kinds) or pushes (box kind), then
    // damage over time while detection is on.
    void Update(float dt);
    void UpdatePenetrations();

    // Exclusion first (the object, or a group holding it at any depth), then
    // an empty include list takes everything, else only what it names.
    bool IsAffectedByTrigger(xBase* object) const;
    // A phantom without property 7777, or a body that is not fixed.
    static bool CanPenetrate(const hkpCollidable* collidable);
    // Without property 6666, or with it at 1.
    static bool CheckForActiveBodyPartProperty(const hkpWorldObject* object);
    // The weight a body brings (see the source); 0 without one.
    static float getCollidableWeight(const hkpCollidable* collidable);
    // A player the trigger affects, with damage and a frequency set.
    bool IsDotTarget(xBase* object) const;
    void DealDotDamage(float dt);
    bool NotifyWeightThresholdEnter(float now, float before) const;
    bool NotifyWeightThresholdExit(float now, float before) const;
    // The phantom's transform; the box kind's is its centre without turn.
    hkTransform getTransform() const;
    // The push of the record's action on a body, on its first contact or a
    // continued one.
    void ApplyTriggerPhysics(const hkpCollidable* collidable, bool firstContact);
    // The trigger's reply links from `reply` send their events to `other`.
    void Listen(xBase* other, uint32_t reply);

    // The box kind's phantom heard of a collidable coming (accept: it is
    // recorded) or going.
    void AabbAdded(const hkpCollidable* collidable, bool& accept);
    void AabbRemoved(const hkpCollidable* collidable, bool wasAdded);

    void DumpState(System::JsonWriter& json) const override;

    hkpPhantom* collector = nullptr; // the object's own reference besides the world's
    hkpPhantomOverlapListener* listener = nullptr; // the collector as its own listener
    Sext::TriggerPhantomAsset* Asset = nullptr;
    // The shape kinds' tracked bodies, in order of entry, with their weights
    // (fraction dropped), their owners' types and the owners themselves (an
    // owner is read when the body enters: a body may be gone by its exit).
    const hkpCollidable* penetrationList[kMaxPenetrations] = {};
    float weightList[kMaxPenetrations] = {};
    uint32_t baseTypeList[kMaxPenetrations] = {};
    xBase* ownerList[kMaxPenetrations] = {};
    int penetrationCount = 0;
    float penetrationWeight = 0.0f;
    float prevPenetrationWeight = 0.0f;
    uint32_t includedEntCount = 0;
    uint32_t excludedEntCount = 0;
    xBase** includedEnt = nullptr; // tag eMemMgrTag_EntityTrigger
    xBase** excludedEnt = nullptr;
    uint32_t includedCapacity = 0;
    uint32_t excludedCapacity = 0;
    bool enabled = false; // detection and pushing on
    xBase* dotTargetList[kMaxDotTargets] = {};
    float dotTimerList[kMaxDotTargets] = {}; // seconds to the next tick
    int dotTargetCount = 0;
    xMat4x3 driveCurMat{};
    uint32_t playersEnteredFlag = 0; // bit n: player n is inside

private:
    void BuildPhantom();
    void ReleasePhantom();
    void AddToWorld();
    void ClearLists();
    void ResolveLists();
    void Send(uint32_t event);
    void AddDotTarget(xBase* object);
    void RemoveDotTarget(xBase* object);
    // The shape kinds' tracked list; false when it is full.
    bool AddPenetratingCollidableToList(const hkpCollidable* collidable, xBase* owner);
    void RemovePenetratingCollidableFromList(int i);
    int FindTracked(const hkpCollidable* collidable) const;
    void HandleExit(int i);
    void HandleEntry(const hkpCollidable* collidable);
};

int TriggerPhantomEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
