// Slopes, and the trigger arrays that slopes and sinking surfaces share.
#include "Game/Players/zSlope.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Services/zBoardPlayerSlide.h"
#include "Game/Services/zGameServices.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Interaction.h"

#include <algorithm>

namespace {

// Lets a player slide along a curve while inside a slope's triggers. Setup turns the asset's uids
// into cached trigger and curve pointers, so it has to run once the asset is set and before
// anything else here can find them. The presence check then hands the slope to a balance-board
// hero as its slide surface, and MovePlayerDownSlope adds each step to that player's frame. Events
// change Alive and SlideSpeed in between, and a reset puts the asset's values back.
constexpr uint32_t kEventActivateSlope = Util::EventId("ActivateSlope");
constexpr uint32_t kEventDeactivateSlope = Util::EventId("DeactivateSlope");
constexpr uint32_t kEventSetSlideSpeed = Util::EventId("SetSlideSpeed");
constexpr float kSlopeFallSpeed = 2.0f;  // units a second pressed into the slope
constexpr float kSlopeTurnSpeed = 5.0f;  // radians a second
// For a unit normal, y is the cosine of the floor's tilt, so 0.8 admits floors up to about 37
// degrees from level.
constexpr float kFlatEnoughY = 0.8f;     // a floor normal's y at which the floor guides the slide

World::Entity* CreateSlope(World::EntityHandleBase* handle, Sext::zSlopeAsset* asset)
{
    // Leaves the triggers and curves null; they are looked up later, in Setup. Until then inBox is
    // false and the presence check stops at the missing curve.
    auto* slope = xBaseNew<zSlope>(handle);
    if (!slope)
        return nullptr;
    slope->Init(&asset->base);
    slope->asset = asset;
    slope->linkArray = &asset->EventLinksNew;
    return slope;
}

Util::RTTID_CreateRegistration s_slopeCreate("Slope", &xBaseCreateEntry<Sext::zSlopeAsset, &CreateSlope>);

float ProjectOnto(const World::CurveEntity* curve, const xVec3& p, xVec3& out)
{
    // Without a curve the caller still gets a written point: p itself, at parameter 0.
    if (!curve)
    {
        out = p;
        return 0.0f;
    }
    float u = 0.0f, distance = 0.0f;
    out = curve->ProjectPoint(Math::Vector3{{p.x, p.y, p.z}}, &u, &distance, -1.0f, -1.0f, -1.0f);
    return u;
}

} // namespace

xBase** AllocInteractionTriggers(const Sext::uid* uids, uint32_t count)
{
    if (!uids || count == 0)
        return nullptr;
    auto** triggers = static_cast<xBase**>(
        Memory::AllocGlobalHeap(sizeof(xBase*) * count, Memory::GlobalHeap, eMemMgrTag_POW));
    if (!triggers)
        return nullptr;
    // Each uid keeps its own slot, so a failed lookup leaves a null entry instead of shortening
    // the array. Readers have to test entries for null.
    for (uint32_t i = 0; i < count; ++i)
        triggers[i] = zSceneFindEntity(uids[i].Get());
    return triggers;
}

void FreeInteractionTriggers(xBase**& triggers)
{
    // Gives back the array alone, not the entities it points to. The pointer is taken by reference
    // and cleared, so a second call does nothing.
    if (triggers)
        Memory::FreeGlobalHeap(triggers, Memory::GlobalHeap);
    triggers = nullptr;
}

bool InteractionTriggersHold(xBase* const* triggers, uint32_t count, const xVec3& p)
{
    // The array is tested in the loop condition, so a null array gives false whatever the count
    // says.
    for (uint32_t i = 0; triggers && i < count; ++i)
    {
        if (triggers[i] && g_game.world->TriggerContains(triggers[i], p))
            return true;
    }
    return false;
}

void zSlope::FreeTriggers()
{
    // Pointer and count are cleared together, so that a later trigger test never walks a freed
    // array.
    FreeInteractionTriggers(triggers);
    triggerCount = 0;
}

void zSlope::Setup()
{
    // Setup also runs on a reload, so the previous array is given back first or it would leak. The
    // curves are cleared before the asset check, so a slope that lost its asset keeps no pointers
    // from the old one.
    FreeTriggers();
    SlopeCurve = AICurve = nullptr;
    if (!asset)
        return;
    triggers = AllocInteractionTriggers(asset->triggers.begin(), asset->triggers.size());
    // A failed allocation leaves the count at 0, in keeping with the null array.
    triggerCount = triggers ? asset->triggers.size() : 0;
    Alive = asset->Alive.get();
    SlideSpeed = asset->SlideSpeed.get();
    MoveLRSpeed = asset->MoveSpeed.get();
    MoveLRAccel = asset->MoveAccel.get();
    SlopeCurve = zInteractionFindCurve(asset->SlopeCurve.Get());
    AICurve = zInteractionFindCurve(asset->AICurve.Get());
    // Sliding follows the slide curve: without it the slope offers nothing.
    if (!SlopeCurve)
        OSReport("zSlope 0x%016llx: its slide curve 0x%016llx is not in the scene; the slope offers nothing\n",
                 static_cast<unsigned long long>(id), static_cast<unsigned long long>(asset->SlopeCurve.Get()));
}

void zSlope::Reset()
{
    if (!asset)
        return;
    // Triggers and curves stay as they are; only the two values that events change are read again.
    xBaseReset(this, &asset->base);
    Alive = asset->Alive.get();
    SlideSpeed = asset->SlideSpeed.get();
}

