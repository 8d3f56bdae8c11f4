// The context-action pool: the choice per category, reach, the full pool, the
// activity offers' button and gestures, the display hand-over, and the
// gesture table's defaults and level overrides.
#include "Tests/Game/Players/InteractionFixture.h"

#include "Engine/Util/StringHash.h"
#include "Game/Players/zQvContextActionManager.h"
#include "Game/Players/zWiiGestureMap.h"
#include "Tests/fixtures/RecordBlob.h"

#include <numbers>

namespace PlayerTests {
namespace {

// The event counted on the display object in the last test.
constexpr uint32_t kSetContextAction = Util::EventId("Set Context Action");

// An input whose answers the test sets.
class GestureInput : public zPlayerInput
{
public:
    int IsAI() const override { return ai; }
    // Compares with the one action the test has set; the initial value matches none of those asked
    // for here, so no button counts as pressed.
    bool Pressed(uint32_t action, bool, bool) override { return action == pressed; }
    unsigned int GetShakeCount(Sext::ePad) override { return shakes; }
    // Succeeds from the asked magnitude upwards, so a test can probe a threshold by setting a
    // swing just below it and one that reaches it.
    bool GetSwing(Sext::ePad, Sext::ePadSwing, float magnitude) override { return swing >= magnitude; }

    int ai = 0;
    uint32_t pressed = 0xFFFFFFFF;
    unsigned int shakes = 0;
    float swing = 0.0f;
};

class zQvContextActionManagerTest : public InteractionWorld
{
protected:
    void SetUp() override
    {
        InteractionWorld::SetUp();
        hero = MakeHero();
        // The hero's own input is kept aside so that TearDown can put it back.
        ownInput = hero->playerInput;
        hero->playerInput = &input;
        pool = &hero->actionManager.contextManager;
        // Opens a collection, so a test can make offers right away. A test that runs several cases
        // opens a new one for each.
        pool->CollectionBegin();
    }
    void TearDown() override
    {
        // `input` belongs to this fixture, so the hero gets its own input back before the base
        // tears down the world.
        hero->playerInput = ownInput;
        InteractionWorld::TearDown();
    }
    // A presence offer of `id` reaching as `volume` from `pos`.
    zQvContextAction* Offer(uint8_t id, uint8_t volume = CONTEXT_VOLUME_POINT, xVec3 pos = {}, float radius = 0.0f)
    {
        zQvContextAction* entry = pool->GetFreePresence(hero);
        // A full pool yields null, which is passed on for the test to check.
        if (entry)
        {
            entry->uniqueActionId = id;
            entry->volumeType = volume;
            entry->volume.pos = pos;
            // For a sphere the first shape value is the radius; a point offer leaves it at 0.
            entry->volume.shape[0] = radius;
        }
        return entry;
    }

