// The shooting player's pointer work: energies, grabs and shakes as the
// villain's, its own aiming through the pointer markers, arcs fired at once,
// and collectible pulls that add a round.
#include "Game/Players/zShootingPlayerShakeHelper.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Game/Cameras/zCam.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zGrumwickReticle.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zTarget.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/NPC/zNPCEntity.h"
#include "Schema/Sext/NPC.h"
#include "Platform/Physics/hkpCollectors.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the pointer into aimed zaps, grabs and collectible pulls, one frame at a time. Update
// restores energy and ends finished grabs first, then carries on a running shake or pull, and only
// while the reticle is shown does it smooth the reticle, cast a ray through it and choose an
// action from what the ray meets. canZap and isWithinRange filter the targets for both the aim
// assist and the ray, and GetGrabPos gives the point they measure to. TryGrab and PullCollectible
// set the state that lasts over frames (shakeEnt, targettedCollectible, hideReticle) and Release
// takes it down. A shake goes on only while shakeEnt is also the shared manager's current entity.
constexpr uint32_t kEventSetGrumwickHurtMode = Util::EventId("SetGrumwickHurtMode");
constexpr uint32_t kEventSetShootingStunMode = Util::EventId("SetGrumwickStunMode");
constexpr int kStartAmmo = 6;

uint32_t ShootingTypeOf(const xBase* object)
{
    // Null gives 0, so callers can switch on a missing object without testing it first.
    return object ? object->baseType : 0;
}

// Events to every reticle object.
void ToReticles(uint32_t event)
{
    zEntEventAllOfType(event, zGrumwickReticle::kType);
}

// A destructible with hit points left.
bool Intact(const zDestructible* d)
{
    // The comparison is strict: 3 points with 2 damage leaves 1 and counts, 3 with 3 leaves 0 and
    // does not. An object without a destructible is not intact either.
    return d && d->totalHitPoints - d->currentDamageTotal > 0.0f;
}

// Simple objects and platforms each hold their own destructible field, so both casts are tried in
// turn. Null means another type or an object that has none, and Intact takes both as no target.
zDestructible* ShootingDestructibleOf(xBase* object)
{
    if (auto* simple = xBaseCast<zEntSimpleObj>(object))
        return simple->destructible;
    if (auto* platform = xBaseCast<zPlatform>(object))
        return platform->destructible;
    return nullptr;
}

// An arc fired at `to` for `time` seconds, "On" with `delay` as parameter.
void FireArc(xBase* arc, float& timer, const xVec3& to, float time, float delay)
{
    // The timer is left alone when nothing is fired, so an arc that is already lit still goes out
    // on its own time.
    if (!arc || time <= 0.0f)
        return;
    // The end is moved before the On event, so the arc does not light up at its previous target.
    zGrumwickArcEnd(arc, to);
    unsigned char params[4];
    // The parameter travels as raw big-endian bytes, not as a native float; the buffer must stay
    // as large as the float stored in it.
    Endian::StoreBig(params, delay);
    zEntEvent(nullptr, 0, arc, eEventOn, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_NO);
    // Update counts this down and sends the Off event. Firing again while the arc is lit starts
    // the time afresh.
    timer = time;
}

// The first hit of the aiming ray that is not a trigger or the player's own
// probe: its point, and its object's owner.
bool AimRay(const xVec3& from, const xVec3& dir, float length, const void* ignore, xVec3& hitPos, xBase*& hitBase)
{
    // A miss leaves the owner null but does not write hitPos, so the caller has to give that a
    // value beforehand.
    hitBase = nullptr;
    const xVec3 to = from + dir * length;
    hkVector4 hit;
    float distance = 0.0f;
    void* object = nullptr;
    // With no probe to ignore the count passed is 0, so the null entry is not read as an object.
    const void* const ignoreList[1] = {ignore};
    if (!HavokRayCastStopFilterCollide(hkVector4(from.x, from.y, from.z), hkVector4(to.x, to.y, to.z), hit, distance,
                                       &object, ignoreList, ignore ? 1 : 0, eDynamicSimpleObjLayer))
        return false;
    // The point is rebuilt from the distance along dir: a start at z = 0, dir along +z and a
    // distance of 12 give z = 12.
    hitPos = from + dir * distance;
    // The owner can be null although true is returned. Update then treats the hit as a point on
    // the world, not as a target.
    hitBase = xBaseFromHavok(static_cast<const hkpWorldObject*>(object));
    return true;
}

} // namespace

