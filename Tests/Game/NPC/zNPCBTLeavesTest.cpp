// The NPC leaf framework: the NPC builders bind a registered class to its NPC
// (an action after its Setup, a condition before), the shared and unknown leaves,
// a full pool, start-up naming the leaf types that are not built, the animation
// an action plays and starts on a body, and the stuck factor.
#include "Core/x/xStrHash.h"
#include "Game/AI/zBTFactory.h"
#include "Game/AI/zBTLeafTypes.h"
#include "Game/NPC/zNPCBTActionAnim.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCBTPlayerWriters.h"
#include "Game/NPC/zNPCBase.h"
#include "Schema/Sext/NPCWriters.h"
#include "Tests/fixtures/BTWorld.h"
#include "Tests/fixtures/NPCAnimWorld.h"
#include "Tests/fixtures/NPCLeaves.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zNPCBTLeavesTest {

// Leaves that note what they saw of their NPC when set up.
class ProbeAction final : public zNPCBTAction
{
public:
    // The hash of the row the fixture redirects to this probe, so a built probe reports the same
    // ID that was passed to Build.
    uint32_t GetTypeID() const override { return xStrHash("Action_NPC_Idle"); }
    // Copies npcBase as it stands during the call, which lets a test tell afterwards whether the
    // NPC was bound before or after Setup. The flag is needed too: a null npcAtSetup is also what
    // a Setup that did not run leaves behind.
    void Setup(const Sext::EventAny*) override { npcAtSetup = npcBase, setUp = true; }
    eTaskState Update(float) override { return eTaskState_Running; }
    // Notes the call so a test can tell the two ways of registering apart: one creation calls
    // Initialize, the plain one does not.
    void Initialize() override { initialized = true; }

    zNPCBase* npcAtSetup = nullptr;
    bool setUp = false, initialized = false;
};

// Needs no setUp flag, unlike the action probe: here a Setup in the right order leaves a non-null
// npcAtSetup, which cannot be mistaken for the default.
class ProbeCondition final : public zNPCBTCondition
{
public:
    uint32_t GetTypeID() const override { return xStrHash("Condition_NPC_Alive"); }
    bool Evaluate() const override { return true; }
    void Setup(const Sext::EventAny* record) override
    {
        // The base version stores the record in asset, which the condition test reads back;
        // without this call that check would fail.
        zNPCBTCondition::Setup(record);
        npcAtSetup = npcBase;
    }

    zNPCBase* npcAtSetup = nullptr;
};

// Swaps two global creation pointers, so a build of either ID in these tests yields a probe. The
// pointers outlive a test, which is why they are saved in SetUp and put back in TearDown.
class zNPCBTLeavesTest : public Fixtures::BTWorld
{
protected:
    void SetUp() override
    {
        BTWorld::SetUp();
        leaves.Init(&npc);
        // The rows of "Action_NPC_Idle" and "Condition_NPC_Alive" build the probes
        // while the test runs.
        savedAction_ = zBTRegisteredAction<zNPCBTIdleAction>;
        // Both old creations have to be saved before the assignments below overwrite them, or
        // TearDown would have nothing to restore.
        savedCondition_ = zBTRegisteredCondition<zNPCBTAliveCondition>;
        // The cast sets the lambda's return type to zBTAction*, as the creation pointer requires.
        // It also passes a null through unchanged, which is how a full pool reaches the builder.
        zBTRegisteredAction<zNPCBTIdleAction> = [] { return static_cast<zBTAction*>(zNPCBTAction::Create<ProbeAction>()); };
        // A condition's creation is handed a name and passes it on to Create; an action's takes no
        // argument.
        zBTRegisteredCondition<zNPCBTAliveCondition> = [](const char* name) {
            return static_cast<zBTCondition*>(zNPCBTCondition::Create<ProbeCondition>(name));
        };
    }
    void TearDown() override
    {
        zBTRegisteredAction<zNPCBTIdleAction> = savedAction_;
        zBTRegisteredCondition<zNPCBTAliveCondition> = savedCondition_;
        BTWorld::TearDown();
    }

    // Build takes its ID as an int while the hash is unsigned. The cast keeps the 32 bits:
    // 0x957664BB is 2507564219 unsigned and becomes -1787403077, and turning it back gives the
    // same hash.
    static int Id(const char* name) { return static_cast<int>(xStrHash(name)); }

