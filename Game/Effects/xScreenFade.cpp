// Screen fades.
#include "Game/Effects/xScreenFade.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Schema/Sext/Effects.h"

namespace {

// Runs each fade as a state machine: down to the full colour, a wait, then up to nothing. The
// start event sets it going, update_all advances time and colour, and render_all draws a box in
// the current colour over the user-interface view. Fades announce the end of the down and up
// phases as events of their own. All of them share one immediate model, which SceneInit must have
// found before anything can be drawn, and one count of running fades.
constexpr uint32_t kEventStartFade = Util::EventId("Start Fade");
constexpr uint32_t kEventFadeDownDone = Util::EventId("Fade Down Done");
constexpr uint32_t kEventFadeUpDone = Util::EventId("Fade Up Done");
// Pins the hashed names to fixed ids, so a change to either stops the build.
static_assert(kEventStartFade == 0x8BA8870E && kEventFadeDownDone == 0xE3F74304 && kEventFadeUpDone == 0xBDA54EFD);

// A negative fade-down or wait time in a record stands for this (seconds).
constexpr float kDefaultTime = 2.0f;
// The box that covers the user-interface view, and its depth.
constexpr float kBoxExtent = 1000.0f;
constexpr float kBoxDepth = 2000.0f;

Util::RTTID_CreateRegistration s_fadeCreate("ScreenFade", &xBaseCreateEntry<Sext::ScreenFade, &xScreenFade::Create>);

// Fades counted as running (never below 0).
int s_fadesInProgress = 0;
// The immediate model the fades draw with.
World::ImmediatePrototypeEntity* s_fadeEntity = nullptr;

// Returns 0 when the receiver is not a screen fade.
int FadeEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny*)
{
    xScreenFade* fade = xBaseCast<xScreenFade>(to);
    return fade ? fade->HandleEvent(from, event) : 0;
}

// `to` scaled by `share` of the way from nothing, channel by channel, fractions dropped.
xColor Scaled(xColor to, float share)
{
    // A channel of 255 at share 0.5 gives 127. The share must lie between 0 and 1 for the result
    // to fit a byte.
    auto channel = [share](uint8_t c) { return static_cast<uint8_t>(static_cast<float>(c) * share); };
    return {channel(to.r), channel(to.g), channel(to.b), channel(to.a)};
}

} // namespace

World::Entity* xScreenFade::Create(World::EntityHandleBase* handle, Sext::ScreenFade* asset)
{
    xScreenFade* fade = xBaseNew<xScreenFade>(handle);
    if (fade)
        fade->load(asset);
    return fade;
}

void xScreenFade::load(Sext::ScreenFade* record)
{
    asset = record;
    xBaseInit(this, &record->base);
    baseType = kType;
    eventFunc = FadeEventCB;
    linkArray = &record->EventLinksNew;
    state = eScreenFadeStateOff;
    owner = nullptr;
    // The default is written into the record itself, so every later read of the asset sees it. A
    // negative fade-up time is left alone, since update takes it as an endless hold.
    if (record->Fade_down_time.get() < 0.0f)
        record->Fade_down_time = kDefaultTime;
    if (record->Wait_time.get() < 0.0f)
        record->Wait_time = kDefaultTime;
}

void xScreenFade::StartFade()
{
    if (UIMgr::returningToTitle)
        return;
    time_passed = 0.0f;
    // The first phase with a time above 0 is where the fade begins; a skipped fade-down sends no
    // done event. If no phase has one, the function returns with the state and the count as they
    // were.
    if (asset->Fade_down_time.get() > 0.0f)
    {
        current_color = {};
        state = eScreenFadeStateFadeDown;
    }
    else if (asset->Wait_time.get() > 0.0f)
    {
        current_color = xColor::FromRGBA(asset->color.get());
        state = eScreenFadeStateWait;
    }
    else if (asset->Fade_up_time.get() > 0.0f)
    {
        // Only a fade-up: it starts at the full colour, so that it ends by itself.
        current_color = xColor::FromRGBA(asset->color.get());
        state = eScreenFadeStateFadeUp;
    }
    else
        return;
    // Balanced by the decrement at the end of the fade-up.
    ++s_fadesInProgress;
}

void xScreenFade::update(float dt)
{
    if (state == eScreenFadeStateOff)
        return;
    time_passed += dt;
    const xColor color = xColor::FromRGBA(asset->color.get());
    switch (state)
    {
    case eScreenFadeStateFadeDown:
    {
        const float down = asset->Fade_down_time.get();
        if (time_passed >= down)
        {
            // Entered even with a wait time of 0; the next update then leaves it at once. Time
            // beyond the end of a phase is dropped, not carried into the next.
            state = eScreenFadeStateWait;
            time_passed = 0.0f;
            current_color = color;
            zEntEvent(this, 0, this, kEventFadeDownDone, nullptr, FE_YES);
        }
        else
            current_color = Scaled(color, time_passed / down);
        break;
    }
    case eScreenFadeStateWait:
        if (time_passed >= asset->Wait_time.get())
        {
            state = eScreenFadeStateFadeUp;
            time_passed = 0.0f;
        }
        break;
    case eScreenFadeStateFadeUp:
    {
        // With 2 seconds and 0.5 passed, the share is 1 - 0.25 = 0.75 of the colour.
        const float up = asset->Fade_up_time.get();
        if (up < 0.0f)
            time_passed = 0.0f; // held until a reset
        else if (time_passed >= up)
        {
            // The state is off before the event goes out, because HandleEvent accepts a start only
            // in that state.
            state = eScreenFadeStateOff;
            current_color = {};
            zEntEvent(this, 0, this, kEventFadeUpDone, nullptr, FE_YES);
            // A reset of any fade zeroes the shared count, so a fade still running can end with
            // the count already at 0.
            if (s_fadesInProgress > 0)
                --s_fadesInProgress;
        }
        else
            current_color = Scaled(color, 1.0f - time_passed / up);
        break;
    }
    case eScreenFadeStateOff: break;
    }
}

