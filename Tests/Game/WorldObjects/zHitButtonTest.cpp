// Hit buttons in a physics world the tools' records fill, hit by a player
// double: the forms of an attack a button counts, the press that moves the
// button and its release after ResetTime, a lock that never releases, the spin
// wheel's winding to full wind and its unwinding when the spinning stops, the
// hammer-strength meter's placement rule, its strengths and its animation
// table, collision and visibility, and the update-cull rule of a spin wheel.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xUpdateCull.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Frame/zScene.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/WorldObjects/zHitButton.h"
#include "Game/WorldObjects/zPlacedObject.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Schema/Sext/Events.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace zHitButtonTest {

using nlohmann::json;
using enum Sext::eHitSource;
using WorldObjectsFixture::kBoxModel;

// Made buttons take uids from kButton + 0x100 upward, which keeps them clear of the blob and the
// set just above kButton.
constexpr uint64_t kButton = 0x7600, kAnimBlob = 0x7601, kStrengthSet = 0x7602;
constexpr float kFrame = 1.0f / 60;
constexpr float kPi = 3.14159265f;

// The events each button sent itself, in order, with the first word of their
// parameters.
struct Sent
{
    uint32_t event;
    // Reads -1 when the event came without parameters, which tells that case apart from a
    // parameter of 0.
    int32_t word;
};
// Kept outside the fixture because a button's handler is a plain function pointer, so the lambda
// that fills this list can capture nothing. SetUp empties it for each test.
std::vector<Sent> s_sent;
// The handler that the latest Make replaced. There is one slot, so with two buttons alive the
// events of both are passed on to the handler saved last.
xBaseEventCB s_handle = nullptr;

class HitButtons : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        ASSERT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
        s_sent.clear();
    }
    void TearDown() override
    {
        hero.ogModel.Destroy();
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }

    // A button of the box model at the origin facing +z, its record's fields
    // merged over by `more`, set up as the scene does and heard by s_sent.
    zHitButton* Make(json more)
    {
        // A fresh uid for each button lets a test keep several at once, or make one per case
        // without removing the last.
        const uint64_t uid = nextButton++;
        json record = {{"base", {{"id", uid}, {"baseFlags", 0}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"OnBasic", true}};
        // Nested objects are merged key by key, so giving only SpinWheel.timeToFullyWind leaves
        // the rest of the record as it stands.
        record.merge_patch(more);
        assets.Record(uid, "HitButton", record);
        auto* button = assets.Activate<zHitButton>(uid);
        EXPECT_NE(button, nullptr) << assets.reports;
        if (!button)
            return nullptr;
        // Setup runs before the handler is wrapped, so events sent while a button is set up, such
        // as one that starts pressed, are not in s_sent.
        button->Setup();
        s_handle = button->eventFunc;
        button->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
            // Only what the button sends to itself is noted; hits and commands from the hero pass
            // through unrecorded but are still handled.
            if (from == to)
                s_sent.push_back({event, params ? *reinterpret_cast<const int32_t*>(params) : -1});
            return s_handle(from, to, event, params);
        };
        return button;
    }
    // The player double standing at `pos` facing along yaw (radians).
    void Hero(const xVec3& pos, float yaw)
    {
        hero.baseType = 85;
        hero.ogModel.Destroy();
        World::ModelInstanceAsset model{};
        model.modelPrototypeID.Set(kBoxModel);
        zPlacedObject().Place(&hero, model, pos, yaw, 0, 0, World::ModelInstanceArticle::eDontCastShadow);
    }
    // Sends the blow as the combat code's hit event rather than calling the button directly, so
    // the checks on the sender and the attack form run as well.
    void Hit(zHitButton* button, Sext::eHitSource source)
    {
        Sext::EventActionHit hit{};
        hit.damage = 1;
        hit.hitSource = source;
        zEntEvent(&hero, 0, button, zCombatEvent_Hit, reinterpret_cast<Sext::EventAny*>(&hit), sizeof hit, FE_NO);
    }
    static int Count(uint32_t event)
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Sent& s : s_sent)
            n += s.event == event;
        return n;
    }
    static std::vector<uint32_t> Events()
    {
        std::vector<uint32_t> events;
        for (const Sent& s : s_sent)
            events.push_back(s.event);
        return events;
    }
    static void Frame(zHitButton* button)
    {
        // The button moves first and physics steps after it, so the body can follow to the new
        // place within the same frame.
        button->Update(kFrame);
        xHavok_UpdateSimWorld(kFrame);
    }

    World::xOGEntity hero{nullptr};
    uint64_t nextButton = kButton + 0x100;
};

