// Spinners: the "Spinner" animation table that runs the idle, spin and recover
// cycle, the freeze far from the first player, the body on the root bone, the
// hit with its knock-back, riding.
#include "Game/WorldObjects/zSpinner.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/WorldObjects/zAnimTableList.h"
#include "Schema/Sext/InteractiveObjects.h"

#include <cmath>

namespace {

using namespace QXSpinnerNS;

// Shared by all four transitions of the table, so a change here alters each blend of the cycle.
constexpr float kSpinnerBlend = 0.15f;

Util::RTTID_CreateRegistration s_spinnerCreate("Spinner",
                                               &xBaseCreateEntry<Sext::zSpinnerAsset, &zSpinner::Create>);

// An object that is no spinner is answered with 1, the same value HandleEvent gives for every
// event.
int SpinnerEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* spinner = xBaseCast<zSpinner>(to);
    return spinner ? spinner->HandleEvent(from, event, params) : 1;
}

// The callbacks below get the pointer that Setup handed to GiveModelPlayer, an xEffectAttachIntf*.
// A void* must go back to exactly that type before dynamic_cast can cross to the spinner; a direct
// cast to zSpinner* could give a wrong address. Null stays null, and the callers then do nothing.
zSpinner* SpinnerOf(void* object)
{
    return object ? dynamic_cast<zSpinner*>(static_cast<xEffectAttachIntf*>(object)) : nullptr;
}

uint32_t anIdleToSpinCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zSpinner* spinner = SpinnerOf(object);
    return spinner && spinner->IdleToSpinCheck();
}

uint32_t anSpinToSpinCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zSpinner* spinner = SpinnerOf(object);
    return spinner && spinner->SpinToSpinCheck();
}

uint32_t anIdleToSpinCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zSpinner* spinner = SpinnerOf(object))
    {
        // The cycle now starting is counted on entry, so the count begins at 1; SpinToSpinCheck
        // relies on that.
        spinner->spinCount = 1;
        spinner->stateTimer = 0.0f;
        spinner->curStateID = zSpinner::SPINNER_SPIN;
    }
    return 0;
}

uint32_t anSpinToSpinCB(xAnimTransition*, xAnimSingle*, void* object)
{
    // Only the count changes here: stateTimer runs on through all the cycles of one spin.
    if (zSpinner* spinner = SpinnerOf(object))
        ++spinner->spinCount;
    return 0;
}

uint32_t anSpinToRecoverCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zSpinner* spinner = SpinnerOf(object))
    {
        spinner->stateTimer = 0.0f;
        spinner->curStateID = zSpinner::SPINNER_RECOVER;
    }
    return 0;
}

uint32_t anRecoverToIdleCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zSpinner* spinner = SpinnerOf(object))
    {
        // Zeroing the timer starts the wait anew; without it the time spent recovering would count
        // towards waitTime.
        spinner->stateTimer = 0.0f;
        spinner->curStateID = zSpinner::SPINNER_IDLE;
    }
    return 0;
}

// The graph drives the cycle and its callbacks keep curStateID in step. A spin that ends has two
// ways on: the repeat, which has a check, and recovery, which has none. Recovery would always win
// if it were tried first, so the repeat carries the higher number, 1101 against 1100.
void BuildSpinnerTable(xAnimTable* table, uint64_t)
{
    using L = zAnimTableList;
    L::State(table, "Spinner_Idle", AnimState_EndLoop);
    L::State(table, "Spinner_Spinning", AnimState_EndTranToSelf);
    L::State(table, "Spinner_Recover", AnimState_EndTransition);
    L::Transition(table, "Spinner_Idle", "Spinner_Spinning", anIdleToSpinCheck, 0, kSpinnerBlend, anIdleToSpinCB, 1100);
    L::Transition(table, "Spinner_Spinning", "Spinner_Spinning", anSpinToSpinCheck, AnimTran_Default, kSpinnerBlend,
                  anSpinToSpinCB, 1101);
    L::Transition(table, "Spinner_Spinning", "Spinner_Recover", nullptr, AnimTran_Default, kSpinnerBlend, anSpinToRecoverCB,
                  1100);
    L::Transition(table, "Spinner_Recover", "Spinner_Idle", nullptr, AnimTran_Default, kSpinnerBlend, anRecoverToIdleCB,
                  1100);
}

