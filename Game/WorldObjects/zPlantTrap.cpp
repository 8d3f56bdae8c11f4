// Plant traps: the warning, bite, hold and release of players, the break-free
// presses, the kelp trap's timed damage and mowing, the "Plant" animation
// table whose checks drive half of the plant's state changes.
#include "Game/WorldObjects/zPlantTrap.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xDrivenLink.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zAnimTableList.h"
#include "Game/WorldObjects/zCollectibleSpawner.h"
#include "Schema/Sext/InteractiveObjects.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace zPlantTrapNS;
using P = zPlantTrap;

// Runs a plant that warns, bites and holds players, and swallows listed simple objects to spit
// them out again. Create builds the model and picks the behaviour object; Setup adds the body, the
// animation and the asset's values that Update relies on. Control is split: Update moves
// currentState by distances and timers and then advances the animation, whose transition checks
// read the same fields and in part change the state themselves. Both sides share trappedPlayer,
// holdingSpittableObject, warn and CooldownTimeLeft. Events can force a state from outside, once
// the behaviour object has had the first chance to claim them.
constexpr uint32_t kHitEvent = 0x00130037;
constexpr uint32_t kVisibleEvent = 0x27858BA2;
constexpr uint32_t kInvisibleEvent = 0xAE72E9E5;
constexpr float kSphereTurn = 1.2566371f; // a fifth of a turn
constexpr float kPlantBlend = 0.1f;

Util::RTTID_CreateRegistration s_plantCreate("PlantTrap",
                                             &xBaseCreateEntry<Sext::zPlantTrapAsset, &zPlantTrap::Create>);

int PlantEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* plant = xBaseCast<zPlantTrap>(to);
    return plant ? plant->HandleEvent(from, event, params) : 1;
}

// The word travels as four big-endian bytes. Without withWord the event gets a null parameter and
// size 0, so an event that carries the word 0 stays distinct from one that carries nothing.
void SendSelf(zPlantTrap* plant, uint32_t event, int32_t word = 0, bool withWord = false)
{
    unsigned char bytes[4];
    Endian::StoreBig(bytes, word);
    zEntEvent(nullptr, 0, plant, event, withWord ? reinterpret_cast<Sext::EventAny*>(bytes) : nullptr,
              withWord ? sizeof bytes : 0, FE_NO);
}

// Null past the player count, and an occupied index may still hold null, so callers test the
// result.
zPlayer* PlayerAt(int index)
{
    return index < globals.players.numPlayers ? globals.players.playerArray[index] : nullptr;
}

// Where the plant looks for a player: its character controller, or its model
// without one.
xVec3 PlayerPlace(zPlayer* player)
{
    xVec3 at{};
    if (const World::xOGModel* model = player->ogModel.data)
        at = model->Mat.pos;
    if (player->characterController.controllerType != xHavokCharacterController::NONE)
    {
        hkVector4 p(at.x, at.y, at.z);
        player->characterController.GetPosition(p);
        at = {float(p.x()), float(p.y()), float(p.z())};
    }
    return at;
}

// The break-free press of a player: A on a pad without the Classic
// controller, B with it.
bool BreakFreePressed(zPlayer* player)
{
    zPlayerInput* input = player ? player->playerInput : nullptr;
    if (!input)
        return false;
    const bool classic = input->IsWiiClassicControllerEnabled();
    return input->Pressed(classic ? zPlayerInputNS::MISCACTION_B : zPlayerInputNS::MISCACTION_A, false, true);
}

// --- Animation table -------------------------------------------------------------------

zPlantTrap* PlantOf(void* object)
{
    // The table hands back the pointer given to GiveModelPlayer in Setup, which is the plant's
    // xEffectAttachIntf base. It has to be cast to that same base first and only then across to
    // the plant; a direct cast from void to the plant could give a wrong address.
    return object ? dynamic_cast<zPlantTrap*>(static_cast<xEffectAttachIntf*>(object)) : nullptr;
}

// Adapts a check that changes the plant while it answers. Such a check clears flags, counts down
// or switches currentState, so it must not be called just to ask a question; its answer also
// decides whether the transition is taken. A null or foreign object refuses the transition.
template <bool (zPlantTrap::*Check)()>
uint32_t Mutating(xAnimTransition*, xAnimSingle*, void* object)
{
    zPlantTrap* plant = PlantOf(object);
    return plant && (plant->*Check)();
}

// The same for const checks, which can be asked any number of times without effect on the plant.
template <bool (zPlantTrap::*Check)() const>
uint32_t Reading(xAnimTransition*, xAnimSingle*, void* object)
{
    const zPlantTrap* plant = PlantOf(object);
    return plant && (plant->*Check)();
}

