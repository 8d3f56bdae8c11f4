// The hub's bodiless pointer player.
#include "Game/Players/zQXHubPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xStrHash.h"
#include "Game/Players/zTarget.h"
#include "Game/UI/zUIImage.h"

#include <new>

// Runs a player that is never visible and acts only through pointer markers. Init looks up three
// images and passes them to StartPointer, which builds the target, tunes the shake helper and sets
// helperReady. Reset and DefaultUpdate use the helper only behind that flag and then hide the
// entity again. The single action has one looping state, so the animation has nothing to choose.
void zPlayerIdleHub::AddStates(xAnimTable* table)
{
    AddState(table, "Idle01", AnimState_EndLoop, 0x2000000);
}

void zPlayerIdleHub::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                        Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                        uint32_t userFlags, SpecialActions)
{
    // No check of its own is passed here, so entry to Idle01 rests on the caller's conditional and
    // callback alone.
    AddActionTransition(table, fromName, "Idle01", nullptr, conditional, callback, priority, blendTime, flags, userFlags);
}

void zPlayerIdleHub::Reset()
{
    if (xAnimSingle* layer = FirstLayer())
    {
        if (xAnimState* state = xAnimTableGetState(layer->Play->Table, "Idle01"))
            xAnimPlaySetState(layer, state, 0.0f);
    }
    // The action becomes current even when there is no layer or the table lacks Idle01.
    manager->SetCurrentAction(this);
}

zQXHubPlayer::~zQXHubPlayer()
{
    delete target;
    target = nullptr;
}

uint32_t zQXHubPlayer::GetBehaviorSetRefHash()
{
    return xStrHash("QXHub_set_ref");
}

zQXHubPlayer::MarkerNames zQXHubPlayer::MarkerNamesFor(int playerIndex)
{
    // Index 1, like any value other than 0, gets the pair ending in "0".
    if (playerIndex == 0)
        return {"TargetMarkerGreen_UIDRef", "TargetMarkerRed_UIDRef"};
    return {"TargetMarkerGreen_UIDRef0", "TargetMarkerRed_UIDRef0"};
}

bool zQXHubPlayer::StartPointer(zUIImage* green, zUIImage* red, zUIImage* viewImage)
{
    // Tested before anything is assigned, so a missing image leaves the earlier markers and target
    // as they were.
    if (!green || !red || !viewImage)
        return false;
    markerGreen = green;
    markerRed = red;
    markerIRWarning = markerIRError = markerHealth = green;
    view = viewImage;
    delete target;
    target = new (std::nothrow)
        zTarget(0, playerInput, markerGreen, markerRed, markerIRWarning, markerIRError, markerHealth, view);
    shakeHelper.Init(this);
    // A grab has no time or distance limit and a shake costs nothing.
    shakeHelper.tweakParams.GrabTimeLimit = 1e38f;
    shakeHelper.tweakParams.GrabMaxDistFromPlayer = 1e38f;
    shakeHelper.tweakParams.EnergyShakeDrainRate = 0.0f;
    helperReady = true;
    xEntHide(this);
    return true;
}

void zQXHubPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    zCommonPlayer::Init(asset);
    InitCombat(nullptr, 0);
    zPlayerFlags |= 0x08000000;
    // Cleared before the lookup; otherwise a repeated Init that misses an image would keep the
    // earlier true.
    helperReady = false;
    const MarkerNames names = MarkerNamesFor(playerIndex);
    // Without every image the pointer is not set up: no target, no helper.
    StartPointer(zUIImage::Find(names.green), zUIImage::Find(names.red), zUIImage::Find("TargetView_UIDRef"));
}

void zQXHubPlayer::Reset()
{
    zCommonPlayer::Reset();
    if (helperReady)
        shakeHelper.Reset(this);
    xEntHide(this);
}

void zQXHubPlayer::InitActions()
{
    actionManager.Init(1);
    actionManager.Add(this, &idle);
}

void zQXHubPlayer::DefaultUpdate(float dt)
{
    // The player stands in for the hero too, gives no emitter position and may fire in any frame.
    if (helperReady)
        shakeHelper.Update(this, this, dt, nullptr, true);
    xEntHide(this);
}

zPlayer* zQXHubPlayerCreate()
{
    return zPlayerNew<zQXHubPlayer>();
}
