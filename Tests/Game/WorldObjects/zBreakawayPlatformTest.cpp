// Breakaway platforms in a physics world the tools' records fill, with a
// player double (an object whose events are recorded) that mounts the
// platform through its body: the states as (time -> state) tables for the
// warnings, breaks and reappearances, a second landing during the countdown,
// the shake's reach, the bob of fake buoyancy, collision kept or dropped,
// "Dismount" to the rider, the fades and grows of no duration, the delayed
// show, the animated platform moved on by its "Breakaway" table (and the
// table against its rows), riding a moving platform while carrying another.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Entities/zCollidable.h"
#include "Game/Entities/zMovePointScene.h"
#include "Game/Services/zGameServices.h"
#include "Game/WorldObjects/zBreakawayPlatform.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tests/Game/WorldObjects/RidingPlatform.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/MovePointWorld.h"
#include "Tests/fixtures/TestEntity.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zBreakawayPlatformTest {

using nlohmann::json;
using WorldObjectsFixture::kBoxModel;
using State = zBreakawayPlatform::BreakawayState;

// Most tests use kPlatformUid for every platform they make, so a loop must deactivate one before
// it makes the next. The move points use 0x7A00 to 0x7A03, and 0x7999 is left without a record on
// purpose.
constexpr uint64_t kPlatformUid = 0x7900, kAnimBlob = 0x7901, kBreakawaySet = 0x7902, kRidePlatform = 0x7903,
                   kPassengerUid = 0x7904;
constexpr float kFrame = 1.0f / 60;
constexpr uint32_t kEventMount = Util::EventId("Mount"), kEventDismount = Util::EventId("Dismount");

// Held outside the fixture because the rider's event function captures nothing and cannot reach a
// member. It outlives each test, so SetUp clears it.
std::vector<uint32_t> s_riderEvents;

// The tests share one course: Make builds a platform from a record, Land mounts it, Run steps it
// and lists the state changes, and ExpectSequence compares that list with a table.
class Breakaways : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        s_riderEvents.clear();
        zWorldObjectsInstall();
        ASSERT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        // The player double: it hears what the platform tells its rider.
        rider.baseType = 85;
        rider.baseFlags = XBASE_ENABLED;
        // Records the event alone, not the sender or the data. A test that expects one Dismount
        // compares the whole list, so a stray event to the rider fails it too.
        rider.eventFunc = [](xBase*, xBase*, uint32_t event, Sext::EventAny*) {
            s_riderEvents.push_back(event);
            return 0;
        };
    }
    // The installed objects are removed before the world that holds their bodies and assets.
    void TearDown() override
    {
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }

    // A programmatic platform at (0, 1, 0): countdown 1 s, gone 2 s, a half
    // second shake along its own x and a half-second fall, popping back in;
    // `more` merged over the record.
    zBreakawayPlatform* Make(const json& more = json::object(), uint64_t uid = kPlatformUid)
    {
        // These defaults give the times used throughout, counted from a landing: warning at 1.0,
        // breaking at 1.5, gone at 2.0 and back at 4.0.
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"Pos", {{"y", 1}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"ModelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"MotionType", "Static"},
                       {"AnimationType", "Programmatic"},
                       {"Programmatic",
                        {{"WarningType", "Shake"},
                         {"Shake", {{"Axis", 0}, {"Duration", 0.5}}},
                         {"BreakType", "Fall"},
                         {"Fall", {{"Duration", 0.5}}},
                         {"AppearType", "PopIn"}}},
                       {"BreakawayDelay", 1},
                       {"ReappearDelay", 2}};
        // The patch merges nested objects, so {"Scale": {"y": 0.5}} keeps x and z at 1. For the
        // same reason the default Shake and Fall blocks survive a change of WarningType or
        // BreakType, and have to be removed below.
        record.merge_patch(more);
        // Only the selected variant of each stage stays.
        json& programmatic = record["Programmatic"];
        // Each selector is listed with the blocks it can choose from. With BreakType "Shrink", for
        // example, the default Fall block is erased and Shrink stays. Erasing a name that is not
        // there does nothing.
        const std::pair<const char*, std::vector<const char*>> stages[] = {
            {"WarningType", {"None", "Shake", "Flash"}},
            {"BreakType", {"Immediate", "Translate", "Fall", "Shrink", "FadeOut", "Rotate"}},
            {"AppearType", {"PopIn", "TranslateBack", "Expand", "FadeIn", "NoReappear", "RotateBack"}}};
        for (const auto& [selector, variants] : stages)
            for (const char* variant : variants)
                if (programmatic[selector] != variant)
                    programmatic.erase(variant);
        // This has to follow the loop: `programmatic` refers into the record, and erasing its
        // object leaves that reference dangling. It is not used after this point.
        if (record["AnimationType"] == "Animated")
            record.erase("Programmatic");
        assets.Record(uid, "BreakawayPlatform", record);
        // A failed activation is reported but does not stop the test here, so callers assert the
        // pointer before they use it.
        auto* platform = assets.Activate<zBreakawayPlatform>(uid);
        EXPECT_NE(platform, nullptr) << assets.reports;
        if (platform)
            platform->Setup();
        return platform;
    }
    // The rider lands: its "Mount" reaches the platform through its body.
    void Land(zBreakawayPlatform* platform)
    {
        // The event goes to the collision entity, not to the platform, so the path from the body
        // to its platform is tested as well. The rider is the sender, and it becomes the
        // platform's mounter.
        ASSERT_NE(platform->collEnt, nullptr);
        zEntEvent(&rider, 0, platform->collEnt, kEventMount, nullptr, FE_NO);
    }
    // The platform moves first and physics then steps by the same time, so the bodies are
    // simulated with what this frame's update set.
    static void Frame(zBreakawayPlatform* platform, float dt = kFrame)
    {
        platform->Update(dt);
        xHavok_UpdateSimWorld(dt);
    }
    // A state and the time it was entered, counted from the start of the Run call that saw it. The
    // expected tables use the same type.
    struct Entered
    {
        int state;
        float time;
    };
    // Frames for `seconds`; each change of state with its time.
    static std::vector<Entered> Run(zBreakawayPlatform* platform, float seconds)
    {
        std::vector<Entered> entered;
        int state = platform->breakawayState;
        // The half frame added to the limit absorbs rounding. For 1.0 s the loop runs frames 1 to
        // 60, since 60 frames make 1.0 and 61 make 1.017, which is past 1.008.
        for (int frame = 1; frame * kFrame < seconds + kFrame / 2; ++frame)
        {
            Frame(platform);
            // The state is compared after each frame, so two changes in one update would appear as
            // the last one only. The time noted is that of the end of the frame.
            if (platform->breakawayState != state)
                entered.push_back({state = platform->breakawayState, frame * kFrame});
        }
        return entered;
    }
    // The first change at its time, each later one at its time after the one
    // before (a frame's rounding does not add up over the stages).
    static void ExpectSequence(const std::vector<Entered>& entered, const std::vector<Entered>& rows,
                               float frames = 1.01f)
    {
        // Fatal, because the loop indexes both lists by the same count. It leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(entered.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE("row " + std::to_string(i));
            EXPECT_EQ(entered[i].state, rows[i].state);
            // If the first change comes a frame late, at 1.017, and the second at 1.517, the
            // second still measures 0.5 against the wanted 1.5 - 1.0. Each row thus has its own
            // tolerance of about one frame.
            const float since = i ? entered[i - 1].time : 0.0f, wanted = i ? rows[i - 1].time : 0.0f;
            EXPECT_NEAR(entered[i].time - since, rows[i].time - wanted, frames * kFrame);
        }
    }
    // Solid needs both sides to agree: the entity's collision checks are on, and its body exists
    // with a layer that collides. A platform that has lost one of the two counts as not solid.
    static bool Solid(const zBreakawayPlatform* platform)
    {
        const hkpRigidBody* body = xEntFirstBody(platform->collEnt);
        return platform->collEnt->chkby == 0x18 && body && body->getCollisionFilterInfo() != eNoCollisionLayer;
    }

    Fixtures::TestEntity rider;
};

