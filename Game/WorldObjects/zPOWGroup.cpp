// POW groups: their objects' placement in the group's volume, the container
// rule and its burst, lifetimes, triggers, settling and reset; POW assets.
#include "Game/WorldObjects/zPOWGroup.h"

#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/WorldObjects/zPOWManager.h"
#include "Game/WorldObjects/zPhysicsObject.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zTriggerEvents.h"
#include "Platform/OS/OS.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/Breakables.h"

#include <algorithm>

namespace {

Util::RTTID_CreateRegistration s_powGroupCreate("POWGroup",
                                                &xBaseCreateEntry<Sext::zPOWGroupAsset, &zPOWGroup::Create>);
Util::RTTID_CreateRegistration s_powObjectCreate("POWObject",
                                                 &xBaseCreateEntry<Sext::zPOWObjectAsset, &zPOWObject::Create>);

constexpr uint32_t eEventDestroy = Util::EventId("Destroy");

// Lifetimes once the container has burst: 20 s, give or take 2.
constexpr float kLifetime = 20.0f;
constexpr float kLifetimeSpread = 4.0f;
// An object that lands in water goes this soon (seconds).
constexpr float kWaterLifetime = 0.25f;
// A point volume's bound radius.
constexpr float kPointRadius = 0.5f;

// No factory could ever hold more objects than this: a larger count in the
// record makes no more slots.
constexpr int kMaxObjects = int(zPOWManager::kFactoryBytes / sizeof(zPhysicsObject));

// A target that is no group answers 0, while a group's own handler answers 1.
int POWGroupEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zPOWGroup* group = xBaseCast<zPOWGroup>(to);
    return group ? group->HandleEvent(from, event, params) : 0;
}

int POWObjectEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zPOWObject* object = xBaseCast<zPOWObject>(to);
    return object ? object->HandleEvent(from, event, params) : 0;
}

xVec3 VolumeVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// The axis (column) or translation (column 3) of a stored transform, whose
// rows hold one component of each.
xVec3 Column(const Sext::Matrix43POD& m, int c)
{
    return {m.v[0].data[c].get(), m.v[1].data[c].get(), m.v[2].data[c].get()};
}

// The side of the cube grid a box with a grid of 1 x 1 x 1 uses: the smallest
// of 1 to 6 whose cube holds every object.
int BoxGridSide(int objects)
{
    // Ten objects get a side of 3, since 2 x 2 x 2 holds just 8. Above 216 the side stays 6 and
    // the objects left over get no cell.
    int k = 1;
    while (k < 6 && k * k * k < objects)
        ++k;
    return k;
}

// The side of the grid over the unit cube a sphere samples.
int SphereGridSide(int objects)
{
    // The limits follow from how many grid points fall inside the sphere: a side of 3 has 7 (the
    // centre and six face centres), a side of 5 has 33 and a side of 9 has 257. Objects past that
    // go to the random fill in UpdatePositions.
    if (objects < 8)
        return 3;
    if (objects < 34)
        return 5;
    if (objects < 114)
        return 7;
    return 9;
}

// The POW asset of `uid`; none when its physics data is no finite number
// (its bodies would fly nowhere).
Sext::zPOWObjectAsset* FindPOWAsset(uint64_t uid)
{
    // A uid of 0 finds nothing, and without an asset Activate makes no objects.
    const World::EntityManager* manager = World::GetEntityManager();
    auto* found =
        manager && uid ? static_cast<Sext::zPOWObjectAsset*>(manager->FindAssetOfType(uid, zPOWObject::kType)) : nullptr;
    if (found && !xRecordFinite("POWObject", uid, *found, "its groups make no objects", OSReportOncePerCause))
        return nullptr;
    return found;
}

// The step between cells along an axis of n cells.
float GridStep(int n)
{
    // Three cells give a step of 0.5, so they land at 0, 0.5 and 1. A single cell gives 0, which
    // also avoids dividing by zero.
    return n > 1 ? 1.0f / float(n - 1) : 0.0f;
}

} // namespace

// --- POW assets -------------------------------------------------------------------

World::Entity* zPOWObject::Create(World::EntityHandleBase* handle, Sext::zPOWObjectAsset* asset)
{
    zPOWObject* object = xBaseNew<zPOWObject>(handle);
    if (object)
        object->Init(asset);
    return object;
}

