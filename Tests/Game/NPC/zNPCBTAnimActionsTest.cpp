// The NPC animation and facing actions on a test NPC with an animation table
// of its own: the idle with its fidgets and numbered idles, animation assets
// through the body's alternating generic states, states of the table (and the
// one a "Play Custom Animation" event names, with its heading), each holding
// the NPC still while it runs, and turning to face a target. Animations and
// records are written by the tools.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Game/AI/zBlackboard.h"
#include "Game/NPC/zNPCBTAnimActions.h"
#include "Game/NPC/zNPCBTClient.h"
#include "Game/NPC/zNPCBTConditions.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/NPCLeafWorld.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace zNPCBTAnimActionsTest {

using json = nlohmann::json;

constexpr uint64_t kClip = 0xA600000000000001ull;
constexpr uint64_t kNotAClip = 0xA600000000000002ull;
constexpr uint64_t kObject = 0xA600000000000003ull;
constexpr float kPi = 3.14159265f;

// A test fills the table with State(), calls Animate() to give the body a player on it, and begins
// an action after that, because Layer() and Playing() read that player. Tests that look at the
// steering control call Steer() first as well.
class zNPCBTAnimActionsTest : public Fixtures::NPCLeafWorld
{
protected:
    void SetUp() override
    {
        NPCLeafWorld::SetUp();
        xglobals->sceneCur = &scene;
        xAnimTempTransitionInit(4);
        xAnimTempStateInit(4);
        xAnimPoolInit(&pool, 2, 1, 1);
        table = xAnimTableNew("npc", 0, nullptr, nullptr);
        npc = NPC(nullptr, xVec3{0, 0, 0});
        body = npc->npcEntity;
    }
    void TearDown() override
    {
        // The player goes back to its pool and the model's pointer is cleared before the base
        // class takes its world down, so nothing there can meet a freed player. The facing tests
        // never call Animate(), hence the null check.
        if (body->Model() && body->Model()->Anim)
        {
            xAnimPoolFree(body->Model()->Anim);
            body->Model()->Anim = nullptr;
        }
        NPCLeafWorld::TearDown();
        xglobals->sceneCur = nullptr;
    }

    // A 2-second state of the table.
    void State(const char* name, uint32_t flags)
    {
        // The state is given a bare pointer to the name. A deque does not move its elements when
        // it grows at the end, whereas a growing vector could move short strings and leave such
        // pointers dangling.
        names.emplace_back(name);
        xAnimState* s = xAnimTableNewState(table, names.back().c_str(), flags, 0, 1.0f, nullptr, nullptr, 0.0f,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        // The animation file is made from a raw pointer into the blob, so the blob is kept in a
        // list that outlives this method.
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(Fixtures::AnimSpec(20))));
        xAnimTableAddFileID(table, xAnimFileNew(blobs.back()->data, name, 0, nullptr), s->ID, 0, 0);
    }

    // The body's animation player on the table, playing nothing yet.
    void Animate()
    {
        World::xOGModel* model = body->Model();
        model->Anim = xAnimPoolAlloc(&pool, nullptr, table, model);
        ASSERT_NE(model->Anim, nullptr);
    }

    // The tests write LoopCount, Time and CurrentSpeed here to put the animation where they want
    // it without playing it through. It reads through Anim, so Animate() has to come first.
    xAnimSingle& Layer() { return body->Model()->Anim->Single[0]; }
    std::string Playing() { return Layer().State ? Layer().State->Name : ""; }
    // The cast is unchecked and relies on the NPC having the single steering type. Null means that
    // no action holds the steering.
    zNPCSteeringControl* Control() { return static_cast<zNPCSingleSteering*>(npc->npcSteering)->curControl; }

    zScene scene;
    xMemPool pool{};
    xAnimTable* table = nullptr;
    std::deque<std::string> names;
    zNPCBase* npc = nullptr;
    zNPCEntity* body = nullptr;
};

