// Hit buttons: pressing by attacks, release, the spin wheel's winding, the
// hammer-strength meter with its animation table, collision and visibility,
// riding.
#include "Game/WorldObjects/zHitButton.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xUpdateCull.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zScene.h"
#include "Game/WorldObjects/zAnimTableList.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <algorithm>
#include <cmath>

namespace {

using Sext::eHitSource;
using namespace QX_SWButtonNS;

// These ids are compile-time constants, so the two button commands can serve as case labels in
// HandleEvent. The fail event is only sent, by OnHit.
constexpr uint32_t kEventPressButton = Util::EventId("Press Button");
constexpr uint32_t kEventUnpressButton = Util::EventId("Unpress Button");
constexpr uint32_t kEventCarnivalFail = Util::EventId("Carnival Hammer Fail Press");

// The hammer-strength placement: the target ahead of the button, and the
// hero's two reaches.
constexpr float kStrengthTargetAhead = 1.35f;
constexpr float kStrengthReachFar = 1.6f;
constexpr float kStrengthRadius2 = 0.64f;

Util::RTTID_CreateRegistration s_hitButtonCreate("HitButton",
                                                 &xBaseCreateEntry<Sext::zHitButtonAsset, &zHitButton::Create>);

// A target that is not a hit button gets the same answer, 1, that HandleEvent gives for every
// event.
int HitButtonEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* button = xBaseCast<zHitButton>(to);
    return button ? button->HandleEvent(from, event, params) : 1;
}

// --- Animation table (hammer-strength buttons) ---------------------------------------

zHitButton* ButtonOf(void* object)
{
    // The pointer must be the xEffectAttachIntf base that Setup hands to the animation player.
    // Casting the void pointer straight to zHitButton would skip the adjustment between the base
    // and the whole object, hence the two steps.
    return object ? dynamic_cast<zHitButton*>(static_cast<xEffectAttachIntf*>(object)) : nullptr;
}

// The blow's strength is taken once: the check clears it.
template <int Strength>
uint32_t StrengthCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    zHitButton* button = ButtonOf(object);
    if (!button || button->lastHammerStrength != Strength)
        return 0;
    // ButtonIdle is entered again after a weak blow. A strength still set at that point would
    // start the same animation over.
    button->lastHammerStrength = 0;
    return 1;
}

// Lets the meter fall back from ButtonActivated once Unpress or Reset has cleared `pressed`.
// Without a button the check fails and the state holds.
uint32_t anResetCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zHitButton* button = ButtonOf(object);
    return button && !button->pressed;
}

// States come first, then the transitions that name them. Strengths one and two lead back to idle
// without a check, while three leads to ButtonActivated, which is left only through anResetCheck.
void BuildStrengthTable(xAnimTable* table, uint64_t)
{
    using L = zAnimTableList;
    L::State(table, "ButtonIdle", AnimState_EndLoop);
    L::State(table, "ButtonStrengthOne", AnimState_EndTransition);
    L::State(table, "ButtonStrengthTwo", AnimState_EndTransition);
    L::State(table, "ButtonStrengthThree", AnimState_EndTransition);
    L::State(table, "ButtonActivated", AnimState_EndLoop);
    L::Transition(table, "ButtonIdle", "ButtonStrengthOne", StrengthCheck<1>);
    L::Transition(table, "ButtonIdle", "ButtonStrengthTwo", StrengthCheck<2>);
    L::Transition(table, "ButtonIdle", "ButtonStrengthThree", StrengthCheck<3>);
    L::Transition(table, "ButtonStrengthOne", "ButtonIdle", nullptr, AnimTran_Default);
    L::Transition(table, "ButtonStrengthTwo", "ButtonIdle", nullptr, AnimTran_Default);
    L::Transition(table, "ButtonStrengthThree", "ButtonActivated", nullptr, AnimTran_Default);
    L::Transition(table, "ButtonActivated", "ButtonIdle", anResetCheck);
}