// A bitten player's route is PlantReady, PlantWarn or straight to PlantSnap, PlantChewPlayer,
// PlantRelease and back to PlantReady. A swallowed object's route is PlantSnapEntity, PlantClosed,
// PlantChewEntity, PlantSpit, PlantReady. PlantClosed serves both as the prone pose and as the
// step before chewing an object, so the checks on its way out test currentState and
// holdingSpittableObject to tell the two apart.
void BuildPlantTable(xAnimTable* table, uint64_t)
{
    using L = zAnimTableList;
    // The first state made is the head of the list: the plant starts closed.
    L::State(table, "PlantClosed", AnimState_EndLoop);
    L::State(table, "PlantReady", AnimState_EndLoop);
    L::State(table, "PlantWarn", AnimState_EndTransition);
    L::State(table, "PlantSnap", AnimState_EndTransition);
    L::State(table, "PlantSnapEntity", AnimState_EndTransition);
    L::State(table, "PlantChewPlayer", AnimState_EndLoop);
    L::State(table, "PlantChewEntity", AnimState_EndTranToSelf);
    L::State(table, "PlantHurt", AnimState_EndTransition);
    L::State(table, "PlantSpit", AnimState_EndTransition);
    L::State(table, "PlantRelease", AnimState_EndTransition);
    L::State(table, "PlantReleaseQuick", AnimState_EndTransition);

    const uint32_t d = AnimTran_Default;
    L::Transition(table, "PlantReady", "PlantWarn", Mutating<&P::WarnCheck>, 0, kPlantBlend);
    for (const char* from : {"PlantReady", "PlantClosed"})
        L::Transition(table, from, "PlantReleaseQuick", Mutating<&P::ProneOutCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantReleaseQuick", "PlantReady", nullptr, d, kPlantBlend);
    for (const char* from : {"PlantReady", "PlantWarn"})
    {
        L::Transition(table, from, "PlantSnap", Reading<&P::SnapCheck>, 0, kPlantBlend);
        L::Transition(table, from, "PlantSnapEntity", Reading<&P::SnapEntityCheck>, 0, kPlantBlend);
    }
    L::Transition(table, "PlantWarn", "PlantReady", nullptr, d, kPlantBlend);
    for (const char* from : {"PlantSnap", "PlantSnapEntity"})
    {
        L::Transition(table, from, "PlantRelease", Reading<&P::ReleaseCheck>, d, kPlantBlend);
        // For a swallowed object EatCheck sets PLANT_Spitting but answers false. That refuses
        // PlantChewPlayer and leaves the unconditional transition to PlantClosed, from which
        // GoToSpitCheck leads on to PlantChewEntity.
        L::Transition(table, from, "PlantChewPlayer", Mutating<&P::EatCheck>, d, kPlantBlend);
        L::Transition(table, from, "PlantClosed", nullptr, d, kPlantBlend);
    }
    L::Transition(table, "PlantChewPlayer", "PlantHurt", Reading<&P::HitCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantChewPlayer", "PlantRelease", Reading<&P::ReleaseCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantHurt", "PlantRelease", Reading<&P::ReleaseCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantHurt", "PlantChewPlayer", Mutating<&P::EatCheck>, d, kPlantBlend);
    L::Transition(table, "PlantClosed", "PlantChewEntity", Reading<&P::GoToSpitCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantChewEntity", "PlantSpit", Mutating<&P::DoneChewCheck>, d, kPlantBlend);
    // Chewing repeats until DoneChewCheck has counted chewCount down.
    L::Transition(table, "PlantChewEntity", "PlantChewEntity", nullptr, d, kPlantBlend);
    // Opens a closed plant whose state has moved on from prone by other means than ProneOutCheck,
    // for example through an event. A held object blocks it, as the plant must stay shut to chew.
    L::Transition(table, "PlantClosed", "PlantRelease", Reading<&P::NotProneCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantClosed", "PlantClosed", nullptr, d, kPlantBlend);
    for (const char* from : {"PlantWarn", "PlantReady"})
        L::Transition(table, from, "PlantClosed", Reading<&P::ProneCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantSpit", "PlantReady", Mutating<&P::SpitCheck>, 0, kPlantBlend);
    L::Transition(table, "PlantSpit", "PlantReady", nullptr, d, kPlantBlend);
    L::Transition(table, "PlantRelease", "PlantReady", Mutating<&P::IdleCheck>, d, kPlantBlend);
}

zAnimTableList s_plantTables("Plant", eAnimSetType_PlantTrap, BuildPlantTable);

} // namespace

xAnimTable* zPlantTrap::FindAnimTable(uint64_t setUid)
{
    return s_plantTables.Find(setUid);
}

void zPlantTrap::InstallAnimTables()
{
    s_plantTables.Install();
}

void zPlantTrap::RemoveAnimTables()
{
    s_plantTables.Remove();
}

// --- Life ------------------------------------------------------------------------------

World::Entity* zPlantTrap::Create(World::EntityHandleBase* handle, Sext::zPlantTrapAsset* asset)
{
    zPlantTrap* plant = xBaseNew<zPlantTrap>(handle);
    if (!plant)
        return nullptr;
    plant->asset = asset;
    xPlacementFinite("PlantTrap", asset->base.id.Get(),
                     {"plantOrientation", asset->plantOrientation, "plantPosition", asset->plantPosition, "Scale",
                      &asset->Scale});
    plant->placed.Place(plant, asset->plantModel,
                        {asset->plantPosition.x.get(), asset->plantPosition.y.get(), asset->plantPosition.z.get()},
                        asset->plantOrientation.yaw.get(), asset->plantOrientation.pitch.get(),
                        asset->plantOrientation.roll.get(), World::ModelInstanceArticle::eDontCastShadow);
    xBaseInit(plant, &asset->base);
    plant->linkArray = &asset->EventLinksNew;
    plant->eventFunc = PlantEvent;
    plant->warn = false;
    plant->waitToBite = 0.0f;
    plant->CaptureTimeLeft = 0.0f;
    plant->npcBeingEaten = nullptr;
    // The plant owns the behaviour and deletes it in its destructor. UpdatePlayers relies on this
    // choice: for the kelp trap type it casts cb to zQXKelpTrapBehavior without a check.
    if (asset->trapType.get() == Sext::eTrapType::QX_KelpTrap)
        plant->cb = new zQXKelpTrapBehavior(plant, uint32_t(Sext::eTrapType::QX_KelpTrap));
    else
        plant->cb = new CustomBehavior(plant, uint32_t(Sext::eTrapType::Default));
    return plant;
}

zPlantTrap::~zPlantTrap()
{
    placed.StopPhysics();
    delete cb;
    delete[] simpObjListInfo;
}

namespace {

// A listed simple object of the scene (null for an unknown uid) and its first
// body.
zEntSimpleObj* ListedObject(const Sext::zPlantTrapAsset* asset, uint32_t i)
{
    return xBaseCast<zEntSimpleObj>(zSceneFindObject(asset->SimpleObjects[i].Get()));
}

} // namespace

// Can run again: the old list is freed before a new one is made, and StartPhysics keeps a body
// that is already there. Entry i of simpObjListInfo belongs to entry i of the asset's
// SimpleObjects, also for unknown objects, whose entries stay zero.
void zPlantTrap::Setup()
{
    linkArray = &asset->EventLinksNew;
    const uint32_t listed = asset->SimpleObjects.size();
    delete[] simpObjListInfo;
    simpObjListInfo = listed ? new bitePair[listed]{} : nullptr;
    bool movable = true;
    for (uint32_t i = 0; i < listed; ++i)
    {
        zEntSimpleObj* ent = ListedObject(asset, i);
        if (!ent)
            continue;
        const hkpRigidBody* body = ent->physicsObject.GetRigidBody(0);
        // Only a body that moves freely can be spat out by an impulse. An object without a body,
        // or with a fixed or key-framed one, marks the whole plant as unusable, while an id that
        // finds no object is merely passed over.
        if (!body || body->getMotionType() == hkpMotion::MOTION_FIXED ||
            body->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
        {
            movable = false;
            continue;
        }
        // Remembers the object's own collision filter, its low 16 bits, because swallowing
        // overwrites it and SpitCheck has to put it back.
        simpObjListInfo[i] = {uint16_t(body->getCollisionFilterInfo()), 0};
    }
    s_plantTables.GiveModelPlayer(ogModel.data, static_cast<xEffectAttachIntf*>(this), asset->AnimationSetID.Get());
    // The body starts on the layer without collisions; SetBodySolid turns it solid for a bite.
    placed.StartPhysics(this, asset->plantModel, eNoCollisionLayer);
    LoadValuesFromAsset();
    SetupModel();
    // The scene starts it as a reset does: prone, its capture spheres about it.
    Reset();
    // A listed object that cannot be swallowed and spat leaves the plant disabled.
    if (!movable)
        ChangeState(PLANT_Disabled);
}

// Setting firstLoop to 0 makes Update start its mouth tracking afresh, so that no movement is
// measured against a place from before the reload.
void zPlantTrap::LoadValuesFromAsset()
{
    firstLoop = 0;
    Alive = asset->Alive.get();
    Strength = OriginalStrength;
    waitToBite = 0.0f;
}

void zPlantTrap::SetupModel()
{
    World::xOGModel* model = ogModel.data;
    if (!model)
        return;
    // The axes are rebuilt from the angles before the scale goes on, so repeated resets don't
    // multiply the scale: with Scale 2 the axes have length 2 after each call, not 2, 4, 8.
    xMat3x3Euler(&model->Mat, asset->plantOrientation.yaw.get(), asset->plantOrientation.pitch.get(),
                 asset->plantOrientation.roll.get());
    const float sx = asset->Scale.x.get(), sy = asset->Scale.y.get(), sz = asset->Scale.z.get();
    model->Mat.left = model->Mat.left * sx;
    model->Mat.up = model->Mat.up * sy;
    model->Mat.at = model->Mat.at * sz;
    model->Mat.pos = {asset->plantPosition.x.get(), asset->plantPosition.y.get(), asset->plantPosition.z.get()};
    model->Show();
}

// Puts the plant back to its start. The order matters at two points: SetupModel comes before the
// capture spheres, which are laid out from the model's matrix, and the timers are cleared after
// ChangeState, which gives a prone plant a random cooldown. After a reset that cooldown is
// therefore 0.
void zPlantTrap::Reset()
{
    xBaseReset(this, &asset->base);
    linkArray = &asset->EventLinksNew;
    SetupModel();
    firstWarn = false;
    waitForProne = false;
    // The mend of the plant that has eaten: forget the NPC before the prone
    // entry, so that a trapped player can be released again.
    npcBeingEaten = nullptr;
    ChangeState(PLANT_Prone);
    zAnimTableList::Restart(ogModel.data);
    Strength = OriginalStrength;
    warn = false;
    CaptureTimeLeft = 0.0f;
    CooldownTimeLeft = 0.0f;
    stateTimer = 0.0f;
    Alive = asset->Alive.get();
    if (cb)
        cb->SetupCaptureSpheres();
}

// Looks the asset up again by id and keeps the present one when there is no manager or no such
// asset. The values are reloaded before Reset uses the plant, and the body is then moved to the
// model, since Reset itself moves only the model.
void zPlantTrap::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (auto* found = static_cast<Sext::zPlantTrapAsset*>(manager ? manager->FindAsset(id) : nullptr))
        asset = found;
    LoadValuesFromAsset();
    Reset();
    if (placed.body)
    {
        hkTransform at;
        if (const World::xOGModel* model = ogModel.data)
        {
            RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, at, false);
            placed.body->setTransform(at);
        }
    }
}

void zPlantTrap::SetBodySolid(bool solid)
{
    if (placed.body)
        xHavok_SetCollisionFilterInfo(placed.body, solid ? 0u : uint32_t(eNoCollisionLayer));
}

// The one place that writes currentState. The switch does the entry work of the new state first,
// and every change, even to the same state, restarts stateTimer. States without a case here have
// no entry work.
void zPlantTrap::ChangeState(plantState s)
{
    switch (s)
    {
    case PLANT_Snapping: SetBodySolid(true); break;
    case PLANT_Ready:
        // The eating is over: a later trapped player can be released again.
        npcBeingEaten = nullptr;
        break;
    case PLANT_Releasing:
    case PLANT_Disabled: Release(); break;
    case PLANT_Prone:
        SetBodySolid(false);
        // The model may have been hidden by PLANT_Invisible or PLANT_Destroyed, so going prone
        // shows it again.
        if (World::xOGModel* model = ogModel.data)
            model->Show();
        // A random wait below two seconds, so that plants put to sleep together don't wake
        // together: a draw of 0.25 gives 0.5 seconds. ProneOutCheck opens the plant when it has
        // run out, unless keepProne holds it down.
        CooldownTimeLeft = 2.0f * xrand_GenRandFloatLessThanOne();
        keepProne = asset->Prone.get();
        break;
    case PLANT_Invisible:
        // A held player is let go before the model disappears.
        Release();
        if (World::xOGModel* model = ogModel.data)
            model->Hide();
        SetBodySolid(false);
        break;
    case PLANT_Destroyed:
        if (World::xOGModel* model = ogModel.data)
            model->Hide();
        SetBodySolid(false);
        baseFlags &= static_cast<uint16_t>(~XBASE_ENABLED);
        break;
    default: break;
    }
    currentState = s;
    stateTimer = 0.0f;
}

// Becoming visible leads to PLANT_Prone whatever the state was before the plant was hidden.
void zPlantTrap::SetVisible(bool visible)
{
    ChangeState(visible ? PLANT_Prone : PLANT_Invisible);
}

// Entry work of PLANT_Releasing, PLANT_Disabled and PLANT_Invisible. With an NPC being eaten it
// only clears the bite wait and the warning: no player is freed, no signal is sent and no cooldown
// starts. Otherwise the signal goes out and the cooldown starts even when nobody was held.
void zPlantTrap::Release()
{
    waitToBite = 0.0f;
    warn = false;
    if (npcBeingEaten)
        return;
    SetBodySolid(false);
    if (trappedPlayer)
    {
        // The behaviour finds the player through trappedPlayer, so the pointer may be cleared only
        // after this call.
        if (cb)
            cb->PlayerReleased();
        trappedPlayer = nullptr;
    }
    SendSelf(this, kReleasedSignal);
    CooldownTimeLeft = CooldownTime;
}

// --- Update ----------------------------------------------------------------------------

bool zPlantTrap::inSphere(const xVec3& q, float r) const
{
    // The centre lies PLANTSPHEREOFFSET below the model's origin, the same shift inCaptureSpheres
    // applies. Squared lengths are compared, which saves the root; a point exactly at distance r
    // counts as outside.
    const xVec3 mouth = Position() - xVec3{0.0f, PLANTSPHEREOFFSET, 0.0f};
    const xVec3 d = q - mouth;
    return d.x * d.x + d.y * d.y + d.z * d.z < r * r;
}

xVec3 zPlantTrap::Position() const
{
    const World::xOGModel* model = ogModel.data;
    return model ? model->Mat.pos
                 : xVec3{asset->plantPosition.x.get(), asset->plantPosition.y.get(), asset->plantPosition.z.get()};
}

// Open while player 0 has control or is run by the AI. Update holds the bite wait, the chewing
// time and the release cooldown while it is closed; the prone and spitting cooldowns and the
// break-free presses go on regardless.
bool zPlantTrap::PlayerGateOpen()
{
    return !zPlayers().ControlOff(0) || zPlayers().IsAI(0);
}

// A prone plant keeps its state and only notes that it must wake: waitForProne holds off every
// bite until ProneOutCheck has opened the plant. An awake one goes to PLANT_Warning at once. The
// first-warning signal is sent once per reset, the ordinary one each time.
void zPlantTrap::Warn(bool prone)
{
    warn = true;
    if (prone)
        waitForProne = true;
    else
        ChangeState(PLANT_Warning);
    SendSelf(this, kWarnSignal);
    if (!firstWarn)
    {
        firstWarn = true;
        SendSelf(this, kFirstWarnSignal);
    }
    inWarnRad = true;
}

// Warns about and bites players; true when one was bitten or the kelp was mown, which tells Update
// to leave the simple objects alone this time. Players are tried in index order, so of two in the
// mouth the lower index is taken.
bool zPlantTrap::UpdatePlayers(float)
{
    const bool kelp = asset->trapType.get() == Sext::eTrapType::QX_KelpTrap;
    for (int i = 0; i < globals.players.numPlayers && i < zPlayer::kMaxPlayers; ++i)
    {
        auto* player = dynamic_cast<zCommonPlayer*>(PlayerAt(i));
        if (!player)
            continue;
        if (player->cheatMode)
        {
            if (cb)
                cb->Cheat();
            continue;
        }
        if (cb && !cb->PlayerInteractsWithTrap(player))
            continue;
        const xVec3 q = PlayerPlace(player);
        if (!inSphere(q, WarnRadius))
        {
            // Leaving is counted out rather than taken at once. A check that finds someone inside
            // refills the count to checkCount, and each check that finds someone outside takes one
            // off. With a count of 3, three such checks in a row clear inWarnRad, after which the
            // next entry warns again.
            if (numObjectsInWarningRadius > 0 && --numObjectsInWarningRadius == 0)
                inWarnRad = false;
            continue;
        }
        const bool inMouth = inSphere(q, CaptureRadius) || (cb && cb->inCaptureSpheres(q));
        // Stands before the waitForProne test, so a spinning hero can mow a prone kelp trap too.
        // The word 1 marks this cause; the destroy event sends 2.
        if (inMouth && kelp)
        {
            const zQXPlayer* hero = zQXPlayerFrom(player);
            if (hero && hero->powerupState == ePowerup_Spin)
            {
                SendSelf(this, kWasDestroyed, 1, true);
                static_cast<zQXKelpTrapBehavior*>(cb)->Destroy();
                return true;
            }
        }
        if (waitForProne)
            continue;
        // The flag is shared with UpdateSimpleObj, so someone who enters while it is set causes no
        // second warning and starts no new wait. A wait still running from an earlier entry is
        // kept and not restarted.
        if (!inWarnRad)
        {
            Warn(currentState == PLANT_Prone);
            if (waitToBite <= 0.0f)
                waitToBite = asset->captureWaitTime.get();
        }
        numObjectsInWarningRadius = checkCount;
        // A prone plant wakes (through its animation) before it bites.
        if (waitForProne)
            continue;
        if (waitToBite <= 0.0f && inMouth)
        {
            // trappedPlayer is set before PlayerTrapped, which reads it from the plant. The hold
            // time then starts full, and the presses counted in PLANT_Snapping wear it down.
            trappedPlayer = player;
            if (cb)
                cb->PlayerTrapped();
            ChangeState(PLANT_Snapping);
            SendSelf(this, kSnappedPlayerSignal);
            CaptureTimeLeft = HoldTime;
            return true;
        }
    }
    return false;
}

// The counterpart of UpdatePlayers for listed objects, sharing its warning flag and count. It
// swallows at most one object, the first in list order within reach, and none while another is
// held. There is no bite wait here.
void zPlantTrap::UpdateSimpleObj(float)
{
    const uint32_t listed = asset->SimpleObjects.size();
    for (uint32_t i = 0; i < listed && simpObjListInfo; ++i)
    {
        zEntSimpleObj* ent = ListedObject(asset, i);
        const World::xOGModel* model = ent ? ent->ogModel.data : nullptr;
        // A swallowed object sits at the plant's own place and would keep the warning alive, so
        // held ones are skipped.
        if (!model || simpObjListInfo[i].held)
            continue;
        const xVec3 q = model->Mat.pos;
        if (!inSphere(q, WarnRadius))
        {
            if (numObjectsInWarningRadius > 0 && --numObjectsInWarningRadius == 0)
                inWarnRad = false;
            continue;
        }
        if (!inWarnRad)
            Warn(currentState == PLANT_Prone);
        numObjectsInWarningRadius = checkCount;
        if (waitForProne || holdingSpittableObject)
            continue;
        // Objects are caught 1.5 units further out than players, or inside one of the behaviour's
        // capture spheres.
        if (!inSphere(q, CaptureRadius + 1.5f) && !(cb && cb->inCaptureSpheres(q)))
            continue;
        // Swallowed: hidden, out of every collision and fixed inside the plant.
        SetBodySolid(true);
        simpObjListInfo[i].held = 1;
        xEntHide(ent);
        ent->physicsObject.SetCollisionFilter(eNoCollisionLayer);
        ent->physicsObject.SetMotionType(hkpMotion::MOTION_FIXED, 1);
        const xVec3 at = Position();
        ent->physicsObject.SetPosition(hkVector4(at.x, at.y, at.z));
        zNeoDrivenLinkRemoveChild(ent);
        SendSelf(this, kSnappedEntitySignal);
        ChangeState(PLANT_Snapping);
        // Stored as index plus one so that 0 can mean nothing held: the object at index 0 is kept
        // as 1, and SpitCheck subtracts the one again.
        holdingSpittableObject = int(i) + 1;
        chewCount = TotalChewCycles;
        return;
    }
}

// Lets the held object out when Update has reached PLANT_Spitted; before that it refuses the
// transition and changes nothing. With nothing held it still answers true, which returns the
// animation to PlantReady. If the object can no longer be found, its slot is freed all the same
// and the signal and cooldown follow.
bool zPlantTrap::SpitCheck()
{
    if (currentState != PLANT_Spitted)
        return false;
    if (holdingSpittableObject > 0)
    {
        const uint32_t i = uint32_t(holdingSpittableObject - 1);
        holdingSpittableObject = 0;
        zEntSimpleObj* ent = simpObjListInfo && i < asset->SimpleObjects.size() ? ListedObject(asset, i) : nullptr;
        if (simpObjListInfo && i < asset->SimpleObjects.size())
            simpObjListInfo[i].held = 0;
        if (ent)
        {
            const xVec3 at = Position();
            // Undoes the swallowing: own collision filter, dynamic motion, visible again. The
            // impulse further down needs the body to be dynamic already.
            ent->physicsObject.SetCollisionFilter(simpObjListInfo[i].filter);
            ent->physicsObject.SetMotionType(hkpMotion::MOTION_DYNAMIC, 1);
            if (World::xOGModel* model = ent->ogModel.data)
                model->Mat.pos = at;
            xEntShow(ent);
            // Half a unit above the plant's origin and with its velocity cleared, so that the
            // throw depends on the impulse alone.
            ent->physicsObject.SetPosition(hkVector4(at.x, at.y + 0.5f, at.z));
            ent->physicsObject.SetLinearVelocity(hkVector4(0, 0, 0), 1);
            const hkpRigidBody* body = ent->physicsObject.GetRigidBody(0);
            // Scaling by the mass gives each object the same upward speed of 9.8. The sideways
            // parts reach at most an eighth of that either way: a mass of 2 gets 19.6 upward and
            // up to 2.45 along x and z, and a draw of 0.5 gives no sideways push.
            const float push = 9.8f * (body ? body->getMass() : 0.0f);
            const float u = xrand_GenRandFloatLessThanOne(), v = xrand_GenRandFloatLessThanOne();
            ent->physicsObject.ApplyLinearImpulse(
                hkVector4(push * 0.125f * (2.0f * u - 1.0f), push, push * 0.125f * (2.0f * v - 1.0f)), 1);
        }
        SendSelf(this, kSpatSignal);
        SetBodySolid(false);
        CooldownTimeLeft = CooldownTime;
    }
    return true;
}

// Per-frame step, in a fixed order: behaviour, timers, state, then animation, whose checks
// therefore see this frame's state and may change it once more, and last the mouth's movement. A
// plant that isn't Alive does none of it, the animation included.
void zPlantTrap::Update(float dt)
{
    if (!Alive)
        return;
    stateTimer += dt;
    if (cb)
        cb->PreUpdate(dt);
    const bool gate = PlayerGateOpen();
    if (waitToBite > 0.0f && gate)
        waitToBite -= dt;
    switch (currentState)
    {
    case PLANT_Ready:
    case PLANT_Warning:
    case PLANT_Prone:
        // PLANT_Warning lasts only until the next update. The animation doesn't miss it, because
        // WarnCheck goes by the warn flag and not by this state.
        if (currentState == PLANT_Warning)
            ChangeState(PLANT_Ready);
        CooldownTimeLeft = std::max(0.0f, CooldownTimeLeft - dt);
        if (UpdatePlayers(dt))
            break;
        if (!waitForProne && asset->SimpleObjects.size() > 0)
            UpdateSimpleObj(dt);
        break;
    case PLANT_Chewing:
    case PLANT_Hurting:
        // Hits arrive as events between updates and only lower Strength; the release they earn is
        // decided here.
        if (Strength <= 0)
        {
            ChangeState(PLANT_Releasing);
            break;
        }
        // Only PLANT_Chewing uses up the hold time; while the plant is hurt the time stands still.
        if (currentState == PLANT_Chewing && gate)
        {
            CaptureTimeLeft -= dt;
            if (CaptureTimeLeft <= 0.0f)
                ChangeState(PLANT_Releasing);
        }
        break;
    case PLANT_Releasing:
        if (gate)
        {
            CooldownTimeLeft -= dt;
            if (CooldownTimeLeft <= 0.0f)
            {
                ChangeState(PLANT_Ready);
                Strength = OriginalStrength;
            }
        }
        break;
    case PLANT_Snapping:
        // Breaking free: the hold starts at HoldTime and each press takes a
        // quarter of it, so four presses free the player. (The hold does not
        // grow back over time: at a second a second it would outgrow four
        // presses a second and no player could break free.)
        if (trappedPlayer && BreakFreePressed(trappedPlayer))
        {
            CaptureTimeLeft -= kBreakFreePress;
            if (CaptureTimeLeft <= 0.0f)
                ChangeState(PLANT_Releasing);
        }
        break;
    case PLANT_Spitting:
        CooldownTimeLeft -= dt;
        if (CooldownTimeLeft <= 0.0f)
            ChangeState(PLANT_Spitted);
        break;
    case PLANT_Spitted:
        // Once the object is out the plant cools down and is ready again
        // (left in PLANT_Spitted it would never look for anyone again).
        if (!holdingSpittableObject)
        {
            CooldownTimeLeft -= dt;
            if (CooldownTimeLeft <= 0.0f)
                ChangeState(PLANT_Ready);
        }
        break;
    default: break;
    }
    World::xOGModel* model = ogModel.data;
    if (model)
    {
        // A plant that is to stay prone has its animation held still until the prone cooldown is
        // over. The pose is still evaluated below, so the model keeps a valid shape meanwhile.
        if (model->Anim && !(keepProne && CooldownTimeLeft > 0.0f))
            xModelUpdate(model, dt);
        if (model->Anim)
            xModelEval(model);
        model->UpdateRender();
    }
    // The mouth's bone: its place and its move since the last update.
    if (firstLoop == 0)
    {
        firstLoop = 1;
        plantPosDelta = {};
        return;
    }
    xVec3 mouth = Position();
    // Bone 4 exists only in a skeleton of at least five bones; otherwise the model's origin stands
    // in for the mouth.
    if (model && model->Anim && xModelGetBoneCount(model) > 4)
    {
        mouth = xModelGetBoneLocationNoScale(model, 4);
    }
    if (firstLoop == 1)
        firstLoop = 2;
    else
        plantPosDelta = mouth - plantPos;
    plantPos = mouth;
}

// --- Animation checks ------------------------------------------------------------------

bool zPlantTrap::WarnCheck()
{
    if (!warn || currentState == PLANT_Prone)
        return false;
    warn = false;
    ChangeState(PLANT_Warning);
    return true;
}

// Wakes a prone plant on a warning, or without one when the cooldown is over and keepProne is off.
// Clearing waitForProne is what allows UpdatePlayers and UpdateSimpleObj to bite again.
bool zPlantTrap::ProneOutCheck()
{
    if (currentState != PLANT_Prone || !(warn || (CooldownTimeLeft <= 0.0f && !keepProne)))
        return false;
    keepProne = false;
    warn = false;
    waitForProne = false;
    // May go below zero, for example from 0.3 to -0.7; the next update in a waiting state lifts it
    // back to 0.
    CooldownTimeLeft -= 1.0f;
    ChangeState(PLANT_Warning);
    SetBodySolid(false);
    return true;
}

bool zPlantTrap::SnapCheck() const
{
    return holdingSpittableObject == 0 && currentState == PLANT_Snapping;
}

bool zPlantTrap::SnapEntityCheck() const
{
    return holdingSpittableObject != 0 && currentState == PLANT_Snapping;
}

// The first half reopens a plant that snapped at nothing, as after a snap event with nobody near.
// The second half lets PLANT_Releasing open it whatever it still holds.
bool zPlantTrap::ReleaseCheck() const
{
    return (holdingSpittableObject == 0 && !trappedPlayer && !npcBeingEaten) || currentState == PLANT_Releasing;
}

bool zPlantTrap::EatCheck()
{
    // An eaten NPC is chewed until the hold runs out; a trapped player stays
    // held until it breaks free; a swallowed object is chewed and spat.
    if (npcBeingEaten)
    {
        ChangeState(PLANT_Chewing);
        return true;
    }
    if (!trappedPlayer)
    {
        ChangeState(PLANT_Spitting);
        return false;
    }
    // The state stays PLANT_Snapping for a trapped player, and that is the state in which Update
    // listens for the break-free presses.
    return true;
}

bool zPlantTrap::HitCheck() const
{
    return currentState == PLANT_Hurting;
}

bool zPlantTrap::DoneChewCheck()
{
    // Each call takes one off: a chewCount of 3 refuses twice and agrees on the third call. A
    // count already at 0 agrees at once and doesn't go negative.
    if (chewCount > 0 && --chewCount > 0)
        return false;
    CooldownTimeLeft = 0.4f;
    return true;
}

bool zPlantTrap::GoToSpitCheck() const
{
    return holdingSpittableObject != 0;
}

bool zPlantTrap::NotProneCheck() const
{
    return currentState != PLANT_Prone && holdingSpittableObject == 0;
}

bool zPlantTrap::ProneCheck() const
{
    return currentState == PLANT_Prone;
}

// Keeps the release animation from returning to PlantReady until the cooldown has run out.
bool zPlantTrap::IdleCheck()
{
    if (CooldownTimeLeft > 0.0f)
        return false;
    ChangeState(PLANT_Ready);
    return true;
}

// --- Events ----------------------------------------------------------------------------

int zPlantTrap::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    // The behaviour comes first: a nonzero answer means it has dealt with the event, and the
    // plant's own handling is skipped. Events nobody knows are still answered with 1.
    if (cb && cb->HandleEvent(from, event, params))
        return 1;
    switch (event)
    {
    case kEventSnap: ChangeState(PLANT_Snapping); break;
    case kEventDeactivate: ChangeState(PLANT_Disabled); break;
    case kEventWarn:
        // Ignored in the other states, so that a warning can't pull the plant out of a bite or a
        // release.
        if (currentState == PLANT_Ready || currentState == PLANT_Prone)
        {
            warn = true;
            SendSelf(this, kWarnSignal);
            ChangeState(PLANT_Warning);
        }
        break;
    case kInvisibleEvent: ChangeState(PLANT_Invisible); break;
    case kEventRelease: ChangeState(PLANT_Releasing); break;
    case kEventActivate:
    case kVisibleEvent:
    case kEventProne: ChangeState(PLANT_Prone); break;
    case kEventDestroy: ChangeState(PLANT_Destroyed); break;
    case eEventReset: Reset(); break;
    case eEventDebugReset: DebugReset(); break;
    case kHitEvent:
    case kEventDamageSignal:
        // A hit counts only when a player sent it; the damage signal counts from any sender.
        // Either one matters only while the plant chews or is hurt.
        if (event == kHitEvent && (!from || from->baseType != kPlayerOGType))
            break;
        if (currentState == PLANT_Chewing || currentState == PLANT_Hurting)
        {
            --Strength;
            ChangeState(PLANT_Hurting);
        }
        break;
    default: break;
    }
    return 1;
}

// --- Riding and attaching --------------------------------------------------------------

xMat4x3* zPlantTrap::GetAttachMat()
{
    World::xOGModel* model = ogModel.data;
    return model ? &model->Mat : nullptr;
}

// Points into the model's matrix, so it follows the plant but must not be kept beyond the model's
// life.
const xVec3* zPlantTrap::GetSoundPosition() const
{
    const World::xOGModel* model = ogModel.data;
    return model ? &model->Mat.pos : nullptr;
}

// Works out the carrier's motion and applies it to the matrix the plant had at the start, not to
// its present one, so rounding errors don't pile up. With plain shifts: relative -5 and carrier 7
// give a motion of 2, which takes an original place of 1 to 3. The body is then set to the same
// place.
void zPlantTrap::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*, xMat4x3* passengerOriginalMat,
                                bool, bool, float, float)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier || !relativeMat || !passengerOriginalMat)
        return;
    xMat4x3 motion;
    xMat4x3Mul(&motion, relativeMat, carrier);
    xMat4x3Mul(&model->Mat, passengerOriginalMat, &motion);
    if (placed.body)
    {
        hkTransform at;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, at, false);
        placed.body->setTransform(at);
    }
}