TEST_F(Breakaways, OnceMountedItWarnsBreaksStaysGoneAndComesBackByKind)
{
    // The first case adds up as delay 1, shake 0.5, fall 0.5 and two seconds gone. Stages of no
    // length are still entered: "None" and "Immediate" each take one update, which gives the rows
    // one frame apart. "NoReappear" has no row after GONE.
    const struct
    {
        const char* name;
        json programmatic;
        std::vector<Entered> rows; // after landing at 0
    } cases[] = {
        {"shake, fall, pop in", json::object(),
         {{State::BREAKAWAY_WARN, 1.0f},
          {State::BREAKAWAY_DISAPPEAR, 1.5f},
          {State::BREAKAWAY_GONE, 2.0f},
          {State::BREAKAWAY_REAPPEAR, 4.0f},
          {State::BREAKAWAY_NORMAL, 4.0f + kFrame}}},
        {"no warning, immediate, no reappearance",
         {{"WarningType", "None"}, {"BreakType", "Immediate"}, {"AppearType", "NoReappear"}},
         {{State::BREAKAWAY_WARN, 1.0f},
          {State::BREAKAWAY_DISAPPEAR, 1.0f + kFrame},
          {State::BREAKAWAY_GONE, 1.0f + 2 * kFrame}}},
        {"flash, slide off, slide back",
         {{"WarningType", "Flash"},
          {"Flash", {{"colorMult", {{"x", 1}, {"y", 0}, {"z", 0}}}, {"Frequency", 4}, {"Duration", 0.25}}},
          {"BreakType", "Translate"},
          {"Translate", {{"Axis", 4}, {"Distance", -3}, {"Duration", 0.5}}},
          {"AppearType", "TranslateBack"},
          {"TranslateBack", {{"Axis", 4}, {"Distance", 1}, {"Duration", 1}}}},
         {{State::BREAKAWAY_WARN, 1.0f},
          {State::BREAKAWAY_DISAPPEAR, 1.25f},
          {State::BREAKAWAY_GONE, 1.75f},
          {State::BREAKAWAY_REAPPEAR, 3.75f},
          {State::BREAKAWAY_NORMAL, 4.75f}}},
        {"shrink, grow", {{"BreakType", "Shrink"}, {"Shrink", {{"Duration", 1}}}, {"AppearType", "Expand"},
                          {"Expand", {{"Duration", 0.5}}}},
         {{State::BREAKAWAY_WARN, 1.0f},
          {State::BREAKAWAY_DISAPPEAR, 1.5f},
          {State::BREAKAWAY_GONE, 2.5f},
          {State::BREAKAWAY_REAPPEAR, 4.5f},
          {State::BREAKAWAY_NORMAL, 5.0f}}},
        {"turn away, turn back",
         {{"BreakType", "Rotate"}, {"Rotate", {{"Axis", 2}, {"Duration", 0.5}, {"Angle", 90}}},
          {"AppearType", "RotateBack"}, {"RotateBack", {{"Axis", 2}, {"Duration", 0.5}, {"Angle", -90}}}},
         {{State::BREAKAWAY_WARN, 1.0f},
          {State::BREAKAWAY_DISAPPEAR, 1.5f},
          {State::BREAKAWAY_GONE, 2.0f},
          {State::BREAKAWAY_REAPPEAR, 4.0f},
          {State::BREAKAWAY_NORMAL, 4.5f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The patch reaches into the default Programmatic block, so a case gives only what
        // differs. The shrink case names no warning and therefore keeps the half-second shake.
        zBreakawayPlatform* platform = Make({{"Programmatic", c.programmatic}});
        ASSERT_NE(platform, nullptr);
        // Two seconds is twice the countdown, so a countdown that started without a landing would
        // show here.
        EXPECT_TRUE(Run(platform, 2.0f).empty()) << "nothing happens before a rider lands";
        Land(platform);
        EXPECT_TRUE(platform->mounted);
        // The longest table ends at 5.0 s. The extra second would catch a platform that breaks
        // again without a new landing, or one that comes back despite "NoReappear".
        ExpectSequence(Run(platform, 6.0f), c.rows);
        EXPECT_EQ(platform->breakawayState, c.rows.back().state);
        // The next case records a platform under the same uid, so this one has to go first.
        assets.Deactivate(kPlatformUid);
    }
}

TEST_F(Breakaways, ASecondLandingDuringTheCountdownDoesNotRestartIt)
{
    zBreakawayPlatform* platform = Make();
    ASSERT_NE(platform, nullptr);
    Land(platform);
    // 0.6 of the one-second countdown is used up before the second landing, which leaves 0.4. Had
    // the landing restarted it, the half second that follows would hold no change at all.
    ASSERT_TRUE(Run(platform, 0.6f).empty());
    Land(platform);
    ExpectSequence(Run(platform, 0.5f), {{State::BREAKAWAY_WARN, 0.4f}});
}

TEST_F(Breakaways, AShakeSwingsWithinATenthEitherWayAtItsSpeedAndTheFallDrops)
{
    zBreakawayPlatform* platform = Make();
    ASSERT_NE(platform, nullptr);
    Land(platform);
    // One frame beyond the countdown, so that the platform is in its warning whichever way the
    // last frame rounds.
    Run(platform, 1.0f + kFrame);
    ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_WARN);
    float low = 0.0f, high = 0.0f, previous = platform->dispDist;
    int flips = 0;
    while (platform->breakawayState == State::BREAKAWAY_WARN)
    {
        // Kept from before the update, since a turn of the swing is seen only as a change of this
        // flag across a frame.
        const bool flip = platform->flip;
        Frame(platform);
        // The frame that ends the warning is left out: by then the displacement may belong to the
        // fall, not to the shake.
        if (platform->breakawayState != State::BREAKAWAY_WARN)
            break;
        low = std::min(low, platform->dispDist);
        high = std::max(high, platform->dispDist);
        flips += platform->flip != flip;
        // Between turns the distance only rises, by 4.8 / 60 = 0.08 a frame, whichever way the
        // platform is going. On the frame of a turn that step does not hold, so it is not checked
        // there.
        if (platform->flip == flip)
        {
            EXPECT_NEAR(platform->dispDist - previous, 4.8f * kFrame, 1e-4f);
        }
        // Either sign is accepted, because the direction can reverse between swings while the axis
        // stays the same.
        EXPECT_NEAR(std::fabs(platform->dispDir.x), 1.0f, 1e-5f) << "along its x";
        previous = platform->dispDist;
        const xMat4x3& shown = platform->ogModel.data->Mat;
        // The displacement is seen in the model's matrix. The platform stands at x = 0, so the
        // shown x is the displacement alone.
        EXPECT_NEAR(shown.pos.x, platform->dispDir.x * platform->dispDist, 1e-5f);
    }
    EXPECT_GE(low, -0.1f - 1e-5f);
    EXPECT_LE(high, 0.1f + 1e-5f);
    // With steps of 0.08 the swing need not land exactly on either limit, so the test asks for
    // most of the 0.2 range and not for all of it.
    EXPECT_GT(high - low, 0.15f);
    // At 4.8 units a second half a second covers 2.4 units, or twelve swings of 0.2. Five is a
    // loose lower bound that leaves room for what whole frames cost at each turn.
    EXPECT_GE(flips, 5) << "0.2 each way at 4.8 u/s in half a second";
    // Shorter than the half-second fall, so the platform is looked at while it is still dropping.
    // It started at y = 1, so a height below 0 means it has dropped by more than a unit.
    Run(platform, 0.4f);
    ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_DISAPPEAR);
    EXPECT_LT(platform->ogModel.data->Mat.pos.y, 0.0f) << "it has fallen below where it stood";
}

TEST_F(Breakaways, CollisionGoesWithTheBreakUnlessFlagsKeepItSolidWhileGone)
{
    const json breaks[] = {
        {{"BreakType", "Immediate"}},
        {{"BreakType", "Fall"}, {"Fall", {{"Duration", 0.5}}}},
        {{"BreakType", "Shrink"}, {"Shrink", {{"Duration", 0.5}}}},
        {{"BreakType", "FadeOut"}, {"FadeOut", {{"Duration", 0.5}}}},
        {{"BreakType", "Rotate"}, {"Rotate", {{"Axis", 1}, {"Duration", 0.5}, {"Angle", 45}}}},
    };
    // The value 2 keeps the platform solid while it is gone; 0 lets the collision go with the
    // break.
    for (const int flags : {0, 2})
    {
        for (const json& b : breaks)
        {
            SCOPED_TRACE(b.dump() + " flags " + std::to_string(flags));
            json programmatic = b;
            programmatic["Flags"] = flags;
            // Without a warning the slowest of these breaks is over about 1.53 s after the
            // landing. All of them are therefore gone at 1.8 s, and back by 3.9 s when the second
            // run ends.
            programmatic["WarningType"] = "None";
            zBreakawayPlatform* platform = Make({{"Programmatic", programmatic}});
            ASSERT_NE(platform, nullptr);
            ASSERT_TRUE(Solid(platform));
            Land(platform);
            Run(platform, 1.8f);
            ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_GONE);
            EXPECT_EQ(Solid(platform), flags == 2);
            // Hidden for both values: the flag that keeps collision does not keep the model.
            EXPECT_FALSE(platform->ogModel.data->IsShown()) << "hidden while gone";
            Run(platform, 2.1f);
            EXPECT_EQ(platform->breakawayState, State::BREAKAWAY_NORMAL);
            // Checked for both values, since a platform that dropped its collision has to get it
            // back when it returns.
            EXPECT_TRUE(Solid(platform)) << "solid again once back";
            assets.Deactivate(kPlatformUid);
        }
    }
}

