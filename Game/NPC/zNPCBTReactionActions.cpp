// NPC reaction, boss and special attack actions.
#include "Game/NPC/zNPCBTReactionActions.h"

#include "Core/x/xCounter.h"
#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Game/AI/zBlackboard.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTCombatActions.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCCombat.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCInfoNode.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/NPC/zNPCSteering.h"
#include "Game/Services/zGrumwickShakeService.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/UI/zAchievementsMgr.h"
#include "Schema/Sext/NPC.h"
#include "Schema/Sext/NPCCombatLeafRecords.h"

#include <algorithm>
#include <cmath>
#include <new>

// Behaviour-tree actions that turn record data and the NPC's state into effects on its body,
// combat, steering and blackboard, and on the player services. Where an action has a Setup, it
// copies or resolves what it needs from the record and falls back to neutral values without one;
// Update then does the work. Several finish in one Update, while the shake, the bounce, the vortex
// and the flash keep running. Those that leave something behind on the NPC or the hero, such as a
// flag, an info node or an effect, take it back in End. The hit list in the NPC's combat is
// shared: the shake and the knock-back read it and another action empties it, so their order
// within a frame matters.
ZNPCBT_ACTION(zNPCBTGrumwickShakeAction);
ZNPCBT_ACTION(zNPCBTSetGrumwickShakableAction);
ZNPCBT_ACTION(zNPCBTBounceAction);
ZNPCBT_ACTION(zNPCBTRespondToKnockbackAction);
ZNPCBT_ACTION(zNPCBTGenerateSpinVortexAction);
ZNPCBT_ACTION(zNPCBTGrotbotFistFlashAction);
ZNPCBT_ACTION(zNPCBTSetRPSAttackStateAction);
ZNPCBT_ACTION(zNPCBTClearDamageInfoAction);
ZNPCBT_ACTION(zNPCBT_SplashDamage_Action);
ZNPCBT_ACTION(zNPCBT_Turret_GetVariantData_Action);
ZNPCBT_ACTION(zNPCBTWriteFennickBlockTimeAction);

namespace {

zNPCEntity* BodyOfNPC(const zNPCBase* npc)
{
    return npc ? npc->npcEntity : nullptr;
}

// The fallback lets the caller decide what a missing variable means: the shake passes 1, so an NPC
// without the collectible variables counts as already served, while the block times pass 0 to
// start at the head of the table.
int ReadBoardInt(zBlackboard* board, uint32_t key, int fallback)
{
    int value = fallback;
    if (!board || !board->Read<int>(key, value))
        return fallback;
    return value;
}

// The villain player (ePlayerName 8): the first of the players list; null
// without one.
xBase* VillainPlayer()
{
    for (int i = 0; i < 4; ++i)
    {
        if (zPlayers().PlayerName(i) == PLAYER_GRUMWICK)
            return zPlayers().Player(i);
    }
    return nullptr;
}

// The slot of the hero (ePlayerName 6, as zBoardPlayer::GetInstance finds
// it); -1 without one.
int HeroSlot()
{
    // Gives the slot and not the player, because the vortex also needs the slot to ask for the
    // model's position. A slot whose player is null is passed over.
    for (int i = 0; i < 4; ++i)
    {
        if (zPlayers().PlayerName(i) == PLAYER_TUMBELZUNT && zPlayers().Player(i))
            return i;
    }
    return -1;
}

// The block times of the boss's three stages, in seconds.
constexpr float kStage1[] = {1.0f, 1.75f, 0.5f, 1.25f, 1.0f, 1.75f, 1.0f, 1.75f, 0.5f, 1.25f, 1.0f, 1.75f};
// Fourteen entries against twelve in the other two stages. The index is kept on the blackboard
// across a stage change, so 12 or 13 is valid here but falls outside the next table and starts it
// again at 0.
constexpr float kStage2[] = {0.35f, 0.35f, 0.35f, 0.35f, 1.0f, 1.75f, 1.0f, 1.75f,
                             0.2f,  0.2f,  1.0f,  1.75f, 1.0f, 1.75f};
constexpr float kStage3[] = {0.75f, 1.5f, 0.25f, 0.25f, 0.75f, 1.5f, 0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 1.5f};

} // namespace

