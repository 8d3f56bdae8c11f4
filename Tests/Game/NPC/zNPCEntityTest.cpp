// The NPC body's animation access, its own events, the query for the end of an
// animation and the damage flash.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEntDrive.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Game/Anim/zAnimEffectEvents.h"
#include "Game/Entities/zNeoDrivenLink.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCManager.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/NPCAnimWorld.h"
#include "Tests/fixtures/NPCBodyWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace {

// The id the NPC hears in answer to "Query Anim End". AnimEnds counts it.
constexpr uint32_t kAnimEnd = 0x8F751D76;

// An NPC that records the events it is told of.
class ListeningNPC : public zNPCBase
{
public:
    using zNPCBase::zNPCBase;
    // Notes the event and then hands it on to the base class, so the NPC behaves as it would
    // without the recording.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* data) override
    {
        heard.push_back(event);
        return zNPCBase::SystemEvent(from, to, event, data);
    }
    std::vector<uint32_t> heard;
};

// An NPC in the animation world of the base fixture, which also supplies the body, the state table
// and the helpers that play a state. The NPC gets its event wrapper by hand, because without it
// the answers would not reach SystemEvent and nothing would be heard.
class zNPCEntityTest : public Fixtures::NPCAnimWorld
{
protected:
    void SetUp() override
    {
        NPCAnimWorld::SetUp();
        npc = NPC<ListeningNPC>(nullptr, xVec3{0.0f, 0.0f, 0.0f});
        body = npc->npcEntity;
        npc->eventFunc = zNPCBase::EventWrapper; // as the NPC's loading gives it
    }

    // Counts from the start of the test, not since the last call, so the expected numbers below
    // add up over a test.
    int AnimEnds() const
    {
        int n = 0;
        for (uint32_t e : npc->heard)
            n += e == kAnimEnd;
        return n;
    }

    // `event` delivered to the body with `bytes` bytes of parameters.
    void Send(const char* event, const std::vector<uint8_t>& params)
    {
        std::vector<uint8_t> record(params);
        record.resize(64); // readable room beyond what the event says it holds
        // The length passed is that of the original parameters and not of the padded copy. A
        // handler that trusts the length sees two bytes when the test sends two.
        zEntEvent(nullptr, 0, body, Util::EventId(event), reinterpret_cast<Sext::EventAny*>(record.data()),
                  uint32_t(params.size()), FE_YES);
    }

    ListeningNPC* npc = nullptr;
};

// The event just raises a flag; the post-update looks at it, answers and clears it. With nothing
// playing there is no end to wait for, so the first update after the query answers.
TEST_F(zNPCEntityTest, AQueryWhileNothingPlaysIsAnsweredAtTheNextPostUpdateOnce)
{
    body->PostUpdate(1.0f / 60);
    EXPECT_EQ(AnimEnds(), 0) << "nobody asked";
    Send("Query Anim End", {});
    EXPECT_TRUE(body->queryAnimEndSet);
    EXPECT_EQ(AnimEnds(), 0) << "answered by the update, not the event";
    body->PostUpdate(1.0f / 60);
    EXPECT_EQ(AnimEnds(), 1);
    EXPECT_FALSE(body->queryAnimEndSet);
    body->PostUpdate(1.0f / 60);
    EXPECT_EQ(AnimEnds(), 1) << "one answer a query";
}

// Uses a state that stops at its end and one that loops, to show what counts as ended: the time at
// the end of the state and a speed of zero.
TEST_F(zNPCEntityTest, AQueryOnAHeldStateIsAnsweredWhenItEndsAndNeverOnALoop)
{
    Animate("Hit01");
    Send("Query Anim End", {});
    body->PostUpdate(1.0f);
    EXPECT_EQ(AnimEnds(), 0) << "a second into a two-second state";
    body->SetCurAnimSpeed(0.0f);
    // Time and speed are set directly, and the update below uses a step of 0, so the state is
    // judged exactly as placed here.
    Layer().Time = 2.0f;
    body->PostUpdate(0.0f);
    EXPECT_EQ(AnimEnds(), 1) << "at its end and standing";

    body->SetAnimState(xStrHash("Idle01"), 0.0f, "Idle01");
    Send("Query Anim End", {});
    // 300 steps of a sixtieth are 5 seconds. The count stays at the 1 that the held state gave.
    for (int i = 0; i < 300; ++i)
        body->PostUpdate(1.0f / 60);
    EXPECT_EQ(AnimEnds(), 1) << "a loop never ends";
    EXPECT_FALSE(body->IsAnimationStopped(0));
}

