// The bone tracker's offers, state machine, ease and the turn of its chain.
#include "Game/Anim/zBoneTracker.h"

#include "Core/x/xMath.h"
#include "Core/x/xModel.h"
#include "Core/x/xVec3.h"

#include <algorithm>
#include <cmath>

namespace {

// The unit direction from the model to a world point in model space, with its
// yaw (about y, from +z towards +x) and pitch (up from the horizontal);
// false for a point at the model's own position.
bool LookAngles(const xModelInstance* model, const xVec3& world, xVec3& dir, float& yaw, float& pitch)
{
    xVec3 local;
    xMat4x3ToLocal(&local, &model->Mat, &world);
    if (xVec3NormalizeSafe(&dir, &local) == 0.0f)
        return false;
    yaw = std::atan2(dir.x, dir.z);
    pitch = std::atan2(dir.y, std::sqrt(dir.x * dir.x + dir.z * dir.z));
    return true;
}

// A normalised orientation whose at axis is `dir`: left = up x at, up = at x
// left (the axes themselves where a product has no length).
xQuat Facing(const xVec3& dir)
{
    xMat3x3 m{};
    m.at = dir;
    const xVec3 left = xVec3::cross({0, 1, 0}, m.at);
    if (xVec3NormalizeSafe(&m.left, &left) == 0.0f)
        m.left = {1, 0, 0};
    const xVec3 up = xVec3::cross(m.at, m.left);
    if (xVec3NormalizeSafe(&m.up, &up) == 0.0f)
        m.up = {0, 1, 0};
    xQuat q;
    xQuatFromMat(&q, &m);
    xQuatNormalize(&q, &q);
    return q;
}

} // namespace

void zBoneTracker::InitBoneTracker(xModelInstance* owner, int root, int lastHead, int facing)
{
    model = owner;
    rootBone = root;
    lastHeadBone = lastHead;
    facingDirBone = facing;
    SetLimits(1.0f, -1.0f, 1.0f, -1.0f, -1.0f, false);
    currentPitch = currentYaw = 0.0f;
    BLEND_TIME = 0.5f;
    Reset();
}

void zBoneTracker::Reset()
{
    lookAtLocation = lastAtVector = lastSetAtVector = {0, 0, 1};
    trackingState = TRACKING_OFF;
    blendAmt = blendIncrement = blendTimer = 0.0f;
    prevResultQuat = g_IQ;
    lookAtSet = false;
}

void zBoneTracker::SetLimits(float pMin, float pMax, float yMin, float yMax, float distance, bool stopWhenClipped)
{
    pitchMin = pMin;
    pitchMax = pMax;
    yawMin = yMin;
    yawMax = yMax;
    distanceThreshold = distance;
    stopTrackingWhenClipped = stopWhenClipped;
}

void zBoneTracker::LookAtLocation(const xVec3* target, bool blendToNewLookAt)
{
    if (!model || !target)
        return;
    if (xVec3Dist2(&model->Mat.pos, target) > distanceThreshold * distanceThreshold)
        return;
    xVec3 dir;
    float yaw = 0.0f, pitch = 0.0f;
    if (!LookAngles(model, *target, dir, yaw, pitch))
        return;
    if (yaw < yawMin || yaw > yawMax || pitch < pitchMin || pitch > pitchMax)
        return;
    lookAtSet = true;
    lookAtLocation = *target;
    if (blendToNewLookAt && (trackingState == TRACKING_BEGIN_LOOK_AT || trackingState == TRACKING_LOOK_AT ||
                             trackingState == TRACKING_BLEND_LOOK_AT))
        ChangeState(TRACKING_BLEND_LOOK_AT);
}

void zBoneTracker::ChangeState(int state)
{
    trackingState = state >= TRACKING_OFF && state < numTrackingState ? static_cast<eTrackingState>(state)
                                                                       : TRACKING_LOOK_AT;
    if (trackingState == TRACKING_BEGIN_LOOK_AT || trackingState == TRACKING_BLEND_LOOK_AT)
        blendAmt = blendIncrement = blendTimer = 0.0f;
}

