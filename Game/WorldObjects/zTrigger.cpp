// Shape triggers: their frame, point and segment tests, the scene's list the
// players walk, their events and their part in the driven-link tree.
#include "Game/WorldObjects/zTrigger.h"

#include "Core/x/xEvent.h"
#include "Core/x/xMemMgr.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zNeoDrivenLink.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/WorldObjects/zPolygonalVolume.h"
#include "Game/WorldObjects/zTriggerEvents.h"
#include "Schema/Sext/Triggers.h"
#include "Schema/Sext/VectorLoad.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Holds trigger shapes in the world and answers whether a point or a segment meets them.
// zTriggerInit reads a trigger's record; zSceneSetupTriggers later finds the volumes of polygon
// triggers and builds one shared array with a centre and squared distance for each listed trigger.
// Resetting, placing or carrying a trigger changes its frame and then calls UpdateTriggerEntry, so
// the array follows the shape. The players reach the array and the segment tests through the
// zTriggerList interface, and events come in through zTriggerEventCB.
zTriggerListEntry* gTriggerList = nullptr;
// Counts the entries filled so far, not the room allocated: it grows by one for each trigger while
// the list is built.
int gTriggerListSize = 0;

namespace {

// A second type id that zTriggerFrom accepts. Its triggers get their polygonal volumes at scene
// set-up but no place in the list.
constexpr uint32_t kTypeEntityTrigger = 94;
// Beyond the shape's own size, the distance within which the players test it.
constexpr float kUpdateMargin = 20.0f;

Util::RTTID_CreateRegistration s_triggerCreate("TriggerOG", &xBaseCreateEntry<Sext::zTriggerAsset, &zTrigger::Create>);

xVec3 TriggerVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// The frame from the placement: a box's scaled axes and centre, a sphere's
// centre; the other kinds keep theirs.
void SetFrame(zTrigger* t)
{
    const Sext::TriggerOGBase& a = *t->asset;
    if (t->triggerSubType == TRIGGER_BOX)
        t->mat = zTriggerPlacement(a.Box.Transform);
    else if (t->triggerSubType == TRIGGER_SPHERE)
    {
        // Starting from the identity drops any turn a carrier gave the frame earlier.
        t->mat = g_I3;
        t->mat.pos = TriggerVec(a.Sphere.Center);
    }
}

bool HasReplyLink(const xBase* object)
{
    const Sext::LinkAsset* links = object->linkArray;
    for (uint32_t i = 0; links && i < links->EventLinksArray.count.get(); ++i)
    {
        const Sext::LinkAssetBaseNew& link = links->EventLinksArray[i];
        const uint32_t source = static_cast<uint32_t>(link.srcEvent.type.get());
        // A disabled link does not count, whatever its source event.
        if (!link.disabled.get() && (source == eEventEnterReply || source == eEventExitReply))
            return true;
    }
    return false;
}

// The polygonal volume a polygon trigger names; null when the uid names
// nothing or no polygonal volume.
zPolygonalVolume* FindBounds(const zTrigger* t)
{
    return xBaseCast<zPolygonalVolume>(zSceneFindEntity(t->asset->Polygon.BoundsID.Get()));
}

// The point in the box's unit frame (each coordinate from -0.5 to 0.5 inside);
// false for a box with an axis of no length.
bool BoxLocal(const xMat4x3& frame, const xVec3& p, xVec3& local)
{
    // An axis of no length cannot be inverted, so no unit coordinate exists along it. local is
    // left unset in that case, and callers must test the result before reading it.
    if (frame.left.length2() == 0.0f || frame.up.length2() == 0.0f || frame.at.length2() == 0.0f)
        return false;
    // Along an axis of length 4 centred on 10, a point at 11 lands on 0.25 and is inside, while
    // one at 13 lands on 0.75 and is outside.
    xMat4x3ToLocal(&local, &frame, &p);
    return true;
}

bool InUnitBox(const xVec3& local)
{
    // The limits are inclusive, so a point exactly on a face is inside.
    return std::fabs(local.x) <= 0.5f && std::fabs(local.y) <= 0.5f && std::fabs(local.z) <= 0.5f;
}

// The plane functions by axis, with the two other coordinates of the point.
bool PlaneHit(int axis, const xVec3& start, const xVec3& end, float at, float& a, float& b)
{
    switch (axis)
    {
    // The two results come in x, y, z order with the tested axis left out. The box test holds both
    // to the same limit, so it need not know which is which.
    case 0: return xRayHitsPlaneX(start, end, at, a, b);
    case 1: return xRayHitsPlaneY(start, end, at, a, b);
    default: return xRayHitsPlaneZ(start, end, at, a, b);
    }
}

// The players' questions answered from the scene list and the triggers.
class SceneTriggerList final : public zTriggerList
{
public:
    zTriggerListEntry* Entries(int& count) override
    {
        count = gTriggerListSize;
        return gTriggerList;
    }
    bool SegmentHits(xBase* object, const xVec3& start, const xVec3& end, const xVec3& dir, float len,
                     bool& inside) override
    {
        // Cleared first, so the paths that return early do not leave the caller's old value
        // standing.
        inside = false;
        const zTrigger* t = zTriggerFrom(object);
        if (!t)
            return false;
        switch (t->triggerSubType)
        {
        case TRIGGER_BOX: return xRayHitsTrigger(start, end, t->mat, inside);
        case TRIGGER_SPHERE:
            // The centre comes from the frame, so it follows a carried or placed trigger; the
            // radius still comes from the record.
            return xRayHitsTrigger(start, end, dir, len, xSphere{t->mat.pos, t->asset->Sphere.Radius.get()}, inside);
        case TRIGGER_POLYGON: return t->polygonBounds && t->polygonBounds->RayHitsVolume(start, end, inside);
        default: return false;
        }
    }
    bool Direction(const xBase* object, xVec3& dir) override
    {
        const zTrigger* t = zTriggerFrom(object);
        // The same condition under which zTriggerInit computes trigDir; when it fails, dir is not
        // written.
        if (!t || t->asset->DirFlag.get() != 1)
            return false;
        dir = t->trigDir;
        return true;
    }
    bool HasReplyLink(const xBase* object) override
    {
        const zTrigger* t = zTriggerFrom(object);
        return t && t->hasReplyLink;
    }
    void Place(xBase* object, const xMat4x3& at) override
    {
        if (zTrigger* t = zTriggerFrom(object))
        {
            t->mat = at;
            // The list entry holds a copy of the centre and must be refreshed after the frame
            // changes.
            t->UpdateTriggerEntry();
        }
    }
};

SceneTriggerList s_sceneList;

} // namespace