// Tran is set while a blend is running, so it tells a cut from a blend. A cut is expected for a
// blend time of 0 and for a hidden body whatever the blend time.
TEST_F(zNPCEntityTest, SetAnimStateCutsForNoBlendOrAHiddenBodyAndBlendsOtherwise)
{
    Animate("Idle01");
    const uint32_t hit = xStrHash("Hit01");
    const uint32_t idle = xStrHash("Idle01");

    body->SetAnimState(hit, 0.0f, "Hit01");
    EXPECT_STREQ(Playing(), "Hit01") << "blend 0 switches at once";
    EXPECT_EQ(Layer().Tran, nullptr) << "no blend";
    EXPECT_EQ(body->GetCurAnimID(), hit);

    // The new state is current from the moment of the call; the old one moves to the Blend player
    // and fades out there.
    body->SetAnimState(idle, 0.5f, "Idle01");
    EXPECT_STREQ(Playing(), "Idle01");
    EXPECT_NE(Layer().Tran, nullptr) << "a shown body blends";
    ASSERT_NE(Layer().Blend, nullptr);
    ASSERT_NE(Layer().Blend->State, nullptr);
    EXPECT_STREQ(Layer().Blend->State->Name, "Hit01") << "blending out of the state before";

    body->Hide();
    // This overload takes the time at which to enter the state after the blend time. The half
    // second of blend asked for is dropped because the body is hidden.
    body->SetAnimState(hit, 0.5f, 1.5f, "Hit01");
    EXPECT_STREQ(Playing(), "Hit01");
    EXPECT_EQ(Layer().Tran, nullptr) << "a hidden body cuts";
    EXPECT_FLOAT_EQ(Layer().Time, 1.5f) << "entered at the destination time";

    body->SetAnimState(0x12345678, 0.0f, "none");
    EXPECT_STREQ(Playing(), "Hit01") << "a state the table lacks changes nothing";
}

// The first half calls the accessors before any animation player exists: the getters answer 0 or
// false, a body with nothing playing counts as stopped, and the setters must do nothing at all.
TEST_F(zNPCEntityTest, TheAccessorsReadTheCurrentLayerAndAnswerNothingWithoutAPlayer)
{
    EXPECT_EQ(body->GetCurAnimID(), 0u);
    EXPECT_FALSE(body->DoesAnimExist("Idle01"));
    EXPECT_TRUE(body->IsAnimationStopped(0)) << "nothing plays";
    body->SetCurAnimSpeed(2.0f); // no player: nothing to set
    body->ClearCurAnimLoopCount();
    EXPECT_EQ(body->GetCurAnimLoopCount(), 0u);

    Animate("Hit01");
    const struct
    {
        const char* name;
        bool exists;
    } exist[] = {{"Idle01", true}, {"Hit01", true}, {"Unused", false}, {"Missing", false}};
    for (const auto& c : exist)
    {
        EXPECT_EQ(body->DoesAnimExist(c.name), c.exists) << c.name;
        // The lookup by hash has to agree with the one by name for every row.
        EXPECT_EQ(body->DoesAnimExist(xStrHash(c.name)), c.exists) << c.name;
    }

    body->SetCurAnimSpeed(0.5f);
    body->SetCurAnimLerp0(0.25f);
    body->SetCurAnimLerp1(0.75f);
    EXPECT_FLOAT_EQ(Layer().CurrentSpeed, 0.5f);
    EXPECT_FLOAT_EQ(Layer().BilinearLerp[0], 0.25f);
    EXPECT_FLOAT_EQ(Layer().BilinearLerp[1], 0.75f);
    Layer().LoopCount = 3;
    EXPECT_EQ(body->GetCurAnimLoopCount(), 3u);
    body->ClearCurAnimLoopCount();
    EXPECT_EQ(body->GetCurAnimLoopCount(), 0u);

    // The end of the two-second state together with speed 0 makes it stopped. Setting the speed
    // back to 1 below is enough to undo that, though the time is still at the end.
    Layer().Time = 2.0f;
    body->SetCurAnimSpeed(0.0f);
    EXPECT_TRUE(body->IsAnimationStopped(xStrHash("Hit01")));
    EXPECT_TRUE(body->IsAnimationStopped(0));
    // An id limits the question to that state, while 0 asks about whichever state is playing.
    EXPECT_FALSE(body->IsAnimationStopped(xStrHash("Idle01"))) << "another state";
    body->SetCurAnimSpeed(1.0f);
    EXPECT_FALSE(body->IsAnimationStopped(0)) << "still running";
}

