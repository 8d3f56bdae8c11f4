// Hammers in a physics world the tools' records fill, with a player double (a
// box body owned by a player object) and its damage recorded: the cycle of
// states as a (time -> state) table, the crushing hit with its knock-back on a
// player under the head and nothing on a crate, the impact's rumble within
// 20 units of the hero, "HazardOff" during a strike, the machine without an
// animation table, and the "Hammer" table against its rows.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xST.h"
#include "Core/x/xStrHash.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Game/WorldObjects/zHammer.h"
#include "Game/WorldObjects/zPlacedObject.h"
#include "Game/WorldObjects/zTiki.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zHammerTest {

using nlohmann::json;
using WorldObjectsFixture::kBoxModel;

// Each record lives under its own uid, and Make writes every hammer under kHammerUid, so a test
// that wants a second hammer has to deactivate the first.
constexpr uint64_t kHammerUid = 0x7700, kAnimBlob = 0x7701, kHammerSet = 0x7702, kEmitter = 0x7703,
                   kEmitterName = 0x7704, kCrate = 0x7705;
// One frame of a sixtieth of a second; the tests give their expected times tolerances of one or
// two of these frames, because a state can change only on a frame.
constexpr float kFrame = 1.0f / 60;

// Stands in for the game's player damage and keeps a copy of each blow, so a test can check the
// blows after the frames that dealt them. The player pointer is stored only for comparing.
class RecordedDamage : public zPlayerCombatStandIn
{
public:
    bool Damage(xBase* player, const zCombatDamageInfo& info) override
    {
        // Returning true tells the hammer that the blow was taken, whatever it contained.
        hits.push_back({player, info});
        return true;
    }
    struct Hit
    {
        xBase* player;
        zCombatDamageInfo info;
    };
    std::vector<Hit> hits;
};

// Notes the pad port and the emitter of each started rumble and drops the first argument, which no
// test looks at.
class RecordedRumbles : public zRumbleEmittersStandIn
{
public:
    void Add(unsigned, int port, xBase* emitter) override { started.push_back({port, emitter}); }
    std::vector<std::pair<int, xBase*>> started;
};

// Answers for a single player at index 0, the only index for which the return value is true.
class OnePlayer : public zPlayerQueriesNone
{
public:
    bool ModelPosition(int index, xVec3& position) const override
    {
        // The position is written whatever the index, so the return value alone tells a caller
        // whether the player exists.
        position = at;
        return index == 0;
    }
    // The default place is 100 units out, far beyond the rumble's 20, so a test feels no impact
    // unless it moves the player closer.
    xVec3 at{100, 0, 0};
};

class Hammers : public WorldObjectsFixture::BoxWorld
{
protected:
    // The world comes first, then the object types and the box model, and last the animation set,
    // since hammers made later refer to the model and the set by uid.
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        ASSERT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
        // The globals now point at members of this fixture, which lives for one test only, so
        // TearDown has to clear them again.
        g_playerCombat.Install(&damage);
        g_rumbleEmitters.Install(&rumbles);
        zSetPlayerQueries(&players);
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        // Each state plays a half-second animation.
        assets.Register(kAnimBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
        json animations = json::array();
        // All four states share one blob, so they have the same length and the impact's half
        // second can be read off the state times.
        for (const char* state : {"HammerUp", "HammerStriking", "HammerImpact", "HammerRecoil"})
            animations.push_back(
                {{"Name", state}, {"Loop", 0}, {"BlobLayout", "One"}, {"Blobs", {kAnimBlob}}, {"Speed", 1.0}});
        assets.Record(kHammerSet, "AnimationSet", {{"AnimSetType", 35}, {"Animations", animations}});
        ASSERT_NE(assets.Activate(kHammerSet), nullptr) << assets.reports;
    }
    // Undoes SetUp in roughly reverse order: the player double's model and body go while the
    // physics world still exists, and BoxWorld closes last.
    void TearDown() override
    {
        player.ogModel.Destroy();
        playerBody.StopPhysics();
        zSetPlayerQueries(nullptr);
        g_rumbleEmitters.Install(nullptr);
        g_playerCombat.Install(nullptr);
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }

