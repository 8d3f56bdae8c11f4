// The static and drivable level cameras and their placed objects.
#include "Game/Cameras/zCamWorld.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath3.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Util/RTTID.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Frame/zViewport.h"

namespace {

// Runs level cameras that stand at a recorded place. A placed object is created from its record,
// fills the pool of its kind if that is empty, and on "Switch" draws a runtime camera and hands it
// the record. The runtime camera then either keeps the recorded rotation or turns towards a
// target's live position. A drivable one can also be carried by a driver's drive matrix. Object
// and camera are linked by the object's id, by which later events find the camera.
constexpr uint32_t kEventDrivenByOn = Util::EventId("Drivenby On");
constexpr uint32_t kEventDrivenByOff = Util::EventId("Drivenby Off");
constexpr uint32_t kEventDrivenByDestroy = Util::EventId("Drivenby Destroy");

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// Only an empty pool is filled, so the first placed camera of a kind supplies three cameras that
// later ones share. T must be the type the kind's Activate() casts to.
template <class T>
void FillPool(zCamPoolBase& pool)
{
    if (pool.mNumCameras == 0)
    {
        for (int i = 0; i < 3; ++i)
            zCamPoolAddCamera<T>(pool, "");
    }
}

World::Entity* CreateFixed(World::EntityHandleBase* handle, void* record)
{
    auto* camera = xBaseNew<zCamFixed>(handle);
    if (!camera)
        return nullptr;
    camera->Init(static_cast<Sext::xCamAsset*>(record));
    FillPool<zCamWorldFixed>(zCamPools::FixedCamPool);
    return camera;
}

World::Entity* CreateDrivable(World::EntityHandleBase* handle, void* record)
{
    auto* camera = xBaseNew<zCamDrivable>(handle);
    if (!camera)
        return nullptr;
    camera->Init(static_cast<Sext::xCamAssetD*>(record));
    // Must follow Init(), which installs the fixed camera's callback; otherwise the driver events
    // would not be handled.
    camera->eventFunc = &zCamDrivable_EventCB;
    FillPool<zCamWorldDrivable>(zCamPools::DrivableCamPool);
    return camera;
}

Util::RTTID_CreateRegistration s_fixedCreate("Camera", &CreateFixed);
Util::RTTID_CreateRegistration s_drivableCreate("CameraD", &CreateDrivable);

// The scene-reset event: the camera of viewport 0's primary chain that this
// object owns starts again from its record, blending in over its time.
void DebugReset(const zCamFixed& object)
{
    // Drivable cameras are found by the cast too, as they derive from zCamWorldFixed, and the
    // virtual reset() then also lets go of their driver.
    xCam* primary = zViewportGetCamera(0).camGroup.primary;
    xCam* found = primary ? primary->find_camera(object.id) : nullptr;
    if (auto* camera = dynamic_cast<zCamWorldFixed*>(found))
    {
        camera->reset();
        camera->refresh_mat();
        camera->cfg_common.blend_time = object.mAsset->trans_time.get();
    }
}

// "Switch" and the scene reset, which both kinds answer alike.
bool CommonEvent(zCamFixed& object, uint32_t event, Sext::EventAny* params, bool drivable)
{
    // The event counts as handled even when its parameters yield no switch.
    if (event == zCam::kEventSwitch)
    {
        int viewport = 0;
        bool restart = false;
        if (zCamSwitchParams(object, params, viewport, restart))
        {
            // Activate() is not virtual, so the cast decides the pool: called through zCamFixed, a
            // drivable object would draw from the fixed cameras' pool.
            if (drivable)
                static_cast<zCamDrivable&>(object).Activate(viewport, nullptr, restart);
            else
                object.Activate(viewport, nullptr, restart);
        }
        return true;
    }
    if (event == eEventDebugReset)
    {
        DebugReset(object);
        return true;
    }
    return false;
}

} // namespace

// --- The runtime cameras -----------------------------------------------------

