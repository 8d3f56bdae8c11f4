// The operations both heroes share: the HUD's events, the capsule, the damage
// of an invincible touch, the nearby-NPC query, the puck cooldown, the
// invincibility effects and the goo splash, the surface queries and the proxy
// offset.
#include "Game/Hero/zQXHeroCommon.h"

#include "Game/Hero/zQXHeroContacts.h"
#include "Game/Hero/zQXPlayerAction.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEnt.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/NPC/zNPCType.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Platform/OS/OS.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpShape.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

namespace {

constexpr const char* kPoolGooSplash = "TumbelZunt_GooSplash";
constexpr const char* kPoolInvincibility = "TumbelZunt_Invincibility";
constexpr const char* kPoolInvincibilityMoving = "TumbelZunt_InvincibilityMoving";
// Compared with a squared length, so no square root is needed. The limit only equals the speed
// itself because 1 squared is 1; a limit of 2 units a second would have to be written as 4.
constexpr float kMovingSpeedSq = 1.0f;
constexpr float kKnockbackLockout = 1.0f; // seconds between two rock-paper-scissors pushes
constexpr float kKnockbackSpeed = 7.5f;   // units a second
// The spin power-up's hover eases back to 0 at these rates (metres a second).
constexpr float kHoverFallRate = 0.5f;
constexpr float kHoverRiseRate = 2.0f;
// No stair step remembered.
constexpr float kNoStairHeight = 1e38f; // (units a second)², from which the moving variant runs

// An entity without a model yields the world origin, and nothing tells the caller so. Code that
// must tell the two apart has to test Model() itself.
xVec3 HeroModelPosition(const zEnt& ent)
{
    const World::xOGModel* model = ent.Model();
    return model ? model->Mat.pos : xVec3{};
}

// The payload is the value alone in big-endian order, and its length is the size of T: 4 bytes for
// a float, 2 for an int16_t, 1 for a uint8_t. An int16_t of 258, for example, goes out as the
// bytes 1, 2. The type chosen by the caller therefore fixes the layout the HUD receives.
template <class T>
void HudValue(xBase* from, uint32_t event, T value)
{
    unsigned char bytes[sizeof(T)];
    Endian::StoreBig(bytes, value);
    zEntEventAllOfType(from, 0, event, reinterpret_cast<Sext::EventAny*>(bytes), sizeof bytes, QX_RTTID_HUD, FE_NO);
}

// The placed script a template field holds (found by name as a scene object).
xBase* ScriptObject(FX::zFXSpawn* script)
{
    // The field's declared type is nominal: the pointer is handed on as the scene object it really
    // is. Don't read zFXSpawn members through such a template pointer; only the running copies
    // from the pool are used as zFXSpawn.
    return reinterpret_cast<xBase*>(script);
}

} // namespace

// --- The hero HUD -------------------------------------------------------------------------

void zQXHudEvent(xBase* from, uint32_t event)
{
    zEntEventAllOfType(from, 0, event, nullptr, 0, QX_RTTID_HUD, FE_NO);
}

// The three value overloads differ only in payload width. A plain int argument converts equally
// well to each and does not compile, so callers cast to the type the event carries.
void zQXHudEvent(xBase* from, uint32_t event, float value)
{
    HudValue(from, event, value);
}

void zQXHudEvent(xBase* from, uint32_t event, uint8_t value)
{
    HudValue(from, event, value);
}

void zQXHudEvent(xBase* from, uint32_t event, int16_t value)
{
    HudValue(from, event, value);
}

zQXHeroCommon* zQXHeroFrom(xBase* object)
{
    // The cast is checked at run time, so a null object and an object of another class both give
    // null.
    return dynamic_cast<zQXHeroCommon*>(object);
}

zQXHeroCommon* zQXHeroGet()
{
    // Bounded by the array size as well as the player count, and empty slots are skipped. The
    // search ends at the first player with the hero's name, even if the cast then gives null.
    for (int i = 0; i < globals.players.numPlayers && i < zPlayer::kMaxPlayers; ++i)
    {
        zPlayer* player = globals.players.playerArray[i];
        if (player && player->eName == PLAYER_TUMBELZUNT)
            return zQXHeroFrom(player);
    }
    return nullptr;
}

// --- Creation -----------------------------------------------------------------------------

zQXHeroCommon::zQXHeroCommon(World::EntityHandleBase* handle, const zQXHeroMoveIDs& ids)
    : zCommonPlayer(handle), moveIDs(ids)
{
}

// --- Begin-update -------------------------------------------------------------------------

