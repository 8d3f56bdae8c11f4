// The hero's walk, run, half turn and landing: their states, checks, internal
// transitions and hand-overs.
#include "Game/Hero/zQXPlayerGroundActions.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Core/x/xOGModel.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerInput.h"

#include <algorithm>
#include <cmath>

namespace {

// Walking, running, the half turn and landing are registered here as animation states whose checks
// read the stick, the surface, the power-up, nearby enemies and happiness. The stick's strength
// divides walk from run, and a goo-filled hero walks at any strength above its own threshold.
// Within walk and run, variant checks pick the matching cycle, and internal transitions swap
// cycles when conditions change. Walk, run and landing reset the hero's double jump and spin glide
// flags as they begin. The half turn's entry check stores the direction that its Move and its exit
// check then use.
constexpr uint32_t kLoop = AnimState_EndLoop;
constexpr uint32_t kOnce = AnimState_EndTransition;
constexpr uint32_t kIdleTimer = 0x2000000; // the idle-animation timer runs while the state plays

// The run states of one variant: its start, its loop and its stop.
struct RunVariant
{
    const char* start;
    const char* loop;
    const char* stop;
    const char* all; // the three, for a source pattern
};

// The three names are listed one by one because a wildcard such as Run* would also match the
// happy, slippery, brave and success states.
constexpr RunVariant kRunNormal{"RunStart01", "Run01", "RunStop01", "RunStart01 Run01 RunStop01"};
constexpr RunVariant kRunHappy{"RunHappyStart01", "RunHappy01", "RunHappyStop01",
                               "RunHappyStart01 RunHappy01 RunHappyStop01"};
constexpr RunVariant kRunHappier{"RunHappierStart01", "RunHappier01", "RunHappierStop01",
                                 "RunHappierStart01 RunHappier01 RunHappierStop01"};

// Walking or running on the floor ends the double jump's chance.
void GroundedBegin(zQXPlayer* hero)
{
    // Off the floor both flags keep their values, so entering walk or run in the air does not take
    // the double jump away.
    if (hero && hero->IsFloorColliding())
    {
        hero->canDoubleJump = false;
        hero->canSpinGlide = true;
    }
}

} // namespace

// --- Walk (2) ---------------------------------------------------------------------------

bool zPlayerWalkQX::WalkCheck()
{
    zQXPlayer* hero = Hero();
    const float stick = StickMag();
    // A goo-filled hero has no upper limit here, since RunCheck refuses it; a full push of the
    // stick still walks.
    if (hero->IsGooFilled())
        return stick >= hero->gooWalkStart;
    // The range includes its lower end and excludes its upper one. A stick exactly at
    // GetRunStartMag fails here and passes RunCheck, so walk and run neither overlap nor leave a
    // gap.
    return stick >= hero->GetWalkStartMag() && stick < hero->GetRunStartMag();
}

bool zPlayerWalkQX::WalkSlipperyCheck()
{
    // The slippery walk is open to the default state and to Tumbelbuff. With neither, this fails
    // even on a slippery surface and the regular walk is used.
    return (DefaultStateCheck(nullptr, nullptr) || Hero()->powerupState == ePowerup_Tumbelbuff) && WalkCheck() &&
           Hero()->IsOnSlipperySurface(0.13f);
}

bool zPlayerWalkQX::WalkToRun1Check(xAnimSingle* single)
{
    // A missing single counts as time 0, so the check can still answer.
    const float time = single ? single->Time : 0.0f;
    // This is the part of the walk cycle outside the window; WalkToRun2Check takes the part
    // inside. The lower bound is excluded from the window and the upper one belongs to it, so when
    // QXRunCheck passes exactly one of the two does, and they have to be changed together.
    return QXRunCheck(nullptr, single) && (time <= kDirectRunFrom || time > kDirectRunTo);
}

bool zPlayerWalkQX::WalkToRun2Check(xAnimSingle* single)
{
    const float time = single ? single->Time : 0.0f;
    return QXRunCheck(nullptr, single) && time > kDirectRunFrom && time <= kDirectRunTo;
}

