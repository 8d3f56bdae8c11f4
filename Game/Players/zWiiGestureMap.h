// The remote gestures that take a context action's activity offer: one entry
// per context action in a single table shared by all players, written at every
// player's scene set-up with the built-in defaults and then the level's
// "Input Mapping Override" assets; values stay until overwritten.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Control.h"

#include <cstdint>

class zPlayer;
namespace Sext {
struct InputMappingAsset;
}

class GestureData
{
public:
    struct Button
    {
        Sext::ePadButton button;
        Sext::ePadButtonType type;
    };
    struct Tilt
    {
        Sext::ePad pad;
        Sext::ePadTilt tilt;
        float tiltAngle; // radians
    };
    struct Swing
    {
        Sext::ePad pad;
        Sext::ePadSwing swing;
        float swingMag;
    };
    struct ShakeSpeed
    {
        Sext::ePad pad;
        Sext::ePadShake shake;
        float shakeSpeed;
    };
    struct ShakeCount
    {
        Sext::ePad pad;
        uint32_t shakeCount;
    };

    void SetButton(Sext::ePadButton button, Sext::ePadButtonType type);
    void SetTilt(Sext::ePad pad, Sext::ePadTilt tilt, float angle);
    void SetSwing(Sext::ePad pad, Sext::ePadSwing swing, float magnitude);
    void SetShakeSpeed(Sext::ePad pad, Sext::ePadShake shake, float speed);
    void SetShakeCount(Sext::ePad pad, uint32_t count);
    // The data when the kind matches; else button None (Press), or pad 0,
    // direction 0 and 0.0 (count 0).
    Button GetButton() const;
    Tilt GetTilt() const;
    Swing GetSwing() const;
    ShakeSpeed GetShakeSpeed() const;
    ShakeCount GetShakeCount() const;

    // Whether the player's input makes the gesture mapped to `id` now.
    static bool EvaluateWiiGestureMap(zPlayer* player, Sext::eContextActionID id);

    Sext::ePadInput inputType = Sext::ePadInput::ePadInput_None;
    union
    {
        Button buttonData;
        Tilt tiltData;
        Swing swingData;
        ShakeSpeed shakeSpeedData;
        ShakeCount shakeCountData;
    };
};

// One gesture per context action, shared by every player.
extern GestureData WiiGestureMap[Sext::END_eContextActionID_ENUM];
// The input action of each pad button 0 to 15 (zPlayerInputNS::Action).
extern const uint32_t miscactionMap[16];

// The defaults: swing the remote (magnitude 1.2) for the ledge hoist, bug
// squish and catch, rope cut, pry, melee attack, balloon bridge and rope;
// more than 3 shakes to dig and more than 5 to fight a trap.
void zWiiGestureMapSetDefaults();
// One override asset's entries into the table: a swing's magnitude is scaled
// to the pad's (3.4 primary, 2.1 secondary, at most 1), a tilt's angle from
// degrees into radians. An entry whose id does not fit the table, whose
// button is no pad button, or whose gesture is missing is skipped (reported).
void zWiiGestureMapApply(const Sext::InputMappingAsset& asset);
// The defaults, then every override asset of the loaded packs in order.
void zWiiGestureMapSceneSetup();

// The live object of an "Input Mapping Override" asset (which has no object
// header: id and type come from its handle). The scene set-up reads the
// assets themselves through the pack table; the object holds its asset.
class zInputMappingOverride : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 174;

    explicit zInputMappingOverride(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    const Sext::InputMappingAsset* asset = nullptr;
};