// The record can allow the plain form, the Tumbelbuff form or both, and the parameter of the
// pressed event names the form that did it: 0 for plain, 1 for Tumbelbuff.
TEST_F(HitButtons, ASpinButtonCountsOnlyTheFormsOfTheSpinItsRecordAllowsAndSaysWhichItWas)
{
    const struct
    {
        const char* what;
        bool basic, buffed;
        Sext::eHitSource source;
        bool pressed;
        int32_t word; // HitButtonPressed's parameter
    } cases[] = {
        {"only Tumbelbuff, plain spin", false, true, eHitSourceSPIN_ATTACK, false, 0},
        {"only Tumbelbuff, Tumbelbuff spin", false, true, eHitSourceSPIN_TUMBELBUFF_ATTACK, true, 1},
        {"plain, plain spin", true, false, eHitSourceSPIN_ATTACK, true, 0},
        {"plain, a hammer", true, true, eHitSourceHAMMER_ATTACK, false, 0},
    };
    Hero({0, 0, 3}, kPi);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_sent.clear();
        // Each case needs a new button, because one that is already pressed ignores further hits.
        zHitButton* button = Make({{"ButtonType", 0}, {"OnBasic", c.basic}, {"OnTumbelbuff", c.buffed}});
        ASSERT_NE(button, nullptr);
        Hit(button, c.source);
        EXPECT_EQ(button->pressed, c.pressed);
        // An assert, since the next lines read the first entry of s_sent and need it to exist.
        ASSERT_EQ(Count(zHitButton::kEventHitButtonPressed), c.pressed ? 1 : 0);
        if (c.pressed)
        {
            EXPECT_EQ(s_sent[0].word, c.word);
        }
        Hit(button, c.source);
        EXPECT_EQ(Count(zHitButton::kEventHitButtonPressed), c.pressed ? 1 : 0) << "a pressed button says it once";
    }
    // A hit from anything but a player does nothing.
    zHitButton* button = Make({{"ButtonType", 0}});
    // The same plain spin would press this button if it came from a player, so only the sender's
    // type can explain the refusal.
    hero.baseType = 56;
    Hit(button, eHitSourceSPIN_ATTACK);
    EXPECT_FALSE(button->pressed);
}

TEST_F(HitButtons, APressMovesTheButtonAlongItsAxisAndResetTimeReleasesItBack)
{
    // Local axis 0: up; half a unit down per press.
    zHitButton* button = Make({{"ButtonType", 2}, {"Distance", -0.5}, {"LocalAxis", 0}, {"ResetTime", 3}});
    ASSERT_NE(button, nullptr);
    Hero({0, 0, 3}, kPi);
    Hit(button, eHitSourceHAMMER_ATTACK);
    const struct
    {
        float time;
        bool pressed;
        // Before any frame has run the model has already moved by -0.5, since the hit itself moves
        // it; the body needs a physics step, so it is checked only in the later rows. The rows at
        // 2.95 s and 3.02 s close in on the release at 3 s.
        float y; // the model's and, a step later, the body's height
    } rows[] = {{0.0f, true, -0.5f}, {1.0f, true, -0.5f}, {2.95f, true, -0.5f}, {3.02f, false, 0.0f},
                {4.0f, false, 0.0f}};
    float time = 0.0f;
    for (const auto& row : rows)
    {
        // Steps until the time is within half a frame of the row's, so rounding cannot add or drop
        // a frame: 1.0 s is reached in 60 frames.
        while (time + kFrame / 2 < row.time)
        {
            Frame(button);
            time += kFrame;
        }
        SCOPED_TRACE("at " + std::to_string(row.time) + " s");
        EXPECT_EQ(button->pressed, row.pressed);
        EXPECT_NEAR(button->ogModel.data->Mat.pos.y, row.y, 1e-4f);
        if (row.time > 0)
        {
            EXPECT_NEAR(button->placed.body->getPosition().y(), row.y, 1e-3f) << "the body follows";
        }
    }
    // Comparing the whole list also shows that nothing else was sent, and that the release came
    // only once in the second after it.
    EXPECT_EQ(Events(), (std::vector<uint32_t>{zHitButton::kEventHitButtonPressed, zHitButton::kEventButtonReleased}));
}

