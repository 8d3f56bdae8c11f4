// The game entity's animation events over a real model whose player plays a
// table of numbered states with files written by the tools: "AnimPlay" and its
// blend rule, the numbers the name tables hold, "AnimStop" keeping the time,
// pausing, and the blends zEntTransitionToState starts.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/World/World.h"
#include "Game/Entities/zEnt.h"
#include "Schema/Sext/Events.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderScene.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace zEntTest {

using Fixtures::RecordBlob;
using nlohmann::json;

constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000;
constexpr uint32_t kAnimPlay = 0x6A66E1C9, kAnimPlayLoop = 0x8E0B3921, kAnimStop = 0x6ACFEA03;
constexpr uint32_t kAnimPause = 0x71316E19, kAnimResume = 0x2946B62E, kAnimTogglePause = 0x7BE98441;

// The parameters of an animation event as a link stores them, written by the
// tools' record writer.
struct PlayParams
{
    // The number goes in param0, the speed in param2 and the blend in param3; param1 is not set
    // here. The pointer from get() points into the blob, so the object must outlive every use of
    // it.
    PlayParams(uint32_t number, float speed, float blend)
        : blob("EventActionAnimPlay", json{{"param0", number}, {"param2", speed}, {"param3", blend}})
    {
    }
    Sext::EventAny* get() { return &blob.As<Sext::EventAny>(); }
    RecordBlob blob;
};

// Builds one model whose animation table holds 43 states, then feeds events to zEntAnimEventCore
// and reads the result from the model's first animation layer. Each test starts in the state
// "other", which no event number names, so that a state left alone and a state chosen look
// different.
class AnimEvents : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        xMath3Init();
        World::WorldPrivate::primaryScene = &scene.scene;
        world.TexturedQuad(kModel, kMaterial, GXColor{255, 255, 255, 255});
        xAnimTempTransitionInit(4);
        xAnimTempStateInit(4);
        xAnimPoolInit(&pool, 2, 1, 1);
        table = xAnimTableNew("entity", 0, nullptr, nullptr);
        // stop00 .. stop39 and loop07 and loop39, each a 2-second file.
        for (int n = 0; n < 40; ++n)
            State("stop%02d", n);
        // Only two loops exist, so a loop event with number 2, which asks for loop01, has nothing
        // to find.
        State("loop%02d", 7);
        State("loop%02d", 39);
        // The name has no conversion in it, so snprintf ignores the -1.
        State("other", -1);
        instance = std::make_unique<RecordBlob>("ModelInstance", json{{"modelPrototypeID", kModel}});
        ASSERT_TRUE(instance->Fix("ModelInstance"));
        handle.data = World::xOGModel::Create(instance->As<World::ModelInstanceAsset>(),
                                              World::ModelInstanceArticle::eDontCastShadow);
        ASSERT_NE(handle.data, nullptr) << world.reports;
        model()->Anim = xAnimPoolAlloc(&pool, nullptr, table, model());
        ASSERT_NE(model()->Anim, nullptr);
        xAnimPlaySetState(&Layer(), xAnimTableGetState(table, "other"), 0.0f);
    }
    void TearDown() override
    {
        // The model is destroyed while the primary scene is still set and before the base
        // fixture's teardown.
        handle.Destroy();
        World::WorldPrivate::primaryScene = nullptr;
        xMemLevelTest::TearDown();
    }

    void State(const char* format, int n)
    {
        char name[16];
        std::snprintf(name, sizeof name, format, n);
        // Appending to a deque leaves the existing strings where they are, so earlier c_str()
        // pointers stay valid. A vector could move short strings as it grows and leave the table
        // with dangling names.
        names.emplace_back(name);
        xAnimState* s = xAnimTableNewState(table, names.back().c_str(), 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        // Each blob sits in its own heap object, because xAnimFileNew is handed the address of its
        // data and the vector of pointers may be reallocated.
        blobs.push_back(std::make_unique<RecordBlob>(Tools::WriteComboAnim(Fixtures::AnimSpec(20))));
        xAnimTableAddFileID(table, xAnimFileNew(blobs.back()->data, "file", 0, nullptr), s->ID, 0, 0);
    }

    World::xOGModel* model() { return handle.data; }
    xAnimSingle& Layer() { return model()->Anim->Single[0]; }
    // A layer with no state reads as an empty name, so the string comparisons fail cleanly instead
    // of dereferencing null.
    const char* Playing() { return Layer().State ? Layer().State->Name : ""; }

    // The parameter record lives only until this call returns.
    void Send(uint32_t event, uint32_t number, float speed, float blend)
    {
        PlayParams p(number, speed, blend);
        zEntAnimEventCore(model(), table, event, p.get(), nullptr);
    }

    Fixtures::RenderAssetWorld world;
    Fixtures::TestScene scene;
    std::unique_ptr<RecordBlob> instance;
    World::xOGModelHandle handle;
    xMemPool pool;
    xAnimTable* table = nullptr;
    std::deque<std::string> names; // the table keeps pointers to the names
    std::vector<std::unique_ptr<RecordBlob>> blobs;
};

