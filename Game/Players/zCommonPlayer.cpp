// The common player's life cycle, health, damage reaction, safe positions and
// the knock back to safety.
#include "Game/Players/zCommonPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xCounter.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSerial.h"
#include "Engine/Util/StringHash.h"
#include "Game/Cameras/zCam.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInventory.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Runs a walking, fighting player from set-up and reset through the per-frame update, hits,
// healing and saving. Damage turns a hit into lost points, a reaction type and a push, and opens
// an invulnerability window that DefaultUpdate counts down. DefaultUpdate also applies floor
// damage and regeneration, and records safe floor positions while the player stands on harmless
// ground. GetSafePos and zEntPlayerKnockToSafety later read that history to throw the player back.
// Init must come before Reset, since it connects the action and interaction managers that Reset
// then clears.
constexpr uint32_t kFirstHealthPickup = Util::EventId("First Health Pickup");

// The model's position; the origin without a model.
xVec3 ModelPos(const xEnt* ent)
{
    const World::xOGModel* model = ent->Model();
    return model ? model->Mat.pos : xVec3{};
}

// The reaction class of a hit by source: 0 none, 1 light, 2 heavy; and the hit
// type it sets when none is set.
struct Reaction
{
    int cls;
    HitType type;
};

// The class decides the push in Damage: 0 gives no velocity, 1 a tenfold one, 2 the vector as it
// is. Class 2 leaves the type open so that Damage can pick front or back from the direction.
Reaction ReactionOf(Sext::eHitSource source)
{
    switch (source)
    {
    case eHitSourceLASER_PLAYER:
    case eHitSourceENEMY_LIGHT:
    case eHitSourceDOT:
        return {1, eHitType_None};
    case eHitSourceLASER_ENEMY:
        return {0, eHitType_None};
    case eHitSourceENEMY_ELECTRIFY:
        return {1, eHitType_Electric};
    case eHitSourceDOT_DROWN:
        return {1, eHitType_Drown};
    case eHitSourceDEATHPLANE_DROWN:
        return {0, eHitType_Drown};
    case eHitSourceDEATHPLANE_FALL:
        return {0, eHitType_InfiniteFall};
    case eHitSourceCAVE_WORM:
    case eHitSourceSNARE:
    case eHitSourcePLANT:
        return {0, eHitType_Bite};
    case eHitSourceSPLASH_HAMMER:
    case eHitSourceSPLASH_PUCK:
    case eHitSourceQX_ELECTRIC_ARC:
        return {1, eHitType_Light};
    case eHitSourceHIGH_FALL_QX:
        return {0, eHitType_None};
    default:
        // A range test on enum values: it depends on the order of the sources between these two,
        // so a source inserted there becomes a light hit.
        if (source >= eHitSourceSPIN_ATTACK && source <= eHitSourceTURRET1)
            return {1, eHitType_Light};
        return {2, eHitType_None};
    }
}

} // namespace

zCommonPlayer::zCommonPlayer(World::EntityHandleBase* handle) : zPlayer(handle)
{
    lastGoodY.mResponse = 2.0f;
}

void zCommonPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    neoMountMoved = false;
    actionManager.Setup();
    interactionManager.Setup(this);
    actionManager.interactionSearch = &interactionManager;
    zPlayer::Init(asset);
    uCommonPlayerFlags = 0;
    Init_Ledge();
    // Cleared after the base Init, so any bit that call might set is dropped too.
    pushedPlayerLastFrame = false;
    InstallAnimCallbacks();
    SetupRumbles();
    pSoundVocal = zSceneFindObject("A_BOOT_radios_UID");
    // Read after the base Init; without a model the goal is height 0.
    lastGoodY.mGoal = ModelPos(this).y;
    lastGoodY.Reset();
    lastGoodY.mResponse = 2.0f;
}

void zCommonPlayer::Init_Ledge()
{
    ledge.flipUpTrans = 0.0f;
    ledge.delay = 0.0f;
    ledge.state = LedgeState_None;
    // Clears only 0x40 and keeps 0x80, so 0xC0 becomes 0x80. Reset clears both bits.
    ledge.flags &= static_cast<uint8_t>(~0x40u);
}

