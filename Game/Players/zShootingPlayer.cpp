// The shooting player: its set-up from the marker images, reset, its one
// action and the transitions that follow its currentState.
#include "Game/Players/zShootingPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xStrHash.h"
#include "Game/Players/zTarget.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/UI/zUIImage.h"

#include <new>

bool zShootingHoversHigh(int32_t gooState)
{
    return gooState == eGoo_AbsorbingGoo || gooState == eGoo_FilledWithGoo || gooState == eGoo_DrainingGoo;
}

namespace {

constexpr float kShootingBlend = 1.0f / 15.0f; // seconds

template <shootingState S>
uint32_t ShootingStateCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    zPlayerIdleShooting* idle = zCommonPlayerAction::EnteredAction<zPlayerIdleShooting>(tran);
    return idle && idle->Shooter() && idle->Shooter()->currentState == S;
}

} // namespace

zShootingPlayer* zPlayerIdleShooting::Shooter() const
{
    return static_cast<zShootingPlayer*>(player);
}

void zPlayerIdleShooting::AddStates(xAnimTable* table)
{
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
    const struct
    {
        const char* from;
        const char* to;
        Conditional check;
        uint16_t priority;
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
    AddActionTransition(table, fromName, "Idle01", ShootingStateCheck<SHOOTING_Idle>, conditional, callback, priority,
                        blendTime, flags, userFlags);
}

void zPlayerIdleShooting::Reset()
{
    if (xAnimSingle* layer = FirstLayer())
    {
        if (xAnimState* state = xAnimTableGetState(layer->Play->Table, "Hidden01"))
            xAnimPlaySetState(layer, state, 0.0f);
    }
    manager->SetCurrentAction(this);
}

zShootingPlayer::~zShootingPlayer()
{
    delete target;
    target = nullptr;
}

uint32_t zShootingPlayer::GetBehaviorSetRefHash()
{
    return xStrHash("Shooting_set_ref");
}

bool zShootingPlayer::StartPointer(zUIImage* green, zUIImage* red, zUIImage* viewImage)
{
    if (!green || !red || !viewImage)
        return false;
    markerGreen = green;
    markerRed = red;
    markerIRWarning = markerIRError = markerHealth = green;
    view = viewImage;
    delete target;
    target = new (std::nothrow)
        zTarget(0, playerInput, markerGreen, markerRed, markerIRWarning, markerIRError, markerHealth, view);
    pointerReady = target != nullptr;
    return pointerReady;
}

void zShootingPlayer::ClearBody()
{
    owner.Reset();
    appearance = zGrumwickAppearance{};
    hover = zGrumwickHover{};
    emitterPos = {};
    lookAtPos = {};
    emitterLookAtDir = {1.0f, 0.0f, 0.0f};
    currentState = SHOOTING_Hidden;
    xEntHide(this);
}

void zShootingPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    eName = PLAYER_SHOOTING;
    zCommonPlayer::Init(asset);
    InitCombat(nullptr, 0);
    zPlayerFlags |= 0x08000000;
    pointerReady = false;
    ClearBody();
    // Without every image the pointer is not set up: no target, nothing after it.
    StartPointer(zUIImage::Find("TargetMarkerGreen_UIDRef"), zUIImage::Find("TargetMarkerRed_UIDRef"),
                 zUIImage::Find("TargetView_UIDRef"));
}

void zShootingPlayer::Reset()
{
    zCommonPlayer::Reset();
    ClearBody();
}

void zShootingPlayer::InitActions()
{
    actionManager.Init(1);
    actionManager.Add(this, &idle);
}

void zShootingPlayer::DefaultUpdate(float)
{
    // Nothing past the markers was set up: it touches none of it and stays
    // hidden.
    appearance.visible = false;
    currentState = SHOOTING_Hidden;
    xEntHide(this);
}

zPlayer* zShootingPlayerCreate()
{
    return zPlayerNew<zShootingPlayer>();
}
