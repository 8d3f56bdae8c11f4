// The attacker's hit machinery: attack tracking from the owner's animation, hit
// spheres on bones swept through the physics world, and one hit per object
// found.
#include "Game/Combat/zCombat.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xScene.h"
#include "Game/Combat/zCombatHitSpot.h"
#include "Game/Entities/xBSP.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCTemplate.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>

// Turns the owner's playing animation into hits. Each PostUpdate follows the animation state to
// find which row of the attack table runs and at what time, places that row's spheres on their
// bones and, inside the hit window, sweeps each sphere from its last centre to its new one.
// Contacts then pass the victim's own rules and a ring of objects already hit before they become
// damage to an entity or a hit event to another object. runningAttack is shared by all these steps
// and can change in the middle of a sweep through a hit call-back, so the loops test it again on
// every pass.
std::optional<float> zCombat::hammerRumbleRange;
// Zero puts no scene under the rule; otherwise the first hit spot in the scene with this ID is
// open to the buffed hero alone, as CheckHitSpotActive tests.
uint32_t zCombat::buffedHitSpotScene = 0;

namespace {

// Owners that melee sweeps never hit.
constexpr uint32_t kTypeFloatingCollectible = 109;
constexpr uint32_t kTypeFXShrapnel = 228;

// Events between a spin attacker and a spinning victim (both ways).
constexpr uint32_t kEventSpinClash = 0x9D9D3842;

// A hit sphere's radius scales by the mean of its bone's axis scales; the
// factor is a third in single precision as the game stores it.
const float kOneThird = std::bit_cast<float>(0x3EAAAA9Fu);
// Centres closer than this (squared) query as a sphere, not a capsule.
constexpr float kSweepMinMove2 = 1e-10f;
// Hammer shake of an attack by a player.
constexpr float kPlayerHammerShake = 0.15f;
// Knock-back of an explosive puck struck by a hammer: horizontal speed
// (units a second) from the puck to the attacker, and the upward speed.
constexpr float kPuckKnockbackXZ = 5.0f;
constexpr float kPuckKnockbackY = 3.0f;
// An impact within this of zero counts as none: the damage then carries no knock-back and no
// knock-back flag.
constexpr float kImpactEpsilon = 0.00001f;

// Null when the owner, its model, its animation or a first layer is missing; the callers then go
// on with no state, time 0 and step 0.
const xAnimSingle* FirstLayer(const xEnt* owner)
{
    const World::xOGModel* model = owner ? owner->Model() : nullptr;
    return model && model->Anim && model->Anim->NumSingle > 0 ? &model->Anim->Single[0] : nullptr;
}

// The hero (its character 6) running its hammer attack.
bool IsHeroHammering(const xBase* attacker)
{
    return zPlayerNameOf(attacker) == PLAYER_TUMBELZUNT &&
           zPlayers().CurrentActionID(attacker) == kQXActionHammerAttack;
}

// The hero's power-up state in its buffed form.
constexpr int kHeroPowerupBuffed = 1;

// A stored vector of an event record from a point.
void StoreVec3(Sext::vec3& out, const xVec3& v)
{
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
}

// Two spinners meet: the hero struck while spinning in its spin attack, or an
// NPC whose combat component's attack state folds to spin struck by a player.
bool SpinClash(const xBase* attacker, const xBase* victim)
{
    if (zPlayerNameOf(victim) == PLAYER_TUMBELZUNT &&
        zCombatGetBaseAttackQX(g_heroCombat->AttackState(victim)) == eHitSourceSPIN_ATTACK &&
        zPlayers().CurrentActionID(victim) == kQXActionSpinAttack)
        return true;
    const auto* body = zCombatIsPlayer(attacker) && zCombatIsNPCEntity(victim) ? dynamic_cast<const zNPCEntity*>(victim) : nullptr;
    const zNPCBase* npc = body ? body->owner : nullptr;
    return npc && npc->npcCombat && zCombatGetBaseAttackQX(npc->npcCombat->attackState) == eHitSourceSPIN_ATTACK;
}

} // namespace