void zCommonPlayer::Reset()
{
    actionManager.Reset();
    ResetHook();
    interactionManager.Reset();
    healthRegenWait = healthRegenRate = 0.0f;
    ledge.state = LedgeState_None;
    ledge.delay = 0.0f;
    ledge.flags &= static_cast<uint8_t>(~0xC0u);
    zPlayer::Reset();
    // In the game mode itself the hit points survive a reset; in every other mode the player
    // starts again with full health.
    if (zGameModeGet() != eGameMode_Game)
        SetCurrentHitPoints(GetMaximumHitPoints());
    currentHitType = eHitType_None;
    hitTimer = 0.0f;
    hitJuggleCount = 0;
    speed = 0;
    extraIdleTimer = walkLerp = runTimer = lastMag = lastAngle = 0.0f;
    uCommonPlayerFlags &= ~COMMON_PLAYER_FLAG_STOPPING;
    numExtraSpheres = 0;
    // The camera matrix is copied only for a real viewport; with an index outside the range the
    // previous matrix stays.
    if (viewportIndex >= 0 && viewportIndex < zViewportNS::kViewportCount)
        playerAbsMat = zViewportGetCamera(viewportIndex).camGroup.mat;
    maxVelmag = 10.0f;
    leanLerp = 1.0f;
    // A walk stopped halfway gives the human its pad back.
    StopAutoMove();
    shouldTurnToFace = allowTurnToFaceAbort = false;
    dotTimer = 0.0f;
    zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    stickMagnitude = stickAngle = 0.0f;
    facingAngleValid = false;
    ZeroPointResetState();
    has_picked_up_health = false;
    // Clears 0x20 and sets 0x4000, leaving the other bits: 0x2022 becomes 0x6002.
    uCommonPlayerFlags = (uCommonPlayerFlags & ~COMMON_PLAYER_FLAG_RESET_CLEARS) | COMMON_PLAYER_FLAG_RESET_SETS;
    headTrackPrevLookAtEnt = headTrackPoiEnt = headTrackOverrideEnt = nullptr;
    headTrackValidPoi = headTrackBlendToLookAt = false;
    headTracker.Reset();
    jawFlapper.Reset();
    lastSupportedPos = ModelPos(this);
    curWallNetPosition.SetupPosition(lastSupportedPos, eWallNetUserType_Player, this);
    // With no safe entity, DefaultUpdate ignores the entity timer and GetSafePos answers from the
    // recorded floor positions.
    floor_safe_ent = nullptr;
    floor_safe_ent_pos = 0.0f;
    floor_safe_ent_tmr = 1.0f;
}

// --- Health ---------------------------------------------------------------------------

bool zCommonPlayer::IsDead()
{
    if (!combat)
        return false;
    return combat->currentHitPoints <= 0.00001f || actionManager.GetCurrentActionID() == PLAYER_ACTION_DEFEATED;
}

void zCommonPlayer::GiveHealth(float amount, bool announce)
{
    if (IsDead() || !combat)
        return;
    const float current = GetCurrentHitPoints();
    const float maximum = GetMaximumHitPoints();
    // Healing stops at the maximum: 3 of 4 points plus 2 gives 4. Points already above the
    // maximum, which RegenHealth can produce, match neither branch and are kept.
    if (current + amount < maximum)
        SetCurrentHitPoints(current + amount);
    else if (current < maximum)
        SetCurrentHitPoints(maximum);
    // Sent even when the player was already at full health. The flag is only read here, not set,
    // so the event repeats until something else sets it.
    if (announce && !has_picked_up_health && amount > 0.0f)
        zEntEvent(nullptr, 0, this, kFirstHealthPickup, nullptr, 0, FE_NO);
}

void zCommonPlayer::RegenHealth(float rate, float dt)
{
    if (!IsDead() && combat)
        SetCurrentHitPoints(GetCurrentHitPoints() + rate * dt);
}

void zCommonPlayer::ResetHealth()
{
    // Unlike GiveHealth this does not ask IsDead, so it also refills a player with no points left.
    SetCurrentHitPoints(GetMaximumHitPoints());
}

