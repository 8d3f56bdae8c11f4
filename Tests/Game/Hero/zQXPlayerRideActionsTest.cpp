// The hero on the bungee ball, the rolling bomb and in the plant trap, with
// doubles of the three objects: the ball's turn by the stick (its slow range,
// its ramp past 0.8 and the smoothing), the fling by a young long swing, a
// Classic controller's button or a GameCube pad's, and when none flings; the
// hits that throw the hero off or play the special hit and may cost the
// buffed look; taking hold, letting go with or without the break-free effect,
// and the hand-over to another ball; the bomb's mount finished on its riding
// position, the idle ride until then and the wait before the next bomb; the
// trap's capture, pin and release.
#include "Tests/Game/Hero/HeroActionsFixture.h"
#include "Tests/Game/Hero/HeroEventLog.h"
#include "Tests/Game/Hero/HeroWorldDoubles.h"

#include "Core/x/xMath.h"
#include "Core/x/xStrHash.h"
#include "Game/Combat/zCombat.h"
#include "Game/Frame/zCheat.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zWorldObjectCombat.h"

#include <deque>

namespace HeroActionTests {
namespace {

using HeroTests::BallDouble;
using HeroTests::BombDouble;
using HeroTests::DoubleWorld;
using HeroTests::TrapDouble;

// Radians in one degree. Turns of 24 degrees a second over a 0.1 s frame come to 24 * 0.1 *
// kDegrees, about 0.042 rad.
constexpr float kDegrees = PI / 180.0f;

// The hero's input with the game stick's offset, the remote's swing and a
// GameCube pad.
class RideInput : public HeroInput
{
public:
    xVec2 GetStickOffset(int, PadType) override { return offset; }
    xVec2 GetSwing2D(Sext::ePad, int& count) override
    {
        // The count goes out through the reference and the swing through the return value, so a
        // test has to set both. The fling table uses the count as the swing's age in samples.
        count = swingCount;
        return swing;
    }
    bool IsGamecubeControllerEnabled() override { return gamecube; }

    xVec2 offset{};
    xVec2 swing{};
    // Far older than the five samples at which a swing still flings, so a ride with default fields
    // holds no usable swing.
    int swingCount = 100;
    bool gamecube = false;
};

// The effects the hero starts, by pool.
class Effects : public zGameEffectSpawnsStandIn
{
public:
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* pool) override
    {
        // The pool's name is stored and its address handed out as the spawn pointer. InitSpawn
        // turns that pointer back into the string, which is how a started effect is known by its
        // pool.
        copies.push_back(pool);
        return reinterpret_cast<FX::zFXSpawn*>(&copies.back());
    }
    void InitSpawn(FX::zFXSpawn* spawn, xBase*, xEffectAttachIntf*, World::xOGModelRef*, int, bool) override
    {
        // The pointer must be one that GetNewPoolSpawnPoint returned, because it is read as a
        // std::string. The name is copied, so clearing the started list leaves the handed-out
        // strings alone.
        started.push_back(*reinterpret_cast<std::string*>(spawn));
    }
    // A deque keeps references to its elements valid across push_back. A vector could move its
    // strings as it grows and leave earlier spawn pointers dangling.
    std::deque<std::string> copies;
    std::vector<std::string> started;
};

class Bombs : public zWorldObjectCombatStandIn
{
public:
    // Knows one pair: the floor body a test puts in body leads to the bomb it puts in bomb, and
    // another body leads to no projectile. Type then reports that projectile as a QX_BOMBNPC,
    // which lets UpdateBombMount find a bomb underfoot.
    zProjectile* Projectile(xBase* b) override { return b == body ? bomb : nullptr; }
    int Type(const zProjectile* p) override { return p == bomb ? QX_BOMBNPC : 0; }
    xBase* body = nullptr;
    zProjectile* bomb = nullptr;
};

class zQXPlayerRideActionsTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        // Copied after the base SetUp, so the copy includes whatever services the base installed.
        // TearDown puts it back before the base TearDown runs, which then finds the services as it
        // left them.
        saved = g_game;
        g_game.effectSpawns = &effects;
        g_heroWorld.Install(&world);
        g_worldObjectCombat.Install(&bombs);
        savedCheats = gGameCheats;
    }
    void TearDown() override
    {
        if (hero)
        {
            // The hero's links point at doubles that belong to the fixture or, in the hand-over
            // test, to a test body that has already returned. They are cleared first so that no
            // later step of the tear-down can follow them.
            hero->bungeeBallLink = hero->bungeeBallActiveLink = nullptr;
            hero->bombLink = nullptr;
            hero->kelpTrapLink = nullptr;
            // savedEventFunc is set by the one test that swaps the handler. While it is null the
            // hero's own handler stays in place.
            hero->eventFunc = savedEventFunc ? savedEventFunc : hero->eventFunc;
        }
        gGameCheats = savedCheats;
        g_worldObjectCombat.Install(nullptr);
        g_heroWorld.Install(nullptr);
        g_game = saved;
        HeroActionsWorld::TearDown();
    }
    zQXPlayer* MakeRider()
    {
        MakeHero();
        // From here a test steers the hero by writing to the fields of ride. This replaces the
        // input MakeHero set up, so it has to come after it.
        hero->playerInput = &ride;
        hero->bungeeBallBreakFreeFXScript = reinterpret_cast<FX::zFXSpawn*>(Object(0x40, 0x9100));
        hero->losePowerupFXScript = reinterpret_cast<FX::zFXSpawn*>(Object(0x40, 0x9101));
        return hero;
    }
    // The layer plays `name` of the current action (no End or Begin).
    void Play(const char* name)
    {
        xAnimState* state = State(name);
        // A failed ASSERT here returns from Play and not from the test that called it, so the test
        // goes on with the old state.
        ASSERT_NE(state, nullptr);
        if (!state->Data)
            state->Data = File(10);
        // Sets the state straight on the layer at time 0. No transition is evaluated, so the next
        // Choose starts from this state as if the hero had just entered it.
        xAnimPlaySetState(&Layer(), state, 0.0f);
    }
    // The hero takes hold of `b` from idle and plays `state` on it.
    void Hold(BallDouble& b, const char* state = "BungeeBallIdle")
    {
        // The link is what makes Choose leave idle for BungeeEnter. Going through Choose rather
        // than setting the state by hand runs the action's own start, which links the active ball
        // and logs the first event on it. Play then swaps the animation without running that start
        // again.
        hero->bungeeBallLink = b.Ptr();
        Enter("Idle01");
        ASSERT_EQ(Choose(), "BungeeEnter");
        ASSERT_EQ(hero->CurrentActionID(), QX_ACTION_BUNGEE_BALL);
        Play(state);
    }
    // The turn rate (degrees a second) of one frame of `dt` before smoothing:
    // the frame's turn with the last one's taken out.
    float TurnRate(float dt)
    {
        auto& bungee = hero->actions.bungeeBall;
        // Has to be read before Move, which replaces it with this frame's turn.
        const float last = bungee.lastTurnSpeed;
        hero->frame->drot.angle = 0.0f;
        bungee.Move(&scene, dt, hero->frame);
        const float turn = -hero->frame->drot.angle;
        // Move averages the new turn with the last one, turn = (new + last) / 2, so new = 2 * turn
        // - last. With last 0 and the stick at 0.4, a turn of 1.2 degrees in 0.1 s gives 2 * 1.2 /
        // 0.1 = 24 degrees a second. The angle was negated above because a positive stick turns
        // toward negative angles.
        return (2.0f * turn - last) / (dt * kDegrees);
    }
    bool Dead() { return hero->IsDead(); }
    // The state the layer plays once the state it plays now has run to its
    // end (the action stays as it is).
    std::string PlayThroughEndOfCurrent()
    {
        xAnimSingle& layer = Layer();
        // The state needs animation data because its Duration is read just below.
        if (!layer.State->Data)
            layer.State->Data = File(10);
        // Starts 0.001 s before the end and then advances 0.002 s, so one update crosses the end
        // and lets the layer take the transition that waits there.
        xAnimPlaySetState(&layer, layer.State, layer.State->Data->Duration - 0.001f);
        xAnimPlayUpdate(hero->Model()->Anim, 0.002f, true);
        return StateName();
    }

    zGameServices saved{};
    zGameCheats savedCheats = 0;
    xBaseEventCB savedEventFunc = nullptr;
    Effects effects;
    DoubleWorld world;
    Bombs bombs;
    RideInput ride;
    BallDouble ball;
    BombDouble bomb;
    TrapDouble trap;
};