void zCombatContact(const hkpRootCdBodyPair& pair, xVec3& location, xVec3& normal)
{
    hkVector4 point(0, 0, 0), direction(0, 0, 0);
    xHavok_GetPenetrationInformation(pair.m_rootCollidableA, pair.m_rootCollidableB, point, direction);
    location = zCombatFromHavok(point);
    normal = zCombatFromHavok(direction);
}

// --- The attack table ----------------------------------------------------------------

zCombatAttack::zCombatAttack()
{
    // The defaults below have to follow the memset, which would wipe them out. The sweeps skip a
    // bone slot just when it holds kNoHitBone, so unused slots must carry that value.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    source = eHitSourceGENERAL;
    hitFilter = ePlayerLayer;
    hitsBSP = false;
    for (hitBoneInfo& bone : hitBones)
        bone.bone = kNoHitBone;
}

// --- Set-up ----------------------------------------------------------------------------

void zCombat::Setup(const xHierarchyBoundInitData* init, unsigned int count, void*)
{
    if (init)
        xHierarchyBoundSetup(&bounds, init, 0, nullptr);
    else
        xHierarchyBoundSetup(&bounds, count, nullptr);
}

void zCombat::Init(const xHierarchyBoundInitData* init, float masterRadius, int masterBone,
                   const zCombatAttack* table, unsigned short tableSize, zCombatHitSpot* spots,
                   unsigned short spotCount, float hitPoints, float scale, const char*, const char**, int)
{
    if (init)
        xHierarchyBoundInit(&bounds, init, masterRadius, masterBone, scale);
    else
        bounds = xHierarchyBound{};
    // The table and the hit spots are kept as pointers, not copied, and runningAttack later points
    // into the table, so both arrays have to outlive their use here.
    stateTable = table;
    stateTableSize = tableSize;
    hitSpots = spots;
    hitSpotCount = spotCount;
    hitProfile = 0;
    currentHitPoints = maximumHitPoints = hitPoints;
    // With no state remembered, the first update that finds an animation state treats it as a
    // change and can start its attack at once.
    animationState = nullptr;
    runningAttack = nullptr;
    forceReset = false;
}

// --- Attacks -------------------------------------------------------------------------

const zCombatAttack* zCombat::FindAttackState(unsigned int stateID) const
{
    // The whole table is searched, so with two rows for one state the later one wins; null when
    // there is none.
    const zCombatAttack* found = nullptr;
    for (int i = 0; i < stateTableSize; ++i)
    {
        if (stateTable[i].state == stateID)
            found = &stateTable[i];
    }
    return found;
}

// A count of 0 with both indices at -1 is the empty ring that RecordHit expects. The spheres and
// currentDamage are left alone; they are set anew when an attack starts.
void zCombat::ClearRunningAttack(xEnt*)
{
    runningAttackTimer = 0.0f;
    hitObjectCount = 0;
    firstValidHitObjectIndex = lastValidHitObjectIndex = -1;
    hitEnv = hitObject = false;
    runningAttack = nullptr;
    runningEffect = runningBlur = false;
    lastNPCDamaged = nullptr;
    forceReset = false;
}

// Emptying the ring first lets the new attack hit objects that the last one struck. A state
// without a row leaves no attack running and returns null.
const zCombatAttack* zCombat::StartNewAttack(xEnt* owner, unsigned int stateID)
{
    ClearRunningAttack(owner);
    const xAnimSingle* layer = FirstLayer(owner);
    runningAttackTimer = layer ? layer->Time : 0.0f;
    runningAttack = FindAttackState(stateID);
    // Taken afresh from the row, because DamageDecays lowers currentDamage from hit to hit.
    if (runningAttack)
        currentDamage = runningAttack->damage;
    return runningAttack;
}

// The moment after which a chained attack may take over without cutting off the hit window, the
// effect or the rumble: ends of 0.4 and 0.5 and a rumble at 0.1 give 0.5.
float zCombat::GetRunningAttackLastTime() const
{
    if (!runningAttack)
        return -FLT_MAX;
    return std::max({runningAttack->attackEnd, runningAttack->effectEnd, runningAttack->rumbleEffect.startTime});
}

