// The hero's hammer attack: its swings, recoil and splash.
#include "Game/Hero/zQXPlayerHammerAttack.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/xBSP.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Hero/zQXPlayerAttackActions.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpShape.h"
#include "Platform/Physics/hkpWorld.h"
#include "Schema/Sext/Control.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using namespace zPlayerInputNS;

const zQXHammerSplashForm kQXHammerSplashNormal = {
    1.3f, 0.75f, 0.75f, 0.0f, 0.0f, 0.0f, 10.0f, 5.0f, Sext::eHitSource::eHitSourceKNOCKBACK};
// The buffed spheres have radius 1.75 and stand only 0.25 off the middle, so they overlap almost
// wholly and reach 2.0 to either side. Objects and NPCs take 1 damage here, the player still none,
// and the push away doubles to 20.
const zQXHammerSplashForm kQXHammerSplashBuffed = {
    1.2f, 0.25f, 1.75f, 0.0f, 1.0f, 1.0f, 20.0f, 5.0f, Sext::eHitSource::eHitSourceSPLASHBACK};

// Makes one SphereDamage call for each side of the point ahead of the model. Since both signs of
// the side offset are used, the direction of the model's left axis does not matter. The centres
// follow the model's own axes, so a tilted model tilts the splash with it.
void zQXHammerSplash(xBase* source, const xMat4x3& model, const zQXHammerSplashForm& form)
{
    const xVec3 ahead = model.pos + model.at * form.forward;
    for (float side : {form.side, -form.side})
    {
        const xVec3 centre = ahead + model.left * side;
        g_worldObjectCombat->SphereDamage(source, centre, form.radius, form.playerDamage, form.objectDamage,
                                          form.npcDamage, form.awayKnockback, form.upKnockback, form.source,
                                          zHT_GENERAL, 1, nullptr);
    }
}

namespace {

constexpr uint32_t kHammerFlag = 0x20000;       // destructible filter bit of the hammer
constexpr uint32_t kBuffedHammerFlag = 0x100000; // of the buffed hammer
constexpr uint32_t kAnyHitFlag = 0x2;           // a destructible hit by anything
constexpr uint32_t kRTTID_Spinner = 157;
constexpr uint32_t kRTTID_Hammer = 158;
constexpr uint32_t kRTTID_Tiki = 161;
constexpr int kButtonHammer = 2;
constexpr int kButtonHammerStrength = 4;
constexpr uint32_t kRPSTimedState = 0x4000; // user flag of the smash states
constexpr float kRPSMark = 0.16667f;     // seconds into the smash
constexpr float kRPSMarkBuffed = 0.13333f;
// The recoil box: half extents, and its centre ahead of and above the feet.
constexpr float kBoxHalfX = 0.65f, kBoxHalfY = 1.25f, kBoxHalfZ = 1.35f;

// Null comes back both for an owner of another class and for one of these two without a
// destructible, so callers have to test the result. A null owner also ends in null, as
// dynamic_cast passes it through.
const zDestructible* DestructibleOf(const xBase* owner)
{
    if (const auto* simple = dynamic_cast<const zEntSimpleObj*>(owner))
        return simple->destructible;
    if (const auto* platform = dynamic_cast<const zPlatform*>(owner))
        return platform->destructible;
    return nullptr;
}

// Fills one entry of the combat table. The name is stored as a hash, so it has to match a state
// name given in AddStates exactly.
void WriteHammerEntry(zCombatAttack& attack, const char* state, uint16_t bone, float end, float radius,
                      const xVec3 (&offsets)[2], float damage, Sext::eHitSource source, bool hitsBSP, float impact)
{
    attack.state = xStrHash(state);
    attack.attackStart = 0.0f;
    attack.attackEnd = end;
    attack.attackRadius = radius;
    // Every slot is written, so nothing stale stays in the entry. The first two slots take the
    // same bone with different offsets, which gives two hit points along the hammer; the others
    // are marked as having no bone.
    for (int i = 0; i < kCombatHitBones; ++i)
    {
        attack.hitBones[i].radius = 0.0f;
        attack.hitBones[i].bone = i < 2 ? bone : kNoHitBone;
        attack.hitBones[i].boneOffset = i < 2 ? offsets[i] : xVec3{0.0f, 0.0f, 0.0f};
    }
    attack.damage = damage;
    attack.source = source;
    attack.hitsBSP = hitsBSP;
    attack.impact = impact;
}

} // namespace

