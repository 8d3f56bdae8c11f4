// The shooting player: its set-up from the marker images, reset, its frame
// on the villain's body, its emitter bones, its one action and the
// transitions that follow its currentState.
#include "Game/Players/zShootingPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Game/Players/zTarget.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/UI/zUIImage.h"

#include <new>

// Drives a pointer-steered helper body that appears for a human and hovers near the hero.
// DefaultUpdate reads the fire flag of the playing animation state, runs the shake helper, updates
// owner and fading, derives currentState and finally moves the body. The action's transitions test
// currentState, so animation follows logic, while the flags of the state reached decide in turn
// whether the helper may fire. AfterAnimMatrices aims the emitter bones along emitterLookAtDir.
// All of this needs Init to have got past StartPointer, which pointerReady records.
bool zShootingHoversHigh(int32_t gooState)
{
    return gooState == eGoo_AbsorbingGoo || gooState == eGoo_FilledWithGoo || gooState == eGoo_DrainingGoo;
}

namespace {

constexpr float kShootingBlend = 1.0f / 15.0f; // seconds

// The state is a template argument, so each instantiation is an ordinary function that fits the
// check column of the transition table. It yields 0 when no action or player is found.
template <shootingState S>
uint32_t ShootingStateCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    zPlayerIdleShooting* idle = zCommonPlayerAction::EnteredAction<zPlayerIdleShooting>(tran);
    return idle && idle->Shooter() && idle->Shooter()->currentState == S;
}

} // namespace

zShootingPlayer* zPlayerIdleShooting::Shooter() const
{
    // The cast is unchecked, so this action may only be added to a zShootingPlayer, as InitActions
    // does.
    return static_cast<zShootingPlayer*>(player);
}

void zPlayerIdleShooting::AddStates(xAnimTable* table)
{
    // Each state marked AnimState_EndTransition has a default row without a check in
    // AddInternalTransitions to lead it on: Exit01 to Hidden01, Enter01 and the Attack states to
    // Idle01. AttackStun01 and AttackShoot01 lack the fire flag, so the helper is told it may not
    // fire while they play.
    const struct
    {
        const char* name;
        uint32_t end;
        uint32_t userFlags;
    } states[] = {
        {"Hidden01", AnimState_EndLoop, 0},
        {"Idle01", AnimState_EndLoop, zShootingPlayer::kFireFlag},
        {"Enter01", AnimState_EndTransition, 0},
        {"Exit01", AnimState_EndTransition, 0},
        {"Talk01", AnimState_EndLoop, 0},
        {"AttackShake01", AnimState_EndLoop, zShootingPlayer::kFireFlag},
        {"AttackShakeMiss01", AnimState_EndTransition, zShootingPlayer::kFireFlag},
        {"AttackStun01", AnimState_EndTransition, 0},
        {"AttackShoot01", AnimState_EndTransition, 0},
        {"AttackEmpty01", AnimState_EndTransition, zShootingPlayer::kFireFlag},
    };
    for (const auto& s : states)
        AddState(table, s.name, s.end, s.userFlags);
}

void zPlayerIdleShooting::AddInternalTransitions(xAnimTable* table)
{
    constexpr uint32_t kDefault = AnimTran_Default;
    // Rows into Idle01 carry 999 and the others 1000, so a return to idle never ties in priority
    // with a row that starts something else.
    const struct
    {
        const char* from;
        const char* to;
        Conditional check;
        uint16_t priority;
        // The two flags select how a row is registered: plain with no flags, asDefault with
        // AnimTran_Default. A row with both is added twice, so Exit01 to Enter01 gives two
        // transitions and Hidden01 to Enter01 one.
        bool plain, asDefault;
    } rows[] = {
        {"Hidden01", "Enter01", ShootingStateCheck<SHOOTING_Enter>, 1000, true, false},
        {"Exit01", "Enter01", ShootingStateCheck<SHOOTING_Enter>, 1000, true, true},
        {"*", "Exit01", ShootingStateCheck<SHOOTING_Exit>, 1000, true, true},
        {"Exit01", "Hidden01", nullptr, 1000, false, true},
        {"Enter01", "Idle01", nullptr, 999, false, true},
        {"Attack*", "Idle01", nullptr, 999, false, true},
        {"*", "Talk01", ShootingStateCheck<SHOOTING_Talk>, 1000, false, true},
        {"Talk01", "Idle01", ShootingStateCheck<SHOOTING_Idle>, 999, true, false},
        {"AttackShake01", "Idle01", ShootingStateCheck<SHOOTING_Idle>, 999, true, false},
        {"*", "AttackShake01", ShootingStateCheck<SHOOTING_Shake>, 1000, true, true},
        {"*", "AttackShakeMiss01", ShootingStateCheck<SHOOTING_ShakeMiss>, 1000, true, true},
        {"*", "AttackStun01", ShootingStateCheck<SHOOTING_ZapStun>, 1000, true, true},
        {"*", "AttackShoot01", ShootingStateCheck<SHOOTING_ZapHurt>, 1000, true, true},
        {"*", "AttackEmpty01", ShootingStateCheck<SHOOTING_ZapMiss>, 1000, true, true},
    };
    for (const auto& r : rows)
    {
        if (r.plain)
            AddInternal(table, r.from, r.to, r.check, nullptr, r.priority, kShootingBlend, 0);
        if (r.asDefault)
            AddInternal(table, r.from, r.to, r.check, nullptr, r.priority, kShootingBlend, kDefault);
    }
}