void zCamWorldFixed::create()
{
    xCam::create();
    coord_type = XCAM_COORD_CART;
    orient_type = XCAM_ORIENT_EULER;
}

void zCamWorldFixed::start()
{
    xCam::start();
    reset();
    refresh_mat();
}

bool zCamWorldFixed::Targeted() const
{
    return mAsset && mAsset->TargetMode.get() == Sext::xCamAsset::TargetModes::Targeted;
}

// Without a record nothing changes. In target mode the order matters: UpdateOrigin() needs the
// object found, and ConvertToSphere() needs the origin it yields.
void zCamWorldFixed::reset()
{
    if (!mAsset)
        return;
    const Sext::xCamAsset& r = *mAsset;
    if (Targeted())
    {
        coord_type = XCAM_COORD_SPHERE;
        position = Vec(r.pos);
        originObj = zSceneFindObject(r.uTargetMode.Targeted.target.Get());
        UpdateOrigin();
        ConvertToSphere();
    }
    else
    {
        // A pool camera may have served a targeted record before, so the coordinate type and the
        // old target are cleared.
        coord_type = XCAM_COORD_CART;
        originObj = nullptr;
        origin = nullptr;
        spatial.coord.cart = Vec(r.pos);
        spatial.orient.euler = {r.uTargetMode.Fixed.rotation.yaw.get(), r.uTargetMode.Fixed.rotation.pitch.get(),
                                r.uTargetMode.Fixed.rotation.roll.get()};
    }
    fov = r.fov.get() * kCamDegToRad;
    zCamPlacedCopyDof(*this, r);
}

// In target mode the spatial coordinate holds a sphere around the target, so the place is read
// from `position` instead.
xVec3 zCamWorldFixed::GetPosition() const
{
    if (!mAsset)
        return {};
    if (Targeted())
        return position;
    if (coord_type == XCAM_COORD_CART)
        return spatial.coord.cart;
    return {};
}

// Once dropped, a target stays dropped until the next reset() looks it up again.
void zCamWorldFixed::UpdateOrigin()
{
    origin = zCamObjectPositionRef(originObj, true);
    if (!origin)
        originObj = nullptr;
}

void zCamWorldFixed::ConvertToSphere()
{
    if (!origin)
    {
        // No target to look at: the stored position, the orientation kept.
        spatial.coord.sphere = {position, 0.0f, {{0, 0, 0}, 1}};
        return;
    }
    // The sphere is centred on the target, so the camera's own place has to be turned into
    // coordinates local to it.
    coord_to_local(spatial.coord.sphere, position, *origin);
    // The vector runs from target to camera: with the target at (0, 0, 0) and the camera at (0, 3,
    // 4) it is (0, 3, 4). Reversing it would turn the camera the other way.
    const xVec3 d = position - *origin;
    xMat3x3 look{};
    xMat3x3LookVec(&look, &d);
    xVec3 euler{};
    xMat3x3GetEuler(&look, &euler);
    spatial.orient.euler = {euler.x, euler.y, euler.z};
}

// Repeated every frame so that the camera keeps turning towards a moving target while its own
// position stays put.
void zCamWorldFixed::update(xScene&, float)
{
    if (Targeted())
    {
        UpdateOrigin();
        ConvertToSphere();
    }
    refresh_mat();
}

void zCamWorldDrivable::create()
{
    zCamWorldFixed::create();
    fakeDriving = false;
}

// A restart ends any ride first, so the base reset puts the camera back at its recorded place.
void zCamWorldDrivable::reset()
{
    fakeDriving = false;
    curMat = g_I3;
    zCamWorldFixed::reset();
}

// The base update refreshes the matrices before the ride moves the camera, so the new place enters
// them at the next refresh.
void zCamWorldDrivable::update(xScene& scene, float dt)
{
    zCamWorldFixed::update(scene, dt);
    DriveCauseMove();
}

