// Object systems made from records written by the tools, each object a model
// of the tools' quad: emission by rate and burst, the 256 shared objects,
// ageing (slow motion, forced rates), colour, the up vector, and the kind the
// effect spawner runs them through.
#include "Game/Frame/zGlobals.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Game/Effects/zFXObjectSystem.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Game/Frame/zViewport.h"
#include "Tests/fixtures/EntityTestWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using FX::Objects::SystemInstance;
using FX::Objects::zFXObjectSystem;
using nlohmann::json;

// Runs object systems from record to model. System() writes a record and activates it as an
// entity, Start() registers an instance of it and sets it running, and FX::Objects::Update() then
// emits and ages the objects of all instances in one shared pool. The tests read that pool through
// LiveObjects() and LiveObject(), in total or by system. The last test lets an effect script
// create the instance instead of Start().
class ObjectSystems : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        init_genrand(5);
        zViewportNS::viewports[0].isActive = true;
        FX::Objects::SceneEnter(4);
    }
    void TearDown() override
    {
        // The instances go first, while the object scene and the systems they were made from still
        // exist. The slowdown below is a global, so it is put back to 0 for the next test.
        instances.clear();
        FX::Objects::SceneExit();
        zViewportNS::viewports[0].isActive = false;
        globals.slowdown = 0;
        EntityTestWorld::TearDown();
    }

    // A system of the record's ObjectData fields over the quad model, never
    // culled by distance.
    zFXObjectSystem* System(json data)
    {
        // data is a copy, so adding the model doesn't change the caller's JSON.
        data["Model"] = {{"Model", {{"modelPrototypeID", kQuadModel}}}};
        const uint64_t uid = next++;
        assets.Record(uid, "FXObjectSystem",
                      {{"base", {{"id", uid}}},
                       {"ObjectData", data},
                       {"ObjectEmitterParameters", {{"Culling", {{"cullDistance", -1}}}}}});
        auto* system = xBaseCast<zFXObjectSystem>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(system, nullptr) << assets.reports;
        return system;
    }
    // A running instance, as the effect spawner starts one.
    SystemInstance& Start(zFXObjectSystem* system)
    {
        // The vector holds pointers, so an instance keeps its address when the vector grows. The
        // reference returned for a first instance stays valid after a second one is started.
        instances.push_back(std::make_unique<SystemInstance>(system));
        SystemInstance& instance = *instances.back();
        instance.SetRunning(false);
        instance.RegisterSelf();
        instance.SetRunning(true);
        return instance;
    }
    // The rate has two meanings: objects per second for a steady emitter, and the number of
    // objects for a burst. Objects move along +x, and a life of 0 makes objects that don't age by
    // themselves.
    static json Emit(float rate, bool burst, float life)
    {
        return {{"Emit", {{"velDir", {{"x", 1}}}, {"Burst", burst}, {"EmitRate", rate}, {"Lifetime", {{"Base", life}}}}}};
    }

    std::vector<std::unique_ptr<SystemInstance>> instances;
    uint64_t next = 0xB000;
};

// 120 objects a second over a frame of 1/60 s would be two, but one is created, so five frames
// give 5 objects and not 10. The life of 10 s keeps any from dying during the count.
TEST_F(ObjectSystems, ARateAboveTheFrameRateStillEmitsOneObjectAFrame)
{
    zFXObjectSystem* system = System(Emit(120, false, 10));
    SystemInstance& instance = Start(system);
    for (int frame = 1; frame <= 5; ++frame)
    {
        FX::Objects::Update(1.0f / 60.0f);
        EXPECT_EQ(FX::Objects::LiveObjects(system), frame);
    }
    EXPECT_EQ(instance.Data()->mObjectsAlive, 5);
    const FX::Objects::Local::object_instance* object = FX::Objects::LiveObject(0);
    ASSERT_NE(object->ogModel, nullptr);
    EXPECT_TRUE(object->ogModel->IsShown());
}

// The burst comes in the first update and ends the emitting, so the second update adds nothing.
// The five further updates bring the objects to 0.7 s, past their life of 0.5 s. The instance
// outlives its emitting and has stopped by the update after that.
TEST_F(ObjectSystems, ABurstEmitsItsCountOnceAndStopsWhenTheyAreGone)
{
    zFXObjectSystem* system = System(Emit(5, true, 0.5f));
    SystemInstance& instance = Start(system);
    FX::Objects::Update(0.1f);
    EXPECT_EQ(FX::Objects::LiveObjects(system), 5);
    EXPECT_FALSE(instance.mIsEmitting);
    FX::Objects::Update(0.1f);
    EXPECT_EQ(FX::Objects::LiveObjects(system), 5);
    for (int i = 0; i < 5; ++i)
        FX::Objects::Update(0.1f);
    EXPECT_EQ(FX::Objects::LiveObjects(system), 0);
    EXPECT_EQ(instance.Data()->mObjectsAlive, 0);
    FX::Objects::Update(0.1f);
    EXPECT_FALSE(instance.mIsRunning);
}