// Fidgets come at updates 2, 5 and 8, three apart, with the plain idle between them. The third of
// them, at update 8, is the rare one.
TEST_F(zNPCBTAnimActionsTest, IdleWithFidgetsPlaysACommonFidgetEveryThirdCountAndARareOneEveryNinth)
{
    for (const char* name : {"IDLE", "FIDGET_COMMON", "FIDGET_RARE"})
        State(name, AnimState_EndLoop);
    Animate();
    Steer(npc);
    auto& idle = Action<zNPCBTIdleAction>(npc, "Action_NPC_Idle", {{"fidget", true}});
    idle.Begin();
    EXPECT_EQ(Playing(), "IDLE");
    EXPECT_EQ(Control(), &idle.stopControl) << "held still";

    // One loop of whatever plays counted before each update.
    std::vector<std::string> played;
    for (int i = 0; i < 9; ++i)
    {
        // The count is raised by hand: a state lasts 2 s, so nine real loops would take 18 s, or
        // 1080 updates of 1/60 s.
        ++Layer().LoopCount;
        ASSERT_EQ(idle.Update(kDt), eTaskState_Running);
        played.push_back(Playing());
    }
    EXPECT_EQ(played, (std::vector<std::string>{"IDLE", "FIDGET_COMMON", "IDLE",
                                                "IDLE", "FIDGET_COMMON", "IDLE", "IDLE", "FIDGET_RARE", "IDLE"}));
    EXPECT_EQ(idle.animationPlays, 9u);
    idle.End();
    EXPECT_EQ(Control(), nullptr) << "let go at the end";
}

TEST_F(zNPCBTAnimActionsTest, IdleWithoutTheRareFidgetFallsBackToTheCommonOneAndWithoutEitherToIdle)
{
    // FIDGET_RARE is not in the table, so update 8, where the test above gets the rare fidget, has
    // to use the common one.
    State("IDLE", AnimState_EndLoop);
    State("FIDGET_COMMON", AnimState_EndLoop);
    Animate();
    auto& idle = Action<zNPCBTIdleAction>(npc, "Action_NPC_Idle", {{"fidget", true}});
    idle.Begin();
    std::vector<std::string> fidgets;
    for (int i = 0; i < 9; ++i)
    {
        ++Layer().LoopCount;
        idle.Update(kDt);
        if (idle.idleType != zNPCBTIdleAction::Normal)
            fidgets.push_back(Playing());
    }
    EXPECT_EQ(fidgets, (std::vector<std::string>{"FIDGET_COMMON", "FIDGET_COMMON", "FIDGET_COMMON"}));
}

TEST_F(zNPCBTAnimActionsTest, IdleTakesTheBodysNumberedIdleWhenItHasOne)
{
    State("IDLE", AnimState_EndLoop);
    State("IDLE_2", AnimState_EndLoop);
    Animate();
    // Number 2 has its state in the table. Number 3 has none and 0 is no numbered idle, so both
    // end at the plain IDLE.
    for (const auto& [number, expected] : {std::pair{2u, "IDLE_2"}, {3u, "IDLE"}, {0u, "IDLE"}})
    {
        body->idleNumber = number;
        auto& idle = Action<zNPCBTIdleAction>(npc, "Action_NPC_Idle", {{"fidget", false}});
        idle.Begin();
        EXPECT_EQ(Playing(), expected) << "idle number " << number;
        EXPECT_EQ(idle.Update(kDt), eTaskState_Running) << "a looping idle runs on";
    }
}

TEST_F(zNPCBTAnimActionsTest, IdleOfAStateThatDoesNotLoopCompletesOnceItHasPlayedOut)
{
    State("IDLE", AnimState_EndStop);
    Animate();
    auto& idle = Action<zNPCBTIdleAction>(npc, "Action_NPC_Idle", {{"fidget", false}});
    idle.Begin();
    EXPECT_EQ(idle.Update(kDt), eTaskState_Running);
    // Time and speed are set by hand to those of a 2 s animation that has run to its end and
    // stopped.
    Layer().Time = 2.0f;
    Layer().CurrentSpeed = 0.0f;
    EXPECT_EQ(idle.Update(kDt), eTaskState_Complete);
}

