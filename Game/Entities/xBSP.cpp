// The level geometry object.
#include "Game/Entities/xBSP.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/TemplateEntity.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGroup.h"
#include "Core/x/xLight.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zGameServices.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <vector>

namespace {

Util::RTTID_CreateRegistration s_bspCreate("BSP", &xBaseCreateEntry<Sext::BSP, &Sext::BSP::Create>);

// The section show and hide events switch drawing and collision at once and leave the visibility
// counts alone, unlike the two events below, which only move the counts.
constexpr uint32_t kEventSectionShow = 0x27858BA2;
constexpr uint32_t kEventSectionHide = 0xAE72E9E5;
constexpr uint32_t kEventVisibilityIncrement = Util::EventId("BSP Visibility Increment");
constexpr uint32_t kEventVisibilityDecrement = Util::EventId("BSP Visibility Decrement");
// The scene's stop: both counts back to 0, with no update.
constexpr uint32_t kEventClearVisibility = 0x2DE3146B;
// The two ids are hashed from their names at compile time, so a changed letter or hash function
// stops the build here instead of silently giving the events other ids.
static_assert(kEventVisibilityIncrement == 0x6ED8C4AE && kEventVisibilityDecrement == 0xBEEEA826);

constexpr uint32_t kTypeTemplate = 196;
// A reference-model instance stored with this layer takes its mesh's own.
constexpr int kMeshDefaultLayer = 0xFFFF;

// Every body of a section is fixed, with these surface values.
constexpr float kFriction = 0.5f;
constexpr float kRestitution = 0.4f;

// The kinds the level geometry's visibility reaches through their own
// subsystems, and those it leaves alone (yet answers for).
constexpr uint32_t kWorldKinds[] = {109, 110, 141, 154, 156, 157, 158, 160, 161, 162, 163, 164};
constexpr uint32_t kEffectKinds[] = {105, 117};
constexpr uint32_t kEffectSpawnKinds[] = {259, 260};
constexpr uint32_t kUntouchedKinds[] = {57,  61,  67,  70,  75,  76,  78,  81,  89,  91,  92,  98,
                                        99,  124, 125, 136, 137, 139, 140, 142, 143, 144, 148, 149,
                                        150, 151, 152, 159, 170, 190, 202, 240, 242, 247};

template <size_t N>
bool Holds(const uint32_t (&kinds)[N], uint32_t type)
{
    return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

// Body 0 speaks for the whole object wherever one layer is read; callers test for null, as an
// object without collision has no body.
hkpRigidBody* RigidBodyZero(const xEnt* ent)
{
    return ent->physicsObject.GetRigidBody(0);
}

// Bit 0 of the flags says the entity is shown. Callers that act on a change must ask before
// xEntShow or xEntHide.
bool Visible(const xEnt* ent)
{
    return ent->flags & 0x01;
}

// One body of a section: the prototype's own mesh first (identity, scale 1,
// fixed layer), then each reference-model instance that collides, in the
// prototype's order, placed in the model's space.
struct SectionBody
{
    const hkpShape* shape;
    hkTransform transform;
    // Kept apart from the transform because an hkTransform carries only rotation and translation.
    hkVector4 scale;
    uint32_t layer;
    World::CollisionMeshBlobEntity* refMesh; // null for the prototype's own mesh
};

// The layer of a reference-model instance (its mesh's own for 0xFFFF).
uint32_t InstanceLayer(int stored, const World::CollisionMeshBlobEntity& mesh)
{
    return uint32_t(stored == kMeshDefaultLayer ? mesh.collFilter : stored);
}

// Splits an instance's matrix into the rotation and position Havok takes and a separate scale. A
// left axis of (2, 0, 0) becomes scale.x = 2 with a left axis of (1, 0, 0).
SectionBody InstanceBody(const Graphics::ModelPrototype& proto,
                         const Graphics::ModelPrototype::ReferenceModelEntry& entry, int instance,
                         const hkpShape* shape, uint32_t layer)
{
    Math::Matrix43 placed;
    entry.GetInstanceMatrix(proto, instance, placed);
    xMat4x3 m;
    xMat4x3FromNGMatrix(&m, placed);
    xVec3 scale;
    // The scale must be read before the axes are normalised; afterwards every non-zero axis would
    // measure 1 and the instance's size would be lost.
    xMat3x3GetScale(&m, &scale);
    xVec3NormalizeSafe(&m.left);
    xVec3NormalizeSafe(&m.up);
    xVec3NormalizeSafe(&m.at);
    SectionBody body{shape, hkTransform::getIdentity(), hkVector4(scale.x, scale.y, scale.z), layer, entry.collMesh};
    RenderedPhysicsModel::ConvertxMatTransformToHavok(m, body.transform, false);
    return body;
}

// The section's bodies in the order they are made (and their layers rebuilt).
template <class F>
void ForEachSectionBody(const xBSP* bsp, F&& f)
{
    // A section without a model or prototype yields no bodies, so the callers need no check of
    // their own.
    const World::xOGModel* model = bsp->Model();
    const World::ModelPrototypeEntity* protoEnt = model ? model->GetPrototype() : nullptr;
    if (!protoEnt)
        return;
    const World::EntityHandleBase* own = protoEnt->collMesh;
    // The cast gives null both for a missing entity and for one of another kind; the section then
    // simply has no body for its own mesh.
    const auto* ownMesh = own ? dynamic_cast<const World::CollisionMeshBlobEntity*>(own->entity) : nullptr;
    if (const hkpShape* shape = ownMesh ? ownMesh->GetPhysicsShape(0) : nullptr)
        f(SectionBody{shape, hkTransform::getIdentity(), hkVector4(1, 1, 1), eFixedLayer, nullptr});
    const Graphics::ModelPrototype& proto = protoEnt->proto;
    for (int r = 0; r < proto.refModelCount; ++r)
    {
        const Graphics::ModelPrototype::ReferenceModelEntry& entry = proto.refModelEntries[r];
        const hkpShape* shape = entry.collMesh ? entry.collMesh->GetPhysicsShape(0) : nullptr;
        // An entry without a shape skips its whole loop, which also keeps the dereference of its
        // collMesh below from meeting a null.
        for (int i = 0; shape && i < entry.numInstances; ++i)
        {
            const uint32_t layer = InstanceLayer(entry.instances[i].collFilter, *entry.collMesh);
            // An instance on the no-collision layer makes no body and takes up no index. Creation
            // and layer restoring both pass through this test, so their numbering agrees.
            if (layer != eNoCollisionLayer)
                f(InstanceBody(proto, entry, i, shape, layer));
        }
    }
}

// The fixed physics system of the section's bodies, owned by it, in the world.
void CreatePhysics(xBSP* bsp)
{
    // The bodies are gathered first because the creation call wants parallel arrays. Position in
    // this list becomes the body's index: with an own mesh and two colliding instances, the mesh
    // is body 0 and the instances are 1 and 2.
    std::vector<SectionBody> bodies;
    ForEachSectionBody(bsp, [&](const SectionBody& body) { bodies.push_back(body); });
    // With nothing to collide no physics system is made, which is why later code tests
    // physicsSystem before touching layers.
    if (bodies.empty())
        return;
    const size_t n = bodies.size();
    std::vector<const hkpShape*> shapes(n);
    std::vector<hkVector4> scales(n);
    std::vector<hkTransform> transforms(n);
    std::vector<unsigned int> filters(n);
    for (size_t i = 0; i < n; ++i)
    {
        shapes[i] = bodies[i].shape;
        scales[i] = bodies[i].scale;
        transforms[i] = bodies[i].transform;
        filters[i] = bodies[i].layer;
    }
    const std::vector<hkpMotion::MotionType> motions(n, hkpMotion::MOTION_FIXED);
    const std::vector<float> masses(n, 0.0f), frictions(n, kFriction), restitutions(n, kRestitution);
    const std::vector<hkpCollidableQualityType> qualities(n, HK_COLLIDABLE_QUALITY_FIXED);
    unsigned long long id = bsp->id;
    xHavokPhysicsObject& physics = bsp->physicsObject;
    if (!physics.CreateFromCollisionShapes(int(n), shapes.data(), scales.data(), transforms.data(), filters.data(),
                                           motions.data(), masses.data(), frictions.data(), restitutions.data(),
                                           qualities.data(), &id))
    {
        // A section with some bodies missing would rebuild its layers onto
        // the wrong bodies: it stays without collision.
        OSReport("xBSP 0x%016llX: its collision bodies could not all be made; it has no collision\n",
                 static_cast<unsigned long long>(bsp->id));
        physics.Cleanup();
        return;
    }
    physics.SetOwner(static_cast<xBase*>(bsp));
    for (size_t i = 0; i < n; ++i)
    {
        // Only instance bodies carry their mesh as a property. It is stored as a bare address,
        // which does not keep the mesh alive.
        if (bodies[i].refMesh)
            physics.GetRigidBody(unsigned(i))->addProperty(
                kHavokPropertyRefCollMesh, hkpPropertyValue{uint64_t(reinterpret_cast<uintptr_t>(bodies[i].refMesh))});
    }
    // Comes last, so the bodies already have their owner and mesh properties when they enter the
    // world.
    xHavok_AddToSimWorld(physics.physicsSystem);
}

// --- The reference group ------------------------------------------------------------

// One walk over a reference group: each group and template instance is entered
// once, so that groups that hold each other end.
class RefGroupWalk
{
public:
    explicit RefGroupWalk(bool visible) : visible_(visible) {}

    // The group is marked before its items are visited. If A holds B and B holds A, the walk
    // enters A, then B, and stops when it meets A again.
    void Group(xGroup* group)
    {
        if (!Enter(group))
            return;
        group->Setup(); // the items are found once, at the first look
        // Only live objects: an item that is an asset's data has no state to switch.
        for (uint32_t i = 0; i < group->GetNumItems(); ++i)
        {
            if (xBase* object = group->GetItemObject(i))
                Member(object, true);
        }
    }

    // Passes groupStep as false, so a group found among template members is not opened as one
    // found in a group is. Empty slots are skipped.
    void Members(World::xOGEntity* const* members, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (members[i])
                Member(members[i], false);
        }
    }

    // Switches what is not an entity and tells whether the object's kind is known: true even when
    // the kind is deliberately left alone or the template was already visited, false for a kind in
    // none of the lists.
    bool EverythingElse(xBase* object)
    {
        const uint32_t type = object->typeID;
        if (xLightEnt* light = xBaseCast<xLightEnt>(object))
            Light(light);
        else if (type == kTypeTemplate)
        {
            auto* instance = static_cast<World::TemplateEntity*>(object);
            World::xOGEntity** members = nullptr;
            uint32_t count = 0;
            instance->GetTemplateMembers(members, count);
            if (Enter(instance))
                Members(members, count);
        }
        else if (Holds(kWorldKinds, type))
            g_game.world->SetBSPVisible(object, visible_);
        else if (Holds(kEffectKinds, type))
            g_game.effects->SetBSPVisible(object, visible_);
        else if (Holds(kEffectSpawnKinds, type))
            g_game.effectSpawns->SetBSPVisible(object, visible_);
        else
            return Holds(kUntouchedKinds, type);
        return true;
    }

private:
    // Only groups and template instances are recorded. An ordinary object held by two groups is
    // therefore switched twice in one walk, so switching must bear repeating.
    bool Enter(const xBase* object)
    {
        if (std::find(visited_.begin(), visited_.end(), object) != visited_.end())
            return false;
        visited_.push_back(object);
        return true;
    }

    // Sets the object's update culling and lets the scene's update list look at it again, then
    // switches the object itself: as a group, an entity or anything else, in that order.
    void Member(xBase* object, bool groupStep)
    {
        if (visible_)
            xBaseEnableUpdateCullBSP(object);
        else
            xBaseDisableUpdateCullBSP(object);
        if (globals.sceneCur)
            globals.sceneCur->update_list.UpdateShouldUpdate(object);
        if (groupStep && (object->baseFlags & XBASE_GROUP))
        {
            if (xGroup* nested = xBaseCast<xGroup>(object))
                Group(nested);
            // Leaves even when the cast failed, so in a group step an object flagged as a group is
            // never treated as an entity.
            return;
        }
        if (!xBSPUpdateVisibilityRefGroup_ForEntities(object, visible_))
            EverythingElse(object);
    }

    // A light hidden with the section only remembers "on"; shown, it lights
    // again when it was asked to be on.
    void Light(xLightEnt* light)
    {
        xLightData* data = &light->data;
        xLightFollowBSPHidden(light);
        // Read before the light is switched off, so that the request can be put back afterwards. A
        // light that was not asked to be on has 0 here and stays dark when the section is shown
        // again.
        const uint32_t requested = data->flags & XLIGHT_ON_REQUESTED;
        if (visible_)
        {
            if (requested)
                xLightOn(data, true, 0.0f);
            return;
        }
        xLightOn(data, false, 0.0f);
        data->flags |= requested;
    }

    bool visible_;
    // Lives for one walk only. The pointers are compared and never followed.
    std::vector<const xBase*> visited_;
};

// Keeps the count before the step as well, because xBSPUpdateVisibility decides by the step taken
// (0 to 1, or 1 to 0) and not by the count alone.
void ChangeCount(xBSP* bsp, int delta)
{
    bsp->prevVisibilityCount = bsp->visibilityCount;
    bsp->visibilityCount = uint8_t(bsp->visibilityCount + delta);
}

} // namespace