zAnimTableList s_buttonTables("ButtonHammerStrength", eAnimSetType_HitButton, BuildStrengthTable);

// The kit's pose of the model's matrix.
hkTransform ButtonPose(const xMat4x3& mat)
{
    hkTransform t;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(mat, t, false);
    return t;
}

} // namespace

// Distance culling would stall work that has to finish in Update: a pressed wheel counts its
// release time there, and an unwinding one must run down to send its unwound event. A wheel that
// is still winding up is culled by distance like the other buttons.
uint32_t zHitButton_UpdateCull_CB(void* ent, void* data)
{
    const auto* button = dynamic_cast<const zHitButton*>(static_cast<xBase*>(ent));
    if (button && button->buttonType == zHitButton::ButtonSpinWheel && (button->pressed || button->isUnwinding))
        return 1;
    return xUpdateCull_DistanceSquaredCB(ent, data);
}

xAnimTable* zHitButton::FindAnimTable(uint64_t setUid)
{
    return s_buttonTables.Find(setUid);
}

void zHitButton::InstallAnimTables()
{
    s_buttonTables.Install();
}

void zHitButton::RemoveAnimTables()
{
    s_buttonTables.Remove();
}

// --- Life ---------------------------------------------------------------------------

World::Entity* zHitButton::Create(World::EntityHandleBase* handle, Sext::zHitButtonAsset* asset)
{
    zHitButton* button = xBaseNew<zHitButton>(handle);
    if (!button)
        return nullptr;
    // The record is kept by pointer, not copied, and is read throughout the button's life, so it
    // must outlive the button or be replaced through DebugReset.
    button->asset = asset;
    xPlacementFinite("HitButton", asset->base.id.Get(), {"rot", asset->rot, "pos", asset->pos, "Scale", &asset->Scale});
    const xVec3 pos{asset->pos.x.get(), asset->pos.y.get(), asset->pos.z.get()};
    button->placed.Place(button, asset->modelInstance, pos, asset->rot.yaw.get(), asset->rot.pitch.get(),
                         asset->rot.roll.get(), World::ModelInstanceArticle::eDontCastShadow);
    xBaseInit(button, &asset->base);
    button->eventFunc = HitButtonEvent;
    button->accumRelMat = g_I3;
    return button;
}

zHitButton::~zHitButton()
{
    zNeoDrivenLinkRemoveChild(this);
    placed.StopPhysics();
}

void zHitButton::Setup()
{
    // The body has to exist before Reset, which poses it and sets its layer; both steps do nothing
    // without a body. Reset also leaves isBSPVisible as it finds it, so that flag is set first.
    placed.StartPhysics(this, asset->modelInstance, eKeyFrameObjLayer);
    isBSPVisible = true;
    Reset();
    if (asset->ButtonType.get() == ButtonHammerStrength)
        s_buttonTables.GiveModelPlayer(ogModel.data, static_cast<xEffectAttachIntf*>(this),
                                     asset->HammerStrength.AnimationSetID.Get());
    // With DefaultOn, Reset's press leaves strength 1 on a meter. Clearing it here keeps the meter
    // from playing a blow nobody struck when the scene starts.
    lastHammerStrength = 0;
    if (globals.updateMgr)
        xUpdateCull_SetCB(globals.updateMgr, this, zHitButton_UpdateCull_CB, zSceneCullData(kUpdateCullDistance2));
}

// Writes the record's pose over the model's, which drops whatever pressing, wheel turns or a
// carrier have added to it.
void zHitButton::LoadModel()
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    xMat3x3Euler(&model->Mat, asset->rot.yaw.get(), asset->rot.pitch.get(), asset->rot.roll.get());
    model->Mat.pos = {asset->pos.x.get(), asset->pos.y.get(), asset->pos.z.get()};
    model->Scale = {asset->Scale.x.get(), asset->Scale.y.get(), asset->Scale.z.get()};
}