TEST_F(zNPCBTAnimActionsTest, PlayAnimationAlternatesTheGenericStatesAndTakesOnlyALoadedAnimation)
{
    State("IDLE", AnimState_EndLoop);
    State("GENERIC1", AnimState_EndStop);
    State("GENERIC2", AnimState_EndStop);
    Animate();
    body->SetupInstanceAnimTable();
    ASSERT_NE(body->instanceAnimTable, nullptr);
    assets.Register(kClip, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10)));
    World::ComboAnimBlobAssetV2* clip = GetAnimationData(kClip);
    ASSERT_NE(clip, nullptr) << assets.reports;
    Steer(npc);

    for (const char* expected : {"GENERIC1", "GENERIC2", "GENERIC1"})
    {
        auto& play = Action<zNPCBTPlayAnimationAction>(npc, "Action_NPC_PlayAnimation", {{"Animation", kClip}});
        play.Begin();
        ASSERT_TRUE(play.valid);
        EXPECT_EQ(Playing(), expected);
        // The fixture's table has a state of the same name, so the pointer is needed to tell the
        // two apart.
        EXPECT_EQ(Layer().State, xAnimTableGetState(body->instanceAnimTable, expected)) << "the body's own state";
        EXPECT_EQ(Layer().State->Data->RawData[0], clip) << "playing the asset";
        EXPECT_EQ(play.Update(kDt), eTaskState_Running);
        play.End();
    }

    // A missing asset, or one that is no animation, fails at the first update
    // with the NPC held still until the end.
    assets.Register(kNotAClip, "RawBlob", std::vector<uint8_t>(64, 0));
    // The first id is registered, but as a RawBlob of 64 zero bytes; the second is never
    // registered. Both must end the same way.
    for (uint64_t id : {kNotAClip, uint64_t{0xA6000000000000FFull}})
    {
        auto& play = Action<zNPCBTPlayAnimationAction>(npc, "Action_NPC_PlayAnimation", {{"Animation", id}});
        play.Begin();
        EXPECT_EQ(play.Update(kDt), eTaskState_Fail);
        // A failed action still owns the steering here. End() is what releases it, so it has to be
        // called after a failure too.
        EXPECT_EQ(Control(), &play.stopControl);
        play.End();
        EXPECT_EQ(Control(), nullptr);
    }
}

TEST_F(zNPCBTAnimActionsTest, PlayAnimationTypePlaysAStateOfTheTableAndFailsForOneTheBodyLacks)
{
    State("IDLE", AnimState_EndLoop);
    State("TAUNT", AnimState_EndStop);
    Animate();
    Steer(npc);
    auto& lacking = Action<zNPCBTPlayAnimationTypeAction>(npc, "Action_NPC_PlayAnimationType",
                                                          {{"Animation", xStrHash("DANCE")}});
    lacking.Begin();
    EXPECT_EQ(lacking.Update(kDt), eTaskState_Fail);
    lacking.End();

    // Acceleration and Heading pass from the record to the stop control, so the record decides how
    // the NPC is brought to a halt.
    auto& taunt = Action<zNPCBTPlayAnimationTypeAction>(
        npc, "Action_NPC_PlayAnimationType",
        {{"Animation", xStrHash("TAUNT")}, {"Acceleration", 6.0}, {"Heading", "eHeadingCalcType_UseVel"}});
    taunt.Begin();
    EXPECT_EQ(Playing(), "TAUNT");
    EXPECT_EQ(Control(), &taunt.stopControl);
    EXPECT_EQ(taunt.stopControl.headingCalcType, eHeadingCalcType_UseVel);
    EXPECT_FLOAT_EQ(taunt.stopControl.maxAcc, 6.0f);
    EXPECT_EQ(taunt.Update(kDt), eTaskState_Running);
    Layer().Time = 2.0f;
    Layer().CurrentSpeed = 0.0f;
    EXPECT_EQ(taunt.Update(kDt), eTaskState_Complete);
    taunt.End();
}