    zTestHero* hero = nullptr;
    zPlayerInput* ownInput = nullptr;
    GestureInput input;
    zQvContextActionManager* pool = nullptr;
};

TEST_F(zQvContextActionManagerTest, TheHighestIdWinsWhateverTheOrderAndTheFirstAmongEquals)
{
    // With 9, 24, 24 the winner is index 1 and not 2: a later offer has to be higher, not just
    // equal, to take over.
    const struct
    {
        const char* what;
        std::vector<uint8_t> ids;
        int chosen; // index of the winning offer
    } cases[] = {
        {"9 then 24", {9, 24}, 1},
        {"24 then 9", {24, 9}, 0},
        {"two of 9", {9, 9}, 0},
        {"9, 24, 24", {9, 24, 24}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts the pool afresh, so the indexes of this case count from 0 again.
        pool->CollectionBegin();
        for (uint8_t id : c.ids)
            ASSERT_NE(Offer(id), nullptr);
        pool->CollectionEnd(hero);
        EXPECT_EQ(pool->highestIdxPerType[CONTEXT_ACTION_PRESENCE], c.chosen);
        // A category without offers is marked by -1, so an index must be checked before it is
        // used.
        EXPECT_EQ(pool->highestIdxPerType[CONTEXT_ACTION_NAVIGATION], -1);
        EXPECT_EQ(pool->highestIdxPerType[CONTEXT_ACTION_ACTIVITY], -1);
    }
}

TEST_F(zQvContextActionManagerTest, ASphereOfferCountsWithinItsRadiusAPointOfferAtAnyDistance)
{
    // The hero stands at x = 1, so the sphere at 4 is exactly 3 away and still counts, while the
    // one at 4.01 is 3.01 away and drops out. The point offer is kept at 999 units.
    hero->Place({1.0f, 0.0f, 0.0f}, {0, 0, 1});
    const struct
    {
        const char* what;
        uint8_t volume;
        xVec3 pos;
        float radius;
        bool kept;
    } cases[] = {
        {"sphere exactly at its radius", CONTEXT_VOLUME_SPHERE, {4.0f, 0.0f, 0.0f}, 3.0f, true},
        {"sphere just beyond", CONTEXT_VOLUME_SPHERE, {4.01f, 0.0f, 0.0f}, 3.0f, false},
        {"point far away", CONTEXT_VOLUME_POINT, {1000.0f, 0.0f, 0.0f}, 0.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pool->CollectionBegin();
        Offer(12, c.volume, c.pos, c.radius);
        pool->CollectionEnd(hero);
        // There is a single offer, so it is either the choice at index 0 or nothing is chosen.
        EXPECT_EQ(pool->highestIdxPerType[CONTEXT_ACTION_PRESENCE], c.kept ? 0 : -1);
    }
}

TEST_F(zQvContextActionManagerTest, ASeventeenthOfferInAFrameGetsNoEntry)
{
    // Fills the pool with the ids 1 to 16, so the highest one that got an entry is known.
    for (int i = 0; i < zQvContextActionManager::kPoolSize; ++i)
        ASSERT_NE(Offer(static_cast<uint8_t>(i + 1)), nullptr) << i;
    EXPECT_EQ(Offer(39), nullptr);
    // The refused offer must not raise the total, or later loops over the pool would run past its
    // end.
    EXPECT_EQ(pool->actionPoolTotal, zQvContextActionManager::kPoolSize);
    pool->CollectionEnd(hero);
    EXPECT_EQ(pool->ChosenEntry(CONTEXT_ACTION_PRESENCE)->uniqueActionId, 16) << "the dropped 39 cannot win";
    // A new collection hands out cleaned entries.
    pool->CollectionBegin();
    // This entry held id 1 a moment ago. It must come back blank, or an offer that sets only some
    // fields would inherit the rest from the last collection.
    zQvContextAction* entry = pool->GetNextActionContext();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->uniqueActionId, 0);
    EXPECT_EQ(entry->actionType, CONTEXT_ACTION_NONE);
    EXPECT_EQ(entry->qvInteraction, nullptr);
}

TEST_F(zQvContextActionManagerTest, AnActivityOfferIsTakenOnlyWithTheButtonOrTheMappedGesture)
{
    zWiiGestureMapSetDefaults();
    // No button is pressed and no shakes are counted, so the offer is refused with null although
    // the pool has room.
    EXPECT_EQ(pool->GetFreeActivity(hero, Sext::eContextActionID_Dig), nullptr);
    input.pressed = zPlayerInputNS::GAMEACTION_ACTIVITY;
    zQvContextAction* entry = pool->GetFreeActivity(hero, Sext::eContextActionID_Dig);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->actionType, CONTEXT_ACTION_ACTIVITY);
    EXPECT_EQ(entry->uniqueActionId, Sext::eContextActionID_Dig);
    // The button is released first, so the shakes alone have to get the offer through.
    input.pressed = 0xFFFFFFFF;
    input.shakes = 4;
    EXPECT_NE(pool->GetFreeActivity(hero, Sext::eContextActionID_Dig), nullptr) << "the dig's shakes";
}

TEST_F(zQvContextActionManagerTest, TheDefaultGesturesCountShakesAndSwings)
{
    zWiiGestureMapSetDefaults();
    // The pairs straddle each threshold: 3 shakes fail and 4 dig, 5 fail and 6 work the trap, a
    // swing of 1.1 fails and 1.2 cuts the rope. Jump has no default gesture to meet, so even 99
    // shakes and a swing of 9 do nothing.
    const struct
    {
        Sext::eContextActionID id;
        unsigned int shakes;
        float swing;
        bool made;
    } cases[] = {
        {Sext::eContextActionID_Dig, 3, 0.0f, false},       {Sext::eContextActionID_Dig, 4, 0.0f, true},
        {Sext::eContextActionID_FightTrap, 5, 0.0f, false}, {Sext::eContextActionID_FightTrap, 6, 0.0f, true},
        {Sext::eContextActionID_RopeCut, 0, 1.1f, false},   {Sext::eContextActionID_RopeCut, 0, 1.2f, true},
        {Sext::eContextActionID_Jump, 99, 9.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.id) << " with " << c.shakes << " shakes, swing " << c.swing);
        input.shakes = c.shakes;
        input.swing = c.swing;
        EXPECT_EQ(GestureData::EvaluateWiiGestureMap(hero, c.id), c.made);
    }
}

TEST_F(zQvContextActionManagerTest, OverridesScaleSwingsTurnDegreesToRadiansAndSkipWhatDoesNotFit)
{
    // Overrides replace single entries, so the table has to hold the defaults first; the checks on
    // skipped overrides compare against them.
    zWiiGestureMapSetDefaults();
    // A copy of the entry just below index 40, to show that the override for id 40 did not land
    // there instead.
    const GestureData before39 = WiiGestureMap[39];
    Fixtures::RecordBlob blob(
        "InputMapping",
        {{"ActionsArray",
          {{{"contextActionID", 2},
            {"gesture", {{"inputType", "ePadInput_Swing"}, {"Swing", {{"SwingPad", 0}, {"SwingDir", 5}, {"SwingMag", 5.0}}}}}},
           {{"contextActionID", 3},
            {"gesture", {{"inputType", "ePadInput_Swing"}, {"Swing", {{"SwingPad", 0}, {"SwingDir", 1}, {"SwingMag", 1.7}}}}}},
           {{"contextActionID", 4},
            {"gesture", {{"inputType", "ePadInput_Swing"}, {"Swing", {{"SwingPad", 1}, {"SwingDir", 1}, {"SwingMag", 1.05}}}}}},
           {{"contextActionID", 5},
            {"gesture", {{"inputType", "ePadInput_Tilt"}, {"Tilt", {{"TiltPad", 1}, {"TiltDir", 3}, {"TiltAngle", 30}}}}}},
           {{"contextActionID", 6},
            {"gesture", {{"inputType", "ePadInput_Button"}, {"Button", {{"ButtonID", 4}, {"ButtonType", 0}}}}}},
           {{"contextActionID", 7},
            {"gesture", {{"inputType", "ePadInput_Button"}, {"Button", {{"ButtonID", 16}, {"ButtonType", 0}}}}}},
           {{"contextActionID", 40},
            {"gesture", {{"inputType", "ePadInput_ShakeCount"}, {"ShakeCount", {{"ShakeCountNum", 1}}}}}},
           {{"contextActionID", 0},
            {"gesture", {{"inputType", "ePadInput_ShakeCount"}, {"ShakeCount", {{"ShakeCountNum", 1}}}}}},
           {{"contextActionID", 21},
            {"gesture", {{"inputType", "ePadInput_ShakeSpeed"},
                         {"ShakeSpeed", {{"ShakePad", 0}, {"ShakeDir", 4}, {"ShakeSpeedNum", 2.5}}}}}}}}});
    ASSERT_TRUE(blob.Fix("InputMapping"));
    // Empties the report text, so the messages looked for below can only come from applying these
    // overrides.
    assets.reports.clear();
    zWiiGestureMapApply(blob.As<Sext::InputMappingAsset>());

    // 5.0 / 3.4 is about 1.47, which is cut to 1. The remote and the extension have different
    // divisors, 3.4 and 2.1, so the same magnitude scales differently on the two pads.
    EXPECT_FLOAT_EQ(WiiGestureMap[2].GetSwing().swingMag, 1.0f) << "5.0 on the remote, at most 1";
    EXPECT_EQ(WiiGestureMap[2].GetSwing().swing, Sext::ePadSwing::ePadSwing_Any);
    EXPECT_FLOAT_EQ(WiiGestureMap[3].GetSwing().swingMag, 0.5f) << "1.7 / 3.4";
    EXPECT_FLOAT_EQ(WiiGestureMap[4].GetSwing().swingMag, 0.5f) << "1.05 / 2.1 on the extension";
    // 30 degrees times pi / 180 is 0.5236.
    EXPECT_NEAR(WiiGestureMap[5].GetTilt().tiltAngle, 0.5236f, 1e-4f);
    EXPECT_EQ(WiiGestureMap[5].GetTilt().tilt, Sext::ePadTilt::ePadTilt_Left);
    EXPECT_EQ(WiiGestureMap[6].GetButton().button, Sext::ePadButton_A);
    EXPECT_EQ(WiiGestureMap[7].inputType, Sext::ePadInput::ePadInput_Swing) << "button 16 skipped: the default stays";
    EXPECT_EQ(WiiGestureMap[39].inputType, before39.inputType) << "id 40 writes nowhere";
    EXPECT_EQ(WiiGestureMap[21].inputType, Sext::ePadInput::ePadInput_ShakeSpeed) << "the override replaces the default";
    EXPECT_FLOAT_EQ(WiiGestureMap[21].GetShakeSpeed().shakeSpeed, 2.5f);
    // The entry now holds a shake speed, so asking it for a shake count must give an empty one and
    // not reinterpret the stored values.
    EXPECT_EQ(WiiGestureMap[21].GetShakeCount().shakeCount, 0u) << "another kind reads as none";
    // A skipped override leaves a message naming the id or button at fault, so a level's bad data
    // can be found.
    EXPECT_NE(assets.reports.find("context action 40"), std::string::npos) << assets.reports;
    EXPECT_NE(assets.reports.find("button 16"), std::string::npos) << assets.reports;

    // A button gesture asks its pad button's input action.
    input.pressed = zPlayerInputNS::MISCACTION_A;
    EXPECT_TRUE(GestureData::EvaluateWiiGestureMap(hero, Sext::eContextActionID_OdrowBlowBalloon));
    input.pressed = zPlayerInputNS::MISCACTION_B;
    EXPECT_FALSE(GestureData::EvaluateWiiGestureMap(hero, Sext::eContextActionID_OdrowBlowBalloon));
    // The gesture table is global, so the defaults are put back for the tests that follow.
    zWiiGestureMapSetDefaults();
}

TEST_F(zQvContextActionManagerTest, AHumanPlayersDisplayHearsEachChangeOnceAndAnAIPlayersNever)
{
    xBase* hud = Object(zQvContextActionManager::kHudSettingsType, 0x218000001);
    // The display object goes into the scene's list for its type before the first frame, so the
    // hand-over has a receiver.
    scene.baseInfo[hud->typeID].PushBack(hud);
    filed.push_back(hud);

    // Plays one frame's hand-over: clear the triggered mark, show the handled action if there is
    // one, then close the check. Passing None stands for a frame in which nothing was handled.
    const auto frame = [&](Sext::eContextActionID handled) {
        pool->contextActionTriggered = false;
        if (handled != Sext::eContextActionID_None)
            pool->DisplayContextActionText(handled, hero);
        pool->EndContextCheck(hero);
    };
    frame(Sext::eContextActionID_LedgeGrab);
    frame(Sext::eContextActionID_LedgeGrab);
    EXPECT_EQ(EventsTo(hud), std::vector<uint32_t>{kSetContextAction}) << "once per change";
    EXPECT_EQ(pool->lastHudAction, Sext::eContextActionID_LedgeGrab);
    frame(Sext::eContextActionID_None);
    // The change back to None is a change too, so it is sent once; without it the display would
    // keep the old action.
    EXPECT_EQ(EventsTo(hud).size(), 2u) << "none when nothing was handled";
    EXPECT_EQ(pool->lastHudAction, Sext::eContextActionID_None);

    // From here on the same hero counts as AI-driven. Both a new action and the return to None
    // must leave the event count and lastHudAction as they were.
    input.ai = 1;
    frame(Sext::eContextActionID_Slide);
    frame(Sext::eContextActionID_None);
    EXPECT_EQ(EventsTo(hud).size(), 2u) << "an AI-driven player sends nothing";
    EXPECT_EQ(pool->lastHudAction, Sext::eContextActionID_None);

    // A scene reset empties the pool without needing a new collection.
    pool->SceneReset();
    EXPECT_EQ(pool->actionPoolTotal, 0);
}

} // namespace
} // namespace PlayerTests