    zNPCBase npc{nullptr};
    Fixtures::NPCLeaves leaves;
    // Both references point into leaves, so they must stay declared after it: members are
    // constructed in declaration order.
    zNPCBTActionBuilder& actions = leaves.actions;
    zNPCBTConditionBuilder& conditions = leaves.conditions;

private:
    zBTActionCreation savedAction_ = nullptr;
    zBTConditionCreation savedCondition_ = nullptr;
};

TEST_F(zNPCBTLeavesTest, AnNPCActionIsSetUpFromItsRecordBeforeItIsGivenItsNPC)
{
    // Pins the hash to a literal, so a change to the hash function shows up here and not as a row
    // that cannot be found.
    EXPECT_EQ(xStrHash("Action_NPC_Idle"), 0x957664BBu);
    // One record serves both builds. It is laid out for the target writer; the probe does not look
    // inside it, and only its address is compared.
    Fixtures::RecordBlob record("Action_NPC_Write_TargetPlayer", {{"UpdatePeriod", 2.0}});
    // The record is fixed before it is viewed as a struct, and a failure ends the test because the
    // lines below read it through As.
    ASSERT_TRUE(record.Fix("Action_NPC_Write_TargetPlayer"));
    const Sext::EventAny* asset = &record.As<Sext::EventAny>();

    zBTAction* built = actions.Build(Id("Action_NPC_Idle"), asset);
    auto* probe = dynamic_cast<ProbeAction*>(built);
    ASSERT_NE(probe, nullptr);
    // Checking setUp gives the null check below its meaning: npcAtSetup is null because Setup ran
    // too early to see the NPC, not because it was skipped.
    EXPECT_TRUE(probe->initialized && probe->setUp);
    EXPECT_EQ(probe->npcAtSetup, nullptr) << "Setup ran before the NPC was set";
    EXPECT_EQ(probe->npcBase, &npc);
    EXPECT_EQ(probe->btClient, &leaves.client);
    EXPECT_EQ(probe->actionAsset, asset);
    EXPECT_EQ(probe->GetTypeID(), 0x957664BBu);
    EXPECT_EQ(probe->GetBTFamily(), 3);
    actions.Destroy(built);

    // A class of its own, registered from its file.
    zBTAction* target = actions.Build(Id("Action_NPC_Write_TargetPlayer"), asset);
    // Ends the test on a wrong class, since the static_casts below rely on this type.
    ASSERT_NE(dynamic_cast<zNPCBTWriteTargetPlayerAction*>(target), nullptr);
    EXPECT_EQ(target->GetTypeID(), xStrHash("Action_NPC_Write_TargetPlayer"));
    EXPECT_EQ(static_cast<zNPCBTAction*>(target)->npcBase, &npc);
    // The same address as the record, so the typed asset is the caller's record and not a copy.
    // The record must therefore outlive the action.
    EXPECT_EQ(static_cast<zNPCBTWriteTargetPlayerAction*>(target)->asset,
              &record.As<Sext::Action_NPC_Write_TargetPlayer>());
    // Counted while the action still holds its block, so destroying it has to lower the count by
    // exactly one.
    const unsigned inUse = zBTFactory::BlocksInUse();
    actions.Destroy(target);
    EXPECT_EQ(zBTFactory::BlocksInUse(), inUse - 1) << "back to the pool";
}

TEST_F(zNPCBTLeavesTest, ARegisteredClassIsMadeFromThePoolInitialisedUnlessPlain)
{
    // The fixture replaced the creation belonging to zNPCBTIdleAction. Each class has its own
    // variable, so the probe's is still null here.
    EXPECT_EQ(zBTRegisteredAction<ProbeAction>, nullptr) << "nothing registers the probe";
    ASSERT_TRUE(zNPCBTRegisterAction<ProbeAction>());
    // Calls the creation directly, without a builder, so only what the creation itself does is
    // seen: no Setup and no NPC.
    zBTAction* made = zBTRegisteredAction<ProbeAction>();
    ASSERT_NE(dynamic_cast<ProbeAction*>(made), nullptr);
    EXPECT_TRUE(static_cast<ProbeAction*>(made)->initialized);
    actions.Destroy(made);
    // The boss meters' creation: from the pool, without Initialize.
    ASSERT_TRUE(zNPCBTRegisterPlainAction<ProbeAction>());
    made = zBTRegisteredAction<ProbeAction>();
    ASSERT_NE(dynamic_cast<ProbeAction*>(made), nullptr);
    EXPECT_FALSE(static_cast<ProbeAction*>(made)->initialized);
    actions.Destroy(made);
    // The variable is global. Left set, it would break the null check at the top if the test ran
    // again in the same process.
    zBTRegisteredAction<ProbeAction> = nullptr;
}