TEST_F(Breakaways, StayVisibleKeepsTheModelShownWhileGone)
{
    // Flag 1 keeps the model shown. The default shake still runs, so the platform is gone just
    // after 1.5 s, inside the 1.6 s below.
    zBreakawayPlatform* platform = Make({{"Programmatic", {{"Flags", 1}, {"BreakType", "Immediate"}}}});
    ASSERT_NE(platform, nullptr);
    Land(platform);
    Run(platform, 1.6f);
    ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_GONE);
    EXPECT_TRUE(platform->ogModel.data->IsShown());
}

TEST_F(Breakaways, TurningCollisionOffUnderARiderSendsItDismountOnce)
{
    zBreakawayPlatform* platform = Make();
    ASSERT_NE(platform, nullptr);
    Land(platform);
    EXPECT_EQ(platform->mounter, &rider);
    // Sent to the platform and not to its body. The platform has to pass the change on to the
    // body's checks and to the rider that is still on it.
    zEntEvent(nullptr, 0, platform, eEventCollisionOff, nullptr, FE_NO);
    EXPECT_EQ(s_riderEvents, (std::vector<uint32_t>{kEventDismount}));
    EXPECT_EQ(platform->mounter, nullptr);
    EXPECT_EQ(platform->collEnt->chkby, 0) << "its body checks nothing";
    // The first event cleared the mounter, so there is nobody left to tell. A pointer kept here
    // would send Dismount again.
    zEntEvent(nullptr, 0, platform, eEventCollisionOff, nullptr, FE_NO);
    EXPECT_EQ(s_riderEvents.size(), 1u) << "the rider is told once";

    // The fall drops collision under the rider, who is told too.
    s_riderEvents.clear();
    // The reset undoes the collision switched off above, so that the second landing starts a full
    // countdown.
    zEntEvent(nullptr, 0, platform, eEventReset, nullptr, FE_NO);
    Land(platform);
    // Ends just after the fall begins at 1.5 s. The Dismount must come when the collision is
    // dropped, not when the platform is gone at 2.0 s.
    Run(platform, 1.6f);
    EXPECT_EQ(s_riderEvents, (std::vector<uint32_t>{kEventDismount}));
}