uint32_t zPlayerWalkQX::anWalkRegularCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    // Defined as the walk without the slippery case, so whenever WalkCheck holds exactly one of
    // the two walk states can be entered.
    return EnteredAnswers<zPlayerWalkQX>(tran,
                                         [](zPlayerWalkQX& a) { return a.WalkCheck() && !a.WalkSlipperyCheck(); });
}

uint32_t zPlayerWalkQX::anWalkSlipperyCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerWalkQX>(tran, [](zPlayerWalkQX& a) { return a.WalkSlipperyCheck(); });
}

uint32_t zPlayerWalkQX::anWalkToRun1Check(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zPlayerWalkQX>(single, [&](zPlayerWalkQX& a) { return a.WalkToRun1Check(single); });
}

uint32_t zPlayerWalkQX::anWalkToRun2Check(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zPlayerWalkQX>(single, [&](zPlayerWalkQX& a) { return a.WalkToRun2Check(single); });
}

void zPlayerWalkQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                       Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                       uint32_t userFlags, SpecialActions)
{
    // Both walk states get the caller's check and timing; their own guards decide which one is
    // entered.
    AddActionTransition(table, fromName, "Walk01", anWalkRegularCheck, check, callback, priority, blendTime, flags,
                        userFlags);
    AddActionTransition(table, fromName, "WalkSlippery01", anWalkSlipperyCheck, check, callback, priority, blendTime,
                        flags, userFlags);
}

void zPlayerWalkQX::AddStates(xAnimTable* table)
{
    // The walks loop until a check ends them. The stops play once, so they can run out into idle,
    // and they let the idle timer run.
    AddState(table, "Walk01", kLoop, 0x12, zQXAnimPackageBE);
    AddState(table, "WalkStop01", kOnce, kIdleTimer, zQXAnimPackageBE);
    AddState(table, "WalkSlippery01", kLoop, 0x12, zQXAnimPackageBE);
    AddState(table, "WalkSlipperyStop01", kOnce, kIdleTimer, zQXAnimPackageBE);
}

void zPlayerWalkQX::AddInternalTransitions(xAnimTable* table)
{
    // Letting go of the stick leads from the loop to its stop, and pushing it again goes back to
    // the loop without leaving the action.
    AddInternal(table, "Walk01", "WalkStop01", anQXStopCheck, nullptr, kPriority, 0.1f);
    AddInternal(table, "WalkStop01", "Walk01", anQXMoveCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "WalkSlippery01", "WalkSlipperyStop01", anQXStopCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "WalkSlipperyStop01", "WalkSlippery01", anQXMoveCheck, nullptr, kPriority, kBlend);
    // The source names the two regular states, because Walk* would also match the slippery ones
    // that this leads to.
    AddInternal(table, "Walk01 WalkStop01", "WalkSlippery01", anWalkSlipperyCheck, nullptr, kPriority, kBlend);
    AddInternal(table, "WalkSlippery*", "Walk01", anWalkRegularCheck, nullptr, kPriority, kBlend);
}