void zQXHeroCommon::DefaultBeginUpdate(float dt)
{
    ClearMomentumlessVelocity();
    // The cap lasts one frame; the control step has to choose it anew.
    maxSpeed = 0.0f;
    // The listener learns the step's time and keeps its invincibility damage
    // out of the support checks the common begin-update runs.
    const bool proxy = characterController.controllerType == xHavokCharacterController::PROXY;
    // The flag must bracket the common begin-update exactly. Left on afterwards, it would go on
    // holding back the invincibility damage of real touches.
    if (proxy)
        SetProxyListenerStep(dt, true);
    zCommonPlayer::DefaultBeginUpdate(dt);
    if (proxy)
        SetProxyListenerStep(dt, false);
    // Tested after the common begin-update, so that a change it makes to the contact flag counts
    // in this same frame.
    if (!(zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT))
        stairClimbLastHeight = kNoStairHeight;
}

void zQXHeroCommon::SetProxyListenerStep(float dt, bool inCheckSupport)
{
    // Both heroes may have no listener, before HavokSetup and after Exit, so the step is simply
    // dropped then.
    zQXHeroProxyListener* listener = ProxyListener();
    if (!listener)
        return;
    listener->dt = dt;
    listener->inCheckSupport = inCheckSupport;
}

// Each branch works towards 0 from one side and clamps there. With dt 0.1, a height of 0.2 becomes
// 0.15 during the attack, and -0.5 becomes -0.3 outside it. A height on the other side of 0 goes
// to 0 at once, such as 0.2 when the attack is over.
void zQXHeroCommon::UpdateSpinPowerupHover(float dt)
{
    // The spin power-up attack has the same id for both heroes.
    if (CurrentActionID() == QX_ACTION_SPIN_POWERUP_ATTACK)
        spinPowerupFloatHeight = std::max(spinPowerupFloatHeight - kHoverFallRate * dt, 0.0f);
    else
        spinPowerupFloatHeight = std::min(spinPowerupFloatHeight + kHoverRiseRate * dt, 0.0f);
}

// --- The capsule --------------------------------------------------------------------------

void zQXHeroCommon::ResetHeroCommon()
{
    // airTurnRate, gooTurnRate, gooRunSpeed and floorRayCastDistanceDown are not set here and keep
    // their former values until the hero's own Reset fills them. That Reset must also call this
    // function before its own overrides, or they are overwritten.
    leanBlendSpeed = 6.0f;
    inputAcceleration = {};
    maxInputAcceleration = 45.0f;
    spinPowerupInputAcceleration = 5.0f;
    spinPowerupInputFriction = 1.0f;
    airResistance = 0.4f;
    dynamicFrictionDeceleration = 30.0f;
    spinPowerupConstDecelFric = 0.3f;
    staticFrictionDeceleration = 12.0f;
    frictionBoostLastFloor = nullptr;
    frictionBoostActive = false;
    frictionBoostEnabled = true;
    frictionBoostMaxSpeed = 0.01f;
    frictionBoostMinFriction = 0.9f;
    frictionBoostPerpVelThreshold = 1.0f;
    normalTurnRate = 12.566371f; // 4 pi
    normalWalkStartSpeed = 0.5f;
    normalWalkSpeed = 4.375f;
    normalRunSpeed = 5.0f;
    normalRunStart = 0.8f;
    normalWalkStart = 0.05f;
    jumpRunSpeed = 5.0f;
    jumpRunStart = 0.8f;
    jumpWalkStart = 0.2f;
    spinAttackRunSpeed = 3.5f;
    spinGlideRunSpeed = 3.5f;
    spinTumbelbuffRunSpeed = 6.0f;
    spinTumbelbuffGlideRunSpeed = 6.0f;
    spinPowerupRunSpeed = 7.5f;
    spinPowerupGlideRunSpeed = 3.5f;
    gooJumpSpeed = 4.0f;
    gooRunStart = 1.1f;
    gooWalkStart = 0.05f;
    // About 40 degrees, kept as its cosine, roughly 0.766. The steeper the slope, the smaller the
    // cosine, so raising this number makes the limit stricter.
    maxSlopeCosine = std::cos(0.6983062f);
    floorRayCastDistanceUp = 0.1f;
    stairDetectionTolerance = 0.02f;
    stairClimbEpsilon = 0.001f;
    stairClimbLastHeight = 0.0f;

    lockInput = false;
    lastStickInput = {};
    trampolineLink = nullptr;
    bungeeBallLink = bungeeBallActiveLink = nullptr;
    surfaceVelocity = {};
    // These offsets are cleared before the proxy is placed below, because GetCharacterProxyYOffset
    // adds them up. In the other order the proxy would be put at the height of an old sink or
    // hover.
    surfaceAngularVelocity = quicksandSinkDistance = spinPowerupFloatHeight = 0.0f;
    CapsuleYOffset = kCapsuleYOffset;
    if (characterController.controllerType != xHavokCharacterController::NONE)
    {
        xVec3 pos{};
        if (const World::xOGModel* model = Model())
            pos = model->Mat.pos;
        characterController.SetPosition(hkVector4(pos.x, pos.y + GetCharacterProxyYOffset(), pos.z));
    }
    canDoubleJump = false;
    canSpinGlide = true;
    inRubberBand = false;
    powerupTimer = enemyProximityCheckTimer = successAnimTimer = 0.0f;
    nearbyEnemyState = eEnemy_None;
    performCelebration = false;
    surfaceDefeatedByType = 0;
    pSurface = nullptr;
    StopInvincibilityFX();
}