TEST_F(Breakaways, FakeBuoyancyBobsDownAtMostHalfAUnitThenStartsTheCountdown)
{
    // The box is 2 high; scaled to 1 and to 0.5 (0.7 of it is 0.35).
    const struct
    {
        float scaleY;
        float deepest;
    } cases[] = {{0.5f, 0.5f}, {0.25f, 0.35f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scaleY);
        zBreakawayPlatform* platform =
            Make({{"FakeBuoyancy", true}, {"Scale", {{"y", c.scaleY}}}, {"BreakawayDelay", 0.5}});
        ASSERT_NE(platform, nullptr);
        Land(platform);
        ASSERT_TRUE(platform->buoyancy);
        float deepest = 0.0f, time = 0.0f;
        // The time limit keeps a bob that never ends from hanging the test; the assertion after
        // the loop then reports it.
        while (platform->buoyancy && time < 2.0f)
        {
            Frame(platform);
            time += kFrame;
            deepest = std::max(deepest, platform->dispDist);
            EXPECT_EQ(platform->breakawayState, State::BREAKAWAY_NORMAL);
            // On the frame that ends the bob the direction is already back to zero, so the
            // expected value depends on the flag as it stands after the update.
            EXPECT_NEAR(platform->dispDir.y, platform->buoyancy ? -1.0f : 0.0f, 1e-6f);
        }
        ASSERT_FALSE(platform->buoyancy) << "back up";
        EXPECT_NEAR(deepest, c.deepest, 0.05f) << "less a frame's step";
        EXPECT_LE(deepest, c.deepest + 1e-4f);
        // For a depth of 0.5 this is 4 * 0.5 / 4.9 = 0.41 s, and for 0.35 it is 0.29 s, with two
        // frames allowed for the turn and the end.
        EXPECT_NEAR(time, 4.0f * c.deepest / 4.9f, 2.01f * kFrame) << "down and up at 4.9 u/s";
        // The timer still holds the full delay, so none of the countdown ran during the bob. The
        // warning is due 0.5 s from here and not from the landing.
        EXPECT_FLOAT_EQ(platform->timer, 0.5f) << "the countdown starts when it is back";
        Land(platform);
        EXPECT_FALSE(platform->buoyancy) << "a landing during the countdown starts no bob";
        // Also shows that the landing just made did not disturb the countdown.
        ExpectSequence(Run(platform, 0.6f), {{State::BREAKAWAY_WARN, 0.5f}});
        assets.Deactivate(kPlatformUid);
    }
}