bool zHitButton::HasPressedModel() const
{
    return asset->modelInstance2.modelPrototypeID.Get() != 0;
}

void zHitButton::ShowModel(bool pressedModel)
{
    // Without a second model the call changes nothing, and the press shows only in the button's
    // movement or animation. The flag follows a successful swap only, so a failed one is tried
    // again on the next call.
    if (pressedModel == showsPressedModel || !HasPressedModel())
        return;
    if (ogModel.SwapRenderModel(pressedModel ? asset->modelInstance2 : asset->modelInstance))
        showsPressedModel = pressedModel;
}

void zHitButton::Reset()
{
    xBaseReset(this, &asset->base);
    baseFlags |= XBASE_ENABLED;
    linkArray = &asset->EventLinksNew;
    // Must come before the DefaultOn press below: that press moves the model by Distance from the
    // record's place, and loading afterwards would wipe the move out.
    LoadModel();
    timer = 0.0f;
    lockInPressed = false;
    isUnwinding = false;
    buttonType = static_cast<zButtonType>(asset->ButtonType.get());
    // A spin wheel is left out because Press would merely give it spin-up time, not put it in the
    // pressed state.
    if (asset->DefaultOn.get() && buttonType != ButtonSpinWheel)
    {
        // The lock stops Update from counting towards ResetTime, so the button stays down until
        // Unpress or another Reset.
        lockInPressed = true;
        pressed = false;
        Press(eHitSource::eHitSourceGENERAL);
    }
    else
        pressed = false;
    ShowModel(pressed);
    if (buttonType == ButtonSpinWheel)
        SpinWheelReset();
    // The body jumps to the final pose at once. The requests cleared next may stem from the
    // DefaultOn move or from before the reset, and would otherwise move the body again in Update.
    UpdatePhysFromRender();
    requiresPhysicsUpdate = requiresPhysicsFreeze = false;
    SetLayer(eKeyFrameObjLayer);
    collisionOn = isVisible = true;
    UpdateVisibility();
    // Cleared last, so that the DefaultOn move counts as part of the starting pose and not as
    // motion to add to a drive.
    accumRelMat = g_I3;
}

void zHitButton::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    // When no record is found under the id, the old one stays in use.
    if (auto* found = static_cast<Sext::zHitButtonAsset*>(manager ? manager->FindAsset(id) : nullptr))
        asset = found;
    linkArray = &asset->EventLinksNew;
    Reset();
}

// --- Pressing -----------------------------------------------------------------------

void zHitButton::SendSelf(uint32_t event, Sext::EventAny* params, uint32_t bytes)
{
    zEntEvent(this, 0, this, event, params, bytes, FE_YES);
}

// Only a meter looks at the source. The two strong hammer forms set strength 3 and activate it at
// once; anything else sets strength 1 and leaves `pressed` false, which OnHit reads as a failed
// blow. No path here sends HitButtonPressed, so a scripted or DefaultOn press goes without that
// event.
void zHitButton::Press(eHitSource source)
{
    switch (buttonType)
    {
    case ButtonSpinWheel: SpinWheelPress(); break;
    case ButtonHammerStrength:
        if (source == eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK ||
            source == eHitSource::eHitSourceHAMMER_POWERUP_ATTACK)
        {
            lastHammerStrength = 3;
            FullyActivated();
        }
        else
            lastHammerStrength = 1;
        break;
    default:
        MoveAlongAxisBy(asset->Distance.get());
        FullyActivated();
        break;
    }
}

// Reached from Press, and for a wheel from SpinWheelUpdate once it is fully wound.
void zHitButton::FullyActivated()
{
    pressed = true;
    timer = 0.0f;
    if (buttonType == ButtonSpinWheel)
        SendSelf(kEventSpinWheelActivated);
    ShowModel(true);
}