TEST_F(zNPCBTAnimActionsTest, APlayCustomAnimationEventNamesTheStateAndTheObjectToTurnTo)
{
    State("IDLE", AnimState_EndLoop);
    State("WAVE", AnimState_EndLoop);
    Animate();
    Steer(npc);
    xEnt* ent = LevelEntity(kObject);
    ASSERT_NE(ent, nullptr);

    constexpr uint32_t kEventVar = 0x0E0E;
    zVariableEventData data;
    data.eventID = zNPCBTPlayAnimationTypeAction::kEventPlayCustomAnimation;
    const uint32_t words[] = {xStrHash("WAVE"), uint32_t(kObject >> 32), uint32_t(kObject)};
    // Each word is written top byte first, whatever the machine's own order. The id
    // 0xA600000000000003 is split into 0xA6000000 and 0x00000003, which puts the bytes A6 00 00 00
    // at places 4 to 7 and 00 00 00 03 at 8 to 11.
    for (size_t w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            data.eventDataBuffer[4 * w + size_t(b)] = uint8_t(words[w] >> (24 - 8 * b));
    // The pointer leads into data's own buffer, so data has to outlive the actions that read it;
    // it lives to the end of the test.
    data.dataPointer = reinterpret_cast<Sext::EventAny*>(data.eventDataBuffer);
    ASSERT_TRUE(client.blackboard.Register<zVariableEventData>(kEventVar, data, false));

    // The record names IDLE and the event WAVE, so the state that plays tells which of them won.
    auto& play = Action<zNPCBTPlayAnimationTypeAction>(
        npc, "Action_NPC_PlayAnimationType", {{"Animation", xStrHash("IDLE")}, {"EventData", kEventVar}});
    play.Begin();
    EXPECT_EQ(Playing(), "WAVE") << "the event's state";
    EXPECT_EQ(play.stopControl.headingCalcType, eHeadingCalcType_UseCustomPos);
    EXPECT_EQ(play.stopControl.customHeading.pDest, &ent->Model()->Mat.pos) << "turning to the object as it moves";
    play.End();

    // Another event in the variable leaves the record's state.
    data.eventID = 0x1234;
    ASSERT_TRUE(client.blackboard.Write<zVariableEventData>(kEventVar, data));
    // The buffer still holds WAVE and the object's id; the changed event id alone makes the action
    // pass them over.
    auto& plain = Action<zNPCBTPlayAnimationTypeAction>(
        npc, "Action_NPC_PlayAnimationType", {{"Animation", xStrHash("IDLE")}, {"EventData", kEventVar}});
    plain.Begin();
    EXPECT_EQ(Playing(), "IDLE");
    EXPECT_EQ(plain.stopControl.headingCalcType, eHeadingCalcType_UsePreviousFrameHeading);
    plain.End();
}

// These tests play no animation, so they do without Animate(). SetUp registers the two positions
// that kinds 3 and 4 of faceWhat read, both at the origin, which the action takes as no target.
class RotateToFace : public zNPCBTAnimActionsTest
{
protected:
    void SetUp() override
    {
        zNPCBTAnimActionsTest::SetUp();
        client.blackboard.Register<xVec3>(NPC_VAR_ROTATE_TO_FACE_POS, xVec3{}, false);
        client.blackboard.Register<xVec3>(NPC_VAR_CURRENT_DESTINATION, xVec3{}, false);
    }
    // The yaw of the body's forward axis, from +X towards +Z.
    float Yaw() { return std::atan2(body->Model()->Mat.at.z, body->Model()->Mat.at.x); }
};

TEST_F(RotateToFace, TurnsAtItsSpeedUntilFacingTheTarget)
{
    // Facing +Z (yaw pi/2); the target along +X, a quarter turn away.
    ASSERT_NEAR(Yaw(), kPi / 2, 1e-5f);
    ASSERT_TRUE(client.blackboard.Write<xVec3>(NPC_VAR_ROTATE_TO_FACE_POS, xVec3{5, 0, 0}));
    for (const bool complete : {true, false})
    {
        // The first round leaves the body facing +X; this puts it back to +Z for the second.
        xMat3x3RotY(&body->Model()->Mat, 0.0f);
        auto& turn = Action<zNPCBTRotateToFaceAction>(
            npc, "Action_NPC_Rotate_To_Face",
            {{"faceWhat", 3}, {"completeWhenFacing", complete}, {"turnSpeed", 3.0}, {"accuracyAngleDegrees", 1.0}});
        const float before = Yaw();
        ASSERT_EQ(turn.Update(kDt), eTaskState_Running);
        EXPECT_NEAR(std::fabs(Yaw() - before), 3.0f * kDt, 1e-4f) << "0.05 rad in 1/60 s";
        int frames = 1;
        eTaskState state = eTaskState_Running;
        // A quarter turn is 1.571 rad. After 31 steps of 0.05 rad, 0.021 is left, still above the
        // accuracy of 1 degree (0.0175), so a 32nd is needed: 32/60 = 0.533 s. That last step must
        // be a short one, as a full one would end 0.029 past the target. The limit of 120 frames
        // ends the loop if the turn never arrives.
        while (frames < 120 && std::fabs(Yaw()) > 0.0175f)
        {
            state = turn.Update(kDt);
            ++frames;
        }
        EXPECT_NEAR(frames * kDt, 0.52f, 0.03f) << "a quarter turn at 3 rad/s";
        EXPECT_NEAR(Yaw(), 0.0f, 0.0175f);
        // The loop ends on an update that still turned, so one more is needed to see the result
        // while already facing.
        state = turn.Update(kDt);
        EXPECT_EQ(state, complete ? eTaskState_Complete : eTaskState_Running) << "once facing";
        const float facing = Yaw();
        turn.Update(kDt);
        EXPECT_NEAR(Yaw(), facing, 1e-6f) << "no turn inside the accuracy";
    }
}

TEST_F(RotateToFace, FailsWithoutATarget)
{
    // Kinds 0 to 4 are known but have nothing to face in this world, while 5 and 99 name no kind.
    // Each fails at its first update.
    const struct
    {
        uint32_t faceWhat;
        const char* why;
    } cases[] = {{2, "the player attacked is not kept"},
                 {3, "the variable at the origin"},
                 {4, "the variable at the origin"},
                 {0, "no player"},
                 {1, "no wall net"},
                 {5, "no such kind of target"},
                 {99, "no such kind of target"}};
    for (const auto& c : cases)
    {
        auto& turn = Action<zNPCBTRotateToFaceAction>(npc, "Action_NPC_Rotate_To_Face",
                                                      {{"faceWhat", c.faceWhat}, {"turnSpeed", 3.0}});
        EXPECT_EQ(turn.Update(kDt), eTaskState_Fail) << c.faceWhat << ": " << c.why;
    }
    // Off the origin, the kind 4 that failed above has a target. It lies behind the NPC, so half a
    // turn is still to go and the action runs.
    ASSERT_TRUE(client.blackboard.Write<xVec3>(NPC_VAR_CURRENT_DESTINATION, xVec3{0, 0, -4}));
    auto& turn = Action<zNPCBTRotateToFaceAction>(npc, "Action_NPC_Rotate_To_Face", {{"faceWhat", 4}, {"turnSpeed", 3.0}});
    EXPECT_EQ(turn.Update(kDt), eTaskState_Running) << "the current destination";
}

} // namespace zNPCBTAnimActionsTest