TEST_F(HitButtons, ADefaultOnButtonStartsPressedAndLockedAndNeverTimesOut)
{
    zHitButton* button = Make({{"ButtonType", 0}, {"Distance", 1}, {"LocalAxis", 2}, {"DefaultOn", true},
                               {"ResetTime", 0.5}});
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->pressed);
    EXPECT_TRUE(button->lockInPressed);
    EXPECT_NEAR(button->ogModel.data->Mat.pos.z, 1.0f, 1e-5f) << "moved along its at axis";
    // 120 frames are two seconds, four times the ResetTime, so a press that could time out would
    // have been released.
    for (int frame = 0; frame < 120; ++frame)
        Frame(button);
    EXPECT_TRUE(button->pressed);
    // The event releases even a locked press and brings the model back to its place.
    zEntEvent(&hero, 0, button, Util::EventId("Unpress Button"), nullptr, FE_NO);
    EXPECT_FALSE(button->pressed);
    EXPECT_NEAR(button->ogModel.data->Mat.pos.z, 0.0f, 1e-5f);
    zEntEvent(&hero, 0, button, Util::EventId("Press Button"), nullptr, FE_NO);
    EXPECT_TRUE(button->pressed) << "\"Press Button\" presses it";
    // A press by event carries no lock, unlike the one from DefaultOn, so ResetTime applies to it.
    EXPECT_FALSE(button->lockInPressed);
    // 31 frames are about 0.517 s, just over the ResetTime of 0.5 s.
    for (int frame = 0; frame < 31; ++frame)
        Frame(button);
    EXPECT_FALSE(button->pressed) << "an unlocked press times out";
}

// The wheel's (time -> state) while the hero spins it at 0 s and 1 s: the
// spin-up of each spin lasts 1 s, so it winds for 2 s and is fully wound.
TEST_F(HitButtons, ASpinWheelKeptSpinningWindsFullyInItsTimeToFullyWind)
{
    zHitButton* wheel = Make({{"ButtonType", 1}, {"SpinWheel", {{"timeToFullyWind", 2}}}});
    ASSERT_NE(wheel, nullptr);
    Hero({0, 0, 3}, kPi);
    const struct
    {
        float time;
        bool spinAgain;
        bool pressed;
        float spinTime;
        // The wheel needs a moment to get up to speed: three frames after the first spin it has
        // half of its full 760. Once fully wound it stands still.
        float angVel;
    } rows[] = {
        {0.0f, true, false, 0.0f, 0.0f},  {0.05f, false, false, 0.05f, 380.0f},
        {0.5f, false, false, 0.5f, 760.0f}, {1.0f, true, false, 1.0f, 760.0f},
        {1.9f, false, false, 1.9f, 760.0f}, {2.02f, false, true, 2.0f, 0.0f},
        {3.0f, false, true, 2.0f, 0.0f},
    };
    // Each row is checked before its own spin is applied, so the row at 0 s still shows a resting
    // wheel and the row at 1 s the state just before the second spin.
    float time = 0.0f;
    for (const auto& row : rows)
    {
        while (time + kFrame / 2 < row.time)
        {
            Frame(wheel);
            time += kFrame;
        }
        SCOPED_TRACE("at " + std::to_string(row.time) + " s");
        EXPECT_EQ(wheel->pressed, row.pressed);
        // The tolerance is a little over one frame, 0.0167 s. At 2.02 s the wind time stays at the
        // 2 s limit and does not run on.
        EXPECT_NEAR(wheel->spinTime, row.spinTime, 0.02f);
        EXPECT_NEAR(wheel->angVel, row.angVel, 1.0f);
        if (row.spinAgain)
        {
            Hit(wheel, eHitSourceSPIN_ATTACK);
            EXPECT_TRUE(wheel->IsWinding());
        }
    }
    // Two spins give just one wind-up event, because the second one only prolongs a winding
    // already under way.
    EXPECT_EQ(Events(), (std::vector<uint32_t>{zHitButton::kEventSpinWheelWindUp,
                                               zHitButton::kEventSpinWheelActivated}))
        << "a wheel sends no HitButtonPressed";
    EXPECT_FALSE(wheel->IsWinding());
}