TEST_F(Breakaways, FadesAndGrowsOfNoDurationEndAtOnceAndAGrowTakesAtLeastAHundredth)
{
    // A fade of no duration is over at its first update, with a number for
    // its alpha; an expand of no duration lasts 0.01 s.
    zBreakawayPlatform* platform = Make({{"Programmatic",
                                          {{"WarningType", "None"},
                                           {"BreakType", "FadeOut"},
                                           {"FadeOut", {{"Duration", 0}}},
                                           {"AppearType", "FadeIn"},
                                           {"FadeIn", {{"Duration", 0}}}}}});
    ASSERT_NE(platform, nullptr);
    Land(platform);
    // The fade out and the fade in each last one update, like a stage with no duration at all.
    // Only the delays of 1 s and 2 s take real time.
    ExpectSequence(Run(platform, 3.2f), {{State::BREAKAWAY_WARN, 1.0f},
                                         {State::BREAKAWAY_DISAPPEAR, 1.0f + kFrame},
                                         {State::BREAKAWAY_GONE, 1.0f + 2 * kFrame},
                                         {State::BREAKAWAY_REAPPEAR, 3.0f + 2 * kFrame},
                                         {State::BREAKAWAY_NORMAL, 3.0f + 3 * kFrame}});
    // The alpha must be back at full. Dividing no elapsed time by a duration of zero would give a
    // value that is not a number, and it would stay on the model.
    EXPECT_FLOAT_EQ(platform->ogModel.data->colorMultiplier.w(), 1.0f);
    EXPECT_FALSE(std::isnan(platform->ogModel.data->colorMultiplier.w()));
    assets.Deactivate(kPlatformUid);

    platform = Make({{"Programmatic", {{"AppearType", "Expand"}, {"Expand", {{"Duration", 0}}}}}});
    ASSERT_NE(platform, nullptr);
    Land(platform);
    // The platform is due back after 4 s, or 240 frames. The limit of 300 ends the loop if it
    // never comes, and the assertion below then fails.
    for (int frame = 0; frame < 300 && platform->breakawayState != State::BREAKAWAY_REAPPEAR; ++frame)
        Frame(platform);
    ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_REAPPEAR);
    // The growth starts from a thousandth and not from zero.
    EXPECT_FLOAT_EQ(platform->scale, 0.001f);
    int updates = 0;
    while (platform->breakawayState == State::BREAKAWAY_REAPPEAR && updates < 100)
    {
        // A normal frame of 0.0167 s is longer than the whole growth and would finish it in one
        // update. Steps of a thousandth make its length of 0.01 s countable.
        Frame(platform, 0.001f);
        ++updates;
    }
    EXPECT_NEAR(updates, 10, 1) << "0.01 s in thousandths";
}