// --- Objects it aims at ---------------------------------------------------------------------

bool zShootingPlayerShakeHelper::canZap(xBase* object) const
{
    switch (ShootingTypeOf(object))
    {
    case kPointerTypeNPCEntity: {
        auto* npc = xBaseCast<zNPCEntity>(object);
        const Sext::NPCTemplate* t = npc ? npc->npcTemplateAsset : nullptr;
        // An NPC that fails the cast or has no template cannot be targeted.
        return t && t->GrumwickTargetable.get();
    }
    case kPointerTypePlatform:
    case kPointerTypeSimpleObject:
        // Once its hit points are used up an object stops attracting the reticle and can no longer
        // be zapped or grabbed.
        return Intact(ShootingDestructibleOf(object));
    case kPointerTypeFloatingCollectible: {
        const int state = g_pointerWorldObjects->CollectibleState(object);
        // Both states can be zapped, but Update pulls a collectible only in state 1.
        return state == 1 || state == 2;
    }
    case kPointerTypeTiki:
        return true;
    default:
        return false;
    }
}

bool zShootingPlayerShakeHelper::isWithinRange(const xVec3& playerPos, xBase* object) const
{
    // The types here match those in canZap and GetGrabPos. A new target type has to be added to
    // all three, or it is refused here or measured from the world's origin.
    switch (ShootingTypeOf(object))
    {
    case kPointerTypeNPCEntity:
    case kPointerTypePlatform:
    case kPointerTypeSimpleObject:
    case kPointerTypeFloatingCollectible:
    case kPointerTypeTiki:
        // The distance runs to the grab point, not to the object's own origin, and the limit
        // itself is outside: with 50, a target at 49.9 passes and one at 50 fails.
        return (GetGrabPos(object) - playerPos).length() < tweakParams.GrabMaxDistFromPlayer;
    default:
        return false;
    }
}

xVec3 zShootingPlayerShakeHelper::GetGrabPos(xBase* object)
{
    // This zero vector is also the answer for null, for other types and for a failed cast, so a
    // caller should know the object is valid before trusting the position.
    xVec3 at{};
    switch (ShootingTypeOf(object))
    {
    case kPointerTypeNPCEntity:
        if (auto* npc = xBaseCast<zNPCEntity>(object))
            npc->GetBoneWorldPosition(1, at);
        break;
    case kPointerTypeTiki:
        at = g_pointerWorldObjects->TikiCenter(object);
        break;
    case kPointerTypeFloatingCollectible:
        at = zPointerModelPosition(object);
        break;
    case kPointerTypePlatform:
    case kPointerTypeSimpleObject:
        // The middle of the bounding box is used because the origin of a model may lie at its edge
        // or base.
        if (const xEnt* ent = zCombatAsEntity(object))
            xEntGetCenterFromAABB(ent, at);
        break;
    default:
        break;
    }
    return at;
}

// --- Set-up ---------------------------------------------------------------------------------

void zShootingPlayerShakeHelper::Clear(zPlayer* player)
{
    // The arcs and the effect script are not touched here, so a Reset keeps them; Init clears or
    // looks them up itself.
    shakeEnt = nullptr;
    targettedBase = nullptr;
    targettedPosition = {};
    targettedCollectible = nullptr;
    collectibleGrabTimer = 0.0f;
    hideReticle = false;
    // Set opposite to hideReticle, so the first Update that leaves the reticle visible sees a
    // change and sends the show event.
    prevHideReticle = true;
    // Makes the next aim update snap to the pointer instead of gliding there from the centre.
    reticleOffScreen = true;
    grabPos = {};
    grabTime = grabOffscreenTime = grabOutOfRangeTime = 0.0f;
    // The whole energy record is replaced, so the starting rounds have to be set after it.
    energy = zGrumwickShakeEnergy{};
    energy.zapAmmo = kStartAmmo;
    inDamageMode = true;
    reticleActualPos = reticleGoalPos = reticleAssistedPos = {0.0f, 0.0f};
    stunElectricArcTimer = damageElectricArcTimer = 0.0f;
    // The spawn point goes back to its pool before the pointer is dropped; otherwise the pool
    // would lose it.
    if (shakeEffectSpawnPt)
        g_game.effectSpawns->ReturnPoolSpawnPoint(shakeEffectSpawnPt);
    shakeEffectSpawnPt = nullptr;
    swingGesture.Reset();
    shakeGesture.Reset();
    // The HUD keeps its own display, so it is told the mode and the rounds whenever they are set
    // anew.
    zEntEventAllOfType(inDamageMode ? kEventSetGrumwickHurtMode : kEventSetShootingStunMode, kQXHudSettingsType);
    zGrumwickSendAmmo(energy.zapAmmo);
    if (player && player->target)
    {
        player->target->owner = player;
        player->target->Reset();
    }
}