// --- Bungee ball --------------------------------------------------------------------------

TEST_F(zQXPlayerRideActionsTest, TheStickTurnsSlowlyBelow08AndRampsFrom60To120AfterIt)
{
    MakeRider();
    Hold(ball);
    auto& bungee = hero->actions.bungeeBall;
    const struct
    {
        // Up to and including 0.8 the rate is 60 times the stick, so 0.79 gives 47.4 and 0.8 gives
        // 48. Past it the full stick gives 60 plus 60 for each second held, up to 120: 0.25 s
        // gives 75, 0.5 s gives 90, and 3 s gives no more than 1 s does.
        float x;
        float heldPast; // seconds the stick has been past 0.8
        float rate;     // degrees a second, before smoothing
    } cases[] = {
        {0.4f, 0.0f, 24.0f},  {0.79f, 0.0f, 47.4f}, {0.8f, 0.0f, 48.0f},  {-0.8f, 0.0f, -48.0f},
        {1.0f, 0.5f, 90.0f},  {1.0f, 1.0f, 120.0f}, {1.0f, 3.0f, 120.0f}, {-1.0f, 0.25f, -75.0f},
    };
    for (const auto& c : cases)
    {
        // The rate comes from the time held before this frame. With 0.5 s on the timer the result
        // is 90, not the 96 that adding the frame's 0.1 s first would give.
        bungee.pastConstSpeedPercTimer = c.heldPast;
        bungee.lastTurnSpeed = 0.0f;
        ride.offset = {c.x, 0.0f};
        EXPECT_NEAR(TurnRate(0.1f), c.rate, 1e-3f) << "x " << c.x << " after " << c.heldPast;
        EXPECT_TRUE(hero->frame->mode & 0x20);
    }

    // Held past 0.8 the ramp counts up frame by frame; below it starts again.
    bungee.pastConstSpeedPercTimer = 0.0f;
    ride.offset = {1.0f, 0.0f};
    // A frame of 0.1 s adds 0.1 to the timer and so 6 degrees a second to the next frame's rate.
    // TurnRate removes the smoothing, which would otherwise hide these steps.
    for (float want : {60.0f, 66.0f, 72.0f})
        EXPECT_NEAR(TurnRate(0.1f), want, 1e-3f);
    ride.offset = {0.5f, 0.0f};
    // 60 * 0.5 = 30 at once, with nothing left of the ramp, and the same frame puts the timer back
    // to zero.
    EXPECT_NEAR(TurnRate(0.1f), 30.0f, 1e-3f);
    EXPECT_EQ(bungee.pastConstSpeedPercTimer, 0.0f);
    ride.offset = {1.0f, 0.0f};
    EXPECT_NEAR(TurnRate(0.1f), 60.0f, 1e-3f) << "a new push starts at 60 again";

    // A sudden change is halved between two frames.
    bungee.pastConstSpeedPercTimer = 0.0f;
    bungee.lastTurnSpeed = 0.0f;
    ride.offset = {0.0f, 0.0f};
    hero->frame->drot.angle = 0.0f;
    // A frame with the stick centred leaves a last turn of zero, the known start for the two
    // averages below.
    bungee.Move(&scene, 0.1f, hero->frame);
    EXPECT_EQ(hero->frame->drot.angle, 0.0f);
    ride.offset = {0.4f, 0.0f};
    bungee.Move(&scene, 0.1f, hero->frame);
    // The full turn would be 2.4 degrees. Averaged with the last turn of 0 it is 1.2.
    EXPECT_NEAR(-hero->frame->drot.angle, 0.5f * 24.0f * 0.1f * kDegrees, 1e-6f) << "half the new turn";
    bungee.Move(&scene, 0.1f, hero->frame);
    // (2.4 + 1.2) / 2 = 1.8 degrees. The value kept between frames is therefore the smoothed turn;
    // keeping the raw 2.4 would already give the full turn here. The angle is also not reset
    // before this Move, so the result shows that Move sets the turn and does not add to it.
    EXPECT_NEAR(-hero->frame->drot.angle, 0.75f * 24.0f * 0.1f * kDegrees, 1e-6f) << "then three quarters";
}