zAnimTableList s_spinnerTables("Spinner", eAnimSetType_Spinner, BuildSpinnerTable);

} // namespace

xAnimTable* zSpinner::FindAnimTable(uint64_t setUid)
{
    return s_spinnerTables.Find(setUid);
}

void zSpinner::InstallAnimTables()
{
    s_spinnerTables.Install();
}

void zSpinner::RemoveAnimTables()
{
    s_spinnerTables.Remove();
}

World::Entity* zSpinner::Create(World::EntityHandleBase* handle, Sext::zSpinnerAsset* asset)
{
    zSpinner* spinner = xBaseNew<zSpinner>(handle);
    if (!spinner)
        return nullptr;
    spinner->asset = asset;
    xPlacementFinite("Spinner", asset->base.id.Get(),
                     {"orientation", asset->orientation, "pos", asset->pos, "Scale", &asset->Scale});
    spinner->placed.Place(spinner, asset->modelInstance, {asset->pos.x.get(), asset->pos.y.get(), asset->pos.z.get()},
                          asset->orientation.yaw.get(), asset->orientation.pitch.get(), asset->orientation.roll.get(),
                          World::ModelInstanceArticle::eDontCastShadow);
    xBaseInit(spinner, &asset->base);
    spinner->eventFunc = SpinnerEvent;
    spinner->baseFlags |= XBASE_ENABLED;
    // DriveCauseMove multiplies by this matrix, so until DrivePrep stores a real offset the
    // identity puts the model on the carrier's own matrix.
    spinner->driveOffMat = g_I3;
    return spinner;
}

zSpinner::~zSpinner()
{
    placed.StopPhysics();
}

// Runs at creation time and again from Reset, so it rebuilds the pose from the asset and undoes
// whatever a carrier did to it. It does not touch curStateID, which stays SPINNER_UNDEF until the
// first spin begins; the idle check does not look at it.
void zSpinner::Setup()
{
    linkArray = &asset->EventLinksNew;
    if (World::xOGModel* model = ogModel.data)
    {
        xMat3x3Euler(&model->Mat, asset->orientation.yaw.get(), asset->orientation.pitch.get(),
                     asset->orientation.roll.get());
        model->Mat.pos = {asset->pos.x.get(), asset->pos.y.get(), asset->pos.z.get()};
        model->Scale = {asset->Scale.x.get(), asset->Scale.y.get(), asset->Scale.z.get()};
        model->Show();
        // The player is restarted only when the model really got one for this animation set.
        if (s_spinnerTables.GiveModelPlayer(model, static_cast<xEffectAttachIntf*>(this), asset->AnimationSetID.Get()))
            zAnimTableList::Restart(model);
    }
    HKAddBody();
}

void zSpinner::HKAddBody()
{
    placed.StartPhysics(this, asset->modelInstance, eKeyFrameObjLayer);
}

// The old body has to go before Setup, which starts a new one through HKAddBody.
void zSpinner::Reset()
{
    placed.StopPhysics();
    xBaseReset(this, &asset->base);
    Setup();
}

bool zSpinner::IdleToSpinCheck() const
{
    // The timer also counts while the spinner is off, so one switched on after its wait has passed
    // spins at the next check. A wait of zero or less passes at once.
    return on && stateTimer >= asset->waitTime.get();
}

bool zSpinner::SpinToSpinCheck() const
{
    // With a positive wait and 3 cycles the count is 1 on entry; 1 < 3 and 2 < 3 repeat, 3 < 3
    // fails, and the spinner recovers after three cycles. Values of 0 and 1 both give one cycle. A
    // wait of zero or less spins for as long as the spinner is on. Switching it off lets the
    // running cycle end first.
    return on && (asset->waitTime.get() <= 0.0f || spinCount < asset->numSpinCyclesPerAttack.get());
}