// --- Recoil ---------------------------------------------------------------------------------

void zQXPlayerHammerAttack::hkpHammerRecoilCdBodyPairCollector::addCdBodyPair(const hkpCdBody& bodyA,
                                                                               const hkpCdBody& bodyB)
{
    // The query box is the first body of the pair, so the object found is bodyB. A hit may be
    // reported on a part of a compound shape, and the owner is kept on the root collidable.
    const hkpCollidable* collidable = bodyB.getRootCollidable();
    const hkpWorldObject* body = collidable ? collidable->getOwner() : nullptr;
    xBase* owner = xBaseFromHavok(body);
    // Level geometry and phantoms have no owner to ask.
    if (!owner)
        return;
    // A pair is kept when the hammer can break, press or hurt its object, so that the swing should
    // go on through it. What is not kept does not count in getNumHits.
    bool keep = false;
    switch (owner->baseType)
    {
    case kRTTID_Tiki:
        // The negation of the test ReportHit uses for the same type: a tiki that makes the hammer
        // recoil must not also count as a reason to swing on.
        keep = !g_heroWorld->TikiCheckHammerRecoil(owner);
        break;
    case kRTTID_HitButton:
    {
        const int type = g_worldObjectCombat->HitButtonType(owner);
        // A disabled button, or one of a type the hammer does not work, gives no reason to swing
        // on.
        keep = xBaseIsEnabled(owner) && (type == kButtonHammer || type == kButtonHammerStrength);
        break;
    }
    case zNPCEntity::kType:
        keep = !zCombatIsBossNPC(owner);
        break;
    case kTypeSimpleObject:
    case kTypePlatform:
        if (const zDestructible* destructible = DestructibleOf(owner))
        {
            const uint32_t hammer = buffed_ ? kBuffedHammerFlag : kHammerFlag;
            // One shared bit is enough. The buffed hammer looks for its own bit in place of the
            // plain one: a filter of 0x20000 alone passes for the plain hammer (mask 0x20002) but
            // not for the buffed one (mask 0x100002), while a filter of 0x2 passes for both.
            keep = (destructible->hitTypeFilter & (hammer | kAnyHitFlag)) != 0;
        }
        break;
    default:
        break;
    }
    // A second chance for NPCs refused above, which are the bosses: a body marked as a hit spot
    // counts while that spot is active, so a hammer aimed at it is not thrown back by the boss
    // around it.
    if (!keep && body && body->getProperty(kHavokPropertyHitSpot).getInt() == 1 && zCombatIsNPCEntity(owner))
    {
        const zCombat* combat = zCombatGetFrom(dynamic_cast<xEnt*>(owner));
        keep = combat && combat->CheckHitSpotActive(body);
    }
    if (keep)
        hkpAllCdBodyPairCollector::addCdBodyPair(bodyA, bodyB);
}

// Asks the physics world whether anything the hammer can affect lies in a box before the hero. It
// changes nothing on the hero. Without a world or a model it answers false, which lets ReportHit
// go on to a recoil.
bool zQXPlayerHammerAttack::BreakableInRecoilBox() const
{
    hkpWorld* world = xHavok_GetWorld();
    const World::xOGModel* model = player ? player->Model() : nullptr;
    if (!world || !model)
        return false;
    // Moving the centre by the half extents puts the near bottom edge at the feet: for a hero
    // facing along world Z the box runs from 0 to 2.7 ahead and from 0 to 2.5 up. Only the centre
    // follows the facing; the rotation given below is the identity.
    const xVec3 centre = model->Mat.pos + model->Mat.at * kBoxHalfZ + model->Mat.up * kBoxHalfY;
    auto* box = new hkpBoxShape(hkVector4(kBoxHalfX, kBoxHalfY, kBoxHalfZ));
    const hkpCollidable query(box, hkTransform(hkQuaternion::getIdentity(), zCombatToHavok(centre)),
                              uint32_t(ePlayerLayer));
    hkpHammerRecoilCdBodyPairCollector collector(Hero()->powerupState == ePowerup_Tumbelbuff);
    world->getPenetrations(&query, *world->getCollisionInput(), collector);
    // Gives up the reference that came with the new shape. It has to come after the query, which
    // still reads the shape through the collidable.
    box->removeReference();
    return collector.getNumHits() > 0;
}