void zPlayerWalkQX::AddActionTransitions(xAnimTable* table)
{
    // Idle is reached from the stops at the end of their animation. A walking loop has to pass
    // through its stop first.
    manager->AddTransitionsTo(QX_ACTION_IDLE, table, "WalkStop01 WalkSlipperyStop01", nullptr, nullptr, kPriority,
                              kBlend, AnimTran_Default, 0, DefaultAction);
    // Outside the window the run is entered through its own action, which picks a start state. The
    // direct link below skips that start and goes to the loop.
    manager->AddTransitionsTo(QX_ACTION_RUN, table, "Walk01", anWalkToRun1Check, nullptr, kPriority, kBlend, 0, 0,
                              SpecialAction1);
    // Inside the window the run loop takes over where the walk cycle is.
    xAnimTableNewTransition(table, "Walk01", "Run01", anWalkToRun2Check, nullptr, ActionChange, 0, 0, 0.0f,
                            kDirectRunDestTime, kPriority, 0, kDirectRunBlend, nullptr);
    // The window belongs to Walk01's cycle, so the stops and the slippery walk go to the run with
    // no check on the time.
    manager->AddTransitionsTo(QX_ACTION_RUN, table, "WalkStop01 WalkSlippery01 WalkSlipperyStop01", nullptr, nullptr,
                              kPriority, kBlend, 0, 0, SpecialAction1);
    AddStandardInto(table, "Walk*",
                    {QX_ACTION_TURN_180, QX_ACTION_SKID_STOP, QX_ACTION_JUMP, QX_ACTION_SLIP, QX_ACTION_TRIGGERED,
                     QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DASH});
    AddInto(table, "Walk*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, "Walk*",
                    {QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_DRAIN_GOO, QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP, QX_ACTION_CANDY,
                     QX_ACTION_QUICKSAND_STUCK, QX_ACTION_BUNGEE_BALL, QX_ACTION_BOMB_ROLL, QX_ACTION_KELP_TRAP,
                     QX_ACTION_FLUID_SPRAY, QX_ACTION_FLUID_BURST, QX_ACTION_CELEBRATION, QX_ACTION_CUSTOM_ANIM,
                     QX_ACTION_SINGLE_CUSTOM_ANIM});
    AddInto(table, "Walk*", {QX_ACTION_FALL}, kPriority, kBlend, 0, SpecialAction1);
    AddStandardInto(table, "Walk*", {QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
}

void zPlayerWalkQX::Begin()
{
    GroundedBegin(Hero());
}

// --- Run (3) ----------------------------------------------------------------------------

bool zPlayerRunQX::RunCheck()
{
    // Refusing a filled hero here keeps every run variant closed to it, since all the other run
    // checks include this one.
    return !Hero()->IsGooFilled() && StickMag() >= Hero()->GetRunStartMag();
}

bool zPlayerRunQX::RunSlipperyCheck()
{
    // The surface test uses the same 0.13 as the walk and as the brave and success checks. Those
    // two need it to fail where this needs it to pass, so the values must stay equal for the
    // variants to exclude one another.
    return (DefaultStateCheck(nullptr, nullptr) || Hero()->powerupState == ePowerup_Tumbelbuff) && RunCheck() &&
           Hero()->IsOnSlipperySurface(0.13f);
}

bool zPlayerRunQX::RunBraveCheck()
{
    // In a hub the brave run is refused outright, so a nearby enemy there leaves the hero with
    // another variant.
    if (InHubScene())
        return false;
    return DefaultStateCheck(nullptr, nullptr) && RunCheck() && !Hero()->IsOnSlipperySurface(0.13f) &&
           Hero()->nearbyEnemyState == eEnemy_Nearby;
}

bool zPlayerRunQX::RunSuccessCheck()
{
    const QXEnemyState enemies = Hero()->nearbyEnemyState;
    // Brave and success ask for different values of the same nearbyEnemyState, so they cannot both
    // pass.
    return DefaultStateCheck(nullptr, nullptr) && RunCheck() && !Hero()->IsOnSlipperySurface(0.13f) &&
           (enemies == eEnemy_AllDefeated || enemies == eEnemy_ForcedSuccess);
}

bool zPlayerRunQX::RunRegularCheck()
{
    // The regular run is what remains when the three special variants are ruled out. A new special
    // variant has to be excluded here too, or both would match at once.
    return RunCheck() && !RunSlipperyCheck() && !RunBraveCheck() && !RunSuccessCheck();
}

bool zPlayerRunQX::RunRegularNormalCheck()
{
    const QXPowerupState powerup = Hero()->powerupState;
    // Invincibility and Tumbelbuff use the normal cycle whatever the happiness. Without a
    // power-up, a happy hero fails this check and passes RunRegularHappyCheck instead.
    return RunRegularCheck() && (Hero()->happinessState == eHappy_Normal || powerup == ePowerup_Invincibility ||
                                 powerup == ePowerup_Tumbelbuff);
}

bool zPlayerRunQX::RunRegularHappyCheck()
{
    // The happy and happier cycles need the default state as well as the mood.
    return RunRegularCheck() && DefaultStateCheck(nullptr, nullptr) && Hero()->happinessState == eHappy_Happy;
}

bool zPlayerRunQX::RunRegularHappierCheck()
{
    return RunRegularCheck() && DefaultStateCheck(nullptr, nullptr) && Hero()->happinessState == eHappy_Happier;
}

uint32_t zPlayerRunQX::anRunSlipperyCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerRunQX>(tran, [](zPlayerRunQX& a) { return a.RunSlipperyCheck(); });
}

uint32_t zPlayerRunQX::anRunBraveCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerRunQX>(tran, [](zPlayerRunQX& a) { return a.RunBraveCheck(); });
}