void zShootingPlayerShakeHelper::Init(zPlayer* player)
{
    // These must be null before Clear runs, because Clear returns any spawn point it finds to the
    // pool.
    stunElectricArc = damageElectricArc = shakeElectricArc = nullptr;
    shakeEffectSpawnPt = nullptr;
    Clear(player);
    shakeEffectFXScript = zGrumwickFindNamed("ShootingShakeVFX_ref");
}

void zShootingPlayerShakeHelper::Reset(zPlayer* player)
{
    Clear(player);
    // The physics world is fetched again at each Reset, so the target does not keep a pointer to
    // an earlier one.
    if (player && player->target)
        player->target->havokWorld = xHavok_GetWorld();
}

// --- Grabs, pulls and zaps ------------------------------------------------------------------

void zShootingPlayerShakeHelper::StartShakeEffect(const xVec3& at, const xMat4x3& camera)
{
    // An effect that is already running is kept, so the helper holds at most one pool spawn point.
    if (!shakeEffectFXScript || shakeEffectSpawnPt)
        return;
    shakeEffectSpawnPt = g_game.effectSpawns->GetNewPoolSpawnPoint("Shooting_Shake");
    // The pool may have nothing to give; the grab or pull then goes on without the effect.
    if (shakeEffectSpawnPt)
        g_game.effectSpawns->InitSpawnAt(shakeEffectSpawnPt, shakeEffectFXScript, zGrumwickPlacedAt(camera, at), false);
}

void zShootingPlayerShakeHelper::Release()
{
    if (shakeEnt)
    {
        // The manager is freed even when the entity is kept below. That is what stops the shaking,
        // as Update compares shakeEnt with currentEnt.
        g_shootingShakeManager.currentEnt = nullptr;
        // While the entity stays grabbable it is kept but no longer shaken.
        if (!(shakeEnt->moreFlags & 0x800))
        {
            shakeEnt = nullptr;
            swingGesture.Reset();
            shakeGesture.Reset();
        }
    }
    // A pull given up here is neither collected nor adds a round.
    targettedCollectible = nullptr;
    // Also reached when only a pull was running. If the entity was kept, the reticle stays hidden
    // and the arc and effect stay on until a later call finds the flag clear.
    if (!shakeEnt)
    {
        hideReticle = false;
        zGrumwickArcEvent(shakeElectricArc, eEventOff);
        if (shakeEffectSpawnPt)
            g_game.effectSpawns->ReturnPoolSpawnPoint(shakeEffectSpawnPt);
        shakeEffectSpawnPt = nullptr;
    }
}

// StartShake stands last in the test because it takes the shared manager: it must not run for a
// grab that a missing entity, canFire or the energy already rules out. A bar at 0.99 is still a
// miss.
shootingState zShootingPlayerShakeHelper::TryGrab(xEnt* ent, const xMat4x3& camera, bool canFire)
{
    // A grab needs a full bar.
    if (!ent || !canFire || energy.energyShake < 1.0f || !g_shootingShakeManager.StartShake(ent, camera.pos))
        return SHOOTING_ShakeMiss;
    shakeEnt = ent;
    // As the villain's: the grab holds the entity where its model stands.
    grabPos = ent->Model() ? ent->Model()->Mat.pos : GetGrabPos(ent);
    // Times left from an earlier grab would otherwise count towards ending this one.
    grabTime = grabOffscreenTime = grabOutOfRangeTime = 0.0f;
    // From the next frame on this makes Update return before the aiming steps, so nothing else can
    // be targeted during the grab.
    hideReticle = true;
    if (shakeElectricArc)
    {
        zGrumwickArcEnd(shakeElectricArc, grabPos);
        zGrumwickArcEvent(shakeElectricArc, eEventOn);
    }
    StartShakeEffect(grabPos, camera);
    return SHOOTING_Shake;
}