void zPlantTrap::DumpState(System::JsonWriter& json) const
{
    json.Key("state");
    json.Int(currentState);
    json.Key("Strength");
    json.Int(Strength);
    json.Key("CaptureTimeLeft");
    json.Float(CaptureTimeLeft);
    json.Key("CooldownTimeLeft");
    json.Float(CooldownTimeLeft);
    json.Key("trappedPlayer");
    json.Hex(trappedPlayer ? trappedPlayer->id : 0);
}

// --- Custom behaviours -----------------------------------------------------------------

void zPlantTrap::CustomBehavior::SetupCaptureSpheres()
{
    const World::xOGModel* model = plant->ogModel.data;
    const xVec3 c = plant->Position();
    xVec3 d = model ? model->Mat.at * -1.0f : xVec3{0.0f, 0.0f, -1.0f};
    numCaptureSpheres = kCaptureSpheres;
    for (int i = 0; i < 5; ++i)
    {
        const float a = float(i) * kSphereTurn;
        const float s = std::sin(a), co = std::cos(a);
        const xVec3 di{d.x * co + d.z * s, d.y, -d.x * s + d.z * co};
        captureSpheres[i] = c + di;
        captureSpheres[i + 5] = c + di * 1.5f;
    }
}

// A single sphere is enough. UpdatePlayers and UpdateSimpleObj use this to widen the plain capture
// radius.
bool zPlantTrap::CustomBehavior::inCaptureSpheres(const xVec3& q) const
{
    for (int i = 0; i < numCaptureSpheres; ++i)
    {
        const xVec3 centre = captureSpheres[i] - xVec3{0.0f, PLANTSPHEREOFFSET, 0.0f};
        const xVec3 d = q - centre;
        if (d.x * d.x + d.y * d.y + d.z * d.z < captureSphereRadius * captureSphereRadius)
            return true;
    }
    return false;
}