// --- Shake -------------------------------------------------------------------------------------

void zNPCBTGrumwickShakeAction::PlaceAt(const xVec3& position)
{
    // Takes a place without the lift and adds it here; handing in the body's own position would
    // raise it by another 0.1. The model's matrix is copied first, so the body keeps its present
    // orientation.
    zNPCEntity* body = BodyOfNPC(npcBase);
    if (!body || !body->Model())
        return;
    xMat4x3 mat = body->Model()->Mat;
    mat.pos = position + xVec3{0.0f, kGroundLift, 0.0f};
    body->TeleportComplete(mat);
}

// UpdateShakeBlend passes 1 minus a weight, so 1 and 1 mean no swing at all. That is why letting
// go and slamming both set these values.
void zNPCBTGrumwickShakeAction::SetLerps(float lerp0, float lerp1)
{
    if (zNPCEntity* body = BodyOfNPC(npcBase))
    {
        body->SetCurAnimLerp0(lerp0);
        body->SetCurAnimLerp1(lerp1);
    }
}

void zNPCBTGrumwickShakeAction::Begin()
{
    // Clears what an earlier run left, since Update chooses its phase from these flags alone.
    blendx = blendy = 0.0f;
    released = hitGround = performingSlam = performingSlamPrep = damaged = false;
    height = 1.0f;
    amplitude = 0.5f;
    zNPCEntity* body = BodyOfNPC(npcBase);
    initialPos = body && body->Model() ? body->Model()->Mat.pos : xVec3{};
    // Goal and current place start equal and the velocity at zero, so the spring is at rest and
    // the NPC doesn't jump on the first update.
    posSpring.mGoal = posSpring.mCurrent = initialPos;
    posSpring.mVelocity = xVec3{};
    angleSpring.mGoal = body ? body->GetYaw() : 0.0f;
    angleSpring.Reset();
    // The prep animation is optional. Without it the slam starts straight from the shake and gets
    // 0.2 in place of 0; Update makes the same test to choose which of the two to start.
    const bool hasSlamPrep = body && body->DoesAnimExist("SHAKE_SLAMPREP");
    dropAnim.Init("SHAKE_DROP", 0.1f, 0.0f);
    slamPrepAnim.Init("SHAKE_SLAMPREP", 0.1f, 0.0f);
    slamAnim.Init("SHAKE_SLAM", hasSlamPrep ? 0.0f : 0.2f, 0.0f);
    shakeAnim.Init("SHAKE", 0.2f, 0.0f);
    if (body)
    {
        shakeAnim.StartOnNPC(body, false);
        body->moreFlags |= kMoreFlagShaking;
    }
}

