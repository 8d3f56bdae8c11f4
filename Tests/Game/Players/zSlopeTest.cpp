// Slopes and sinking surfaces: the slope's presence check hands itself to a
// balance-board hero inside one of its triggers (and to no other player), its
// events, the slide step down its curve, and the sinking surface's values,
// loaded only by the reload.
#include "Tests/Game/Players/InteractionFixture.h"

#include "Core/x/xEnt.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zSinkingSurface.h"
#include "Game/Services/zBoardPlayerSlide.h"

#include <cmath>
#include <map>

namespace PlayerTests {
namespace {

// Triggers that hold the points within one unit along x of their object's
// id's low byte.
class UnitTriggers : public zGameWorldStandIn
{
public:
    // The limits are included and y and z do not count. For the trigger 0x9900000003 the low byte
    // is 3, so x from 2 to 4 is inside: 3.5 is in and 6 is out.
    bool TriggerContains(xBase* trigger, const xVec3& p) override
    {
        return std::fabs(p.x - static_cast<float>(trigger->id & 0xFF)) <= 1.0f;
    }
};

// The balance-board hero's fields, for the players the test names.
class RecordingBoard : public zBoardPlayerSlideStandIn
{
public:
    // A player is a board player once the map has an entry for it, so a test turns the hero into
    // one just by touching boards[hero].
    bool IsBoardPlayer(const xBase* player) override { return boards.count(player) != 0; }
    // The lookup adds a missing entry, so asking for the cooldown of a player on foot would leave
    // a trace in the map. The test of the hero on foot depends on that.
    float SlideCooldown(const xBase* player) override { return boards[player].cooldown; }
    void SetSlideCooldown(xBase* player, float seconds) override { boards[player].cooldown = seconds; }
    void SetSlideSurface(xBase* player, xBase* slope) override { boards[player].surface = slope; }
    // Hands out the address of the stored speed, which the slope changes in place. The
    // acceleration of 4 is the one behind the speeds the slide test expects. A std::map does not
    // move its entries, so the address stays good when others are added.
    float* SlideForwardSpeed(xBase* player, float& acceleration) override
    {
        acceleration = 4.0f;
        return &boards[player].speed;
    }

    struct Fields
    {
        float cooldown = 0.0f;
        xBase* surface = nullptr;
        float speed = 0.0f;
    };
    std::map<const xBase*, Fields> boards;
};

class zSlopeTest : public InteractionWorld
{
protected:
    void SetUp() override
    {
        InteractionWorld::SetUp();
        g_game.world = &triggers;
        g_boardPlayerSlide.Install(&board);
    }
    void TearDown() override
    {
        g_boardPlayerSlide.Install(nullptr);
        g_game.world = g_gameStandIns.world;
        InteractionWorld::TearDown();
    }
    // A slope down the curve kCurve (x from 0 to 10, falling 5) with one
    // trigger around x = 3.
    zSlope* MakeSlope(uint64_t curve = kCurve)
    {
        // The curve is registered as kCurve whatever the argument is, so a caller that passes
        // another uid gets a slope whose curve cannot be found.
        Curve(kCurve, {{0, 5, 0}, {5, 2.5f, 0}, {10, 0, 0}});
        Direction(0x9900000003, {}); // a stand-in trigger object, found by uid
        zSlope* slope = Make<zSlope>("Slope", 0x171000001,
                                     {{"triggers", {0x9900000003ull}},
                                      {"SlopeCurve", curve},
                                      {"SlideSpeed", 6.0},
                                      {"MoveSpeed", 2.0},
                                      {"MoveAccel", 3.0},
                                      {"Alive", true}});
        if (slope)
            slope->Setup();
        return slope;
    }

