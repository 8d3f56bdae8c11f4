// Blends between two cameras: the blend camera (a transient camera that mixes a
// source and a destination camera by a weight and is replaced by the winner
// once done) and the bias objects that give the weight: over time (ease in and
// out) or along a curve by where the viewport's look-at point lies.
#pragma once

#include "Core/x/xSpringy.h"
#include "Game/Cameras/xCam.h"

class xCamTransition;
namespace World {
class CurveEntity;
}

// The weight of a blend's destination, 0 (all source) to 1 (all destination).
class xCamBias
{
public:
    virtual ~xCamBias() = default;
    virtual void Start(int viewportIndex) = 0;
    virtual void Update(float dt) = 0;
    virtual float GetBias() = 0;
    // The blend turns back: the weight now counts for the other camera.
    virtual void Reverse() = 0;
    // Still blending.
    virtual bool IsActive() = 0;
    // The blend ran to its end (rather than being stopped).
    virtual bool DidComplete() = 0;

    bool mIsBiDirectional = false;

    // The transition's own bias when it has one, else `timeBias` over the
    // transition's blend time.
    static xCamBias* GetBiasObject(xCamTransition* transition, class xCamTimeBias& timeBias);
};

// Over `blendTime` seconds, easing in and out: 2u^2 up to half way, then
// 1 - 2(1 - u)^2, with u the elapsed fraction.
class xCamTimeBias : public xCamBias
{
public:
    void Start(int viewportIndex) override;
    void Update(float dt) override;
    float GetBias() override { return bias; }
    // The time left becomes the time run (not below 0).
    void Reverse() override;
    bool IsActive() override { return time < blendTime; }
    bool DidComplete() override { return time >= blendTime; }

    void CalcBias();

    float bias = 0.0f;
    float time = 0.0f;      // seconds
    float blendTime = 0.0f; // seconds
};

// Along a curve: the weight follows where the viewport's look-at point lies
// along the curve (the curve point on the plane through it across the
// curve's chord), through a spring, while the point stays inside the
// transition's volume. A path run from the curve's end (u 1) towards its start
// weighs the destination by 1 - u, the other way by u.
class xCamPathBias : public xCamBias
{
public:
    // Over `curve` for `transition`: the mapping plane's normal along the
    // curve's chord, the ends, a guess span of 0.1.
    void Init(World::CurveEntity* curve, xCamTransition* transition);

    void Start(int viewportIndex) override;
    void Update(float dt) override;
    float GetBias() override { return mBias.mCurrent; }
    void Reverse() override;
    bool IsActive() override { return mIsActive; }
    bool DidComplete() override { return !mIsActive; }

    // The curve parameter at the look-at point of the viewport's manager.
    float GetInitialRawBias();
    // The parameter u of the curve point on the plane through `point` with
    // normal mMappingPlaneNormal, searched near `guess` (the whole curve for a
    // guess above 5e37); an end when the whole curve lies on one side.
    void CurveIntersectPlane(const xVec3& point, float& u, float guess);

    xSpringyF32 mBias;
    float mLastU = 0.0f;
    World::CurveEntity* mCurve = nullptr;
    xCamTransition* mTrans = nullptr;
    xVec3 mMappingPlaneNormal{0.0f, 0.0f, 1.0f};
    float mGuessSpanU = 0.1f;
    xVec3 mCurveEnd0{};
    xVec3 mCurveEnd1{};
    bool mReversed = false; // the path runs from u 1 towards u 0
    int32_t mDirection = 1; // -1 while reversed
    bool mIsActive = false;
    int32_t viewportIndex = 0;

private:
    // The destination's weight at curve parameter u.
    float Weight(float u) const { return mReversed ? 1.0f - u : u; }
    xVec3 CurvePoint(float u) const;
    bool LookAtInVolume(xVec3& lookAt) const;
};

// The transient camera that cross-fades from `src` to `dst`.
class xCamBlend : public xCam
{
public:
    xCam* get_final_dest() override { return dst ? dst->get_final_dest() : this; }
    // The base state, transient, both forms unset.
    void create() override;
    // Each camera not yet running takes the blend's group, matrices and field of
    // view and starts; the blend's forms from the pair; its bias starts.
    void start() override;
    // The cameras let go of the blend; the losing one (both when the blend did
    // not complete) stops; the transition hears how it ended.
    void stop() override;
    void update(xScene& scene, float dt) override;
    void pre_update(xScene& scene) override;
    void post_update(xScene& scene) override;
    // The blend while its bias runs; then the source below 0.5, else the
    // destination.
    xCam* get_next() override;
    xCam* find_camera(uint64_t id) override;
    zCam2Player* get_zCam2Player() override { return src ? src->get_zCam2Player() : nullptr; }
    void GetTargets(xVec3* a, xVec3* b) override;

    // Source and destination swap; the bias turns back.
    void reverse();
    // The two cameras join the blend.
    void attach(xCam* source, xCam* destination);

    void blend_coord(float b);
    void blend_orient(float b);

    xCam* src = nullptr;
    xCam* dst = nullptr;
    xCamBias* bias = nullptr; // its own time bias or the transition's
    xCamTimeBias timeBias;
    xCamTransition* transition = nullptr;
};

// The form two cameras blend in: cart when either is cart (an unset form
// counts as cart: positions only), sphere when either is a sphere, else the
// cylinder.
xCamCoordType xCamBlendCoordType(xCamCoordType src, xCamCoordType dst);