// The body gets a table of its own so that its two generic states can be given other animations
// without touching the table it shares with other NPCs. Both states must be in the shared table;
// one alone gives no table.
TEST_F(zNPCEntityTest, TheGenericStatesGiveTheBodyATableOfItsOwnFilesOverTheSharedAnimations)
{
    Animate("Idle01");
    body->SetupInstanceAnimTable();
    EXPECT_EQ(body->instanceAnimTable, nullptr) << "no generic states";
    State("GENERIC1", AnimState_EndLoop);
    body->SetupInstanceAnimTable();
    EXPECT_EQ(body->instanceAnimTable, nullptr) << "only one of the two";
    State("GENERIC2", AnimState_EndStop);
    body->SetupInstanceAnimTable();
    xAnimTable* own = body->instanceAnimTable;
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->Name, "NPC Instance");
    for (const char* name : {"GENERIC1", "GENERIC2"})
    {
        SCOPED_TRACE(name);
        const xAnimState* shared = xAnimTableGetState(table, name);
        const xAnimState* mine = xAnimTableGetState(own, name);
        ASSERT_NE(mine, nullptr);
        EXPECT_FLOAT_EQ(mine->Speed, 1.0f);
        // The shared states were made with a loop end and a stop end. The body's copies carry
        // neither.
        EXPECT_EQ(mine->Flags & AnimState_EndMask, 0u);
        ASSERT_NE(mine->Data, nullptr);
        // Two levels are at work: the file object is the body's own, while the raw animation data
        // under it is still shared. That split is what makes the swap at the end possible.
        EXPECT_NE(mine->Data, shared->Data) << "a file of its own";
        EXPECT_EQ(mine->Data->RawData[0], shared->Data->RawData[0]) << "over the shared animation";
    }
    // With no transitions in this table, how a state is entered depends on the blend time given to
    // SetInstanceAnimState.
    EXPECT_EQ(own->TransitionList, nullptr);

    // Playing one of them cuts at once for no blend, blends otherwise.
    body->SetInstanceAnimState(xStrHash("GENERIC2"), 0.0f);
    EXPECT_EQ(Layer().State, xAnimTableGetState(own, "GENERIC2"));
    EXPECT_EQ(Layer().Tran, nullptr);
    body->SetInstanceAnimState(xStrHash("GENERIC1"), 0.5f);
    EXPECT_EQ(Layer().State, xAnimTableGetState(own, "GENERIC1"));
    EXPECT_NE(Layer().Tran, nullptr) << "a blend";
    ASSERT_NE(Layer().Blend, nullptr);
    EXPECT_EQ(Layer().Blend->State, xAnimTableGetState(own, "GENERIC2")) << "blending out of the state before";
    // The state exists in the shared table and is still not found, because SetInstanceAnimState
    // looks in the body's own table. The current state plays on.
    body->SetInstanceAnimState(xStrHash("Idle01"), 0.0f);
    EXPECT_EQ(Layer().State, xAnimTableGetState(own, "GENERIC1")) << "not in the body's own table";

    // Swapping the body's animation leaves every other NPC's alone.
    Fixtures::RecordBlob other(Tools::WriteComboAnim(Fixtures::AnimSpec(10)));
    // Replaces the data pointer in the body's own file. The shared state must still point to the
    // old data afterwards.
    xAnimSetRawData(xAnimTableGetState(own, "GENERIC1"), other.data, 0);
    EXPECT_NE(xAnimTableGetState(table, "GENERIC1")->Data->RawData[0], other.data);
}

// Kept outside the test because the hook below is a plain function pointer, and a lambda that
// captured a counter could not be used for it.
int s_poses = 0;

// The hook is called once while a pose is evaluated, so its count shows how often the post-update
// does that work.
TEST_F(zNPCEntityTest, ThePostUpdateEvaluatesThePoseThroughTheHooks)
{
    Animate("Idle01");
    s_poses = 0;
    body->Model()->Anim->BeforeAnimMatrices = [](xAnimPlay*, Math::Quaternion*, Math::Vector*, Math::Vector*, int) {
        ++s_poses;
    };
    body->PostUpdate(1.0f / 60);
    EXPECT_EQ(s_poses, 1) << "one pose a frame";
    // An NPC that is not present costs no pose: the count stays at 1 after the second update.
    npc->present = false;
    body->PostUpdate(1.0f / 60);
    EXPECT_EQ(s_poses, 1) << "nothing while the NPC is not present";
    npc->present = true;
}

// The pairs live in global lists shared by all owners, so a body that is disabled must take its
// own out and leave the rest.
TEST_F(zNPCEntityTest, DisablingTheBodyRemovesItsAnimationEffectAndSoundPairsOnly)
{
    InitAnimFXInstances();
    xEnt other(nullptr);
    // The body's pairs are first and last with the other owner's in between. Removing while
    // walking the list must neither skip an entry nor drop the one in the middle.
    for (xEffectAttachIntf* owner : {static_cast<xEffectAttachIntf*>(body), static_cast<xEffectAttachIntf*>(&other),
                                     static_cast<xEffectAttachIntf*>(body)})
    {
        xAnimVFXPairs().Append().owner = owner;
        xAnimSFXPairs().Append().owner = owner;
    }
    body->Disable();
    ASSERT_EQ(xAnimVFXPairs().size, 1);
    ASSERT_EQ(xAnimSFXPairs().size, 1);
    EXPECT_EQ(xAnimVFXPairs().At(0).owner, &other);
    EXPECT_EQ(xAnimSFXPairs().At(0).owner, &other);
    DeInitAnimFXInstances(false);
}