// --- Creation -----------------------------------------------------------------------

World::Entity* Sext::BSP::Create(World::EntityHandleBase* handle, BSP* asset)
{
    xBSP* bsp = xBaseNew<xBSP>(handle);
    if (!bsp)
        return nullptr;
    bsp->ogModel.data = World::xOGModel::Create(asset->modelInstance, World::ModelInstanceArticle::eDontCastShadow);
    World::xOGModel* model = bsp->Model();
    // A section without a model still becomes an entity, with a zeroed or default matrix in place
    // of the model's.
    xMat4x3 mat = model ? model->Mat : xMat4x3{};
    zEntInit(bsp, asset, xBSP::kType, mat);
    bsp->eventFunc = xBSPEventCB;
    bsp->linkArray = &asset->EventLinksNew;
    bsp->visibilityCount = 0;
    bsp->alwaysVisible = asset->AlwaysVisible.get();
    bsp->alwaysCollide = asset->AlwaysCollide.get();
    const uint64_t group = asset->ReferenceGroup.Get();
    // The group is looked up once, here, so it must already be findable in the scene; an id of 0
    // means the section has none.
    bsp->referenceGroup = group ? xBaseCast<xGroup>(zSceneFindObject(group)) : nullptr;
    bsp->storedCollisionLayer = xBSP::kNoStoredLayer;
    // The model starts out shown. At eEventSceneBegin, xBSPUpdateVisibility hides the section if
    // both counts are still 0 and it is not always visible.
    if (model)
        model->Show();
    // Needs the model set above, since the bodies come from its prototype.
    CreatePhysics(bsp);
    return bsp;
}