    // Records, activates and sets up a hammer that starts on, waits 2 s and strikes over 3 units.
    // A test passes just the fields it wants to differ.
    zHammer* Make(json more = json::object())
    {
        json record = {{"base", {{"id", kHammerUid}, {"baseFlags", 0}}},
                       {"AnimationSetID", kHammerSet},
                       {"rpmAsset", {{"modelInstance", {{"modelPrototypeID", kBoxModel}}}}},
                       {"strikeDistance", 3},
                       {"startOn", true},
                       {"waitTime", 2}};
        // A merge patch goes into nested objects and replaces only the keys given:
        // {"AnimationSetID": 0x1234} changes the set and leaves strikeDistance at 3.
        record.merge_patch(more);
        assets.Record(kHammerUid, "Hammer", record);
        auto* hammer = assets.Activate<zHammer>(kHammerUid);
        // ASSERT cannot be used in a function that returns a value, so a failure is noted here and
        // the caller asserts on the null result.
        EXPECT_NE(hammer, nullptr) << assets.reports;
        if (hammer)
            hammer->Setup();
        return hammer;
    }
    // The player double: a box body at `pos` owned by a player object.
    void Player(const xVec3& pos)
    {
        // Type 85 is what makes this object count as a player; it is set before the model and body
        // are made.
        player.baseType = 85;
        World::ModelInstanceAsset model{};
        model.modelPrototypeID.Set(kBoxModel);
        // The temporary only places the model. The body belongs to playerBody, which TearDown
        // stops.
        zPlacedObject().Place(&player, model, pos, 0, 0, 0, World::ModelInstanceArticle::eDontCastShadow);
        playerBody.StartPhysics(&player, model, ePlayerLayer);
    }
    // The hammer moves first and physics steps after it, so the body can take up the height this
    // update has just set.
    static void Frame(zHammer* hammer)
    {
        hammer->Update(kFrame);
        xHavok_UpdateSimWorld(kFrame);
    }
    // Frames until `seconds` have passed; the time each state was entered.
    struct Entered
    {
        int state;
        float time;
    };
    // Times count from the start of this call, not from the hammer's setup. A state entered and
    // left inside one frame would not be listed, since the state is read once per frame.
    std::vector<Entered> Run(zHammer* hammer, float seconds)
    {
        std::vector<Entered> entered;
        int last = hammer->StateNumber();
        // The half frame of slack absorbs float rounding: for seconds = kFrame, frame 1 passes (1
        // < 1.5) and frame 2 does not, so exactly one frame runs.
        for (int frame = 1; frame * kFrame < seconds + kFrame / 2; ++frame)
        {
            Frame(hammer);
            if (hammer->StateNumber() != last)
                entered.push_back({last = hammer->StateNumber(), frame * kFrame});
        }
        return entered;
    }

    RecordedDamage damage;
    RecordedRumbles rumbles;
    OnePlayer players;
    World::xOGEntity player{nullptr};
    zPlacedObject playerBody;
};

TEST_F(Hammers, ItWaitsRaisedFallsInATenthRecoilsAndWaitsAgain)
{
    zHammer* hammer = Make();
    ASSERT_NE(hammer, nullptr);
    EXPECT_EQ(hammer->StateNumber(), 1);
    EXPECT_FLOAT_EQ(hammer->ogModel.data->Mat.pos.y, 3.0f) << "raised by its strike distance";
    // The fourth change comes at about 2.6 + 1.364 = 3.96 s and the next strike would follow 2 s
    // later at 5.96 s, so 5.9 s ends just before a fifth entry.
    const std::vector<Entered> entered = Run(hammer, 5.9f);
    ASSERT_EQ(entered.size(), 4u) << "then waits again";
    // The later rows allow two frames, because each state begins on a whole frame and the rounding
    // of earlier states adds up.
    const struct
    {
        int state;
        float time; // entered at, seconds
        float within;
    } rows[] = {
        {2, 2.0f, kFrame * 1.01f},  // strikes after its wait
        {3, 2.1f, kFrame * 1.01f},  // 3 units at 30 a second
        {4, 2.6f, kFrame * 2.01f},  // the impact's half-second animation, then recoil
        {1, 2.6f + 3.0f / 2.2f, kFrame * 2.01f},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(entered[i].state, rows[i].state);
        EXPECT_NEAR(entered[i].time, rows[i].time, rows[i].within);
    }
    // Subtracting two entry times removes the rounding of the earlier states, so one frame of
    // tolerance is enough for 3 / 2.2 = 1.364 s.
    const float rise = entered[3].time - entered[2].time;
    EXPECT_NEAR(rise, 1.364f, kFrame * 1.01f) << "rises back at 2.2 units a second";
    EXPECT_FLOAT_EQ(hammer->curRelY, 3.0f);
    EXPECT_NEAR(hammer->ogModel.data->Mat.pos.y, 3.0f, 1e-5f) << "exactly its strike distance again";
    // The tolerance covers a body one frame behind the model: at 2.2 units a second a frame's rise
    // is about 0.037.
    EXPECT_NEAR(hammer->placed.body->getPosition().y(), 3.0f, 0.06f) << "the body follows";
}