TEST_F(HitButtons, ASpinWheelLeftEarlyUnwindsAtTheSameRateAndSaysSo)
{
    zHitButton* wheel = Make({{"ButtonType", 1}, {"SpinWheel", {{"timeToFullyWind", 2}}}});
    ASSERT_NE(wheel, nullptr);
    Hero({0, 0, 3}, kPi);
    Hit(wheel, eHitSourceSPIN_ATTACK);
    // Taken after the hit but before any frame, so a difference at 0.5 s comes from the wheel's
    // own turning.
    const float yaw0 = std::atan2(wheel->ogModel.data->Mat.at.x, wheel->ogModel.data->Mat.at.z);
    const struct
    {
        float time;
        // Winding gains one second per second up to 1.1 and unwinding loses as much: at 1.2 s it
        // is 1.1 - 0.1 = 1.0, and at 2.0 s it is 1.1 - 0.9 = 0.2.
        float spinTime;
        bool unwinding;
    } rows[] = {
        {0.5f, 0.5f, false},
        // The spin-up ends at 1 s; the wheel still turns forward for 0.1 s.
        {1.1f, 1.1f, false},
        {1.2f, 1.0f, true},
        {2.0f, 0.2f, true}, // unwound at 2.2 s
        {2.5f, 0.0f, false},
    };
    float time = 0.0f;
    for (const auto& row : rows)
    {
        while (time + kFrame / 2 < row.time)
        {
            Frame(wheel);
            time += kFrame;
        }
        SCOPED_TRACE("at " + std::to_string(row.time) + " s");
        EXPECT_NEAR(wheel->spinTime, row.spinTime, 0.04f);
        EXPECT_EQ(wheel->isUnwinding, row.unwinding);
        // The wind time peaks near 1.1 s, short of the 2 s needed, so the wheel is not pressed at
        // any row.
        EXPECT_FALSE(wheel->pressed);
        // The comparison is exact on purpose; it picks the row whose literal is 0.5f and involves
        // no computed time.
        if (row.time == 0.5f)
        {
            const float yaw = std::atan2(wheel->ogModel.data->Mat.at.x, wheel->ogModel.data->Mat.at.z);
            EXPECT_NE(yaw, yaw0) << "the wheel turns";
        }
    }
    EXPECT_EQ(wheel->angVel, 0.0f);
    // Leaving early gives three events in order, the last one when the wind time has run out, and
    // no activation.
    EXPECT_EQ(Events(), (std::vector<uint32_t>{zHitButton::kEventSpinWheelWindUp, zHitButton::kEventSpinWheelUnwind,
                                               zHitButton::kEventSpinWheelUnwound}));
}