// Decides what a hit does to the swing and leaves the answer in interrupt, which the recoil
// transitions poll. DontRecoil and High are final until Begin clears them, whereas Med can still
// be raised to High by a later hit.
void zQXPlayerHammerAttack::ReportHit(xBase* hitObject, xVec3 hitPosition)
{
    zQXPlayer* hero = Hero();
    const World::xOGModel* model = hero ? hero->Model() : nullptr;
    if (!model || !hitObject)
        return;
    const xVec3& feet = model->Mat.pos;
    // Hits near the feet are left out, so that the floor the hammer comes down on does not throw
    // it back.
    if (hitPosition.y < feet.y + kRecoilMinHeight || interrupt == eHammerInterrupt_DontRecoil ||
        interrupt == eHammerInterrupt_High)
        return;

    // Only things that can hold the hammer up go further. An ordinary NPC does not stop it, a boss
    // does.
    bool stops = false;
    switch (hitObject->baseType)
    {
    case xBSP::kType:
    case kRTTID_Spinner:
    case kRTTID_Hammer:
    case kTypePlatform:
    case kTypeSimpleObject:
    case kRTTID_HitButton:
        stops = true;
        break;
    case zNPCEntity::kType:
        stops = zCombatIsBossNPC(hitObject);
        break;
    case kRTTID_Tiki:
        stops = g_heroWorld->TikiCheckHammerRecoil(hitObject);
        break;
    default:
        break;
    }
    if (!stops)
        return;

    // Something breakable nearby wins over the obstacle, so a crate standing against a wall is
    // smashed rather than answered with a recoil. From None this settles the whole swing; a Med
    // already set is kept and still plays.
    if (BreakableInRecoilBox())
    {
        if (interrupt == eHammerInterrupt_None)
            interrupt = eHammerInterrupt_DontRecoil;
        return;
    }
    // In the air a stop becomes High at once, with no test of direction or height. This is why the
    // air cycle has a transition to the high recoil only.
    if (!hero->IsFloorColliding())
    {
        interrupt = eHammerInterrupt_High;
        return;
    }
    // Height is dropped before normalizing, so the front test compares directions on the ground
    // and a high hit is not taken for one off to the side. A hit outside the front leaves
    // interrupt as it was, and the swing goes on.
    xVec3 toHit = hitPosition - feet;
    toHit.y = 0.0f;
    toHit.NormalizeSafe();
    if (toHit.dot(model->Mat.at) < kFrontDot)
        return;
    // The height is measured from the feet, and the buffed hammer has a limit of its own. A hit
    // exactly at the limit is still Med.
    const float high = hero->powerupState == ePowerup_Tumbelbuff ? kHighRecoilBuffed : kHighRecoil;
    interrupt = hitPosition.y - feet.y > high ? eHammerInterrupt_High : eHammerInterrupt_Med;
}

// --- Attack entries, states and transitions ------------------------------------------------

void zQXPlayerHammerAttack::AddAttacks(zCombatAttack* table, uint16_t bone)
{
    using Sext::eHitSource;
    // Offsets from the hammer bone. The plain points are 0.85 apart, so with the radius of 0.75
    // their spheres overlap and leave no gap along the hammer.
    const xVec3 plain[2] = {{0, -0.5f, 0}, {0, 0.35f, 0}};
    const xVec3 buffed[2] = {{0, -0.5f, 0}, {0, 0.4f, 0.4f}};
    const eHitSource hammer = eHitSource::eHitSourceHAMMER_ATTACK;
    const eHitSource big = eHitSource::eHitSourceHAMMER_TUMBELBUFF_ATTACK;
    // Only slots 2 to 5 and 8 to 11 are written, so the table needs at least twelve entries and
    // its other slots stay as they were.
    WriteHammerEntry(table[2], "HammerAttack01", bone, 3.0f, 0.75f, plain, 1.0f, hammer, true, 0.0f);
    // The recover entries do not hit level geometry, so a hammer resting on the ground after the
    // smash reports no hit with it. This one also ends after 0.2 seconds, unlike the 3.0 of the
    // others.
    WriteHammerEntry(table[3], "HammerAttackRecover01", bone, 0.2f, 0.75f, plain, 1.0f, hammer, false, 0.0f);
    WriteHammerEntry(table[4], "HammerAttackAirCycle01", bone, 3.0f, 0.75f, plain, 1.0f, hammer, true, 0.0f);
    WriteHammerEntry(table[5], "HammerAttackAirOut01", bone, 3.0f, 0.75f, plain, 1.0f, hammer, true, 0.0f);
    WriteHammerEntry(table[8], "HammerTumbelbuff01", bone, 3.0f, 1.0f, buffed, 2.0f, big, true, 1.0f);
    WriteHammerEntry(table[9], "HammerTumbelbuffRecover01", bone, 3.0f, 1.0f, buffed, 2.0f, big, false, 1.0f);
    WriteHammerEntry(table[10], "HammerTumbelbuffAirCycle01", bone, 3.0f, 1.0f, buffed, 2.0f, big, true, 1.0f);
    WriteHammerEntry(table[11], "HammerTumbelbuffAirOut01", bone, 3.0f, 1.0f, buffed, 2.0f, big, true, 1.0f);
}