TEST_F(zQXPlayerRideActionsTest, TheStickTurnsOnlyInTheTurningStatesWithTheBallAtRestAndTheBallsTurnAndRangeHold)
{
    MakeRider();
    Hold(ball);
    auto& bungee = hero->actions.bungeeBall;
    // Full stick, so a state that let the stick through would show a clear turn.
    ride.offset = {1.0f, 0.0f};
    for (const char* state : {"BungeeBallFling", "BungeeBallBuffFling", "BungeeBallReturn", "BungeeSpecialHit"})
    {
        Play(state);
        bungee.lastTurnSpeed = 0.0f;
        hero->frame->drot.angle = 0.0f;
        bungee.Move(&scene, 0.1f, hero->frame);
        EXPECT_EQ(hero->frame->drot.angle, 0.0f) << state;
    }
    Play("BungeeBallIdle");
    // The animation state is back to one that allows turning, which leaves the ball's own state as
    // the thing that blocks it.
    ball.state = BallDouble::Outgoing;
    bungee.Move(&scene, 0.1f, hero->frame);
    EXPECT_EQ(hero->frame->drot.angle, 0.0f) << "no turn while the ball flies";

    // The ball's own turn carries the hero while it is ready.
    ride.offset = {0.0f, 0.0f};
    // With no last turn and the stick centred, the ball's change of yaw is the one source of turn
    // left to measure.
    bungee.lastTurnSpeed = 0.0f;
    ball.state = BallDouble::Ready;
    ball.yaw = 0.3f;
    bungee.Move(&scene, 0.1f, hero->frame);
    // The hero turns by how far the ball's yaw has moved from lastYaw, here 0.3 from 0. Move then
    // stores the new yaw, so the same 0.3 does not carry the hero again in the next frame.
    EXPECT_NEAR(hero->frame->drot.angle, 0.3f, 1e-6f);
    EXPECT_EQ(bungee.lastYaw, 0.3f);

    // The yaw is kept in the ball's range.
    ball.maxYaw = 0.1f;
    hero->frame->rot.angle = 0.09f;
    ride.offset = {-1.0f, 0.0f}; // turns toward positive angles
    // The ball's yaw has not changed since the last frame, so the stick does the turning. Even at
    // the 60 degrees a second where the ramp starts, halved by the smoothing, 0.1 s turns 3
    // degrees or 0.052 rad. That would take 0.09 to 0.142, so the turn is cut to the 0.01 left
    // before the limit of 0.1.
    bungee.Move(&scene, 0.1f, hero->frame);
    EXPECT_NEAR(hero->frame->rot.angle + hero->frame->drot.angle, 0.1f, 1e-6f);
}