void zSlope::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case kEventReset: Reset(); return;
    // Activation restores the asset's own flag and does not force true: a slope stored with Alive
    // false stays off after this event.
    case kEventActivateSlope: Alive = asset && asset->Alive.get(); return;
    case kEventDeactivateSlope: Alive = false; return;
    case kEventSetSlideSpeed:
    {
        float speed = 0.0f;
        // When parameter 0 gives no number, the present speed is kept.
        if (zEntEventParam(params, 0, speed))
            SlideSpeed = speed;
        return;
    }
    case kEventReload:
    {
        // The link array lies inside the asset, so it has to be pointed at the newly found one, or
        // at null. Setup comes last because it reads uids and values through the new asset
        // pointer.
        asset = static_cast<const Sext::zSlopeAsset*>(FindOwnAsset());
        linkArray = asset ? &const_cast<Sext::zSlopeAsset*>(asset)->EventLinksNew : nullptr;
        if (asset)
            xBaseReset(this, &asset->base);
        Setup();
        return;
    }
    default: zInteractionQV::HandleEvent(from, event, params); return;
    }
}

bool zSlope::inBox(const xVec3& p) const
{
    // Alive plays no part here; the presence check tests it separately.
    return (baseFlags & XBASE_ENABLED) && InteractionTriggersHold(triggers, triggerCount, p);
}

void zSlope::ContextCheckForPresence(zCommonPlayer* by)
{
    // Only the balance-board hero carries a slide surface and cooldown; the hero
    // on foot has the same name but not the fields.
    if (!by || !(baseFlags & XBASE_ENABLED) || !Alive || by->cheatMode || !SlopeCurve ||
        !g_boardPlayerSlide->IsBoardPlayer(by))
        return;
    // The model's position is filled in first, so the trigger test has a point to use even if the
    // controller leaves the variable alone.
    hkVector4 position(0.0f, 0.0f, 0.0f);
    if (const World::xOGModel* model = by->Model())
        position = hkVector4(model->Mat.pos.x, model->Mat.pos.y, model->Mat.pos.z);
    by->characterController.GetPosition(position);
    if (!inBox({position.x(), position.y(), position.z()}))
        return;
    // Runs down only while the player is inside the triggers, and the surface is set on a later
    // check, not the one that ends the cooldown. With 0.02 left and steps of 0.016, two checks
    // bring it to 0.004 and -0.012, and the third sets the surface.
    const float cooldown = g_boardPlayerSlide->SlideCooldown(by);
    if (cooldown > 0.0f)
        g_boardPlayerSlide->SetSlideCooldown(by, cooldown - globals.update_dt);
    else
        g_boardPlayerSlide->SetSlideSurface(by, this);
}

zAnimPackage* zSlope::GetAnimPackage(int32_t name)
{
    switch (name)
    {
    case 2: return tobbinAnimSlide;
    case 0: return odrowAnimSlide;
    case 1: return wimblyAnimSlide;
    case 3: return skawkAnimSlide;
    default: return nullptr;
    }
}

float zSlope::FindClosestPoint(const xVec3& p, xVec3& out) const
{
    return ProjectOnto(SlopeCurve, p, out);
}

float zSlope::FindClosestAIPoint(const xVec3& p, xVec3& out) const
{
    return ProjectOnto(AICurve, p, out);
}

void zSlope::MovePlayerDownSlope(float dt, zCommonPlayer* by, float slowDownRatio)
{
    // Needs the model for the position, the curve for the direction and the frame to receive the
    // step.
    const World::xOGModel* model = by ? by->Model() : nullptr;
    if (!model || !SlopeCurve || !by->frame)
        return;
    xVec3 closest{};
    // An AI-driven player follows the AI curve; without one, the slide curve.
    const float u = by->IsAI() && AICurve ? FindClosestAIPoint(model->Mat.pos, closest)
                                          : FindClosestPoint(model->Mat.pos, closest);
    xVec3 tangent{};
    tangent = SlopeCurve->spline->GetVelocity(u);
    tangent.safe_normalize(g_Z3);

    float acceleration = 0.0f;
    float forwardSpeed = 0.0f;
    // The returned pointer refers to the speed itself, so the easing below carries over to the
    // next step. When it is null, forwardSpeed stays 0 and the player is only pressed down and
    // turned.
    if (float* speed = g_boardPlayerSlide->SlideForwardSpeed(by, acceleration))
    {
        // The max and min stop the change at SlideSpeed instead of swinging around it. With
        // SlideSpeed 10, acceleration 12 and a step of 0.1, a speed of 9.5 would reach 10.7 and is
        // held at 10.
        if (*speed > SlideSpeed)
            *speed = std::max(*speed - acceleration * dt, SlideSpeed);
        else
            *speed = std::min(*speed + acceleration * dt, SlideSpeed);
        forwardSpeed = *speed;
    }

    xVec3 v = tangent;
    if (by->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT)
    {
        // The cross product with the floor normal lies in the floor's plane, so the step follows
        // the ground the player stands on. A zero product or a floor that is too steep falls back
        // to the curve's tangent.
        const xVec3& normal = by->GetFloorNormal();
        v = xVec3::cross(normal, model->Mat.left);
        const float length = v.NormalizeSafe();
        if (length == 0.0f || normal.y < kFlatEnoughY)
            v = tangent;
    }
    by->frame->dpos += v * (dt * forwardSpeed * slowDownRatio);
    by->frame->dpos.y -= kSlopeFallSpeed * dt;
    by->frame->mode |= XENT_FRAME_DPOS;

    // Height is dropped so the player turns only about the vertical. A vertical tangent leaves
    // nothing to normalize, which is why a fallback direction is passed.
    xVec3 facing{tangent.x, 0.0f, tangent.z};
    facing.safe_normalize(g_Z3);
    xEntTurnToFace(by, &facing, kSlopeTurnSpeed, dt);
}