void zHitButton::Unpress()
{
    // The timer and the lock are cleared even when the button is already up. The early return then
    // keeps a second call from moving the model back twice.
    timer = 0.0f;
    lockInPressed = false;
    if (!pressed)
        return;
    pressed = false;
    ShowModel(false);
    // A wheel needs nothing more here: its spinTime is still at full wind, so the next
    // SpinWheelUpdate starts it turning backwards and sends the unwind event.
    if (buttonType != ButtonSpinWheel)
    {
        SendSelf(kEventButtonReleased);
        MoveAlongAxisBy(-asset->Distance.get());
    }
}

void zHitButton::MoveAlongAxisBy(float d)
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    // 0 picks the up row, 1 the left row and any other value the at row.
    const uint8_t axis = asset->LocalAxis.get();
    xVec3 dir = axis == 0 ? model->Mat.up : axis == 1 ? model->Mat.left : model->Mat.at;
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length <= 0.0f)
        return;
    // Dividing by the row's length makes d a distance in world units whatever the model's scale.
    // With d = 0.5 and a row of length 2, the row is multiplied by 0.25 and the step is 0.5 long.
    // A row of zero length was turned away above, as it gives no direction.
    dir = dir * (d / length);
    model->Mat.pos = model->Mat.pos + dir;
    // The same step is recorded for DriveCauseMove, so a carried button keeps its own motion on
    // top of the carrier's.
    accumRelMat.pos = accumRelMat.pos + dir;
    requiresPhysicsUpdate = true;
}

// --- Spin wheel ----------------------------------------------------------------------

void zHitButton::SpinWheelReset()
{
    spinTime = remainingSpinUpTime = angVel = 0.0f;
}

void zHitButton::SpinWheelPress()
{
    if (!pressed)
        remainingSpinUpTime = spinTimePerPress;
}

bool zHitButton::IsWinding() const
{
    return buttonType == ButtonSpinWheel && remainingSpinUpTime > 0.0f;
}

void zHitButton::SpinWheelUpdate(float dt)
{
    if (pressed)
        return;
    // The old speed shows when the direction changes, so that the wind-up and unwind events go out
    // once per change and not every frame.
    const float before = angVel;
    // At 60 updates a second the speed changes by about 127 degrees per second each frame, so the
    // wheel reaches 760 from rest in six.
    const float rate = dt * maxAngSpeed / accelTime;
    if (remainingSpinUpTime > 0.0f)
    {
        remainingSpinUpTime = std::max(remainingSpinUpTime - dt, 0.0f);
        angVel = std::min(angVel + rate, maxAngSpeed);
    }
    else if (spinTime > 0.0f)
        angVel = std::max(angVel - rate, -maxAngSpeed);
    else
        angVel = 0.0f;
    if (angVel > 0.0f)
    {
        if (before <= 0.0f)
            SendSelf(kEventSpinWheelWindUp);
        // The wind is measured in seconds of forward turning, not in degrees, so slow frames count
        // as much as fast ones.
        spinTime += dt;
        const float full = asset->SpinWheel.timeToFullyWind.get();
        if (spinTime > full)
        {
            spinTime = full;
            FullyActivated();
            // Left-over spin-up time would make the wheel wind again right after its release. Zero
            // speed also means no turn is made in this frame.
            remainingSpinUpTime = 0.0f;
            angVel = 0.0f;
        }
    }
    else if (angVel < 0.0f)
    {
        if (before >= 0.0f)
        {
            isUnwinding = true;
            SendSelf(kEventSpinWheelUnwind);
        }
        spinTime -= dt;
        // The small margin ends the unwinding when rounding leaves a tiny rest. With spinTime at
        // zero and no spin-up time, the next update sets the speed to zero.
        if (spinTime < 0.00001f)
        {
            spinTime = 0.0f;
            isUnwinding = false;
            SendSelf(kEventSpinWheelUnwound);
        }
    }
    // At full speed and 60 updates a second this is about 12.7 degrees a frame. The model and the
    // recorded motion take the same turn, so a drive carries it along.
    if (angVel != 0.0f)
    {
        // About its vertical axis by -angVel x dt degrees.
        const float turn = -angVel * dt * (3.14159265f / 180.0f);
        if (World::xOGModel* model = ogModel.data)
            xMat3x3LMulRotY(&model->Mat, &model->Mat, turn);
        xMat3x3LMulRotY(&accumRelMat, &accumRelMat, turn);
        requiresPhysicsUpdate = true;
    }
}