TEST_F(zQXPlayerRideActionsTest, AYoungLongSwingOrTheControllersButtonFlingsAReadyBallOutsideTheSpecialStates)
{
    MakeRider();
    const struct
    {
        const char* name;
        // The length of the swing decides, not its direction or a single axis: {0.4, 0.4} is about
        // 0.57 long and flings, while {0.5, 0} does not.
        xVec2 swing;
        int count;
        bool classic, gamecube;
        // The value ~0u stands for no button pressed. The button that flings depends on the
        // controller: MISCACTION_D on the Classic one, MISCACTION_B on the GameCube pad. With
        // either of them a swing is ignored, however fresh.
        uint32_t pressed;
        const char* state;
        BallDouble::State ball;
        bool flings;
    } cases[] = {
        {"a fresh swing", {1, 0}, 0, false, false, ~0u, "BungeeBallIdle", BallDouble::Ready, true},
        {"a swing five samples old", {0, -1}, 5, false, false, ~0u, "BungeeBallIdle", BallDouble::Ready, true},
        {"a swing six samples old", {1, 0}, 6, false, false, ~0u, "BungeeBallIdle", BallDouble::Ready, false},
        {"a short swing", {0.5f, 0}, 0, false, false, ~0u, "BungeeBallIdle", BallDouble::Ready, false},
        {"just long enough", {0.4f, 0.4f}, 0, false, false, ~0u, "BungeeBallIdle", BallDouble::Ready, true},
        {"a Classic controller's swing", {1, 0}, 0, true, false, ~0u, "BungeeBallIdle", BallDouble::Ready, false},
        {"a Classic controller's D", {}, 100, true, false, zPlayerInputNS::MISCACTION_D, "BungeeBallIdle",
         BallDouble::Ready, true},
        {"a Classic controller's B", {}, 100, true, false, zPlayerInputNS::MISCACTION_B, "BungeeBallIdle",
         BallDouble::Ready, false},
        {"a GameCube pad's B", {}, 100, false, true, zPlayerInputNS::MISCACTION_B, "BungeeBallIdle",
         BallDouble::Ready, true},
        {"a GameCube pad and a swing", {1, 0}, 0, false, true, ~0u, "BungeeBallIdle", BallDouble::Ready, false},
        {"during the special hit", {1, 0}, 0, false, false, ~0u, "BungeeSpecialHit", BallDouble::Ready, false},
        {"during the special defeat", {1, 0}, 0, false, false, ~0u, "BungeeSpecialDefeated", BallDouble::Ready,
         false},
        {"a ball not ready", {1, 0}, 0, false, false, ~0u, "BungeeBallIdle", BallDouble::Waiting, false},
        {"from the entry", {1, 0}, 0, false, false, ~0u, "BungeeEnter", BallDouble::Ready, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ball = BallDouble{};
        Hold(ball, c.state);
        // Set after Hold, so that the hero takes hold of a fresh ball in the same way in each case
        // and the state under test is seen by Move alone.
        ball.state = c.ball;
        ride.swing = c.swing;
        ride.swingCount = c.count;
        ride.classic = c.classic;
        ride.gamecube = c.gamecube;
        ride.pressed = c.pressed;
        // A yaw of 0 would give the direction (0, 1), which a fling that ignored the hero could
        // also produce. At 0.5 the expected direction is about (0.48, 0.88).
        hero->frame->rot.angle = 0.5f;
        hero->actions.bungeeBall.Move(&scene, 0.1f, hero->frame);
        ASSERT_EQ(ball.flings.size(), c.flings ? 1u : 0u);
        if (c.flings)
        {
            // The frame's turn is included: the ball leaves along the yaw the hero has at the end
            // of the frame.
            const float yaw = hero->frame->rot.angle + hero->frame->drot.angle;
            EXPECT_NEAR(ball.flings[0].x, std::sin(yaw), 1e-5f) << "along the hero's yaw";
            EXPECT_NEAR(ball.flings[0].z, std::cos(yaw), 1e-5f);
        }
        // Unlinked before going back to idle, so the next case starts with a hero who has no ball
        // and takes hold anew.
        hero->bungeeBallLink = nullptr;
        Enter("Idle01");
    }
    // Drops the last case's swing, buttons and controller flags, which would otherwise decide the
    // fling below.
    ride = RideInput{};

    // Input ignored this frame, or the controls off: no fling.
    for (int way = 0; way < 2; ++way)
    {
        ball = BallDouble{};
        Hold(ball);
        ride.swing = {1, 0};
        ride.swingCount = 0;
        // The swing is the one that flings in the first row of the table, so a missing fling can
        // be put down to the one flag set in this pass.
        hero->ignoreInputThisFrame = way == 0;
        hero->controlOff = way == 1 ? 1u : 0u;
        hero->actions.bungeeBall.Move(&scene, 0.1f, hero->frame);
        EXPECT_TRUE(ball.flings.empty()) << way;
        hero->ignoreInputThisFrame = 0;
        hero->controlOff = 0;
        hero->bungeeBallLink = nullptr;
        Enter("Idle01");
    }
}

TEST_F(zQXPlayerRideActionsTest, TheBallsStateChoosesTheRideStateAndTheFlingStatesRunTheAttacks)
{
    MakeRider();
    Hold(ball, "BungeeBallIdle");
    ball.state = BallDouble::Outgoing;
    EXPECT_EQ(Choose(), "BungeeBallFling");
    // The last Choose moved the layer to the plain fling. Idle is put back so the buffed fling is
    // chosen from the same start. The two choices after it go on from where the layer is: buffed
    // fling to return, return to returned.
    Play("BungeeBallIdle");
    hero->powerupState = ePowerup_Tumbelbuff;
    EXPECT_EQ(Choose(), "BungeeBallBuffFling");
    hero->powerupState = ePowerup_None;
    ball.state = BallDouble::Returning;
    EXPECT_EQ(Choose(), "BungeeBallReturn");
    ball.state = BallDouble::Ready;
    EXPECT_EQ(Choose(), "BungeeReturned");

    // Entries 20 and 21: the fling on the first bone, the buffed fling on the second.
    zCombatAttack table[22];
    // Indexes 0 to 21 are just enough for the last entry checked. The two bone numbers are handed
    // in by the caller, so 48 and 79 must come back as the first hit bone of entries 20 and 21,
    // with the second left empty.
    hero->actions.bungeeBall.AddAttacks(table, 48, 79);
    const struct
    {
        int index;
        const char* state;
        uint16_t bone;
        Sext::eHitSource source;
    } entries[] = {{20, "BungeeBallFling", 48, Sext::eHitSource::eHitSourceBUNGEE},
                   {21, "BungeeBallBuffFling", 79, Sext::eHitSource::eHitSourceTUMBELBUFF_BUNGEE}};
    for (const auto& e : entries)
    {
        const zCombatAttack& a = table[e.index];
        EXPECT_EQ(a.state, xStrHash(e.state));
        EXPECT_EQ(a.attackEnd, 3.0f);
        EXPECT_EQ(a.attackRadius, 0.5f);
        EXPECT_EQ(a.damage, 1.0f);
        EXPECT_EQ(a.source, e.source);
        EXPECT_EQ(a.impact, 0.0f);
        EXPECT_EQ(a.hitBones[0].bone, e.bone);
        EXPECT_EQ(a.hitBones[1].bone, kNoHitBone);
        // The table entry alone does not cover it: the animation state has to carry the flag as
        // well.
        EXPECT_TRUE(State(e.state)->UserFlags & zCombat::kStateStartsAttack);
    }
}

TEST_F(zQXPlayerRideActionsTest, ASpinHammerOrPuckHitThrowsTheHeroOffAndOtherHitsPlayTheSpecialHit)
{
    MakeRider();
    using Sext::eHitSource;
    const struct
    {
        eHitSource source;
        bool thrownOff;
    } cases[] = {{eHitSource::eHitSourceSPIN_ATTACK, true},
                 {eHitSource::eHitSourceHAMMER_ATTACK, true},
                 {eHitSource::eHitSourcePUCK_ATTACK, true},
                 {eHitSource::eHitSourceBUNGEE, false},
                 {eHitSource::eHitSourceEVENT, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.source));
        ball = BallDouble{};
        hero->powerupModelState = ePowerup_None; // the last case's hammer-hit look
        Hold(ball, "BungeeBallFling");
        // The ball is in flight, so a hit that keeps the hero on it has something to turn back.
        // That is the "return" in the log below.
        ball.state = BallDouble::Outgoing;
        hero->currentHitType = eHitType_Light;
        // The hit type is the same in all the cases. The damage source alone decides between being
        // thrown off and the special hit.
        hero->lastDamageType = c.source;
        const std::string chosen = Choose();
        if (c.thrownOff)
        {
            EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_HIT) << chosen;
            // The log reads in order: the event for taking hold, the event for letting go, then
            // the release. A hero who stays on gets neither of the last two.
            EXPECT_EQ(ball.log, (std::vector<std::string>{"0x71170C09", "0xFEEB5285", "release"}))
                << "let go on the way out";
        }
        else
        {
            EXPECT_EQ(chosen, "BungeeSpecialHit");
            EXPECT_EQ(ball.log, (std::vector<std::string>{"0x71170C09", "return"})) << "the ball turns back";
            // At its end the hit is cleared.
            ball.state = BallDouble::Returning;
            EXPECT_EQ(PlayThroughEndOfCurrent(), "BungeeBallReturn");
            EXPECT_EQ(hero->currentHitType, eHitType_None);
        }
        // A hit still pending would be answered by the next Hold's Choose, which has to reach
        // BungeeEnter.
        hero->currentHitType = eHitType_None;
        hero->bungeeBallLink = nullptr;
        Enter("Idle01");
    }
}