void xBSP::DumpState(System::JsonWriter& json) const
{
    xEnt::DumpState(json);
    json.Key("visibilityCount");
    json.Int(visibilityCount);
    json.Key("bodyLayer");
    // The low five bits of Havok's filter info are the layer: 0x10002 & 31 gives 2.
    if (const hkpRigidBody* body = RigidBodyZero(this))
        json.Int(body->getCollisionFilterInfo() & 31);
    else
        json.Null();
}

// --- Events and visibility ----------------------------------------------------------

int xBSPEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    xBSP* bsp = xBaseCast<xBSP>(to);
    if (!bsp)
        return 0;
    // Remembered so that the check after the switch runs the update only when an event really
    // moved the count.
    const uint8_t count = bsp->visibilityCount;
    switch (event)
    {
    case kEventSectionShow:
    case eEventFastVisible:
        // The layers return before the entity is shown. A section that always collides never lost
        // them, so it is left alone here and in the hide case.
        if (!bsp->alwaysCollide && bsp->physicsObject.physicsSystem)
            xBSPRestoreCollisionLayers(bsp);
        xEntShow(bsp);
        break;
    case kEventSectionHide:
    case eEventFastInvisible:
        if (!bsp->alwaysCollide)
            xBSPTurnCollisionOnOff(bsp, true);
        xEntHide(bsp);
        break;
    case kEventVisibilityIncrement: ChangeCount(bsp, 1); break;
    case kEventVisibilityDecrement:
        // A decrement at 0 is ignored and leaves the previous count as it was, so no update
        // follows.
        if (bsp->visibilityCount != 0)
            ChangeCount(bsp, -1);
        break;
    // Updates directly because the count has not moved, and the check below would pass it by.
    case eEventSceneBegin: xBSPUpdateVisibility(bsp); break;
    case kEventClearVisibility: bsp->visibilityCount = bsp->prevVisibilityCount = 0; return 0;
    default: break;
    }
    if (bsp->visibilityCount != count)
        xBSPUpdateVisibility(bsp);
    return 0;
}