TEST_F(zNPCBTLeavesTest, AnNPCConditionHasItsNPCWhenItIsSetUp)
{
    // Built without a record, because the test calls Setup itself further down, after checking
    // that the NPC is already bound.
    zBTCondition* built = conditions.Build(Id("Condition_NPC_Alive"), nullptr);
    auto* probe = dynamic_cast<ProbeCondition*>(built);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->npcBase, &npc) << "bound by the builder";
    // The condition task sets it up after the builder.
    int record = 7;
    // The int only supplies a distinct address to compare; its value plays no part in the checks.
    probe->Setup(reinterpret_cast<const Sext::EventAny*>(&record));
    EXPECT_EQ(probe->npcAtSetup, &npc);
    EXPECT_EQ(probe->asset, reinterpret_cast<const Sext::EventAny*>(&record)) << "the default keeps the record";
    conditions.Destroy(built);
}

TEST_F(zNPCBTLeavesTest, SharedUnknownAndUnbuiltLeavesNeedNoPool)
{
    // Compared at the very end: none of the builds in between may leave a block in use.
    const unsigned inUse = zBTFactory::BlocksInUse();
    zBTAction* complete = actions.Build(Id("Action_AlwaysComplete"), nullptr);
    EXPECT_EQ(complete, &zBTAction::gActionAlwaysComplete);
    EXPECT_EQ(complete->btClient, nullptr) << "a shared action gets no client";
    // Destroy must recognise the shared object and leave it alone, since every tree that uses this
    // leaf gets the same one. The Update call that follows would otherwise run on a destroyed
    // object.
    actions.Destroy(complete);
    EXPECT_EQ(complete->Update(0.0f), eTaskState_Complete) << "never freed";

    // An unknown ID still gives a usable pointer, so a caller needs no null check: an action that
    // fails, or a condition that is false.
    EXPECT_EQ(actions.Build(Id("Action_NPC_NoSuchLeaf"), nullptr), &zBTAction::gActionAlwaysFail);
    EXPECT_EQ(conditions.Build(Id("Condition_NPC_NoSuchLeaf"), nullptr), &gConditionFalse);
    // Every row whose class is not built gives the shared leaves.
    int count = 0;
    const zBTActionType* actionRows = zBTActionTypes(count);
    for (int i = 0; i < count; ++i)
    {
        // Rows with a built class are skipped: building them would take pool blocks, and nothing
        // here gives those back, so the final count would be off.
        if (!actionRows[i].IsBuilt())
        {
            EXPECT_EQ(actions.Build(int(actionRows[i].id), nullptr), &zBTAction::gActionAlwaysFail)
                << actionRows[i].name;
        }
    }
    const zBTConditionType* conditionRows = zBTConditionTypes(count);
    for (int i = 0; i < count; ++i)
    {
        if (!conditionRows[i].IsBuilt())
        {
            EXPECT_EQ(conditions.Build(int(conditionRows[i].id), nullptr), &gConditionFalse)
                << conditionRows[i].name;
        }
    }
    EXPECT_EQ(zBTFactory::BlocksInUse(), inUse);
}

TEST_F(zNPCBTLeavesTest, AFullPoolGivesTheAlwaysFailActionAndTheFalseCondition)
{
    std::vector<void*> taken;
    // Uses the larger of the two probes, so the blocks being used up are big enough for either
    // class.
    const unsigned size = std::max(sizeof(ProbeAction), sizeof(ProbeCondition));
    while (void* block = zBTFactory::Allocate(size))
        taken.push_back(block);
    // Makes sure the pool had room at first, so the shared leaves below come from using it up.
    ASSERT_FALSE(taken.empty());
    // The creation returns null when no block is left, and the builder puts the shared leaf in its
    // place. The second class shows that this holds for real registered leaves as well as for the
    // probe.
    EXPECT_EQ(actions.Build(Id("Action_NPC_Idle"), nullptr), &zBTAction::gActionAlwaysFail);
    EXPECT_EQ(actions.Build(Id("Action_NPC_Write_TargetPlayer"), nullptr), &zBTAction::gActionAlwaysFail);
    zBTCondition* condition = conditions.Build(Id("Condition_NPC_Alive"), nullptr);
    EXPECT_EQ(condition, &gConditionFalse);
    EXPECT_FALSE(condition->Evaluate());
    // Every block must go back before the next build, which shows that a failed build leaves the
    // builder able to work again.
    for (void* block : taken)
        zBTFactory::Destroy(block);
    zBTAction* again = actions.Build(Id("Action_NPC_Idle"), nullptr);
    EXPECT_NE(dynamic_cast<ProbeAction*>(again), nullptr) << "room again";
    actions.Destroy(again);
}