namespace zNPCBTAnimActionsTest {

TEST_F(zNPCBTAnimActionsTest, TheNPCBuildersMakeTheseLeavesByTypeNameFromThePool)
{
    zNPCBTActionBuilder actions;
    actions.client = &client;
    actions.npcBase = npc;
    // Blocks may be in use already, so the counts below are compared with this start.
    const unsigned before = zBTFactory::BlocksInUse();
    const Sext::EventAny* record = Record("Action_NPC_Idle", {{"fidget", true}});
    zBTAction* built = actions.Build(int(xStrHash("Action_NPC_Idle")), record);
    auto* idle = dynamic_cast<zNPCBTIdleAction*>(built);
    // The cast comes back null if the name led to another class, which a static cast would hide.
    ASSERT_NE(idle, nullptr) << "the registered class, not the always-fail action";
    EXPECT_EQ(idle->GetTypeID(), 0x957664BBu);
    EXPECT_EQ(idle->GetBTFamily(), 3);
    EXPECT_EQ(idle->npcBase, npc);
    EXPECT_EQ(idle->btClient, &client);
    EXPECT_EQ(idle->actionAsset, record);
    EXPECT_TRUE(idle->fidget) << "set up from its record";
    EXPECT_EQ(idle->stopControl.headingCalcType, eHeadingCalcType_UsePreviousFrameHeading) << "initialised";
    EXPECT_EQ(zBTFactory::BlocksInUse(), before + 1);
    actions.Destroy(built);
    EXPECT_EQ(zBTFactory::BlocksInUse(), before) << "back in the pool";

    zNPCBTConditionBuilder conditions;
    conditions.client = &client;
    conditions.npcBase = npc;
    // The condition takes its hits from the board, and with 3 there it evaluates to true. It is
    // built without a record.
    client.blackboard.Register<int>(NPC_VAR_HIT_COUNT, 3, false);
    zBTCondition* defeated = conditions.Build(int(xStrHash("Condition_NPC_Defeated")), nullptr);
    ASSERT_NE(dynamic_cast<zNPCBTDefeatedCondition*>(defeated), nullptr);
    EXPECT_EQ(static_cast<zNPCBTCondition*>(defeated)->npcBase, npc);
    EXPECT_TRUE(defeated->Evaluate());
    conditions.Destroy(defeated);
    EXPECT_EQ(zBTFactory::BlocksInUse(), before);
}

} // namespace zNPCBTAnimActionsTest
