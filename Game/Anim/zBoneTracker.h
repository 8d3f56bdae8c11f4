// The bone tracker: turns a chain of bones (neck and head) so that a character
// looks at a point offered every frame, within pitch and yaw limits and a
// distance, easing in over 0.5 s and out again once the offers stop. It works
// on the frame's joint matrices (model space) in the animation player's
// after-matrices hook.
#pragma once

#include "Core/x/xMath3.h"
#include "Engine/Math/Matrix.h"

struct xAnimPlay;
struct xModelInstance;

class zBoneTracker
{
public:
    enum eTrackingState
    {
        TRACKING_OFF = 0,
        TRACKING_BEGIN_LOOK_AT = 1,
        TRACKING_LOOK_AT = 2,
        TRACKING_BLEND_LOOK_AT = 3,
        TRACKING_END_LOOK_AT = 4,
        numTrackingState = 5,
    };

    // Limits that admit nothing (pitch and yaw ranges empty, distance -1), so
    // that nothing is tracked until the owner sets real ones.
    void InitBoneTracker(xModelInstance* model, int rootBone, int lastHeadBone, int facingDirBone);
    // Directions, state, ease and last orientation back to the start; limits
    // and bones kept.
    void Reset();
    // Radians; the target must lie within distanceThreshold of the model.
    void SetLimits(float pitchMin, float pitchMax, float yawMin, float yawMax, float distanceThreshold,
                   bool stopTrackingWhenClipped);
    // Offers a target (world) for this frame; ignored without a model, beyond
    // the distance, outside the limits or at the model's own position.
    void LookAtLocation(const xVec3* newLookAtLocation, bool blendToNewLookAt);
    // Once a frame after the offer: the state machine, then the ease.
    void Update(float dt);
    // Entering BEGIN or BLEND restarts the ease; unknown states become LOOK_AT.
    void ChangeState(int state);
    // Turns bones rootBone to lastHeadBone of `joints` (model space) about the
    // root bone so that the facing bone looks along the eased direction.
    void ApplyBoneModificationAfterAnimatrices(xAnimPlay* play, Math::Matrix43* joints, int bones);

    xVec3 lastAtVector;    // model space
    xVec3 lastSetAtVector; // the last direction while tracking (eases out along it)
    xModelInstance* model;
    xVec3 lookAtLocation; // world
    int rootBone;
    int lastHeadBone;
    int facingDirBone;
    xQuat prevResultQuat;
    bool lookAtSet;
    float blendAmt; // 0 to 1
    float blendIncrement;
    float blendTimer; // seconds into the ease
    float BLEND_TIME; // seconds
    float currentPitch, currentYaw;
    float pitchMin, pitchMax, yawMin, yawMax; // radians
    float distanceThreshold;
    bool stopTrackingWhenClipped;
    eTrackingState trackingState;

private:
    void UpdateBlend(float dt);
};