bool zCommonPlayer::NeedsHealth()
{
    // A player without a maximum (no combat object yet) needs nothing.
    const float maximum = GetMaximumHitPoints();
    if (maximum == 0.0f)
        return false;
    // Compares the ratio with 1 under a small tolerance, so rounding in the stored points does not
    // count as a wound. At 3 of 4 points the difference is 0.25 and the answer is true.
    return std::fabs(GetCurrentHitPoints() / maximum - 1.0f) > 0.00001f;
}

void zCommonPlayer::ResetInvincibilityTimer()
{
    hitTimer = globals.settings.DamageInvincibility;
}

// --- Damage ---------------------------------------------------------------------------

bool zCommonPlayer::Damage(const zCombatDamageInfo& info)
{
    if (IsDead() || cheatMode || globals.settings.TakeDamage == 0)
        return false;
    const Sext::eHitSource source = info.source;
    // Harmless hits leave the last type alone, except for the two sources named below, which are
    // recorded even without damage.
    if (info.damage > 0.0f)
        lastDamageType = zCombatGetBaseAttackQX(source);
    else if (source == eHitSourceRUBBER_BAND || source == static_cast<Sext::eHitSource>(0x35))
        lastDamageType = source;
    // A human player whose control is off can only be hurt by a hit carrying the through flag;
    // computer players are not covered by this.
    if (controlOff != 0 && !IsAI() && !(info.flags & PLAYER_DAMAGE_THROUGH_INVULNERABLE))
        return false;

    const bool knock = (info.flags & PLAYER_DAMAGE_KNOCK) || source == eHitSourceKNOCKBACK;
    bool juggleDamageZero = true;
    // A juggle hit restarts the count, so earlier hits in the window do not use up its allowance.
    // It keeps its damage inside the window only if no hit reaction is set yet.
    if (source == eHitSourceJUGGLE)
    {
        hitJuggleCount = 0;
        juggleDamageZero = currentHitType != eHitType_None;
    }
    float dmg = info.damage;
    // Comes before the window test, so a hit refused there for too many juggles still shakes the
    // pad.
    if (!(info.flags & PLAYER_DAMAGE_NO_RUMBLE))
    {
        if (source == eHitSourceENEMY_HEAVY)
            Rumble(2);
        else if (source != eHitSourceEVENT)
            Rumble(0);
    }
    // Forces the timer below zero so the test that follows takes the full-damage branch and opens
    // a new window.
    if (info.flags & PLAYER_DAMAGE_THROUGH_INVULNERABLE)
        hitTimer = -1.0f;
    // Inside the window a hit still causes its reaction but normally costs nothing, up to
    // MAX_JUGGLE_COUNT times. With a limit of 2, the first two hits pass and raise the count to 2,
    // and the third is refused.
    if (hitTimer > 0.0f)
    {
        if (hitJuggleCount >= MAX_JUGGLE_COUNT)
            return false;
        if (juggleDamageZero)
            dmg = 0.0f;
        ++hitJuggleCount;
    }
    else
    {
        hitJuggleCount = 0;
        if (combat)
            combat->lastHitDamage = dmg;
        ResetInvincibilityTimer();
    }
    if (combat)
    {
        combat->lastHitDamage = dmg;
        combat->lastHitSource = source;
        combat->lastHitTarget = info.target;
        // Held at 0, so a hit larger than the remaining points does not leave a negative value.
        combat->currentHitPoints = std::max(combat->currentHitPoints - dmg, 0.0f);
    }

    Reaction reaction = ReactionOf(source);
    // A knock, or animation flag 0x80, overrides the table with a heavy reaction. Otherwise the
    // type is taken only when none is set, so the first hit's reaction is not replaced by later
    // ones.
    if (knock || (xEntGetAnimFlags(this) & 0x80))
        reaction = {2, eHitType_None};
    else if (reaction.type != eHitType_None && currentHitType == eHitType_None)
        currentHitType = reaction.type;

    // Without the push the front, back and fallback light types are not chosen either; only a type
    // from the table can be set.
    if (!(info.flags & PLAYER_DAMAGE_NO_PUSH))
    {
        const World::xOGModel* model = Model();
        const xVec3 forward = model ? model->Mat.at : xVec3{0.0f, 0.0f, 1.0f};
        xEnt* fromEnt = info.from ? xEntFromBase(info.from) : nullptr;
        if (source == eHitSourceSURFACE && !knock)
        {
            // A vector pointing almost straight up has no sideways direction to push along, so the
            // player is pushed backwards from its facing instead.
            damageVec = info.knockback;
            if (damageVec.y > 0.99999f)
                damageVec = forward * -1.0f;
        }
        else if (!knock && fromEnt)
        {
            // Unit direction from the attacker to the player, so the distance between them does
            // not change the strength of the push.
            damageVec = ModelPos(this) - ModelPos(fromEnt);
            damageVec.NormalizeSafe();
        }
        else
        {
            damageVec = info.knockback;
        }
        if (reaction.cls == 1)
        {
            ImpartVelocity(damageVec * 10.0f);
            if (currentHitType == eHitType_None)
                currentHitType = eHitType_Light;
        }
        else if (reaction.cls == 2)
        {
            // Imparted unscaled, so for a knock the caller's vector is itself the velocity, as one
            // computed by zEntPlayerKnockToSafety would be.
            ImpartVelocity(damageVec);
            if (currentHitType == eHitType_None)
            {
                // The vector points away from the attacker, so a negative product means a hit from
                // the front. Facing (0,0,1) with the attacker ahead, the push is (0,0,-1) and the
                // product -1.
                const float d = damageVec.x * forward.x + damageVec.y * forward.y + damageVec.z * forward.z;
                currentHitType = d < 0.0f ? eHitType_FrontPlayerHit : eHitType_BackPlayerHit;
            }
        }
    }
    extraIdleTimer = 0.0f;
    // The base receives the original info, so it sees the full damage even when the window reduced
    // it to 0 here.
    const bool based = zPlayer::Damage(info);
    return std::fabs(dmg) > 0.00001f && based;
}

