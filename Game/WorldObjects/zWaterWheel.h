// Water wheels (type WaterWheel): a model on a key-framed body that the hose's
// water turns about its local X axis (its axle). Water on the paddles gives it
// torque, damping slows it, a ballast pull swings it back towards where water
// last pushed it when none hits, and water along the axle only makes it
// wobble. It announces starting and stopping to turn and, once, a set number
// of full turns either way; it rides carriers.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

namespace Sext {
struct EventAny;
struct zWaterWheelAsset;
} // namespace Sext

class zWaterWheel : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 164;

    explicit zWaterWheel(World::EntityHandleBase* handle) : World::xOGEntity(handle) {}
    ~zWaterWheel() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zWaterWheelAsset* asset);

    void Setup();
    void Update(float dt);
    void DebugReset();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // One hit of the hose's water at `point` travelling along `direction`.
    void WaterCollided(const xVec3& point, const xVec3& direction);
    // The model shown or hidden (the level geometry's visibility).
    void SetVisible(bool visible);

    xMat4x3* DriveGetCurMat(int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* passengerOriginalMat,
                        bool, bool, float, float dt) override;

    void DumpState(System::JsonWriter& json) const override;

    Sext::zWaterWheelAsset* asset = nullptr;
    zPlacedObject placed; // the model and the key-framed body
    float torqueAccum = 0.0f;     // torque gathered this frame
    float angularVelocity = 0.0f; // radians a second
    float angle = 0.0f;           // radians about the axle
    int numSpins = 0;             // signed full turns since the last activation count
    float ballastAngle = 0.0f;    // the angle when water last pushed
    float extraWobblePhase = 0.0f, extraWobbleMagnitude = 0.0f, extraWobbleAccum = 0.0f;
    xMat4x3 baseMat{}; // the unturned wheel
    bool isTurning = false;
    bool wasActivated = false;

private:
    // The model turned by `shown` about the axle from baseMat; the body follows.
    void PlaceModel(float shown, float dt);
    void SetLayer(uint32_t layer);
};
