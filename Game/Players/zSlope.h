// Slopes: a surface the balance-board hero slides down along a curve (another
// curve for AI-driven players) while the player's position lies in one of the
// slope's triggers. The slope offers no context action and never becomes an
// interaction manager's current interaction: its presence check hands itself
// to the balance-board hero as its slide surface, whose slide action then
// moves the player down it.
#pragma once

#include "Game/Players/zInteractionQV.h"

#include <cstdint>

namespace World {
class CurveEntity;
}
namespace Sext {
struct zSlopeAsset;
}
class zPlayer;

class zSlope : public zInteractionQV
{
public:
    static constexpr uint32_t kType = 171; // "QV Int: Slide"

    explicit zSlope(World::EntityHandleBase* handle) : zInteractionQV(handle) {}
    ~zSlope() override { FreeTriggers(); }

    uint32_t GetInteractionType() override { return INTERACTION_TYPE_SLOPE; }
    Sext::eContextActionID GetID() override { return Sext::eContextActionID_Slide; }
    // The triggers and curves by uid and the values of the asset. A slope
    // whose slide curve names nothing offers nothing (reported).
    void Setup() override;
    // The flags as stored; Alive and SlideSpeed from the asset.
    void Reset() override;
    // "Reset", "ActivateSlope", "DeactivateSlope", "SetSlideSpeed", the reload.
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params) override;
    // A balance-board hero inside the slope: its cooldown runs down, or the
    // slope becomes its slide surface.
    void ContextCheckForPresence(zCommonPlayer* player) override;
    zAnimPackage* GetAnimPackage(int32_t name) override;

    // Enabled and any trigger holds p.
    bool inBox(const xVec3& p) const;
    // The slide's step: the slide action's speed eases toward SlideSpeed, the
    // player moves along the slope (along the floor when it stands on one) and
    // a little down, and turns toward the curve's direction.
    void MovePlayerDownSlope(float dt, zCommonPlayer* player, float slowDownRatio);
    // The nearest point of the slide curve (the AI curve) and its parameter;
    // 0 and p when the curve is missing.
    float FindClosestPoint(const xVec3& p, xVec3& out) const;
    float FindClosestAIPoint(const xVec3& p, xVec3& out) const;

    World::CurveEntity* SlopeCurve = nullptr;
    World::CurveEntity* AICurve = nullptr;
    bool Alive = false;
    float SlideSpeed = 0.0f;
    float MoveLRSpeed = 0.0f;
    float MoveLRAccel = 0.0f;
    const Sext::zSlopeAsset* asset = nullptr;
    xBase** triggers = nullptr; // triggerCount entries (null: not found)
    uint32_t triggerCount = 0;
    zAnimPackage* tobbinAnimSlide = nullptr;
    zAnimPackage* odrowAnimSlide = nullptr;
    zAnimPackage* wimblyAnimSlide = nullptr;
    zAnimPackage* skawkAnimSlide = nullptr;

private:
    void FreeTriggers();
};

// The trigger array of a slope or sinking surface (memory tag POW): `count`
// entries found by uid; null for none. FreeInteractionTriggers gives it back.
xBase** AllocInteractionTriggers(const Sext::uid* uids, uint32_t count);
void FreeInteractionTriggers(xBase**& triggers);
// Any of the triggers holds p.
bool InteractionTriggersHold(xBase* const* triggers, uint32_t count, const xVec3& p);
