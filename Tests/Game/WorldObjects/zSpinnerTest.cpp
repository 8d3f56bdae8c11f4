// Spinners in a physics world the tools' records fill, with half-second
// animations for each state, the first player placed by the test and a player
// double whose damage is recorded: the idle, spin and recover cycle as
// (time -> state) tables for its wait time and cycle count, "HazardOff"
// during a spin, the hit and knock-back only while it spins or recovers, the
// freeze beyond 100 units of the first player, and the "Spinner" table
// against its rows.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerCombat.h"
#include "Game/WorldObjects/zPlacedObject.h"
#include "Game/WorldObjects/zSpinner.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zSpinnerTest {

using nlohmann::json;
using WorldObjectsFixture::kBoxModel;

// Every test uses these same three ids: one spinner at a time, one animation blob, and one
// animation set, which the spinner's record names.
constexpr uint64_t kSpinnerUid = 0x7800, kAnimBlob = 0x7801, kSpinnerSet = 0x7802;
constexpr float kFrame = 1.0f / 60;

// Stands in for the players' combat code. It accepts the damage and keeps a copy of each hit in
// order, so a test can count the hits and read their fields; the entity that was hit is not kept.
class RecordedDamage : public zPlayerCombatStandIn
{
public:
    bool Damage(xBase*, const zCombatDamageInfo& info) override
    {
        hits.push_back(info);
        return true;
    }
    std::vector<zCombatDamageInfo> hits;
};

class OnePlayer : public zPlayerQueriesNone
{
public:
    // The position is written for any index, but only index 0 is reported as present, so code that
    // walks the players finds exactly one.
    bool ModelPosition(int index, xVec3& position) const override
    {
        position = at;
        return index == 0;
    }
    // Starts 5 units from the origin, well inside the 100 units beyond which a spinner freezes.
    // Tests that need distance change it between frames.
    xVec3 at{5, 0, 0};
};

// Holds the doubles, the shared animation set and the time stepping. A test calls Make for a
// spinner with its wait time and cycle count, then Run to step it and collect its changes of
// state.
class Spinners : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        ASSERT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
        g_playerCombat.Install(&damage);
        zSetPlayerQueries(&players);
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        // One blob serves all three states, so a spin cycle and a recovery each last the same half
        // second. The expected times in the tests are built on that length.
        assets.Register(kAnimBlob, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(5)));
        json animations = json::array();
        for (const char* state : {"Spinner_Idle", "Spinner_Spinning", "Spinner_Recover"})
            animations.push_back(
                {{"Name", state}, {"Loop", 0}, {"BlobLayout", "One"}, {"Blobs", {kAnimBlob}}, {"Speed", 1.0}});
        // The set must be active before a test looks up its table by this id or makes a spinner
        // whose record names it.
        assets.Record(kSpinnerSet, "AnimationSet", {{"AnimSetType", 36}, {"Animations", animations}});
        ASSERT_NE(assets.Activate(kSpinnerSet), nullptr) << assets.reports;
    }
    // The two services hold the addresses of this fixture's members, so they are cleared before
    // the fixture goes. The base class, which was set up first, is torn down last.
    void TearDown() override
    {
        victim.ogModel.Destroy();
        zSetPlayerQueries(nullptr);
        g_playerCombat.Install(nullptr);
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }

    // Replaces the spinner of an earlier call, so a pointer from that call must not be used again.
    // On failure it records the error and returns null, which is why callers assert on the result
    // before they step it.
    zSpinner* Make(float waitTime, int cycles)
    {
        // Each spinner has the same id, so the live one is deactivated before its record is
        // overwritten with the new wait time and cycle count.
        if (made)
            assets.Deactivate(kSpinnerUid);
        made = true;
        assets.Record(kSpinnerUid, "Spinner",
                      {{"base", {{"id", kSpinnerUid}, {"baseFlags", 0}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"AnimationSetID", kSpinnerSet},
                       {"damageAmount", 2},
                       {"waitTime", waitTime},
                       {"numSpinCyclesPerAttack", cycles}});
        auto* spinner = assets.Activate<zSpinner>(kSpinnerUid);
        EXPECT_NE(spinner, nullptr) << assets.reports;
        if (spinner)
            spinner->Setup();
        return spinner;
    }
    static void Frame(zSpinner* spinner)
    {
        // The spinner moves first and the physics step follows, so the step sees what the update
        // set in the same frame.
        spinner->Update(kFrame);
        xHavok_UpdateSimWorld(kFrame);
    }
    // One change seen by Run: the state and spin count after the frame, with the time counted from
    // the start of that Run and not from the spinner's making.
    struct Entered
    {
        int state;
        float time;
        int spinCount;
    };
    // Frames for `seconds`; each change of state with its time, and each new
    // cycle of a spin (its count).
    static std::vector<Entered> Run(zSpinner* spinner, float seconds)
    {
        std::vector<Entered> entered;
        // The values at the start are the baseline, so a state already entered before this call is
        // not reported again.
        int state = spinner->curStateID, count = spinner->spinCount;
        // The half frame of slack keeps rounding from dropping or adding a frame: 0.5 s runs
        // frames 1 to 30, as 30/60 is below 0.508 and 31/60 is not.
        for (int frame = 1; frame * kFrame < seconds + kFrame / 2; ++frame)
        {
            Frame(spinner);
            // The assignments inside the entry also move the baseline forward. A frame that
            // changes both state and count gives one entry, and a repeated cycle shows up by its
            // count alone.
            if (spinner->curStateID != state || spinner->spinCount != count)
                entered.push_back({state = spinner->curStateID, frame * kFrame, count = spinner->spinCount});
        }
        return entered;
    }

    RecordedDamage damage;
    OnePlayer players;
    World::xOGEntity victim{nullptr};
    bool made = false;
};