// Needs a running attack. Equal times mean no effect, and an end before the start means no end:
// 0.2 to 0.5 runs between the two, 0.2 to 0 from 0.2 onwards.
bool zCombat::ShouldRunEffect() const
{
    const zCombatAttack& a = *runningAttack;
    return a.effectStart != a.effectEnd && runningAttackTimer >= a.effectStart &&
           (a.effectEnd <= a.effectStart || runningAttackTimer <= a.effectEnd);
}

// --- The per-frame work ----------------------------------------------------------------

void zCombat::PostUpdate(xEnt* owner, float dt)
{
    const World::xOGModel* model = owner->Model();
    if (model)
    {
        for (int i = 0; i < bounds.count; ++i)
            bounds.nodes[i].sphere.center = xModelGetBoneLocationNoScale(model, bounds.nodes[i].bone);
        bounds.master.center =
            bounds.masterBone == -1 ? xEntGetCenter(owner) : xModelGetBoneLocationNoScale(model, bounds.masterBone);
    }

    hitting = false;
    const xAnimSingle* layer = FirstLayer(owner);
    // Animation time covered this frame, as the attack times are in the layer's time: at double
    // speed a dt of 0.02 gives 0.04.
    const float step = layer ? dt * layer->CurrentSpeed : 0.0f;

    // Has to come before TrackAttack, because it looks for the start time between last frame's
    // timer and that timer plus the step, and TrackAttack moves the timer on.
    StartRumble(owner, step);
    const bool fresh = TrackAttack(owner, step);
    // The spots belong to the owner as a victim, so they are updated whether or not it is
    // attacking.
    for (int i = 0; i < hitSpotCount; ++i)
        hitSpots[i].Update(static_cast<unsigned char>(hitProfile & 0xFF));
    if (!runningAttack)
    {
        runningEffect = false;
        return;
    }

    const zCombatAttack& attack = *runningAttack;
    for (int b = 0; b < kCombatHitBones && model; ++b)
    {
        const hitBoneInfo& bone = attack.hitBones[b];
        if (bone.bone == kNoHitBone)
            continue;
        sphereInfo& at = location[b];
        at.previousSphere = at.sphere;
        // Set anew each frame because UpdateSphere multiplies the radius in place; otherwise the
        // bone's scale would build up from frame to frame.
        at.sphere.r = bone.radius > 0.0f ? bone.radius : attack.attackRadius;
        UpdateSphere(at.sphere, bone.bone, model, bone.boneOffset);
        // A new attack has no earlier position. Without this the first sweep would stretch from
        // wherever the slot's sphere was last placed.
        if (fresh)
            at.previousSphere = at.sphere;
    }

    // Unlike the effect, a hit window with equal start and end is open-ended: it opens at
    // attackStart and stays open while the attack runs.
    const bool windowOpen = runningAttackTimer >= attack.attackStart &&
                            (attack.attackEnd <= attack.attackStart || runningAttackTimer <= attack.attackEnd);
    // Zero damage still sweeps and reports hits; a negative value switches the sweep off.
    if (windowOpen && attack.damage >= 0.0f)
        CheckForHit(owner);
    // A hit call-back may have ended the attack.
    runningEffect = runningAttack && ShouldRunEffect();
}