void zPOWObject::Init(Sext::zPOWObjectAsset* a)
{
    asset = a;
    xBaseInit(this, &a->base);
    linkArray = &a->EventLinksNew;
    eventFunc = POWObjectEventCB;
}

void zPOWObject::Reset()
{
    xBaseReset(this, &asset->base);
}

int zPOWObject::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == eEventReset || event == eEventDebugReset)
        Reset();
    return 1;
}

// --- Groups: life -----------------------------------------------------------------

World::Entity* zPOWGroup::Create(World::EntityHandleBase* handle, Sext::zPOWGroupAsset* asset)
{
    zPOWGroup* group = xBaseNew<zPOWGroup>(handle);
    if (group)
        group->Init(asset);
    return group;
}

// Prepares slots and triggers but makes no objects; that is left to Activate, which Setup calls
// once the asset and container are looked up.
void zPOWGroup::Init(Sext::zPOWGroupAsset* a)
{
    asset = a;
    xBaseInit(this, &a->base);
    // Remembers the enabled state last acted on, so that Update and the enable event can each tell
    // a change from a repeat.
    wasEnabled = xBaseIsEnabled(this);
    eventFunc = POWGroupEventCB;
    linkArray = &a->EventLinksNew;
    // -1 means no reset is pending.
    countdownToActivation = -1;
    mat = g_I3;
    driveInfoMat = g_I3;
    AllocSlots();
    const uint32_t count = a->triggers.size();
    triggers = count ? static_cast<zTrigger**>(
                           xMemAlloc(Memory::GlobalHeap, count * sizeof(zTrigger*), 0, eMemMgrTag_POW))
                     : nullptr;
    // A failed allocation counts as no triggers, so the loops over them don't run.
    numTriggers = triggers ? int(count) : 0;
    // An id that finds no trigger leaves a null entry, which Update steps over.
    for (int i = 0; i < numTriggers; ++i)
        triggers[i] = dynamic_cast<zTrigger*>(zSceneFindEntity(a->triggers[i].Get()));
}

void zPOWGroup::AllocSlots()
{
    // A volume that is no finite number would place the bodies nowhere.
    if (!xRecordFinite("POWGroup", asset->base.id.Get(), *asset, "it makes no objects", OSReportOncePerCause))
        return;
    // A count of 0 or less has no objects (and no slots to allocate).
    const int wanted = std::min(asset->NumObj.get(), kMaxObjects);
    // The slot array grows but doesn't shrink. Calling again with the same count, as DebugReset
    // may, changes nothing.
    if (wanted <= numObjs)
        return;
    auto* slots = static_cast<zPhysicsObject**>(
        xMemAlloc(Memory::GlobalHeap, unsigned(wanted) * sizeof(zPhysicsObject*), 0, eMemMgrTag_POW));
    if (!slots)
        return;
    // Existing objects keep their slot numbers, on which their places in the volume depend.
    std::copy(objPtrs, objPtrs + numObjs, slots);
    objPtrs = slots;
    numObjs = wanted;
}

void zPOWGroup::Setup()
{
    powObjAsset = FindPOWAsset(asset->POWObj.Get());
    const uint64_t container = asset->DestructibleObj.Get();
    // No container, or one of another type, leaves destObj null. ContainerIntact is then false and
    // the objects collide from the start.
    destObj = container ? dynamic_cast<zEntSimpleObj*>(zSceneFindEntity(container)) : nullptr;
    if (xBaseIsEnabled(this))
        Activate();
}

bool zPOWGroup::ContainerIntact() const
{
    return destObj && destObj->destructible && destObj->destructible->active;
}

// Needs powObjAsset, which both callers check first. The object's origPos and the group's
// collisionDisabled must already be set, as they are copied into the parameters here.
bool zPOWGroup::SetupObject(zPhysicsObject* object, bool reset)
{
    const Sext::PhysicsDataStruct& physics = powObjAsset->PhysicsData;
    zPhysicsObject::Params p{};
    p.model = xUIDMgrModelReference(powObjAsset->ModelInstanceReference.Get());
    p.position = object->entity ? object->entity->origPos : xVec3{};
    p.linearDamping = physics.linearDamping.get();
    p.angularDamping = physics.angularDamping.get();
    p.elasticity = physics.elasticity.get();
    p.friction = physics.friction.get();
    p.mass = physics.mass.get();
    // A settle timer of 0 adds the body asleep, rather than letting it move and putting it to
    // sleep later.
    p.noActivateOnAdd = physics.settleTimer.get() == 0.0f;
    p.magnetBehavior = int8_t(physics.magnetic_Charge.get());
    p.collisionDisabled = collisionDisabled;
    p.collisionLayer = asset->initialCollisionFilter.get();
    return reset ? object->Reset(p) : object->SetupPhysicsObject(this, p);
}