TEST_F(Breakaways, ShownTwoUpdatesAfterAppearingAndHiddenAtOnce)
{
    zBreakawayPlatform* platform = Make();
    ASSERT_NE(platform, nullptr);
    // A new platform also needs its two updates before its model shows, so they are spent before
    // the table starts.
    Frame(platform);
    Frame(platform);
    ASSERT_TRUE(platform->ogModel.data->IsShown());
    // Two routes to the same switch, one through events and one through the world service for
    // level geometry. Both must give the same result, so they share one set of checks.
    const struct
    {
        const char* name;
        std::function<void(bool)> set;
    } ways[] = {
        {"events", [&](bool on) { zEntEvent(nullptr, 0, platform, on ? eEventAppear : eEventDisappear, nullptr, FE_NO); }},
        {"level geometry", [&](bool on) { g_game.world->SetBSPVisible(platform, on); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.name);
        way.set(false);
        EXPECT_FALSE(platform->ogModel.data->IsShown());
        EXPECT_FALSE(Solid(platform));
        // The two halves come back at different times: the platform is solid straight away, while
        // the model waits. Hiding has no such delay, and both go at once.
        way.set(true);
        EXPECT_TRUE(Solid(platform));
        EXPECT_FALSE(platform->ogModel.data->IsShown());
        Frame(platform);
        EXPECT_FALSE(platform->ogModel.data->IsShown()) << "one update later";
        Frame(platform);
        EXPECT_TRUE(platform->ogModel.data->IsShown()) << "two updates later";
    }
}

TEST_F(Breakaways, UnbreakableItHoldsAndBreakableAgainItCountsOnWithItsRider)
{
    zBreakawayPlatform* platform = Make();
    ASSERT_NE(platform, nullptr);
    Land(platform);
    // Uses half of the one-second countdown, so 0.5 s must be left once the platform can break
    // again.
    Run(platform, 0.5f);
    zEntEvent(nullptr, 0, platform, zBreakawayPlatform::kEventBreakableOff, nullptr, FE_NO);
    // Three seconds is far more than the rest of the countdown, so a timer that still ran would
    // show as a change of state.
    EXPECT_TRUE(Run(platform, 3.0f).empty()) << "it holds";
    zEntEvent(nullptr, 0, platform, zBreakawayPlatform::kEventBreakableOn, nullptr, FE_NO);
    // No new landing is made. The platform has to remember both its rider and the remaining time
    // to warn after 0.5 s.
    ExpectSequence(Run(platform, 0.6f), {{State::BREAKAWAY_WARN, 0.5f}});
}

// Travel over a square of move points (4 a side) at 2 units a second: the
// place by time, facing along the leg after its first sixth, "Stop" and "Run",
// no travel while gone, and the start again at the first point when it comes
// back.
TEST_F(Breakaways, ItTravelsOverItsMovePointsWhileNormalOrWarning)
{
    // Each side is 4 long, so a leg takes 2 s at this speed and a full round takes 8 s.
    const xVec3 corners[] = {{0, 1, 0}, {4, 1, 0}, {4, 1, 4}, {0, 1, 4}};
    std::vector<xMovePoint*> points;
    for (uint64_t i = 0; i < 4; ++i)
    {
        const uint64_t uid = 0x7A00 + i;
        // Each point names the next one, and the remainder closes the ring: the point at 0x7A03
        // leads back to 0x7A00.
        assets.Register(uid, "MovePoint",
                        Tools::WriteRecord(*Schema::FindRecordType("MovePoint"),
                                           Fixtures::MovePointRecord({uid, corners[i], {0x7A00 + (i + 1) % 4}})));
        auto* point = dynamic_cast<xMovePoint*>(assets.Activate<World::Entity>(uid));
        ASSERT_NE(point, nullptr) << assets.reports;
        // The scene's setup below works on the scene's own lists, so the points are added by hand
        // after activation. The pointers are also kept for taking them out at the end.
        scene.baseInfo[point->typeID].PushBack(point);
        points.push_back(point);
    }
    // Runs after all four points are in the scene, because each one refers to another and the last
    // refers to the first.
    xSceneMovePointSetup(&scene);
    zBreakawayPlatform* platform =
        Make({{"MotionType", "MovePointMotion"},
              {"MovePointMotion", {{"FirstMovePoint", 0x7A00}, {"Speed", 2}, {"Flags", 1}}},
              {"BreakawayDelay", 3}});
    ASSERT_NE(platform, nullptr);
    EXPECT_TRUE(platform->ShouldMove());
    // The places follow from the distance covered. After 3 s it is 6 units, one leg and 2 more,
    // which is (4, 1, 2). After 4.5 s it is 9 units, two legs and 1 more, which is (3, 1, 4).
    const struct
    {
        float until;
        xVec3 at;
    } rows[] = {{1.0f, {2, 1, 0}}, {2.0f, {4, 1, 0}}, {3.0f, {4, 1, 2}}, {4.5f, {3, 1, 4}}};
    float time = 0.0f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.until);
        // The rows give times from the start, so only the difference from the row before is run.
        Run(platform, row.until - time);
        time = row.until;
        EXPECT_NEAR((platform->mat.pos - row.at).length2(), 0.0f, 0.01f);
        EXPECT_NEAR((platform->ogModel.data->Mat.pos - row.at).length2(), 0.0f, 0.01f) << "its model with it";
    }
    // Turned along the third leg (-x) as path motion turns: its at row against the way.
    EXPECT_NEAR(platform->mat.at.x, 1.0f, 1e-3f);
    EXPECT_NEAR(platform->mat.at.z, 0.0f, 1e-3f);

    zEntEvent(nullptr, 0, platform, eEventStop, nullptr, FE_NO);
    // Half a second of travel would move it a whole unit, ten times the tolerance, so an ignored
    // stop would show.
    Run(platform, 0.5f);
    EXPECT_NEAR(platform->mat.pos.x, 3.0f, 0.1f) << "stopped";
    zEntEvent(nullptr, 0, platform, eEventRun, nullptr, FE_NO);

    // Mounted at 5 s: warn at 8 s (still moving), gone from 9 s (held).
    Land(platform);
    // The countdown is 3 s here and the shake lasts 0.5 s, so 3.2 s ends inside the warning and
    // the next 0.2 s is still part of it.
    Run(platform, 3.2f);
    ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_WARN);
    const xVec3 warned = platform->mat.pos;
    Run(platform, 0.2f);
    // 0.2 s at 2 units a second is 0.4 units. The check is on the squared length, 0.16, which is
    // why the bound is 0.1.
    EXPECT_GT((platform->mat.pos - warned).length2(), 0.1f) << "it moves while warning";
    // Brings the time since the landing to 4.1 s, just after the half-second fall has ended at 4.0
    // s.
    Run(platform, 0.7f);
    ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_GONE);
    const xVec3 gone = platform->mat.pos;
    Run(platform, 1.0f);
    // Compared exactly and not within a tolerance: while gone, the position must not be touched at
    // all.
    EXPECT_EQ(platform->mat.pos, gone) << "held while gone";
    // The platform returns at about 6.0 s and this run ends at 6.2 s. It may already have moved up
    // to 0.4 units along the first leg, a squared distance of 0.16, so the bound of 0.2 leaves
    // room for it.
    Run(platform, 1.1f);
    ASSERT_EQ(platform->breakawayState, State::BREAKAWAY_NORMAL);
    EXPECT_NEAR((platform->mat.pos - corners[0]).length2(), 0.0f, 0.2f) << "back from its first point";
    // The scene's lists hold bare pointers that this test put there, so it takes them out again
    // before the fixture ends the world.
    for (xMovePoint* point : points)
        scene.baseInfo[point->typeID].Remove(point);
}