eTaskState zNPCBTGrumwickShakeAction::Update(float dt)
{
    // The steps run in order on shared flags, and one call can pass through several: a release
    // found in step 2 is already acted on by step 4 or 6. The flags are only ever set during a
    // run, except performingSlamPrep, which gives way to performingSlam.
    zNPCEntity* body = BodyOfNPC(npcBase);
    if (!body || !body->Model())
        return eTaskState_Fail;
    zNPCCombat* combat = npcBase->npcCombat;
    zBlackboard* board = Blackboard();

    // 1. Hurt or killed during the shake: let go.
    if (!damaged && combat && (combat->IsDead() || combat->damageListSize != 0))
    {
        damaged = released = true;
        body->moreFlags &= uint16_t(~kMoreFlagShaking);
    }
    // 2. The villain player let go.
    if (!released && !g_grumwickShake->IsBeingShaken(body))
    {
        released = true;
        SetLerps(1.0f, 1.0f);
    }
    // 3. The slam.
    if (!released && g_grumwickShake->GetShakeState(body).performSlam)
    {
        // Setting released here stops step 2 and this step from running again, so the slam is
        // started once.
        if (combat)
            combat->damageDisabled = true;
        released = true;
        if (body->DoesAnimExist("SHAKE_SLAMPREP"))
        {
            performingSlamPrep = true;
            slamPrepAnim.StartOnNPC(body, false);
        }
        else
        {
            performingSlam = true;
            slamAnim.StartOnNPC(body, false);
        }
        SetLerps(1.0f, 1.0f);
    }
    // 4. Landing. The spring's place (the body stands kGroundLift over it)
    // is what comes back to where the NPC was grabbed.
    if (released && !hitGround)
    {
        // The body already springs back while the prep animation plays. Should it arrive first,
        // the landing below waits until the prep has stopped and the slam has begun.
        if (performingSlamPrep && body->IsAnimationStopped(slamPrepAnim.animStateID))
        {
            performingSlamPrep = false;
            performingSlam = true;
            slamAnim.StartOnNPC(body, false);
        }
        // Compares squared lengths, so 0.01 means within 0.1 of the start. The spring's place is
        // used because the body's own is 0.1 higher and would never come under that limit when
        // exactly home.
        if ((posSpring.mCurrent - initialPos).length2() < 0.01f && !performingSlamPrep)
        {
            hitGround = true;
            if (!performingSlam && !damaged)
                dropAnim.StartOnNPC(body, false);
            body->moreFlags &= uint16_t(~kMoreFlagShaking);
            // Written only when the variable exists and is still 0, so a repeated slam doesn't set
            // it again.
            if (performingSlam && board && ReadBoardInt(board, NPC_VAR_SHAKE_COLLECTIBLES_2, 1) == 0)
                board->Write<int>(NPC_VAR_SHAKE_COLLECTIBLES_2, 1);
        }
    }
    // 5. On the ground.
    if (hitGround)
    {
        // Closes the last gap of up to 0.1 that the landing test allowed, and holds the NPC there
        // while its animation plays out.
        PlaceAt(initialPos);
        if (damaged || body->IsAnimationStopped(performingSlam ? slamAnim.animStateID : dropAnim.animStateID))
        {
            // Sent in the same update that completes the action, so one slam stuns once. The
            // villain is named as the source.
            if (performingSlam)
            {
                zCombatDamageInfo stun(VillainPlayer(), 0.0f, eHitSourceGRUMWICK_STUN, zHitTarget(0), xVec3{},
                                       xVec3{}, xVec3{}, 0, -1);
                // An NPC takes its hits through its body.
                zCombatDamage(body, stun);
            }
            return eTaskState_Complete;
        }
        return eTaskState_Running;
    }
    // 6. Falling back.
    if (released)
    {
        // The spring keeps the velocity it had while held, so the fall carries on from the last
        // swing. The kMaxStep limit doesn't apply here.
        posSpring.mGoal = initialPos;
        posSpring.mResponse = kResponse;
        posSpring.Update(dt);
        PlaceAt(posSpring.mCurrent);
        return eTaskState_Running;
    }
    // 7. Held.
    const zGrumwickShakeState& shake = g_grumwickShake->GetShakeState(body);
    xVec3 look = shake.lookAtPoint - initialPos;
    look.y = 0.0f;
    // A look point straight above or below the start leaves no direction, and the last goal is
    // kept; atan2(0, 0) would turn the NPC to yaw 0. A look along +z gives 0, along +x a quarter
    // turn.
    if (look.length2() > 0.0f)
        angleSpring.mGoal = std::atan2(look.x, look.z);
    angleSpring.Update(dt);
    body->SetFrameFromYaw(angleSpring.mCurrent);
    const xMat4x3& mat = body->Model()->Mat;
    const xVec3 start = mat.pos;
    // One unit above the start, plus the swing: with amplitude 0.5, a shake.x of -1 moves the goal
    // half a unit against the left row.
    const xVec3 goal = initialPos + xVec3{0.0f, height, 0.0f} + mat.left * (amplitude * shake.x);
    posSpring.mGoal = goal;
    posSpring.mResponse = kResponse;
    posSpring.Update(dt);
    // The spring's place, at most kMaxStep from where the body stands now
    // (its lift left out).
    const xVec3 from = start - xVec3{0.0f, kGroundLift, 0.0f};
    xVec3 step = posSpring.mCurrent - from;
    // Shortens the step but keeps its direction: a step of 0.5 is scaled by 0.4 to 0.2. The spring
    // itself isn't held back, so the body catches up over the next updates.
    if (step.length2() > kMaxStep * kMaxStep)
        step = step * (kMaxStep / step.length());
    const xVec3 q = from + step;
    PlaceAt(q);
    // The velocity comes from the shortened step, so the animation follows what the body really
    // does. A dt of 0 is left out because of the division.
    if (dt > 0.0f)
        UpdateShakeBlend(step * (1.0f / dt), dt);
    // Passed from the sixth shake on. Writing 1 closes the condition, so one grab adds a single
    // point to shakeProgress however long the shaking lasts.
    if (shake.shakeCountX > kShakesForCollectible && board &&
        ReadBoardInt(board, NPC_VAR_SHAKE_COLLECTIBLES_1, 1) == 0)
    {
        board->Write<int>(NPC_VAR_SHAKE_COLLECTIBLES_1, 1);
        if (++gAchievementsMgr.shakeProgress >= kShakesForAchievement)
            gAchievementsMgr._Award(kShakeAchievement, nullptr);
    }
    return eTaskState_Running;
}

