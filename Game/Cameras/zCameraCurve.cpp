// The camera curve object, its beads and its follower.
#include "Game/Cameras/zCameraCurve.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xUtil.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamPlaced.h"
#include "Game/Cameras/zCamPool.h"
#include "Game/Cameras/zCamSpline.h"
#include "Game/Frame/zViewport.h"

#include <algorithm>
#include <cstdio>

// Turns a camera curve record into a running camera and maps a place on the player curve to one on
// the camera curve. On "Switch" the object looks up curves it lacks, draws a camera from the pool
// of its type, hands itself over and starts the transition. The follower then does the mapping: it
// projects a point on the player curve, finds the two beads around it and blends their camera
// positions and settings. The beads are read straight from the record, which must therefore stay
// loaded.
xCam* zCameraCurve::sLastAddedCam = nullptr;

namespace {

// The first curve of a type fills the whole pool, and later ones find it filled. The longest name,
// such as "Camera|Curve:Rail_5|", has 20 characters and fits the buffer.
template <class T>
void FillCurvePool(zCamPoolBase& pool, const char* kind)
{
    if (pool.mNumCameras != 0)
        return;
    for (int i = 0; i < zCamPoolBase::kMaxCameras; ++i)
    {
        char name[40];
        std::snprintf(name, sizeof name, "Camera|Curve:%s_%d|", kind, i);
        zCamPoolAddCamera<T>(pool, name);
    }
}

World::Entity* CreateCurveCamera(World::EntityHandleBase* handle, void* record)
{
    auto* curve = xBaseNew<zCameraCurve>(handle);
    if (curve)
        curve->Init(static_cast<Sext::CurveCamera*>(record));
    return curve;
}

Util::RTTID_CreateRegistration s_curveCameraCreate("CurveCamera", &CreateCurveCamera);

// The beads lie in the part of the record that matches its number of curves, so the type picks the
// array. The result points into the record; an unknown type gives null.
const Array32<Sext::CurveCamera::Bead>* StoredBeads(const Sext::CurveCamera& r)
{
    using N = Sext::CurveCamera::NumCurves;
    switch (r.NumCurvesType.get())
    {
    case N::SingleCurve: return &r.NumCurvesData.SingleCurve.BeadValues;
    case N::TwoCurve: return &r.NumCurvesData.TwoCurve.BeadValues;
    case N::ThreeCurve: return &r.NumCurvesData.ThreeCurve.BeadValues;
    case N::FourCurve: return &r.NumCurvesData.FourCurve.BeadValues;
    default: return nullptr;
    }
}

} // namespace

void zCameraCurve::Init(Sext::CurveCamera* asset)
{
    xBaseInit(this, &asset->base);
    linkArray = &asset->EventLinksNew;
    eventFunc = &zCameraCurve_EventCB;
    // Set before the curves are looked up, because GetCurveID() reads the ids from the record.
    mAsset = asset;
    refused = !xRecordFinite("CurveCamera", id, *asset, "the camera is never switched to");
    // Either lookup may fail here without harm to the object: the curve stays null and Activate()
    // tries again.
    InitOneCurve(eCamCurve_Player);
    InitOneCurve(eCamCurve_Camera);
    switch (asset->CamType.get())
    {
    case Sext::CurveCamera::CamTypes::CurvePOI:
        mCamPool = &zCamPools::sCamCurvePOIPool;
        FillCurvePool<zCamTargetSpline>(*mCamPool, "POI");
        break;
    case Sext::CurveCamera::CamTypes::CurveRail:
        mCamPool = &zCamPools::sCamCurveRailPool;
        FillCurvePool<zCamSpline>(*mCamPool, "Rail");
        break;
    // Without a pool Activate() returns false, so a record of another type never gets a camera.
    default: mCamPool = nullptr; break;
    }
}

// Three- and four-curve records use only their first two curves here. An id of 0 means no curve,
// which is why a single-curve record cannot be activated.
uint64_t zCameraCurve::GetCurveID(eCamCurve which) const
{
    using N = Sext::CurveCamera::NumCurves;
    const auto& d = mAsset->NumCurvesData;
    // The single-curve form names one curve only: it has no camera curve.
    switch (mAsset->NumCurvesType.get())
    {
    case N::SingleCurve: return which == eCamCurve_Player ? d.SingleCurve.Curve1.Get() : 0;
    case N::TwoCurve: return which == eCamCurve_Player ? d.TwoCurve.Curve1.Get() : d.TwoCurve.Curve2.Get();
    case N::ThreeCurve: return which == eCamCurve_Player ? d.ThreeCurve.Curve1.Get() : d.ThreeCurve.Curve2.Get();
    case N::FourCurve: return which == eCamCurve_Player ? d.FourCurve.Curve1.Get() : d.FourCurve.Curve2.Get();
    default: return 0;
    }
}

