// The point-of-interest camera and its placed object.
#include "Game/Cameras/zCamPOI.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath3.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokPhysicsObject.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zPlayerConstrainer.h"
#include "Shared/Assets/BigEndian.h"

namespace {

// Switches a pooled two-player camera to a placed point of interest. Activate resolves the
// record's target ID to a live object or a loaded pointer asset and stores it in the camera
// together with the record. Starting the camera turns these into a secondary target, a rest
// placement and wall constraints, so they must be in place before the switch. Later updates leave
// the framing to the two-player camera.
constexpr uint32_t kPointerType = 199;
constexpr uint32_t kPOIMovePointType = 81;

World::Entity* CreatePOI(World::EntityHandleBase* handle, void* record)
{
    auto* poi = xBaseNew<zCamBinaryPOI>(handle);
    if (!poi)
        return nullptr;
    poi->Init(static_cast<Sext::binary_poi*>(record));
    if (zCamPools::POICamPool.mNumCameras == 0)
    {
        for (int i = 0; i < 3; ++i)
            zCamPoolAddCamera<zCamPlayerPOI>(zCamPools::POICamPool, "");
    }
    return poi;
}

Util::RTTID_CreateRegistration s_poiCreate("binary_poi", &CreatePOI);

// The point a pointer asset's record holds at byte 16.
xVec3 PointerPoint(const void* record)
{
    // Three big-endian floats in a row, at bytes 16, 20 and 24, converted on reading instead of
    // being cast in place.
    const auto* bytes = static_cast<const unsigned char*>(record) + 16;
    return {Endian::LoadBig<float>(bytes), Endian::LoadBig<float>(bytes + 4), Endian::LoadBig<float>(bytes + 8)};
}

} // namespace

void zCamPlayerPOI::start()
{
    zCam2Player::start();
    cfg_common.priority = 0x81;
    // Pool cameras are reused, so a target from an earlier activation is dropped first, even when
    // no record follows.
    clear_secondary_target();
    if (!mAsset)
        return;
    const Sext::binary_poi& r = *mAsset;
    const float margin = r.mTargetMarginAngle.get() * kCamDegToRad;
    const float scale = r.mTargetRadiusScale.get();
    // Activate fills in either the live object or the pointer record and leaves the other null, so
    // the order of these tests settles no conflict.
    if (mTargetPointer)
        set_secondary_target(PointerPoint(mTargetPointer), scale, margin);
    else if (mTarget && (mTarget->baseFlags & XBASE_ENTITY))
    {
        if (auto* ent = dynamic_cast<xEnt*>(mTarget))
        {
            hkVector4 centre;
            float radius = 0.0f;
            // Without a body the radius stays 0, and so does the scaled radius passed on below.
            if (xEntFirstBody(ent))
                ent->physicsObject.GetBoundingSphere(centre, radius);
            // Here the scale multiplies the entity's own bounding radius: 2 with a scale of 1.5
            // gives 3. The point targets have no size, so for them the scale itself is passed as
            // the radius.
            set_secondary_target(*ent, radius * scale, margin);
        }
    }
    else if (mTarget && mTarget->baseType == kPOIMovePointType)
    {
        if (auto* point = dynamic_cast<xMovePoint*>(mTarget); point && point->pos)
            set_secondary_target(*point->pos, scale, margin);
    }

    // Starting from the defaults, not from the camera's last configuration, keeps the scale and
    // offsets from piling up when a pooled camera is started again. A default distance of 6 scaled
    // by 1.5 is 9 on each start.
    rest_config config = get_rest_default();
    config.dist *= r.mDistanceScale.get();
    config.yaw_offset += r.mYawOffset.get() * kCamDegToRad;
    config.input_center_phi += r.mPhiOffset.get() * kCamDegToRad;
    set_rest(config);
    float nearWall = 0.0f, farWall = 0.0f;
    // The walls also begin from their defaults, so repeated starts do not compound the scales.
    zPlayerConstrainer::GetDefaults(nearWall, farWall);
    zPlayerConstrainer::SetConstraints(nearWall * r.mNearWallScale.get(), farWall * r.mFarWallScale.get());

    // Comes after the target, rest and wall settings so that the reset finds them in place; the
    // basis and matrix steps then work from the reset state.
    reset();
    apply_basis();
    refresh_mat();
    mFirstFrame = true;
}

void zCamPlayerPOI::reset()
{
    // The base reset goes first so that it cannot overwrite the depth of field copied from the
    // record.
    zCam2Player::reset();
    if (mAsset)
        zCamPlacedCopyDof(*this, *mAsset);
}

void zCamPlayerPOI::update(xScene& scene, float dt)
{
    zCam2Player::update(scene, dt);
    refresh_mat();
}

void zCamBinaryPOI::Init(Sext::binary_poi* asset)
{
    xBaseInit(this, &asset->base);
    mAsset = asset;
    eventFunc = &zCamBinaryPOI_EventCB;
    linkArray = &asset->EventLinksNew;
    refused = !xRecordFinite("binary_poi", id, *asset, "the camera is never switched to");
}

bool zCamBinaryPOI::Activate(int viewport, const xCamTransitionParams* params, bool forceRestart)
{
    if (refused)
        return false;
    const uint64_t targetID = mAsset->mTargetID.Get();
    // A live object, else a loaded pointer asset: a raw record of any other
    // type is no point of interest.
    xBase* target = zSceneFindObject(targetID);
    const void* pointer = nullptr;
    if (!target)
    {
        World::EntityManager* manager = World::GetEntityManager();
        pointer = manager ? manager->FindAssetOfType(targetID, kPointerType) : nullptr;
        if (!pointer)
            return false;
    }
    return zCamPlacedActivate(zCamPools::POICamPool, id, viewport, params, forceRestart,
                              [&](xCam& camera) {
                                  auto& poi = static_cast<zCamPlayerPOI&>(camera);
                                  // All three fields are written, the null one included, because
                                  // the camera may still hold values from an earlier activation.
                                  poi.mAsset = mAsset;
                                  poi.mTarget = target;
                                  poi.mTargetPointer = pointer;
                              }) != nullptr;
}

int zCamBinaryPOI_EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // Every path returns 1, whether the event is foreign, ignored or acted on, so the result does
    // not tell if a switch took place.
    if (event != zCam::kEventSwitch)
        return 1;
    auto& poi = *static_cast<zCamBinaryPOI*>(to);
    int viewport = 0;
    bool restart = false;
    if (zCamSwitchParams(poi, params, viewport, restart))
        poi.Activate(viewport, nullptr, restart);
    return 1;
}