// Brings runningAttack and its timer in line with the animation. The result tells PostUpdate that
// the spheres have no valid previous position and must start afresh.
bool zCombat::TrackAttack(xEnt* owner, float step)
{
    const xAnimSingle* layer = FirstLayer(owner);
    const xAnimState* state = layer ? layer->State : nullptr;
    const float time = layer ? layer->Time : 0.0f;
    const uint32_t userFlags = state ? state->UserFlags : 0;
    const uint32_t stateID = state ? state->ID : 0;

    // forceReset makes an unchanged state count as newly entered, so its attack starts over.
    if (state != animationState || forceReset)
    {
        animationState = state;
        forceReset = false;
        if (userFlags & kStateContinuesAttack)
        {
            const bool fresh = runningAttack == nullptr;
            const zCombatAttack* entry = FindAttackState(stateID);
            // A continuing state with its own row switches to that row but keeps the ring, so
            // objects already hit are not hit again in the same string of states.
            if (!runningAttack || entry)
            {
                runningAttack = entry;
                runningAttackTimer = time;
                if (entry)
                    currentDamage = entry->damage;
            }
            else
                runningAttackTimer += step; // the running attack goes on with its ring
            return fresh;
        }
        if (userFlags & kStateStartsAttack)
            StartNewAttack(owner, stateID);
        else
            ClearRunningAttack(owner);
        return true;
    }

    // The layer's time belongs to another state here, so comparing it with the timer could pass
    // for a loop; the loop and chain tests below are therefore skipped.
    if ((userFlags & kStateContinuesAttack) && runningAttack && runningAttack->state != stateID)
    {
        runningAttackTimer += step; // a continued attack keeps its own time
        return false;
    }
    bool fresh = false;
    // The time running backwards shows the loop, for example a timer of 0.95 against a layer time
    // of 0.03.
    if (runningAttackTimer > time)
    {
        // The animation looped.
        if (runningAttack && (runningAttack->flags & zCombatAttack_RearmOnLoop))
        {
            // A chained row has replaced the state's own one, so the loop goes back to the row of
            // the state that is playing.
            if (runningAttack->state != stateID)
            {
                StartNewAttack(owner, stateID);
                fresh = true;
            }
            else
            {
                // Emptying the ring lets the same objects be hit again on the next round.
                // currentDamage is not restored, so any decay carries over.
                hitObjectCount = 0;
                firstValidHitObjectIndex = lastValidHitObjectIndex = -1;
                hitEnv = hitObject = false;
                lastNPCDamaged = nullptr;
            }
        }
    }
    else if (runningAttack && runningAttack->chainStateID != 0 && time > GetRunningAttackLastTime())
    {
        // The chained ID is copied into the argument before StartNewAttack clears runningAttack.
        StartNewAttack(owner, runningAttack->chainStateID);
        fresh = true;
    }
    runningAttackTimer = time;
    return fresh;
}

void zCombat::StartRumble(xEnt* owner, float step) const
{
    if (!runningAttack || runningAttack->rumbleEffect.emitterID == 0)
        return;
    const RumbleEffectParams& rumble = runningAttack->rumbleEffect;
    // True in the one frame whose step crosses the start time: with a start at 0.30, a timer of
    // 0.28 and a step of 0.03 reach 0.31 and fire, and the next frame begins past it.
    if (!(runningAttackTimer < rumble.startTime && runningAttackTimer + step >= rumble.startTime))
        return;
    xBase* emitter = zSceneFindObject(rumble.emitterID);
    if (!emitter)
        return;
    // Hammer attacks set the emitter's shake first; other attacks add the emitter with the
    // magnitude it already has.
    if (zCombatGetBaseAttackQX(runningAttack->source) == eHitSourceHAMMER_ATTACK)
    {
        if (zCombatIsPlayer(owner))
            g_rumbleEmitters->SetShakeMagnitude(emitter, kPlayerHammerShake);
        else if (zCombatIsNPCEntity(owner))
        {
            const xEnt* hero = dynamic_cast<const xEnt*>(zPlayerHero());
            const World::xOGModel* heroModel = hero ? hero->Model() : nullptr;
            const World::xOGModel* model = owner->Model();
            if (heroModel && model)
            {
                // Filled by the first NPC hammer rumble that gets here and then shared by all
                // instances.
                if (!hammerRumbleRange)
                    hammerRumbleRange = rumble.QX_NMEHammerRumbleMinDist - rumble.QX_NMEHammerRumbleMaxDist;
                // The shake falls off linearly with the hero's distance. With full shake up to 5
                // units, least at 25 and magnitudes from 0.1 to 0.5, a hero 10 units away gives t
                // = 1 - 5 / 20 = 0.75 and a shake of 0.4.
                const float beyond = xVec3::Distance(model->Mat.pos, heroModel->Mat.pos) - rumble.QX_NMEHammerRumbleMaxDist;
                // Without a range the shake is full at or inside the near distance
                // and least beyond it (no division by zero).
                const float t = *hammerRumbleRange == 0.0f ? (beyond <= 0.0f ? 1.0f : 0.0f)
                                                           : std::clamp(1.0f - beyond / *hammerRumbleRange, 0.0f, 1.0f);
                g_rumbleEmitters->SetShakeMagnitude(
                    emitter, t * (rumble.QX_NMEHammerRumbleMax - rumble.QX_NMEHammerRumbleMin) +
                                 rumble.QX_NMEHammerRumbleMin);
            }
        }
    }
    g_rumbleEmitters->Add(0, 0, emitter);
}