// --- Creation and set-up -------------------------------------------------------------

World::Entity* zTrigger::Create(World::EntityHandleBase* handle, Sext::zTriggerAsset* asset)
{
    zTrigger* trigger = xBaseNew<zTrigger>(handle);
    if (trigger)
        zTriggerInit(trigger, asset);
    return trigger;
}

zTrigger* zTriggerFrom(xBase* object)
{
    // Null and objects of other types both give null, so callers need one test only. The
    // static_cast is sound only while both type ids belong to zTrigger objects.
    return object && (object->typeID == zTrigger::kType || object->typeID == kTypeEntityTrigger)
               ? static_cast<zTrigger*>(object)
               : nullptr;
}

const zTrigger* zTriggerFrom(const xBase* object)
{
    return zTriggerFrom(const_cast<xBase*>(object));
}

xMat4x3 zTriggerPlacement(const Sext::Matrix43POD& transform)
{
    xMat4x3 m = g_I3;
    xMat4x3FromNGMatrix(&m, Sext::LoadMatrix43(transform));
    return m;
}

// Fills the trigger from its record. Polygon volumes are not looked up here; that waits for
// zSceneSetupTriggers, which goes through the scene's objects.
void zTriggerInit(zTrigger* t, Sext::TriggerOGBase* asset)
{
    xBaseInit(t, &asset->base);
    t->asset = asset;
    t->triggerSubType = static_cast<uint8_t>(asset->subtype.get());
    t->eventFunc = zTriggerEventCB;
    SetFrame(t);
    // Must come before HasReplyLink below, which reads the links through this pointer.
    t->linkArray = &asset->EventLinksNew;
    if (asset->DirFlag.get() == 1)
    {
        xMat3x3 turn;
        xMat3x3Euler(&turn, asset->YesDir.Dir.yaw.get(), asset->YesDir.Dir.pitch.get(), asset->YesDir.Dir.roll.get());
        // The direction is the at axis of the turned frame.
        t->trigDir = turn.at;
    }
    t->hasReplyLink = HasReplyLink(t);
    // An array from an earlier init is kept, not allocated again. The loops over observers test
    // the pointer, so a failed allocation means no observers and not a crash.
    if (!t->observers)
        t->observers = static_cast<zTriggerObserver*>(
            xMemAlloc(Memory::GlobalHeap, zTrigger::kObservers * sizeof(zTriggerObserver), 0, eMemMgrTag_Trigger));
}