uint32_t zPlayerRunQX::anRunSuccessCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerRunQX>(tran, [](zPlayerRunQX& a) { return a.RunSuccessCheck(); });
}

uint32_t zPlayerRunQX::anRunRegularNormalCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerRunQX>(tran, [](zPlayerRunQX& a) { return a.RunRegularNormalCheck(); });
}

uint32_t zPlayerRunQX::anRunRegularHappyCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerRunQX>(tran, [](zPlayerRunQX& a) { return a.RunRegularHappyCheck(); });
}

uint32_t zPlayerRunQX::anRunRegularHappierCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerRunQX>(tran, [](zPlayerRunQX& a) { return a.RunRegularHappierCheck(); });
}

void zPlayerRunQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check, Conditional callback,
                                      uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                                      SpecialActions)
{
    // Entering from another action begins with a start state. Say the hero is happy, in its
    // default state, on firm ground with no enemy state set: of these guards only
    // anRunRegularHappyCheck passes and RunHappyStart01 is played. On a slippery surface it would
    // be RunSlipperyStart01.
    const struct
    {
        const char* state;
        Conditional guard;
    } entries[] = {
        {"RunStart01", anRunRegularNormalCheck}, {"RunHappyStart01", anRunRegularHappyCheck},
        {"RunHappierStart01", anRunRegularHappierCheck}, {"RunSlipperyStart01", anRunSlipperyCheck},
        {"RunBraveStart01", anRunBraveCheck},    {"RunSuccessStart01", anRunSuccessCheck},
    };
    for (const auto& entry : entries)
        AddActionTransition(table, fromName, entry.state, entry.guard, check, callback, priority, blendTime, flags,
                            userFlags);
}

void zPlayerRunQX::AddStates(xAnimTable* table)
{
    // Starts and stops play once and loops repeat, which the transitions below rely on. The
    // slippery, brave and success stops run the idle timer; the normal, happy and happier stops do
    // not.
    const struct
    {
        const char* name;
        uint32_t flags, userFlags;
        // True for the normal and slippery variants, which name zQXAnimPackageBE; the rest pass a
        // null package.
        bool package;
    } states[] = {
        {"RunStart01", kOnce, 0x3, true},          {"Run01", kLoop, 0x13, true},
        {"RunStop01", kOnce, 0x3, true},           {"RunHappyStart01", kOnce, 0x3, false},
        {"RunHappy01", kLoop, 0x13, false},        {"RunHappyStop01", kOnce, 0x3, false},
        {"RunHappierStart01", kOnce, 0x3, false},  {"RunHappier01", kLoop, 0x13, false},
        {"RunHappierStop01", kOnce, 0x3, false},   {"RunSlipperyStart01", kOnce, 0x3, true},
        {"RunSlippery01", kLoop, 0x13, true},      {"RunSlipperyStop01", kOnce, kIdleTimer, true},
        {"RunBraveStart01", kOnce, 0x3, false},    {"RunBrave01", kLoop, 0x13, false},
        {"RunBraveStop01", kOnce, kIdleTimer, false}, {"RunSuccessStart01", kOnce, 0x3, false},
        {"RunSuccess01", kLoop, 0x13, false},      {"RunSuccessStop01", kOnce, kIdleTimer, false},
    };
    for (const auto& s : states)
        AddState(table, s.name, s.flags, s.userFlags, s.package ? zQXAnimPackageBE : nullptr);
}