// Needs neither energy nor the shake manager. It only sets the pull going: Update counts
// collectibleGrabTimer down and does the collecting, and Release can break it off before then.
shootingState zShootingPlayerShakeHelper::PullCollectible(xBase* collectible, const xMat4x3& camera)
{
    targettedCollectible = collectible;
    collectibleGrabTimer = tweakParams.GrabCollectibleGrabTime;
    // Pulls share this clock with grabs, so it has to start from zero here too.
    grabTime = 0.0f;
    hideReticle = true;
    g_pointerWorldObjects->TurnUnhappy(collectible);
    const xVec3 at = GetGrabPos(collectible);
    if (shakeElectricArc)
    {
        zGrumwickArcEnd(shakeElectricArc, at);
        zGrumwickArcEvent(shakeElectricArc, eEventOn);
    }
    StartShakeEffect(at, camera);
    return SHOOTING_Shake;
}

// A null target is a shot into the world: it still costs the delay or the stun bar and still draws
// its arc, but hurts nothing. A miss returns before any state changes.
shootingState zShootingPlayerShakeHelper::tryZap(zPlayer* player, xBase* target, const xVec3& targetPos)
{
    if (inDamageMode)
    {
        if (energy.zapAmmo <= 0 || energy.zapDelayTime > 0.0f)
            return SHOOTING_ZapMiss;
        // The rounds are shown, not spent: the delay alone limits damage zaps.
        zGrumwickSendAmmo(energy.zapAmmo);
        // Set before the target is looked at, so shots into the world are held to the same rate.
        energy.zapDelayTime = tweakParams.ZapDamageDelay;
        if (target)
        {
            zCombatDamageInfo hit(player, tweakParams.ZapDamageAmount, Sext::eHitSource::eHitSourceGRUMWICK_DAMAGE,
                                  zHT_GENERAL, {}, targetPos, {}, 0, -1);
            zCombatDamage(target, hit);
        }
        FireArc(damageElectricArc, damageElectricArcTimer, targetPos, tweakParams.DamageElectricArcTime,
                tweakParams.DamageDelayTime);
        return SHOOTING_ZapHurt;
    }
    // The bar must be full: 0.9 misses and stays at 0.9, while 1.0 fires and drops to 0.
    if (energy.energyStun < 1.0f)
        return SHOOTING_ZapMiss;
    energy.energyStun = 0.0f;
    energy.energyStunDelayTime = 0.0f;
    if (target)
    {
        // The damage is zero; the hit source alone tells the target that this is a stun.
        zCombatDamageInfo hit(player, 0.0f, Sext::eHitSource::eHitSourceGRUMWICK_STUN, zHT_GENERAL, {}, targetPos, {},
                              0, -1);
        zCombatDamage(target, hit);
        if (ShootingTypeOf(target) == kPointerTypeFloatingCollectible)
            g_pointerWorldObjects->TurnUnhappy(target);
    }
    FireArc(stunElectricArc, stunElectricArcTimer, targetPos, tweakParams.StunElectricArcTime,
            tweakParams.StunDelayTime);
    return SHOOTING_ZapStun;
}

// --- Aiming ---------------------------------------------------------------------------------

