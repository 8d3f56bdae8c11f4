// Directions: placed positions with a yaw, pitch and roll that player events
// use as targets. Setters move them; "Reset" and the debug reset put them back
// as placed.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Schema/Sext/Scene.h"

#include <cstdint>

// Yaw, pitch and roll in radians.
struct zDirectionRotation
{
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
};

class zDirection : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 99;

    explicit zDirection(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    virtual void Init(Sext::zDirectionAsset* directionAsset);
    // Location and rotation as placed.
    virtual void Setup();
    virtual void DebugReset();
    virtual int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    void SetYaw(float yaw) { rotation.yaw = yaw; }
    void SetPitch(float pitch) { rotation.pitch = pitch; }
    void SetRoll(float roll) { rotation.roll = roll; }
    void SetLocation(const xVec3* p) { location = *p; }
    void SetLocation(float x, float y, float z) { location.assign(x, y, z); }
    // x, y, z become yaw, pitch, roll.
    void SetRotation(const xVec3* ypr) { rotation = {ypr->x, ypr->y, ypr->z}; }
    const xVec3* GetLocation() const { return &location; }
    void GetLocation(xVec3* out) const { *out = location; }
    void GetRotation(xVec3* out) const { out->assign(rotation.yaw, rotation.pitch, rotation.roll); }
    void GetRotation(xQuat* out) const;
    const zDirectionRotation* GetRotation() const { return &rotation; }
    float GetYaw() const { return rotation.yaw; }
    float GetPitch() const { return rotation.pitch; }
    float GetRoll() const { return rotation.roll; }
    // The forward axis of the rotation.
    void GetDirection(xVec3& out) const;

    void DumpState(System::JsonWriter& json) const override;

    Sext::zDirectionAsset* asset = nullptr;
    xVec3 location{};
    zDirectionRotation rotation;

private:
    void Matrix(xMat3x3& m) const;
};

int DirectionEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
