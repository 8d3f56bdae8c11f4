// Puck reflectors: the body, the reflect direction with its target, events,
// riding.
#include "Game/WorldObjects/zPuckReflector.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/TemplateEntity.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <numbers>

namespace {

// Type tag a reflect target must match through Util::IsType before it is cast to World::xOGEntity.
constexpr uint32_t kTypeOGEntity = 3;

Util::RTTID_CreateRegistration s_puckReflectorCreate(
    "PuckReflector", &xBaseCreateEntry<Sext::zPuckReflectorAsset, &zPuckReflector::Create>);

// An object that is not a reflector answers 1, the same value HandleEvent gives, so the result
// does not tell the two cases apart.
int PuckReflectorEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* reflector = xBaseCast<zPuckReflector>(to);
    return reflector ? reflector->HandleEvent(from, event, params) : 1;
}

xVec3 ReflectorVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// The flat part of `v` made unit (zero when it has none).
xVec3 Flat(xVec3 v)
{
    // Height goes before the length is taken, so the result is unit in the horizontal plane: (3,
    // 5, 4) becomes (3, 0, 4), then (0.6, 0, 0.8).
    v.y = 0.0f;
    v.NormalizeSafe();
    return v;
}

} // namespace

World::Entity* zPuckReflector::Create(World::EntityHandleBase* handle, Sext::zPuckReflectorAsset* asset)
{
    zPuckReflector* reflector = xBaseNew<zPuckReflector>(handle);
    // A failed allocation ends creation before the record is read or anything is placed.
    if (!reflector)
        return nullptr;
    reflector->asset = asset;
    xPlacementFinite("PuckReflector", asset->base.id.Get(),
                     {"rot", asset->rot, "pos", asset->pos, "Scale", &asset->Scale});
    reflector->placed.Place(reflector, asset->modelInstance, ReflectorVec(asset->pos), asset->rot.yaw.get(),
                            asset->rot.pitch.get(), asset->rot.roll.get(),
                            World::ModelInstanceArticle::eDontCastShadow);
    xBaseInit(reflector, &asset->base);
    reflector->eventFunc = PuckReflectorEvent;
    return reflector;
}

zPuckReflector::~zPuckReflector()
{
    // Unhooked from the driven links first, then the body is taken down. The record is only
    // pointed at, so it is not freed here.
    zNeoDrivenLinkRemoveChild(this);
    placed.StopPhysics();
}

void zPuckReflector::Setup()
{
    // The body has to exist before Reset, whose closing SetLayer does nothing without one.
    placed.StartPhysics(this, asset->modelInstance, eKeyFrameObjLayer);
    Reset();
    World::xOGModel* model = ogModel.data;
    // Comes after Reset because Reset rewrites the model's matrix from the record; the body's pose
    // is the one that stays.
    if (model && placed.body)
        RenderedPhysicsModel::ConvertHavokTransformToxMat(placed.body->getTransform(), model->Mat);
    eventFunc = PuckReflectorEvent;
}

void zPuckReflector::Reset()
{
    xBaseReset(this, &asset->base);
    baseFlags |= XBASE_ENABLED;
    // The record holds degrees: 90 becomes about 1.571.
    yawRange = asset->yawRange.get() * (std::numbers::pi_v<float> / 180.0f);
    dir = ReflectorVec(asset->reflectDirection);
    dir.NormalizeSafe();
    // Looking the target up again also undoes the swap to a primary member that
    // CalculateReflectDirection may have kept. An object of the wrong type counts as no target.
    xBase* target = zSceneFindObject(asset->reflectTarget.Get());
    reflectTarget = target && Util::IsType(target->typeID, kTypeOGEntity) ? dynamic_cast<World::xOGEntity*>(target)
                                                                          : nullptr;
    linkArray = &asset->EventLinksNew;
    if (World::xOGModel* model = ogModel.data)
    {
        // The matrix is rebuilt before the direction is taken into the model's frame below. With a
        // stale turn, dirLocal would be wrong and DriveCauseMove would later build a wrong dir
        // from it.
        xMat3x3Euler(&model->Mat, asset->rot.yaw.get(), asset->rot.pitch.get(), asset->rot.roll.get());
        model->Mat.pos = ReflectorVec(asset->pos);
        model->Scale = ReflectorVec(asset->Scale);
        model->Show();
        xMat3x3Tolocal(&dirLocal, &model->Mat, &dir);
    }
    else
        dirLocal = dir;
    // Makes the body solid again after an earlier CollisionOff or Disappear.
    SetLayer(eKeyFrameObjLayer);
}

void zPuckReflector::Update(float)
{
    const World::xOGModel* model = ogModel.data;
    if (!model || !placed.body)
        return;
    // The model leads and the body copies it, so a move made by DriveCauseMove reaches physics at
    // the next Update.
    hkTransform pose;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, pose, false);
    placed.body->setTransform(pose);
}