// The slot is emptied before the object is taken apart, so the group no longer points at it during
// the cleanup. Physics goes first, then the components, then the object itself.
void zPOWGroup::FreeObject(int slot)
{
    zPhysicsObject* object = objPtrs[slot];
    objPtrs[slot] = nullptr;
    if (!object)
        return;
    object->CleanupPhysicsObject();
    object->DestroyComponents();
    zPhysicsObject_Delete(object);
}

// Objects are made for all slots first, then placed, then given their bodies. SetupObject reads
// the positions from InitPositions, and SetupDrivenBy needs the matrix set there.
void zPOWGroup::Activate()
{
    // Objects of an earlier activation go first.
    Unactivate();
    if (!powObjAsset)
        return;
    collidedWithPlayer = collidedWithPlayerHandled = lifetimeSet = 0;
    infiniteLife = powObjAsset->InfiniteLife.get() ? 1 : 0;
    autoSettleTimer = powObjAsset->PhysicsData.settleTimer.get();
    collisionDisabled = ContainerIntact();
    for (int i = 0; i < numObjs; ++i)
    {
        zPhysicsObject* object = zPhysicsObject_New(id);
        if (!object)
            break; // the factory is full: the group runs with fewer objects
        object->CreateComponents();
        objPtrs[i] = object;
    }
    InitPositions();
    SetupDrivenBy();
    for (int i = 0; i < numObjs; ++i)
    {
        // An object whose setup fails is freed at once, and its slot stays empty while the others
        // carry on.
        if (objPtrs[i] && !SetupObject(objPtrs[i], false))
            FreeObject(i);
    }
    // Cancels a reset still counting down, since the objects are new.
    countdownToActivation = -1;
}

// Can be called repeatedly, as freed slots are null. The slot array itself is kept for the next
// activation.
void zPOWGroup::Unactivate()
{
    for (int i = 0; i < numObjs; ++i)
        FreeObject(i);
}

void zPOWGroup::SceneExit()
{
    Unactivate();
}

// Only forgets the object and frees nothing; the slot stays empty.
void zPOWGroup::Remove(zPhysicsObject* object)
{
    for (int i = 0; i < numObjs; ++i)
    {
        if (objPtrs[i] == object)
            objPtrs[i] = nullptr;
    }
}

// Takes the bodies out of the world now and leaves the placing to a later Update, through the
// countdown that RemoveFromSimWorld starts.
void zPOWGroup::Reset()
{
    xBaseReset(this, &asset->base);
    RemoveFromSimWorld();
    autoSettleTimer = powObjAsset ? powObjAsset->PhysicsData.settleTimer.get() : 0.0f;
}

void zPOWGroup::DebugReset()
{
    World::EntityManager* manager = World::GetEntityManager();
    if (auto* found = manager ? static_cast<Sext::zPOWGroupAsset*>(manager->FindAssetOfType(id, kType)) : nullptr)
    {
        asset = found;
        linkArray = &found->EventLinksNew;
    }
    // Looked up before Reset, which reads the settle timer from it.
    powObjAsset = FindPOWAsset(asset->POWObj.Get());
    Reset();
    Unactivate();
    AllocSlots();
    // Makes fresh objects straight away, which also ends the countdown Reset has just started.
    Activate();
}

void zPOWGroup::RemoveFromSimWorld()
{
    for (int i = 0; i < numObjs; ++i)
    {
        if (objPtrs[i])
            objPtrs[i]->RemoveFromSimWorld();
    }
    // Two updates pass with the bodies out, and the third resets them: 2 becomes 1, 1 becomes 0,
    // and at 0 ResetPhysObj runs and the count goes to -1.
    countdownToActivation = 2;
}