void zPlayerRunQX::AddInternalTransitions(xAnimTable* table)
{
    // A variant's start runs into its loop, which stops and starts again.
    const auto cycle = [&](const RunVariant& v, float stopBlend) {
        // The start has no check, so it gives way to the loop when its animation ends.
        AddInternal(table, v.start, v.loop, nullptr, nullptr, kPriority, kBlend, AnimTran_Default);
        AddInternal(table, v.loop, v.stop, anQXStopCheck, nullptr, kPriority, stopBlend);
        // A stop goes back to the loop and not to the start, so a brief release of the stick does
        // not replay the start.
        AddInternal(table, v.stop, v.loop, anQXMoveCheck, nullptr, kPriority, kBlend);
    };
    // Links between variants lead to the target's loop, because the hero is already running when
    // conditions change.
    const auto link = [&](const char* from, const char* to, Conditional check) {
        AddInternal(table, from, to, check, nullptr, kPriority, kBlend);
    };
    cycle(kRunNormal, 0.1f);
    cycle(kRunHappy, 0.1f);
    cycle(kRunHappier, 0.1f);
    // The joined source pattern is null here. The cycle lambda does not read it, and the links for
    // this variant use the RunSlippery* wildcard.
    cycle({"RunSlipperyStart01", "RunSlippery01", "RunSlipperyStop01", nullptr}, kBlend);
    link("RunBrave*", "RunSlippery01", anRunSlipperyCheck);
    link("RunSuccess*", "RunSlippery01", anRunSlipperyCheck);
    link(kRunNormal.all, "RunSlippery01", anRunSlipperyCheck);
    link(kRunHappy.all, "RunSlippery01", anRunSlipperyCheck);
    link(kRunHappier.all, "RunSlippery01", anRunSlipperyCheck);
    // Coming off the slippery surface, the hero goes straight to whichever variant now fits, so a
    // happy hero need not pass through Run01 first.
    link("RunSlippery*", "Run01", anRunRegularNormalCheck);
    link("RunSlippery*", "RunHappy01", anRunRegularHappyCheck);
    link("RunSlippery*", "RunHappier01", anRunRegularHappierCheck);
    link("RunSlippery*", "RunBrave01", anRunBraveCheck);
    link("RunSlippery*", "RunSuccess01", anRunSuccessCheck);
    cycle({"RunBraveStart01", "RunBrave01", "RunBraveStop01", nullptr}, kBlend);
    // Sources are given by name for the normal cycle, because no wildcard covers its three states
    // without also taking in other variants.
    link(kRunNormal.all, "RunBrave01", anRunBraveCheck);
    link(kRunHappy.all, "RunBrave01", anRunBraveCheck);
    link(kRunHappier.all, "RunBrave01", anRunBraveCheck);
    link("RunBrave*", "Run01", anRunRegularNormalCheck);
    link("RunBrave*", "RunHappy01", anRunRegularHappyCheck);
    link("RunBrave*", "RunHappier01", anRunRegularHappierCheck);
    link("RunSuccess*", "RunBrave01", anRunBraveCheck);
    cycle({"RunSuccessStart01", "RunSuccess01", "RunSuccessStop01", nullptr}, kBlend);
    link(kRunNormal.all, "RunSuccess01", anRunSuccessCheck);
    link(kRunHappy.all, "RunSuccess01", anRunSuccessCheck);
    link(kRunHappier.all, "RunSuccess01", anRunSuccessCheck);
    link("RunSuccess*", "Run01", anRunRegularNormalCheck);
    link("RunSuccess*", "RunHappy01", anRunRegularHappyCheck);
    link("RunSuccess*", "RunHappier01", anRunRegularHappierCheck);
    // The walk's direct link always lands in Run01, whatever the mood. These two links then carry
    // a happy or happier hero on to its own loop.
    link(kRunNormal.all, "RunHappy01", anRunRegularHappyCheck);
    link(kRunNormal.all, "RunHappier01", anRunRegularHappierCheck);
    // RunHappy* does not catch the happier states, whose names go on with an i where this one has
    // a y.
    link("RunHappy*", "Run01", anRunRegularNormalCheck);
    link("RunHappy*", "RunHappier01", anRunRegularHappierCheck);
    link("RunHappier*", "Run01", anRunRegularNormalCheck);
    link("RunHappier*", "RunHappy01", anRunRegularHappyCheck);
}