// --- Frame --------------------------------------------------------------------------

void zHitButton::Update(float dt)
{
    if (pressed && !lockInPressed)
    {
        timer += dt;
        const float resetTime = asset->ResetTime.get();
        // A ResetTime of zero or less means the button never releases itself. Unpress runs before
        // the wheel's update below, so a released wheel starts unwinding in the same frame.
        if (resetTime > 0.0f && timer >= resetTime)
            Unpress();
    }
    if (buttonType == ButtonSpinWheel)
        SpinWheelUpdate(dt);
    // A driven move gives the body a velocity and asks for a freeze. The first later update
    // without a new move then sets the body exactly on the model and zeroes its velocities;
    // otherwise it would drift on.
    if (requiresPhysicsUpdate)
    {
        UpdatePhysFromRender(dt);
        requiresPhysicsUpdate = false;
    }
    else if (requiresPhysicsFreeze)
    {
        UpdatePhysFromRender();
        requiresPhysicsFreeze = false;
    }
    World::xOGModel* model = ogModel.data;
    // Advancing the animation here is what lets the table's checks see the strength stored by
    // Press.
    if (buttonType == ButtonHammerStrength && model && model->Anim)
    {
        xModelUpdate(model, dt);
        xModelEval(model);
    }
}

void zHitButton::UpdatePhysFromRender()
{
    const World::xOGModel* model = ogModel.data;
    hkpRigidBody* body = placed.body;
    if (!model || !body)
        return;
    const hkTransform pose = ButtonPose(model->Mat);
    // The velocities are zeroed along with the jump, since a speed left from an earlier drive
    // would carry the body off the model.
    body->setPositionAndRotation(pose.getOrigin(), pose.getRotation());
    body->setLinearVelocity(hkVector4(0, 0, 0));
    body->setAngularVelocity(hkVector4(0, 0, 0));
}

void zHitButton::UpdatePhysFromRender(float dt)
{
    const World::xOGModel* model = ogModel.data;
    // With collision off the body is left behind. SetCollision brings it back to the model when
    // collision is switched.
    if (!collisionOn || !model || !placed.body)
        return;
    const hkTransform pose = ButtonPose(model->Mat);
    xHavok_UpdateRigidBodyMotion(placed.body, pose.getOrigin(), pose.getRotation(), dt);
    requiresPhysicsFreeze = true;
}

// --- Collision and visibility -------------------------------------------------------

void zHitButton::SetLayer(uint32_t layer)
{
    if (placed.body)
        xHavok_SetCollisionFilterInfo(placed.body, layer);
}

void zHitButton::SetCollision(bool on)
{
    // Only a real change moves the body, which catches up on motion skipped while collision was
    // off.
    if (on != collisionOn)
        UpdatePhysFromRender();
    if (on)
    {
        // While the BSP hides the button only the flag is stored; SetBSPVisible applies the layer
        // when it shows again.
        if (isBSPVisible)
            SetLayer(eKeyFrameObjLayer);
        collisionOn = true;
    }
    else
    {
        SetLayer(eNoCollisionLayer);
        collisionOn = false;
    }
}

void zHitButton::SetBSPVisible(bool visible)
{
    isBSPVisible = visible;
    UpdateVisibility();
    UpdatePhysFromRender();
    // Both conditions must hold, so a button whose collision was switched off by an event stays
    // passable when its BSP returns.
    SetLayer(visible && collisionOn ? eKeyFrameObjLayer : eNoCollisionLayer);
}