void zQXPlayerHammerAttack::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                               Conditional callback, uint16_t priority, float blendTime,
                                               uint32_t flags, uint32_t userFlags, SpecialActions)
{
    // The start check tests neither the floor nor the power-up, so several of these entries can
    // hold at once and the priorities rank them. A caller passing 100 gets 100 for the plain
    // ground swing, 101 for the buffed one and 110 for the two air entries.
    AddActionTransition(table, fromName, "HammerAttack01", anStartHammerAttackCheck, check, callback, priority,
                        blendTime, flags, userFlags);
    AddActionTransition(table, fromName, "HammerAttackAirIn01", anAirHammerAttackCheck, check, callback,
                        uint16_t(priority + 10), blendTime, flags, userFlags);
    AddActionTransition(table, fromName, "HammerTumbelbuffAirIn01", anAirHammerTumbelbuffCheck, check, callback,
                        uint16_t(priority + 10), blendTime, flags, userFlags);
    AddActionTransition(table, fromName, "HammerTumbelbuff01", anStartHammerTumbelbuffCheck, check, callback,
                        uint16_t(priority + 1), blendTime, flags, userFlags);
}

void zQXPlayerHammerAttack::AddStates(xAnimTable* table)
{
    // The table keeps the names: they are literals.
    constexpr uint32_t kSmash = zCombat::kStateStartsAttack | kRPSTimedState | 0x10;
    constexpr uint32_t kRecover = zCombat::kStateContinuesAttack | 0x10;
    // The flags carry the course of an attack: a smash or an air cycle starts one, and the recover
    // or air out after it continues the same one. The air in and recoil states have no flags and
    // do neither. Only the ground smashes carry kRPSTimedState, which Update looks for; the air
    // swings get their attackState from AirHammerAttackCheck and a callback.
    const struct
    {
        const char* name;
        uint32_t flags, userFlags;
    } states[] = {
        {"HammerAttack01", AnimState_EndTransition, kSmash},
        {"HammerAttackRecover01", AnimState_EndTransition, kRecover},
        {"HammerAttackRecoilHigh", AnimState_EndTransition, 0},
        {"HammerAttackRecoilMed", AnimState_EndTransition, 0},
        {"HammerAttackAirIn01", AnimState_EndTransition, 0},
        {"HammerAttackAirCycle01", AnimState_EndLoop, zCombat::kStateStartsAttack},
        {"HammerAttackAirOut01", AnimState_EndTransition, zCombat::kStateContinuesAttack},
        {"HammerTumbelbuff01", AnimState_EndTransition, kSmash},
        {"HammerTumbelbuffRecover01", AnimState_EndTransition, kRecover},
        {"HammerTumbelbuffAirIn01", AnimState_EndTransition, 0},
        {"HammerTumbelbuffAirCycle01", AnimState_EndLoop, zCombat::kStateStartsAttack},
        {"HammerTumbelbuffAirOut01", AnimState_EndTransition, zCombat::kStateContinuesAttack},
    };
    for (const auto& state : states)
        AddState(table, state.name, state.flags, state.userFlags, zQXAnimPackageBE);
}