bool zShootingPlayerShakeHelper::updateAimAssistReticle(zPlayerInput* input, int viewportIndex,
                                                        const xVec3& playerPos, const xVec3& camPos, float dt)
{
    // Pointer x and y both run from -1 to 1 over unequal lengths. Scaling x by the aspect makes
    // distances equal in both directions: on 16:9 an x of 0.45 becomes 0.8.
    const float aspect = zViewportIsWidescreen() ? 16.0f / 9.0f : 4.0f / 3.0f;
    zPlayerInputNS::IRStatus status = zPlayerInputNS::IR_ERROR;
    const xVec2 pointer = input ? input->GetIR(status, zPlayerInputNS::PADTYPE_GAME) : xVec2{0.0f, 0.0f};
    // The status starts as an error, so a missing input ends here as well. Update reads the false
    // result as a ban on firing.
    if (!input || input->IsPadDisabled() || status == zPlayerInputNS::IR_ERROR)
    {
        reticleActualPos = reticleGoalPos = reticleAssistedPos = {0.0f, 0.0f};
        reticleOffScreen = true;
        return false;
    }
    // Screen x in the display's units (the aspect across) while it is worked.
    reticleActualPos = {pointer.x * aspect, pointer.y};
    // The assisted position is stored between frames without the aspect, so it is scaled here and
    // divided again at the end. Dropping either half would make it drift sideways every frame.
    reticleAssistedPos.x *= aspect;
    // After a time off screen there is no useful old position to ease from.
    if (reticleOffScreen)
        reticleAssistedPos = reticleActualPos;

    // The nearest target on screen around the pointer pulls the reticle.
    xVec3 dir;
    // The direction needs the plain pointer, not the copy with the aspect in it.
    zViewportScreenToWorldDir(viewportIndex, pointer, dir);
    const xVec3 to = camPos + dir * tweakParams.AimAssistCastDistanceFromCamera;
    hkpAllCdPointCollector collector;
    // A wide sweep finds targets beside the pointer, which a thin ray would pass by. It only
    // gathers candidates; the choice among them is made on screen.
    xHavok_SphereCastInSimWorldPerFace(hkVector4(camPos.x, camPos.y, camPos.z), hkVector4(to.x, to.y, to.z),
                                       tweakParams.AimAssistCastRadius, collector, eGrumwickBeamLayer);
    float nearest = tweakParams.AimAssistMaxScreenSpaceDistance;
    bool found = false;
    xVec2 winner{};
    for (const hkpCdPoint& point : collector.getHits())
    {
        // One object may appear in several hits. That does no harm, as each repeat gives the same
        // distance and the comparison below is strict.
        xBase* owner = xBaseFromHavok(point.m_cdBodyB.getRootCollidable());
        if (!owner || !canZap(owner) || !isWithinRange(playerPos, owner))
            continue;
        xVec2 screen;
        float inverse;
        if (!zViewportWorldToScreen(viewportIndex, GetGrabPos(owner), screen, inverse, false))
            continue;
        screen.x *= aspect;
        const float d = std::sqrt((screen - reticleActualPos).length2());
        // The search starts at the greatest allowed distance, so a target at or beyond it cannot
        // win, and of two equally near the first is kept.
        if (d < nearest)
        {
            nearest = d;
            winner = screen;
            found = true;
        }
    }
    // The closer the pointer is to the winner, the stronger the pull.
    reticleGoalPos = reticleActualPos;
    // With a limit of 0.4, a winner 0.1 away has a weight of 0.75 and draws the goal three
    // quarters of the way; at 0.4 the weight would be 0, so the pull fades in without a jump.
    if (found)
        reticleGoalPos += (winner - reticleActualPos) * (1.0f - nearest / tweakParams.AimAssistMaxScreenSpaceDistance);
    // Closes part of the gap each frame: a rate of 25 at 1/60 second gives about 0.42. The cap of
    // 1 keeps a long frame, here above 0.04 seconds, from overshooting the goal.
    reticleAssistedPos += (reticleGoalPos - reticleAssistedPos) * std::min(tweakParams.AimAssistTrackingRate * dt, 1.0f);

    reticleActualPos.x /= aspect;
    reticleGoalPos.x /= aspect;
    reticleAssistedPos.x /= aspect;
    // Clamped only after the aspect is taken out, since the limits are those of the plain screen
    // units.
    reticleAssistedPos = {std::clamp(reticleAssistedPos.x, -1.0f, 1.0f), std::clamp(reticleAssistedPos.y, -1.0f, 1.0f)};
    reticleOffScreen = false;
    return true;
}

// --- The frame ------------------------------------------------------------------------------