// --- Rumble, zero point, upgrades --------------------------------------------------------

void zCommonPlayer::SetupRumbles()
{
    // Player rumble ids are the effect's index; unset values stay 0.
    static constexpr zRumbleCompositeEffect kEffects[kRumbleEffects] = {
        {0, 0.49f, 0.3f, 3, 0.1f, 0.1f, 0.1f, 1.0f}, // any other hurting hit
        {1, 1.0f, 0.5f, 3, 0.1f, 0.4f, 0.1f, 2.0f},
        {2, 1.0f, 0.7f, 3, 0.1f, 0.8f, 0.1f, 3.0f}, // a heavy enemy hit
        {3, 0.25f, 0.5f, 3, 0.1f, 0.1f, 0.1f, 1.0f}, // caught by a trap
        {4, 0.25f, 0.3f, 3, 0.1f, 0.1f, 0.1f, 1.0f},
        {5, 0.3f, 0.2f, 0, 0.1f, 0.1f, 0.1f, 1.0f},
    };
    // The table is static and shared by all common players; each Init writes the same values into
    // it again.
    std::copy(std::begin(kEffects), std::end(kEffects), compositeEffect);
}

void zCommonPlayer::Rumble(uint32_t index)
{
    // The index is unsigned, so one check covers both ends of the table.
    if (index >= kRumbleEffects || IsAI() || !playerInput)
        return;
    if (playerInput->IsWiiClassicControllerEnabled() || playerInput->IsGamecubeControllerEnabled())
        return;
    g_rumbleEmitters->AddComposite(static_cast<unsigned>(viewportIndex), playerInput, compositeEffect[index]);
}

void zCommonPlayer::ZeroPointRelease(zNPCBase*)
{
    // Hands back the control held under the turret owner. The facing is left as it was;
    // ZeroPointResetState clears it.
    TurnControlOn(CONTROL_OWNER_TURRET);
    zeroPointState = eZeroPointReleased;
    activeZeroPoint = nullptr;
}