TEST_F(zQXPlayerRideActionsTest, AHitOnTheBallCostsTheBuffedLookAndTellsTheHeroUnlessTheCheatKeepsIt)
{
    MakeRider();
    // Kept in the fixture rather than in a local, so TearDown restores the handler even when an
    // ASSERT ends the test early.
    savedEventFunc = hero->eventFunc;
    hero->eventFunc = HeroTests::Watch;
    for (bool cheat : {false, true})
    {
        SCOPED_TRACE(cheat ? "cheat on" : "cheat off");
        gGameCheats = cheat ? zCheatBit_tumbelBuffMode : 0;
        HeroTests::Log().clear();
        effects.started.clear();
        ball = BallDouble{};
        // The state and the model's look are separate fields and both have to start buffed, since
        // the checks below expect the hit to clear both, or neither with the cheat on.
        hero->powerupState = hero->powerupModelState = ePowerup_Tumbelbuff;
        Hold(ball);
        hero->currentHitType = eHitType_BackPlayerHit;
        hero->lastDamageType = Sext::eHitSource::eHitSourceEVENT;
        EXPECT_EQ(Choose(), "BungeeSpecialHit");
        bool told = false;
        for (const HeroTests::Got& got : HeroTests::Log())
            told |= got.to == hero && got.event == zQXPlayerBungeeBall::kEventBuffLost;
        EXPECT_EQ(told, !cheat);
        EXPECT_EQ(hero->powerupModelState, cheat ? ePowerup_Tumbelbuff : ePowerup_None);
        EXPECT_EQ(hero->powerupState, cheat ? ePowerup_Tumbelbuff : ePowerup_None);
        const std::vector<std::string> lost = {"TumbelZunt_LosePowerup"};
        EXPECT_EQ(effects.started, cheat ? std::vector<std::string>{} : lost);
        hero->currentHitType = eHitType_None;
        hero->bungeeBallLink = nullptr;
        Enter("Idle01");
    }
    hero->powerupState = hero->powerupModelState = ePowerup_None;
}