void zHitButton::UpdateVisibility()
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    // The two flags are kept apart so that a button hidden by an event stays hidden when its BSP
    // is shown again.
    if (isVisible && isBSPVisible)
        model->Show();
    else
        model->Hide();
}

// --- Events -------------------------------------------------------------------------

bool zHitButton::HammerStrengthPlaceCounts(const xMat4x3& buttonMat, const xMat4x3& heroMat)
{
    // Example: button at the origin facing +z, target at z = 1.35. A hero at z = 3.5 facing it
    // reaches z = 2.5 with the short reach, 1.15 off (1.32 squared, too far), and z = 1.9 with the
    // long one, 0.55 off (0.30 squared), so the blow counts.
    const xVec3 target = buttonMat.pos + buttonMat.at * kStrengthTargetAhead;
    const auto near = [&](float reach) {
        const xVec3 p = heroMat.pos + heroMat.at * reach;
        const float dx = p.x - target.x, dz = p.z - target.z;
        return dx * dx + dz * dz < kStrengthRadius2;
    };
    return near(1.0f) || near(kStrengthReachFar);
}

bool zHitButton::Counts(eHitSource source, int& param) const
{
    struct Kind
    {
        uint32_t event;
        zButtonType first, second; // the button types the attack works
        eHitSource plain, buffed, powerup;
    };
    // One row per attack. The puck works a single button type, so it is entered twice to fill both
    // places.
    static constexpr Kind kinds[] = {
        {zCombatEvent_SpinHit, ButtonSpin, ButtonSpinWheel, eHitSource::eHitSourceSPIN_ATTACK,
         eHitSource::eHitSourceSPIN_TUMBELBUFF_ATTACK, eHitSource::eHitSourceSPIN_POWERUP_ATTACK},
        {zCombatEvent_HammerHit, ButtonHammer, ButtonHammerStrength, eHitSource::eHitSourceHAMMER_ATTACK,
         eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK, eHitSource::eHitSourceHAMMER_POWERUP_ATTACK},
        {zCombatEvent_PuckHit, ButtonPuck, ButtonPuck, eHitSource::eHitSourcePUCK_ATTACK,
         eHitSource::eHitSourcePUCK_TUMBELBUFF_ATTACK, eHitSource::eHitSourcePUCK_POWERUP_ATTACK},
    };
    const uint32_t event = zCombatGetEvent(source);
    for (const Kind& kind : kinds)
    {
        if (kind.event != event || (kind.first != buttonType && kind.second != buttonType))
            continue;
        // A buffed spin on a spin button gives 1, and the hit counts only if the record has
        // OnTumbelbuff set. `param` is written even when the record then refuses the form.
        param = source == kind.plain ? 0 : 1;
        return (source == kind.plain && asset->OnBasic.get()) || (source == kind.buffed && asset->OnTumbelbuff.get()) ||
               (source == kind.powerup && asset->OnSidekick.get());
    }
    return false;
}

void zHitButton::OnHit(xBase* from, eHitSource source)
{
    int param = 0;
    if (!Counts(source, param))
        return;
    // Further hits hold a pressed button down by restarting its release time. A pressed wheel is
    // exempt and releases on schedule however long the hero keeps spinning.
    if (buttonType != ButtonSpinWheel || !pressed)
        timer = 0.0f;
    if (pressed)
        return;
    if (buttonType == ButtonHammerStrength)
    {
        const auto* hero = dynamic_cast<World::xOGEntity*>(from);
        const World::xOGModel* heroModel = hero ? hero->ogModel.data : nullptr;
        const World::xOGModel* model = ogModel.data;
        // A blow from the wrong place, or from something without a model, ends here without any
        // event, not even the fail event.
        if (!heroModel || !model || !HammerStrengthPlaceCounts(model->Mat, heroModel->Mat))
            return;
        Press(source);
        // Whether the blow was strong enough is known only after Press, so the meter announces its
        // result afterwards, unlike the other buttons below.
        if (pressed)
        {
            int32_t word = param;
            SendSelf(kEventHitButtonPressed, reinterpret_cast<Sext::EventAny*>(&word), sizeof word);
        }
        else
            SendSelf(kEventCarnivalFail);
        return;
    }
    // The event goes out before Press, while the button still counts as unpressed. A wheel sends
    // none, as it reports its progress through its own spin events.
    if (buttonType != ButtonSpinWheel)
    {
        int32_t word = param;
        SendSelf(kEventHitButtonPressed, reinterpret_cast<Sext::EventAny*>(&word), sizeof word);
    }
    Press(eHitSource::eHitSourceGENERAL);
}

