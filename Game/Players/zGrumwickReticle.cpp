// The villain's pointer reticle and its events.
#include "Game/Players/zGrumwickReticle.h"

#include "Core/x/xGameServices.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Services/zPointerNeighbours.h"

namespace {

// Connects a scene object to a Flash movie. The factory builds the reticle and Init installs this
// callback, which hands each event to HandleEvent. The setup event finds the widget and its movie,
// and later events become ActionScript calls on that movie. The shown, eye and rim members hold
// the last requested state, so a repeated request sends nothing.
int ReticleEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // The unchecked cast holds because Init installs this callback on a zGrumwickReticle.
    static_cast<zGrumwickReticle*>(to)->HandleEvent(from, event, params);
    return 1;
}

World::Entity* CreateReticle(World::EntityHandleBase* handle, Sext::GrumwickReticle* asset)
{
    zGrumwickReticle* reticle = xBaseNew<zGrumwickReticle>(handle);
    if (reticle)
        reticle->Init(asset);
    return reticle;
}

Util::RTTID_CreateRegistration s_reticleCreate("GrumwickReticle",
                                               &xBaseCreateEntry<Sext::GrumwickReticle, &CreateReticle>);

} // namespace

void zGrumwickReticle::Init(Sext::GrumwickReticle* reticleAsset)
{
    xBaseInit(this, &reticleAsset->base);
    asset = reticleAsset;
    eventFunc = ReticleEventCB;
}

void zGrumwickReticle::Setup()
{
    const uint64_t uid = asset ? asset->scaleformReticle.Get() : 0;
    widget = uid ? zSceneFindEntity(uid) : nullptr;
    // With no movie the reticle still takes events, and Call then does nothing.
    reticlePlayer = widget ? g_pointerFlashWidgets->MovieOf(widget) : nullptr;
    if (reticlePlayer)
        reticlePlayer->Play();
    reticleShown = false;
    eyeState = ezGrumwickReticleEyeStates_Neutral;
    rimGrabbable = false;
}

void zGrumwickReticle::Reset()
{
    // Written directly rather than through SetEye and SetRim, so the movie gets one Init call and
    // no separate neutral calls.
    eyeState = ezGrumwickReticleEyeStates_Neutral;
    rimGrabbable = false;
    Call("Init");
}

void zGrumwickReticle::Call(const char* function)
{
    if (reticlePlayer)
        reticlePlayer->InvokeASFunc(function, 0, nullptr);
}

void zGrumwickReticle::Show()
{
    const zGrumwickPlayer* villain = zGrumwickPlayer::GetInstance();
    // A refused show leaves reticleShown false, so a later show event tries again, for instance
    // once the movie has loaded.
    if (!reticlePlayer || !g_pointerFlashWidgets->Loaded(reticlePlayer) || !villain ||
        villain->shakeHelper.hideReticle || reticleShown)
        return;
    Call("Show");
    reticleShown = true;
}

void zGrumwickReticle::Hide()
{
    // reticleShown is set only after Show has passed its checks, so a hide without a show never
    // reaches the movie.
    if (!reticleShown)
        return;
    Call("Hide");
    reticleShown = false;
}

void zGrumwickReticle::SetEye(zGrumwickReticleEyeStates state, const char* function)
{
    // A second hurtable event finds eyeState already 1 and returns; a neutral event after it
    // stores 0 and calls the movie.
    if (eyeState == state)
        return;
    eyeState = state;
    Call(function);
}

void zGrumwickReticle::SetRim(bool grabbable, const char* function)
{
    if (rimGrabbable == grabbable)
        return;
    rimGrabbable = grabbable;
    Call(function);
}

void zGrumwickReticle::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case kEventSetup:
        Setup();
        break;
    case kEventSceneReset:
        Reset();
        break;
    case kEventShowReticle:
        Show();
        break;
    case kEventHideReticle:
    case kEventHide:
        Hide();
        break;
    case kEventSetReticleEyeHurtable:
        SetReticleEyeHurtable();
        break;
    case kEventSetReticleEyeStunnable:
        SetReticleEyeStunnable();
        break;
    case kEventSetReticleEyeNeutral:
        SetReticleEyeNeutral();
        break;
    case kEventSetReticleRimGrabbable:
        SetReticleRimGrabbable();
        break;
    case kEventSetReticleRimNeutral:
        SetReticleRimNeutral();
        break;
    case kEventVisible:
    case kEventInvisible:
        // Passed on to the widget as they came.
        if (widget)
            zEntEvent(this, 0, widget, event, params, FE_NO);
        break;
    default:
        break;
    }
}