void zTriggerReset(zTrigger* t)
{
    // Forgets who was inside, so the reset trigger starts with nobody entered.
    if (zTriggerListEntry* entry = t->ListEntry())
        entry->entered = 0;
    t->baseFlags = t->asset->base.baseFlags.get();
    // Boxes and spheres go back to the record's placement, which undoes any carrying. A polygon's
    // shape lives in its volume, so that is reset instead.
    if (t->triggerSubType == TRIGGER_BOX || t->triggerSubType == TRIGGER_SPHERE)
        SetFrame(t);
    else if (t->triggerSubType == TRIGGER_POLYGON && t->polygonBounds)
        t->polygonBounds->Reset();
    // Last, because the entry's centre and distance are worked out from the shape restored above.
    t->UpdateTriggerEntry();
}

void zTriggerDebugReset(zTrigger* t)
{
    const World::EntityManager* manager = World::GetEntityManager();
    // When the manager or the record is not found, the trigger goes on with the record it has.
    if (auto* again = static_cast<Sext::TriggerOGBase*>(manager ? manager->FindAssetOfType(t->id, t->typeID) : nullptr))
        t->asset = again;
    t->baseFlags = t->asset->base.baseFlags.get();
    t->triggerSubType = static_cast<uint8_t>(t->asset->subtype.get());
    // The links lie inside the record, so the pointer has to move with it.
    t->linkArray = &t->asset->EventLinksNew;
    if (t->triggerSubType == TRIGGER_POLYGON)
    {
        // The record may now name another volume, and zTriggerReset below works on polygonBounds,
        // so the lookup comes first.
        t->polygonBounds = FindBounds(t);
        if (!t->polygonBounds)
            t->triggerSubType = TRIGGER_SPHERE;
    }
    zTriggerReset(t);
}

// --- Point tests -------------------------------------------------------------------

bool zTrigger::PointIntersects(const xVec3& p) const
{
    switch (triggerSubType)
    {
    case TRIGGER_BOX:
    {
        xVec3 local;
        // InUnitBox runs only after BoxLocal succeeds, since local holds nothing before that.
        return BoxLocal(mat, p, local) && InUnitBox(local);
    }
    case TRIGGER_SPHERE:
    {
        const float r = asset->Sphere.Radius.get();
        // Comparing squares saves the root, and the surface counts as inside: with radius 5, an
        // offset of (3,4,0) gives 25 <= 25.
        return (p - mat.pos).length2() <= r * r;
    }
    case TRIGGER_CYLINDER:
    {
        // Taken from the record, not from mat, which SetFrame does not fill for this kind.
        const xCylinder cylinder{TriggerVec(asset->Cylinder.Center), asset->Cylinder.Radius.get(), asset->Cylinder.Height.get()};
        xIsect isect{};
        iCylinderIsectVec(&cylinder, &p, &isect);
        // The test is strict, so a penned of exactly zero is outside, unlike the inclusive box and
        // sphere tests.
        return isect.penned < 0.0f;
    }
    case TRIGGER_CIRCLE:
    {
        const float r = asset->Circle.Radius.get();
        // The length covers all three axes, height included, so this is the sphere's test around
        // the record's centre.
        return (p - TriggerVec(asset->Circle.Center)).length2() <= r * r;
    }
    case TRIGGER_POLYGON: return polygonBounds && polygonBounds->IsPointInVolume(&p);
    default: return false;
    }
}

// On false, *out is left untouched: that is the answer for cylinders, circles and polygons without
// a volume.
bool zTrigger::GetCenter(xVec3* out) const
{
    if (triggerSubType == TRIGGER_BOX || triggerSubType == TRIGGER_SPHERE)
        *out = mat.pos;
    else if (triggerSubType == TRIGGER_POLYGON && polygonBounds)
        *out = polygonBounds->BoundsCenter();
    else
        return false;
    return true;
}

