// Trampolines: made from their record as solid entities, the bouncer's normal
// from the record's angles, the model placed and scaled, the events that show,
// hide, reset and attach them, and the state dump of their bouncer.
#include "Game/WorldObjects/zTrampoline.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayer.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <cmath>

namespace {

// Turns a record into a live trampoline and keeps it in step with that record. Create allocates
// the object and Init ties it to the record, so Init must run before anything that reads through
// TrampolineAsset. Setup and DebugReset then both go through LoadValuesFromAsset, which fills the
// bouncer, and SetupModel, which places the model. Events enter through a static wrapper that
// leads to HandleEvent, while a player's contact goes through BouncePlayer to the bouncer. A
// hero's bounce is stored on the object until DumpState writes it out.
Util::RTTID_CreateRegistration s_trampolineCreate(
    "Trampoline", &xBaseCreateEntry<Sext::zTrampolineAsset, &zTrampoline::Create>);

// Two bits, 0x08 and 0x10, ORed into chkby so that bits already set there stay.
constexpr uint8_t kTrampolineCheckBits = 0x18;

int zTrampolineEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* trampoline = xBaseCast<zTrampoline>(to);
    // A target that is no trampoline still answers 1, the same value HandleEvent returns.
    return trampoline ? trampoline->HandleEvent(from, event, params) : 1;
}

// Solid: in the physics world (collision bits 01), collision type 4, checked
// by the solid kinds.
void TrampolineCollisionOn(zTrampoline* trampoline)
{
    trampoline->SetCollisionOn(1);
    trampoline->collType = XENT_COLLTYPE_DYN;
    trampoline->chkby |= kTrampolineCheckBits;
}

void SetTrampolineLayer(zTrampoline* trampoline, uint32_t layer)
{
    trampoline->physicsObject.SetCollisionFilter(layer);
    // Kept equal to the layer just given to the physics object, so the stored value matches the
    // filter in force.
    trampoline->storedCollisionLayer = layer;
}

} // namespace

World::Entity* zTrampoline::Create(World::EntityHandleBase* handle, Sext::zTrampolineAsset* asset)
{
    zTrampoline* trampoline = xBaseNew<zTrampoline>(handle);
    // A failed allocation skips Init and hands null back to the caller.
    if (trampoline)
        trampoline->Init(asset);
    return trampoline;
}

uint32_t zTrampoline::GetSceneInitCollisionFilter()
{
    return eKeyFrameObjLayer;
}

const Sext::zTrampolineAsset* zTrampoline::TrampolineAsset() const
{
    // The cast is unchecked: it relies on asset holding a trampoline record, which is what Init
    // and DebugReset store.
    return static_cast<const Sext::zTrampolineAsset*>(asset);
}

void zTrampoline::Init(Sext::zTrampolineAsset* record)
{
    asset = record;
    // Without a model instance ogModel is left alone; SetupModel copes with a missing model by
    // returning early.
    if (const World::ModelInstanceAsset* instance = xUIDMgrModelOrMissing(&record->modelInstance))
        ogModel.data = World::xOGModel::Create(*instance, World::ModelInstanceArticle::eDontCastShadow);
    xMat4x3 unused{};
    zEntInit(this, record, kType, unused);
    eventFunc = zTrampolineEventWrapper;
    // Points into the record itself, so it must be set again whenever asset changes, as DebugReset
    // does.
    linkArray = &record->EventLinksNew;
    // zEntInit has given the entity its frame for its collision type already.
    TrampolineCollisionOn(this);
}

void zTrampoline::Setup()
{
    // The reset comes first, so the values and the model placement loaded next are not undone by
    // it.
    xEntReset(this);
    LoadValuesFromAsset();
    SetupModel();
    xEntSetup(this);
    physicsObject.SetOwner(static_cast<xBase*>(this));
    physicsObject.SetCollisionFilter(eKeyFrameObjLayer);
}

void zTrampoline::Update(float dt)
{
    xEntUpdate(this, globals.sceneCur, dt);
}