// Reuses the objects still in their slots and makes no new ones for empty slots. The positions and
// collisionDisabled are set first because SetupObject passes them on.
void zPOWGroup::ResetPhysObj()
{
    InitPositions();
    collidedWithPlayer = collidedWithPlayerHandled = lifetimeSet = 0;
    infiniteLife = powObjAsset && powObjAsset->InfiniteLife.get() ? 1 : 0;
    collisionDisabled = ContainerIntact();
    for (int i = 0; i < numObjs; ++i)
    {
        // An object whose reset fails is freed; one that frees itself on its
        // first update has cleared its slot already.
        if (objPtrs[i] && (!powObjAsset || !SetupObject(objPtrs[i], true)))
            FreeObject(i);
    }
}

// Puts awake bodies to sleep but leaves them in the world, so the physics wake event can rouse
// them again.
void zPOWGroup::Settle()
{
    for (int i = 0; i < numObjs; ++i)
    {
        hkpRigidBody* body = objPtrs[i] ? objPtrs[i]->havokSimObj : nullptr;
        if (body && xHavok_InSimWorld(body) && body->isActive())
            body->deactivate();
    }
}

// --- Placement --------------------------------------------------------------------

void zPOWGroup::InitPositions()
{
    // The matrix comes first because the places are worked out from it. The new positions are then
    // copied to origPos, where SetupObject and Update look for the home position.
    SetMatrix();
    UpdatePositions(POSITION_CURRENT, nullptr);
    for (int i = 0; i < numObjs; ++i)
    {
        if (objPtrs[i] && objPtrs[i]->entity)
            objPtrs[i]->entity->origPos = objPtrs[i]->entity->matrix.pos;
    }
}

void zPOWGroup::SetMatrix()
{
    // Without slots there is nothing to place, and mat stays as it was.
    if (numObjs <= 0)
        return;
    switch (asset->VolumeType.get())
    {
    case Sext::zPOWGroupAsset::Volume::Box:
        mat = g_I3;
        // The axes keep the lengths stored in the box, so a step of 1 along one of them crosses
        // the whole box.
        mat.left = Column(asset->Box.Transform, 0);
        mat.up = Column(asset->Box.Transform, 1);
        mat.at = Column(asset->Box.Transform, 2);
        mat.pos = Column(asset->Box.Transform, 3);
        break;
    case Sext::zPOWGroupAsset::Volume::Sphere:
        // A sphere's axes have unit length, so its grid cells lie within half a unit of the
        // centre.
        mat = g_I3;
        mat.pos = VolumeVec(asset->Sphere.Center);
        break;
    case Sext::zPOWGroupAsset::Volume::Point:
        mat = g_I3;
        mat.pos = VolumeVec(asset->Point.Position);
        break;
    default: break;
    }
}