void zQXPlayerHammerAttack::AddInternalTransitions(xAnimTable* table)
{
    constexpr float kRecoilBlend = 0.05f;
    // Both hammers share one pair of recoil states. A recoil out of a smash or an air cycle leaves
    // before the transition that carries the splash, so such a swing makes none; an air out has
    // already splashed when it was entered.
    for (const char* form : {"HammerAttack", "HammerTumbelbuff"})
    {
        const std::string f = form;
        AddInternal(table, (f + "01").c_str(), "HammerAttackRecoilHigh", anHammerInterruptHighCheck, nullptr,
                    kPriority, kRecoilBlend);
        AddInternal(table, (f + "01").c_str(), "HammerAttackRecoilMed", anHammerInterruptMedCheck, nullptr,
                    kPriority, kRecoilBlend);
        AddInternal(table, (f + "AirCycle01").c_str(), "HammerAttackRecoilHigh", anHammerInterruptHighCheck,
                    nullptr, kPriority, kRecoilBlend);
        AddInternal(table, (f + "AirOut01").c_str(), "HammerAttackRecoilHigh", anHammerInterruptHighCheck, nullptr,
                    kPriority, kRecoilBlend);
        AddInternal(table, (f + "AirOut01").c_str(), "HammerAttackRecoilMed", anHammerInterruptMedCheck, nullptr,
                    kPriority, kRecoilBlend);
    }
    for (const char* form : {"HammerAttack", "HammerTumbelbuff"})
    {
        const std::string f = form;
        // With no check and AnimTran_Default, this is taken when the air in state ends. For the
        // plain form the names come out as HammerAttackAirIn01 and HammerAttackAirCycle01.
        AddInternal(table, (f + "AirIn01").c_str(), (f + "AirCycle01").c_str(), nullptr, anHammerSetAttackStateCB,
                    kPriority, kBlend, AnimTran_Default);
        // The air cycle loops with no end of its own: only touching the floor, a recoil or another
        // action gets the hero out of it. The splash belongs to the landing.
        AddInternal(table, (f + "AirCycle01").c_str(), (f + "AirOut01").c_str(), anAirHammerLandCheck,
                    anHammerSplashCB, kPriority, kRecoilBlend);
        if (f == "HammerAttack")
            AddInternal(table, "HammerAttack01", "HammerAttackRecover01", nullptr, anHammerSplashCB, kPriority, 0.0f,
                        AnimTran_Default);
    }
    // The buffed counterpart of the plain smash's step to its recover state. The blend of 0 makes
    // the recover pose follow at once, together with the splash.
    AddInternal(table, "HammerTumbelbuff01", "HammerTumbelbuffRecover01", nullptr, anHammerSplashCB, kPriority, 0.0f,
                AnimTran_Default);
}