void zCommonPlayer::ZeroPointThrow(zNPCBase*)
{
    TurnControlOn(CONTROL_OWNER_TURRET);
    zeroPointState = eZeroPointThrown;
    activeZeroPoint = nullptr;
}

// Clears only the state and does not return control, unlike release and throw.
void zCommonPlayer::ZeroPointResetState()
{
    activeZeroPoint = nullptr;
    zeroPointState = eZeroPointNone;
    zeroPointFacing = eZeroPointFacingInvalid;
}

void zCommonPlayer::SetUpgrade(uint32_t type, uint32_t level)
{
    // Types outside the table are ignored; the level is stored unchecked.
    if (type < kUpgradeTypes)
        powerUpTbl[type] = level;
}

void zCommonPlayer::LoadUpgrades()
{
    // Sends the stored level through the virtual SetUpgrade, so a derived player that overrides it
    // can act on the value.
    SetUpgrade(3, powerUpTbl[3]);
}

// --- Queries ------------------------------------------------------------------------------

bool zCommonPlayer::IsLanding()
{
    return actionManager.GetCurrentActionID() == PLAYER_ACTION_LAND;
}

float zCommonPlayer::GetLastGoodY()
{
    // In a jump, or a fall that began as one, the answer is the smoothed height rather than the
    // model's. A fall that began otherwise, such as from a run, follows the model.
    const uint32_t action = actionManager.GetCurrentActionID();
    if (action == PLAYER_ACTION_JUMP || (action == PLAYER_ACTION_FALL && actionManager.prevActionID == PLAYER_ACTION_JUMP))
        return lastGoodY.mCurrent;
    return ModelPos(this).y;
}

float zCommonPlayer::GetNoiseLevel()
{
    if (actionManager.GetCurrentActionID() != PLAYER_ACTION_RUN)
        return 0.0f;
    const World::xOGModel* model = Model();
    const xAnimPlay* play = model ? model->Anim : nullptr;
    const xAnimSingle* layer = play && play->Single ? &play->Single[0] : nullptr;
    // Maps the playback speed of the first animation layer to noise: 1.0 gives 0, 1.25 gives 0.5,
    // 1.5 gives 1. The result is not clamped.
    return layer ? (layer->CurrentSpeed - 1.0f) / 0.5f : 0.0f;
}

bool zCommonPlayer::MountCheck(xEnt* ent)
{
    const uint32_t action = actionManager.GetCurrentActionID();
    if (action == PLAYER_ACTION_JUMP || action == PLAYER_ACTION_FALL)
        return false;
    return zPlayer::MountCheck(ent);
}

zCommonPlayer* GetPlayerByName(zCommonPlayer* self, ePlayerName name)
{
    for (int i = 0; i < zPlayer::kMaxPlayers; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        // The search ends at the first match, so the result is null if that player is not a common
        // player.
        if (player && player != self && player->eName == name)
            return dynamic_cast<zCommonPlayer*>(player);
    }
    return nullptr;
}

// --- Save and load --------------------------------------------------------------------

void zCommonPlayer::Save(xSerial* serial)
{
    // Load reads in this same order, so the maximum and the inventory must change places in both
    // or in neither.
    serial->Write(GetMaximumHitPoints());
    zPlayer::inventory.Save(serial);
}

void zCommonPlayer::Load(xSerial* serial)
{
    // Starts at 0, which zCommonPlayerSetLoadedMaximum rejects, so a read that stores nothing
    // keeps the current maximum.
    float maximum = 0.0f;
    serial->Read(&maximum);
    zCommonPlayerSetLoadedMaximum(this, maximum);
    zPlayer::inventory.Load(serial);
    LoadUpgrades();
}

void zCommonPlayerSetLoadedMaximum(zPlayer* player, float maximum)
{
    // The maximum is stored as the float's 32 bits. A value that is not a
    // usable maximum (not finite, or none) keeps the current one; one above
    // the game's highest maximum is brought down to it.
    if (std::isfinite(maximum) && maximum > 0.0f)
        player->SetMaximumHitPoints(std::min(maximum, zCommonPlayer::HP_GAME_MAX_MAXHEALTH));
    // Runs for a rejected value as well, filling the points to the maximum that was kept.
    player->SetCurrentHitPoints(player->GetMaximumHitPoints());
}