void zNPCBTGrumwickShakeAction::UpdateShakeBlend(const xVec3& velocity, float dt)
{
    const zNPCEntity* body = BodyOfNPC(npcBase);
    if (!body || !body->Model())
        return;
    // The speed that counts as a full swing: 3 units per second at amplitude 0.5. Both targets end
    // up between -1 and 1.
    const float m = 6.0f * amplitude;
    const float tx = std::clamp(velocity.dot(body->Model()->Mat.left), -m, m) / m;
    const float ty = std::clamp(velocity.y, -m, m) / m;
    const auto approach = [dt](float& blend, float target) {
        // Strong swings are followed at up to 20 per second, weak ones and the return to rest at
        // up to 4. At 60 updates per second that is about 0.33 or 0.07 an update, and the clamp
        // prevents overshooting the target.
        const float rate = std::fabs(target) > 0.4f ? 20.0f : 4.0f;
        const float most = rate * dt;
        blend += std::clamp(target - blend, -most, most);
    };
    approach(blendx, tx);
    approach(blendy, ty);
    const float ax = std::fabs(blendx);
    const float ay = std::fabs(blendy);
    float wx = ax;
    float wy = ay;
    // Shares the weight when both directions are active: wx is divided by what wy leaves over, so
    // wx * (1 - wy) equals ax * (1 - 0.5 * ay). With both at 0.5, wy is 0.375 and wx is 0.375 /
    // 0.625 = 0.6. The limit also avoids 0 / 0, which ax = 0 with ay = 1 would give.
    if (ax > 0.01f)
    {
        wx = ax * (1.0f - 0.5f * ay) / (1.0f - ay * (1.0f - 0.5f * ax));
        wy = ay * (1.0f - 0.5f * ax);
    }
    // The weights were worked out from absolute values; the signs of the blends go back on here.
    wx = std::copysign(wx, blendx);
    wy = std::copysign(wy, blendy);
    SetLerps(1.0f - wx, 1.0f - wy);
}

void zNPCBTGrumwickShakeAction::End()
{
    // Needed for a run that is broken off while the NPC is still held; after a landing the bit is
    // already clear.
    if (zNPCEntity* body = BodyOfNPC(npcBase))
        body->moreFlags &= uint16_t(~kMoreFlagShaking);
}

void zNPCBTSetGrumwickShakableAction::Setup(const Sext::EventAny* record)
{
    const auto* r = zNPCBTRecord<Sext::Action_NPC_Switch>(record);
    // Without a record this is false, so the action then takes the permission away.
    setTo = r && r->on.get();
}