void zQXPlayerHammerAttack::AddActionTransitions(xAnimTable* table)
{
    // The states in which the blow is over. Walking on, power-up changes and the celebration are
    // offered from these only, so they cannot cut a swing short; a springboard, hits, death and
    // traps may break in from any hammer state.
    const char* ends = "HammerAttackRecover01 HammerAttackAirOut01 HammerTumbelbuffRecover01 "
                       "HammerTumbelbuffAirOut01 HammerAttackRecoil*";
    const char* all = "HammerAttack* HammerTumbelbuff*";
    AddInto(table, ends, {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN, QX_ACTION_FALL}, kPriority, kBlend,
            AnimTran_Default);
    AddInto(table, all, {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, all, {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH});
    AddStandardInto(table, ends, {QX_ACTION_FILL_WITH_GOO, QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP});
    AddStandardInto(table, all, {QX_ACTION_BUNGEE_BALL, QX_ACTION_KELP_TRAP});
    AddStandardInto(table, ends, {QX_ACTION_CELEBRATION});
}

// --- Checks and callbacks -------------------------------------------------------------------

bool zQXPlayerHammerAttack::StartHammerAttackCheck()
{
    zQXPlayer* hero = Hero();
    if (hero->ignoreInputThisFrame != 0 || !HasControl() || !hero->hammerEnabled || !zQXAttackPowerupAllows(*hero) ||
        hero->IsOnQuicksand() || InHubScene())
        return false;
    // Puts the lean back to the middle of its range of 0 to 2, so a new swing does not start with
    // the side of the last one. This happens while the check is still running, even if it then
    // answers no.
    sideAmount = 1.0f;
    if (hero->IsInAnyGooState())
        return false;
    zPlayerInput* input = hero->playerInput;
    if (!input)
        return false;
    // These controllers start the hammer with a button press; the others do it with a swing.
    if (input->IsWiiClassicControllerConnected() || input->IsGamecubeControllerEnabled())
        return input->Pressed(MISCACTION_C, false, true);
    return zQXSwingCounts(input, int(Sext::ePad::ePad_Secondary));
}

// This check also starts the air swing, so it must be asked after every other condition. Any
// answer of no clears airHammer, which is how the mark of an earlier air swing goes away: End
// leaves it set.
bool zQXPlayerHammerAttack::AirHammerAttackCheck()
{
    zQXPlayer* hero = Hero();
    if (StartHammerAttackCheck() && !hero->IsFloorColliding())
    {
        airHammer = true;
        // Replaces the vertical speed outright, whether the hero was rising or falling; Move takes
        // over from this value.
        if (hero->frame)
            hero->frame->vel.y = kAirStartSpeed;
        hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
        return true;
    }
    airHammer = false;
    return false;
}

bool zQXPlayerHammerAttack::StartHammerTumbelbuffCheck()
{
    return Hero()->powerupState == ePowerup_Tumbelbuff && StartHammerAttackCheck();
}

// On the ground the medium recoil waits until the smash has played for kMedRecoilTime. The
// interrupt stays set meanwhile, so the poll that first finds the time reached lets the recoil
// through. An air swing does not wait.
bool zQXPlayerHammerAttack::HammerInterruptMedCheck()
{
    if (interrupt != eHammerInterrupt_Med)
        return false;
    if (airHammer)
        return true;
    const xAnimSingle* layer = FirstLayer();
    return layer && layer->Time >= kMedRecoilTime;
}

// The form is chosen by the power-up held at this moment, not by the state that was playing. The
// attack type is cleared even without a model, so the attack ends where no splash can be placed.
void zQXPlayerHammerAttack::HammerSplashCB()
{
    zQXPlayer* hero = Hero();
    if (const World::xOGModel* model = hero->Model())
        zQXHammerSplash(hero, model->Mat,
                        hero->powerupState == ePowerup_Tumbelbuff ? kQXHammerSplashBuffed : kQXHammerSplashNormal);
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_None;
}

uint32_t zQXPlayerHammerAttack::anStartHammerAttackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // The entry checks run while another action's state is still playing, so the hammer action is
    // reached through the transition and not through the playing state.
    return EnteredAnswers<zQXPlayerHammerAttack>(tran,
                                                 [](zQXPlayerHammerAttack& a) { return a.StartHammerAttackCheck(); });
}

uint32_t zQXPlayerHammerAttack::anAirHammerAttackCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerHammerAttack>(tran,
                                                 [](zQXPlayerHammerAttack& a) { return a.AirHammerAttackCheck(); });
}

uint32_t zQXPlayerHammerAttack::anAirHammerTumbelbuffCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerHammerAttack>(tran, [](zQXPlayerHammerAttack& a) {
        // The order matters: without the power-up the second check is not asked, and its changes
        // to airHammer and the vertical speed do not happen.
        return a.StartHammerTumbelbuffCheck() && a.AirHammerAttackCheck();
    });
}

uint32_t zQXPlayerHammerAttack::anStartHammerTumbelbuffCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zQXPlayerHammerAttack>(
        tran, [](zQXPlayerHammerAttack& a) { return a.StartHammerTumbelbuffCheck(); });
}

uint32_t zQXPlayerHammerAttack::anHammerInterruptHighCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // From here on a hammer state is already playing, so the action is found through the playing
    // layer.
    return PlayingAnswers<zQXPlayerHammerAttack>(
        single, [](zQXPlayerHammerAttack& a) { return a.interrupt == eHammerInterrupt_High; }, true);
}

uint32_t zQXPlayerHammerAttack::anHammerInterruptMedCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerHammerAttack>(
        single, [](zQXPlayerHammerAttack& a) { return a.HammerInterruptMedCheck(); }, true);
}

uint32_t zQXPlayerHammerAttack::anAirHammerLandCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zQXPlayerHammerAttack>(
        single, [](zQXPlayerHammerAttack& a) { return a.Hero()->IsFloorColliding(); }, true);
}