// Acts on the edges of the count. From 0 to 1 shows the section; 1 to 2 and 2 to 1 return early
// with nothing changed; 1 to 0 hides it. An always visible section takes the first branch whatever
// its counts. The reference group follows the same decision, and the early return skips it too.
void xBSPUpdateVisibility(xBSP* bsp)
{
    const bool visible = bsp->alwaysVisible || (bsp->prevVisibilityCount == 0 && bsp->visibilityCount == 1);
    if (visible)
    {
        // Tested before xEntShow, which would make the section count as visible already and leave
        // its bodies on the no-collision layer.
        if (!Visible(bsp) && !bsp->alwaysCollide && bsp->physicsObject.physicsSystem)
            xBSPRestoreCollisionLayers(bsp);
        xEntShow(bsp);
        xHavok_BSPVisibilityChecked();
    }
    else
    {
        if (bsp->visibilityCount != 0 || bsp->prevVisibilityCount > 1)
            return;
        if (Visible(bsp) && !bsp->alwaysCollide)
            xBSPTurnCollisionOnOff(bsp, true);
        xEntHide(bsp);
        if (RigidBodyZero(bsp))
            xHavok_BSPVisibilityChecked();
    }
    if (bsp->referenceGroup)
        xBSPUpdateVisibilityRefGroup(bsp, bsp->referenceGroup, visible);
    else
        xHavok_BSPVisibilityChecked();
}