TEST_F(Hammers, APlayerUnderTheFallingHeadIsCrushedAndPushedAwayAndACrateIsNot)
{
    // The player stands one unit from the axis, at (0.6, 0.8) in x and z, so the knock-back can be
    // read as a direction times a strength; the crate stands opposite at the same distance.
    Player({0.6f, 0, 0.8f});
    SimpleBox(kCrate, {{"Pos", {{"x", -0.6}, {"y", 0}, {"z", -0.8}}}});
    zHammer* hammer = Make();
    ASSERT_NE(hammer, nullptr);
    // The history of recent hits is kept outside the fixture, so entries from earlier tests are
    // cleared before this one reads it.
    zCombatClearRecentHits();
    Run(hammer, 2.0f);
    EXPECT_TRUE(damage.hits.empty()) << "nothing while it waits raised";
    // State 4 is the recoil, so the loop covers what is left of the wait, the fall and the whole
    // impact.
    while (hammer->StateNumber() != 4) // the fall and the impact
        Frame(hammer);
    // Without this check the loop below would pass on an empty list. Several blows are allowed,
    // and each has to be the same.
    ASSERT_FALSE(damage.hits.empty());
    for (const auto& hit : damage.hits)
    {
        EXPECT_EQ(hit.player, &player);
        EXPECT_EQ(hit.info.from, hammer);
        EXPECT_FLOAT_EQ(hit.info.damage, 1.0f);
        EXPECT_EQ(hit.info.source, Sext::eHitSource::eHitSourceHAMMER_CRUSHING_ATTACK);
        EXPECT_EQ(hit.info.target, zHT_ENV);
        // The horizontal push is 1.5 along the direction from the hammer to the player: 1.5 * 0.6
        // = 0.9 and 1.5 * 0.8 = 1.2, with 0.3 upward.
        EXPECT_NEAR(hit.info.knockback.x, 0.9f, 1e-4f);
        EXPECT_NEAR(hit.info.knockback.y, 0.3f, 1e-4f);
        EXPECT_NEAR(hit.info.knockback.z, 1.2f, 1e-4f);
    }
    zCombatHitRecord recent[kCombatHitHistory];
    const int count = zCombatRecentHits(recent);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(recent[i].targetID, kCrate) << "a crate takes nothing";
    // The rise takes about 1.36 s, so the one second run next stays inside the recoil.
    const size_t hits = damage.hits.size();
    Run(hammer, 1.0f); // the recoil
    EXPECT_EQ(damage.hits.size(), hits) << "nothing while it rises";
}