TEST_F(zNPCBTLeavesTest, StartUpNamesEveryLeafTypeWhoseClassIsNotBuiltAndNoOther)
{
    // Has to exist before the report is made, since the checks below search the text it collected.
    Fixtures::ReportCapture capture;
    zNPCBTLeavesReport();
    int count = 0;
    const zBTActionType* actionRows = zBTActionTypes(count);
    for (int i = 0; i < count; ++i)
    {
        // The name must be followed by a comma or a line end. A bare search would also match a
        // longer name that starts the same way, and would count a built type as listed.
        const bool listed = capture.text.find(std::string(actionRows[i].name) + ",") != std::string::npos ||
                            capture.text.find(std::string(actionRows[i].name) + "\n") != std::string::npos;
        // Comparing the two flags checks both directions: an unbuilt type that is missing fails,
        // and so does a built type that is listed.
        EXPECT_EQ(listed, !actionRows[i].IsBuilt()) << actionRows[i].name;
    }
    const zBTConditionType* conditionRows = zBTConditionTypes(count);
    for (int i = 0; i < count; ++i)
    {
        const bool listed = capture.text.find(std::string(conditionRows[i].name) + ",") != std::string::npos ||
                            capture.text.find(std::string(conditionRows[i].name) + "\n") != std::string::npos;
        EXPECT_EQ(listed, !conditionRows[i].IsBuilt()) << conditionRows[i].name;
    }
    // Searched without a following comma or line end, so any longer name starting with this one
    // would fail the check too.
    EXPECT_EQ(capture.text.find("Action_NPC_MoveTo"), std::string::npos) << capture.text;
    EXPECT_EQ(capture.text.find("report cut"), std::string::npos) << "every line whole";
}

// --- The animation an action plays ------------------------------------------------

TEST(zNPCBTActionAnim, TheMoveTypeNamesTheStateAndOnlyCustomTakesTheName)
{
    using T = Sext::eNPCMoveType;
    // The names are chosen to mislead: Walk is given "RUN" and must still yield "WALK". Custom
    // falls back to "WALK" when its name is empty or null, as does a type outside the enum, such
    // as 9.
    const struct
    {
        T type;
        const char* name;
        const char* state;
    } cases[] = {
        {T::eNPCMoveType_Mosey, "X", "MOSEY"},   {T::eNPCMoveType_Walk, "RUN", "WALK"},
        {T::eNPCMoveType_Jog, nullptr, "JOG"},   {T::eNPCMoveType_Run, "", "RUN"},
        {T::eNPCMoveType_Sprint, "X", "SPRINT"}, {T::eNPCMoveType_Stalk, "X", "STALK"},
        {T::eNPCMoveType_Charge, "X", "CHARGE"}, {T::eNPCMoveType_Custom, "Swim", "Swim"},
        {T::eNPCMoveType_Custom, "", "WALK"},    {T::eNPCMoveType_Custom, nullptr, "WALK"},
        {static_cast<T>(9), "X", "WALK"},
    };
    for (const auto& c : cases)
    {
        zNPCBTActionAnim anim;
        // Both times start at 1, so the 0.2 and 0 expected below can only have been written by
        // SetAnimation.
        anim.blendTime = 1.0f;
        anim.animStartTime = 1.0f;
        anim.SetAnimation(c.type, c.name);
        EXPECT_STREQ(anim.animationName, c.state) << int(c.type);
        // The ID is hashed from the state that was chosen, not from the name passed in: for Walk
        // with "RUN" it is the hash of "WALK".
        EXPECT_EQ(anim.animStateID, xStrHash(c.state)) << int(c.type);
        EXPECT_FLOAT_EQ(anim.blendTime, 0.2f);
        EXPECT_FLOAT_EQ(anim.animStartTime, 0.0f);
    }
    // Given only an ID there is no name to recover from the hash, so a placeholder is stored and
    // the ID is kept as it is.
    zNPCBTActionAnim byID;
    byID.Init(0x1234u, 0.5f, 0.25f);
    EXPECT_STREQ(byID.animationName, "UNKNOWN");
    EXPECT_EQ(byID.animStateID, 0x1234u);
    EXPECT_TRUE(byID.enabled);
}