// A frame, if given, replaces the group's matrix for good, even when the destination is neither of
// the two handled below. The destination picks whether the current or the original position is
// written.
void zPOWGroup::UpdatePositions(int destination, const xMat4x3* frame)
{
    if (frame)
        mat = *frame;
    if (destination != POSITION_CURRENT && destination != POSITION_ORIGINAL)
        return;
    // Slot n takes the n-th place; an empty slot leaves its place empty.
    const auto place = [&](int n, const xVec3& at) {
        zPhysicsObject* object = n < numObjs ? objPtrs[n] : nullptr;
        if (!object || !object->entity)
            return;
        (destination == POSITION_CURRENT ? object->entity->matrix.pos : object->entity->origPos) = at;
    };
    // c is the corner from which the grid counts. With an axis 4 long around 0, c lies at -2, and
    // three cells at steps of 0.5 land at -2, 0 and 2.
    const xVec3 c = mat.pos - (mat.left + mat.up + mat.at) * 0.5f;
    int n = 0;
    switch (asset->VolumeType.get())
    {
    case Sext::zPOWGroupAsset::Volume::Box:
    {
        // A count below 1 along an axis counts as 1 (a grid of none would
        // place nothing and divide by -1).
        int nx = std::max(asset->Box.NumX.get(), 1);
        int ny = std::max(asset->Box.NumY.get(), 1);
        int nz = std::max(asset->Box.NumZ.get(), 1);
        // A single cell can't hold several objects, so a cube grid takes over: five objects get a
        // side of 2 and fill five of its eight cells.
        if (nx == 1 && ny == 1 && nz == 1 && numObjs > 1)
            nx = ny = nz = BoxGridSide(numObjs);
        // The grid spans the box: from one corner of the unit cube of the
        // frame's axes to the other.
        const float sx = GridStep(nx), sy = GridStep(ny), sz = GridStep(nz);
        // The innermost loop runs along up, so a column fills before the next one starts. Objects
        // beyond the last cell of a given grid keep the position they had.
        for (int i = 0; i < nx && n < numObjs; ++i)
            for (int k = 0; k < nz && n < numObjs; ++k)
                for (int j = 0; j < ny && n < numObjs; ++j)
                    place(n++, c + mat.left * (float(i) * sx) + mat.at * (float(k) * sz) + mat.up * (float(j) * sy));
        break;
    }
    case Sext::zPOWGroupAsset::Volume::Sphere:
    {
        // A lone object goes to the centre; the grid would put it in the first cell inside the
        // sphere, off to one side.
        if (numObjs == 1)
        {
            place(n++, mat.pos);
            break;
        }
        const int side = SphereGridSide(numObjs);
        const float step = GridStep(side);
        for (int i = 0; i < side && n < numObjs; ++i)
            for (int k = 0; k < side && n < numObjs; ++k)
                for (int j = 0; j < side && n < numObjs; ++j)
                {
                    const float a = float(i) * step, b = float(j) * step, d = float(k) * step;
                    // Keeps the cells within 0.5 of the middle of the unit cube, compared as
                    // squares: 0.5 x 0.5 = 0.25. Cells outside don't use up an object.
                    if ((a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) + (d - 0.5f) * (d - 0.5f) <= 0.25f)
                        place(n++, c + mat.left * a + mat.at * d + mat.up * b);
                }
        // Objects beyond the sphere's cells: anywhere in the cube of its radius.
        const float r = asset->Sphere.Radius.get();
        while (n < numObjs)
        {
            const float u = xrand_GenRandFloatLessThanOne(), v = xrand_GenRandFloatLessThanOne(),
                        w = xrand_GenRandFloatLessThanOne();
            // Maps 0 to 1 onto -r to r: with r = 2, a value of 0.75 gives +1. The numbers are
            // drawn anew on each call, so these objects land elsewhere after a reset.
            place(n++, mat.pos + xVec3{r * (2 * u - 1), r * (2 * v - 1), r * (2 * w - 1)});
        }
        break;
    }
    case Sext::zPOWGroupAsset::Volume::Point:
        while (n < numObjs)
            place(n++, mat.pos);
        break;
    default: break;
    }
}

void zPOWGroup::GetBoundSphere(xVec3& centre, float& radius) const
{
    switch (asset->VolumeType.get())
    {
    case Sext::zPOWGroupAsset::Volume::Box:
        centre = mat.pos;
        // Half the longest edge, so edges of 4, 2 and 2 give a radius of 2.
        radius = 0.5f * std::max({mat.left.length(), mat.up.length(), mat.at.length()});
        break;
    case Sext::zPOWGroupAsset::Volume::Sphere:
        centre = VolumeVec(asset->Sphere.Center);
        radius = asset->Sphere.Radius.get();
        break;
    default:
        centre = VolumeVec(asset->Point.Position);
        radius = kPointRadius;
        break;
    }
}

// The first enabled DrivenBy link whose target exists decides the driver, and later ones are not
// looked at. It must run after SetMatrix, as it reads mat.
void zPOWGroup::SetupDrivenBy()
{
    driveInfoMat = g_I3;
    const Sext::LinkAsset* links = linkArray;
    for (uint32_t i = 0; links && i < links->EventLinksArray.size(); ++i)
    {
        const Sext::LinkAssetBaseNew& link = links->EventLinksArray[i];
        if (link.disabled.get() || uint32_t(link.dstEvent.type.get()) != eEventDrivenBy)
            continue;
        xBase* target = zSceneFindObject(link.dstAssetID.Get());
        if (!target)
            continue;
        driver = target;
        const auto* params = reinterpret_cast<const uint8_t*>(link.dstEvent.v.Get());
        // The mode is the first byte of the event's parameters, read only when at least one byte
        // is there; otherwise it is 0.
        driveMode = params && xBaseAssetBytesFrom(this, params) >= 1 ? params[0] : 0;
        if (xEnt* ent = dynamic_cast<xEnt*>(target); ent && ent->Model())
        {
            xMat4x3 inverse;
            xMat4x3Invert(&inverse, &ent->Model()->Mat);
            // Stores the group's frame relative to the driver's model. A driver without a model
            // leaves the identity set above.
            xMat4x3Mul(&driveInfoMat, &mat, &inverse);
        }
        return;
    }
}