    UnitTriggers triggers;
    RecordingBoard board;
};

TEST_F(zSlopeTest, ABoardPlayerInsideRunsDownItsCooldownThenTakesTheSlope)
{
    zTestHero* hero = MakeHero();
    zSlope* slope = MakeSlope();
    ASSERT_NE(slope, nullptr);
    EXPECT_EQ(slope->triggerCount, 1u);
    EXPECT_FLOAT_EQ(slope->SlideSpeed, 6.0f);
    EXPECT_FLOAT_EQ(slope->MoveLRSpeed, 2.0f);
    EXPECT_FLOAT_EQ(slope->MoveLRAccel, 3.0f);
    // Above zero, so the first check has a cooldown to run down and must not yet hand the slope
    // over.
    board.boards[hero].cooldown = 0.02f;
    // ContextCheckForPresence takes no time step; the cooldown runs down by this global one.
    globals.update_dt = kFrameTime;
    hero->Place({3.5f, 0, 0}, {1, 0, 0});
    // The entity and its physics controller are moved together, so the hero's place is the same
    // whichever of them is read.
    hero->characterController.SetPosition(hkVector4(3.5f, 0.0f, 0.0f));

    slope->ContextCheckForPresence(hero);
    EXPECT_NEAR(board.boards[hero].cooldown, 0.02f - kFrameTime, 1e-6f);
    EXPECT_EQ(board.boards[hero].surface, nullptr);
    // Ends the cooldown by hand, so that the second check can take the player.
    board.boards[hero].cooldown = 0.0f;
    slope->ContextCheckForPresence(hero);
    EXPECT_EQ(board.boards[hero].surface, slope);
    EXPECT_EQ(hero->actionManager.contextManager.actionPoolTotal, 0) << "a slope offers no context action";
}

TEST_F(zSlopeTest, OnlyABoardPlayerInsideAnEnabledLiveSlopeIsWritten)
{
    zTestHero* hero = MakeHero();
    zSlope* slope = MakeSlope();
    hero->Place({3.5f, 0, 0}, {1, 0, 0});
    hero->characterController.SetPosition(hkVector4(3.5f, 0.0f, 0.0f));

    // The hero on foot carries the board's name but not its fields.
    slope->ContextCheckForPresence(hero);
    // An empty map shows more than a missing surface: the other board calls would each have added
    // an entry for the hero, so none of them was made.
    EXPECT_TRUE(board.boards.empty());

    // The new entry makes the hero a board player with no cooldown, which leaves the outcome to
    // the conditions in the table.
    board.boards[hero] = {};
    // Each of the first four rows breaks one condition. The last breaks none, which proves that
    // the others were refused for their one fault and not for something in the set-up.
    const struct
    {
        const char* what;
        float x;
        bool alive, enabled, cheat, written;
    } cases[] = {
        {"outside the trigger", 6.0f, true, true, false, false},
        {"slope not alive", 3.5f, false, true, false, false},
        {"slope disabled", 3.5f, true, false, false, false},
        {"cheat mode", 3.5f, true, true, true, false},
        {"inside", 3.5f, true, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        board.boards[hero].surface = nullptr;
        hero->Place({c.x, 0, 0}, {1, 0, 0});
        hero->characterController.SetPosition(hkVector4(c.x, 0.0f, 0.0f));
        slope->Alive = c.alive;
        // Changes the enabled bit and leaves the other base flags alone. Each row sets its
        // conditions anew, so nothing carries over from the row before.
        slope->baseFlags = c.enabled ? (slope->baseFlags | XBASE_ENABLED) : (slope->baseFlags & ~XBASE_ENABLED);
        hero->cheatMode = c.cheat;
        slope->ContextCheckForPresence(hero);
        EXPECT_EQ(board.boards[hero].surface, c.written ? slope : nullptr);
    }
    hero->cheatMode = false;
}

TEST_F(zSlopeTest, ASlopeWhoseCurveNamesNothingOffersNothing)
{
    zTestHero* hero = MakeHero();
    // Makes the hero a board player, so that the missing curve is what stops the slope below.
    board.boards[hero] = {};
    // Emptied before the slope is made, so that a report about the curve must come from making it
    // or from its Setup.
    assets.reports.clear();
    zSlope* slope = MakeSlope(0x777);
    // An unknown curve does not stop the slope from being made; it is reported and the slope stays
    // idle.
    ASSERT_NE(slope, nullptr);
    EXPECT_EQ(slope->SlopeCurve, nullptr);
    EXPECT_NE(assets.reports.find("slide curve"), std::string::npos) << assets.reports;
    hero->Place({3.5f, 0, 0}, {1, 0, 0});
    hero->characterController.SetPosition(hkVector4(3.5f, 0.0f, 0.0f));
    slope->ContextCheckForPresence(hero);
    EXPECT_EQ(board.boards[hero].surface, nullptr);
    // Called directly, since the check above did not hand the slope over. The step has to cope
    // with the null curve and leave the speed at 0, not ease it toward 6.
    slope->MovePlayerDownSlope(kFrameTime, hero, 1.0f);
    EXPECT_FLOAT_EQ(board.boards[hero].speed, 0.0f) << "no slide without the curve";
}

TEST_F(zSlopeTest, TheEventsSwitchTheSlopeAndSetItsSpeed)
{
    zSlope* slope = MakeSlope();
    ASSERT_NE(slope, nullptr);
    zEntEvent(nullptr, 0, slope, Util::EventId("DeactivateSlope"), nullptr, 0, FE_NO);
    EXPECT_FALSE(slope->Alive);
    zEntEvent(nullptr, 0, slope, Util::EventId("ActivateSlope"), nullptr, 0, FE_NO);
    EXPECT_TRUE(slope->Alive);
    const float speed = 11.5f;
    // The payload is a raw 32-bit float with its high byte first, which the handler must put in
    // order: exponent 130 - 127 = 3 and fraction 1.4375, so 1.4375 x 8 = 11.5.
    const unsigned char bytes[4] = {0x41, 0x38, 0x00, 0x00}; // 11.5, big-endian
    static_assert(sizeof speed == sizeof bytes);
    zEntEvent(nullptr, 0, slope, Util::EventId("SetSlideSpeed"),
              reinterpret_cast<Sext::EventAny*>(const_cast<unsigned char*>(bytes)), sizeof bytes, FE_NO);
    EXPECT_FLOAT_EQ(slope->SlideSpeed, speed);
    zEntEvent(nullptr, 0, slope, Util::EventId("Reset"), nullptr, 0, FE_NO);
    EXPECT_FLOAT_EQ(slope->SlideSpeed, 6.0f) << "the reset restores the asset's";
}

TEST_F(zSlopeTest, TheSlideEasesTowardItsSpeedAndMovesAlongTheCurve)
{
    zTestHero* hero = MakeHero();
    zSlope* slope = MakeSlope();
    board.boards[hero].speed = 1.0f;
    // This point lies on the curve: from (0, 5) to (5, 2.5) it falls 0.5 a unit, so at x = 3 the
    // height is 5 - 1.5 = 3.5. The second vector points along z, across the curve, so the movement
    // in x must come from the curve.
    hero->Place({3.0f, 3.5f, 0}, {0, 0, 1});
    hero->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    // Zeroed so that the displacement read back holds just what this step added.
    hero->frame->dpos = {};
    slope->MovePlayerDownSlope(0.5f, hero, 1.0f);
    EXPECT_FLOAT_EQ(board.boards[hero].speed, 3.0f) << "1 + 4 x 0.5, below the slide speed";
    const xVec3 dpos = hero->frame->dpos;
    EXPECT_GT(dpos.x, 0.0f) << "down the curve";
    EXPECT_LT(dpos.y, -1.0f) << "along the falling curve and pressed down";
    // Adding 1 to y takes out the downward press, 2 a second for 0.5 s. What is left is 3 x 0.5 =
    // 1.5 along the curve, about 1.34 in x and -0.67 in y, so dpos.y itself is near -1.67.
    EXPECT_NEAR(std::sqrt(dpos.x * dpos.x + (dpos.y + 1.0f) * (dpos.y + 1.0f)), 1.5f, 0.05f)
        << "3 units a second for half a second, plus 2 down";

    board.boards[hero].speed = 9.0f;
    slope->MovePlayerDownSlope(0.5f, hero, 0.5f);
    EXPECT_FLOAT_EQ(board.boards[hero].speed, 7.0f) << "9 - 4 x 0.5, above the slide speed";
    // A full step would give 6.5 - 2 = 4.5, past the target, so the easing has to stop at 6.
    board.boards[hero].speed = 6.5f;
    slope->MovePlayerDownSlope(0.5f, hero, 0.5f);
    EXPECT_FLOAT_EQ(board.boards[hero].speed, 6.0f) << "not below the slide speed";
}

TEST_F(zSlopeTest, ASinkingSurfaceLoadsItsValuesOnlyOnTheReload)
{
    Direction(0x9900000005, {});
    // The height of this object, 1.25, is what the reload stores as the surface level.
    auto* place = Direction(0x9900000001, {0, 1.25f, 0});
    ASSERT_NE(place, nullptr);
    zSinkingSurface* surface =
        Make<zSinkingSurface>("SinkingSurface", 0x168000001,
                              {{"triggers", {0x9900000005ull}},
                               {"CanJump", true},
                               {"JumpSpeed", 4.0},
                               {"JumpTimerMax", 0.5},
                               {"SurfaceType", 1},
                               {"Position", {{"PositionDirWidget", 0x9900000001ull}}},
                               {"SinkingRate", 0.75},
                               {"SurfaceWalkingSpeed", 2.0},
                               {"SubmergedWalkingSpeed", 1.0},
                               {"Alive", true},
                               {"DeathType", 1},
                               {"Specified", {{"DeathDepth", 3.5}}}});
    ASSERT_NE(surface, nullptr);
    // Read before the event is sent, so that the values compared below must come from the reload
    // and not from making the object.
    EXPECT_FALSE(surface->hasSurfaceLevelSet) << "nothing loaded before the reload";
    zEntEvent(nullptr, 0, surface, zInteractionQV::kEventReload, nullptr, 0, FE_YES);
    EXPECT_TRUE(surface->Alive);
    EXPECT_TRUE(surface->canJump);
    EXPECT_EQ(surface->triggerCount, 1u);
    EXPECT_FLOAT_EQ(surface->sinkingSpeed, 0.75f);
    EXPECT_FLOAT_EQ(surface->surfaceSpeed, 2.0f);
    EXPECT_FLOAT_EQ(surface->submergedSpeed, 1.0f);
    EXPECT_FLOAT_EQ(surface->jumpSpeed, 4.0f);
    EXPECT_FLOAT_EQ(surface->jumpTimerMax, 0.5f);
    EXPECT_TRUE(surface->hasSurfaceLevelSet);
    EXPECT_FLOAT_EQ(surface->surfaceYValue, 1.25f);
    // The asset gives a depth of its own, 3.5, so the character's height is not used for it.
    EXPECT_FALSE(surface->deathUseCharHeight);
    EXPECT_FLOAT_EQ(surface->deathDepth, 3.5f);
    EXPECT_EQ(surface->GetAnimPackage(2), nullptr);
    // Alive is true after the reload, so the event that clears it comes first. In the other order
    // the one that sets it would change nothing and prove nothing.
    zEntEvent(nullptr, 0, surface, 0x6B7D3FA2, nullptr, 0, FE_NO);
    EXPECT_FALSE(surface->Alive);
    zEntEvent(nullptr, 0, surface, 0x821FD9F9, nullptr, 0, FE_NO);
    EXPECT_TRUE(surface->Alive);
}

} // namespace
} // namespace PlayerTests