// A hero's blow lands a little ahead of him, and that place has to be near the meter's target. At
// z = 3.4 facing -z, 1.6 ahead is z = 1.8, which is 0.45 from the target at 1.35. Facing the other
// way it is z = 5.0, far off.
TEST_F(HitButtons, AHammerStrengthBlowCountsOnlyFromBeforeTheMeter)
{
    // The button at the origin facing +z: its target lies 1.35 ahead.
    const struct
    {
        xVec3 hero;
        float yaw;
        bool counts;
    } cases[] = {
        {{0, 0, 3.4f}, kPi, true},   // 1.6 ahead lies 0.45 from the target
        {{0, 0, 3.8f}, kPi, false},  // 0.85 from it
        {{0, 0, 2.35f}, kPi, true},  // one ahead lies on it
        {{0, 5, 3.4f}, kPi, true},   // heights do not count
        {{0, 0, 3.4f}, 0.0f, false}, // facing away
        {{1.3f, 0, 1.35f}, -kPi / 2, true},
    };
    // The identity matrix stands for a button at the origin facing +z, so the rule can be tried
    // without making any object.
    xMat4x3 button = g_I3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.hero.x) + ", " + std::to_string(c.hero.z) + " yaw " + std::to_string(c.yaw));
        xMat4x3 hero;
        // The angles fill only the rotation part, so the position is set separately afterwards.
        xMat3x3Euler(&hero, c.yaw, 0, 0);
        hero.pos = c.hero;
        EXPECT_EQ(zHitButton::HammerStrengthPlaceCounts(button, hero), c.counts);
    }
}

TEST_F(HitButtons, ThePlaceRuleGatesTheBlowThroughTheHitEvent)
{
    zHitButton* meter = Make({{"ButtonType", 4}, {"OnTumbelbuff", true}});
    ASSERT_NE(meter, nullptr);
    // The same place as the rule's second case, 0.85 from the target, now tested through a real
    // hit instead of the function alone.
    Hero({0, 0, 3.8f}, kPi);
    Hit(meter, eHitSourceHAMMER_TUMBELBUFF_ATTACK);
    EXPECT_FALSE(meter->pressed);
    EXPECT_TRUE(s_sent.empty()) << "a blow from the wrong place is ignored";
    Hero({0, 0, 3.4f}, kPi);
    Hit(meter, eHitSourceHAMMER_TUMBELBUFF_ATTACK);
    EXPECT_TRUE(meter->pressed);
    // A Tumbelbuff hammer gives strength 3. No frame has run since the blow, so the value is still
    // there to read.
    EXPECT_EQ(meter->lastHammerStrength, 3);
}