// --- Per frame --------------------------------------------------------------------

void zPOWGroup::Combat(const xVec3& centre, float limit)
{
    // Objects inside an intact container aren't pushed; Update clears the flag just before it
    // calls this.
    if (collisionDisabled)
        return;
    xVec3 player{};
    const bool hasPlayer = zPlayers().ModelPosition(0, player);
    for (int i = 0; i < numObjs; ++i)
    {
        zPhysicsObject* object = objPtrs[i];
        const xVec3* at = object ? object->GetPos() : nullptr;
        // The limit is compared with a squared distance, so a limit of 9 would reach 3 units.
        if (!at || !object->havokSimObj || (*at - centre).length2() >= limit || !hasPlayer)
            continue;
        xVec3 away = *at - player;
        // An object right at the player has no direction to go.
        if (away.length2() <= 0.0f)
            continue;
        // Normalised first, so the push has the same strength at any distance from the player.
        away.normalize();
        away = away * kBurstImpulse;
        xHavok_ApplyLinearImpulse(object->havokSimObj, hkVector4(away.x, away.y, away.z));
    }
    // Set even if no object was pushed. Update reads it later in the same call, so the lifetimes
    // start with the burst.
    collidedWithPlayer = 1;
}

// The order matters: a disabled group stops first, then a pending reset holds back everything
// else, and the burst comes before the objects' own updates so that its impulses and lifetimes
// count at once.
void zPOWGroup::Update(float dt)
{
    if (!xBaseIsEnabled(this))
    {
        // Frees the objects once, on the first update after the group was disabled.
        if (wasEnabled)
        {
            wasEnabled = false;
            Unactivate();
        }
        return;
    }
    if (countdownToActivation > -1)
    {
        if (countdownToActivation == 0)
            ResetPhysObj();
        --countdownToActivation;
        return;
    }
    // Runs once when the container breaks, since the flag is cleared right away. Collision is
    // switched on before the impulses are given.
    if (collisionDisabled && !ContainerIntact())
    {
        collisionDisabled = false;
        for (int i = 0; i < numObjs; ++i)
        {
            zPhysicsObject* object = objPtrs[i];
            if (!object)
                continue;
            if (object->havokSimObj)
                xHavok_SetCollisionFilterInfo(object->havokSimObj, ePOWLayer);
            if (object->entity)
                object->entity->EnableShadow();
        }
        xVec3 centre{};
        float radius = 0.0f;
        GetBoundSphere(centre, radius);
        Combat(centre, kBurstLimit);
    }
    if (autoSettleTimer > 0.0f)
    {
        autoSettleTimer -= dt;
        if (autoSettleTimer <= 0.0f)
        {
            // Left at 0 the check above fails from now on, so the group is settled once per
            // activation or reset.
            autoSettleTimer = 0.0f;
            Settle();
        }
    }
    // Worked out before the loop and latched after it, so that all the objects get their lifetime
    // in the same update.
    const bool startLifetimes = collidedWithPlayer && !lifetimeSet && !infiniteLife;
    for (int i = 0; i < numObjs; ++i)
    {
        zPhysicsObject* object = objPtrs[i];
        if (!object)
            continue;
        const xVec3* before = object->GetPos();
        // A copy, because the pointer leads to a position that the update below may change.
        const xVec3 p0 = before ? *before : xVec3{};
        if (!object->Update(dt))
        {
            // A false result means the object has gone, so just the slot is cleared and the object
            // isn't touched again.
            objPtrs[i] = nullptr;
            continue;
        }
        hkpRigidBody* body = object->havokSimObj;
        // A fixed body is made movable, stopped and sent back to its home position, so it starts
        // from rest where InitPositions put it.
        if (body && body->getMotionType() == hkpMotion::MOTION_FIXED)
        {
            body->setMotionType(hkpMotion::MOTION_DYNAMIC, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
            body->setLinearVelocity(hkVector4(0, 0, 0));
            body->setAngularVelocity(hkVector4(0, 0, 0));
            if (object->entity)
                object->SetPos(&object->entity->origPos, dt);
        }
        if (const xVec3* now = object->GetPos(); now && before)
        {
            for (int t = 0; t < numTriggers; ++t)
            {
                zTrigger* trigger = triggers[t];
                if (!trigger)
                    continue;
                // Compares the positions before and after the update. An object that passes right
                // through a trigger within one update is outside both times and sends nothing.
                const bool was = trigger->PointIntersects(p0), is = trigger->PointIntersects(*now);
                if (!was && is)
                    zEntEvent(nullptr, 0, trigger, eEventEnterAny, nullptr, FE_NO);
                else if (was && !is)
                    zEntEvent(nullptr, 0, trigger, eEventExitAny, nullptr, FE_NO);
            }
        }
        if (startLifetimes)
        {
            // A random number from 0 to just under 1 gives 18 to just under 22 seconds.
            object->lifetime = kLifetime + kLifetimeSpread * (xrand_GenRandFloatLessThanOne() - 0.5f);
            object->lifetimeSet = true;
        }
        if (object->collidedWithWater && !object->collidedWithWaterHandled)
        {
            // Comes after the lifetime above, so water wins when both happen in one update, and it
            // also applies to objects with infinite life. The handled flag keeps the short time
            // from starting over on each update.
            object->lifetime = kWaterLifetime;
            object->collidedWithWaterHandled = object->lifetimeSet = true;
        }
        object->Render();
    }
    if (startLifetimes)
        lifetimeSet = 1;
}

int zPOWGroup::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case eEventEnable:
        // A repeated enable event is ignored, so the objects aren't thrown away and made again.
        // Disabling is noticed by Update.
        if (!wasEnabled)
        {
            wasEnabled = true;
            baseFlags |= XBASE_ENABLED;
            Activate();
        }
        break;
    case eEventReset: Reset(); break;
    case eEventDebugReset: DebugReset(); break;
    case eEventPhysicsWake:
        for (int i = 0; i < numObjs; ++i)
        {
            hkpRigidBody* body = objPtrs[i] ? objPtrs[i]->havokSimObj : nullptr;
            // Wakes just those bodies that are in the world and asleep, the reverse of Settle.
            if (body && xHavok_InSimWorld(body) && !body->isActive())
                body->activate();
        }
        break;
    case eEventPhysicsSleep: Settle(); break;
    default:
        if (event == eEventDestroy)
            Unactivate();
        break;
    }
    return 1;
}