float zTrigger::GetUpdateDistance() const
{
    if (triggerSubType == TRIGGER_SPHERE)
        return kUpdateMargin + asset->Sphere.Radius.get();
    // Uses the full length of the longest axis, which reaches past the corners. Axes of 2, 6 and 4
    // give 20 + 6 = 26, while a corner of such a right-angled box lies only about 3.7 from the
    // centre.
    if (triggerSubType == TRIGGER_BOX)
        return kUpdateMargin + std::sqrt(std::max({mat.left.length2(), mat.up.length2(), mat.at.length2()}));
    // Marks the kinds that have no distance; UpdateTriggerEntry carries the mark over into
    // radius2.
    return -1.0f;
}

zTriggerListEntry* zTrigger::ListEntry() const
{
    // The entry only while it lies in the scene's list and names this trigger:
    // an entry of a list already freed, or of an entity trigger (which has
    // none), is no entry.
    if (!listEntry || !gTriggerList || listEntry < gTriggerList || listEntry >= gTriggerList + gTriggerListSize ||
        listEntry->trigger != this)
        return nullptr;
    return listEntry;
}

void zTrigger::UpdateTriggerEntry()
{
    zTriggerListEntry* entry = ListEntry();
    if (!entry)
        return;
    // When there is no centre to give, the entry keeps the one it had.
    GetCenter(&entry->center);
    const float distance = GetUpdateDistance();
    // A sphere of radius 5 gives a distance of 25 and stores 625. The sign is tested first because
    // squaring the -1 mark would turn it into a real radius of 1.
    entry->radius2 = distance > 0.0f ? distance * distance : -1.0f;
}

bool zTrigger::AddObserver(const zTriggerObserver& observer)
{
    for (int i = 0; observers && i < kObservers; ++i)
    {
        // A null invoker marks a free slot. False comes back when all slots are taken or the array
        // is missing.
        if (!observers[i].invoker)
        {
            observers[i] = observer;
            return true;
        }
    }
    return false;
}

void zTrigger::RemoveObserver(void* obj)
{
    for (int i = 0; observers && i < kObservers; ++i)
    {
        // Clears every slot held for obj, not just the first; a cleared slot is free again for
        // AddObserver.
        if (observers[i].obj == obj)
            observers[i] = {};
    }
}

// --- Segment tests -----------------------------------------------------------------

bool xRayHitsPlaneX(const xVec3& start, const xVec3& end, float x, float& a, float& b)
{
    const float extent = end.x - start.x;
    // A segment almost parallel to the plane would divide by nearly zero; a and b are then left
    // unwritten.
    if (std::fabs(extent) < 1e-5f)
        return false;
    // t is not held to 0..1, so a crossing beyond the segment's ends also returns true and the
    // caller must check the sides. From (0,0,0) to (4,2,8) with x = 1, t is 0.25, a is 0.5 and b
    // is 2.
    const float t = (x - start.x) / extent;
    a = start.y + (end.y - start.y) * t;
    b = start.z + (end.z - start.z) * t;
    return true;
}

bool xRayHitsPlaneY(const xVec3& start, const xVec3& end, float y, float& a, float& b)
{
    const float extent = end.y - start.y;
    if (std::fabs(extent) < 1e-5f)
        return false;
    const float t = (y - start.y) / extent;
    // Here a is the x and b the z of the crossing.
    a = start.x + (end.x - start.x) * t;
    b = start.z + (end.z - start.z) * t;
    return true;
}

bool xRayHitsPlaneZ(const xVec3& start, const xVec3& end, float z, float& a, float& b)
{
    const float extent = end.z - start.z;
    if (std::fabs(extent) < 1e-5f)
        return false;
    const float t = (z - start.z) / extent;
    // Here a is the x and b the y of the crossing.
    a = start.x + (end.x - start.x) * t;
    b = start.y + (end.y - start.y) * t;
    return true;
}

bool xRayHitsTrigger(const xVec3& start, const xVec3& end, const xMat4x3& frame, bool& endInside)
{
    endInside = false;
    xVec3 s, e;
    // Both ends are moved into the box's unit frame, so a turned or scaled box is tested as a
    // plain unit cube.
    if (!BoxLocal(frame, start, s) || !BoxLocal(frame, end, e))
        return false;
    // Set before the rejections below, which cannot fire when the end is inside, as its
    // coordinates all lie within the limits.
    endInside = InUnitBox(e);
    // Wholly beyond one face.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float a = xVec3Component(s, axis), b = xVec3Component(e, axis);
        // Two ends beyond the same face cannot have the box between them.
        if ((a > 0.5f && b > 0.5f) || (a < -0.5f && b < -0.5f))
            return false;
    }
    if (endInside || InUnitBox(s))
        return true;
    // Through a face: the faces the segment passes, the crossing within the face.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float a = xVec3Component(s, axis), b = xVec3Component(e, axis);
        for (const float face : {-0.5f, 0.5f})
        {
            float u = 0.0f, v = 0.0f;
            // The product is zero or negative when the ends lie on opposite sides of the face or
            // touch it, which makes up for the plane test accepting crossings past the ends. From
            // (-1,0,0) to (1,0.8,0), the face at -0.5 gives -0.5 * 1.5, a crossing at a quarter of
            // the way and u = 0.2, so it hits.
            if ((a - face) * (b - face) <= 0.0f && PlaneHit(axis, s, e, face, u, v) && std::fabs(u) <= 0.5f &&
                std::fabs(v) <= 0.5f)
                return true;
        }
    }
    return false;
}