TEST_F(zQXPlayerRideActionsTest, TakingHoldAndLettingGoTellTheBallAndOnlyALiveHeroOffAWholeBallBreaksFree)
{
    MakeRider();
    hero->Model()->Mat.pos = {0, 1, 0};
    ball.hold = {0, 1.5f, 0};
    Hold(ball);
    EXPECT_EQ(hero->bungeeBallActiveLink, ball.Ptr());
    EXPECT_EQ(ball.log, std::vector<std::string>{"0x71170C09"});
    // 1 - 1.5 = -0.5: the hero's height on taking hold minus the height of the hold position.
    EXPECT_NEAR(hero->bungeeBallOffset.y, -0.5f, 1e-6f) << "from the hold position to where the hero was";
    EXPECT_TRUE(hero->canSpinGlide);

    // Jumping off a whole ball: the break-free effect.
    ride.pressed = zPlayerInputNS::GAMEACTION_JUMP;
    Choose();
    // The button is released at once, so that later calls to Choose do not read another jump.
    ride.pressed = ~0u;
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_JUMP);
    EXPECT_EQ(ball.log, (std::vector<std::string>{"0x71170C09", "0xFEEB5285", "release"}));
    EXPECT_EQ(effects.started, std::vector<std::string>{"TumbelZunt_BungeeBreakFree"});
    EXPECT_EQ(hero->bungeeBallActiveLink, nullptr);

    // A flattened ball drops the hero into idle, without the effect.
    effects.started.clear();
    ball = BallDouble{};
    hero->bungeeBallLink = nullptr;
    Enter("Idle01");
    Hold(ball);
    // Flattened after taking hold, so the hero is already on the ball when Choose finds it flat.
    ball.state = BallDouble::Flattened;
    Choose();
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE);
    EXPECT_TRUE(effects.started.empty());
    EXPECT_EQ(ball.log, (std::vector<std::string>{"0x71170C09", "0xFEEB5285", "release"}));
    // Asked while a player hit is pending, the hit becomes a light one.
    const struct
    {
        HitType before, after;
    } hits[] = {{eHitType_FrontPlayerHit, eHitType_Light},
                {eHitType_BackPlayerHit, eHitType_Light},
                {eHitType_Electric, eHitType_Electric}};
    // Letting go cleared the active link. It is set again by hand so the check can be called
    // directly, with the ball still flattened.
    hero->bungeeBallActiveLink = ball.Ptr();
    for (const auto& h : hits)
    {
        hero->currentHitType = h.before;
        // The result tells of the ball and not of the hit, so it is true for the electric hit too,
        // although that one is left unchanged.
        EXPECT_TRUE(hero->actions.bungeeBall.QXBungeeBallFlattenedCheck());
        EXPECT_EQ(hero->currentHitType, h.after) << h.before;
    }
    ball.state = BallDouble::Ready;
    hero->currentHitType = eHitType_FrontPlayerHit;
    EXPECT_FALSE(hero->actions.bungeeBall.QXBungeeBallFlattenedCheck());
    EXPECT_EQ(hero->currentHitType, eHitType_FrontPlayerHit) << "only on a flattened ball";
    hero->currentHitType = eHitType_None;
    hero->bungeeBallActiveLink = nullptr;

    // A dead hero lets go without it either.
    ball = BallDouble{};
    hero->bungeeBallLink = nullptr;
    Enter("Idle01");
    Hold(ball);
    const float health = hero->combat->currentHitPoints;
    hero->combat->currentHitPoints = 0.0f;
    ASSERT_TRUE(Dead());
    // End is called directly because Choose would send a dead hero to BungeeSpecialDefeated and
    // keep him on the ball.
    hero->actions.bungeeBall.End();
    hero->combat->currentHitPoints = health;
    EXPECT_TRUE(effects.started.empty());
    EXPECT_EQ(ball.log, (std::vector<std::string>{"0x71170C09", "0xFEEB5285", "release"}));
}

TEST_F(zQXPlayerRideActionsTest, DeathOnTheBallCountsTheDefeatOnce)
{
    MakeRider();
    Hold(ball);
    const int before = hero->playStats.timesDefeated;
    // No hit is set, so running out of hit points is enough by itself to choose the defeat state.
    hero->combat->currentHitPoints = 0.0f;
    EXPECT_EQ(Choose(), "BungeeSpecialDefeated");
    EXPECT_EQ(hero->playStats.timesDefeated, before + 1);
    EXPECT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_RESET_CLEARS);
    hero->combat->currentHitPoints = 1.0f;
}

TEST_F(zQXPlayerRideActionsTest, AHandOverToAnotherBallKeepsTheHeroInPlaceAndSlidesItOverAt5UnitsASecond)
{
    MakeRider();
    ball.hold = {0, 2, 0};
    hero->Model()->Mat.pos = {0, 2, 0};
    Hold(ball);
    // Lives in the test body and is gone before TearDown runs, while the hero still has it as the
    // active ball. TearDown clears both links for this reason.
    BallDouble next;
    next.hold = {3, 2, 0};
    next.yaw = 0.7f;
    // The wanted ball now differs from the active one, and Update takes that difference as a
    // hand-over. The time step of zero keeps any sliding out of this step, so the position check
    // sees the hand-over alone.
    hero->bungeeBallLink = next.Ptr();
    hero->actions.bungeeBall.Update(0.0f);
    EXPECT_EQ(hero->bungeeBallActiveLink, next.Ptr());
    EXPECT_EQ(ball.log, (std::vector<std::string>{"0x71170C09", "0xFEEB5285"})) << "the old ball is not released";
    EXPECT_EQ(next.log, std::vector<std::string>{"0x71170C09"});
    // Taken from the new ball at once. If the old ball's yaw stayed here, the next Move would turn
    // the hero by the 0.7 between the two.
    EXPECT_EQ(hero->actions.bungeeBall.lastYaw, 0.7f);
    EXPECT_TRUE(hero->actions.bungeeBall.bungeeBallTransfer);
    EXPECT_NEAR(hero->Model()->Mat.pos.x, 0.0f, 1e-6f) << "kept in place";

    for (float x : {0.5f, 1.0f, 1.5f})
    {
        hero->actions.bungeeBall.Move(&scene, 0.1f, hero->frame);
        // 5 units a second over 0.1 s is 0.5 a frame.
        EXPECT_NEAR(hero->Model()->Mat.pos.x, x, 1e-5f);
    }
    // 1.5 units are left and a whole second would cover 5, so the slide has to stop at the hold
    // position instead of passing it.
    hero->actions.bungeeBall.Move(&scene, 1.0f, hero->frame);
    EXPECT_NEAR(hero->Model()->Mat.pos.x, 3.0f, 1e-6f) << "and no further";

    EXPECT_EQ(Choose(), "BungeeTransfer");
    // Choosing the transfer animation uses the flag up, so one hand-over plays it once.
    EXPECT_FALSE(hero->actions.bungeeBall.bungeeBallTransfer);
}

// --- Rolling bomb -------------------------------------------------------------------------