void xScreenFade::render()
{
    if (state == eScreenFadeStateOff)
        return;
    // During a pause the fade is hidden unless its own flag allows it or a cinematic is running.
    if (zGameIsPaused() && !enableRenderingOnPause && !globals.runningCinematic)
        return;
    if (zGameModeGet() == eGameMode_Title)
        return;
    DrawBox(-kBoxExtent, -kBoxExtent, kBoxExtent, kBoxExtent, current_color);
}

void xScreenFade::reset()
{
    state = eScreenFadeStateOff;
    owner = nullptr;
    // Clears the count for all fades, not just this one.
    s_fadesInProgress = 0;
    // Input is handed back only if it was this flag that marked it as disabled.
    if (UIMgr::uiDisabledWhenPadMissing)
    {
        zUIInputSwitches::bAllowInput = true;
        UIMgr::uiDisabledWhenPadMissing = false;
    }
}

int xScreenFade::HandleEvent(xBase* from, uint32_t event)
{
    switch (event)
    {
    case kEventStartFade:
        // A start during a running fade is ignored, and the first owner stays.
        if (state == eScreenFadeStateOff)
        {
            owner = from;
            StartFade();
        }
        break;
    case eEventReset:
    case eEventSceneEnd: reset(); break;
    case eEventDebugReset:
    {
        World::EntityManager* manager = World::GetEntityManager();
        // Looks the record up again by id and keeps the present one when none is found.
        if (auto* record = manager ? static_cast<Sext::ScreenFade*>(manager->FindAssetOfType(id, kType)) : nullptr)
            asset = record;
        reset();
        // The links live inside the record, so the pointer must follow a change of asset.
        linkArray = &asset->EventLinksNew;
        break;
    }
    default: break;
    }
    // Events without a case of their own also return 1.
    return 1;
}

void xScreenFade::DumpState(System::JsonWriter& json) const
{
    json.Key("fadeState");
    json.Int(state);
    json.Key("color");
    json.Hex(current_color.RGBA());
    json.Key("owner");
    json.Hex(owner ? owner->id : 0);
}

void xScreenFade::SceneInit()
{
    World::EntityManager* manager = World::GetEntityManager();
    const uint64_t uid = xUIDMgrFindUID(xStrHash("ScreenFade_Imm2sModelRef"));
    World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    // A missing model, or an entity of another type, leaves null; DrawBox then draws nothing and
    // returns false.
    s_fadeEntity = handle ? dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity) : nullptr;
}

void xScreenFade::update_all(zScene* scene, float dt)
{
    if (scene)
        scene->ForEach<xScreenFade>(kType, [dt](xScreenFade* fade) { fade->update(dt); });
}

void xScreenFade::render_all(zScene* scene)
{
    if (scene)
        scene->ForEach<xScreenFade>(kType, [](xScreenFade* fade) { fade->render(); });
}

// Returns true only once the box has been added to the primary scene.
bool xScreenFade::DrawBox(float x0, float y0, float x1, float y1, xColor colour)
{
    if (!s_fadeEntity || !World::WorldPrivate::primaryScene)
        return false;
    Graphics::Renderable3DTransform* xform = nullptr;
    World::ImmediateContext<Sext::ImmediateVertex> ctx(s_fadeEntity, 0, 4, 2, 6, false, nullptr, &xform,
                                                       Graphics::PRIMTYPE_TRIANGLELIST);
    if (ctx.state == World::STATE_ERROR)
        return false;
    const uint32_t rgba = colour.RGBA();
    ctx.verts[0].Assign(x0, y0, kBoxDepth, rgba, 0, 0);
    ctx.verts[1].Assign(x1, y0, kBoxDepth, rgba, 1, 0);
    ctx.verts[2].Assign(x0, y1, kBoxDepth, rgba, 0, 1);
    ctx.verts[3].Assign(x1, y1, kBoxDepth, rgba, 1, 1);
    // Two triangles that share the edge between corners 1 and 2.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
        ctx.indices[i] = indices[i];
    Graphics::Renderable3D* renderable = ctx.Commit();
    if (!renderable)
        return false;
    if (xform)
    {
        // The corners are already given in the view's coordinates, so the transform must not move
        // them.
        xform->worldMat = Math::_matIdentity;
        renderable->SetTransform(xform, true);
    }
    // Limits the box to the user-interface view; otherwise it could appear as geometry in the 3D
    // viewports.
    renderable->SetViewportVisibleMask(Graphics::Viewport::VISIBILITY_MASK_UI);
    ctx.AddToScene(World::WorldPrivate::primaryScene, renderable);
    return true;
}

bool xScreenFade_FadeInProgress()
{
    return s_fadesInProgress > 0;
}

int xScreenFade_InProgressCount()
{
    return s_fadesInProgress;
}