// Adds the animation set that a strength meter plays; the plain fixture's meters have none and
// show only the logic.
class AnimatedButtons : public HitButtons
{
protected:
    void SetUp() override
    {
        HitButtons::SetUp();
        // The pool for playing animations has to exist before a meter is made that will animate.
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        // Half-second animations: each state of the set plays one.
        assets.Register(kAnimBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
        json animations = json::array();
        for (const char* state :
             {"ButtonIdle", "ButtonStrengthOne", "ButtonStrengthTwo", "ButtonStrengthThree", "ButtonActivated"})
            animations.push_back(
                {{"Name", state}, {"Loop", 0}, {"BlobLayout", "One"}, {"Blobs", {kAnimBlob}}, {"Speed", 1.0}});
        assets.Record(kStrengthSet, "AnimationSet", {{"AnimSetType", 38}, {"Animations", animations}});
        ASSERT_NE(assets.Activate(kStrengthSet), nullptr) << assets.reports;
    }
    // Gives an empty string when the model has no animation or no state, so a comparison fails
    // with a readable message and does not pass a null pointer.
    static const char* Playing(const zHitButton* button)
    {
        const xAnimPlay* play = button->ogModel.data->Anim;
        return play && play->Single[0].State ? play->Single[0].State->Name : "";
    }
    // Both hammer forms are allowed, so a plain blow that does not press the meter is held back by
    // its strength and not by the record.
    zHitButton* Meter()
    {
        return Make({{"ButtonType", 4},
                     {"OnBasic", true},
                     {"OnTumbelbuff", true},
                     {"HammerStrength", {{"AnimationSetID", kStrengthSet}}}});
    }
};

// The one test that holds the table against its rows.
TEST_F(AnimatedButtons, TheStrengthTableHasTheMetersStatesAndTransitions)
{
    xAnimTable* table = zHitButton::FindAnimTable(kStrengthSet);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, "ButtonHammerStrength");
    EXPECT_STREQ(table->StateList->Name, "ButtonIdle") << "the first state";
    // The three strengths carry one end flag, the resting and the activated state the other; the
    // meter leaves a strength by itself but stays in the other two.
    const std::pair<const char*, uint32_t> states[] = {{"ButtonIdle", 0x10},
                                                       {"ButtonStrengthOne", 0x20},
                                                       {"ButtonStrengthTwo", 0x20},
                                                       {"ButtonStrengthThree", 0x20},
                                                       {"ButtonActivated", 0x10}};
    for (const auto& [name, end] : states)
    {
        const xAnimState* state = xAnimTableGetState(table, name);
        ASSERT_NE(state, nullptr) << name;
        EXPECT_EQ(state->Flags & AnimState_EndMask, end) << name;
        EXPECT_NE(state->Data, nullptr) << name << " plays the set's animation";
    }
    int transitions = 0, defaults = 0;
    for (const xAnimTransition* t = table->TransitionList; t; t = t->Next)
    {
        ++transitions;
        defaults += (t->Flags & AnimTran_Default) != 0;
    }
    // The totals catch an added or lost transition, which the check of the states above would not
    // notice.
    EXPECT_EQ(transitions, 7);
    EXPECT_EQ(defaults, 3);
    // A set unloaded takes its table with it.
    assets.Deactivate(kStrengthSet);
    // The table is looked up by the set's uid, so after the unloading the lookup has to give null
    // and not a table left behind.
    EXPECT_EQ(zHitButton::FindAnimTable(kStrengthSet), nullptr);
}

TEST_F(AnimatedButtons, APlainHammerShowsStrengthOneAndFailsATumbelbuffHammerActivatesTheMeter)
{
    zHitButton* meter = Meter();
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(meter->ogModel.data->Anim, nullptr) << "the meter animates";
    EXPECT_STREQ(Playing(meter), "ButtonIdle");
    Hero({0, 0, 3.4f}, kPi);
    Hit(meter, eHitSourceHAMMER_ATTACK);
    EXPECT_FALSE(meter->pressed);
    // A blow that is too weak is still reported, but with the fail event in place of the pressed
    // one, and the meter stays open for another try.
    EXPECT_EQ(Events(), std::vector<uint32_t>{Util::EventId("Carnival Hammer Fail Press")});
    // The hit only stores the strength; the next update starts the animation and resets the stored
    // value to 0.
    Frame(meter);
    EXPECT_STREQ(Playing(meter), "ButtonStrengthOne");
    EXPECT_EQ(meter->lastHammerStrength, 0) << "the strength is taken once";
    // 36 frames are 0.6 s, enough for the half-second animation to end and the next state to take
    // over.
    for (int frame = 0; frame < 36; ++frame)
        Frame(meter);
    EXPECT_STREQ(Playing(meter), "ButtonIdle") << "back after the half-second strength";

    // Emptied so that the list compared next holds only what the second blow causes.
    s_sent.clear();
    Hit(meter, eHitSourceHAMMER_TUMBELBUFF_ATTACK);
    EXPECT_TRUE(meter->pressed);
    EXPECT_EQ(Events(), std::vector<uint32_t>{zHitButton::kEventHitButtonPressed});
    EXPECT_EQ(s_sent[0].word, 1);
    Frame(meter);
    EXPECT_STREQ(Playing(meter), "ButtonStrengthThree");
    for (int frame = 0; frame < 36; ++frame)
        Frame(meter);
    // A pressed meter goes on from its strength to the activated state, where the failed one fell
    // back to idle.
    EXPECT_STREQ(Playing(meter), "ButtonActivated");
    zEntEvent(&hero, 0, meter, Util::EventId("Unpress Button"), nullptr, FE_NO);
    Frame(meter);
    EXPECT_STREQ(Playing(meter), "ButtonIdle") << "back once released";
}