// With a wait of 2 s and three cycles, spins start at 2.0, 2.5 and 3.0, recovery at 3.5 and idling
// at 4.0. The next attack comes 2 s later, at 6.0, with the count back at 1. The first wait passes
// in SPINNER_UNDEF, so no idle row precedes the first spin.
TEST_F(Spinners, ItIdlesSpinsItsCyclesRecoversAndIdlesAgain)
{
    zSpinner* spinner = Make(2.0f, 3);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->curStateID, zSpinner::SPINNER_UNDEF);
    // Stops just after the second attack starts at 6.0 and before its second cycle at 6.5, so the
    // table ends at six rows.
    const std::vector<Entered> entered = Run(spinner, 6.1f);
    // Half-second cycles.
    const Entered rows[] = {
        {zSpinner::SPINNER_SPIN, 2.0f, 1},    {zSpinner::SPINNER_SPIN, 2.5f, 2},
        {zSpinner::SPINNER_SPIN, 3.0f, 3},    {zSpinner::SPINNER_RECOVER, 3.5f, 3},
        {zSpinner::SPINNER_IDLE, 4.0f, 3},    {zSpinner::SPINNER_SPIN, 6.0f, 1},
    };
    ASSERT_EQ(entered.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(entered[i].state, rows[i].state);
        EXPECT_EQ(entered[i].spinCount, rows[i].spinCount);
        // Allows two frames either way, since changes fall on whole frames and the steps are
        // summed in floats.
        EXPECT_NEAR(entered[i].time, rows[i].time, 2.01f * kFrame);
    }
}

