// Ledges and ledge grabs. A ledge is a line or a curve, held in the pose its
// driver (a platform, an NPC) had when the scene set it up, so that a point
// taken into that pose finds the ledge wherever the driver has moved or turned
// since. A ledge grab offers a jumping or falling hero the grab of its ledge
// when the hero is within reach of it and faces its ground side; the player's
// ledge action reads where it grabbed.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Players/zInteractionQV.h"

#include <cstdint>

class xEnt;
namespace World {
class CurveEntity;
}
namespace Sext {
struct Ledge;
struct LedgeGrab;
} // namespace Sext

class zLedge : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 131; // "Ledge"
    static constexpr uint8_t kLine = 0;
    static constexpr uint8_t kCurve = 1;

    explicit zLedge(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // The line (from its first two points) or the curve (by uid; a missing one
    // becomes a one-unit line along x through the origin), and the driver with
    // its present pose. A line with fewer than two points, or two equal ones,
    // and a type that is neither are refused (reported): the ledge is not usable.
    void Setup();
    // "Reset": the flags as stored; the reload: the asset found again and set up.
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The ledge point nearest `point` and its parameter u (0 to 1 along a line;
    // with clamp a line's u stays within [0.05, 0.95]; a curve's is never clamped).
    float FindClosestPoint(const xVec3& point, xVec3& out, bool clamp) const;
    // The ledge's unit direction at u and its ground side (which way is solid
    // ground), both in the driver's present orientation.
    void GetDirectionAtU(float u, xVec3& dir, xVec3& groundDir) const;
    // The line was valid or the curve is found: grabs may offer it.
    bool IsUsable() const { return usable; }

    const Sext::Ledge* asset = nullptr;
    xEnt* driver = nullptr;       // what the ledge rides on; null: none
    xMat3x3 original_matrix{};    // the driver's orientation at set-up
    xVec3 original_pos{};         // the driver's position at set-up
    uint8_t ledgeType = kLine;    // what Setup made of it (the asset's type, or line for a missing curve)
    xRay3 lineLedge{};            // origin, unit dir, min_t 0, max_t the length
    World::CurveEntity* curveLedge = nullptr;
    bool usable = false;

private:
    // Into the driver's set-up pose, and back.
    xVec3 ToSetupPose(const xVec3& p) const;
    xVec3 FromSetupPose(const xVec3& p) const;
};

class zLedgeGrab : public zInteractionQV
{
public:
    static constexpr uint32_t kType = 132; // "Ledge Grab"
    static constexpr float kMinU = 0.05f, kMaxU = 0.95f;
    static constexpr float kReach2 = 0.2704f; // 0.52 squared

    explicit zLedgeGrab(World::EntityHandleBase* handle) : zInteractionQV(handle) {}

    uint32_t GetInteractionType() override { return INTERACTION_TYPE_LEDGE_GRAB; }
    Sext::eContextActionID GetID() override { return Sext::eContextActionID_LedgeGrab; }
    // The base test, then: jumping, falling or double jumping, the ledge point
    // within 0.52 of the player's test point and away from the ledge's ends,
    // and the player facing the ground side up to 90 degrees away. Stores the
    // grab point, its u and which hand is on the negative side.
    bool CanStart(zCommonPlayer* player) override;
    // The ledge by uid and its driver; then Reset.
    void Setup() override;
    void Reset() override;
    // A player that skipped the grab may have it again once it stands on a floor.
    void TimeStep(float dt) override;
    // The player rides the ledge's driver while it hangs.
    void Start(zCommonPlayer* player) override;
    void Stop(zCommonPlayer* player) override;
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params) override;
    void GetStartPosition(zCommonPlayer* player, xVec3& out) override;
    // The ground side at the ledge point nearest the player.
    void GetStartDirection(zCommonPlayer* player, xVec3& out) override;
    // A point offer of the grab to the player's pool when it can start.
    void ContextCheckForPresence(zCommonPlayer* player) override;
    void DumpState(System::JsonWriter& json) const override;

    const Sext::LedgeGrab* asset = nullptr;
    bool alive = false; // the grab's own enable flag (events "Interaction Enable" and "Disable")
    zLedge* ledge = nullptr;
    xVec3 grabPos{}; // the ledge point of the last successful CanStart
    zCommonPlayer* grabbingPlayer = nullptr;
    xEnt* driver = nullptr; // the ledge's
    float u = 0.0f;         // ledge parameter of grabPos
    bool leftIsNegative = false;
};