// Expects the unscaled radius in sphere.r and scales it in place: axis scales of 1, 2 and 3 turn
// 0.5 into about 1.0. The offset goes through the bone's scaled matrix, so it turns and grows with
// the bone.
void zCombat::UpdateSphere(xSphere& sphere, uint16_t bone, const xModelInstance* model, const xVec3& offset)
{
    xMat4x3 m;
    xModelGetBoneMatScaled(&m, model, bone);
    xVec3 turned;
    xMat3x3RMulVec(&turned, &m, &offset);
    sphere.center = turned + m.pos;
    xVec3 scale;
    xMat3x3GetScale(&m, &scale);
    sphere.r *= kOneThird * (scale.x + scale.y + scale.z);
}

// --- Sweeps ------------------------------------------------------------------------------

void zCombat::CheckForHit(xEnt* owner)
{
    hkpWorld* world = xHavok_GetWorld();
    if (!world)
        return;
    // Processing one bone's hits can end the attack or start another, so the attack is tested and
    // fetched again for each bone.
    for (int b = 0; b < kCombatHitBones && runningAttack; ++b)
    {
        const zCombatAttack& attack = *runningAttack;
        if (attack.hitBones[b].bone == kNoHitBone)
            continue;
        const xSphere& now = location[b].sphere;
        const xSphere& before = location[b].previousSphere;
        const float radius = std::max(now.r, before.r);
        // The swept volume from the last centre to the new one; a sphere where
        // it hardly moved.
        hkpShape* shape = nullptr;
        hkVector4 origin(0, 0, 0);
        // A capsule needs two distinct ends. It holds world positions itself and keeps the origin
        // at zero, while the sphere is centred on its own origin and so needs the position in the
        // transform.
        if ((now.center - before.center).length2() < kSweepMinMove2)
        {
            shape = new hkpSphereShape(radius);
            origin = zCombatToHavok(before.center);
        }
        else
            shape = new hkpCapsuleShape(zCombatToHavok(before.center), zCombatToHavok(now.center), radius);
        const hkpCollidable query(shape, hkTransform(hkQuaternion::getIdentity(), origin), uint32_t(attack.hitFilter));
        if (attack.hitsBSP)
        {
            hkpCombatCdBodyPairCollector collector;
            world->getPenetrations(&query, *world->getCollisionInput(), collector);
            ProcessHitCollection(owner, collector);
        }
        else
        {
            hkpCombatCdBodyPairCollectorNoBSP collector;
            world->getPenetrations(&query, *world->getCollisionInput(), collector);
            ProcessHitCollection(owner, collector);
        }
        // Released after the hits are processed, because the contact lookup still goes through the
        // query collidable and its shape.
        shape->removeReference();
    }
}

// Decides which owners a sweep may report. A hit button counts just while it is enabled, not yet
// pressed and not winding; bodies without an owner pass here and are dropped in
// ProcessHitCollection.
bool zCombat::hkpCombatCdBodyPairCollector::Keeps(const xBase* owner)
{
    if (!owner)
        return true;
    switch (owner->baseType)
    {
    case kTypeFloatingCollectible:
    case kTypeFXShrapnel:
        return false;
    case kRTTID_HitButton:
        return xBaseIsEnabled(owner) && !g_worldObjectCombat->HitButtonPressed(owner) &&
               !g_worldObjectCombat->HitButtonIsWinding(owner);
    default:
        return true;
    }
}

