// The placed "Camera: Curve" object (zCameraCurve): a player curve and a
// camera curve paired by beads, each bead mapping a place on the player curve
// to one on the camera curve and carrying camera settings that interpolate
// between neighbouring beads. On "Switch" it hands a rail camera or a curve
// point-of-interest camera from its pool the curve. The follower tracks the
// players along the pair.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Cameras.h"

namespace World {
class CurveEntity;
}
class xCam;
class zCamPoolBase;
struct xCamTransitionParams;

class zCameraCurve : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 73;
    enum eCamCurve : int
    {
        eCamCurve_Player = 0,
        eCamCurve_Camera = 1,
    };
    using BeadRecord = Sext::CurveCamera::Bead;

    // The interpolated state at the follower's place: FOV in radians, the other
    // angles in degrees.
    struct BeadInfo
    {
        int mBeadIndex = 0;
        float mBeadIndexFrac = 0.0f;
        float mCurveU[2] = {};
        xVec3 mCurvePos[2] = {}; // only the camera curve's is computed
        float mDistanceScale = 1.0f;
        float mYawOffset = 0.0f, mPitchOffset = 0.0f, mRollOffset = 0.0f;
        float mTargetRadius = 2.0f;
        float mTargetMarginAngle = -20.0f;
        float mLeadOffset = 0.0f;
        float mYOffset = 0.0f;
        float mNearWallScale = 1.0f, mFarWallScale = 1.0f;
        float mFOV = 1.5707964f;
    };

    class Follower
    {
    public:
        // Starts with no known place (the first projection searches the whole
        // player curve) at the place nearest `p`.
        void Init(const zCameraCurve& curves, const xVec3& p);
        void UpdatePosition(const xVec3& p);
        void UpdatePosition(float u);
        // The point of the player curve nearest `p` (p itself without a curve).
        xVec3 PlayerProjectPos(const xVec3& p) const;
        // The camera-curve parameter for player-curve parameter u, with the
        // bead it lies after and the fraction towards the next (past the last
        // bead, above 1 from the last two).
        float CameraUFromPlayerU(float u, int& bead, float& frac) const;
        // A zero a or b stands for the default d.
        static float InterpVal(float t, float a, float b, float d);

        bool mValidPlayerPathPos = false;
        const zCameraCurve* mCurves = nullptr;
        BeadInfo mInfo;
        float mLastPlayerU = 1e38f; // the projection's hint
    };

    explicit zCameraCurve(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    void Init(Sext::CurveCamera* asset);
    void InitOneCurve(eCamCurve which);
    // The record found again by the object's id, and Init.
    void Reset();
    // The pool's next camera given this curve and switched in; false without
    // a pool, camera, both curves or beads.
    bool Activate(int viewport, const xCamTransitionParams* params, bool forceRestart);
    void DumpState(System::JsonWriter& json) const override;

    // The beads of the curve data form stored (checked against the blob by
    // the record's fix); none for an unknown form.
    uint32_t BeadCount() const;
    const BeadRecord& Bead(int i) const;
    // The index of the bead at or before u (u clamped to [0, 1]), at least 0,
    // and never the last of two or more (so the next bead exists).
    int FindBeadPlayerU(float u) const;
    uint64_t GetCurveID(eCamCurve which) const;

    Sext::CurveCamera* mAsset = nullptr;
    bool refused = false; // a value of the record is no finite number: never switched to
    World::CurveEntity* mCurve[2] = {};
    float mRenderIncU[2] = {};
    zCamPoolBase* mCamPool = nullptr;
    xCam* mCamera = nullptr; // cleared when its camera stops

    static xCam* sLastAddedCam;
};

int zCameraCurve_EventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