// Shared by both behaviours. The player's collision goes off before the controller is moved into
// the plant, whose body has just become solid. The model is moved along with the controller so
// that the two agree while the player is hidden.
void zPlantTrap::CustomBehavior::HoldPlayer(zCommonPlayer* player)
{
    plant->SetBodySolid(true);
    player->characterController.SetCollisionFilter(eNoCollisionLayer);
    player->zPlayerFlags &= ~PLAYER_FLAG_GROUND_SUPPORT;
    const xVec3 at = plant->Position();
    player->characterController.SetPosition(hkVector4(at.x, at.y, at.z));
    if (World::xOGModel* model = player->ogModel.data)
        model->Mat.pos = at;
    xEntHide(player);
    if (zQXPlayer* hero = zQXPlayerFrom(player))
        hero->kelpTrapLink = plant;
}

// The ordinary plant hurts once, at the bite, after the player has been put in place.
void zPlantTrap::CustomBehavior::PlayerTrapped()
{
    zCommonPlayer* player = plant->trappedPlayer;
    if (!player)
        return;
    HoldPlayer(player);
    zCombatDamageInfo info(plant, playerTrapDamage, Sext::eHitSource::eHitSourcePLANT, zHT_GENERAL, {}, {}, {}, 0,
                           -1);
    zCombatDamage(player, info);
    player->Rumble(3);
}