void zPlayerRunQX::AddActionTransitions(xAnimTable* table)
{
    // The stops are listed because idle should follow a finished stop; the starts and loops have
    // other ways out.
    manager->AddTransitionsTo(QX_ACTION_IDLE, table,
                              "RunStop01 RunHappyStop01 RunHappierStop01 RunSlipperyStop01 RunBraveStop01 "
                              "RunSuccessStop01",
                              nullptr, nullptr, kPriority, kBlend, AnimTran_Default, 0, DefaultAction);
    AddStandardInto(table, "Run*", {QX_ACTION_TURN_180, QX_ACTION_SKID_STOP});
    // The source covers starts, loops and stops alike, so easing the stick back into the walking
    // range can leave the run at any point. The 0.4 blend is written out here in place of kBlend.
    AddInto(table, "Run*", {QX_ACTION_WALK}, kPriority, 0.4f, 0);
    AddStandardInto(table, "Run*",
                    {QX_ACTION_JUMP, QX_ACTION_SLIP, QX_ACTION_TRIGGERED, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH,
                     QX_ACTION_DASH});
    AddInto(table, "Run*", {QX_ACTION_FALL}, kPriority, kBlend, 0, SpecialAction1);
    AddInto(table, "Run*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    // Drain, spray and burst are on the walk's list but not on this one; a goo-filled hero cannot
    // pass RunCheck and gets to them from the walk.
    AddStandardInto(table, "Run*",
                    {QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP, QX_ACTION_CANDY, QX_ACTION_QUICKSAND_STUCK,
                     QX_ACTION_BUNGEE_BALL, QX_ACTION_BOMB_ROLL, QX_ACTION_KELP_TRAP, QX_ACTION_DEFEATED,
                     QX_ACTION_FALL_TO_DEATH, QX_ACTION_CELEBRATION, QX_ACTION_CUSTOM_ANIM,
                     QX_ACTION_SINGLE_CUSTOM_ANIM});
}

void zPlayerRunQX::Begin()
{
    GroundedBegin(Hero());
}

// --- Half turn (19) ---------------------------------------------------------------------

bool zPlayerTurn180QX::Turn180Check()
{
    zQXPlayer* hero = Hero();
    // Quicksand, a power-up or a power-up look each rule the turn out before the stick is read.
    if (hero->IsOnQuicksand() || hero->powerupState != ePowerup_None || hero->powerupModelState != ePowerup_None)
        return false;
    const World::xOGModel* model = hero->Model();
    if (!model || !hero->playerInput)
        return false;
    const xVec2 stick = hero->playerInput->GetStickDir(0, zPlayerInputNS::PADTYPE_GAME);
    xVec3 dir{};
    // The stick is turned into a world direction relative to the camera, so it can be compared
    // with the way the model faces.
    hero->GetCameraRelativeInput(stick.x, stick.y, &dir);
    const float length = dir.length();
    // A centred stick gives length 0, and dividing by it below would fail. The negated form turns
    // a NaN away too.
    if (!(length > 0.0f))
        return false;
    dir *= 1.0f / length;
    const float limit = hero->IsGooFilled() ? kStartDotGoo : kStartDot;
    // After normalising, the dot product is the cosine of the angle: 1 straight ahead, 0 to the
    // side, -1 straight back. The turn starts only at or below the limit, and a goo-filled hero
    // has a limit of its own.
    if (dir.dot(model->Mat.at) > limit)
        return false;
    // The target is stored as the check passes and stays fixed for the turn. Moving the stick
    // afterwards does not redirect it.
    targetVector = dir;
    return true;
}

bool zPlayerTurn180QX::Turn180DoneCheck()
{
    const World::xOGModel* model = Hero()->Model();
    // Either the last step taken in Move or the actual facing can end the turn. Without a model
    // only the flag counts.
    return turn180Done || (model && model->Mat.at.dot(targetVector) >= kDoneDot);
}

uint32_t zPlayerTurn180QX::anTurn180Check(xAnimTransition* tran, xAnimSingle*, void*)
{
    return EnteredAnswers<zPlayerTurn180QX>(tran, [](zPlayerTurn180QX& a) { return a.Turn180Check(); });
}

uint32_t zPlayerTurn180QX::anTurn180DoneCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    return PlayingAnswers<zPlayerTurn180QX>(single, [](zPlayerTurn180QX& a) { return a.Turn180DoneCheck(); });
}