void zSpinner::Update(float dt)
{
    World::xOGModel* model = ogModel.data;
    xVec3 player{};
    if (model && zPlayers().ModelPosition(0, player))
    {
        const xVec3 d = player - model->Mat.pos;
        // Squares are compared to spare the root, with height included: an offset of (60, 0, 80)
        // gives 3600 + 6400 = 10000, which is not above the limit, so the spinner still runs.
        // Returning here holds the timer, the animation and the body together. Without a model or
        // a first player there is no freeze.
        if (d.x * d.x + d.y * d.y + d.z * d.z > freezeDistance2)
            return;
    }
    stateTimer += dt;
    if (model)
    {
        model->UpdateRender();
        if (model->Anim)
        {
            // The animation is advanced first and its pose evaluated after, so that the body
            // placed below reads this update's root bone.
            xModelUpdate(model, dt);
            xModelEval(model);
        }
    }
    UpdatePhysicsFromRender();
}

void zSpinner::UpdatePhysicsFromRender()
{
    const World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    if (model->Anim && xModelGetBoneCount(model) > 0)
    {
        xMat4x3 bone;
        xModelGetBoneMatNoScale(&bone, model, 0, &g_I3);
        xMat4x3 m = bone;
        m.left = {-bone.left.x, -bone.left.y, -bone.left.z};
        // The bone was taken against the identity and not against the model's matrix, so its
        // position is an offset that still needs the model's world position.
        m.pos = model->Mat.pos + bone.pos;
        SetPhysicsTransform(m);
        return;
    }
    SetPhysicsTransform(model->Mat);
}

void zSpinner::SetPhysicsTransform(const xMat4x3& m)
{
    if (!placed.body)
        return;
    hkTransform t;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(m, t, true);
    placed.body->setTransform(t);
}

// The body, the timer and the animation are left alone: a hidden spinner goes on with its cycle.
void zSpinner::SetVisible(bool visible)
{
    if (World::xOGModel* model = ogModel.data)
    {
        if (visible)
            model->Show();
        else
            model->Hide();
    }
}

void zSpinner::DoHitDamage(xBase* target)
{
    if (!target || (curStateID != SPINNER_SPIN && curStateID != SPINNER_RECOVER))
        return;
    const World::xOGModel* model = ogModel.data;
    const xVec3 at = model ? model->Mat.pos : xVec3{};
    const auto* ent = dynamic_cast<const World::xOGEntity*>(target);
    const World::xOGModel* targetModel = ent ? ent->ogModel.data : nullptr;
    xVec3 away = targetModel ? targetModel->Mat.pos - at : xVec3{};
    // Height is dropped before the length is taken, so a target above or below is still thrown at
    // the full horizontal speed.
    away.y = 0.0f;
    const float length = std::sqrt(away.x * away.x + away.z * away.z);
    // For a target 3 units off in x and 4 in z the length is 5 and the factor 10 / 5 = 2, which
    // with the upward speed makes (6, 1, 8). A target straight above, or one without a model, has
    // length 0; the test avoids the division and it is only thrown up.
    away = length > 0.0f ? away * (knockbackSpeedAway / length) : xVec3{};
    away.y = knockbackSpeedUp;
    zCombatDamageInfo info;
    info.flags = 1;
    info.from = this;
    info.damage = asset->damageAmount.get();
    info.source = Sext::eHitSource::eHitSourceSPIN_ATTACK;
    info.target = zHT_ENV;
    info.hitLocation = at;
    info.knockback = away;
    zCombatDamage(target, info);
}

int zSpinner::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case eEventReset:
    case eEventDebugReset: Reset(); break;
    case kEventHazardOn: on = true; break;
    // Hazard off does not stop a spin at once; the flag is read when the graph next asks its
    // checks.
    case kEventHazardOff: on = false; break;
    default: break;
    }
    return 1;
}

bool zSpinner::DrivePrep(World::xOGEntity* driver)
{
    // The offset is measured from where the model stands now, so that it does not jump when the
    // ride begins.
    if (const World::xOGModel* model = ogModel.data)
        xEntDriveKeepOffset(&driveOffMat, model->Mat, driver);
    return false;
}

void zSpinner::DriveCauseMove(xMat4x3* carrier, xMat4x3*, xMat4x3*, xMat4x3*, bool, bool, float, float)
{
    if (World::xOGModel* model = ogModel.data; model && carrier)
        xMat4x3Mul(&model->Mat, &driveOffMat, carrier);
}

void zSpinner::DumpState(System::JsonWriter& json) const
{
    json.Key("state");
    json.Int(curStateID);
    json.Key("spinCount");
    json.Int(spinCount);
    json.Key("stateTimer");
    json.Float(stateTimer);
    json.Key("on");
    json.Bool(on);
}