void zPuckReflector::CalculateReflectDirection(const xVec3& puckPos, xVec3* out)
{
    // A template instance stands for its primary member, followed once and kept.
    xBase* target = reflectTarget;
    // Nested instances are unwrapped one after another until something that is not an instance, or
    // null, is left.
    while (auto* instance = xBaseCast<World::TemplateEntity>(target))
        target = instance->GetPrimaryMember();
    // Stored only when the walk ended on another object. If that object is null or not an
    // xOGEntity, the target is dropped and later calls use dir until Reset looks it up again.
    if (target != reflectTarget)
        reflectTarget = target && Util::IsType(target->typeID, kTypeOGEntity)
                            ? dynamic_cast<World::xOGEntity*>(target)
                            : nullptr;

    // A target without a model gives no place to aim at: the reflect direction serves.
    const World::xOGModel* targetModel = reflectTarget ? reflectTarget->ogModel.data : nullptr;
    *out = targetModel ? Flat(targetModel->Mat.pos - puckPos) : Flat(dir);
    // dir itself is not changed here, but the next DriveCauseMove rebuilds it from this dirLocal.
    // On a carried reflector the direction last given out therefore becomes the reflect direction,
    // turning with the carrier.
    if (const World::xOGModel* model = ogModel.data)
        xMat3x3Tolocal(&dirLocal, &model->Mat, out);
}

// --- Collision and events ---------------------------------------------------------------

void zPuckReflector::SetLayer(uint32_t layer)
{
    // Without a body the request is dropped, not remembered.
    if (placed.body)
        xHavok_SetCollisionFilterInfo(placed.body, layer);
}

void zPuckReflector::SetCollision(bool on)
{
    // The body stays in the world either way; only its collision layer changes, and DumpState
    // reads that layer back for "solid".
    SetLayer(on ? eKeyFrameObjLayer : eNoCollisionLayer);
}

int zPuckReflector::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    World::xOGModel* model = ogModel.data;
    // Visible and Invisible touch the model alone, while Appear and Disappear switch the body's
    // collision as well. Events without a case fall through to the same result of 1.
    switch (event)
    {
    case eEventVisible:
        if (model)
            model->Show();
        break;
    case eEventInvisible:
        if (model)
            model->Hide();
        break;
    case eEventAppear:
        if (model)
            model->Show();
        SetCollision(true);
        break;
    case eEventDisappear:
        if (model)
            model->Hide();
        SetCollision(false);
        break;
    case eEventCollisionOn: SetCollision(true); break;
    case eEventCollisionOff: SetCollision(false); break;
    case eEventReset:
    case eEventDebugReset: Reset(); break;
    case eEventDrivenbyOn: DriveOn(); break;
    case eEventDrivenbyOff: DriveOff(); break;
    case eEventDrivenbyDestroy: DriveDetach(); break;
    case eEventDrivenBy:
    {
        // Stays zero unless zEntDrivenByPassenger fills it in; when that finds no rider, nothing
        // is attached. The bone argument of -1 is ignored by DriveAttach.
        unsigned flags = 0;
        if (World::xOGEntity* rider = zEntDrivenByPassenger(from, params, flags))
            DriveAttach(rider, flags, -1);
        break;
    }
    default: break;
    }
    return 1;
}

// --- Riding -----------------------------------------------------------------------------

bool zPuckReflector::DrivePrep(World::xOGEntity* driver)
{
    // Must run before the first carried move: DriveCauseMove multiplies the offset kept here by
    // the carrier's matrix. Without a model no offset is kept, yet the answer is still true.
    if (const World::xOGModel* model = ogModel.data)
        xEntDriveKeepOffset(&driveOffMat, model->Mat, driver);
    return true;
}

void zPuckReflector::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int)
{
    if (World::xOGModel* model = ogModel.data)
        xEntDriveAttachAt(this, model->Mat, passenger, flags);
}

void zPuckReflector::DriveCauseMove(xMat4x3* carrier, xMat4x3*, xMat4x3*, xMat4x3*, bool, bool, float, float)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier)
        return;
    // Offset first, carrier second: an offset of (0, 1, 0) on an unturned carrier at (10, 0, 0)
    // puts the model at (10, 1, 0). The direction below needs this new matrix, so the order
    // matters.
    xMat4x3Mul(&model->Mat, &driveOffMat, carrier);
    xMat3x3RMulVec(&dir, &model->Mat, &dirLocal);
}

void zPuckReflector::DumpState(System::JsonWriter& json) const
{
    json.Key("dir");
    json.BeginArray();
    json.Float(dir.x);
    json.Float(dir.y);
    json.Float(dir.z);
    json.EndArray();
    json.Key("reflectTarget");
    if (reflectTarget)
        json.Hex(reflectTarget->id);
    else
        json.Null();
    const World::xOGModel* model = ogModel.data;
    json.Key("shown");
    json.Bool(model && model->IsShown());
    json.Key("solid");
    // The low five bits of the filter info hold the layer. A reflector without a body reports
    // false.
    json.Bool(placed.body && (placed.body->getCollisionFilterInfo() & 0x1F) != eNoCollisionLayer);
}