void zCombat::hkpCombatCdBodyPairCollector::addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB)
{
    if (Keeps(xBaseFromHavok(bodyB.getRootCollidable())))
        hkpAllCdBodyPairCollector::addCdBodyPair(bodyA, bodyB);
}

void zCombat::hkpCombatCdBodyPairCollectorNoBSP::addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB)
{
    const xBase* owner = xBaseFromHavok(bodyB.getRootCollidable());
    if (!owner || owner->baseType != xBSP::kType)
        hkpCombatCdBodyPairCollector::addCdBodyPair(bodyA, bodyB);
}

void zCombat::ProcessHitCollection(xEnt* owner, const hkpAllCdBodyPairCollector& collector)
{
    for (const hkpRootCdBodyPair& pair : collector.getHits())
    {
        const hkpCollidable* sides[2] = {pair.m_rootCollidableA, pair.m_rootCollidableB};
        xBase* victims[2];
        for (int s = 0; s < 2; ++s)
        {
            victims[s] = xBaseFromHavok(sides[s]);
            // The sweep can touch the attacker's own body, which must not count as a victim.
            if (victims[s] == owner)
                victims[s] = nullptr;
        }
        if (!victims[0] && !victims[1])
            continue;
        xVec3 at, normal;
        zCombatContact(pair, at, normal);
        // SendObjectHit needs a running attack, and its call-back for the first side may have
        // ended it.
        for (int s = 0; s < 2 && runningAttack; ++s)
        {
            xBase* victim = victims[s];
            if (!victim || !CheckHitValid(owner, sides[s]->getOwner(), victim, at, normal))
                continue;
            xEnt* entity = zCombatAsEntity(victim);
            SendObjectHit(owner, victim, entity ? zCombatGetHitTarget(owner, entity) : zHT_GENERAL, &at, &normal,
                          true);
        }
    }
}

// --- Hit validity and hit spots ------------------------------------------------------------

bool zCombat::CheckHitValid(const xBase* attacker, const hkpWorldObject* body, const xBase* victim,
                            const xVec3& location, const xVec3& normal) const
{
    // Objects and players have no further condition, and neither has an NPC without a combat
    // component.
    if (!zCombatIsNPCEntity(victim))
        return true;
    const zCombat* victimCombat = zCombatGetFrom(dynamic_cast<xEnt*>(const_cast<xBase*>(victim)));
    if (!victimCombat)
        return true;
    const bool onHitSpot = body && body->getProperty(kHavokPropertyHitSpot).getInt() == 1;
    // A body marked as a hit spot has to pass the spot's angle test. Every other body of the NPC
    // counts just in hit profile 0, so in another profile the spots are the one way to hurt it.
    const bool counts = onHitSpot ? victimCombat->CheckHitSpots(body, normal) : victimCombat->hitProfile == 0;
    // A hammer blow that a boss shrugs off is still reported to the hero, although no damage
    // follows.
    if (!counts && IsHeroHammering(attacker) && zCombatIsBossNPC(victim))
        g_heroCombat->HammerReportHit(const_cast<xBase*>(attacker), const_cast<xBase*>(victim), location);
    return counts;
}

bool zCombat::CheckHitSpots(const hkpWorldObject* body, const xVec3& normal) const
{
    for (int i = 0; i < hitSpotCount; ++i)
    {
        const zCombatHitSpot& spot = hitSpots[i];
        // For unit vectors this is a cone around the spot's direction: a cosAngle of 0.5 accepts
        // normals less than 60 degrees away from it.
        if (spot.active && spot.havokPhantom == body && normal.dot(spot.direction) > spot.cosAngle)
            return true;
    }
    return false;
}

// Asks whether a spot on this body is open at all, without looking at the direction of a blow. A
// spot closed to the unbuffed hero does not end the search, as a later one may share the body.
bool zCombat::CheckHitSpotActive(const hkpWorldObject* body) const
{
    for (int i = 0; i < hitSpotCount; ++i)
    {
        const zCombatHitSpot& spot = hitSpots[i];
        if (!spot.active || spot.havokPhantom != body)
            continue;
        // In one level the first spot is open to the buffed hero only.
        const bool buffedOnly =
            i == 0 && buffedHitSpotScene != 0 && globals.sceneCur && globals.sceneCur->sceneID == buffedHitSpotScene;
        if (!buffedOnly || zPlayers().PowerupState(zPlayerHero()) == kHeroPowerupBuffed)
            return true;
    }
    return false;
}