// Called from Release, which has already made the plant's body passable and still has
// trappedPlayer set. The player is placed first and collides again only afterwards.
void zPlantTrap::CustomBehavior::PlayerReleased()
{
    zCommonPlayer* player = plant->trappedPlayer;
    if (!player)
        return;
    player->zPlayerFlags |= PLAYER_FLAG_ENABLED;
    const xVec3 at = plant->Position();
    player->characterController.SetPosition(hkVector4(at.x, at.y, at.z));
    player->characterController.SetCollisionFilter(ePlayerLayer);
    player->ShowPlayer();
}

// Deals damage for as long as a player is held, whether or not the player gate is open. The timer
// is set anew rather than added to, so a long frame causes one hit and not several.
void zQXKelpTrapBehavior::PreUpdate(float dt)
{
    zCommonPlayer* player = plant->trappedPlayer;
    if (!player)
        return;
    damageTimer -= dt;
    if (damageTimer > 0.0f)
        return;
    zCombatDamageInfo info(plant, zPlantTrap::playerTrapDamage, Sext::eHitSource::eHitSourcePLANT, zHT_GENERAL, {}, {},
                           {}, 0x4, -1);
    zCombatDamage(player, info);
    damageTimer = kDamageInterval;
}

// Everybody else is skipped by UpdatePlayers before any distance is measured, so others neither
// warn the kelp nor count as leaving it.
bool zQXKelpTrapBehavior::PlayerInteractsWithTrap(zCommonPlayer* player)
{
    return player && player->eName == PLAYER_TUMBELZUNT;
}