// The animated platform: the table's end callbacks move it on.
class AnimatedBreakaways : public Breakaways
{
protected:
    // Follows the base SetUp, since the assets have to exist. The blob is registered before the
    // set that names it, and all five states share it, so every animation lasts half a second.
    void SetUp() override
    {
        Breakaways::SetUp();
        // Each state plays a half-second animation.
        assets.Register(kAnimBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
        json animations = json::array();
        for (const char* state :
             {"BreakawayIdle", "BreakawayWarn", "BreakawayDisappear", "BreakawayGone", "BreakawayAppear"})
            animations.push_back(
                {{"Name", state}, {"Loop", 0}, {"BlobLayout", "One"}, {"Blobs", {kAnimBlob}}, {"Speed", 1.0}});
        assets.Record(kBreakawaySet, "AnimationSet", {{"AnimSetType", 24}, {"Animations", animations}});
        ASSERT_NE(assets.Activate(kBreakawaySet), nullptr) << assets.reports;
    }
    // Gives an empty name when the model has no animation player or no current state.
    static std::string Playing(const zBreakawayPlatform* platform)
    {
        const xAnimPlay* play = platform->ogModel.data->Anim;
        return play && play->Single[0].State ? play->Single[0].State->Name : "";
    }
};

TEST_F(AnimatedBreakaways, ItsAnimationsMoveItThroughTheStates)
{
    zBreakawayPlatform* platform = Make({{"AnimationType", "Animated"}, {"Animated", {{"AnimationSetID", kBreakawaySet}}}});
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(platform->ogModel.data->Anim, nullptr) << "a player on its set's table";
    EXPECT_EQ(Playing(platform), "BreakawayIdle");
    Land(platform);
    // The warning and the break last as long as their animations, half a second each. The two
    // seconds gone are still ReappearDelay, because the table has no transition out of
    // BreakawayGone. Two frames are allowed for each stage here instead of one.
    ExpectSequence(Run(platform, 4.2f), {{State::BREAKAWAY_WARN, 1.0f},
                                         {State::BREAKAWAY_DISAPPEAR, 1.5f},
                                         {State::BREAKAWAY_GONE, 2.0f},
                                         {State::BREAKAWAY_REAPPEAR, 4.0f}},
                   2.01f);
    EXPECT_EQ(Playing(platform), "BreakawayAppear");
    // Times count from the start of this run, which is 4.2 s after the landing, so 0.3 stands for
    // 4.5.
    ExpectSequence(Run(platform, 0.6f), {{State::BREAKAWAY_NORMAL, 0.3f}}, 2.01f); // half a second after 4.0
    EXPECT_EQ(Playing(platform), "BreakawayIdle");
}

TEST_F(AnimatedBreakaways, WithoutItsTableTheWarningNeverEnds)
{
    // No set is recorded under this uid. The platform still has to be made, only without an
    // animation player.
    zBreakawayPlatform* platform = Make({{"AnimationType", "Animated"}, {"Animated", {{"AnimationSetID", 0x7999}}}});
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->ogModel.data->Anim, nullptr);
    Land(platform);
    // The countdown is a timer and still runs out. The warning ends only through its animation's
    // end, so with no animation the state stays the same for the remaining four seconds.
    ExpectSequence(Run(platform, 5.0f), {{State::BREAKAWAY_WARN, 1.0f}});
}

// The one test that holds the table against its rows.
TEST_F(AnimatedBreakaways, TheBreakawayTableHasItsStatesAndEndTransitions)
{
    xAnimTable* table = zBreakawayPlatform::FindAnimTable(kBreakawaySet);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, "Breakaway");
    EXPECT_STREQ(table->StateList->Name, "BreakawayIdle");
    // The two states that wait, idle and gone, loop at their end. The other three end in a
    // transition, and those are the ones with a row in the table further down.
    const std::pair<const char*, uint32_t> states[] = {{"BreakawayIdle", AnimState_EndLoop},
                                                       {"BreakawayWarn", AnimState_EndTransition},
                                                       {"BreakawayDisappear", AnimState_EndTransition},
                                                       {"BreakawayGone", AnimState_EndLoop},
                                                       {"BreakawayAppear", AnimState_EndTransition}};
    for (const auto& [name, end] : states)
    {
        const xAnimState* state = xAnimTableGetState(table, name);
        ASSERT_NE(state, nullptr) << name;
        EXPECT_EQ(state->Flags & AnimState_EndMask, end) << name;
    }
    const std::pair<const char*, const char*> rows[] = {{"BreakawayWarn", "BreakawayDisappear"},
                                                        {"BreakawayDisappear", "BreakawayGone"},
                                                        {"BreakawayAppear", "BreakawayIdle"}};
    // The count together with the rows rules out a fourth transition, such as one out of
    // BreakawayGone, that would move the platform on before its delay is over.
    int transitions = 0;
    for (const xAnimTransition* t = table->TransitionList; t; t = t->Next)
    {
        ++transitions;
        // The table stores one over the blend time, so a blend of 0.3 s reads as 3.33.
        EXPECT_NEAR(t->BlendRecip, 1.0f / 0.3f, 1e-3f);
        // The callback is what moves the platform's state on when an animation ends. A row without
        // one would change the animation and leave the platform in its old state.
        EXPECT_NE(t->Callback, nullptr);
        EXPECT_TRUE(t->Flags & AnimTran_Default);
    }
    for (const auto& [from, to] : rows)
    {
        const xAnimState* source = xAnimTableGetState(table, from);
        ASSERT_NE(source, nullptr);
        // Fatal, because the next line follows this pointer to the transition's destination.
        ASSERT_NE(source->Default, nullptr) << from;
        EXPECT_EQ(source->Default->T->Dest, xAnimTableGetState(table, to)) << from;
    }
    EXPECT_EQ(transitions, 3);
}