shootingState zShootingPlayerShakeHelper::Update(zPlayer* player, zPlayer* parentPlayer, float dt,
                                                 const xVec3* emitterPosIn, bool canFire)
{
    using namespace zPlayerInputNS;
    shootingState answer = SHOOTING_Idle;
    zPlayerInput* input = player->playerInput;
    zShootingShakeManager& manager = g_shootingShakeManager;
    const int viewport = player->viewportIndex;
    const xMat4x3& camera = zViewportGetCamera(viewport).camGroup.mat;
    // A parent without a model cannot give a frame, so the camera serves then too. The reference
    // is where ranges are measured from; the aiming ray starts at the camera in either case.
    const bool ownFrame = !parentPlayer || parentPlayer == player || !parentPlayer->Model();
    const xMat4x3& reference = ownFrame ? camera : parentPlayer->Model()->Mat;
    const xVec3 emitterPos = emitterPosIn ? *emitterPosIn : reference.pos;

    // 1: energies and the zap delay.
    energy.Restore(tweakParams, dt);

    // 2: letting go of the grab button ends a grab at once.
    const bool letGo = !(input && input->On(GAMEACTION_QX_GRUMWICK_GRAB, false, true));
    // A collectible that has already been collected no longer counts as being pulled.
    const bool pulling = targettedCollectible && !g_pointerWorldObjects->CollectibleCollected(targettedCollectible);
    // Done before the shaking step, so an entity let go in this frame is not shaken once more.
    if (zGrumwickGrabEnds(tweakParams, energy, shakeEnt, letGo, grabTime, grabOffscreenTime, grabOutOfRangeTime,
                          pulling))
        Release();

    // 3: the reticle shows only for a human.
    if (!input || input->IsAI())
        hideReticle = reticleOffScreen = true;
    if (player->target)
        player->target->ToggleMarkers(!hideReticle);
    // The markers are set each frame, but the reticle objects get an event only when the state
    // changes.
    if (hideReticle != prevHideReticle)
    {
        prevHideReticle = hideReticle;
        ToReticles(hideReticle ? zGrumwickReticle::kEventHideReticle : zGrumwickReticle::kEventShowReticle);
    }

    // 4: shaking the grabbed entity.
    if (shakeEnt && shakeEnt == manager.currentEnt)
    {
        // An entity that Release kept does not get here, because the manager's current entity is
        // null by then.
        answer = SHOOTING_Shake;
        zGrumwickShakeFrame(manager, shakeEnt, tweakParams, energy, swingGesture, shakeGesture, input, camera.pos, dt);
        zGrumwickGrabTimers(tweakParams, viewport, grabPos, reference.pos, dt, grabTime, grabOffscreenTime,
                            grabOutOfRangeTime);
        // The arc and effect follow the entity as it moves, while the timers above measure from
        // grabPos, which stays where the grab began.
        targettedPosition = GetGrabPos(shakeEnt);
        zGrumwickArcEnd(shakeElectricArc, targettedPosition);
        if (shakeEffectSpawnPt)
            g_game.effectSpawns->SetSpawnMat(shakeEffectSpawnPt, zGrumwickPlacedAt(camera, targettedPosition));
        // The zap's result replaces the shake as the answer, even when it is a miss.
        if (input && input->Pressed(GAMEACTION_QX_GRUMWICK_B, false, true))
            answer = tryZap(player, shakeEnt, targettedPosition);
    }

    // 5: pulling a collectible; when it is collected it adds a round.
    if (targettedCollectible)
    {
        answer = SHOOTING_Shake;
        targettedPosition = GetGrabPos(targettedCollectible);
        zGrumwickArcEnd(shakeElectricArc, targettedPosition);
        collectibleGrabTimer -= dt;
        grabTime += dt;
        if (collectibleGrabTimer <= 0.0f)
        {
            g_pointerWorldObjects->StartCollecting(targettedCollectible, player);
            targettedCollectible = nullptr;
            // The cap is tested before adding: with a maximum of 6, 5 rounds become 6 and 6 stay
            // 6.
            if (energy.zapAmmo < tweakParams.ZapDamageMaxAmmo)
                ++energy.zapAmmo;
            zGrumwickSendAmmo(energy.zapAmmo);
        }
    }

    // 6: the arcs go out when their time is up.
    if (zGrumwickCountDown(stunElectricArcTimer, dt))
        zGrumwickArcEvent(stunElectricArc, eEventOff);
    if (zGrumwickCountDown(damageElectricArcTimer, dt))
        zGrumwickArcEvent(damageElectricArc, eEventOff);
    // The countdowns above must stay before this return, or an arc would burn on for as long as a
    // grab hides the reticle.
    if (hideReticle)
        return answer;

    // 7, 8: the reticle and the markers on it.
    zTarget* target = player->target;
    if (target)
    {
        target->pad = input;
        target->cameraMatrix = camera;
    }
    // Without a pointer the reticle sits at the centre, so firing is barred rather than aimed
    // there.
    const bool pointerOn = updateAimAssistReticle(input, viewport, reference.pos, camera.pos, dt);
    if (!pointerOn)
        canFire = false;
    // Half the screen size turns -1 to 1 into marker units: an x of 0.5 is 320 on widescreen and
    // 240 otherwise, a y of 0.5 is 180.
    if (target)
        target->SetMarkersXY(reticleAssistedPos.x * (zViewportIsWidescreen() ? 640.0f : 480.0f),
                             reticleAssistedPos.y * 360.0f);

    // 9: the aiming ray.
    xVec3 dir;
    zViewportScreenToWorldDir(viewport, reticleAssistedPos, dir);
    xVec3 hitPos{};
    xBase* hitBase = nullptr;
    const bool hit = pointerOn && AimRay(camera.pos, dir, tweakParams.MaxRayCastDistance, ownPhantom, hitPos, hitBase);
    xEnt* hitEnt = zCombatAsEntity(hitBase);
    if (target)
        target->SetHitDetected(false);
    // Found afresh every frame, so it does not outlast the ray's contact with the object.
    targettedBase = nullptr;
    bool grabbable = false;
    const bool firePressed = input && input->Pressed(GAMEACTION_QX_GRUMWICK_B, false, true);

    // This test must come before the zap branch, since canZap accepts state 1 too and would take
    // the collectible as something to shoot.
    if (hitBase && ShootingTypeOf(hitBase) == kPointerTypeFloatingCollectible &&
        g_pointerWorldObjects->CollectibleState(hitBase) == 1 &&
        !g_pointerWorldObjects->CollectibleCollected(hitBase) && isWithinRange(reference.pos, hitBase))
    {
        // 10: a collectible to pull.
        if (target)
            target->SetHitDetected(true);
        targettedBase = hitBase;
        grabbable = true;
        if (firePressed && canFire)
            answer = PullCollectible(hitBase, camera);
    }
    else if (hitBase && canZap(hitBase) && isWithinRange(reference.pos, hitBase))
    {
        // 11: a zap at what the ray rests on.
        if (target)
            target->SetHitDetected(true);
        targettedBase = hitBase;
        targettedPosition = hitPos;
        const bool eye = inDamageMode ? energy.zapAmmo > 0 : energy.energyStun > 0.0f;
        ToReticles(!eye         ? zGrumwickReticle::kEventSetReticleEyeNeutral
                   : inDamageMode ? zGrumwickReticle::kEventSetReticleEyeHurtable
                                  : zGrumwickReticle::kEventSetReticleEyeStunnable);
        if (firePressed && canFire)
            answer = tryZap(player, hitBase, hitPos);
    }
    else
    {
        // 12: a zap into the world.
        ToReticles(zGrumwickReticle::kEventSetReticleEyeNeutral);
        const float range = tweakParams.ZapIneffectiveArcRange;
        // Squared lengths are compared, which spares a root: with a range of 9 the limit is 81, so
        // a hit 8 away (64) is used. Anything farther, or no hit, gets a made-up end point within
        // the arc's reach.
        if (hit && (hitPos - emitterPos).length2() <= range * range)
            targettedPosition = hitPos;
        else
            targettedPosition = zGrumwickIneffectiveZapPos(emitterPos, camera.pos, dir, range);
        if (firePressed && canFire)
            answer = tryZap(player, nullptr, targettedPosition);
    }

    // 13: a grab.
    const bool grabPressed = input && input->Pressed(GAMEACTION_QX_GRUMWICK_GRAB, false, true);
    // Stands apart from the branches above, so one entity can be open to both a zap and a grab.
    // With both buttons pressed in one frame, the grab's answer replaces the zap's.
    if (hitEnt && ShootingTypeOf(hitBase) != kPointerTypeFloatingCollectible && (hitEnt->moreFlags & 0x400) &&
        canZap(hitBase) && isWithinRange(reference.pos, hitBase) &&
        zGrumwickOnScreen(viewport, GetGrabPos(hitBase)))
    {
        if (target)
            target->SetHitDetected(true);
        targettedBase = hitBase;
        grabbable = true;
        if (grabPressed && canFire)
            answer = TryGrab(hitEnt, camera, canFire);
    }

    // 14: a grab at nothing (no rumble).
    if (answer != SHOOTING_Shake && grabPressed && canFire)
        answer = SHOOTING_ShakeMiss;

    // 15: the rim and the HUD's bars.
    ToReticles(grabbable ? zGrumwickReticle::kEventSetReticleRimGrabbable
                         : zGrumwickReticle::kEventSetReticleRimNeutral);
    // Sent after the actions, so a stun bar emptied in this frame is shown empty at once.
    zGrumwickSendHudBars(energy);
    return answer;
}