// A wait of zero or less gives one endless attack: the count passes the cycles asked for and
// reaches about 5 / 0.5 = 10 without a recovery. With a wait of 1 s, a cycle count of 0 acts like
// 1.
TEST_F(Spinners, WithoutAWaitItSpinsWithoutPauseAndNoCyclesOrOneMakeOneCycleAttacks)
{
    const struct
    {
        float waitTime;
        int cycles;
        int spinsIn5s;     // the most cycles of one attack within 5 s
        bool recovers;
    } cases[] = {{0.0f, 3, 10, false}, {1.0f, 0, 1, true}, {1.0f, 1, 1, true}, {-1.0f, 1, 10, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("wait " + std::to_string(c.waitTime) + ", cycles " + std::to_string(c.cycles));
        zSpinner* spinner = Make(c.waitTime, c.cycles);
        ASSERT_NE(spinner, nullptr);
        int most = 0;
        bool recovered = false;
        for (const Entered& e : Run(spinner, 5.0f))
        {
            most = std::max(most, e.spinCount);
            recovered |= e.state == zSpinner::SPINNER_RECOVER;
        }
        // One either way, because the cycle that falls on the 5 s mark may or may not be counted.
        EXPECT_NEAR(most, c.spinsIn5s, 1);
        EXPECT_EQ(recovered, c.recovers);
    }
}

// The first cycle runs from 2.0 to 2.5. Switched off at 2.2, the spinner finishes that cycle 0.3 s
// later, skips the two cycles left and recovers. It then idles for over 4 s, past its 2 s wait,
// without another spin, hence exactly two entries.
TEST_F(Spinners, HazardOffMidSpinEndsTheCycleRecoversAndStaysIdle)
{
    zSpinner* spinner = Make(2.0f, 3);
    ASSERT_NE(spinner, nullptr);
    Run(spinner, 2.2f);
    ASSERT_EQ(spinner->curStateID, zSpinner::SPINNER_SPIN);
    xBase* sender = spinner;
    zEntEvent(sender, 0, spinner, zSpinner::kEventHazardOff, nullptr, FE_NO);
    const std::vector<Entered> entered = Run(spinner, 5.0f);
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0].state, zSpinner::SPINNER_RECOVER);
    EXPECT_NEAR(entered[0].time, 0.3f, 2.01f * kFrame) << "at the end of its cycle";
    EXPECT_EQ(entered[1].state, zSpinner::SPINNER_IDLE);
    zEntEvent(sender, 0, spinner, zSpinner::kEventHazardOn, nullptr, FE_NO);
    // The wait has long run out while it was off, so two frames are enough for the new spin.
    Run(spinner, kFrame * 2);
    EXPECT_EQ(spinner->curStateID, zSpinner::SPINNER_SPIN) << "on again, long idle, it spins";
}

TEST_F(Spinners, ItHurtsAndKnocksAwayOnlyWhileSpinningOrRecovering)
{
    victim.baseType = 85;
    World::ModelInstanceAsset model{};
    model.modelPrototypeID.Set(kBoxModel);
    // The offset (3, 0, 4) has length 5 and so the direction (0.6, 0, 0.8), which makes the
    // expected knock-back easy to check.
    zPlacedObject().Place(&victim, model, {3, 0, 4}, 0, 0, 0, World::ModelInstanceArticle::eDontCastShadow);
    zSpinner* spinner = Make(1.0f, 1);
    ASSERT_NE(spinner, nullptr);
    const struct
    {
        // Counted from the spinner's start, while Run is given the difference to the row before,
        // such as 1.2 - 0.5 = 0.7 s. With a wait of 1 s and one cycle, each row lands inside its
        // state: spin from 1.0, recovery from 1.5, idle from 2.0.
        float until; // seconds run before the touch
        int state;
        bool hurt;
    } rows[] = {{0.5f, zSpinner::SPINNER_UNDEF, false},
                {1.2f, zSpinner::SPINNER_SPIN, true},
                {1.7f, zSpinner::SPINNER_RECOVER, true},
                {2.2f, zSpinner::SPINNER_IDLE, false}};
    float time = 0.0f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.until);
        Run(spinner, row.until - time);
        time = row.until;
        ASSERT_EQ(spinner->curStateID, row.state);
        damage.hits.clear();
        // Calls the hit handler directly, so the outcome depends on the spinner's state and not on
        // a contact in the physics world.
        g_game.world->SpinnerHitDamage(spinner, reinterpret_cast<xEnt*>(static_cast<xBase*>(&victim)));
        ASSERT_EQ(damage.hits.size(), row.hurt ? 1u : 0u);
        if (!row.hurt)
            continue;
        const zCombatDamageInfo& hit = damage.hits[0];
        EXPECT_EQ(hit.from, spinner);
        EXPECT_FLOAT_EQ(hit.damage, 2.0f);
        EXPECT_EQ(hit.source, Sext::eHitSource::eHitSourceSPIN_ATTACK);
        EXPECT_EQ(hit.target, zHT_ENV);
        // Ten times the level direction away from the spinner, 0.6 and 0.8, with a fixed lift of
        // 1.
        EXPECT_NEAR(hit.knockback.x, 6.0f, 1e-4f);
        EXPECT_NEAR(hit.knockback.y, 1.0f, 1e-4f);
        EXPECT_NEAR(hit.knockback.z, 8.0f, 1e-4f);
    }
}