// --- Frame ----------------------------------------------------------------------------

void zCommonPlayer::DefaultUpdate(float dt)
{
    zPlayer::DefaultUpdate(dt);

    if (hitTimer > 0.0f)
    {
        hitTimer -= dt;
        if (hitTimer < 0.0f)
        {
            hitTimer = 0.0f;
            hitJuggleCount = 0;
        }
    }

    // Idle time grows only above a quarter of the maximum; with 4 points, at exactly 1 the timer
    // stands still.
    if (GetCurrentHitPoints() > 0.25f * GetMaximumHitPoints())
        extraIdleTimer += dt;
    const World::xOGModel* model = Model();
    const bool moved = model && frame && !(model->Mat.pos == frame->oldmat.pos);
    if (moved || (controlOff != 0 && !IsAI()) || cheatMode)
        extraIdleTimer = 0.0f;

    CollideTrigger(sc);
    interactionManager.Update(dt);

    bounceBackTimer = std::max(bounceBackTimer - dt, 0.0f);

    const Sext::SurfaceGamePlay* surface = GetSurface();
    // A position is recorded only on supporting ground without instant damage, and not within a
    // second of the safe entity's timer being restarted.
    if ((zPlayerFlags & PLAYER_FLAG_GROUND_SUPPORT) && (!surface || float(surface->InstantDamageAmount) == 0.0f) &&
        (!floor_safe_ent || floor_safe_ent_tmr > 1.0f))
    {
        SetAsSafePos();
        floor_safe_tmr = 0.0f;
        bouncedBackToSafety = 0;
    }
    else
    {
        // Time since a position was last recorded; GetSafePos compares it with the entity's timer
        // to find the more recent of the two.
        floor_safe_tmr += dt;
    }
    floor_safe_ent_tmr += dt;

    if (surface && float(surface->DotDamageAmount) > 0.0f && float(surface->DotDamageFreq) > 0.0f)
    {
        // The timer rests at 0 off such a floor, so the first frame on it hurts at once. With a
        // frequency value of 0.5, the next hit comes after another 0.5 of frame time.
        dotTimer -= dt;
        if (dotTimer <= 0.0f)
        {
            zCombatDamageInfo info;
            info.damage = surface->DotDamageAmount;
            info.source = eHitSourceDOT;
            info.target = static_cast<zHitTarget>(0);
            zCombatDamage(this, info);
            dotTimer = surface->DotDamageFreq;
        }
    }
    else
    {
        dotTimer = 0.0f;
    }

    if (healthRegenRate > 0.0f)
    {
        healthRegenWait -= dt;
        // Keeps the finished wait near zero without making it positive: -1.02 becomes -0.02, so
        // healing continues each frame.
        if (healthRegenWait <= -1.0f)
            healthRegenWait += 1.0f;
        // Goes through GiveHealth so that regeneration stops at the maximum and does not heal the
        // dead; false keeps it from counting as a pickup.
        if (healthRegenWait <= 0.0f)
            GiveHealth(healthRegenRate * dt, false);
    }

    // The vocal action plays the vocal sound, its parameter the two counters'
    // sum, unless it plays already.
    if ((controlOff == 0 || IsAI()) && vocalInputAction != 0xFFFFFFFF && playerInput &&
        playerInput->Pressed(vocalInputAction, false, false) && pSoundVocal &&
        !g_game.sound->SoundObjectPlaying(pSoundVocal))
    {
        float sum = 0.0f;
        for (const char* name : {"Achievement_ASSET19_Counter_UID", "Achievement_ASSET20_Counter_UID"})
        {
            if (const auto* counter = dynamic_cast<const xCounter*>(zSceneFindObject(name)))
                sum += counter->count;
        }
        g_game.sound->PlaySoundObject(pSoundVocal, 2, sum);
    }

    Update_Control();
    if (!cheatMode)
        jawFlapper.Update(dt);
    CommonPlayerHeadTrackingUpdate(dt);
}

