// The input of a human player: answers from one console pad (IO::Pad) through
// the button maps, after two common rules: a disabled input answers nothing,
// and a query for a pad type is refused while that type is disabled (and, for
// sticks, motion and the pointer, for any type but PADTYPE_DEBUG while the
// input is in PADTYPE_DEBUG). The pad manager binds a pad to the input every
// frame (Update) and takes it away when it leaves. Buttons, sticks, rumble,
// accessories and binding are in zPlayerInputHuman.cpp; tilt, swings, shakes,
// motion-plus and the pointer in zPlayerInputHumanMotion.cpp.
#pragma once

#include "Engine/System/Time.h"
#include "Game/Players/zPlayerInput.h"

namespace IO {
class Pad;
}

class zPlayerInputHuman : public zPlayerInput
{
public:
    // Hold time of TapHold, milliseconds.
    static constexpr float kTapHoldMilliseconds = 500.0f;
    // How long GetIR keeps the last good pointer, seconds.
    static constexpr float kBadIRSeconds = 5.0f;
    // Shakes: the swing component that counts, the pause that ends a shake
    // (seconds), and the forward acceleration of a swing (g).
    static constexpr float kShakeThreshold = 0.6f;
    static constexpr float kShakeIdleSeconds = 0.5f;
    static constexpr float kShakeCountAcc = 1.2f;

    // Disabled, no pad, no port, PADTYPE_GAME, ports 0 and 1 allowed, the
    // nunchuk taken as connected.
    zPlayerInputHuman();

    IO::PadLayout GetPadLayout() const override;
    IO::PadSubLayout GetPadSubLayout() const override;
    int GetPadWbcErr() const override;
    float GetPadWeight() const override;
    void ResetZeroPoint() override;
    bool GetZeroPointSet() const override;
    PadType GetPadType() const override { return curPadType; }
    void SetPadType(PadType type) override { curPadType = type; }
    // Binds the pad attached at `port`, lets it go when it leaves or the port
    // changes, and carries out the accessory requests made while unbound.
    void Update(unsigned int port) override;
    void Reset() override;
    void DisablePad() override { isDisabled = true; }
    // Only while a pad is bound.
    void EnablePad() override;
    bool IsPadDisabled() const override { return isDisabled; }
    void DisablePadType(PadType type) override;
    void EnablePadType(PadType type) override;
    // True without a pad.
    bool IsPadTypeDisabled(PadType type) const override;

    void ClearPressed(uint32_t buttons) override;
    bool Pressed(uint32_t action, bool anyBit, bool mapped) override;
    bool On(uint32_t action, bool anyBit, bool mapped) override;
    bool Released(uint32_t action, bool anyBit, bool mapped) override;
    float Analog(uint32_t action) override;
    bool TapHold(zPlayerInputNS::TapHoldStatus& status, uint32_t action) override;

    bool ValidateStick(int stick, PadType type) override;
    xVec2 GetStickOffset(int stick, PadType type) override;
    xVec2 GetStickDir(int stick, PadType type) override;
    float GetStickMag(int stick, PadType type) override;
    float GetStickNormMag(int stick, PadType type) override;
    float GetStickAng(int stick, PadType type) override;
    InputDirection StickOn(int stick, PadType type) override;

    xVec3 GetTiltAxisAccel(Sext::ePad pad, PadType type) override;
    xVec2 GetTiltAngles(Sext::ePad pad, PadType type) override;
    bool GetTiltAsDigital(Sext::ePad pad, Sext::ePadTilt tilt, float threshold) override;
    float GetTiltAsAnalog(Sext::ePad pad, Sext::ePadTilt tilt) override;
    bool GetSwing(Sext::ePad pad, Sext::ePadSwing swing, float threshold) override;
    xVec2 GetSwing2D(Sext::ePad pad, int& count) override;
    xVec3 GetSwing3D(Sext::ePad pad, int& count) override;
    InputDirection SwingOn(Sext::ePad pad, PadType type) override;
    float GetShakeSpeed(Sext::ePad pad, Sext::ePadShake shake) override;
    unsigned int GetShakeCount(Sext::ePad pad) override;
    unsigned int GetAccRecordCount(Sext::ePad pad) override;
    // The zero vector for an index at or past the record's length.
    void GetAccRecord(Sext::ePad pad, unsigned int index, xVec3& out) override;

    bool IsWiiClassicControllerConnected() override;
    bool IsWiiClassicControllerEnabled() override;
    bool IsWiiClassicControllerPrevious() override;
    void EnableWiiClassicController() override;
    void DisableWiiClassicController() override;
    void EnableWiiNunchuk() override;
    void DisableWiiNunchuk() override;
    bool IsGamecubeControllerConnected() override;
    bool IsGamecubeControllerEnabled() override;
    bool IsGamecubeControllerPrevious() override;
    void EnableGamecubeController() override;
    void DisableGamecubeController() override;
    void EnableWiiMotionPlus(bool extension) override;
    void DisableWiiMotionPlus() override;

