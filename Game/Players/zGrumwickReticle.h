// The villain's pointer reticle: a scene object ("QX Grumwick Reticle") that
// drives a Flash widget - shown while the villain aims, its eye telling
// whether the target can be hurt or stunned and its rim whether it can be
// grabbed.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Interface.h"

#include <cstdint>

class zScaleform;

enum zGrumwickReticleEyeStates : int32_t
{
    ezGrumwickReticleEyeStates_Neutral = 0,
    ezGrumwickReticleEyeStates_Hurtable = 1,
    ezGrumwickReticleEyeStates_Stunnable = 2,
    ezGrumwickReticleEyeStates_Count = 3,
};

class zGrumwickReticle : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 220;

    // Its events (the hashes the scenes use).
    static constexpr uint32_t kEventSetup = 0xD576CA21;
    static constexpr uint32_t kEventSceneReset = 0xEE555197;
    static constexpr uint32_t kEventShowReticle = 0xB36A91DB;
    static constexpr uint32_t kEventHideReticle = 0xA339464A;
    static constexpr uint32_t kEventHide = 0x2DE3146B;
    static constexpr uint32_t kEventSetReticleEyeHurtable = 0x13C95C44;
    static constexpr uint32_t kEventSetReticleEyeStunnable = 0xD96DDD87;
    static constexpr uint32_t kEventSetReticleEyeNeutral = 0x7C2AABC4;
    static constexpr uint32_t kEventSetReticleRimGrabbable = 0x44A21F88;
    static constexpr uint32_t kEventSetReticleRimNeutral = 0x682A8413;
    static constexpr uint32_t kEventVisible = 0x27858BA2;
    static constexpr uint32_t kEventInvisible = 0xAE72E9E5;

    explicit zGrumwickReticle(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void Init(Sext::GrumwickReticle* reticleAsset);
    // The widget found by the record's uid (none for 0) and its movie started.
    void Setup();
    void Reset();
    // Only with a loaded movie and a villain that shows its reticle.
    void Show();
    void Hide();
    void SetReticleEyeStunnable() { SetEye(ezGrumwickReticleEyeStates_Stunnable, "SetEyeStunnable"); }
    void SetReticleEyeHurtable() { SetEye(ezGrumwickReticleEyeStates_Hurtable, "SetEyeHurtable"); }
    void SetReticleEyeNeutral() { SetEye(ezGrumwickReticleEyeStates_Neutral, "SetEyeNeutral"); }
    void SetReticleRimGrabbable() { SetRim(true, "SetRimGrabbable"); }
    void SetReticleRimNeutral() { SetRim(false, "SetRimNeutral"); }
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    Sext::GrumwickReticle* asset = nullptr;
    xBase* widget = nullptr;
    zScaleform* reticlePlayer = nullptr;
    bool reticleShown = false;
    bool rimGrabbable = false;
    zGrumwickReticleEyeStates eyeState = ezGrumwickReticleEyeStates_Neutral;

private:
    void SetEye(zGrumwickReticleEyeStates state, const char* function);
    void SetRim(bool grabbable, const char* function);
    void Call(const char* function);
};