void zPlayerTurn180QX::Move(xScene* scene, float dt, xEntFrame* frame)
{
    zQXPlayer* hero = Hero();
    const World::xOGModel* model = hero->Model();
    if (model && frame)
    {
        // A facing already on the target can round its dot product above 1.
        const float along = std::clamp(model->Mat.at.dot(targetVector), -1.0f, 1.0f);
        const float remaining = std::acos(along);
        const float rate = hero->IsGooFilled() ? kTurnRateGoo : kTurnRate;
        // The rate is in degrees a second, so it is scaled to radians here to be compared with the
        // acos result.
        float step = rate * (PI / 180.0f) * dt;
        // Once the step would reach or pass the target, it is cut to the angle left and the turn
        // is marked as done, which lets anTurn180DoneCheck release the state.
        if (step >= remaining)
        {
            step = remaining;
            turn180Done = true;
        }
        // A target on the left side adds to the angle and one on the right takes from it. Straight
        // behind gives a dot of 0 and takes the negative branch, so a full reversal still has a
        // direction.
        frame->drot.angle += model->Mat.left.dot(targetVector) > 0.0f ? step : -step;
        frame->mode |= XENT_FRAME_ROT;
    }
    // Movement is handled even when there is no model or frame to turn.
    hero->HandleMovement(scene, dt, frame);
}