uint32_t zQXPlayerHammerAttack::anHammerSetAttackStateCB(xAnimTransition*, xAnimSingle* single, void*)
{
    PlayingAnswers<zQXPlayerHammerAttack>(
        single,
        [](zQXPlayerHammerAttack& a) {
            a.Hero()->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
            return true;
        },
        true);
    // The answer of the inner call is dropped: the callback returns 1 whether or not it reached
    // the action.
    return 1;
}

uint32_t zQXPlayerHammerAttack::anHammerSplashCB(xAnimTransition*, xAnimSingle* single, void*)
{
    PlayingAnswers<zQXPlayerHammerAttack>(
        single,
        [](zQXPlayerHammerAttack& a) {
            a.HammerSplashCB();
            return true;
        },
        true);
    return 1;
}

// --- Frame ------------------------------------------------------------------------------------

void zQXPlayerHammerAttack::Begin()
{
    // Without this, a High or DontRecoil left by the last swing would make ReportHit ignore the
    // hits of this one.
    interrupt = eHammerInterrupt_None;
}

void zQXPlayerHammerAttack::Update(float dt)
{
    zQXPlayer* hero = Hero();
    hero->DefaultUpdate(dt);
    const xAnimSingle* layer = FirstLayer();
    if (layer && layer->State && (layer->State->UserFlags & kRPSTimedState))
    {
        const float mark = hero->powerupState == ePowerup_Tumbelbuff ? kRPSMarkBuffed : kRPSMark;
        // True only in the frame that crosses the mark, however long the frame is. With a mark of
        // 0.16667, a time of 0.15 and a step of 0.0333 reach 0.1833 and set the type; the next
        // frame starts past the mark and does not set it again.
        if (layer->Time < mark && layer->Time + dt >= mark)
            hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_Hammer;
    }
    // An air swing takes no lean from the controller.
    if (airHammer)
        return;
    zPlayerInput* input = hero->playerInput;
    // Only a fast enough pitch in the negative direction is read. Otherwise sideAmount keeps its
    // last value, and the lean goes on with it.
    if (input && input->IsWiiMotionPlusConnected() && input->GetWMPGlobalPitchSpeed() <= -1.0f)
    {
        const xVec2 swing = input->GetWMPGlobalSwing2D();
        float angle = std::atan2(swing.y, swing.x);
        if (angle < 0.0f)
            angle += 2.0f * std::numbers::pi_v<float>;
        // Measures the swing from straight down. A swing of (0, -1) gives 270 degrees, so d is 0
        // and sideAmount 1; (1, -1) gives 315, so d is 45 and sideAmount just under 2. Swings 67.5
        // degrees or more away from down are ignored, and the accepted range stays clear of the
        // jump from 360 to 0.
        const float d = angle * 180.0f / std::numbers::pi_v<float> - 270.0f;
        if (std::fabs(d) < 67.5f)
            sideAmount = std::clamp(1.0f + d / 45.0225f, 0.0f, 2.0f);
    }
    hero->UpdateLean(dt, sideAmount);
}

void zQXPlayerHammerAttack::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    if (airHammer && frame)
    {
        // Set before HandleMovement, which is called with the vertical speed worked out here.
        hero->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
        // kAirFall serves as both the acceleration and the top falling speed, so a hero starting
        // from 0 reaches it after one second. One already falling faster is not slowed down.
        if (frame->vel.y > -kAirFall)
            frame->vel.y = std::max(frame->vel.y - kAirFall * dt, -kAirFall);
    }
    hero->HandleMovement(scene, dt, frame);
}

void zQXPlayerHammerAttack::End()
{
    zQXPlayer* hero = Hero();
    // Each swing leaves a new number behind, running from 0 to kLastAttackID and then starting
    // over.
    hero->attackID = hero->attackID >= kLastAttackID ? 0 : hero->attackID + 1;
    // Move sets this flag in each frame of an air swing and does not clear it, so it would
    // otherwise carry over into the next action.
    hero->zPlayerFlags &= ~PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // Also covers a swing broken off by a recoil or a hit, which never reached the splash that
    // clears the type.
    hero->attackState = Sext::eRPSAttackTypes::eRPSAttackType_None;
}