void zCameraCurve::InitOneCurve(eCamCurve which)
{
    // Cleared first, so a failed lookup leaves null and not a curve from before.
    mCurve[which] = nullptr;
    mRenderIncU[which] = 0.0f;
    const uint64_t uid = GetCurveID(which);
    World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    auto* curve = handle ? dynamic_cast<World::CurveEntity*>(handle->entity) : nullptr;
    if (!curve)
        return;
    mCurve[which] = curve;
    // Half the curve's approximate length: 20 for a curve of 40.
    mRenderIncU[which] = 0.5f * curve->spline->ApproximateLength();
}

// Fetches the record again by id and repeats the whole setup; when it is not found, the present
// state is kept.
void zCameraCurve::Reset()
{
    World::EntityManager* manager = World::GetEntityManager();
    if (auto* record = manager ? static_cast<Sext::CurveCamera*>(manager->FindAssetOfType(id, kType)) : nullptr)
        Init(record);
}

uint32_t zCameraCurve::BeadCount() const
{
    const auto* beads = StoredBeads(*mAsset);
    return beads ? beads->size() : 0;
}

// The index must lie in 0 to BeadCount() - 1; callers check for an empty list first, as there is
// no array to index without beads.
const zCameraCurve::BeadRecord& zCameraCurve::Bead(int i) const
{
    return (*StoredBeads(*mAsset))[static_cast<uint32_t>(i)];
}

// Finds the last bead whose PlayerU is not above u, which needs beads sorted by rising PlayerU.
// With beads at 0, 0.3, 0.7 and 1, u = 0.5 gives bead 1. u = 1 reaches bead 3 but returns 2, so
// that a next bead exists.
int zCameraCurve::FindBeadPlayerU(float u) const
{
    const int count = static_cast<int>(BeadCount());
    if (count <= 1)
        return 0;
    u = std::clamp(u, 0.0f, 1.0f);
    int lo = 0, hi = count - 1;
    while (lo < hi)
    {
        // Rounding up is needed for the loop to end: with lo = 0 and hi = 1, rounding down would
        // give mid = 0 and `lo = mid` would change nothing.
        const int mid = (lo + hi + 1) / 2;
        if (Bead(mid).PlayerU.get() <= u)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Past the last bead the last two extrapolate.
    return std::min(lo, count - 2);
}

// Returns true only once the transition has been accepted; mCamera and sLastAddedCam keep their
// values on failure.
bool zCameraCurve::Activate(int viewport, const xCamTransitionParams* params, bool forceRestart)
{
    if (!mCamPool || refused)
        return false;
    // A curve loaded after this object is found now.
    for (eCamCurve which : {eCamCurve_Player, eCamCurve_Camera})
    {
        if (!mCurve[which])
            InitOneCurve(which);
    }
    // The follower needs all three: beads to blend, the player curve to project on and the camera
    // curve to stand on.
    if (BeadCount() == 0 || !mCurve[eCamCurve_Player] || !mCurve[eCamCurve_Camera])
    {
        static xReportOnce once;
        once("camera curve 0x%016llX: no beads or a curve missing; \"Switch\" does nothing\n",
             static_cast<unsigned long long>(id));
        return false;
    }
    xCam* camera = mCamPool->GetNextCamera();
    zCamSplineCommonMix* mix = camera ? camera->get_common_mix() : nullptr;
    if (!mix)
        return false;
    // Must come before the transition, since the cameras' start() places the follower through the
    // curve object set here.
    mix->SetCurves(viewport, this);
    camera->owner = id;
    if (!zViewportGetCamera(viewport).camGroup.transition_to(*camera, params, forceRestart, false))
        return false;
    // Set after the transition: should the curve's previous camera be stopped during it, that
    // stop() clears mCamera, and the new link must outlast this.
    mCamera = camera;
    sLastAddedCam = camera;
    return true;
}

void zCameraCurve::DumpState(System::JsonWriter& json) const
{
    json.Key("camType");
    json.Int(static_cast<int>(mAsset->CamType.get()));
    json.Key("beads");
    json.Int(static_cast<int>(BeadCount()));
    json.Key("curves");
    json.Bool(mCurve[0] && mCurve[1]);
}

// Returns 1 for every event, including those it does not act on.
int zCameraCurve_EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto& curve = *static_cast<zCameraCurve*>(to);
    if (event == zCam::kEventSwitch)
    {
        int viewport = 0;
        bool restart = false;
        if (zCamSwitchParams(curve, params, viewport, restart))
            curve.Activate(viewport, nullptr, restart);
    }
    else if (event == eEventDebugReset)
        curve.Reset();
    return 1;
}

// --- The follower ------------------------------------------------------------

void zCameraCurve::Follower::Init(const zCameraCurve& curves, const xVec3& p)
{
    mCurves = &curves;
    // There is no earlier place on this curve yet, so the first projection gets this value in
    // place of one; UpdatePosition() replaces it at once.
    mLastPlayerU = 1e38f;
    UpdatePosition(p);
}