void zCommonPlayer::DefaultUpdateFall(float dt)
{
    // While an interaction moves the player the fall time is frozen, neither growing nor cleared.
    // zEntPlayerKnockToSafety depends on it to choose its target.
    if (interactionManager.IsMovingTo())
        return;
    if (zPlayerFlags & PLAYER_FLAG_GROUND_SUPPORT)
        fallingTime = 0.0f;
    else
        fallingTime += dt;
}

// --- Safety -----------------------------------------------------------------------------

void zCommonPlayer::SetAsSafePos()
{
    // Entry 0 follows the player on every call, while 1 to 3 are older spots spaced apart. A gap
    // above about 1.73 between 0 and 1 is treated as a jump in place and collapses the history;
    // one above about 0.71 shifts it, oldest first so nothing is overwritten early.
    const xVec3 d = floor_safe_vec[0] - floor_safe_vec[1];
    const float distSq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (distSq > 3.0f)
    {
        floor_safe_vec[1] = floor_safe_vec[2] = floor_safe_vec[3] = floor_safe_vec[0];
    }
    else if (distSq > 0.5f)
    {
        floor_safe_vec[3] = floor_safe_vec[2];
        floor_safe_vec[2] = floor_safe_vec[1];
        floor_safe_vec[1] = floor_safe_vec[0];
    }
    floor_safe_vec[0] = ModelPos(this);
}

xVec3* zCommonPlayer::GetSafePos()
{
    // The entity wins when its timer was restarted no earlier than the last recorded floor. Its
    // position is read now, so a moving entity is followed. The pointer refers to a member that
    // the next call may overwrite.
    if (floor_safe_ent && floor_safe_ent_tmr <= floor_safe_tmr)
    {
        floor_safe_ent_pos = ModelPos(floor_safe_ent);
        return &floor_safe_ent_pos;
    }
    return &floor_safe_vec[0];
}

bool zEntPlayerKnockToSafety(zCommonPlayer* ent, xVec3& knockback)
{
    // After more than 0.2 of falling the target is the current safe spot; otherwise it is the
    // oldest entry, which lies farther back along the player's path.
    const xVec3 target = ent->fallingTime > 0.2f ? *ent->GetSafePos() : ent->floor_safe_vec[3];
    const xVec3 pos = ModelPos(ent);
    const float dx = target.x - pos.x;
    const float dy = target.y - pos.y;
    const float dz = target.z - pos.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    // Out of reach means more than 4.7 below, 10 above or 14 away horizontally. The second boss
    // level skips these limits.
    if (!zSceneInBoss2Level() && (dy < -4.7f || dy > 10.0f || h > 14.0f))
        return false;
    // Without gravity no arc comes back down.
    const float g = zSceneGravity();
    if (g == 0.0f)
        return false;
    // The arc peaks 2.65 above the higher end, and each half takes sqrt(2 * height / g). With both
    // ends level and g 30, each half takes about 0.42.
    const float peak = std::max(pos.y, target.y) + 2.65f;
    const float tUp = std::sqrt(std::fabs(2.0f * (peak - pos.y) / g));
    const float tDown = std::sqrt(std::fabs(2.0f * (peak - target.y) / g));
    // Old motion is cleared so it cannot add to the launch. This waits until the refusals are
    // past, so a false result leaves the velocity alone.
    if (ent->frame)
    {
        ent->frame->vel = 0.0f;
        ent->frame->dvel = 0.0f;
        ent->frame->oldvel = 0.0f;
    }
    // The upward speed that gravity uses up exactly at the peak: 0.42 * 30 is about 12.6.
    knockback.y = std::fabs(tUp * g);
    if (h < 0.00001f)
    {
        knockback.x = knockback.z = 0.0f;
    }
    else
    {
        // Spreads the horizontal distance over the whole flight; the division by h turns dx and dz
        // into a direction. With dx 4, dz 0 and a flight of 0.84, knockback.x is about 4.76. The
        // branch above avoids dividing by zero when the target is straight above or below.
        const float scale = h / (tUp + tDown) / h;
        knockback.x = dx * scale;
        knockback.z = dz * scale;
    }
    return true;
}