// --- Dealing a hit -----------------------------------------------------------------------

bool zCombat::RecordHit(xBase* victim)
{
    // Admits each victim once per attack: false when it is in the ring already or when the ring is
    // full, and the caller then drops the hit.
    const System::Time now(static_cast<long long>(OSGetTime()));
    if (runningAttack->flags & zCombatAttack_HitsExpire)
    {
        const System::Time second(1.0f);
        // Entries are stored in order of time, so the search can stop at the first one that is no
        // more than a second old.
        while (hitObjectCount > 0 && now - hitObjectsTime[firstValidHitObjectIndex] > second)
        {
            firstValidHitObjectIndex = int8_t((firstValidHitObjectIndex + 1) % kHitObjects);
            --hitObjectCount;
        }
        if (hitObjectCount == 0)
            firstValidHitObjectIndex = lastValidHitObjectIndex = -1;
    }
    if (hitObjectCount >= kHitObjects)
        return false;
    for (int i = 0; i < hitObjectCount; ++i)
    {
        // Counts on from the oldest entry and wraps: in a ring of 8 with the oldest at 6, three
        // entries sit in slots 6, 7 and 0.
        if (hitObjects[(firstValidHitObjectIndex + i) % kHitObjects] == victim)
            return false;
    }
    // From -1 this gives slot 0, which also becomes the oldest entry below.
    lastValidHitObjectIndex = int8_t((lastValidHitObjectIndex + 1) % kHitObjects);
    ++hitObjectCount;
    hitObjects[lastValidHitObjectIndex] = victim;
    hitObjectsTime[lastValidHitObjectIndex] = now;
    if (firstValidHitObjectIndex < 0)
        firstValidHitObjectIndex = lastValidHitObjectIndex;
    return true;
}

// Carries one accepted contact through to its effect. The contact point and normal are
// dereferenced, so neither may be null.
void zCombat::SendObjectHit(xEnt* attacker, xBase* victim, zHitTarget target, const xVec3* at, const xVec3* normal,
                            bool allowCallback)
{
    const zCombatAttack& attack = *runningAttack;
    if (IsHeroHammering(attacker))
    {
        // Read before HammerReportHit is called, so it shows the state in which this hit arrived.
        // A hammer that had already recoiled may still report, but deals nothing more.
        const bool recoiled = g_heroCombat->HammerHasAlreadyRecoiled(attacker);
        const bool quiet = (zCombatIsNPCEntity(victim) && !zCombatIsBossNPC(victim)) ||
                           (victim->baseType == kRTTID_HitButton && g_worldObjectCombat->HitButtonType(victim) == 2);
        if (!quiet)
            g_heroCombat->HammerReportHit(attacker, victim, *at);
        if (recoiled)
            return;
    }
    // Entered before the call-back and the damage, so later contacts of the same attack with this
    // victim end here.
    if (!RecordHit(victim))
        return;
    if (allowCallback && attack.hitCB)
        attack.hitCB(attacker, &attack, victim, at, normal);

    if (zCombatGetBaseAttackQX(attack.source) == eHitSourceSPIN_ATTACK && SpinClash(attacker, victim))
    {
        Sext::EventActionVector where{};
        StoreVec3(where.param0, *at);
        zEntEvent(attacker, victim, kEventSpinClash, &where);
        zEntEvent(victim, attacker, kEventSpinClash, &where);
    }

    // The entity flag picks the path: entities take damage with a target zone and the decayed
    // value, other objects get a hit event.
    if (victim->baseFlags & XBASE_ENTITY)
        DamageEntity(attacker, victim, target, *at, *normal);
    else
        HitObject(attacker, victim, *at, *normal);

    // Lowered after the hit, so the first victim takes the full amount and each later one two
    // thirds of the last: 9, 6, 4.
    if (attack.flags & zCombatAttack_DamageDecays)
        currentDamage -= currentDamage / 3.0f;
    hitting = true;
}