eTaskState zNPCBTSetGrumwickShakableAction::Update(float)
{
    if (zNPCEntity* body = BodyOfNPC(npcBase))
    {
        if (setTo)
            body->moreFlags |= kMoreFlagShakable;
        else
            body->moreFlags &= uint16_t(~kMoreFlagShakable);
    }
    return eTaskState_Complete;
}

// --- Bounce ------------------------------------------------------------------------------------

void zNPCBTBounceAction::Setup(const Sext::EventAny* record)
{
    bounceAsset = zNPCBTRecord<Sext::Action_NPC_Bounce>(record);
    infoNode = nullptr;
}

void zNPCBTBounceAction::Begin()
{
    // Stays false on each early return below, which is how Update learns that it has to fail.
    attached = false;
    const zNPCEntity* body = BodyOfNPC(npcBase);
    if (!npcBase || !bounceAsset || !body || !body->Model())
        return;
    const float yaw = bounceAsset->Orientation.yaw.get();
    const float pitch = bounceAsset->Orientation.pitch.get();
    const float roll = bounceAsset->Orientation.roll.get();
    // With pitch a quarter turn and the other angles 0, an up of (0, 1, 0) becomes (0, 0, 1). The
    // order of the three turns matters, and y1 and x2 are held aside because the second line of
    // each turn still needs the old value.
    xVec3 n = body->Model()->Mat.up;
    // About X by the pitch, about Y by the yaw, about Z by the roll.
    const float y1 = n.y * std::cos(pitch) - n.z * std::sin(pitch);
    const float z1 = n.y * std::sin(pitch) + n.z * std::cos(pitch);
    n.y = y1;
    n.z = z1;
    n.rotateY(yaw);
    const float x2 = n.x * std::cos(roll) - n.y * std::sin(roll);
    const float y2 = n.x * std::sin(roll) + n.y * std::cos(roll);
    n.x = x2;
    n.y = y2;
    bouncer.Setup(npcBase, n, bounceAsset->MinBounce.get(), bounceAsset->MaxBounce.get());
    // A node that is already there belongs to someone else. Leaving attached false also keeps End
    // from detaching it.
    if (npcBase->GetInfoNode(eNPCInfoNodeType_Bouncer))
        return;
    void* mem = zNPCManager::factory.AllocMem(sizeof(zNPCInfoNodeBouncer), Memory::eFactoryMemType_NPCInfoNode);
    if (!mem)
        return;
    infoNode = new (mem) zNPCInfoNodeBouncer();
    // The node points at this action's own member, so it must not stay on the NPC after the action
    // is gone; End detaches it.
    infoNode->bouncer = &bouncer;
    npcBase->AttachInfoNode(infoNode, eNPCInfoNodeType_Bouncer);
    attached = true;
}

eTaskState zNPCBTBounceAction::Update(float)
{
    return attached ? eTaskState_Running : eTaskState_Fail;
}

void zNPCBTBounceAction::End()
{
    if (attached && npcBase)
        npcBase->DetachInfoNode(eNPCInfoNodeType_Bouncer);
    attached = false;
    infoNode = nullptr;
}

// --- Knock-back, vortex, flash, attack state, damage ------------------------------------------

eTaskState zNPCBTRespondToKnockbackAction::Update(float)
{
    zNPCCombat* combat = npcBase ? npcBase->npcCombat : nullptr;
    zNPCSteering* steering = npcBase ? npcBase->npcSteering : nullptr;
    if (!combat || !steering)
        return eTaskState_Fail;
    // Hits add up, so two pushes in one frame give their sum. The list is read but not emptied,
    // and clearing it before this action runs would leave nothing to push with.
    for (uint32_t i = 0; i < combat->damageListSize && i < zNPCCombat::kHitListSize; ++i)
    {
        if (combat->damageList[i].flags & 1)
            steering->externalVelocityAccum += combat->damageList[i].knockback;
    }
    return eTaskState_Complete;
}