void zBoneTracker::Update(float dt)
{
    switch (trackingState)
    {
    case TRACKING_OFF:
        if (lookAtSet)
            ChangeState(TRACKING_BEGIN_LOOK_AT);
        break;
    case TRACKING_BEGIN_LOOK_AT:
        if (blendAmt >= 1.0f)
            ChangeState(TRACKING_LOOK_AT);
        if (!lookAtSet)
            ChangeState(TRACKING_END_LOOK_AT);
        break;
    case TRACKING_LOOK_AT:
        if (!lookAtSet)
            ChangeState(TRACKING_END_LOOK_AT);
        break;
    case TRACKING_BLEND_LOOK_AT:
        if (blendAmt >= 1.0f)
            ChangeState(TRACKING_LOOK_AT);
        break;
    case TRACKING_END_LOOK_AT:
        if (blendAmt <= 0.0f)
            ChangeState(TRACKING_OFF);
        break;
    default: break;
    }
    UpdateBlend(dt);
    lookAtSet = false;
}

void zBoneTracker::UpdateBlend(float dt)
{
    const bool ending = trackingState == TRACKING_END_LOOK_AT;
    const float direction = ending ? -1.0f : 1.0f;
    if (blendTimer == (ending ? 0.0f : BLEND_TIME))
        return;
    blendTimer = std::clamp(blendTimer + direction * dt, 0.0f, BLEND_TIME);
    const float timeLeft = ending ? blendTimer : BLEND_TIME - blendTimer;
    const float amountLeft = ending ? blendAmt : 1.0f - blendAmt;
    // At the end of the ease (no time left) the rest is taken at once: the
    // amount left over no time would be no number.
    blendIncrement = direction * (timeLeft > 0.0f ? dt * amountLeft / timeLeft : 1.0f);
}

void zBoneTracker::ApplyBoneModificationAfterAnimatrices(xAnimPlay*, Math::Matrix43* joints, int bones)
{
    if (trackingState == TRACKING_OFF || !model || rootBone < 0 || lastHeadBone >= bones || facingDirBone < 0 ||
        facingDirBone >= bones || rootBone > lastHeadBone)
        return;
    const bool ending = trackingState == TRACKING_END_LOOK_AT;
    xVec3 dir = lastSetAtVector;
    float yaw = 0.0f, pitch = 0.0f;
    if (!ending && LookAngles(model, lookAtLocation, dir, yaw, pitch) &&
        (yaw < yawMin || yaw > yawMax || pitch < pitchMin || pitch > pitchMax))
    {
        yaw = std::clamp(yaw, yawMin, yawMax);
        pitch = std::clamp(pitch, pitchMin, pitchMax);
        dir = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    }
    const xQuat target = Facing(dir);
    blendAmt = std::clamp(blendAmt + blendIncrement, 0.0f, 1.0f);

    xMat4x3 facing;
    xMat4x3FromNGMatrix(&facing, joints[facingDirBone]);
    xMat3x3 facingAxes; // without the joint's scale
    xMat3x3Normalize(&facingAxes, &facing);
    xQuat facingQuat;
    xQuatFromMat(&facingQuat, &facingAxes);
    const xQuat current = trackingState == TRACKING_BLEND_LOOK_AT ? prevResultQuat : facingQuat;
    xQuat blended;
    xQuatSlerp(&blended, &current, &target, (1.0f - std::cos(PI * blendAmt)) * 0.5f);

    // The turn from the facing bone's orientation to the blended one (rows
    // times the turn give the blended axes), about the root bone's position,
    // for every bone of the chain.
    xMat3x3 from, to, rotation;
    xMat3x3Transpose(&from, &facingAxes);
    xQuatToMat(&blended, &to);
    xMat3x3Mul(&rotation, &from, &to);
    xMat4x3 root;
    xMat4x3FromNGMatrix(&root, joints[rootBone]);
    const xVec3 pivot = root.pos;
    for (int b = rootBone; b <= lastHeadBone; ++b)
    {
        xMat4x3 joint;
        xMat4x3FromNGMatrix(&joint, joints[b]);
        xMat4x3 turned = joint;
        xMat3x3Mul(&turned, &joint, &rotation);
        const xVec3 offset = joint.pos - pivot;
        xMat3x3RMulVec(&turned.pos, &rotation, &offset);
        turned.pos += pivot;
        xMat4x3ToNGMatrix(joints[b], &turned);
    }
    if (!ending)
        lastSetAtVector = dir;
    lastAtVector = dir;
    prevResultQuat = blended;
}