// The start is the camera's present place, not the recorded one, so attaching again in mid-ride
// causes no jump. relMat is the inverse of the driver's matrix at this moment.
bool zCamWorldDrivable::Attach(World::xOGEntity& driver)
{
    const xMat4x3* drive = driver.DriveGetCurMat(-1);
    if (!drive)
        return false;
    fakeDriving = true;
    platDriver = &driver;
    startMat = g_I3;
    startMat.pos = GetPosition();
    curMat = startMat;
    xMat4x3Invert(&relMat, drive);
    return true;
}

void zCamWorldDrivable::DriveCauseMove()
{
    if (!fakeDriving || !platDriver)
        return;
    const xMat4x3* drive = platDriver->DriveGetCurMat(-1);
    if (!drive)
        return;
    // relMat undoes the driver's placement at the attach; the driver's
    // placement now carries the start position along.
    xMat4x3 moved{};
    // If the driver stood at (10, 0, 0) and the camera at (12, 5, 0), a driver now at (10, 0, 4)
    // puts the camera at (12, 5, 4). Working from the start position every time keeps rounding
    // errors from adding up.
    xMat4x3Mul(&moved, &relMat, drive);
    curMat = startMat;
    xMat4x3Toworld(&curMat.pos, &moved, &startMat.pos);
    // Only the place is carried; a fixed camera keeps its rotation, while a targeted one aims anew
    // from the new place in the next update.
    if (Targeted())
        position = curMat.pos;
    else
        spatial.coord.cart = curMat.pos;
}

// --- The placed objects ------------------------------------------------------

void zCamFixed::Init(Sext::xCamAsset* asset)
{
    xBaseInit(this, &asset->base);
    mAsset = asset;
    eventFunc = &zCamFixed_EventCB;
    linkArray = &asset->EventLinksNew;
    // A record with a value that is not finite still gives an object, but Activate() then turns
    // down every switch. The type only selects the record name passed along.
    refused = !xRecordFinite(typeID == zCamDrivable::kType ? "CameraD" : "Camera", id, *asset, "the camera is never switched to");
}

bool zCamFixed::Activate(int viewport, const xCamTransitionParams* params, bool forceRestart)
{
    if (refused)
        return false;
    // The callback gives the pool camera this object's record, without which reset() would do
    // nothing. The cast relies on FillPool() having put only this type in the pool.
    return zCamPlacedActivate(zCamPools::FixedCamPool, id, viewport, params, forceRestart, [this](xCam& camera) {
               static_cast<zCamWorldFixed&>(camera).mAsset = mAsset;
           }) != nullptr;
}

bool zCamDrivable::Activate(int viewport, const xCamTransitionParams* params, bool forceRestart)
{
    if (refused)
        return false;
    return zCamPlacedActivate(zCamPools::DrivableCamPool, id, viewport, params, forceRestart, [this](xCam& camera) {
               static_cast<zCamWorldDrivable&>(camera).mAsset = mAsset;
           }) != nullptr;
}

int zCamFixed_EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    CommonEvent(*static_cast<zCamFixed*>(to), event, params, false);
    return 1;
}

int zCamDrivable_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto& object = *static_cast<zCamDrivable*>(to);
    if (CommonEvent(object, event, params, true))
        return 1;
    // The camera is found by this object's id among the started ones. Before a switch there is
    // none, so a driver event arriving then is not remembered.
    auto* camera = static_cast<zCamWorldDrivable*>(zCamPools::DrivableCamPool.GetCamera(object.id));
    if (!camera)
        return 1;
    // "On" and "Off" merely flip the flag: the driver, relMat and startMat of the last Attach()
    // stay, and without a driver DriveCauseMove() does nothing.
    if (event == eEventDrivenBy)
    {
        // Only a live driver with a drive matrix carries the camera.
        if (auto* driver = dynamic_cast<World::xOGEntity*>(from))
            camera->Attach(*driver);
    }
    else if (event == kEventDrivenByOn)
        camera->fakeDriving = true;
    else if (event == kEventDrivenByOff || event == kEventDrivenByDestroy)
        camera->fakeDriving = false;
    return 1;
}
