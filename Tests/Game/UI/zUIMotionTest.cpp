// Widget motions: commands by time with their easing, loops, the end signals,
// stopping and replacing, the game-value clocks, and motions refused at load.
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/Game/UI/UIWorld.h"

#include "Core/x/xCounter.h"
#include "Schema/RecordType.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

namespace {

using namespace UITest;

// Steps one widget through motions and checks its position, scale, colour and visibility and the
// signals it sends. Command and Motion build records as JSON, AddMotion registers them, and RunTo
// starts one and applies it at a chosen time. RunMotion sets the motion, ApplyMotion works out the
// state at motionTime and wraps a loop, and DoUpdate moves the time on and ends the motion. The
// widget's three links bring the loop and end signals into world.signalled. A motion tied to a
// game value takes its time from that value instead.
constexpr uint64_t kWidget = 0xB200000000000001ull;
constexpr uint64_t kMotion = 0xB200000000000010ull;
constexpr uint64_t kOther = 0xB200000000000011ull;
constexpr uint64_t kCounter = 0xB200000000000020ull;

// One command from `start` to `end` seconds without easing; `data` is its
// type's member.
nlohmann::json Command(const char* type, float start, float end, const char* member, nlohmann::json data,
                       float accel = 0.0f, float decel = 0.0f)
{
    return {{"type", type},       {"startTime", start}, {"endTime", end}, {"accelTime", accel},
            {"decelTime", decel}, {"enabled", 1},       {member, data}};
}

nlohmann::json Motion(float totalTime, nlohmann::json commands, nlohmann::json more = nlohmann::json::object())
{
    // Members in `more` replace those of the same name, so a caller can add a loop time or a
    // game-value clock.
    nlohmann::json record = {{"totalTime", totalTime}, {"commands", commands}};
    for (auto& [key, value] : more.items())
        record[key] = value;
    return record;
}

// Alpha rises from 0 to 255 in one second, so at time t it is 255 * t.
const nlohmann::json kFade = Motion(1.0f, {Command("UIMotionFade", 0, 1, "fade", {{"start", 0}, {"end", 255}})});
// Moves x by 100 in one second; a loop goes back to 0.25 s, not to the start.
const nlohmann::json kSlide =
    Motion(1.0f, {Command("UIMotionMove", 0, 1, "move", {{"dx", 100}, {"dy", 0}})}, {{"loopTime", 0.25f}});

class zUIMotionTest : public ::testing::Test
{
protected:
    zUIMotionTest()
    {
        widget = world.Controller(kWidget, 10.0f, 20.0f, 0x1,
                                  {LinkOn(eEventUIMotionFinished), LinkOn(eEventUIMotionLoop),
                                   LinkOn(eEventUIMotionOutFinished)});
    }

    Sext::UI_Motion* AddMotion(uint64_t id, const nlohmann::json& record)
    {
        // Registering can be refused; then there is no asset to look up and the caller gets null.
        World::EntityHandleBase* handle = world.Register(id, "UI_Motion", record);
        return handle ? static_cast<Sext::UI_Motion*>(World::GetEntityManager()->FindAssetOfType(id, kUIMotionType))
                      : nullptr;
    }

    // Runs the motion and steps it to `t` seconds.
    void RunTo(Sext::UI_Motion* motion, float t, bool loop = false)
    {
        widget->RunMotion(motion, loop, false);
        // The time is set directly and not through DoUpdate, so the state is the one at exactly t.
        widget->motionTime = t;
        widget->ApplyMotion();
    }