void zPlayerTurn180QX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                          Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                          uint32_t userFlags, SpecialActions)
{
    AddActionTransition(table, fromName, "Turn180", anTurn180Check, check, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerTurn180QX::AddStates(xAnimTable* table)
{
    // The state loops because the time needed depends on the angle and on the rate, which differs
    // with goo.
    AddState(table, "Turn180", kLoop, kIdleTimer, zQXAnimPackageBE);
}

void zPlayerTurn180QX::AddActionTransitions(xAnimTable* table)
{
    // Idle, walk and run have to wait for the turn to finish. The hand-overs below carry no such
    // check and may interrupt it, so a jump or a hit can leave the hero part way round.
    for (uint32_t id : {QX_ACTION_IDLE, QX_ACTION_WALK, QX_ACTION_RUN})
        manager->AddTransitionsTo(id, table, "Turn180*", anTurn180DoneCheck, nullptr, kPriority, kBlend, 0, 0,
                                  DefaultAction);
    AddStandardInto(table, "Turn180*", {QX_ACTION_JUMP, QX_ACTION_TRIGGERED, QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH});
    AddInto(table, "Turn180*", {QX_ACTION_FALL}, kPriority, kBlend, 0, SpecialAction1);
    AddInto(table, "Turn180*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, "Turn180*",
                    {QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_GAIN_POWERUP, QX_ACTION_LOSE_POWERUP, QX_ACTION_CANDY, QX_ACTION_QUICKSAND_STUCK,
                     QX_ACTION_BUNGEE_BALL, QX_ACTION_KELP_TRAP, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH});
}

// --- Landing (7) ------------------------------------------------------------------------

uint32_t zPlayerLandQX::anNotFluidCheck(xAnimTransition*, xAnimSingle* single, void*)
{
    // Jumping out of a landing is refused in any goo state, not just when filled, so absorbing or
    // draining goo blocks it too.
    return PlayingAnswers<zPlayerLandQX>(single, [](zPlayerLandQX& a) { return !a.Hero()->IsInAnyGooState(); });
}

void zPlayerLandQX::AddStandardTransitionsFrom(xAnimTable* table, const char* fromName)
{
    // The default entry uses a short 0.05 blend in place of kBlend; callers wanting another go
    // through AddTransitionsFrom.
    AddTransitionsFrom(table, fromName, nullptr, nullptr, kPriority, 0.05f, 0, 0, DefaultAction);
}

void zPlayerLandQX::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional check,
                                       Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                       uint32_t userFlags, SpecialActions)
{
    // Entry goes to LandIdle01 under anQXLandCheck, with the caller's check handed on beside it.
    AddActionTransition(table, fromName, "LandIdle01", anQXLandCheck, check, callback, priority, blendTime, flags,
                        userFlags);
}

void zPlayerLandQX::AddStates(xAnimTable* table)
{
    // All six landing states play once, which lets the hand-over to idle, run or walk wait for
    // their end.
    AddState(table, "LandIdle01", kOnce, kIdleTimer, zQXAnimPackageBE);
    AddState(table, "LandMoving01", kOnce, 0x3, zQXAnimPackageBE);
    AddState(table, "LandDoubleJumpIdle01", kOnce, kIdleTimer, zQXAnimPackageBE);
    AddState(table, "LandDoubleJumpMoving01", kOnce, 0x3, zQXAnimPackageBE);
    AddState(table, "LandSprBoIdle01", kOnce, 0x3, zQXAnimPackageBE);
    AddState(table, "LandSprBoMoving01", kOnce, 0x3, zQXAnimPackageBE);
}

void zPlayerLandQX::AddActionTransitions(xAnimTable* table)
{
    // These wait for the landing animation to finish, so pushing the stick alone does not cut it
    // short. The jump, springboard, hit and attack hand-overs that follow are not held to the end.
    AddInto(table, "Land*", {QX_ACTION_IDLE, QX_ACTION_RUN, QX_ACTION_WALK}, 1001, kBlend, AnimTran_Default);
    // The jump is added through the manager with its own check because the goo condition applies
    // to this hand-over alone.
    manager->AddTransitionsTo(QX_ACTION_JUMP, table, "Land*", anNotFluidCheck, nullptr, kPriority, kBlend, 0, 0,
                              DefaultAction);
    AddInto(table, "Land*", {QX_ACTION_SPRINGBOARD}, kPriority, kBlend, 0);
    AddStandardInto(table, "Land*",
                    {QX_ACTION_HIT, QX_ACTION_HIT_LAUNCH, QX_ACTION_DEFEATED, QX_ACTION_FALL_TO_DEATH,
                     QX_ACTION_SPIN_ATTACK, QX_ACTION_HAMMER_ATTACK, QX_ACTION_PUCK_ATTACK, QX_ACTION_FILL_WITH_GOO,
                     QX_ACTION_DRAIN_GOO, QX_ACTION_GAIN_POWERUP});
    // These use 1010 where most of the others use kPriority, as the celebration does below; keep
    // the numbers in mind when adding a hand-over that can match in the same frame.
    AddInto(table, "Land*", {QX_ACTION_HAMMER_POWERUP_ATTACK, QX_ACTION_PUCK_POWERUP_ATTACK, QX_ACTION_LOSE_POWERUP},
            1010, kBlend, 0);
    AddStandardInto(table, "Land*", {QX_ACTION_BUNGEE_BALL, QX_ACTION_BOMB_ROLL, QX_ACTION_KELP_TRAP});
    AddInto(table, "Land*", {QX_ACTION_CELEBRATION}, 1010, kBlend, 0);
}

void zPlayerLandQX::Begin()
{
    if (zQXPlayer* hero = Hero())
    {
        // The same reset as GroundedBegin but with no floor test, so landing closes the double
        // jump and opens the spin glide in every case where there is a hero.
        hero->canDoubleJump = false;
        hero->canSpinGlide = true;
    }
}