// Leaves the follower's state alone, so it can project any point, such as a single player's.
// Without a player curve the point comes back unchanged.
xVec3 zCameraCurve::Follower::PlayerProjectPos(const xVec3& p) const
{
    const World::CurveEntity* curve = mCurves ? mCurves->mCurve[eCamCurve_Player] : nullptr;
    if (!curve)
        return p;
    const Math::Vector q = curve->ProjectPoint(Math::Vector3{{p.x, p.y, p.z}}, nullptr, nullptr, -1.0f, -1.0f, 2.0f);
    return {q.x(), q.y(), q.z()};
}

// The last projected u is passed to the projection and then replaced. The overload taking u does
// not touch it, so the rail camera's trial steps leave it alone.
void zCameraCurve::Follower::UpdatePosition(const xVec3& p)
{
    const World::CurveEntity* curve = mCurves ? mCurves->mCurve[eCamCurve_Player] : nullptr;
    float u = 0.0f;
    if (curve)
        curve->ProjectPoint(Math::Vector3{{p.x, p.y, p.z}}, &u, nullptr, mLastPlayerU, -1.0f, 2.0f);
    mLastPlayerU = u;
    UpdatePosition(u);
}

// A stored 0 means "not set" and takes the default: with a = 0, b = 2, default 1 and t = 0.5 the
// result is 1.5. t is not limited, so t = 1.5 between 1 and 2 extrapolates to 2.5.
float zCameraCurve::Follower::InterpVal(float t, float a, float b, float d)
{
    if (a == 0.0f)
        a = d;
    if (b == 0.0f)
        b = d;
    if (a == b)
        return a;
    return a + t * (b - a);
}

// With beads at PlayerU 0.2 and 0.6 and CameraU 0 and 0.5, u = 0.3 gives frac 0.25 and camera u
// 0.125. Below the first bead frac turns negative, so the result can leave the beads' range.
float zCameraCurve::Follower::CameraUFromPlayerU(float u, int& bead, float& frac) const
{
    bead = mCurves->FindBeadPlayerU(u);
    const int next = std::min(bead + 1, static_cast<int>(mCurves->BeadCount()) - 1);
    const BeadRecord& a = mCurves->Bead(bead);
    const BeadRecord& b = mCurves->Bead(next);
    const float span = b.PlayerU.get() - a.PlayerU.get();
    // A single bead is its own neighbour, so the span is 0; frac 0 then takes that bead's values
    // and avoids the division. Two beads at one PlayerU are treated alike.
    frac = span != 0.0f ? (u - a.PlayerU.get()) / span : 0.0f;
    return a.CameraU.get() + frac * (b.CameraU.get() - a.CameraU.get());
}

void zCameraCurve::Follower::UpdatePosition(float u)
{
    BeadInfo& info = mInfo;
    info.mCurveU[eCamCurve_Player] = u;
    mValidPlayerPathPos = false;
    // Without beads only the player u is updated; the position and settings in mInfo stay as they
    // were.
    if (!mCurves || mCurves->BeadCount() == 0)
        return;
    int bead = 0;
    float frac = 0.0f;
    info.mCurveU[eCamCurve_Camera] = CameraUFromPlayerU(u, bead, frac);
    info.mBeadIndex = bead;
    info.mBeadIndexFrac = frac;
    // Without a camera curve the previous position is kept, while the settings below are still
    // blended.
    if (World::CurveEntity* camera = mCurves->mCurve[eCamCurve_Camera])
    {
        const Math::Vector q = camera->spline->GetPoint(info.mCurveU[eCamCurve_Camera]);
        info.mCurvePos[eCamCurve_Camera] = {q.x(), q.y(), q.z()};
    }
    const int next = std::min(bead + 1, static_cast<int>(mCurves->BeadCount()) - 1);
    const Sext::CameraBeadProperty& a = mCurves->Bead(bead).Property;
    const Sext::CameraBeadProperty& b = mCurves->Bead(next).Property;
    // Reads one field from both beads through a member pointer, so all settings share the same
    // pair, fraction and zero rule.
    auto value = [&](const be<float> Sext::CameraBeadProperty::* field, float d) {
        return InterpVal(frac, (a.*field).get(), (b.*field).get(), d);
    };
    using P = Sext::CameraBeadProperty;
    info.mDistanceScale = value(&P::DistanceScale, 1.0f);
    info.mLeadOffset = value(&P::LeadOffset, 0.0f);
    info.mYOffset = value(&P::YOffset, 0.0f);
    info.mYawOffset = value(&P::YawOffset, 0.0f);
    info.mPitchOffset = value(&P::PitchOffset, 0.0f);
    info.mRollOffset = value(&P::RollOffset, 0.0f);
    // Because 0 stands for the default, a margin angle of exactly 0 cannot be stored: it becomes
    // -20.
    info.mTargetMarginAngle = value(&P::TargetMarginAngle, -20.0f);
    info.mTargetRadius = value(&P::TargetRadius, 2.0f);
    info.mNearWallScale = value(&P::NearWallScale, 1.0f);
    info.mFarWallScale = value(&P::FarWallScale, 1.0f);
    // Only the field of view is turned into radians here. The other angles stay in degrees, and
    // the cameras convert them where they use them.
    info.mFOV = value(&P::FOV, 90.0f) * kCamDegToRad;
}