// --- Collision ----------------------------------------------------------------------

void xBSPTurnCollisionOnOff(xBSP* bsp, bool off)
{
    xHavokPhysicsObject& physics = bsp->physicsObject;
    if (!physics.physicsSystem)
        return;
    if (!off)
        return xBSPRestoreCollisionLayers(bsp);
    // Holds the whole filter info of body 0 only. One value cannot stand for bodies on different
    // layers, so the restore works each layer out again from the model.
    if (const hkpRigidBody* body = RigidBodyZero(bsp))
        bsp->storedCollisionLayer = body->getCollisionFilterInfo();
    physics.SetCollisionFilter(eNoCollisionLayer);
}

// Walks the section's bodies in the order CreatePhysics made them and gives body i the layer of
// the i-th entry. This holds only while the model's prototype and its instance layers yield the
// same list as at creation.
void xBSPRestoreCollisionLayers(xBSP* bsp)
{
    unsigned i = 0;
    ForEachSectionBody(bsp, [&](const SectionBody& body) {
        // The index advances even when a body is missing, so the ones after it still get their own
        // layers.
        if (hkpRigidBody* rigid = bsp->physicsObject.GetRigidBody(i++))
            xHavok_SetCollisionFilterInfo(rigid, body.layer);
    });
}

// --- The reference group ------------------------------------------------------------