TEST_F(AnimEvents, AnimPlayChoosesTheNumberedStateBlendAndSpeed)
{
    // A number n stands for the state numbered n - 1: 8 plays stop07 or loop07, and 40 plays
    // stop39. The expected reciprocal is 1 / blend, so 0.5 s gives 2 and the default 0.2 s gives
    // 5. A speed of 0 in a row is expected to give 1, not a standstill.
    const struct
    {
        const char* what;
        uint32_t event;
        uint32_t number;
        float speed;
        float blend;
        const char* state;   // playing afterwards
        float blendRecip;    // of the running blend; 0: switched at once
        float layerSpeed;
    } cases[] = {
        {"number 0 does nothing", kAnimPlay, 0, 0, 0, "other", 0, 1},
        {"number 1 plays stop00, blend 0 means 0.2 s", kAnimPlay, 1, 0, 0, "stop00", 5, 1},
        {"a negative blend switches at once", kAnimPlay, 1, 2, -1, "stop00", 0, 2},
        {"a positive blend lasts that long", kAnimPlay, 8, 0.5f, 0.5f, "stop07", 2, 0.5f},
        {"the loop variant", kAnimPlayLoop, 8, 0, -1, "loop07", 0, 1},
        {"number 40 is the last of the table", kAnimPlay, 40, 0, -1, "stop39", 0, 1},
        {"a number past the tables finds no state", kAnimPlay, 41, 0, -1, "other", 0, 1},
        {"a missing loop state", kAnimPlayLoop, 2, 0, -1, "other", 0, 1},
    };
    for (const auto& c : cases)
    {
        // Each row starts again from "other" at speed 1 with no blend; otherwise the rows that
        // expect no change would see what the row before left.
        xAnimPlaySetState(&Layer(), xAnimTableGetState(table, "other"), 0.0f);
        Layer().CurrentSpeed = 1.0f;
        Layer().Tran = nullptr;
        // The count is taken before the event, so the check below measures only what this event
        // took.
        const uint32_t tempsBefore = xAnimTempTransitionsInUse();
        Send(c.event, c.number, c.speed, c.blend);
        EXPECT_STREQ(Playing(), c.state) << c.what;
        EXPECT_FLOAT_EQ(Layer().CurrentSpeed, c.layerSpeed) << c.what;
        if (c.blendRecip > 0)
        {
            ASSERT_NE(Layer().Tran, nullptr) << c.what;
            EXPECT_FLOAT_EQ(Layer().Tran->BlendRecip, c.blendRecip) << c.what;
            // A running blend holds exactly one transition of the temporary pool.
            EXPECT_EQ(xAnimTempTransitionsInUse(), tempsBefore + 1) << c.what;
        }
        else
            EXPECT_EQ(Layer().Tran, nullptr) << c.what;
        // The chosen speed is written to the state as well as to the layer. Number 1 is the one
        // that names stop00, so the third row must leave 2 there, while rows with other numbers
        // must leave it at 1.
        EXPECT_FLOAT_EQ(xAnimTableGetState(table, "stop00")->Speed, c.number == 1 ? c.layerSpeed : 1.0f) << c.what;
        // The state belongs to the table and keeps its speed between rows. Without this, the 2
        // from the third row would still be there when the next row expects 1.
        xAnimTableGetState(table, "stop00")->Speed = 1.0f;
        // Let any running blend finish, giving its temporary transition back.
        xAnimPlayUpdate(model()->Anim, 1.0f, false);
    }
}