void zTrampoline::LoadValuesFromAsset()
{
    const Sext::zTrampolineAsset& a = *TrampolineAsset();
    // Radians, as std::cos and std::sin take them.
    const float pitch = a.Orientation.pitch.get(), yaw = a.Orientation.yaw.get(), roll = a.Orientation.roll.get();
    // Each turn builds a whole new vector from the old n before assigning it, so no component is
    // mixed with one already turned. With pitch and yaw a quarter turn and roll zero, (0,1,0)
    // becomes (0,0,1) and then (1,0,0). Turning keeps the length, so the normal stays a unit
    // vector.
    xVec3 n{0.0f, 1.0f, 0.0f};
    // About X by the pitch (right-handed).
    n = {n.x, n.y * std::cos(pitch) - n.z * std::sin(pitch), n.y * std::sin(pitch) + n.z * std::cos(pitch)};
    // About Y by the yaw.
    n = {n.x * std::cos(yaw) + n.z * std::sin(yaw), n.y, n.z * std::cos(yaw) - n.x * std::sin(yaw)};
    // About Z by the roll.
    n = {n.x * std::cos(roll) - n.y * std::sin(roll), n.x * std::sin(roll) + n.y * std::cos(roll), n.z};
    bouncer.Setup(this, n, a.MinBounce.get(), a.MaxBounce.get());
}

void zTrampoline::SetupModel()
{
    World::xOGModel* model = Model();
    if (!model)
        return;
    const Sext::zTrampolineAsset& a = *TrampolineAsset();
    // Rewrites the axes from the angles on each call, so the scaling below starts from unscaled
    // axes and does not build up when DebugReset runs this again.
    xMat3x3Euler(&model->Mat, a.Orientation.yaw.get(), a.Orientation.pitch.get(), a.Orientation.roll.get());
    model->Mat.left = model->Mat.left * a.Scale.x.get();
    model->Mat.up = model->Mat.up * a.Scale.y.get();
    model->Mat.at = model->Mat.at * a.Scale.z.get();
    model->Mat.pos = {a.Pos.x.get(), a.Pos.y.get(), a.Pos.z.get()};
    xEntShow(this);
}

void zTrampoline::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    // The blob must be at least as large as the record before it is read as one; otherwise the old
    // record stays in use.
    if (handle && handle->BlobData() && static_cast<size_t>(handle->blobSize) >= sizeof(Sext::zTrampolineAsset))
        asset = static_cast<const Sext::zTrampolineAsset*>(handle->BlobData());
    linkArray = &const_cast<Sext::zTrampolineAsset*>(TrampolineAsset())->EventLinksNew;
    LoadValuesFromAsset();
    SetupModel();
    xEntReset(this);
}

bool zTrampoline::BouncePlayer(zPlayer* player, const xVec3& contactNormal)
{
    // A refusal by the bouncer leaves the stored hero bounce as it was.
    if (!bouncer.BouncePlayer(player, contactNormal))
        return false;
    if (zQXPlayerFrom(player))
    {
        heroBounced = true;
        // Read after the bouncer has acted, so it is the velocity the player has once the bounce
        // is done.
        heroBounceVelocity = player->frame->vel;
        if (const World::xOGModel* model = player->Model())
            heroBounceY = model->Mat.pos.y;
    }
    return true;
}

int zTrampoline::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case eEventAppear:
        // Appear and Disappear change the collision layer along with the showing. Visible and
        // Invisible touch only the showing, so a trampoline made invisible keeps its collision
        // layer.
        SetTrampolineLayer(this, eKeyFrameObjLayer);
        xEntShow(this);
        break;
    case eEventVisible: xEntShow(this); break;
    case eEventDisappear:
        SetTrampolineLayer(this, eNoCollisionLayer);
        xEntHide(this);
        break;
    case eEventInvisible: xEntHide(this); break;
    case eEventReset: xEntReset(this); break;
    case eEventDebugReset: DebugReset(); break;
    case eEventDrivenBy:
    {
        unsigned flags = 0;
        // The call also fills flags, which DriveAttach needs; a null rider attaches nothing.
        if (World::xOGEntity* rider = zEntDrivenByPassenger(from, params, flags))
            DriveAttach(rider, flags, -1);
        break;
    }
    case eEventDrivenbyOn: DriveOn(); break;
    case eEventDrivenbyOff: DriveOff(); break;
    case eEventDrivenbyDestroy: DriveDetach(); break;
    default: break;
    }
    return 1;
}

void zTrampoline::DumpState(System::JsonWriter& json) const
{
    xEnt::DumpState(json);
    json.Key("bounceNormal");
    json.BeginArray();
    json.Float(bouncer.normal.x);
    json.Float(bouncer.normal.y);
    json.Float(bouncer.normal.z);
    json.EndArray();
    json.Key("heroLastBounce");
    // Null tells a reader that no hero has bounced yet, as opposed to a bounce with zero velocity.
    if (!heroBounced)
    {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("velocity");
    json.BeginArray();
    json.Float(heroBounceVelocity.x);
    json.Float(heroBounceVelocity.y);
    json.Float(heroBounceVelocity.z);
    json.EndArray();
    json.Key("y");
    json.Float(heroBounceY);
    json.EndObject();
}