TEST_F(zQXPlayerRideActionsTest, TheBombIsAttachedOnTheFirstFrameTheOffsetIsWithin1e5)
{
    MakeRider();
    bomb.rider = hero;
    const struct
    {
        // The offset shrinks by 2 units a second, 0.2 a frame, and is tested before it shrinks.
        // From 0.35 the first frame leaves 0.15 and the second leaves 0, both still mounting; the
        // third finds 0 and attaches. An offset of 0.000005 is within 1e-5 and attaches on the
        // first frame.
        float offset;               // along x, above the riding position
        std::vector<int> states;    // the mount state after each frame of 0.1 s
    } cases[] = {{0.35f, {1, 1, 2}}, {0.2f, {1, 2}}, {0.0f, {2}}, {0.000005f, {2}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // The last case left the bomb attached at 2, and each case has to start unmounted.
        bomb.mountState = 0;
        bomb.riding = {1, 2, 3};
        hero->Model()->Mat.pos = {1 + c.offset, 2, 3};
        hero->bombLink = bomb.Ptr();
        world.MountedBomb(bomb.Ptr());
        Enter("Idle01");
        ASSERT_EQ(Choose(), "BombRollEnter");
        // The offset is measured on entry as the hero's position minus the riding position, and
        // Move then runs it down to zero.
        EXPECT_NEAR(hero->bombRollOffset.x, c.offset, 1e-6f);
        EXPECT_TRUE(hero->canDoubleJump);
        for (size_t i = 0; i < c.states.size(); ++i)
        {
            hero->actions.bombRoll.Move(&scene, 0.1f, hero->frame);
            EXPECT_EQ(bomb.mountState, c.states[i]) << "frame " << i + 1;
            EXPECT_NEAR(hero->Model()->Mat.pos.x, 1 + std::max(c.offset - 0.2f * float(i + 1), 0.0f), 1e-5f);
        }
        hero->bombLink = nullptr;
        Enter("Idle01");
    }
}

TEST_F(zQXPlayerRideActionsTest, TheRiderTurnsTowardTheBombsRollAtUpToAFullTurnASecond)
{
    MakeRider();
    bomb.rider = hero;
    hero->bombLink = bomb.Ptr();
    // Already attached, so no mounting slide is left and the turn is what Move has to work out.
    bomb.mountState = 2;
    Enter("Idle01");
    ASSERT_EQ(Choose(), "BombRollEnter");
    hero->frame->rot.axis = {0, 1, 0};
    const struct
    {
        xVec3 rolling;
        // The hero starts out facing along z. Rolling along x is a quarter turn away, 1.57 rad,
        // and a frame at one full turn a second allows 0.63, so the limit applies. The sign is
        // left out of the comparison.
        float turn; // radians this frame of 0.1 s, either way
    } cases[] = {{{1, 0, 0}, 2.0f * PI * 0.1f}, // a quarter turn away: the limit of the frame
                 {{0, 0, 1}, 0.0f},              // already facing it
                 {{0, 0, 0}, 0.0f}};             // no roll yet: no turn
    for (const auto& c : cases)
    {
        bomb.rolling = c.rolling;
        hero->frame->drot.angle = 0.0f;
        hero->actions.bombRoll.Move(&scene, 0.1f, hero->frame);
        EXPECT_NEAR(std::fabs(hero->frame->drot.angle), c.turn, 1e-5f)
            << c.rolling.x << " " << c.rolling.z;
        // A roll of zero has no direction, and dividing by its length would give a NaN that then
        // spreads into the hero's rotation.
        EXPECT_TRUE(std::isfinite(hero->frame->drot.angle));
    }
}

TEST_F(zQXPlayerRideActionsTest, TheRideStaysIdleUntilTheBombIsAttachedWhateverTheStick)
{
    MakeRider();
    bomb.rider = hero;
    hero->bombLink = bomb.Ptr();
    bomb.mountState = 1;
    ride.magnitude = 1.0f;
    Enter("Idle01");
    ASSERT_EQ(Choose(), "BombRollEnter");
    ride.magnitude = 1.0f;
    Give({"BombRollEnter"}, 5);
    EXPECT_EQ(PlayThroughEndOfCurrent(), "BombRollIdle") << "still mounting";
    EXPECT_EQ(Choose(), "BombRollIdle");
    // With the stick held full all along, the mount state going from 1 to 2 is the one change that
    // lets the moving ride start.
    bomb.mountState = 2;
    EXPECT_EQ(Choose(), "BombRollMoving");
    ride.magnitude = 0.0f;
    EXPECT_EQ(Choose(), "BombRollIdle");

    // Move does nothing once the bomb has let go.
    hero->bombLink = nullptr;
    hero->Model()->Mat.pos = {7, 7, 7};
    // A value that a Move working without its bomb would be likely to reset or count up, as the
    // odd position above would show a pull toward a riding position.
    hero->fallingTime = 0.4f;
    hero->actions.bombRoll.Move(&scene, 0.1f, hero->frame);
    EXPECT_EQ(hero->Model()->Mat.pos.x, 7.0f);
    EXPECT_EQ(hero->fallingTime, 0.4f);
    Choose();
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE) << "the ride ends without its bomb";
}