void zPlayerIdleShooting::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                             Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                             uint32_t userFlags, SpecialActions)
{
    // Entry from outside must pass the currentState check in addition to the caller's own
    // conditional.
    AddActionTransition(table, fromName, "Idle01", ShootingStateCheck<SHOOTING_Idle>, conditional, callback, priority,
                        blendTime, flags, userFlags);
}

void zPlayerIdleShooting::Reset()
{
    if (xAnimSingle* layer = FirstLayer())
    {
        // Hidden01 matches the SHOOTING_Hidden that ClearBody sets; from there the Enter01 row
        // waits for SHOOTING_Enter.
        if (xAnimState* state = xAnimTableGetState(layer->Play->Table, "Hidden01"))
            xAnimPlaySetState(layer, state, 0.0f);
    }
    manager->SetCurrentAction(this);
}

zShootingPlayer::~zShootingPlayer()
{
    // Init made the probe and gave the helper only a copy of the pointer, so this player gives it
    // back.
    zGrumwickFreeProbe(phantomShooting);
    delete target;
    target = nullptr;
}

uint32_t zShootingPlayer::GetBehaviorSetRefHash()
{
    return xStrHash("Shooting_set_ref");
}

bool zShootingPlayer::StartPointer(zUIImage* green, zUIImage* red, zUIImage* viewImage)
{
    // Returns before any member changes, pointerReady included, which is why Init clears that flag
    // itself.
    if (!green || !red || !viewImage)
        return false;
    markerGreen = green;
    markerRed = red;
    markerIRWarning = markerIRError = markerHealth = green;
    view = viewImage;
    delete target;
    target = new (std::nothrow)
        zTarget(0, playerInput, markerGreen, markerRed, markerIRWarning, markerIRError, markerHealth, view);
    // The allocation does not throw; when memory is short the target is null, and Init stops just
    // as it does for a missing image.
    pointerReady = target != nullptr;
    return pointerReady;
}

void zShootingPlayer::SetShown(bool shown)
{
    if (shown)
        xEntShow(this);
    else
        xEntHide(this);
}

// Shared by Init and Reset. It returns the body's state to its start but leaves the target, arcs,
// probe and pointerReady alone, so a reset player can go on without a new Init.
void zShootingPlayer::ClearBody()
{
    owner.Reset();
    appearance = zGrumwickAppearance{};
    hover = zGrumwickHover{};
    emitterPos = {};
    lookAtPos = {};
    // Unlike the positions this is a direction, so it starts at unit length; AfterAnimMatrices may
    // read it before the first update has run.
    emitterLookAtDir = {1.0f, 0.0f, 0.0f};
    currentState = SHOOTING_Hidden;
    SetShown(false);
}

void zShootingPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    eName = PLAYER_SHOOTING;
    zCommonPlayer::Init(asset);
    InitCombat(nullptr, 0);
    zPlayerFlags |= 0x08000000;
    // A repeated Init that finds an image missing would otherwise keep the earlier true and let
    // DefaultUpdate run.
    pointerReady = false;
    ClearBody();
    // Without every image the pointer is not set up: no target, nothing after it.
    if (!StartPointer(zUIImage::Find("TargetMarkerGreen_UIDRef"), zUIImage::Find("TargetMarkerRed_UIDRef"),
                      zUIImage::Find("TargetView_UIDRef")))
        return;
    shakeHelper.Init(this);
    stunElectricArc = zGrumwickFindNamed("ShootingStunArc_ref");
    damageElectricArc = zGrumwickFindNamed("ShootingDamageArc_ref");
    shakeElectricArc = zGrumwickFindNamed("ShootingShakeArc_ref");
    // Assigned after shakeHelper.Init, so that call cannot overwrite them. The player keeps its
    // own pointers to the same arcs for the body frame.
    shakeHelper.stunElectricArc = stunElectricArc;
    shakeHelper.damageElectricArc = damageElectricArc;
    shakeHelper.shakeElectricArc = shakeElectricArc;
    InstallAnimCallbacks();
    // A repeated Init keeps the probe it already has; making another would lose the only pointer
    // to the first.
    if (!phantomShooting)
        phantomShooting = zGrumwickMakeProbe(this);
    shakeHelper.ownPhantom = phantomShooting;
}