bool zQXHeroCommon::Damage(const zCombatDamageInfo& info)
{
    // The hero's own rules run first, and a refused hit never reaches the common player's damage.
    return ShouldDamage(&info) && zCommonPlayer::Damage(info);
}

bool zQXHeroCommon::HitFromFront(const zCombatDamageInfo& info) const
{
    const World::xOGModel* model = Model();
    // The direction runs from the attacker to the hero, so a frontal hit gives a negative product.
    // Facing (0, 0, 1) with the attacker 2 units ahead, d is (0, 0, -1) and the product is -1. A
    // hit exactly from the side gives 0 and counts as frontal; height plays no part in the
    // product.
    const xVec3 d = FromHitOriginTo(info, model ? model->Mat.pos : xVec3{});
    const xVec3 forward = model ? model->Mat.at : xVec3{0.0f, 0.0f, 1.0f};
    return d.x * forward.x + d.z * forward.z <= 0.0f;
}

bool zQXHeroCommon::SetCapsuleSize(float radius, float height)
{
    hkpShapePhantom* phantom = nullptr;
    hkpRigidBody* body = nullptr;
    if (characterController.controllerType == xHavokCharacterController::PROXY)
        phantom = characterController.GetCharacterProxy() ? characterController.GetCharacterProxy()->getShapePhantom()
                                                          : nullptr;
    else if (characterController.controllerType == xHavokCharacterController::RIGID_BODY)
        body = characterController.GetCharacterRigidBody() ? characterController.GetCharacterRigidBody()->getRigidBody()
                                                           : nullptr;
    if (!phantom && !body)
        return false;
    // The physics kit's memory; a shape it cannot hold is none.
    void* block = hkAllocate(sizeof(hkpCapsuleShape), 16);
    // The two points are the centres of the end spheres, so the capsule spans 0 to `height`.
    // Radius 0.3 and height 1 give centres at 0.3 and 0.7. A height below twice the radius would
    // put the upper centre under the lower one.
    auto* shape = block ? ::new (block) hkpCapsuleShape(hkVector4(0.0f, radius, 0.0f),
                                                      hkVector4(0.0f, height - radius, 0.0f), radius)
                        : nullptr;
    if (!shape)
    {
        // Without a new shape the body keeps its old one rather than none.
        OSReport("hero: no memory for a capsule of radius %g and height %g; the old one is kept\n", radius, height);
        return false;
    }
    if (phantom)
        phantom->setShape(shape);
    else
    {
        // The reference taken here keeps the body alive out of the world; adding
        // it back hands that reference to the world.
        const bool inWorld = body->getWorld() != nullptr;
        body->addReference();
        xHavok_RemoveFromSimWorld(body);
        body->setShape(shape);
        if (inWorld)
            xHavok_AddToSimWorld(body, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
        else
            body->removeReference();
    }
    // Gives up the reference held since construction. The phantom or body holds its own from
    // setShape, so the shape lives as long as its user does.
    shape->removeReference();
    return true;
}

// --- Touches, NPCs, cooldowns -------------------------------------------------------------

void zQXHeroCommon::ApplyInvincibilityDamage(xBase* target)
{
    if (!target)
        return;
    xVec3 centre;
    // Tikis are asked for first because their centre comes from the hero world service and not
    // from a model.
    if (target->baseType == QX_RTTID_TIKI)
        centre = g_heroWorld->TikiCenter(target);
    else if (target->baseFlags & XBASE_ENTITY)
        centre = HeroModelPosition(*static_cast<zEnt*>(target));
    else
        return;
    const xVec3 self = HeroModelPosition(*this);
    xVec3 push = {centre.x - self.x, 0.0f, centre.z - self.z};
    const float length = std::sqrt(push.x * push.x + push.z * push.z);
    // A target almost straight above or below has no usable direction, so it is only pushed
    // upwards.
    if (length > 1e-5f)
        push = {push.x / length, 0.0f, push.z / length};
    else
        push = {};
    // Ten units outwards and ten up. A target offset by 3 in x and 4 in z has the direction (0.6,
    // 0.8) and gets the push (6, 10, 8).
    push = {push.x * 10.0f, 10.0f, push.z * 10.0f};
    zCombatDamageInfo info(this, 1.0f, eHitSourceGENERAL, zHitTarget(0), push, {}, {}, 0, -1);
    zCombatDamage(target, info);
}

xVec3 zQXHeroCommon::HitOrigin(const zCombatDamageInfo& info)
{
    // The flag test must come before the cast, since the attacker may be a plain xBase. An entity
    // without a model falls through to the hit's location.
    if (info.from && (info.from->baseFlags & XBASE_ENTITY))
    {
        if (const World::xOGModel* model = static_cast<xEnt*>(info.from)->Model())
            return model->Mat.pos;
    }
    return info.hitLocation;
}

xVec3 zQXHeroCommon::FromHitOriginTo(const zCombatDamageInfo& info, const xVec3& at)
{
    xVec3 d = at - HitOrigin(info);
    d.NormalizeSafe();
    return d;
}

void zQXHeroCommon::ApplyRPSKnockback(const zCombatDamageInfo& info, bool useHitKnockback)
{
    // Both this lockout and its timer are shared by every attacker: a second one within the second
    // pushes nobody. CountDownCooldowns must run each step to end it.
    if (RPSKnockbackTimer > 0.0f)
        return;
    RPSKnockbackTimer = kKnockbackLockout;
    xVec3 push = useHitKnockback ? info.knockback : xVec3{};
    if (push.x == 0.0f && push.y == 0.0f && push.z == 0.0f)
    {
        // Flattened first, so the upward part is the same whatever the height difference. An
        // attacker 3 units behind a hero who faces +z gives (0, 0, 1) and the push (0, 7.5, 7.5).
        xVec3 flat = HeroModelPosition(*this) - HitOrigin(info);
        flat.y = 0.0f;
        flat.safe_normalize(xVec3{1.0f, 0.0f, 0.0f});
        push = xVec3{flat.x, 1.0f, flat.z} * kKnockbackSpeed;
    }
    ImpartVelocity(push);
    if (info.from && info.from->baseType == zNPCEntity::kType)
    {
        const zNPCBase* npc = static_cast<zNPCEntity*>(info.from)->owner;
        // Subtracting gives the attacker the opposite of the whole push, its upward part included.
        if (npc && npc->npcSteering)
            npc->npcSteering->externalVelocityAccum -= push;
    }
}

bool zQXHeroCommon::CheckForNearbyNPCs(float radius)
{
    xVec3 centre = HeroModelPosition(*this);
    centre.y += 0.5f * GetCapsuleHeight();
    zNPCQueryList found;
    zNPCManager::Manager()._GetAllNPCsWithinSphereByType(eNPCType_NPCGeneric, &centre, radius, &found);
    return found.size() > 0;
}

void zQXHeroCommon::ResetPuckCooldownTimer()
{
    puckCooldownTimer = powerupState == ePowerup_Tumbelbuff ? kPuckCooldownBuffed : kPuckCooldown;
}

void zQXHeroCommon::CountDownCooldowns(float dt)
{
    // The last step may carry a timer slightly below 0, as 0.01 less 0.016 leaves -0.006, and it
    // stays there. Test these timers with "> 0", not for equality with 0.
    for (float* timer : {&RPSKnockbackTimer, &spinCooldownTimer, &puckCooldownTimer})
    {
        if (*timer > 0.0f)
            *timer -= dt;
    }
}

float zQXHeroCommon::GetPuckCooldownTimerPercent() const
{
    // The full time is that of the present power-up, not of the one in force at the shot. If the
    // hero becomes buffed with 0.3 seconds left, the result is 1 - 0.3 / 0.15 = -1, which the
    // clamp turns into 0. A timer just below 0 is clamped to 1 likewise.
    const float full = powerupState == ePowerup_Tumbelbuff ? kPuckCooldownBuffed : kPuckCooldown;
    return std::clamp(1.0f - puckCooldownTimer / full, 0.0f, 1.0f);
}

// --- Effects ------------------------------------------------------------------------------

FX::zFXSpawn* zQXHeroCommon::StartFXOnModel(xEnt& ent, FX::zFXSpawn* script, const char* pool, bool oneShot)
{
    if (!script)
        return nullptr;
    // The pool can run out, so null is an ordinary result. The caller keeps a copy that is not
    // one-shot and must hand it back through ReturnFXToPool.
    FX::zFXSpawn* spawn = g_game.effectSpawns->GetNewPoolSpawnPoint(pool);
    if (!spawn)
        return nullptr;
    g_game.effectSpawns->InitSpawn(spawn, ScriptObject(script), &ent, ent.GetAttachModel(), -1, oneShot);
    return spawn;
}

void zQXHeroCommon::StartFXAt(FX::zFXSpawn* script, const char* pool, const xMat4x3& placement)
{
    if (!script)
        return;
    if (FX::zFXSpawn* spawn = g_game.effectSpawns->GetNewPoolSpawnPoint(pool))
        g_game.effectSpawns->InitSpawnAt(spawn, ScriptObject(script), placement, true);
}

// Takes the pointer by reference and clears it, so a second call returns nothing twice and the
// null marks the effect as not running.
void zQXHeroCommon::ReturnFXToPool(FX::zFXSpawn*& running)
{
    if (running)
        g_game.effectSpawns->ReturnPoolSpawnPoint(running);
    running = nullptr;
}

void zQXHeroCommon::StopInvincibilityFX()
{
    // With the wish cleared, UpdateInvincibilityFX leaves at once and cannot start the copies
    // again.
    invincibilityFXEnabled = false;
    ReturnFXToPool(invincibilityFXSpawnPt);
    ReturnFXToPool(invincibilityMovingFXSpawnPt);
}

void zQXHeroCommon::UpdateInvincibilityFX()
{
    if (!invincibilityFXEnabled)
        return;
    // A start that fails leaves the pointer null, so it is tried again on the next update until a
    // copy is free.
    if (!invincibilityFXSpawnPt)
        invincibilityFXSpawnPt = StartFXOnModel(*this, invincibilityFXScript, kPoolInvincibility, false);
    // The moving variant follows the hero's speed.
    const xVec3 v = frame ? frame->vel : xVec3{};
    // Vertical speed counts too, so falling also starts the moving variant. Without a frame the
    // velocity is taken as zero and the moving copy goes back.
    if (v.x * v.x + v.y * v.y + v.z * v.z >= kMovingSpeedSq)
    {
        if (!invincibilityMovingFXSpawnPt)
            invincibilityMovingFXSpawnPt =
                StartFXOnModel(*this, invincibilityMovingFXScript, kPoolInvincibilityMoving, false);
    }
    else
        ReturnFXToPool(invincibilityMovingFXSpawnPt);
}

void zQXHeroCommon::PlayGooSplashFX()
{
    if (const World::xOGModel* model = Model())
        StartFXAt(gooSplashFXScript, kPoolGooSplash, model->Mat);
}

// --- Queries ------------------------------------------------------------------------------

uint32_t zQXHeroCommon::SurfaceType() const
{
    return pSurface ? pSurface->SurfaceType.get() : 0;
}

bool zQXHeroCommon::IsOnQuicksand() const
{
    // A power-up look alone is enough to make this false, even with no power-up in force, since
    // HasNoPowerup tests both states.
    return HasNoPowerup() && pSurface && SurfaceType() == QX_SURFACE_QUICKSAND;
}

bool zQXHeroCommon::IsOnCandy() const
{
    return pSurface && SurfaceType() == QX_SURFACE_CANDY;
}

bool zQXHeroCommon::IsOnGoo() const
{
    return pSurface && SurfaceType() == QX_SURFACE_GOO;
}

void zQXHeroCommon::GetInteractionTestPos(uint32_t kind, xVec3& out)
{
    const World::xOGModel* model = Model();
    out = HeroModelPosition(*this);
    if (kind != 1 || !model)
        return;
    // The offset follows the model's own axes and so tilts with it. Upright at the origin and
    // facing +z, the point is (0, 0.45, 0.25).
    const xMat4x3& m = model->Mat;
    out = {out.x + 0.45f * m.up.x + 0.25f * m.at.x, out.y + 0.45f * m.up.y + 0.25f * m.at.y,
           out.z + 0.45f * m.up.z + 0.25f * m.at.z};
}

float zQXHeroCommon::GetCharacterProxyYOffset()
{
    // The proxy stands this far above the model, so a larger sum puts the model lower against it.
    // A full quicksand sink gives 0.05 + 0.5 = 0.55 metres.
    return CapsuleYOffset + quicksandSinkDistance + spinPowerupFloatHeight;
}

uint32_t zQXHeroCommon::GetBehaviorSetRefHash()
{
    return xStrHash("TumbelZunt_set_ref");
}