TEST_F(zQXPlayerRideActionsTest, AfterGettingOffNoBombMountsForHalfASecond)
{
    MakeRider();
    xBase* body = Object(QX_RTTID_PROJECTILE_ASSET, 0x9200);
    // Makes the body a bomb in the eyes of the combat service, so standing on it below counts as
    // standing on this bomb.
    bombs.body = body;
    bombs.bomb = bomb.Ptr();
    bomb.rider = hero;
    // The two waits lie on either side of the half second: 0.49 leaves 0.01 on the timer and
    // blocks the mount, and 0.51 uses it up.
    for (float waited : {0.49f, 0.51f})
    {
        SCOPED_TRACE(waited);
        hero->bombLink = bomb.Ptr();
        bomb.mountState = 2;
        Enter("Idle01");
        ASSERT_EQ(Choose(), "BombRollEnter");
        // Off by a double jump.
        hero->actions.bombRoll.End();
        EXPECT_EQ(bomb.unmounts > 0, true);
        EXPECT_EQ(hero->bombLink, nullptr);
        EXPECT_EQ(hero->bombMountTimer, 0.5f);
        EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
        // Still on the bomb: a frame counts the wait down, the next may mount.
        hero->floor_object = {FLOOR_XBASE, body};
        hero->UpdateBombMount(waited);
        // A step of zero takes nothing more off the timer, so this call mounts only if the first
        // one had finished the wait.
        hero->UpdateBombMount(0.0f);
        EXPECT_EQ(hero->bombLink != nullptr, waited > 0.5f);
        // The floor is cleared before the hero goes back to idle, so he is not still standing on
        // the bomb when the next pass begins.
        hero->floor_object = {FLOOR_UNKNOWN, nullptr};
        hero->bombLink = nullptr;
        hero->bombMountTimer = 0.0f;
        Enter("Idle01");
    }
}

// --- Plant trap ---------------------------------------------------------------------------

TEST_F(zQXPlayerRideActionsTest, ACaughtHeroLosesPowerupLookAndGooAtOnceIsHiddenAndKeepsOnlyHisFall)
{
    MakeRider();
    hero->powerupState = hero->powerupModelState = ePowerup_Tumbelbuff;
    hero->gooState = eGoo_FilledWithGoo;
    hero->hoseMode.fluidTimeLeft = 3.0f; // an empty hose would burst first
    // All three parts are nonzero, so the checks can tell the kept fall of -2 from the cleared
    // sideways motion.
    hero->frame->vel = {1, -2, 3};
    Enter("Idle01");
    // Checked beforehand, because the hidden state at the end proves nothing if the model was
    // hidden from the start.
    ASSERT_FALSE(hero->Model()->visModel.disableVisibilityAnim);
    hero->kelpTrapLink = trap.Ptr();
    EXPECT_EQ(Choose(), "KelpTrapStart");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_KELP_TRAP) << "no lose-power-up animation";
    EXPECT_EQ(hero->powerupState, ePowerup_None);
    EXPECT_EQ(hero->powerupModelState, ePowerup_None);
    EXPECT_EQ(hero->gooState, eGoo_NoGoo);
    EXPECT_EQ(hero->frame->vel.x, 0.0f);
    EXPECT_EQ(hero->frame->vel.y, -2.0f);
    EXPECT_EQ(hero->frame->vel.z, 0.0f);
    // The look is already recorded as none, but the change of model itself is put off. The test
    // carries it out with SwapToCurrentPowerupModel, and the hiding has to hold after that swap.
    EXPECT_TRUE(hero->powerupPerformDeferredModelSwap);
    EXPECT_TRUE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_ENABLED);
    hero->SwapToCurrentPowerupModel();
    EXPECT_TRUE(hero->Model()->visModel.disableVisibilityAnim) << "hidden while caught";

    // Pinned to the trap.
    trap.at = {4, 5, 6};
    hero->actions.kelpTrap.Move(&scene, 0.1f, hero->frame);
    hkVector4 at;
    // Read from the character controller rather than the model: the pin has to move the body that
    // the physics sees.
    hero->characterController.GetPosition(at);
    EXPECT_NEAR(at.x(), 4.0f, 1e-5f);
    EXPECT_NEAR(at.y(), 5.0f, 1e-5f);
    EXPECT_NEAR(at.z(), 6.0f, 1e-5f);
}

TEST_F(zQXPlayerRideActionsTest, TheTrapLetsGoWhenReadyReleasingOrBeatenOrGone)
{
    MakeRider();
    const struct
    {
        // Being ready or releasing lets go whatever the strength, as the row with 3 shows. While
        // the trap chews, it lets go once its strength is down to 0. A missing link counts as a
        // release too.
        int state;
        float strength;
        bool linked;
        bool releases;
    } cases[] = {
        {4, 0.0f, true, true},  // chewing, beaten
        {4, 1.0f, true, false}, // chewing
        {1, 1.0f, true, true},  // ready again
        {1, 3.0f, true, true},  {6, 1.0f, true, true}, // releasing
        {5, 1.0f, true, false}, // hurting
        {4, 1.0f, false, true}, // the link gone
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", strength " << c.strength);
        // The hero is caught by a chewing trap at full strength, and the case's values are written
        // afterwards, so they affect the choice to release and not the capture.
        trap.state = 4;
        trap.strength = 1.0f;
        hero->kelpTrapLink = trap.Ptr();
        Enter("Idle01");
        ASSERT_EQ(Choose(), "KelpTrapStart");
        Play("KelpTrappedIdle");
        trap.state = c.state;
        trap.strength = c.strength;
        if (!c.linked)
            hero->kelpTrapLink = nullptr;
        EXPECT_EQ(Choose(), c.releases ? "KelpRelease" : "KelpTrappedIdle");
        hero->kelpTrapLink = nullptr;
        Enter("Idle01");
    }

    // The release ends into idle, and the end unlinks the trap and clears the hit.
    hero->kelpTrapLink = trap.Ptr();
    trap.state = 4;
    trap.strength = 1.0f;
    ASSERT_EQ(Choose(), "KelpTrapStart");
    // A hit is left pending during the capture so that the end of the action has one to clear.
    hero->currentHitType = eHitType_Light;
    trap.state = 6;
    Play("KelpRelease");
    // With KelpRelease playing, this choice leaves the action. Its end does the clean-up checked
    // below, so the test does not unlink the trap itself.
    Choose();
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE);
    EXPECT_EQ(hero->kelpTrapLink, nullptr);
    EXPECT_EQ(hero->currentHitType, eHitType_None);
    EXPECT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION);
}

} // namespace
} // namespace HeroActionTests