// Sends the body its events one after another and reads the fields they set, including one whose
// parameters are too short and one the body does not handle.
TEST_F(zNPCEntityTest, TheBodysEventsAndParametersTooShortToRead)
{
    // The number is read with its high byte first, so these four bytes are 3.
    Send("Set Idle Anim Num", {0, 0, 0, 3});
    EXPECT_EQ(body->idleNumber, 3u);
    Send("Set Idle Anim Num", {0, 0});
    EXPECT_EQ(body->idleNumber, 3u) << "two bytes hold no number";

    Send("Visible", {});
    EXPECT_TRUE(body->visible);
    zEntEvent(nullptr, 0, body, 0xAE72E9E5, nullptr, FE_YES);
    EXPECT_FALSE(body->visible) << "the nameless hide";
    Send("Visible", {});
    EXPECT_TRUE(body->visible);

    // Each id raises one of the two flags. They last until the next post-update, so whatever reads
    // them has to do so within the frame.
    const std::array<uint32_t, 2> pokes = {0x96DB56DB, 0x96DB56DC};
    for (uint32_t poke : pokes)
        zEntEvent(nullptr, 0, body, poke, nullptr, FE_YES);
    EXPECT_TRUE(body->pokedA);
    EXPECT_TRUE(body->pokedB);
    body->PostUpdate(1.0f / 60);
    EXPECT_FALSE(body->pokedA || body->pokedB) << "cleared by every update";

    // The return value says whether the event was handled.
    EXPECT_FALSE(body->SystemEvent(nullptr, body, Util::EventId("Open"), nullptr)) << "not the body's";
}