void zShootingPlayer::Reset()
{
    zCommonPlayer::Reset();
    if (pointerReady)
        shakeHelper.Reset(this);
    ClearBody();
}

void zShootingPlayer::InitActions()
{
    actionManager.Init(1);
    actionManager.Add(this, &idle);
}

void zShootingPlayer::DefaultUpdate(float dt)
{
    World::xOGModel* model = Model();
    zPlayer* hero = zGrumwickFirstNamed(PLAYER_TUMBELZUNT);
    // Nothing past the markers was set up, or there is no hero to hover at:
    // it touches none of its parts and stays hidden.
    if (!pointerReady || !model || !hero || !hero->Model())
    {
        // Replaced whole, so that when the model and hero are there again the fade begins from its
        // initial state and not from halfway.
        appearance = zGrumwickAppearance{};
        currentState = SHOOTING_Hidden;
        SetShown(false);
        return;
    }
    zPlayerInput* input = playerInput;

    // The fire gate.
    bool blending = false;
    const uint32_t userFlags = zGrumwickFirstLayerFlags(model, blending);
    // The flag alone lets lookAtPos follow the aim further down, while firing also requires that
    // no blend is running.
    const bool fireReady = (userFlags & kFireFlag) != 0;

    // The pointer's work.
    const shootingState helperState = shakeHelper.Update(this, hero, dt, &emitterPos, fireReady && !blending);

    // Owner changes show or hide the HUD.
    const bool isAI = !input || input->IsAI();
    // A player without input counts as an AI: it reports port 0 here and asks not to be shown in
    // the fade below.
    const zGrumwickOwnerChange change = owner.Update(isAI, input ? input->GetPlayerInputPort() : 0);
    if (change.changed)
        zEntEventAllOfType(change.showHud ? kEventShowGrumwickHud : kEventHideGrumwickHud, kQXHudSettingsType);

    // Fading: shown or hidden as `appear` changes.
    const bool wasShown = appearance.visible;
    const bool justAppeared = appearance.Update(!isAI, dt);
    // The entity is shown or hidden only in the frame where visibility flips, not throughout the
    // fade.
    if (appearance.visible != wasShown)
        SetShown(appearance.visible);
    // The helper's work comes before fading: if it reports SHOOTING_Shake while the body is
    // disappearing, currentState is SHOOTING_Shake, and SHOOTING_Exit has to wait until the helper
    // is idle again.
    if (helperState != SHOOTING_Idle)
        currentState = helperState;
    else if (appearance.disappearing)
        currentState = SHOOTING_Exit;
    else if (appearance.appearing)
        currentState = SHOOTING_Enter;
    else
        currentState = appearance.visible ? SHOOTING_Idle : SHOOTING_Hidden;

    // It looks where it aims, only while it may fire.
    if (fireReady)
        lookAtPos = shakeHelper.targettedPosition;

    zGrumwickBodyFrame body;
    body.model = model;
    body.heroModel = hero->Model();
    body.heroPos = zGrumwickHeroPosition(hero);
    body.heroHigh = zShootingHoversHigh(g_heroCombat->GooState(hero));
    body.justAppeared = justAppeared;
    body.appearBlend = appearance.appearBlend;
    body.scale = appearance.Scale();
    // This can be an older point: in states without the fire flag, such as AttackStun01, lookAtPos
    // keeps the last aim.
    body.lookAtPos = lookAtPos;
    body.arcs[0] = stunElectricArc;
    body.arcs[1] = damageElectricArc;
    body.arcs[2] = shakeElectricArc;
    body.probe = phantomShooting;
    // Runs last because it needs the fade, hover height and aim settled above. The helper, called
    // earlier in the frame, therefore worked with emitterPos as it was before this move.
    zGrumwickMoveBody(body, hover, emitterLookAtDir, emitterPos, dt);
}

void zShootingPlayer::AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                                        Math::Vector* scales, Math::Vector* translations, int bones)
{
    // The base goes first, so the emitter aim is applied on top of its changes to the joints.
    zCommonPlayer::AfterAnimMatrices(play, joints, rotations, scales, translations, bones);
    // A rig without the emitter chain (bones 18 to 21) is left as it is.
    if (!joints || bones <= zGrumwickPlayer::kEmitterBone || !Model())
        return;
    zGrumwickAimEmitterBones(Model()->Mat, joints, emitterLookAtDir, false);
}

zPlayer* zShootingPlayerCreate()
{
    return zPlayerNew<zShootingPlayer>();
}