TEST_F(AnimEvents, AnimPlayWithoutParametersOrTableDoesNothing)
{
    zEntAnimEventCore(model(), table, kAnimPlay, nullptr, nullptr);
    EXPECT_STREQ(Playing(), "other");
    // With a table, these values would switch to stop00 at once, so staying in "other" can only
    // come from the missing table.
    PlayParams p(1, 0, -1);
    zEntAnimEventCore(model(), nullptr, kAnimPlay, p.get(), nullptr);
    EXPECT_STREQ(Playing(), "other");
    // There is no layer left to inspect; the check is that the call returns.
    zEntAnimEventCore(nullptr, table, kAnimPlay, p.get(), nullptr);
}

TEST_F(AnimEvents, AnimStopTurnsALoopIntoItsStopAtOnceKeepingTheTime)
{
    // The negative blend starts loop07 without a transition, so a transition found after the stop
    // could only come from the stop itself.
    Send(kAnimPlayLoop, 8, 0, -1);
    xAnimPlayUpdate(model()->Anim, 0.5f, false);
    const float time = Layer().Time;
    // At time 0, a stop that kept the time could not be told from one that started over.
    ASSERT_GT(time, 0.0f);
    zEntAnimEventCore(model(), table, kAnimStop, nullptr, nullptr);
    EXPECT_STREQ(Playing(), "stop07");
    // Compared exactly: the time is carried over, not worked out again.
    EXPECT_EQ(Layer().Time, time);
    EXPECT_EQ(Layer().Tran, nullptr) << "no blend";

    // The stop's name is the playing name with its first two letters replaced by "st": "loop07"
    // becomes "stop07", but "other" becomes a name the table does not hold, and the layer stays as
    // it was.
    xAnimPlaySetState(&Layer(), xAnimTableGetState(table, "other"), 0.0f);
    zEntAnimEventCore(model(), table, kAnimStop, nullptr, nullptr);
    EXPECT_STREQ(Playing(), "other") << "\"sther\" is no state";
}

TEST_F(AnimEvents, PauseResumeAndToggleSetTheLayerSpeed)
{
    // Toggling looks only at whether the speed is zero: 0.5 goes to 0, and 0 goes to 1. The speed
    // from before the pause is not remembered, so a layer paused at 0.5 comes back at 1.
    const struct
    {
        uint32_t event;
        float before;
        float after;
    } cases[] = {{kAnimPause, 1, 0}, {kAnimResume, 0, 1}, {kAnimTogglePause, 0.5f, 0}, {kAnimTogglePause, 0, 1}};
    for (const auto& c : cases)
    {
        Layer().CurrentSpeed = c.before;
        zEntAnimEventCore(model(), table, c.event, nullptr, nullptr);
        EXPECT_FLOAT_EQ(Layer().CurrentSpeed, c.after) << std::hex << c.event;
    }
}

TEST_F(AnimEvents, TransitionsFallBackToASwitchWhenThePoolIsEmpty)
{
    xAnimState* target = xAnimTableGetState(table, "stop03");
    // The transitions are held through the call under test, so the pool stays empty while it runs.
    std::vector<xAnimTransition*> held;
    while (xAnimTransition* t = xAnimTempTransitionAlloc(nullptr))
        held.push_back(t);
    // A blend of 0.5 s is asked for, but with no transition to carry it the state must still
    // change, at once and from its beginning.
    zEntTransitionToState(model()->Anim, target, 0.5f);
    EXPECT_STREQ(Playing(), "stop03");
    EXPECT_EQ(Layer().Tran, nullptr);
    EXPECT_EQ(Layer().Time, 0.0f);
    for (xAnimTransition* t : held)
        xAnimTempTransitionFree(t);
}

} // namespace zEntTest