// A platform that a moving platform drives keeps its place on it (position
// carried, its own turn kept without the follow option) and carries a second
// breakaway platform along with it in the same frame.
TEST_F(Breakaways, ItRidesAMovingPlatformAndCarriesItsOwnRider)
{
    WorldObjectTests::RidingPlatform ride;
    ride.Make(assets, scene, kRidePlatform, kBoxModel);
    ASSERT_NE(ride.platform, nullptr);
    // The z of 0.25 takes the platform off the carrier's x axis, so a turn of the carrier would
    // shift both coordinates. The passenger stands one unit above it, at z = 0.
    zBreakawayPlatform* carried = Make({{"Pos", {{"x", 0.5}, {"y", 2}, {"z", 0.25}}}});
    zBreakawayPlatform* passenger = Make({{"Pos", {{"x", 0.5}, {"y", 3}}}}, kPassengerUid);
    ASSERT_TRUE(carried && passenger);
    // Builds a chain of two links: the moving platform drives the first breakaway platform, and
    // that one drives the second.
    zEntEvent(carried, 0, ride.platform, eEventDrivenBy, nullptr, FE_YES);
    zEntEvent(passenger, 0, carried, eEventDrivenBy, nullptr, FE_YES);
    // The place is noted in the carrier's own frame, where it should stay the same however the
    // carrier moves in the world.
    const xVec3 start = ride.Local(carried->mat.pos);
    const xVec3 apart = passenger->mat.pos - carried->mat.pos;
    for (int frame = 0; frame < 75; ++frame)
    {
        // The order runs from the bottom of the chain upwards. With the passenger updated before
        // its carrier, it would use the last frame's place and the gap would open by one frame's
        // travel.
        ride.Frame(kFrame);
        carried->Update(kFrame);
        passenger->Update(kFrame);
        const xVec3 local = ride.Local(carried->mat.pos);
        // Fatal, so that the first frame to drift ends the loop instead of filling the output with
        // the frames after it.
        ASSERT_NEAR(local.x, start.x, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(local.z, start.z, 1e-3f) << "frame " << frame;
        const xVec3 gap = passenger->mat.pos - carried->mat.pos;
        ASSERT_NEAR(gap.x, apart.x, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(gap.z, apart.z, 1e-3f) << "frame " << frame;
    }
    // Without real movement of the carrier every check above would hold for platforms that simply
    // stood still.
    ride.ExpectMoved();
    EXPECT_NEAR(carried->mat.at.z, 1.0f, 1e-4f) << "its own turn kept";
    EXPECT_NEAR(carried->ogModel.data->Mat.pos.x, carried->mat.pos.x, 1e-5f) << "its model shows where it rides";
}

TEST_F(Breakaways, RidingWithTheFollowOptionTurnsWithTheCarrier)
{
    zBreakawayPlatform* platform = Make({{"Pos", {{"x", 1}}}});
    ASSERT_NE(platform, nullptr);
    xMat4x3 original = platform->mat, relative = g_I3, carrier = g_I3;
    // A quarter turn and a shift of 2 along x, so the carried place and the carried direction both
    // differ clearly from the original ones.
    xMat3x3RotY(&carrier, 1.5707963f);
    carrier.pos = {2, 0, 0};
    xVec3 carried;
    // The expected place is the original position taken through the carrier's matrix. The relative
    // matrix is the identity and adds nothing.
    xMat4x3Toworld(&carried, &carrier, &original.pos);
    // Either option is enough to turn the platform with its carrier; with neither, only the place
    // is carried. The case with both set is not in the table.
    const struct
    {
        bool option1, option2;
        bool turned;
    } rows[] = {{true, false, true}, {false, false, false}, {false, true, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.option1) + std::to_string(row.option2));
        // The same original matrix is passed for each row, so the result of one row does not feed
        // into the next.
        platform->DriveCauseMove(&carrier, &relative, nullptr, &original, row.option1, row.option2, 0.0f, kFrame);
        EXPECT_NEAR((platform->mat.pos - carried).length2(), 0.0f, 1e-8f) << "its place carried";
        // The platform was made without a turn of its own, so once it follows, its direction is
        // simply the carrier's.
        const xVec3 at = row.turned ? carrier.at : original.at;
        EXPECT_NEAR((platform->mat.at - at).length2(), 0.0f, 1e-8f);
    }
}

TEST_F(Breakaways, TheStateDumpGivesItsStateTimerDisplacementScaleAndMount)
{
    zBreakawayPlatform* platform = Make();
    ASSERT_NE(platform, nullptr);
    Land(platform);
    // 1.1 s after the landing is 0.1 s into the half-second shake. The state is therefore the
    // warning, written as the number 1, and 0.4 s is left on the timer.
    Run(platform, 1.1f);
    System::JsonWriter writer;
    writer.BeginObject();
    platform->DumpState(writer);
    writer.EndObject();
    const json dumped = json::parse(writer.Text());
    EXPECT_EQ(dumped["state"], 1);
    EXPECT_NEAR(dumped["timer"].get<float>(), 0.4f, 0.02f);
    // Only its presence is checked, since the displacement swings within the shake and depends on
    // the exact frame.
    EXPECT_TRUE(dumped.contains("dispDist"));
    EXPECT_EQ(dumped["scale"], 1.0);
    EXPECT_EQ(dumped["mounted"], true) << "mounted until it is back";
}

} // namespace zBreakawayPlatformTest