class zNPCBTActionAnimStart : public Fixtures::NPCAnimWorld
{
protected:
    void SetUp() override
    {
        NPCAnimWorld::SetUp();
        body = NPC(nullptr, xVec3{})->npcEntity;
        Animate("Hit01");
        // The start time of 0.25 differs from the times the test sets on the layer (1 and 2), so
        // reading 0.25 there proves a restart.
        anim.Init("Hit01", 0.0f, 0.25f);
    }
    zNPCBTActionAnim anim;
};

TEST_F(zNPCBTActionAnimStart, AStateThatPlaysOnIsLeftAloneUnlessForcedOrDisabled)
{
    Layer().Time = 1.0f;
    anim.StartOnNPC(body, false);
    EXPECT_FLOAT_EQ(Layer().Time, 1.0f) << "the same state still plays";
    anim.StartOnNPC(body, true);
    EXPECT_FLOAT_EQ(Layer().Time, 0.25f) << "forced: restarted at the start time";

    // Stopped at its end: started again.
    Layer().Time = 2.0f;
    // The state is still Hit01, but at speed 0 it no longer counts as playing, so even an unforced
    // start takes it from 2 back to 0.25.
    body->SetCurAnimSpeed(0.0f);
    anim.StartOnNPC(body, false);
    EXPECT_FLOAT_EQ(Layer().Time, 0.25f);

    // Another state plays: switched.
    zNPCBTActionAnim idle;
    // A different state needs no force: the start is skipped only when the same state is still
    // running.
    idle.Init("Idle01", 0.0f, 0.0f);
    idle.StartOnNPC(body, false);
    EXPECT_STREQ(Playing(), "Idle01");

    // Disabling outranks force. The action holds Hit01 while Idle01 plays, so a start by either
    // call would show in Playing().
    anim.enabled = false;
    anim.StartOnNPC(body, true);
    anim.StartInstanceAnimOnNPC(body, true);
    EXPECT_STREQ(Playing(), "Idle01") << "disabled: never started";
}

TEST(zNPCBTStuckRangeMultiplier, GrowsWhileStillUpToItsBoundAndDropsOnceMoving)
{
    zNPCBTStuckRangeMultiplier stuck;
    // Built from square roots, so the squared speeds are 0.05 and just over 0.1. The factor 1.0001
    // keeps rounding from dropping the second one below 0.1.
    const xVec3 slow{0.0f, 0.0f, std::sqrt(0.05f)}, moving{0.0f, 0.0f, std::sqrt(0.1f) * 1.0001f};
    for (int i = 0; i < 30; ++i)
        stuck.Update(slow, 1.0f / 60);
    // Growth is 2 per second from a base of 1: 30 steps of 1/60 s give 1 + 0.5 * 2 = 2. The
    // tolerance absorbs the error of summing many small steps.
    EXPECT_NEAR(stuck.curMultiplier, 2.0f, 1e-4f) << "0.5 s still";
    // One moving step is enough to drop the factor all the way to 1; it does not shrink gradually.
    stuck.Update(moving, 1.0f / 60);
    EXPECT_FLOAT_EQ(stuck.curMultiplier, 1.0f) << "not below the threshold";
    // Counts from the fresh base of 1: 570 steps are 9.5 s, and 1 + 9.5 * 2 = 20 just reaches the
    // bound.
    for (int i = 0; i < 570; ++i)
        stuck.Update(slow, 1.0f / 60);
    EXPECT_NEAR(stuck.curMultiplier, 20.0f, 1e-3f) << "9.5 s still";
    // Another whole second would give 22 without the bound.
    stuck.Update(slow, 1.0f);
    EXPECT_FLOAT_EQ(stuck.curMultiplier, 20.0f) << "bounded";
}

} // namespace zNPCBTLeavesTest