    bool IsWiiMotionPlusConnected() override;
    // -1 without a pad.
    float GetWMPCalibration() override;
    void ForceWMPCalibration() override;
    float GetWMPYawSpeed() override;
    float GetWMPPitchSpeed() override;
    float GetWMPRollSpeed() override;
    // Yaw and pitch speed turned from the remote's frame into the screen's.
    float GetWMPGlobalYawSpeed() override;
    float GetWMPGlobalPitchSpeed() override;
    float GetWMPYawAngle() override;
    float GetWMPPitchAngle() override;
    float GetWMPRollAngle() override;
    xMat3x3 GetWMPOrientation() override;
    xVec2 GetWMPLocalSwing2D() override;
    xVec2 GetWMPGlobalSwing2D() override;
    xVec3 GetWMPCorrectedAcc() override;

    xVec2 GetIR(zPlayerInputNS::IRStatus& status, PadType type) override;
    xVec2 GetIRToScreen(zPlayerInputNS::IRStatus& status, PadType type) override;

    // A start at a new intensity (or a stop) reaches the pad's device once.
    void StartRumble(float intensity) override;
    void StopRumble() override;
    unsigned int GetPlayerInputPort() override { return curPort; }
    bool NunchukConnected() override { return nunchukConnected; }
    bool NunchukPrevious() override;
    bool WiiClassicControllerConnected() override { return wiiClassicControllerConnected; }
    bool WiiRemoteConnected() override { return wiiRemoteConnected; }
    xVec2 GetDpadAsStick() override;
    bool IsControllerConnected() override;

    bool FlyCheat() override;
    bool FlyCheatAI() override;
    bool FlyCheatUp() override;
    bool FlyCheatDown() override;
    bool FlyCheatBoost() override;
    bool DebugStatsToggle() override;

    // The bound pad (null when none); the state dump reads it.
    const IO::Pad* BoundPad() const { return curPad; }

    // One shake recogniser.
    struct ShakeRecognition
    {
        bool shakeInProgress;
        System::Time prevShakeTime;
        float prevShake; // the last recorded swing component
        System::Time shakeStartTime;
        unsigned int shakeCounter;
    };
    static constexpr int kShakeRecognisers = 10; // one per (shake kind, pad)

    System::Time tapHoldBaseTime;
    bool tapHoldTimerStart = false; // a tap-or-hold measurement runs
    System::Time timerBadIR;        // when the pointer was last good
    xVec2 prevIR = {0.0f, 0.0f};
    float prevIntensity = 0.0f; // the rumble intensity last sent
    PadType curPadType = zPlayerInputNS::PADTYPE_GAME;
    IO::Pad* curPad = nullptr;
    unsigned int curPort = zPlayerInputNS::kNoPort;
    bool isDisabled = true;
    bool disabledTypes[zPlayerInputNS::PADTYPE_LAST] = {};
    xVec3 lastAcc = {0.0f, 0.0f, 0.0f};
    xVec3 swingVec = {0.0f, 0.0f, 0.0f};
    float swingSpeedMax = 0.0f;
    xVec3 swingDir = {1.0f, 0.0f, 0.0f};
    bool wasSwinging = false; // the forward acceleration was above kShakeCountAcc
    zPlayerInputNS::pendingConnectStatus shouldEnableWiiClassicController = zPlayerInputNS::Connect_None;
    zPlayerInputNS::pendingConnectStatus shouldEnableGamecubeController = zPlayerInputNS::Connect_None;
    zPlayerInputNS::pendingConnectStatus shouldEnableWiiMotionPlus = zPlayerInputNS::Connect_None;
    bool wiiClassicControllerEnabled = false;
    bool gamecubeControllerEnabled = false;
    bool wiiMotionPlusExtension = false; // the remembered motion-plus request's extension flag
    bool allowedPorts[4] = {true, true, false, false};
    ShakeRecognition shakeRecognition[kShakeRecognisers] = {};
    bool wiiRemoteConnected = false;
    bool nunchukConnected = true;
    bool wiiClassicControllerConnected = false;

private:
    // The pad-type gate of sticks, motion and the pointer: not disabled, a pad,
    // the type enabled, and not another type while in PADTYPE_DEBUG.
    bool Allowed(PadType type) const;
    // The gate of a mapped row: its type enabled, and the current type or
    // PADTYPE_MISC (or PADTYPE_PAUSE for a press).
    bool RowAllowed(const zPlayerInputNS::ButtonMapRow& row, bool pressed) const;
    // The mask of a query: the raw value, or the mapped row's when its gate lets
    // it through; false when refused.
    bool QueryMask(uint32_t action, bool mapped, bool pressed, uint32_t& mask) const;
    // The tilt record of a pad (null for another value).
    const IO::PadTilt* Tilt(Sext::ePad pad) const;
    // A Classic controller is attached, or the GameCube controller is enabled.
    bool HasClassicOrGamecube();
    // The fly-cheat rule for one action: with the GameCube controller its shift
    // held and `gamecube` pressed, with a Classic controller the shift held and
    // `classic` pressed, otherwise `plain` pressed.
    bool FlyCheatAction(uint32_t gamecube, uint32_t classic, uint32_t plain);
    // Carries out the accessory requests remembered while unbound.
    void ApplyPendingRequests();
};