void zNPCBTGenerateSpinVortexAction::Setup(const Sext::EventAny* record)
{
    const auto* r = zNPCBTRecord<Sext::Action_NPC_GenerateSpinVortex>(record);
    const float radius = r ? r->Radius.get() : 0.0f;
    // Squared once here so that Update can compare squared distances without a root.
    radiusSq = radius * radius;
    acceleration = r ? r->Acceleration.get() : 0.0f;
}

eTaskState zNPCBTGenerateSpinVortexAction::Update(float)
{
    const int slot = HeroSlot();
    xBase* hero = slot >= 0 ? zPlayers().Player(slot) : nullptr;
    xVec3 heroAt{};
    // Without a hero there is no one to pull.
    if (!hero || !npcBase || !zPlayers().ModelPosition(slot, heroAt))
        return eTaskState_Running;
    if (g_playerCombat->IsDead(hero))
    {
        g_heroCombat->StopVortexFX(hero);
        return eTaskState_Running;
    }
    xVec3 at{};
    npcBase->GetPosition(at);
    // Points from the hero to the NPC, height included. Within the radius the pull is equally
    // strong at any distance: (3, 0, 4) with an acceleration of 10 becomes (6, 0, 8).
    xVec3 d = at - heroAt;
    if (d.length2() <= radiusSq)
    {
        d.NormalizeSafe();
        d = d * acceleration;
        g_playerCombat->ImpartAcceleration(hero, d);
        g_heroCombat->UpdateVortexFX(hero, d);
    }
    else
        g_heroCombat->StopVortexFX(hero);
    return eTaskState_Running;
}

void zNPCBTGenerateSpinVortexAction::End()
{
    // Update never completes, so the effect may still be showing when the action ends, and it is
    // stopped here.
    if (const int slot = HeroSlot(); slot >= 0)
        g_heroCombat->StopVortexFX(zPlayers().Player(slot));
}

void zNPCBTGrotbotFistFlashAction::Setup(const Sext::EventAny* record)
{
    const auto* r = zNPCBTRecord<Sext::Action_NPC_GrotbotFistFlash>(record);
    flashDuration = r ? r->FlashDuration.get() : 0.0f;
    flashTime = 0.0f;
}

eTaskState zNPCBTGrotbotFistFlashAction::Update(float dt)
{
    // Held at the duration, so f stops at 1 and later updates keep writing the plain colour. With
    // a duration of 0.5 and a dt of 0.1, the first update gives f = 0.2.
    flashTime = std::min(flashTime + dt, flashDuration);
    // A flash of no duration is over at once (no division by zero).
    const float f = flashDuration > 0.0f ? flashTime / flashDuration : 1.0f;
    zNPCEntity* body = BodyOfNPC(npcBase);
    if (body && body->Model())
        body->Model()->SetColorMultiplier(1.0f, f, f, -1.0f);
    return eTaskState_Running;
}

void zNPCBTSetRPSAttackStateAction::Setup(const Sext::EventAny* record)
{
    const auto* r = zNPCBTRecord<Sext::Action_NPC_SetRPSAttackState>(record);
    state = r ? r->State.get() : 0;
    delay = r ? r->Delay.get() : 0.0f;
}

eTaskState zNPCBTSetRPSAttackStateAction::Update(float)
{
    if (!npcBase || !npcBase->npcCombat)
        return eTaskState_Fail;
    npcBase->npcCombat->SetAttackState(static_cast<Sext::eRPSAttackTypes>(state), delay);
    return eTaskState_Complete;
}

eTaskState zNPCBTClearDamageInfoAction::Update(float)
{
    if (!npcBase || !npcBase->npcCombat)
        return eTaskState_Fail;
    // The entries stay in the array; readers go by the size, so 0 is enough to hide them.
    npcBase->npcCombat->damageListSize = 0;
    return eTaskState_Complete;
}