// The root channels move the body: the translation along the body's own axes,
// the heading turning it about Y; a loop that wraps moves on through its end
// rather than jumping back; the rotation channel leaves the body upright.
TEST_F(zNPCEntityTest, TheAnimationsRootChannelsMoveAndTurnTheBodyAndALoopWrapsForward)
{
    // 2 seconds at 10 frames a second: 1 unit a second forward (local Z), a
    // tenth of a radian a frame of heading, and a tilt about X.
    Tools::ComboAnimSpec walk = Fixtures::AnimSpec(20);
    Tools::ComboAnimSpec tilt = Fixtures::AnimSpec(20);
    // Runs to 20 inclusive, because 20 frames have 21 samples. The last sample holds the total for
    // one pass of the loop, here 2 units, which the wrap needs.
    for (uint32_t f = 0; f <= 20; ++f)
    {
        walk.rootTranslation.push_back({0.0f, 0.0f, 0.1f * float(f)});
        walk.rootHeading.push_back(0.0f);
        tilt.rootTranslation.push_back({0.0f, 0.0f, 0.0f});
        tilt.rootHeading.push_back(0.01f * float(f));
        // The quaternion takes half the angle, so the tilt grows by 0.04 radians a frame. The
        // heading grows by 0.01 a frame, which is 0.1 radians after one second.
        const float half = 0.02f * float(f);
        tilt.rootRotation.push_back({std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    State("Walk", AnimState_EndLoop, walk);
    State("Tilt", AnimState_EndLoop, tilt);
    Animate("Walk");
    xMat4x3& m = body->Model()->Mat;
    // A quarter turn about Y, so motion along the body's own Z appears in the world's X and cannot
    // be confused with motion applied without turning it.
    body->SetFrameFromYaw(1.5707964f); // facing +X
    m.pos.assign(0.0f, 0.0f, 0.0f);

    // The layer's time is set by hand before each update. The body moves by the difference between
    // the root channel now and at the last update, so 0 to 0.5 seconds gives 0.5 units.
    Layer().Time = 0.5f;
    body->UpdateWithVelocity(1.0f / 60);
    EXPECT_NEAR(m.pos.x, 0.5f, 1e-4f) << "from the state's start, along the body's forward axis";
    EXPECT_NEAR(m.pos.z, 0.0f, 1e-4f);
    Layer().Time = 1.9f;
    body->UpdateWithVelocity(1.0f / 60);
    EXPECT_NEAR(m.pos.x, 1.9f, 1e-4f);
    Layer().Time = 0.1f; // wrapped
    // From 1.9 to the end at 2.0 is 0.1 and from the start to 0.1 is another 0.1, so x goes from
    // 1.9 to 2.1. Taking the plain difference would move the body back by 1.8.
    body->UpdateWithVelocity(1.0f / 60);
    EXPECT_NEAR(m.pos.x, 2.1f, 1e-4f) << "through the loop's end, not back";

    body->scalePhysDisp = 2.0f;
    Layer().Time = 0.2f;
    // A tenth of a second is 0.1 units, doubled to 0.2, so x goes from 2.1 to 2.3.
    body->UpdateWithVelocity(1.0f / 60);
    EXPECT_NEAR(m.pos.x, 2.3f, 1e-4f) << "displacement scaled by 2";
    body->scalePhysDisp = 1.0f;

    xAnimPlaySetState(&Layer(), xAnimTableGetState(table, "Tilt"), 0.0f);
    const float yaw = body->GetYaw();
    // Ten frames in, the heading has grown by 10 times 0.01. The tilt channel has reached 0.4
    // radians by then, which would bring up.y down to about 0.92 if it were applied.
    Layer().Time = 1.0f;
    body->UpdateWithVelocity(1.0f / 60);
    EXPECT_NEAR(body->GetYaw() - yaw, 0.1f, 1e-4f) << "turned by the heading's change";
    EXPECT_NEAR(m.up.y, 1.0f, 1e-5f) << "the rotation channel does not tilt the body";
    EXPECT_NEAR(m.at.y, 0.0f, 1e-5f);
}

// Red stays at 1 while green and blue are multiplied by a factor that falls to 0 and, once the
// timer has run out, climbs back to 1.
TEST_F(zNPCEntityTest, TheDamageFlashReachesFullRedInAQuarterSecondAndFadesBackAsFast)
{
    World::xOGModel* model = body->Model();
    // A value other than 0 or 1, so that any write to alpha during the flash would show.
    model->colorMultiplier.data[3] = 0.5f;
    body->damageColorTimer = 1.0f;
    const float dt = 1.0f / 20; // five steps a quarter second
    // The factor changes by 4 a second, which is 0.2 for each step of 0.05. It reaches 0 after
    // five steps, stays there until the one-second timer ends, and is back at 1 five steps later.
    const struct
    {
        float seconds; // since the timer began
        float factor;  // green and blue
    } steps[] = {{0.05f, 0.8f}, {0.15f, 0.4f}, {0.25f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f},
                 {1.05f, 0.2f}, {1.15f, 0.6f}, {1.25f, 1.0f}, {1.5f, 1.0f}};
    float t = 0.0f;
    for (const auto& s : steps)
    {
        // The small margin keeps rounding in the summed time from adding one step too many.
        while (t < s.seconds - 1e-4f)
        {
            body->PostUpdate(dt);
            t += dt;
        }
        EXPECT_NEAR(body->currentColorMultiplier, s.factor, 1e-4f) << s.seconds << " s";
        EXPECT_NEAR(model->colorMultiplier.y(), s.factor, 1e-4f) << s.seconds << " s";
        EXPECT_NEAR(model->colorMultiplier.z(), s.factor, 1e-4f) << s.seconds << " s";
        EXPECT_FLOAT_EQ(model->colorMultiplier.x(), 1.0f);
        EXPECT_FLOAT_EQ(model->colorMultiplier.w(), 0.5f) << "alpha is left alone";
    }
    body->damageColorTimer = 1.0f;
    body->PostUpdate(dt);
    // One step has already brought the factor down, so the reset has both the colour and the timer
    // to put back.
    body->ResetDamageColor();
    EXPECT_FLOAT_EQ(body->currentColorMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(body->damageColorTimer, 0.0f);
}

} // namespace

namespace {

class zNPCEntityCentre : public Fixtures::NPCBodyWorld
{
};

// Asks for the centre through the general entity function and through the body itself, and expects
// the same answer from both. The box comes from the phantom, since this body has no rigid body.
TEST_F(zNPCEntityCentre, ABodyWithoutARigidBodyAnswersItsPhantomsBoxCentre)
{
    zNPCEntity* body = NPC(&Template(), xVec3{3.0f, 0.0f, 4.0f})->npcEntity;
    ASSERT_NE(body->GetPhantomObject(), nullptr);
    xVec3 fromEntity{}, fromBody{};
    xEntGetCenterFromAABB(body, fromEntity);
    body->GetAABBCenter(fromBody);
    EXPECT_NEAR(fromEntity.x, 3.0f, 1e-3f);
    EXPECT_NEAR(fromEntity.y, 0.9f, 0.05f) << "half way up the 1.8 tall capsule";
    EXPECT_NEAR(fromEntity.z, 4.0f, 1e-3f);
    EXPECT_NEAR((fromEntity - fromBody).length(), 0.0f, 1e-5f);

    // Removing the collision removes the phantom as well, and the answer drops from about 0.9 up
    // the capsule to the model's origin at the feet.
    body->DisableCollision();
    xEntGetCenterFromAABB(body, fromEntity);
    EXPECT_NEAR((fromEntity - xVec3{3.0f, 0.0f, 4.0f}).length(), 0.0f, 1e-5f) << "no phantom: the model position";
}

} // namespace

namespace {

// The first player stands at `position`.
class FirstPlayerAt : public zPlayerQueriesNone
{
public:
    explicit FirstPlayerAt(xVec3 at) : position(at) {}
    // Answers for index 0 and reports every other player as absent without touching the output.
    bool ModelPosition(int index, xVec3& out) const override
    {
        if (index != 0)
            return false;
        out = position;
        return true;
    }
    xVec3 position;
};

class zNPCEntityMove : public Fixtures::NPCBodyWorld
{
protected:
    void TearDown() override
    {
        // The player queries are a global pointer to an object local to a test, so it is cleared
        // before the world is taken down.
        zSetPlayerQueries(nullptr);
        NPCBodyWorld::TearDown();
    }
};

// The physics step of a body at rest is skipped when no player is near, and floorCollision tells
// whether it ran. The distances of 40 and 60 lie on either side of the limit.
TEST_F(zNPCEntityMove, ARestingProxyMovesOnlyWithAPlayerWithin50Units)
{
    // The half height of 0.5 about a centre at -0.5 puts the top of the floor at y 0, where the
    // body stands.
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(100, 0.5f, 100), hkpMotion::MOTION_FIXED, eFixedLayer);
    const struct
    {
        const char* what;
        bool player;
        xVec3 playerAt;
        bool moves;
    } cases[] = {
        {"no player", false, {}, false},
        {"a player 60 units off", true, {60.0f, 0.0f, 0.0f}, false},
        {"a player 40 units off", true, {40.0f, 0.0f, 0.0f}, true},
    };
    for (const auto& c : cases)
    {
        FirstPlayerAt player(c.playerAt);
        zSetPlayerQueries(c.player ? &player : nullptr);
        // Standing on the floor: a step of the proxy finds the floor under it,
        // a skipped one leaves the contact unknown.
        zNPCEntity* body = NPC(&Template(), xVec3{0.0f, 0.0f, 0.0f})->npcEntity;
        ASSERT_NE(body->GetCharacterProxy(), nullptr) << c.what;
        // Any leftover velocity would make the body count as moving and step regardless of the
        // player.
        body->KillVelocity();
        body->UpdateWithVelocity(1.0f / 60);
        EXPECT_EQ(body->floorCollision, c.moves) << c.what;
        body->frame->vel.assign(1.0f, 0.0f, 0.0f);
        body->UpdateWithVelocity(1.0f / 60);
        EXPECT_TRUE(body->floorCollision) << c.what << ": a moving body always steps";
        // Taken out before the next row puts a new body in the same place.
        body->Disable();
    }
}

// The body's strength has no bound: a box of any mass it walks into is pushed
// along (a strength of a few hundred newtons would barely stir the heavy one).
TEST_F(zNPCEntityMove, AProxyWalkingIntoABoxPushesItWhateverItsMass)
{
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    for (float mass : {1.0f, 5000.0f})
    {
        // The near side of the box is at x 1.5 and its bottom rests on the floor, so the body
        // walks straight into it.
        hkpRigidBody* box = AddBox(hkVector4(2.0f, 0.5f, 0), hkVector4(0.5f, 0.5f, 0.5f),
                                   hkpMotion::MOTION_DYNAMIC, eDynamicSimpleObjLayer);
        box->setMass(mass);
        zNPCEntity* body = NPC(&Template(), xVec3{0.0f, 0.0f, 0.0f})->npcEntity;
        const hkVector4 start = box->getPosition();
        // 40 steps at 3 units a second are 2 units of walking, enough to reach the box and push on
        // past its near side.
        for (int i = 0; i < 40; ++i)
        {
            body->PreUpdate(1.0f / 60);
            // Set again for every step, so that what the contact does to the velocity in one frame
            // does not slow the walk in the next.
            body->frame->vel.assign(3.0f, 0.0f, 0.0f);
            body->UpdateWithVelocity(1.0f / 60);
            // The body's update only pushes against the box; stepping the world is what moves it.
            xHavok_UpdateSimWorld(1.0f / 60);
        }
        EXPECT_GT(box->getPosition().x() - start.x(), 0.2f) << "a box of mass " << mass << " was pushed along";
        body->Disable();
        // The box is removed along with the body so that the heavy one does not start inside the
        // light one.
        xHavok_RemoveFromSimWorld(box);
    }
}

// A teleport puts the body (and, completed, its proxy) at the matrix with no
// motion left; a teleporting update keeps a proxy body where its model stands
// frame after frame, without the sweep and without sinking.
TEST_F(zNPCEntityMove, ATeleportPlacesTheBodyAndItsProxyAndTeleportingUpdatesKeepItThere)
{
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(50, 0.5f, 50), hkpMotion::MOTION_FIXED, eFixedLayer);
    zNPCEntity* body = NPC(&Template(), xVec3{0.0f, 0.0f, 0.0f})->npcEntity;
    ASSERT_NE(body->GetCharacterProxy(), nullptr);
    // Motion left over from before the teleport, which must not carry on from the new place.
    body->frame->vel.assign(4.0f, 0.0f, 0.0f);
    body->frame->dpos.assign(1.0f, 0.0f, 0.0f);
    xMat4x3 to = body->Model()->Mat;
    to.pos.assign(10.0f, 0.0f, -5.0f);
    body->TeleportComplete(to);
    EXPECT_EQ(body->Model()->Mat.pos.x, 10.0f);
    // The old matrix moves too. If it stayed behind, the next frame would take the jump for
    // ordinary movement.
    EXPECT_EQ(body->frame->oldmat.pos.z, -5.0f);
    EXPECT_EQ(body->frame->vel.length2(), 0.0f);
    EXPECT_EQ(body->frame->dpos.length2(), 0.0f);
    const hkVector4 proxyAt = body->GetCharacterProxy()->getPosition();
    EXPECT_NEAR(proxyAt.x(), 10.0f, 1e-5f);
    EXPECT_NEAR(proxyAt.z(), -5.0f, 1e-5f);

    for (int i = 0; i < 30; ++i)
        body->UpdateWithTeleport(1.0f / 60);
    EXPECT_NEAR(body->Model()->Mat.pos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(body->Model()->Mat.pos.y, 0.0f, 1e-4f) << "read back at the model's height every frame";
    EXPECT_TRUE(body->floorCollision) << "on the floor";
    EXPECT_TRUE(body->entityPosUpdated);

    // CopyFrame copies the values into the body's own frame, so the local one may go out of scope
    // afterwards.
    xEntFrame copy{};
    copy.vel.assign(1.0f, 2.0f, 3.0f);
    copy.mode = 7;
    body->CopyFrame(&copy);
    EXPECT_EQ(body->frame->vel.y, 2.0f);
    EXPECT_EQ(body->frame->mode, 7u);
}

} // namespace

namespace {

// NPC bodies riding and carrying through the drive and the driven-link tree.
class zNPCEntityRide : public Fixtures::NPCBodyWorld
{
protected:
    void SetUp() override
    {
        NPCBodyWorld::SetUp();
        // The driven links add their own duties to the scene, so the current set is saved and
        // emptied before the services are installed.
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zNeoDrivenLinkInstallSceneServices();
        zNeoDrivenLink::Init();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: links first, then services, then the saved duties.
        // All of it comes before the base takes down the entities the links refer to.
        zNeoDrivenLink::Reset();
        zNeoDrivenLinkRemoveSceneServices();
        zSceneRestoreDuties(saved);
        NPCBodyWorld::TearDown();
    }

    // A plain entity with a frame at `pos`.
    xEnt* Plain(xVec3 pos)
    {
        return Make(Asset({{"Pos", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}}}), 1, XENT_COLLTYPE_DYN);
    }

    zSceneDutySet saved;
};

TEST_F(zNPCEntityRide, TheFrameAndDriveComeFromTheFactoryAndTheResetSetsThemUp)
{
    // The count is taken after a first NPC, so that the difference below is the cost of one more
    // body and nothing from bringing up the factory.
    NPC(nullptr, xVec3{}); // the scene's factory is up from here
    const int before = zNPCManager::FactoryBlocksInUse();
    zNPCEntity* body = NPC(nullptr, xVec3{1.0f, 0.0f, 2.0f}, 0.5f)->npcEntity;
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse() - before, 2) << "the frame and the drive";
    ASSERT_NE(body->frame, nullptr);
    ASSERT_NE(body->npcDrive, nullptr);
    // A format of 0 or more shows that the factory knows the block as one in use.
    EXPECT_EQ(zNPCManager::factory.FormatOfBlockInUse(body->frame) >= 0, true);
    EXPECT_EQ(zNPCManager::factory.FormatOfBlockInUse(body->npcDrive) >= 0, true);

    EXPECT_EQ(body->frame->rot.axis, (xVec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(body->frame->oldrot.axis, (xVec3{0.0f, 1.0f, 0.0f}));
    EXPECT_NEAR(body->frame->rot.angle, body->GetYaw(), 1e-6f);
    EXPECT_NEAR(body->frame->rot.angle, 0.5f, 1e-5f) << "the body's heading";
    EXPECT_EQ(body->npcDrive->driven, body);
    EXPECT_EQ(body->npcDrive->flags, uint32_t(XENTDRIVE_YAW)) << "turns with its driver, mounted on nothing";
    EXPECT_EQ(body->npcDrive->driver, nullptr);

    ASSERT_NE(body->Model(), nullptr);
    // Static because the hook is a function pointer and its lambda cannot capture a local. The
    // separate assignment below clears it on every run, which the declaration alone would not do.
    static World::xOGModel* destroyed;
    destroyed = nullptr;
    const auto destroy = World::xOGModelHandle::deferDestroy;
    // Notes the model and still destroys it as usual, so the test does not change what happens to
    // it.
    World::xOGModelHandle::deferDestroy = [](World::xOGModel* m) {
        destroyed = m;
        m->DeferDestroy();
    };
    // Fetched before detaching, as the body has no model afterwards. The pointer is later compared
    // by address and not followed.
    World::xOGModel* model = body->Model();
    body->Detached(nullptr);
    // The hook is global, so it is put back before the checks.
    World::xOGModelHandle::deferDestroy = destroy;
    EXPECT_EQ(body->frame, nullptr);
    EXPECT_EQ(body->npcDrive, nullptr);
    EXPECT_EQ(zNPCManager::FactoryBlocksInUse(), before) << "both given back";
    EXPECT_EQ(destroyed, model) << "the model goes with the attachment";
    EXPECT_EQ(body->Model(), nullptr);
}

// The body is carried by how far its driver has moved since the last update, not placed at the
// driver's position. The first PreUpdate with a driver that has not moved therefore leaves it
// where it is, one unit above.
TEST_F(zNPCEntityRide, AMountedBodyFollowsItsDriverInItsPreUpdate)
{
    xEnt* floor = Plain({0.0f, 0.0f, 0.0f});
    zNPCEntity* body = NPC(nullptr, xVec3{0.0f, 1.0f, 0.0f})->npcEntity;
    xEntDriveMount(body->npcDrive, floor, -1.0f);
    body->PreUpdate(1.0f / 60);
    EXPECT_NEAR(body->Model()->Mat.pos.x, 0.0f, 1e-5f) << "the driver has not moved yet";
    floor->Model()->Mat.pos.x += 1.0f;
    body->PreUpdate(1.0f / 60);
    EXPECT_NEAR(body->Model()->Mat.pos.x, 1.0f, 1e-5f) << "carried by the driver's move";
    EXPECT_NEAR(body->Model()->Mat.pos.y, 1.0f, 1e-5f);
}

// Builds a chain of floor, body and rider in which the body is both carried and a carrier, then
// moves the body by hand and sees whether the rider follows.
TEST_F(zNPCEntityRide, ABodyThatMovedCarriesItsRidersUnlessItIsSimulated)
{
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(50, 0.5f, 50), hkpMotion::MOTION_FIXED, eFixedLayer);
    // In the second row the body is flagged as moved but has not changed place, so the rider stays
    // at 0. In the last row the body did move by 1, yet a simulated body does not pass that on.
    const struct
    {
        const char* what;
        int collisionType; // of the template; -1: no template
        float move;
        float riderX;
    } cases[] = {
        {"a body without a controller that moved", -1, 1.0f, 1.0f},
        {"a body that stood still", -1, 0.0f, 0.0f},
        {"a character proxy (keyframed by its sweep) that moved", eNPCEntityCollType_CharacterProxy, 1.0f, 1.0f},
        {"a simulated character rigid body that moved", eNPCEntityCollType_CharacterRigidBody, 1.0f, 0.0f},
    };
    float z = 0.0f;
    for (const auto& c : cases)
    {
        // Each row is built 5 units further along z, clear of the entities the rows before it left
        // in the world.
        z += 5.0f;
        const Sext::NPCTemplate* t =
            c.collisionType < 0 ? nullptr : &Template({{"CollisionType", c.collisionType}});
        zNPCEntity* body = NPC(t, xVec3{0.0f, 0.0f, z})->npcEntity;
        // The body rides a still floor and carries a rider: a pass moves the
        // rider by the body's move; without the pass only the body's own link
        // runs, which puts the body back where the floor holds it, and the
        // rider with it.
        xEnt* floor = Plain({0.0f, -1.0f, z});
        floor->DriveAttach(body, 0, -1);
        xEnt* rider = Plain({0.0f, 2.0f, z});
        body->DriveAttach(rider, 0, -1);
        // Attaching the rider should have marked the body as a driver. Without that mark the rest
        // of the row would show nothing.
        ASSERT_TRUE(body->isDriving) << c.what;
        body->PreUpdate(1.0f / 60);
        // Moved after the PreUpdate, so that the link to the still floor does not see the change
        // before the post-update and the link pass run.
        body->Model()->Mat.pos.x += c.move;
        body->entityPosUpdated = true; // moved by its own means this frame
        body->PostUpdate(1.0f / 60);
        zNeoDrivenLink::ProcessMoves(1.0f / 60);
        EXPECT_NEAR(rider->Model()->Mat.pos.x, c.riderX, 1e-4f) << c.what;
        body->Disable();
    }
}

} // namespace