// Two bursts of 200 ask for 400 objects and the pool holds 256. Only the sum of both instances is
// checked, so the test doesn't depend on how they share the pool.
TEST_F(ObjectSystems, The257thLiveObjectIsNotCreated)
{
    zFXObjectSystem* system = System(Emit(200, true, 10));
    SystemInstance& first = Start(system);
    SystemInstance& second = Start(system);
    FX::Objects::Update(0.1f);
    EXPECT_EQ(FX::Objects::LiveObjects(), 256);
    EXPECT_EQ(first.Data()->mObjectsAlive + second.Data()->mObjectsAlive, 256);
    // Killing one slot frees its objects only.
    first.KillAll();
    // The pool's total and the instance's own count must agree after the kill, and the objects
    // left must all carry the second instance's slot.
    EXPECT_EQ(FX::Objects::LiveObjects(), second.Data()->mObjectsAlive);
    for (int i = 0; i < FX::Objects::LiveObjects(); ++i)
        EXPECT_EQ(FX::Objects::LiveObject(i)->poolIdx, second.mPoolIdx);
}

TEST_F(ObjectSystems, SlowMotionAdvancesObjectsAtRealTimeSpeed)
{
    json data = Emit(1, true, 1);
    data["Update"] = {{"Motion", {{"Speed", {{"Magnitude", {{"Min", 1}, {"Max", 1}}}}}}}};
    zFXObjectSystem* system = System(data);
    Start(system);
    globals.slowdown = 1;
    FX::Objects::Update(0.1f);
    const FX::Objects::Local::object_instance* object = FX::Objects::LiveObject(0);
    ASSERT_NE(object, nullptr);
    // With the slowdown on, an update of 0.1 s counts as 0.2 s. An object is also aged in the
    // update that creates it. At speed 1 along +x it has moved 0.2 as well, and its model's matrix
    // must show the same position.
    EXPECT_NEAR(object->age, 0.2f, 1e-5f);
    EXPECT_NEAR(object->loc.x, 0.2f, 1e-5f);
    EXPECT_NEAR(object->ogModel->Mat.pos.x, 0.2f, 1e-5f);
}

// With life 0 nothing changes over 10 s. A forced rate of 2 adds 2 * 0.25 = 0.5 to the age per
// update, so the first leaves the objects alive and the second brings them to 1, where they end.
TEST_F(ObjectSystems, ObjectsThatNeverAgeFollowTheForcedRateOrDieWithTheStop)
{
    zFXObjectSystem* system = System(Emit(3, true, 0));
    SystemInstance& instance = Start(system);
    for (int i = 0; i < 20; ++i)
        FX::Objects::Update(0.5f);
    EXPECT_EQ(FX::Objects::LiveObjects(system), 3);
    instance.SetForcedAgeRate(2.0f);
    FX::Objects::Update(0.25f);
    EXPECT_EQ(FX::Objects::LiveObjects(system), 3);
    FX::Objects::Update(0.25f);
    EXPECT_EQ(FX::Objects::LiveObjects(system), 0) << "half a second at rate 2";

    zFXObjectSystem* still = System(Emit(3, true, 0));
    SystemInstance& stopped = Start(still);
    FX::Objects::Update(0.5f);
    ASSERT_EQ(FX::Objects::LiveObjects(still), 3);
    // No rate is forced here, so ageing would not remove these objects. Stopping the instance
    // kills them at once, without another update.
    stopped.SetRunning(false);
    EXPECT_EQ(FX::Objects::LiveObjects(still), 0);
}