TEST_F(Hammers, TheHeroFeelsTheImpactWithinTwentyUnits)
{
    // Any object with an id can play the emitter here, since only its uid is compared; a tiki is
    // an easy one to make.
    assets.Record(kEmitter, "Tiki", {{"base", {{"id", kEmitter}, {"baseFlags", 1}}}});
    ASSERT_NE(assets.Activate<zTiki>(kEmitter), nullptr);
    assets.Record(kEmitterName, "UIDReference",
                  {{"nameHash", xStrHash(zHammer::kRumbleName)}, {"target", kEmitter}});
    ASSERT_NE(assets.Activate(kEmitterName), nullptr) << assets.reports;
    // Names are found only in the game's packs.
    World::EntityHandleBase* names[] = {assets.Handle(kEmitterName)};
    // The pack makes the one name findable and has to stay registered until both cases have run;
    // XST_unlock releases it at the end.
    st_STRAN_SCENE* pack = xSTRegisterHandles(0x4E414D45, names, 1);
    ASSERT_NE(pack, nullptr);
    // Checked before the cases, so that the zero rumbles expected at 21 units cannot come from a
    // name that was not found.
    ASSERT_NE(zSceneFindObject(zHammer::kRumbleName), nullptr);
    const struct
    {
        float distance;
        size_t rumbles;
    } cases[] = {{19.0f, 1}, {21.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        // Both cases share the fixture's recorder, so the first case's rumble must not be counted
        // in the second.
        rumbles.started.clear();
        players.at = {0, 0, c.distance};
        zHammer* hammer = Make();
        ASSERT_NE(hammer, nullptr);
        // The impact begins at about 2.1 s, so 2.2 s includes it and ends before the recoil at 2.6
        // s.
        Run(hammer, 2.2f);
        ASSERT_EQ(rumbles.started.size(), c.rumbles);
        if (c.rumbles)
        {
            EXPECT_EQ(rumbles.started[0].first, 0) << "the pad at game port 0";
            EXPECT_EQ(rumbles.started[0].second->id, kEmitter);
        }
        // The next case records and activates a hammer under the same uid, so this one has to go
        // first.
        assets.Deactivate(kHammerUid);
    }
    XST_unlock(pack);
}

TEST_F(Hammers, HazardOffDuringAStrikeLetsItFinishAndHoldsItRaised)
{
    zHammer* hammer = Make();
    ASSERT_NE(hammer, nullptr);
    // The strike runs from about 2.0 s to 2.1 s, so 2.05 s lands in the middle of it.
    Run(hammer, 2.05f);
    ASSERT_EQ(hammer->StateNumber(), 2);
    zEntEvent(&player, 0, hammer, zHammer::kEventHazardOff, nullptr, FE_NO);
    // A hammer still on would be raised about 1.9 s into this run and strike again at about 3.9 s,
    // so six seconds with only three changes show that it is held.
    const std::vector<Entered> entered = Run(hammer, 6.0f);
    ASSERT_EQ(entered.size(), 3u);
    EXPECT_EQ(entered[0].state, 3);
    EXPECT_EQ(entered[1].state, 4);
    EXPECT_EQ(entered[2].state, 1);
    EXPECT_FLOAT_EQ(hammer->curRelY, 3.0f) << "held raised";
    zEntEvent(&player, 0, hammer, zHammer::kEventHazardOn, nullptr, FE_NO);
    // A single frame is enough, because the wait is already over when the hazard comes back on.
    Run(hammer, kFrame);
    EXPECT_EQ(hammer->StateNumber(), 2) << "on again, its wait long over, it strikes";
}

TEST_F(Hammers, WithoutItsAnimationTableItStaysOnItsImpact)
{
    // No set is recorded under this uid, so the hammer gets no animation whose end could lead it
    // from impact to recoil.
    zHammer* hammer = Make({{"AnimationSetID", 0x1234}});
    ASSERT_NE(hammer, nullptr);
    EXPECT_EQ(hammer->ogModel.data->Anim, nullptr);
    // The impact begins at about 2.1 s, leaving nearly three seconds in which a half-second
    // animation would have ended many times over.
    Run(hammer, 5.0f);
    EXPECT_EQ(hammer->StateNumber(), 3);
    EXPECT_FLOAT_EQ(hammer->curRelY, 0.0f);
}

// The one test that holds the table against its rows.
TEST_F(Hammers, TheHammerTableHasItsStatesAndBlendedTransitions)
{
    xAnimTable* table = zHammer::FindAnimTable(kHammerSet);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, "Hammer");
    EXPECT_STREQ(table->StateList->Name, "HammerUp");
    // Each flag value is the part of the state's flags under AnimState_EndMask; the impact is the
    // one state whose value differs.
    const std::pair<const char*, uint32_t> states[] = {
        {"HammerUp", 0x10}, {"HammerStriking", 0x10}, {"HammerImpact", 0x20}, {"HammerRecoil", 0x10}};
    for (const auto& [name, end] : states)
    {
        const xAnimState* state = xAnimTableGetState(table, name);
        ASSERT_NE(state, nullptr) << name;
        EXPECT_EQ(state->Flags & AnimState_EndMask, end) << name;
    }
    int transitions = 0;
    for (const xAnimTransition* t = table->TransitionList; t; t = t->Next)
    {
        ++transitions;
        // The table stores the reciprocal of the blend time, so 0.15 s appears as about 6.667.
        EXPECT_NEAR(t->BlendRecip, 1.0f / 0.15f, 1e-3f);
        // Ties the two together in both directions: a default transition must have a callback, and
        // a transition with a callback must be a default one.
        EXPECT_EQ((t->Flags & AnimTran_Default) != 0, t->Callback != nullptr) << "only impact to recoil";
    }
    EXPECT_EQ(transitions, 4);
}

} // namespace zHammerTest