void zCombat::DamageEntity(xEnt* attacker, xBase* victim, zHitTarget target, const xVec3& at, const xVec3& normal)
{
    const zCombatAttack& attack = *runningAttack;
    int32_t flags = 0;
    xVec3 knockback{0, 0, 0};
    if (attack.impact < -kImpactEpsilon || attack.impact > kImpactEpsilon)
    {
        const xEnt* struck = dynamic_cast<const xEnt*>(victim);
        // Points from the attacker's centre to the victim's, or to the contact point when the
        // victim is no xEnt. An impact of 4 on a victim due east pushes it east at 4, and a
        // negative impact pulls it in.
        xVec3 away = (struck ? xEntGetCenter(struck) : at) - xEntGetCenter(attacker);
        if (xVec3NormalizeSafe(&away) == 0.0f)
            away = {0, 0, 0};
        knockback = away * attack.impact;
        flags |= zCombatDamage_Knockback;
    }
    if (attack.flags & zCombatAttack_NoReaction)
        flags |= zCombatDamage_NoReaction;
    // Attackers other than players carry the ID -1.
    const int32_t attackID = zCombatIsPlayer(attacker) ? g_playerCombat->AttackID(attacker) : -1;
    zCombatDamageInfo info(attacker, currentDamage, attack.source, target, knockback, at, normal, flags, attackID);
    zCombatDamage(victim, info);
}

void zCombat::HitObject(xEnt* attacker, xBase* victim, const xVec3& at, const xVec3& normal)
{
    const zCombatAttack& attack = *runningAttack;
    // The record is a member reused for every hit, so it is cleared before it is filled.
    collParams = Sext::EventActionHit{};
    collParams.damage = attack.damage;
    collParams.hitSource = attack.source;
    // Pushes against the contact normal: a normal of (0, 1, 0) and an impact of 2 give (0, -2, 0).
    StoreVec3(collParams.knockback, normal * -attack.impact);
    zEntEvent(attacker, victim, zCombatEvent_Hit, &collParams);

    zProjectile* projectile =
        victim->baseType == kRTTID_ProjectileAsset ? g_worldObjectCombat->Projectile(victim) : nullptr;
    if (!projectile)
        return;
    switch (g_worldObjectCombat->Type(projectile))
    {
    case QX_BOMBNPC:
        g_worldObjectCombat->RollingBombCombatDamage(projectile, attacker, attack.source);
        break;
    case QX_PUCK:
        // Other attacks on a puck end with the hit event sent above.
        if (zCombatGetBaseAttackQX(attack.source) != eHitSourceHAMMER_ATTACK)
            break;
        if (g_worldObjectCombat->IsExplosive(projectile))
        {
            const World::xOGModel* model = attacker->Model();
            // The blast strikes the attacker, thrown level away from the puck and then given the
            // fixed upward speed: due east of it that is (5, 3, 0) in x, y, z. Directly above or
            // below it just the upward part remains.
            xVec3 away = (model ? model->Mat.pos : xEntGetCenter(attacker)) - g_worldObjectCombat->Position(projectile);
            away.y = 0.0f;
            if (xVec3NormalizeSafe(&away) == 0.0f)
                away = {0, 0, 0};
            xVec3 knockback = away * kPuckKnockbackXZ;
            knockback.y = kPuckKnockbackY;
            zCombatDamageInfo blast(g_worldObjectCombat->Owner(projectile),
                                    g_worldObjectCombat->ExplosiveDamage(projectile),
                                    g_worldObjectCombat->ExplosionHitSource(projectile), zHT_GENERAL, knockback, at,
                                    normal, zCombatDamage_Knockback, -1);
            zCombatDamage(attacker, blast);
        }
        // Comes last because the blast reads its owner, damage, source and position from the
        // projectile.
        g_worldObjectCombat->Kill(projectile);
        break;
    default:
        break;
    }
}