    UIWorld world;
    zUI* widget = nullptr;
};

TEST_F(zUIMotionTest, CommandsApplyTheirEasedPartByTime)
{
    ASSERT_NE(widget, nullptr);
    Sext::UI_Motion* fade = AddMotion(kMotion, kFade);
    // The move alone is eased; the scale and the colour in the same motion follow the time
    // linearly.
    Sext::UI_Motion* eased = AddMotion(
        kOther, Motion(1.0f, {Command("UIMotionMove", 0, 1, "move", {{"dx", 1}, {"dy", 0}}, 0.25f, 0.25f),
                              Command("UIMotionScale", 0, 1, "scale", {{"sx", 3}, {"sy", 1}}),
                              Command("UIMotionColor", 0, 1, "color",
                                      {{"startR", 0}, {"startG", 0}, {"startB", 0}, {"endR", 200}, {"endG", 100},
                                       {"endB", 50}})}));
    ASSERT_TRUE(fade && eased);
    // Colour values are cut, not rounded: 255 * 0.5 = 127.5 gives 127 and 255 * 0.25 = 63.75 gives
    // 63. At 0.125 s the colour is 200, 100 and 50 times 0.125, cut to 25, 12 and 6, which is
    // 0x190C06. The scale goes from the stored 1 to 3, so it is 1 + 2 * 0.125 = 1.25.
    const struct
    {
        Sext::UI_Motion* motion;
        float t;
        uint32_t alpha;
        float x;      // the widget's x (stored 10)
        float scaleX; // stored 1
        uint32_t rgb;
    } cases[] = {
        {fade, 0.5f, 127, 10.0f, 1.0f, 0xFFFFFF},
        {fade, 0.25f, 63, 10.0f, 1.0f, 0xFFFFFF},
        {fade, 1.0f, 255, 10.0f, 1.0f, 0xFFFFFF},
        // The trapezoid: a quarter second each way, peak speed 1 / 0.75.
        {eased, 0.125f, 0xFF, 10.0f + 0.5f / 0.75f * 0.015625f / 0.25f, 1.25f, 0x190C06},
        {eased, 0.5f, 0xFF, 10.5f, 2.0f, 0x643219},
        {eased, 1.0f, 0xFF, 11.0f, 3.0f, 0xC86432},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.t);
        // Moves and scales build on the widget's stored state; without the reset a case could show
        // what the one before it left behind.
        widget->DoReset();
        RunTo(c.motion, c.t);
        // Alpha is the low byte of the colour, with red, green and blue above it.
        EXPECT_EQ(widget->current.color & 0xFF, c.alpha);
        EXPECT_EQ(widget->current.color >> 8, c.rgb);
        // On the rising ramp the distance is half the acceleration times the time squared: 1 /
        // 0.75 / 0.25 * 0.125 * 0.125 / 2, about 0.0417. At 0.5 s the symmetric curve is halfway,
        // so x is 10.5.
        EXPECT_NEAR(widget->current.position.x(), c.x, 1e-4f);
        EXPECT_NEAR(widget->current.scale.x(), c.scaleX, 1e-4f);
    }
}