void xBSPUpdateVisibilityRefGroup(xBSP*, xGroup* group, bool visible)
{
    // Each call starts a new walk with nothing visited yet.
    if (group)
        RefGroupWalk(visible).Group(group);
}

void xBSPUpdateVisibilityRefGroup_ForTemplateMembers(World::xOGEntity* const* members, uint32_t count, bool visible)
{
    RefGroupWalk(visible).Members(members, count);
}

// Returns false only for objects that are not entities, which tells the walk to try
// EverythingElse; an entity gives true even if nothing about it changed.
bool xBSPUpdateVisibilityRefGroup_ForEntities(xBase* object, bool visible)
{
    if (!(object->baseFlags & XBASE_ENTITY))
        return false;
    auto* ent = dynamic_cast<xEnt*>(object);
    if (!ent)
        return false;
    // While the section is hidden, bit 0 still records whether the entity itself wants to be
    // shown. One that does not stays hidden here, though its collision below is still restored.
    if (visible && Visible(ent))
    {
        xEntShow(ent);
        const auto* platform = ent->typeID == kTypePlatform ? static_cast<const Sext::xPlatformAsset*>(ent->asset)
                                                            : nullptr;
        // The asset's bytes must span the whole xPlatformAsset before QXCostumeChange is read, as
        // a shorter record would end before it.
        if (platform && ent->Model() && xBaseAssetBytesFrom(ent, platform) >= sizeof(Sext::xPlatformAsset) &&
            platform->QXCostumeChange.get())
            g_game.players->ApplyCostume(*ent->Model());
    }
    else if (!visible)
    {
        // Saved across xEntHide and put back, so the entity is not drawn yet remembers that it was
        // shown: 0x01 stays 0x01, and 0 stays 0.
        const uint8_t wasVisible = ent->flags & 0x01;
        xEntHide(ent);
        ent->flags |= wasVisible;
    }
    xHavokPhysicsObject& physics = ent->physicsObject;
    if (const hkpRigidBody* body = RigidBodyZero(ent))
    {
        if (visible && ent->storedCollisionLayer != xBSP::kNoStoredLayer)
        {
            physics.SetCollisionFilter(ent->storedCollisionLayer);
            // Emptied once used, so a second show changes nothing and the next hide stores the
            // layer afresh.
            ent->storedCollisionLayer = xBSP::kNoStoredLayer;
            const uint16_t flags = ent->baseFlags;
            // Wakes the bodies only for an entity that may update: one flagged to update always,
            // or one neither hidden with its section nor culled. With XBASE_CULLED alone it gets
            // its layer back but stays asleep.
            if ((flags & XBASE_ALWAYS_UPDATE) || !(flags & (XBASE_BSP_HIDDEN | XBASE_CULLED)))
                physics.Activate();
        }
        else if (!visible)
        {
            // Stored on the first hide only. A second hide would otherwise read back
            // eNoCollisionLayer and the real layer would be lost.
            if (ent->storedCollisionLayer == xBSP::kNoStoredLayer)
                ent->storedCollisionLayer = body->getCollisionFilterInfo();
            physics.SetCollisionFilter(eNoCollisionLayer);
            physics.Deactivate();
        }
    }
    xHavok_BSPVisibilityChecked();
    return true;
}

// Gives callers outside a walk the same switch for a single object; a template instance still has
// its members switched.
bool xBSPUpdateVisibilityRefGroup_ForEverythingElse(xBase* object, bool visible)
{
    return RefGroupWalk(visible).EverythingElse(object);
}