// One update of 0.5 s puts the object halfway through its life of 1 s. Max and Max2 are equal, so
// the end colour is the same wherever between them it is picked, and equal Min and Max fix the
// sizes.
TEST_F(ObjectSystems, ColourAndAlphaRunFromMinTowardTheObjectsEndOverItsLife)
{
    json data = Emit(1, true, 1);
    data["Update"] = {{"Colors",
                       {{"Alpha", {{"Min", 1}, {"Max", 0}}},
                        {"Color",
                         {{"Min", {{"r", 1}, {"g", 0}, {"b", 0}}},
                          {"Max", {{"r", 0}, {"g", 0}, {"b", 1}}},
                          {"Max2", {{"r", 0}, {"g", 0}, {"b", 1}}}}}}},
                      {"Size",
                       {{"Width", {{"Min", 1}, {"Max", 1}}},
                        {"Height", {{"Min", 2}, {"Max", 2}}},
                        {"Depth", {{"Min", 3}, {"Max", 3}}}}}};
    zFXObjectSystem* system = System(data);
    Start(system);
    FX::Objects::Update(0.5f);
    const World::xOGModel* model = FX::Objects::LiveObject(0)->ogModel;
    ASSERT_NE(model, nullptr);
    // Colour goes through whole bytes: half of 255 is 127.5, which becomes 127. Alpha stays a
    // float and must be 0.5, which 127/255 would miss by more than the tolerance.
    EXPECT_NEAR(model->colorMultiplier.x(), 127.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(model->colorMultiplier.y(), 0.0f, 1e-5f);
    EXPECT_NEAR(model->colorMultiplier.z(), 127.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(model->colorMultiplier.w(), 0.5f, 1e-5f);
    // The rows carry the sizes.
    EXPECT_NEAR(model->Mat.left.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(model->Mat.up.length(), 2.0f, 1e-5f);
    EXPECT_NEAR(model->Mat.at.length(), 3.0f, 1e-5f);
}

TEST_F(ObjectSystems, TheUpVectorFlipsAModelWhoseZAxisWouldPointDown)
{
    for (bool useUp : {false, true})
    {
        json data = Emit(1, true, 1);
        data["Update"] = {{"Motion", {{"Rotation", {{"UseUpVector", useUp}, {"UpVector", {{"y", 1}}}}}}},
                          {"Size",
                           {{"Width", {{"Min", 1}, {"Max", 1}}},
                            {"Height", {{"Min", 1}, {"Max", 1}}},
                            {"Depth", {{"Min", 1}, {"Max", 1}}}}}};
        zFXObjectSystem* system = System(data);
        SystemInstance& instance = Start(system);
        // An emitter turned to look straight down.
        const xVec3 down = {0, -1, 0};
        // The transform is turned before the first update, because that is when the burst takes
        // its direction from it.
        xMat3x3LookVec3(&instance.mBaseTransform.transform, &down);
        FX::Objects::Update(0.1f);
        // The object of the first pass is still alive in the second, so the newest one is read
        // from the end of the list.
        const World::xOGModel* model = FX::Objects::LiveObject(FX::Objects::LiveObjects() - 1)->ogModel;
        ASSERT_NE(model, nullptr);
        EXPECT_NEAR(model->Mat.at.y, useUp ? 1.0f : -1.0f, 1e-4f) << useUp;
        // Flipped as a whole: still a rotation's rows, each negated.
        EXPECT_NEAR(xVec3::cross(model->Mat.left, model->Mat.up).dot(model->Mat.at), useUp ? -1.0f : 1.0f, 1e-4f);
    }
}

TEST_F(ObjectSystems, AnEffectScriptsObjectEventRunsAnInstanceOfTheSystem)
{
    zFXObjectSystem* system = System(Emit(4, true, 0.5f));
    FX::zFXSpawnWithSoundAssetMultiple::SceneInit();
    const json event = {{"effectId", system->id}, {"startTime", 0}, {"duration", 1}, {"chance", 1}};
    const json timing = {{"playTime", 2}, {"cycleTime", 0}, {"loop", false}, {"chance", 1}};
    const uint64_t uid = next++;
    assets.Record(uid, "FXSpawn",
                  {{"base", {{"id", uid}, {"baseFlags", 1}}}, {"Timing", timing}, {"ScriptEvents", {event}}});
    auto* script = dynamic_cast<FX::zFXSpawnObject*>(assets.Activate<World::Entity>(uid));
    ASSERT_NE(script, nullptr) << assets.reports;
    script->Run();
    // The script is updated first so that its event has started an instance by the time the
    // objects are updated and the burst is emitted.
    script->Update(0.1f);
    FX::Objects::Update(0.1f);
    EXPECT_EQ(FX::Objects::LiveObjects(system), 4);
    EXPECT_FALSE(script->IsFinished()) << "its objects live on";
    for (int i = 0; i < 6; ++i)
    {
        script->Update(0.1f);
        FX::Objects::Update(0.1f);
    }
    EXPECT_EQ(FX::Objects::LiveObjects(system), 0);
    // The script is now at 0.8 s, short of both the event's duration of 1 s and the play time of 2
    // s. It finishes because its burst is over and the objects are gone.
    script->Update(0.1f);
    EXPECT_TRUE(script->IsFinished());
    script->Cleanup();
    FX::zFXSpawnWithSoundAssetMultiple::SceneExit(nullptr);
}

} // namespace
