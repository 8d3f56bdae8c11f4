// The interaction base, its icon variant and the walk to an interaction.
#include "Game/Players/zInteractionQV.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/CurveEntity.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zLedge.h"
#include "Game/Players/zSinkingSurface.h"
#include "Game/Players/zSlope.h"

#include <numbers>

namespace {

// Runs the behaviour that placed interactions share: event dispatch, the start test, reset and the
// walk to the start point. An event enters through the callback that Init stores, is matched to a
// concrete kind and ends in that object's virtual HandleEvent. The walk asks the object where to
// stand and which way to face, then writes one step a call into the player's frame. The icon
// variant keeps two flags that UpdateIcons joins into one. The last functions put set-up and
// time-step callbacks into the scene's kind tables and take them out again.
constexpr uint32_t kEventIconOn = Util::EventId("Interaction Icon On");
constexpr uint32_t kEventIconOff = Util::EventId("Interaction Icon Off");

constexpr float kMoveToSpeed = 24.0f;                        // units a second
constexpr float kMoveToTurnSpeed = 4.0f * std::numbers::pi_v<float>; // radians a second

} // namespace

int zInteractionQVEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (zInteractionQV* interaction = zInteractionQVFromBase(to))
        interaction->HandleEvent(from, event, params);
    return 0;
}

World::CurveEntity* zInteractionFindCurve(uint64_t id)
{
    // A uid of 0 skips the lookup. The spline test at the end lets a caller such as zLedge read
    // curve->spline without a check of its own.
    const World::EntityManager* manager = id ? World::GetEntityManager() : nullptr;
    const World::EntityHandleBase* handle = manager ? manager->FindHandle(id) : nullptr;
    auto* curve = handle ? dynamic_cast<World::CurveEntity*>(handle->entity) : nullptr;
    return curve && curve->spline ? curve : nullptr;
}

zInteractionQV* zInteractionQVFromBase(xBase* object)
{
    // Each concrete kind is tried with its own cast, so an event for a kind not listed here is
    // dropped by the callback above.
    if (auto* grab = xBaseCast<zLedgeGrab>(object))
        return grab;
    if (auto* slope = xBaseCast<zSlope>(object))
        return slope;
    if (auto* surface = xBaseCast<zSinkingSurface>(object))
        return surface;
    return nullptr;
}

bool zInteractionQV::CanStart(zCommonPlayer* by)
{
    // starting keeps a second player out from the call of Starting until Stop or Reset clears it.
    return alive && !starting && by && by != thisPlayerSkipsMe && !by->cheatMode;
}

void zInteractionQV::Init(const Sext::xBaseAsset* asset)
{
    xBaseInit(this, asset);
    eventFunc = zInteractionQVEventCB;
}

void zInteractionQV::Reset()
{
    alive = true;
    starting = false;
    thisPlayerSkipsMe = nullptr;
}

void zInteractionQV::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    // Reset is virtual, so a derived kind's own version runs here.
    case kEventReset: Reset(); return;
    case kEventInteractionEnable: alive = true; return;
    case kEventInteractionDisable: alive = false; return;
    default: return;
    }
}

bool zInteractionQV::MoveToInteraction(zCommonPlayer* by, float dt)
{
    return DefaultMoveToInteraction(by, dt);
}

void zInteractionQV::GetStartPosition(zCommonPlayer*, xVec3& out)
{
    const World::xOGModel* model = ogModel.data;
    out = model ? model->Mat.pos : xVec3{};
}

void zInteractionQV::GetStartDirection(zCommonPlayer*, xVec3& out)
{
    const World::xOGModel* model = ogModel.data;
    out = model ? model->Mat.at : g_Z3;
}

const void* zInteractionQV::FindOwnAsset() const
{
    return zInteractionOwnBlob(this);
}

const void* zInteractionOwnBlob(const World::Entity* object)
{
    // The object's own handle: the id in the record's header may name another
    // blob (of another type) altogether.
    return object && object->handle ? object->handle->BlobData() : nullptr;
}

bool zInteractionQV::DefaultMoveToInteraction(zCommonPlayer* by, float dt)
{
    // At a dt of 1/60 s the step is at most 0.4 units and the turn 12 degrees. A player 1 unit
    // away then walks 0.4, 0.4 and 0.2 and arrives on the third call, if it has turned by then.
    const float maxStep = kMoveToSpeed * dt;
    xVec3 start{}, facing{}, test{};
    GetStartPosition(by, start);
    GetStartDirection(by, facing);
    by->GetInteractionTestPos(GetInteractionType(), test);
    const bool turned = xEntTurnToFace(by, &facing, kMoveToTurnSpeed, dt);

    const xVec3 d = start - test;
    xVec3 unit = d;
    const float length = unit.NormalizeSafe();
    xVec3 step = d;
    bool arrived = true;
    if (length > maxStep)
    {
        step = unit * maxStep;
        arrived = false;
    }
    // The step is only requested here, through dpos and its mode bit; the model's matrix is not
    // touched. True can therefore come back before the last step has been carried out.
    if (xEntFrame* frame = by->frame)
    {
        frame->dpos = step;
        frame->mode |= XENT_FRAME_DPOS;
    }
    return turned && arrived;
}

// --- With icons -----------------------------------------------------------------------

void zInteractionQVWithIcons::Start(zCommonPlayer* by)
{
    player = by;
    iconEnabled = false;
}

void zInteractionQVWithIcons::Stop(zCommonPlayer*)
{
    starting = false;
    // iconEventEnabled is left alone, so an icon that the level switched off during the
    // interaction stays hidden after it.
    iconEnabled = true;
}

void zInteractionQVWithIcons::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    zInteractionQV::HandleEvent(from, event, params);
    if (event == kEventIconOn)
        iconEventEnabled = true;
    else if (event == kEventIconOff)
        iconEventEnabled = false;
}

void zInteractionQVWithIcons::SetupIcons()
{
    iconEnabled = iconEventEnabled = true;
}

void zInteractionQVWithIcons::UpdateIcons(float)
{
    iconShown = iconEnabled && iconEventEnabled;
}

void zInteractionQVWithIcons::ResetIcons()
{
    iconShown = false;
    iconEnabled = iconEventEnabled = true;
}

// --- Scene kinds ----------------------------------------------------------------------

namespace {

// The table rows hold plain function pointers, so each instance of these templates fits a member
// call to that signature. An object of another type is passed over.
template <class T>
void SetupKind(xBase* object, zScene*)
{
    if (auto* typed = xBaseCast<T>(object))
        typed->Setup();
}

template <class T>
void TimeStepKind(xBase* object, xScene*, float dt)
{
    if (auto* typed = xBaseCast<T>(object))
        typed->TimeStep(dt);
}

} // namespace

void zInteractionsInstallSceneKinds()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zLedge::kType))
        kind->setup = SetupKind<zLedge>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zLedgeGrab::kType))
        kind->setup = SetupKind<zLedgeGrab>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSlope::kType))
        kind->setup = SetupKind<zSlope>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zLedgeGrab::kType))
        kind->update = TimeStepKind<zLedgeGrab>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zSlope::kType))
        kind->update = TimeStepKind<zSlope>;
}

void zInteractionsRemoveSceneKinds()
{
    // Clears the same pairs that the install function fills. A kind added there needs its type
    // here as well, or its row keeps the old callback.
    for (uint32_t type : {zLedge::kType, zLedgeGrab::kType, zSlope::kType})
    {
        if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, type))
            kind->setup = nullptr;
    }
    for (uint32_t type : {zLedgeGrab::kType, zSlope::kType})
    {
        if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, type))
            kind->update = nullptr;
    }
}