TEST_F(Spinners, BeyondAHundredUnitsOfTheFirstPlayerItFreezesBodyIncluded)
{
    zSpinner* spinner = Make(0.5f, 1);
    ASSERT_NE(spinner, nullptr);
    // Stops 0.2 s into the spin that began at 0.5, so an unfrozen spinner would change state 0.3 s
    // later.
    Run(spinner, 0.7f);
    ASSERT_EQ(spinner->curStateID, zSpinner::SPINNER_SPIN);
    players.at = {0, 0, 101};
    const float timer = spinner->stateTimer;
    const hkTransform body = spinner->placed.body->getTransform();
    const int count = spinner->spinCount;
    // Two seconds would hold a recovery, an idle and a new spin. Timer, count and body origin must
    // match the values taken before.
    EXPECT_TRUE(Run(spinner, 2.0f).empty());
    EXPECT_EQ(spinner->stateTimer, timer);
    EXPECT_EQ(spinner->spinCount, count);
    EXPECT_TRUE(spinner->placed.body->getTransform().getOrigin() == body.getOrigin());
    // With the timer kept, 0.3 s of the cycle is left, so a change must come within this second.
    players.at = {0, 0, 99};
    EXPECT_FALSE(Run(spinner, 1.0f).empty()) << "near again it goes on";
}

// The level geometry's visibility reaches the spinner's own model (not the
// hammer's operation its type shares a row with).
TEST_F(Spinners, TheLevelGeometryShowsAndHidesItsModel)
{
    zSpinner* spinner = Make(2.0f, 1);
    ASSERT_NE(spinner, nullptr);
    // Goes through the game's world service rather than the spinner itself, and no frame is run
    // before the check, so the change must show at once.
    g_game.world->SetBSPVisible(spinner, false);
    EXPECT_FALSE(spinner->ogModel.data->IsShown());
    g_game.world->SetBSPVisible(spinner, true);
    EXPECT_TRUE(spinner->ogModel.data->IsShown());
}

// The one test that holds the table against its rows.
TEST_F(Spinners, TheSpinnerTableHasItsStatesAndPrioritisedTransitions)
{
    // No spinner is made here: the table belongs to the animation set that SetUp activated.
    xAnimTable* table = zSpinner::FindAnimTable(kSpinnerSet);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, "Spinner");
    EXPECT_STREQ(table->StateList->Name, "Spinner_Idle");
    const std::pair<const char*, uint32_t> states[] = {
        {"Spinner_Idle", 0x10}, {"Spinner_Spinning", 0x40}, {"Spinner_Recover", 0x20}};
    for (const auto& [name, end] : states)
    {
        const xAnimState* state = xAnimTableGetState(table, name);
        ASSERT_NE(state, nullptr) << name;
        EXPECT_EQ(state->Flags & AnimState_EndMask, end) << name;
    }
    // A priority left at 0 means the transition was not found, so the last check fails for a
    // missing one as well as for a wrong value.
    int transitions = 0, selfPriority = 0;
    for (const xAnimTransition* t = table->TransitionList; t; t = t->Next)
    {
        ++transitions;
        // The table stores the reciprocal of the blend time: a blend of 0.15 s is held as about
        // 6.67.
        EXPECT_NEAR(t->BlendRecip, 1.0f / 0.15f, 1e-3f);
        EXPECT_NE(t->Callback, nullptr);
        // The default transition into the spinning state ranks one above the rest, 1101 against
        // 1100.
        if (t->Dest == xAnimTableGetState(table, "Spinner_Spinning") && (t->Flags & AnimTran_Default))
            selfPriority = t->Priority;
        else
            EXPECT_EQ(t->Priority, 1100);
    }
    EXPECT_EQ(transitions, 4);
    EXPECT_EQ(selfPriority, 1101);
}

} // namespace zSpinnerTest