bool xRayHitsTrigger(const xVec3& start, const xVec3& end, const xVec3& dir, float, const xSphere& sphere,
                     bool& endInside)
{
    const float r2 = sphere.r * sphere.r;
    // Written before any return, so the caller can tell a segment that ends inside from one that
    // only passes through.
    endInside = (end - sphere.center).length2() <= r2;
    if (endInside || (start - sphere.center).length2() <= r2)
        return true;
    const xVec3 toCentre = sphere.center - start;
    // The centre lies behind the start or past the end, so the nearest point of the segment is one
    // of its ends, and both are already known to be outside.
    if (dir.dot(toCentre) < 0.0f || dir.dot(sphere.center - end) > 0.0f)
        return false;
    // What is left of toCentre after removing its part along dir, which must have unit length.
    // From the origin along +X to x = 10, a centre at (5,3,0) leaves (0,3,0); with radius 4, 9 <=
    // 16 is a hit.
    const xVec3 off = toCentre - dir * dir.dot(toCentre);
    return off.length2() <= r2;
}

void zTriggerSendReplies(xBase* trigger, uint32_t reply, xBase* to)
{
    const Sext::LinkAsset* links = trigger->linkArray;
    // A null receiver or a trigger without links sends nothing.
    for (uint32_t i = 0; to && links && i < links->EventLinksArray.count.get(); ++i)
    {
        const Sext::LinkAssetBaseNew& link = links->EventLinksArray[i];
        if (static_cast<uint32_t>(link.srcEvent.type.get()) != reply)
            continue;
        Sext::EventAny* params = link.dstEvent.v.Get();
        // The link supplies the event and its parameters, but the receiver is the caller's to, not
        // a target named by the link.
        zEntEvent(trigger, reply, to, static_cast<uint32_t>(link.dstEvent.type.get()), params,
                  xBaseAssetBytesFrom(trigger, params), FE_NO);
    }
}

// --- The scene list ----------------------------------------------------------------

void zSceneSetupTriggers()
{
    zScene* scene = globals.sceneCur;
    if (!scene)
        return;
    // Volumes come first, for both types, because the entries filled further down take a polygon's
    // centre from its volume.
    for (uint32_t type : {zTrigger::kType, kTypeEntityTrigger})
        scene->ForEach(type, [](xBase* object) {
            zTrigger* t = zTriggerFrom(object);
            if (t && t->triggerSubType == TRIGGER_POLYGON)
                t->polygonBounds = FindBounds(t);
        });
    // Frees the list of an earlier set-up and zeroes the size, which the filling below counts up
    // from.
    zTriggerSceneExit();
    int count = 0;
    scene->ForEach<zTrigger>(zTrigger::kType, [&count](zTrigger*) { ++count; });
    if (count == 0)
        return;
    gTriggerList = static_cast<zTriggerListEntry*>(Memory::AllocGlobalHeap(
        static_cast<unsigned long>(count) * sizeof(zTriggerListEntry), Memory::GlobalHeap, eMemMgrTag_Trigger));
    // The size is still zero here, so a failed allocation leaves an empty list.
    if (!gTriggerList)
        return;
    scene->ForEach<zTrigger>(zTrigger::kType, [](zTrigger* t) {
        // The size is raised before UpdateTriggerEntry runs. ListEntry accepts only pointers below
        // the list's current end, so raising it afterwards would leave the new entry without
        // centre or distance.
        zTriggerListEntry& entry = gTriggerList[gTriggerListSize++];
        // The heap memory is set to known values before the fields are filled.
        entry = {};
        entry.trigger = t;
        t->listEntry = &entry;
        t->UpdateTriggerEntry();
    });
}

