// Shape triggers (type TriggerOG, "Trigger: Player"): a box, sphere, cylinder,
// circle or polygonal volume that answers whether a point is inside it and
// whether a movement segment crosses it, without the physics world. The scene
// keeps a list of them (where each is, how far away a player may be and still
// reach it, which players are inside) that the players' trigger crossing walks
// every frame; the crossing then sends the trigger its entry and exit events,
// which its links route. Entity triggers (type TriggerEnt) are shape triggers
// too, watching named objects instead of players.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Game/Services/zTriggerList.h"

#include <cstdint>

class zPolygonalVolume;
namespace Sext {
struct Matrix43POD;
struct TriggerOGBase;
struct zTriggerAsset;
} // namespace Sext

// The shape kinds (the record's subtype).
enum zTriggerSubType : uint8_t
{
    TRIGGER_BOX = 0,
    TRIGGER_SPHERE = 1,
    TRIGGER_CYLINDER = 2,
    TRIGGER_CIRCLE = 3,
    TRIGGER_POLYGON = 4,
};

// One observer of a trigger's "Enter Any" and "Exit Any": `invoker` is called
// with `obj`, the event and the event's sender.
struct zTriggerObserver
{
    void* obj;
    void (*invoker)(void* obj, uint32_t event, xBase* sender);
};

class zTrigger : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 93;
    static constexpr int kObservers = 8;

    explicit zTrigger(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zTriggerAsset* asset);

    // Bone -1 or any: the trigger's frame.
    xMat4x3* DriveGetCurMat(int bone) override;
    // The passenger rides the trigger's frame.
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone) override;
    // Carried by a driver: the frame follows, then the list entry.
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* originalMat, bool option1,
                        bool option2, float yaw, float dt) override;

    // Inside the shape, boundary included. A polygon trigger without its
    // volume holds nothing.
    bool PointIntersects(const xVec3& p) const;
    // Box and sphere: the frame's position; polygon: the middle of the
    // volume's bounding box. False, `out` untouched, for the other kinds.
    bool GetCenter(xVec3* out) const;
    // 20 beyond the shape's size for boxes (the longest axis) and spheres (the
    // radius); -1 (no distance cull) for the others.
    float GetUpdateDistance() const;
    // The list entry's centre and squared distance from the shape now; nothing
    // for a trigger without an entry (entity triggers).
    void UpdateTriggerEntry();
    // The scene list's entry of this trigger; null when it has none.
    zTriggerListEntry* ListEntry() const;

    // Watch "Enter Any" and "Exit Any": false when the eight slots are taken.
    bool AddObserver(const zTriggerObserver& observer);
    void RemoveObserver(void* obj);

    void DumpState(System::JsonWriter& json) const override;

    xMat4x3 mat{}; // box: scaled axes and centre (the box spans -0.5 to 0.5 of each axis); sphere: its centre
    Sext::TriggerOGBase* asset = nullptr;
    uint8_t triggerSubType = TRIGGER_BOX;
    bool hasReplyLink = false;
    xVec3 trigDir{}; // with DirFlag 1: crossings are let through one way only
    zPolygonalVolume* polygonBounds = nullptr;
    zTriggerObserver* observers = nullptr; // kObservers slots (tag eMemMgrTag_Trigger)
    zTriggerListEntry* listEntry = nullptr;
};

// The shape trigger of an object of type 93 or 94; null for anything else.
zTrigger* zTriggerFrom(xBase* object);
const zTrigger* zTriggerFrom(const xBase* object);

// Header, kind, frame, links, direction, reply links and observer slots.
void zTriggerInit(zTrigger* trigger, Sext::TriggerOGBase* asset);
// The list entry cleared, the flags as stored, the frame (or volume) again.
void zTriggerReset(zTrigger* trigger);
// The record again by uid, then zTriggerReset; a polygon without its volume
// becomes a sphere.
void zTriggerDebugReset(zTrigger* trigger);
int zTriggerEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

// Every link of the trigger from `reply` ("Enter Reply" or "Exit Reply")
// sends its destination event to `to`, the object that entered or left: the
// link's destination, disabled flag and checks are not consulted.
void zTriggerSendReplies(xBase* trigger, uint32_t reply, xBase* to);

// The scene's list of player triggers (type 93), built at the scene's set-up
// (after every polygon trigger of types 93 and 94 has found its volume) and
// freed at its exit.
extern zTriggerListEntry* gTriggerList;
extern int gTriggerListSize;
void zSceneSetupTriggers();
void zTriggerSceneExit();

// The box's frame from a stored placement: the scaled axes and the position.
xMat4x3 zTriggerPlacement(const Sext::Matrix43POD& transform);

// The segment from `start` to `end` against the box `frame` (scaled axes, the
// box from -0.5 to 0.5 of each): true when it touches the box; `endInside`
// tells whether `end` lies in it.
bool xRayHitsTrigger(const xVec3& start, const xVec3& end, const xMat4x3& frame, bool& endInside);
// The same against a sphere, with `dir` the segment's unit direction and `len`
// its length.
bool xRayHitsTrigger(const xVec3& start, const xVec3& end, const xVec3& dir, float len, const xSphere& sphere,
                     bool& endInside);
// The point of the segment's line on the plane x = `x` (its y and z in a, b);
// false for a segment whose extent along x is under 1e-5. The Y and Z forms
// give (x, z) and (x, y).
bool xRayHitsPlaneX(const xVec3& start, const xVec3& end, float x, float& a, float& b);
bool xRayHitsPlaneY(const xVec3& start, const xVec3& end, float y, float& a, float& b);
bool xRayHitsPlaneZ(const xVec3& start, const xVec3& end, float z, float& a, float& b);

// The players' view of the scene list (installed with the world objects).
zTriggerList& zTriggerSceneList();