// Unlike the ordinary plant it does no damage at the bite; the first comes from PreUpdate after
// kFirstDamageDelay.
void zQXKelpTrapBehavior::PlayerTrapped()
{
    zCommonPlayer* player = plant->trappedPlayer;
    if (!player)
        return;
    HoldPlayer(player);
    player->Rumble(3);
    damageTimer = kFirstDamageDelay;
}

void zQXKelpTrapBehavior::Cheat()
{
    if (zQXPlayer* hero = zQXPlayerFrom(plant->trappedPlayer))
        hero->kelpTrapLink = nullptr;
}

// Hits are claimed without effect, so they can't wear down Strength here, while the damage signal
// still passes through to the plant. The destroy event is taken over so that the effect and the
// collectibles come with it.
int zQXKelpTrapBehavior::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == kHitEvent)
        return 1;
    if (event == zPlantTrap::kEventDestroy)
    {
        SendSelf(plant, zPlantTrap::kWasDestroyed, 2, true);
        Destroy();
        return 1;
    }
    return 0;
}

// The shared end of mowing and the destroy event. Effect and collectibles are each optional: an id
// that finds nothing, or an object of another type, leaves that part out, and the plant is
// destroyed all the same.
void zQXKelpTrapBehavior::Destroy()
{
    const Sext::zPlantTrapAsset* asset = plant->asset;
    const World::xOGModel* model = plant->ogModel.data;
    xBase* script = zSceneFindObject(asset->QX_KelpTrap.mowFXSpawnID.Get());
    // An mowFX that is already set keeps a second destruction from taking another spawn point, and
    // the pool itself may have none to give.
    if (script && script->baseType == 259 && !mowFX && model)
    {
        zGameEffectSpawns& fx = *g_game.effectSpawns;
        mowFX = fx.GetNewPoolSpawnPoint("zPlantTrap");
        if (mowFX)
            fx.InitSpawnAt(mowFX, script, model->Mat, true);
    }
    if (auto* spawner = xBaseCast<zCollectibleSpawner>(zSceneFindObject(asset->QX_KelpTrap.collectiblesID.Get())))
        spawner->AddRequest("zPlantTrap", plant->Position() + xVec3{0.0f, 0.5f, 0.0f}, {2.0f, 2.0f, 2.0f}, plant);
    plant->ChangeState(zPlantTrap::PLANT_Destroyed);
}
