// The jaw flapper's angle from the shared phase and its turn of the jaw bones.
#include "Game/Anim/zJawFlapper.h"

#include "Core/x/xMath.h"
#include "Game/Services/zGameServices.h"

#include <cmath>

namespace {

// Seconds into the current cycle, shared by every flapper: each running
// flapper's update advances it.
float s_jawPhase = 0.0f;

} // namespace

// Limits and period go back to their defaults here, so a caller that wants its own must set them
// after this call, as zBoardPlayer::Init does.
void zJawFlapper::Init(World::xOGModelRef* model, int jaw, int lastJaw, zJawFlapperNS::JawBoneMovementType type)
{
    ogModel = model;
    jawBone = jaw;
    lastJawBone = lastJaw;
    jawAnimationType = type;
    ReturnFX();
    fxBone = 0;
    fxSpawnAsset = nullptr;
    pitchMin = 0.0f;
    pitchMax = 0.5236f;
    jawRotationPeriod = 0.5f;
    enabled = true;
    Reset();
}

void zJawFlapper::Reset()
{
    // Identity is the closed jaw, so the next blend starts from shut. The shared phase and a
    // running effect are left as they are.
    prevJawQuat = g_IQ;
    jawAnimState = JAW_ANIM_OFF;
}

void zJawFlapper::SetJawLimits(float min, float max)
{
    pitchMin = min;
    pitchMax = max;
}

void zJawFlapper::SetJawCyclePeriod(float period)
{
    jawRotationPeriod = period;
}

void zJawFlapper::SetJawSpeechType(zJawFlapperNS::JawBoneMovementType type)
{
    jawAnimationType = type;
}

void zJawFlapper::SetupFXAtBone(xBase* asset, int bone)
{
    fxSpawnAsset = asset;
    fxBone = bone;
}

void zJawFlapper::Start()
{
    if (!enabled)
        return;
    jawAnimState = JAW_ANIM_ON;
    if (!fxSpawnAsset)
        return;
    ReturnFX();
    fxSpawn = g_game.effectSpawns->GetNewPoolSpawnPoint("PlayerJawFlapper");
    if (fxSpawn)
        g_game.effectSpawns->InitSpawn(fxSpawn, fxSpawnAsset, nullptr, ogModel, fxBone, false);
}

void zJawFlapper::Stop()
{
    // Even a flapper that is already off enters the blend; if its last turn was near identity, the
    // next bone pass turns it off again.
    jawAnimState = JAW_ANIM_BLEND_OFF;
    ReturnFX();
}

void zJawFlapper::ReturnFX()
{
    if (!fxSpawn)
        return;
    g_game.effectSpawns->ReturnPoolSpawnPoint(fxSpawn);
    fxSpawn = nullptr;
}

void zJawFlapper::Update(float dt)
{
    if (jawAnimState != JAW_ANIM_OFF)
        UpdateNextJawRotation(dt);
}

float zJawFlapper::PhaseCounter()
{
    return s_jawPhase;
}

void zJawFlapper::UpdateNextJawRotation(float dt)
{
    if (jawAnimState != JAW_ANIM_ON)
    {
        // A zero angle makes the closed pose the blend target. The phase is shared, so this also
        // restarts the cycle of flappers still running.
        s_jawPhase = 0.0f;
        rotationAmount = 0.0f;
        return;
    }
    // From the minimum to the maximum and back over each period.
    auto cycle = [this] {
        // With limits 0 and 0.5236 and a period of 0.5, phase 0 gives 0, phase 0.125 gives 0.2618
        // and phase 0.25 gives 0.5236.
        return (pitchMin + pitchMax) * 0.5f -
               (pitchMax - pitchMin) * 0.5f * std::cos(2.0f * PI * s_jawPhase / jawRotationPeriod);
    };
    if (jawAnimationType == zJawFlapperNS::JAWBONE_TALK)
    {
        if (s_jawPhase >= jawRotationPeriod)
            s_jawPhase = 0.0f;
        rotationAmount = cycle();
    }
    else
        rotationAmount = s_jawPhase <= jawRotationPeriod * 0.5f ? cycle() : pitchMax; // one opening, then held
    // Advancing after the angle is computed makes a cycle that starts at phase 0 begin exactly at
    // pitchMin.
    s_jawPhase += dt;
}

void zJawFlapper::ApplyBoneModificationAfterAnimatrices(Math::Matrix43* joints, int bones)
{
    // The range tests keep every index of the loop below inside `joints`.
    if (jawAnimState == JAW_ANIM_OFF || !enabled || jawBone < 0 || lastJawBone >= bones || jawBone > lastJawBone)
        return;
    xMat4x3 jaw;
    xMat4x3FromNGMatrix(&jaw, joints[jawBone]);
    xVec3 axis;
    if (xVec3NormalizeSafe(&axis, &jaw.left) == 0.0f)
        return;
    xMat3x3 turn;
    xMat3x3Rot(&turn, &axis, rotationAmount);
    xQuat target;
    xQuatFromMat(&target, &turn);
    xQuatNormalize(&target, &target);
    xQuat blended;
    // The blend moves a share of the way per call, whatever the frame time: at 0.5, a jaw closing
    // from 0.4 radians about a steady axis goes to 0.2, then 0.1.
    xQuatSlerp(&blended, &prevJawQuat, &target, BLEND_TIME);
    xMat3x3 b;
    xQuatToMat(&blended, &b);

    // Each bone turns in its own frame; the bones after the jaw also swing
    // about the jaw's position: p' = jaw + J(B(J^-1(p - jaw))), J the jaw's
    // axes before the turn.
    xMat4x3 jawInverse;
    xMat4x3Invert(&jawInverse, &jaw);
    for (int i = jawBone; i <= lastJawBone; ++i)
    {
        xMat4x3 joint;
        xMat4x3FromNGMatrix(&joint, joints[i]);
        xMat4x3 turned = joint;
        xMat3x3Mul(&turned, &b, &joint);
        if (i > jawBone)
        {
            // `jaw` is a copy taken before the loop, so writing the turned jaw bone back does not
            // disturb the pivot of later bones.
            const xVec3 offset = joint.pos - jaw.pos;
            xVec3 local, swung;
            xMat3x3RMulVec(&local, &jawInverse, &offset);
            xMat3x3RMulVec(&swung, &b, &local);
            xMat3x3RMulVec(&turned.pos, &jaw, &swung);
            turned.pos += jaw.pos;
        }
        xMat4x3ToNGMatrix(joints[i], &turned);
    }
    prevJawQuat = blended;
    const float dot = blended.v.x * target.v.x + blended.v.y * target.v.y + blended.v.z * target.v.z +
                      blended.s * target.s;
    // The dot of two unit quaternions is the cosine of half the angle between them, so 0.9999
    // means about 0.028 radians. Closing from 0.5236 at a share of 0.5 gets there on the fifth
    // call.
    if (jawAnimState == JAW_ANIM_BLEND_OFF && dot > QUAT_DOT_THRESHOLD)
        jawAnimState = JAW_ANIM_OFF;
}
