// The jaw flapper: opens and closes a jaw bone while a character speaks (talk:
// a continuous cycle; yell: one opening, then held open) and eases it closed
// after Stop, optionally with an effect started at a bone of its model while it
// runs. Every flapper of the program advances one shared phase counter. It
// works on the frame's joint matrices in the after-matrices hook.
#pragma once

#include "Core/x/xMath3.h"
#include "Engine/Math/Matrix.h"

class xBase;
namespace FX {
class zFXSpawn;
}
namespace World {
class xOGModelRef;
}

namespace zJawFlapperNS {
enum JawBoneMovementType
{
    JAWBONE_TALK = 0,
    JAWBONE_YELL = 1,
};
} // namespace zJawFlapperNS

class zJawFlapper
{
public:
    enum eJawAnimState
    {
        JAW_ANIM_OFF = 0,
        JAW_ANIM_ON = 1,
        JAW_ANIM_BLEND_OFF = 2,
    };

    // Jaw from 0 to 30 degrees over half a second, no effect; enabled. A
    // running effect goes back to the pool.
    void Init(World::xOGModelRef* model, int jawBone, int lastJawBone, zJawFlapperNS::JawBoneMovementType type);
    void Reset();
    // The effect script started at `bone` of the model with each Start (null:
    // none).
    void SetupFXAtBone(xBase* fxSpawnAsset, int bone);
    void SetJawLimits(float min, float max); // radians
    void SetJawCyclePeriod(float period);    // seconds
    void SetJawSpeechType(zJawFlapperNS::JawBoneMovementType type);
    // Opens the jaw when enabled; with an effect set up, the running one goes
    // back to the pool and a new one from the pool ("PlayerJawFlapper") starts
    // at the effect bone (none when the pool is empty).
    void Start();
    // Eases the jaw closed, then turns the flapper off; the running effect goes
    // back to the pool.
    void Stop();
    void Update(float dt);
    // Turns bones jawBone to lastJawBone of `joints` (model space) by the jaw angle.
    void ApplyBoneModificationAfterAnimatrices(Math::Matrix43* joints, int bones);

    // The shared phase counter (seconds), for tests.
    static float PhaseCounter();

    float BLEND_TIME = 0.5f; // the share of the way to the target taken each evaluation
    float QUAT_DOT_THRESHOLD = 0.9999f;
    World::xOGModelRef* ogModel = nullptr;
    int jawBone = 0;
    int lastJawBone = 0;
    int fxBone = 0;
    xBase* fxSpawnAsset = nullptr; // the effect script, or null
    FX::zFXSpawn* fxSpawn = nullptr; // the running pooled effect
    float pitchMin = 0.0f;
    float pitchMax = 0.5236f;
    float jawRotationPeriod = 0.5f;
    float rotationAmount = 0.0f; // radians
    bool enabled = false;
    xQuat prevJawQuat = g_IQ;
    eJawAnimState jawAnimState = JAW_ANIM_OFF;
    zJawFlapperNS::JawBoneMovementType jawAnimationType = zJawFlapperNS::JAWBONE_TALK;

private:
    void UpdateNextJawRotation(float dt);
    void ReturnFX();
};