void zTriggerSceneExit()
{
    if (gTriggerList)
        Memory::FreeGlobalHeap(gTriggerList, Memory::GlobalHeap);
    // Triggers keep their old listEntry pointers; ListEntry turns them down while this is null.
    gTriggerList = nullptr;
    gTriggerListSize = 0;
}

zTriggerList& zTriggerSceneList()
{
    return s_sceneList;
}

// --- Events and the driven-link tree -------------------------------------------------

int zTriggerEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zTrigger* t = zTriggerFrom(to);
    if (!t)
        return 0;
    switch (event)
    {
    case eEventEnterAny:
    case eEventExitAny:
        for (int i = 0; t->observers && i < zTrigger::kObservers; ++i)
        {
            // The slot is copied before the call, so an observer that removes itself from inside
            // its invoker does not disturb the call under way.
            const zTriggerObserver observer = t->observers[i];
            if (observer.invoker)
                observer.invoker(observer.obj, event, from);
        }
        break;
    case eEventReset: zTriggerReset(t); break;
    case eEventDebugReset: zTriggerDebugReset(t); break;
    // Whatever is not handled above goes to the driven-link events, and the answer is still 1.
    default: zEntDriveEvent(t, from, event, params); break;
    }
    return 1;
}

xMat4x3* zTrigger::DriveGetCurMat(int)
{
    // The live frame, not a copy, so the pointer shows later moves as well.
    return &mat;
}

void zTrigger::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int)
{
    xMat4x3 inverse = g_I3;
    // The inverse lets the link express the passenger relative to this trigger's frame.
    xMat4x3Invert(&inverse, &mat);
    xMat3x3 axes;
    // A box's axes carry its size, so they are brought to unit length before angles are read from
    // them.
    xMat3x3Normalize(&axes, &mat);
    xVec3 euler;
    xMat3x3GetEuler(&axes, &euler);
    // euler.x is the yaw, the same component DriveCauseMove compares when a carrier turns.
    zNeoDrivenLink::AddChild(this, passenger, &inverse, flags, -1, euler.x);
}

void zTrigger::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* originalMat, bool option1,
                              bool option2, float yaw, float)
{
    xMat4x3 m = g_I3;
    // The carrier's change as one transform: relativeMat first, then the carrier's present frame.
    xMat4x3Mul(&m, relativeMat, carrier);
    // Option 1 alone carries the whole frame, axes included; when both options are set, the branch
    // for option 2 wins.
    if (option1 && !option2)
        xMat4x3Mul(&mat, originalMat, &m);
    else
    {
        // The original placement carried: its position by the carrier's change,
        // its axes kept (and with option 2 turned by the carrier's change of yaw).
        const xVec3 pos = originalMat->pos;
        // Starts from the original placement on each call, not from the present mat, so repeated
        // moves do not pile up rounding errors.
        mat = *originalMat;
        xMat4x3Toworld(&mat.pos, &m, &pos);
        if (option2)
        {
            xMat3x3 axes;
            xMat3x3Normalize(&axes, carrier);
            xVec3 euler;
            xMat3x3GetEuler(&axes, &euler);
            // Only the difference from the given yaw is applied: a carrier now at 0.75 with yaw
            // 0.5 turns the axes by 0.25.
            xMat3x3RMulRotY(&mat, &mat, euler.x - yaw);
        }
    }
    UpdateTriggerEntry();
}

// --- The state dump ----------------------------------------------------------------

void zTrigger::DumpState(System::JsonWriter& json) const
{
    static constexpr const char* kKinds[] = {"Box", "Sphere", "Cylinder", "Circle", "Polygon"};
    json.Key("kind");
    // The subtype is the index, so the names must stay in the order of the TRIGGER_ values; a
    // subtype past the last name is written as none.
    json.String(triggerSubType < std::size(kKinds) ? kKinds[triggerSubType] : "none");
    json.Key("listEntry");
    // Goes through ListEntry and not the raw pointer, so a trigger whose list has been freed dumps
    // null.
    const zTriggerListEntry* entry = ListEntry();
    if (!entry)
    {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("center");
    json.BeginArray();
    for (float c : {entry->center.x, entry->center.y, entry->center.z})
        json.Float(c);
    json.EndArray();
    json.Key("radius2");
    json.Float(entry->radius2);
    json.Key("entered");
    json.Int(entry->entered);
    json.EndObject();
}
