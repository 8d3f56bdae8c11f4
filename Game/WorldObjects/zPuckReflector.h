// Puck reflectors (type PuckReflector): a placed model on a key-framed body
// that sends the hero's pucks off in a chosen direction. A puck that strikes
// it asks CalculateReflectDirection for its new flight: flat toward the
// reflector's target object when it has one, else flat along its own reflect
// direction. The reflector rides drivers (its direction turns with it) and
// carries riders.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xMath3.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

namespace Sext {
struct EventAny;
struct zPuckReflectorAsset;
} // namespace Sext

class zPuckReflector : public xEffectAttachIntf
{
public:
    static constexpr uint32_t kType = 156;

    explicit zPuckReflector(World::EntityHandleBase* handle) : xEffectAttachIntf(handle) {}
    ~zPuckReflector() override;

    // The reflector of a record: its model placed and shown, no body yet.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zPuckReflectorAsset* asset);
    // At the scene's set-up: the key-framed body from the model into the world,
    // Reset, and the model placed where the body is.
    void Setup();
    // Enabled at its record's place and turn, shown, solid; the reflect
    // direction, its target and the yaw range (radians) from the record.
    void Reset();
    // The body follows the model.
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    // The flat direction a puck at `puckPos` leaves in: toward the target's
    // model when there is a target, else along the reflect direction (y
    // dropped, made unit; zero when nothing is left). A target that is a
    // template instance is replaced by its primary member for good.
    void CalculateReflectDirection(const xVec3& puckPos, xVec3* out);

    void SetCollision(bool on);

    // Effects and sounds follow the model.
    World::xOGModelRef* GetAttachModel() override { return &ogModel; }
    xMat4x3* GetAttachMat() override;
    xVec3* GetAttachDPos() override { return nullptr; }
    const xVec3* GetSoundPosition() const override;
    const Sext::SurfaceGamePlay* GetSurface() const override { return nullptr; }

    // Riding: what carries it moves it and turns its direction; a rider on it
    // rides its model.
    xMat4x3* DriveGetCurMat(int) override { return GetAttachMat(); }
    bool DrivePrep(World::xOGEntity* driver) override;
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* passengerOriginalMat,
                        bool, bool, float, float dt) override;
    bool DriveKeepsLink() const override { return true; }
    zNeoDrivenLink* DriveGetDriver() override { return neoDriver; }
    void DriveSetDriver(zNeoDrivenLink* link) override { neoDriver = link; }

    void DumpState(System::JsonWriter& json) const override;

    Sext::zPuckReflectorAsset* asset = nullptr;
    zPlacedObject placed;                        // the model, and the key-framed body
    World::xOGEntity* reflectTarget = nullptr; // null: along `dir`
    float yawRange = 0.0f;                       // radians
    xVec3 dir{};                                 // the world reflect direction
    xVec3 dirLocal{};                            // the same in the model's frame
    xMat4x3 driveOffMat{};                       // the model relative to its carrier
    zNeoDrivenLink* neoDriver = nullptr;

private:
    void SetLayer(uint32_t layer);
};