void zPOWGroup::DumpState(System::JsonWriter& json) const
{
    json.Key("pow");
    json.BeginObject();
    json.Key("collisionDisabled");
    json.Bool(collisionDisabled);
    json.Key("countdownToActivation");
    json.Int(countdownToActivation);
    json.Key("objects");
    json.BeginArray();
    for (int i = 0; i < numObjs; ++i)
    {
        const zPhysicsObject* object = objPtrs[i];
        if (!object || !object->entity)
        {
            // An empty slot is written as null, so the index in the array stays the slot number.
            json.Null();
            continue;
        }
        json.BeginObject();
        json.Key("position");
        json.BeginArray();
        for (float v : {object->entity->matrix.pos.x, object->entity->matrix.pos.y, object->entity->matrix.pos.z})
            json.Float(v);
        json.EndArray();
        json.Key("lifetime");
        // Null stands for an object whose lifetime hasn't started.
        if (object->lifetimeSet)
            json.Float(object->lifetime);
        else
            json.Null();
        json.Key("alpha");
        json.Float(object->entity->alpha);
        json.Key("inWorld");
        json.Bool(object->havokSimObj && xHavok_InSimWorld(object->havokSimObj));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// --- Installation -----------------------------------------------------------------

void zPOWInstall()
{
    // Hooks the groups into the scene's setup and update tables. A table without a row for this
    // type is left alone.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPOWGroup::kType))
        kind->setup = [](xBase* object, zScene*) {
            if (zPOWGroup* group = xBaseCast<zPOWGroup>(object))
                group->Setup();
        };
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPOWGroup::kType))
        kind->update = [](xBase* object, xScene*, float dt) {
            if (zPOWGroup* group = xBaseCast<zPOWGroup>(object))
                group->Update(dt);
        };
    zPOWManager_Startup();
}

void zPOWRemove()
{
    // The hooks go before the manager, so the scene can't call into a group once the manager is
    // removed.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPOWGroup::kType))
        kind->setup = nullptr;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPOWGroup::kType))
        kind->update = nullptr;
    zPOWManager_Remove();
}