int zHitButton::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case zCombatEvent_Hit:
        if (params && zCombatIsPlayer(from))
            OnHit(from, reinterpret_cast<const Sext::EventActionHit*>(params)->hitSource.get());
        break;
    case kEventPressButton:
        // The release time restarts even if the button is already down. The strong hammer source
        // is chosen because it is one that fully activates a meter; the other types ignore it, and
        // a wheel gets just one press worth of spin-up time.
        timer = 0.0f;
        if (!pressed)
            Press(eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK);
        break;
    case kEventUnpressButton: Unpress(); break;
    case eEventVisible:
    case eEventInvisible:
        isVisible = event == eEventVisible;
        UpdateVisibility();
        break;
    // Unlike Visible and Invisible, which touch the model alone, these two also switch collision.
    case eEventAppear:
    case eEventDisappear:
        isVisible = event == eEventAppear;
        UpdateVisibility();
        SetCollision(isVisible);
        break;
    case eEventCollisionOn: SetCollision(true); break;
    case eEventCollisionOff: SetCollision(false); break;
    case eEventReset: Reset(); break;
    case eEventDebugReset: DebugReset(); break;
    default: zEntDriveEvent(this, from, event, params); break;
    }
    return 1;
}

// --- Riding -------------------------------------------------------------------------

bool zHitButton::DrivePrep(World::xOGEntity*)
{
    // Motion made before the drive is already in the model's pose, so the record of it starts
    // empty.
    accumRelMat = g_I3;
    return true;
}

void zHitButton::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int)
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    // The button's unscaled matrix: the model's rows made unit.
    xMat4x3 unscaled = model->Mat;
    // Only the three rows are normalised; the position comes from the copy above. Without this the
    // button's scale would enter the rider's attachment.
    xMat3x3Normalize(&unscaled, &model->Mat);
    xEntDriveAttachAt(this, unscaled, passenger, flags);
}

void zHitButton::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* passengerOriginalMat,
                                bool, bool, float, float dt)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier || !relativeMat || !passengerOriginalMat)
        return;
    xEntDriveCarry(&model->Mat, accumRelMat, *relativeMat, *carrier, *passengerOriginalMat);
    // The body is driven here directly, without waiting for the request flag. This call asks for
    // the freeze too, so Update brings the body to rest when the carrying stops.
    UpdatePhysFromRender(dt);
}

void zHitButton::DumpState(System::JsonWriter& json) const
{
    json.Key("buttonType");
    json.Int(buttonType);
    json.Key("pressed");
    json.Bool(pressed);
    json.Key("timer");
    json.Float(timer);
    json.Key("spinTime");
    json.Float(spinTime);
    json.Key("angVel");
    json.Float(angVel);
    const World::xOGModel* model = ogModel.data;
    json.Key("shown");
    json.Bool(model && model->IsShown());
    json.Key("solid");
    // The low five bits of a Havok filter value hold the layer, so the rest is masked off before
    // comparing. A button without a body reports as not solid.
    json.Bool(placed.body && (placed.body->getCollisionFilterInfo() & 0x1F) != eNoCollisionLayer);
}