// Collision and visibility are two separate settings: "Invisible" leaves the body on its layer,
// while "Disappear" takes away both and "Appear" restores both.
TEST_F(HitButtons, CollisionAndVisibilityPutTheBodyOnItsLayerAndShowTheModel)
{
    zHitButton* button = Make({{"ButtonType", 0}});
    ASSERT_NE(button, nullptr);
    // Both lambdas read the body and the model anew at each call, so they give the state after the
    // latest event.
    const auto layer = [&] { return button->placed.body->getCollisionFilterInfo(); };
    const auto shown = [&] { return button->ogModel.data->IsShown(); };
    const struct
    {
        const char* event;
        uint32_t id;
        uint32_t layer;
        bool shown;
    } rows[] = {
        {"Collision Off", Util::EventId("Collision Off"), eNoCollisionLayer, true},
        {"Collision On", Util::EventId("Collision On"), eKeyFrameObjLayer, true},
        {"Invisible", 0xAE72E9E5, eKeyFrameObjLayer, false},
        {"Visible", 0x27858BA2, eKeyFrameObjLayer, true},
        {"Disappear", 0xD6094F29, eNoCollisionLayer, false},
        {"Appear", 0x34716A29, eKeyFrameObjLayer, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.event);
        zEntEvent(&hero, 0, button, row.id, nullptr, FE_NO);
        EXPECT_EQ(layer(), row.layer);
        EXPECT_EQ(shown(), row.shown);
    }
    // Being hidden by the level geometry is a third condition on top of the other two: it takes
    // the body off its layer and hides the model without any event.
    button->SetBSPVisible(false);
    EXPECT_EQ(layer(), uint32_t(eNoCollisionLayer));
    EXPECT_FALSE(shown());
    button->SetCollision(true);
    EXPECT_EQ(layer(), uint32_t(eNoCollisionLayer)) << "hidden by the level geometry it stays out";
    // Showing the geometry again brings back both layer and model without a further event, so the
    // button has kept its own settings meanwhile.
    button->SetBSPVisible(true);
    EXPECT_EQ(layer(), uint32_t(eKeyFrameObjLayer));
    EXPECT_TRUE(shown());
}

TEST_F(HitButtons, APressedOrUnwindingSpinWheelIsNeverCulled)
{
    zHitButton* wheel = Make({{"ButtonType", 1}, {"SpinWheel", {{"timeToFullyWind", 2}}}});
    zHitButton* button = Make({{"ButtonType", 0}});
    ASSERT_TRUE(wheel && button);
    // No player anywhere: the distance test keeps neither.
    void* range = zSceneCullData(zHitButton::kUpdateCullDistance2);
    // An ordinary button is decided by the plain distance test, so the two callbacks must agree.
    EXPECT_EQ(zHitButton_UpdateCull_CB(button, range), xUpdateCull_DistanceSquaredCB(button, range));
    // The flags are set directly, which tries each reason for keeping the wheel alone and without
    // having to wind it.
    wheel->isUnwinding = true;
    EXPECT_EQ(zHitButton_UpdateCull_CB(wheel, range), 1u);
    wheel->isUnwinding = false;
    wheel->pressed = true;
    EXPECT_EQ(zHitButton_UpdateCull_CB(wheel, range), 1u);
    // The exception belongs to spin wheels, so a pressed button of another type is still left to
    // the distance test.
    button->pressed = true;
    EXPECT_EQ(zHitButton_UpdateCull_CB(button, range), xUpdateCull_DistanceSquaredCB(button, range));
}

} // namespace zHitButtonTest