eTaskState zNPCBT_SplashDamage_Action::Update(float)
{
    if (!npcBase)
        return eTaskState_Complete;
    xVec3 at{};
    npcBase->GetPosition(at);
    g_worldObjectCombat->SphereDamage(npcBase->npcEntity, at, 4.0f, 1.0f, 1.0f, 1.0f, 5.0f, 3.0f,
                                      eHitSourceSPLASH_NPCSpawner, zHT_GENERAL, 1, nullptr);
    return eTaskState_Complete;
}

eTaskState zNPCBT_Turret_GetVariantData_Action::Update(float)
{
    zBlackboard* board = Blackboard();
    if (!board)
        return eTaskState_Complete;
    // Only the generic records carry the variant.
    const Sext::NPCGenericBase* generic = zNPCGenericRecord(npcBase);
    // The type is tested before the variant's own fields are read, and the rate's fields are read
    // only when it is enabled.
    if (generic && generic->variantType.get() == Sext::_Types::T_QX_TurretEnemy &&
        generic->T_QX_TurretEnemy.rateOfFireType.get() == Sext::eRateOfFire::eRateOfFire_Enabled)
    {
        const auto& rate = generic->T_QX_TurretEnemy.eRateOfFire_Enabled;
        board->Write<int>(NPC_VAR_TURRET_VARIANT_ROF_ENABLED, 1);
        board->Write<int>(NPC_VAR_TURRET_SHOOT_CYCLE_COUNT, rate.ShootCycleCount.get());
        board->Write<float>(NPC_VAR_TURRET_SHOOT_CYCLE_DELAY, rate.ShootCycleDelay.get());
        board->Write<float>(NPC_VAR_TURRET_SHOOT_DELAY, rate.ShootDelay.get());
    }
    else
        board->Write<int>(NPC_VAR_TURRET_VARIANT_ROF_ENABLED, 0);
    return eTaskState_Complete;
}

// --- Block times -----------------------------------------------------------------------------

void zNPCBTWriteFennickBlockTimeAction::Setup(const Sext::EventAny* record)
{
    const auto* r = zNPCBTRecord<Sext::Action_NPC_WriteFennickBossBlockTime>(record);
    // Found once at setup; when it is null, each Update fails.
    stageCounter = r ? xBaseCast<xCounter>(zSceneFindObject(r->StageCounterUID.Get())) : nullptr;
    timeFloatVariable = r ? r->TimeVariable.get() : 0;
    indexIntegerVariable = r ? r->IndexVariable.get() : 0;
    multiplierFloatVariable = r ? r->MultiplierVariable.get() : 0;
    block = r && r->Block.get();
}

eTaskState zNPCBTWriteFennickBlockTimeAction::Update(float)
{
    zBlackboard* board = Blackboard();
    if (!stageCounter || !board)
        return eTaskState_Fail;
    const float* table = nullptr;
    int length = 0;
    switch (stageCounter->count)
    {
    case 1: table = kStage1, length = int(std::size(kStage1)); break;
    case 2: table = kStage2, length = int(std::size(kStage2)); break;
    case 3: table = kStage3, length = int(std::size(kStage3)); break;
    default: return eTaskState_Fail;
    }
    float factor = 0.0f;
    if (!board->Read<float>(multiplierFloatVariable, factor))
        factor = 0.0f;
    // A missing, zero or negative multiplier counts as 1 and leaves the table's time as it is.
    if (factor <= 0.0f)
        factor = 1.0f;
    // An index outside the table (or a missing one) starts it again.
    int index = ReadBoardInt(board, indexIntegerVariable, 0);
    if (index < 0 || index >= length)
        index = 0;
    float t = table[index];
    // With block set the multiplier is ignored. In stage 1 at index 1 with a factor of 2, the time
    // is 1.75 with block and 3.5 without.
    if (!block && factor != 1.0f)
        t *= factor;
    board->Write<float>(timeFloatVariable, t);
    // Stores the entry for the next run, wrapping at the end: in stage 1, index 11 is followed by
    // 0.
    board->Write<int>(indexIntegerVariable, index + 1 >= length ? 0 : index + 1);
    return eTaskState_Complete;
}