TEST_F(zUIMotionTest, EasingWhoseRampsFillTheSpanIsLinear)
{
    ASSERT_NE(widget, nullptr);
    widget->motionTime = 0.5f;
    // The trapezoid's peak speed is distance / (span - (accel + decel) / 2). Ramps of 1 and 1, or
    // 2 and 0, in a span of 1 make that divisor 0, so the distance is taken as linear: 10 * 0.5 =
    // 5. Without ramps it is linear anyway.
    EXPECT_FLOAT_EQ(widget->CalcAcceleratedDistance(0, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f), 5.0f);
    EXPECT_FLOAT_EQ(widget->CalcAcceleratedDistance(0, 10.0f, 0.0f, 1.0f, 2.0f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(widget->CalcAcceleratedDistance(0, 10.0f, 0.0f, 1.0f, 0.0f, 0.0f), 5.0f);
}

TEST_F(zUIMotionTest, ALoopContinuesFromItsLoopTimeAndSignalsLoopNotFinished)
{
    ASSERT_NE(widget, nullptr);
    Sext::UI_Motion* slide = AddMotion(kMotion, kSlide);
    ASSERT_NE(slide, nullptr);
    // The motion is 0.1 s past its end, and that rest is kept: the time becomes 0.25 + 0.1 = 0.35
    // and x is 10 + 35 = 45.
    RunTo(slide, 1.1f, true);
    EXPECT_EQ(widget->motion, slide);
    EXPECT_NEAR(widget->motionTime, 0.35f, 1e-5f);
    EXPECT_NEAR(widget->current.position.x(), 45.0f, 1e-3f);
    EXPECT_EQ(world.Events(), std::vector<uint32_t>{eEventUIMotionLoop});

    // Left to run without a loop, it reports its end once, past its time.
    world.signalled.clear();
    widget->DoReset();
    // At exactly 1.0 s the motion is not over yet; the next 0.01 s takes it past the end. The
    // position is then that of the end, 10 + 100 = 110, with nothing added for the extra time.
    RunTo(slide, 1.0f);
    EXPECT_TRUE(world.signalled.empty());
    widget->DoUpdate(0.01f);
    EXPECT_EQ(widget->motion, nullptr);
    EXPECT_NEAR(widget->current.position.x(), 110.0f, 1e-3f);
    EXPECT_EQ(world.signalled, (std::vector<Signalled>{{kMotion, kListener, eEventUIMotionFinished},
                                                       {kMotion, kListener, eEventUIMotionOutFinished}}));
}

TEST_F(zUIMotionTest, ALoopOfNoLengthFinishesInsteadOfLoopingForever)
{
    ASSERT_NE(widget, nullptr);
    Sext::UI_Motion* instant = AddMotion(kMotion, Motion(0.0f, nlohmann::json::array()));
    ASSERT_NE(instant, nullptr);
    // A loop of length 0 takes nothing off the time, so going round again could never use it up.
    // The motion ends as if it had no loop and sends both end signals.
    widget->RunMotion(instant, true, false);
    widget->DoUpdate(0.1f);
    EXPECT_EQ(widget->motion, nullptr);
    EXPECT_EQ(world.Events(), (std::vector<uint32_t>{eEventUIMotionFinished, eEventUIMotionOutFinished}));
}

TEST_F(zUIMotionTest, StopLeavesTheEndStateSilentlyAndASecondStopDoesNothing)
{
    ASSERT_NE(widget, nullptr);
    Sext::UI_Motion* fade = AddMotion(kMotion, kFade);
    RunTo(fade, 0.3f);
    // Stopping does not freeze the fade at its alpha of about 76 but applies its end, 255.
    widget->StopMotion();
    EXPECT_EQ(widget->motion, nullptr);
    EXPECT_EQ(widget->current.color & 0xFF, 255u);
    // Alpha is cleared by hand so that a second stop applying the fade again would show.
    widget->current.color &= 0xFFFFFF00u;
    widget->StopMotion();
    EXPECT_EQ(widget->current.color & 0xFF, 0u);
    EXPECT_TRUE(world.signalled.empty());
}

TEST_F(zUIMotionTest, ANewMotionStartsFromTheOldOnesEndOrWithRestartFromTheStoredState)
{
    ASSERT_NE(widget, nullptr);
    Sext::UI_Motion* slide = AddMotion(kMotion, kSlide);
    Sext::UI_Motion* fade = AddMotion(kOther, kFade);
    RunTo(slide, 0.5f);
    // The slide stands at x = 60 when the fade replaces it; it is first put to its end, 110,
    // without a signal.
    widget->RunMotion(fade, false, false);
    EXPECT_NEAR(widget->current.position.x(), 110.0f, 1e-3f);
    EXPECT_TRUE(world.signalled.empty());
    RunTo(slide, 0.5f);
    // With the restart argument the stored x of 10 comes back and the slide's end is dropped.
    widget->RunMotion(fade, false, true);
    EXPECT_NEAR(widget->current.position.x(), 10.0f, 1e-3f);
}

TEST_F(zUIMotionTest, AHiddenWidgetMovesOnlyOnceAVisibilityCommandShowsIt)
{
    ASSERT_NE(widget, nullptr);
    Sext::UI_Motion* appear =
        AddMotion(kMotion, Motion(1.0f, {Command("UIMotionVisibility", 0.2f, 1, "visibility", {{"visible", 1}}),
                                         Command("UIMotionMove", 0, 1, "move", {{"dx", 100}, {"dy", 0}})}));
    widget->Invisible();
    // The visibility command begins at 0.2 s, so at 0.1 s the widget is still hidden.
    RunTo(appear, 0.1f);
    EXPECT_FALSE(widget->visible);
    // This pass shows the widget but still leaves its move out: x stays 10 instead of 60. The next
    // pass makes up for it, because the move covers the whole time so far: 10 + 100 * 0.6 = 70.
    widget->motionTime = 0.5f;
    widget->ApplyMotion();
    EXPECT_TRUE(widget->visible);
    EXPECT_NEAR(widget->current.position.x(), 10.0f, 1e-3f);
    widget->motionTime = 0.6f;
    widget->ApplyMotion();
    EXPECT_NEAR(widget->current.position.x(), 70.0f, 1e-3f);
}

TEST_F(zUIMotionTest, GaugesShowTheStateAtTheirGameValue)
{
    ASSERT_NE(widget, nullptr);
    PlayerTests::zTestPlayer player(nullptr);
    player.GiveCombat(7.0f);
    // The player list is global while the player is a local object, so the list is put back before
    // the object goes.
    const zPlayerContainer saved = globals.players;
    globals.players.playerArray[0] = &player;
    globals.players.numPlayers = 1;
    xCounter* counter = world.Add<xCounter>(kCounter, "Counter", {{"Value", 0}});
    ASSERT_NE(counter, nullptr);
    counter->count = 1;
    // The position shows the time read: health 7 of 10 gives 0.7 s and x = 80. A gauge whose
    // object is missing or of the wrong type stays at 0 s and x = 10.
    const struct
    {
        uint16_t type;
        uint64_t object;
        float t;
    } cases[] = {
        {3, 0, 0.7f},       // the first player's health out of 10
        {4, 0, 0.0f},       // no second player
        {6, kCounter, 1.0f}, // a counter's count as seconds
        {1, kCounter, 0.0f}, // not a timer
        {2, kCounter, 0.0f}, // not a player
        {8, 0, 0.0f},       // no second player's dash
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The types in the table differ, so adding them gives each gauge an id of its own.
        Sext::UI_Motion* gauge = AddMotion(
            kMotion + c.type, Motion(1.0f, {Command("UIMotionMove", 0, 1, "move", {{"dx", 100}, {"dy", 0}})},
                                     {{"parameterType", c.type}, {"parameterWidget", c.object}}));
        ASSERT_NE(gauge, nullptr);
        widget->DoReset();
        widget->RunMotion(gauge, false, false);
        widget->DoUpdate(5.0f); // a gauge never ends by itself
        EXPECT_EQ(widget->motion, gauge);
        EXPECT_NEAR(widget->motionTime, c.t, 1e-5f);
        EXPECT_NEAR(widget->current.position.x(), 10.0f + 100.0f * c.t, 1e-3f);
    }
    globals.players = saved;
}

TEST_F(zUIMotionTest, SetMotionRunsANamedMotionAndANameOfNoneLeavesTheWidget)
{
    ASSERT_NE(widget, nullptr);
    Sext::UI_Motion* slide = AddMotion(kMotion, kSlide);
    Sext::EventActionLegacy params{};
    // param0 asks for a loop; the asset id names the motion.
    params.param0 = 1.0f;
    params.paramWidgetAssetID.internalUid = kMotion;
    zEntEvent(nullptr, 0, widget, eEventUISetMotion, &params, sizeof params, FE_NO);
    EXPECT_EQ(widget->motion, slide);
    EXPECT_TRUE(widget->motionLoop);

    // An unknown id leaves the running motion alone, while the event without parameters further
    // down stops it and leaves its end state, x = 110.
    params.paramWidgetAssetID.internalUid = 0xDEAD;
    zEntEvent(nullptr, 0, widget, eEventUISetMotion, &params, sizeof params, FE_NO);
    EXPECT_EQ(widget->motion, slide);

    zEntEvent(nullptr, 0, widget, eEventUISetMotion, nullptr, 0, FE_NO);
    EXPECT_EQ(widget->motion, nullptr);
    EXPECT_NEAR(widget->current.position.x(), 110.0f, 1e-3f);
}

TEST(zUIMotionLoad, AMotionWhoseCommandsRunPastItsRecordIsRefused)
{
    UIWorld world;
    const Schema::RecordType* type = Schema::FindRecordType("UI_Motion");
    ASSERT_NE(type, nullptr);
    std::vector<uint8_t> bytes = Tools::WriteRecord(*type, {{"base", {{"id", kMotion}}}, {"totalTime", 1}, {"commands", kFade["commands"]}});
    // The record itself takes 56 bytes and its single command 44.
    ASSERT_EQ(bytes.size(), 56u + 44u);
    World::EntityHandleBase* handle = nullptr;
    // The unchanged bytes are accepted first, so the refusal below cannot come from a badly
    // written record.
    EXPECT_TRUE(world.TryRegisterBytes(kMotion, type->key, bytes, handle));
    bytes[24] = 2; // cmdCount
    // Two commands would need 56 + 2 * 44 = 144 bytes, but there are 100, so the second would lie
    // past the end.
    EXPECT_FALSE(world.TryRegisterBytes(kOther, type->key, bytes, handle));
}

} // namespace
