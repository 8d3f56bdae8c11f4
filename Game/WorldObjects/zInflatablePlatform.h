// Inflatable platforms (type InflatablePlatform): a model on a key-framed body
// that changes its size. Event control drives each axis to a target scale over
// a time with an ease in and out; key-frame control plays a sequence of scale
// key frames forward, backward, looping or ping-ponging, optionally started by
// the hose's water playing on it long enough (it pulses while sprayed). The
// body is rebuilt at the new scale, and the players' character proxies ask how
// fast its surface moves at a contact point. It rides carriers.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

namespace Sext {
struct EventAny;
struct zInflatablePlatformAsset;
} // namespace Sext

namespace zInflatableEvents {
constexpr uint32_t kPlay = 0xEAA449B6;
constexpr uint32_t kPlayReverse = 0xD3AA7DDF;
constexpr uint32_t kPause = 0x203E3E5F;
constexpr uint32_t kResume = 0x5F8E453E;
constexpr uint32_t kSetSpeed = 0xC6134540;
constexpr uint32_t kScaleX = 0x92D25495; // kScaleY and kScaleZ follow
constexpr uint32_t kScaleXDone = 0x80F12647;
constexpr uint32_t kScaleYDone = 0x927EDC98;
constexpr uint32_t kScaleZDone = 0xA40C92E9;
constexpr uint32_t kReachedEnd = 0x29FB5180;
constexpr uint32_t kReachedStart = 0x0A4D6EDE;
constexpr uint32_t kFluidBegin = 0xE886B4C3;
constexpr uint32_t kFluidStop = 0xB9CF0E98;
} // namespace zInflatableEvents

// The ease of a move over T seconds that speeds up for its first a seconds and
// slows down for its last d: the share of the way covered at t (0 at 0, 1 at
// T). Ramps that together exceed T each take half of it (a negative ramp
// counts as none); a T of 0 or less is already done.
float calculateInterpolation(float t, float T, float a, float d);

class zInflatablePlatform : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 163;

    explicit zInflatablePlatform(World::EntityHandleBase* handle) : World::xOGEntity(handle) {}
    ~zInflatablePlatform() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zInflatablePlatformAsset* asset);

    // The placement, the control's start state and the body at the scale.
    void Setup();
    void Update(float dt);
    void DebugReset();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void SetVisible(bool visible);
    // The velocity of a surface point caused by the swelling (units a second).
    xVec3 GetScaleVelAtPoint(const xVec3& point) const;
    // The body's shape: the model's collision shape at the current scale.
    void UpdatePhysicsShape();

    xMat4x3* DriveGetCurMat(int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* passengerOriginalMat,
                        bool, bool, float, float dt) override;

    void DumpState(System::JsonWriter& json) const override;

    Sext::zInflatablePlatformAsset* asset = nullptr;
    zPlacedObject placed; // the model and the key-framed body
    xVec3 scale{1, 1, 1};
    bool scaleChanged = false;
    xVec3 scaleVel{}; // relative scale speed, per second
    // Key-frame playback.
    float keyFrameTime = 0.0f; // seconds since the current key
    float playSpeed = 1.0f;
    int keyframe = -1; // -1 before the first key
    bool paused = true;
    bool reversed = false;
    // Water.
    bool fluidHitting = false;
    bool fluidResponsive = true;
    float fluidPulsePhase = 0.0f;
    float fluidTime = 0.0f; // seconds sprayed
    // Event control, one component per axis.
    xVec3 scaleBegin{1, 1, 1}, scaleEnd{1, 1, 1};
    xVec3 scaleTime{};
    xVec3 totalTime{-1, -1, -1}; // negative: the axis is idle
    xVec3 accelIn{}, decelOut{};

private:
    bool KeyframeControl() const;
    void UpdateEventControl(float dt);
    void UpdateKeyframeControl(float dt);
    void PlaceBody();
    // Into the physics world unless it is there, the platform's reference kept.
    void AddBody();
    void SendToSelf(uint32_t event);
};
