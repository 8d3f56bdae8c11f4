// Level lights: set-up from the record into the primary render scene, switching
// with fades, distance hiding, following an object, events, flicker and strobe
// effects, the temporary lights, the scene duties and the state dump.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xLight.h"
#include "Core/x/xMath3.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/LightPointSpot.h"
#include "Engine/System/StateDump.h"
#include "Engine/World/World.h"
#include "Game/Frame/zScene.h"
#include "Game/Entities/zLightScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace xLightTest {

using json = nlohmann::json;

// Tests that make two lights use kLight and kLight + 1, so 0x501 has to stay free for a light as
// well.
constexpr uint64_t kLight = 0x500;
constexpr uint64_t kEffect = 0x600;
constexpr uint64_t kCounter = 0x700;

// A light record: colour (0.8, 0.4, 0.2) at intensity `intensity`, mask 3,
// radius 5 at (1, 2, 3); `extra` adds or replaces fields of the light record.
json LightRecord(bool on, float intensity = 1.0f, json extra = json::object())
{
    json record = {{"InitiallyOn", on},
                   {"PointSpotAsset",
                    {{"lightType", 0},
                     {"lightMask", 3},
                     {"color", {{"r", 0.8}, {"g", 0.4}, {"b", 0.2}}},
                     {"intensity", intensity},
                     {"pos", {{"x", 1.0}, {"y", 2.0}, {"z", 3.0}}},
                     {"radius", 5.0}}}};
    // The update replaces whole top-level fields. An `extra` with "LODDistance" lands beside
    // "PointSpotAsset", while one with its own "PointSpotAsset" would drop the colour, position
    // and radius set above.
    record.update(extra);
    return record;
}

// The big-endian parameter record of floats.
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    size_t at = 0;
    for (float v : values)
    {
        // Event parameters are read as big-endian record data, so the floats are stored in that
        // order whatever the host uses.
        Endian::StoreBig(&bytes[at], v);
        at += 4;
    }
    return bytes;
}

// The parameters are taken by value, which gives the event a writable buffer that lives until
// zEntEvent returns. An empty list is sent as a null pointer with size 0, the form of an event
// without parameters.
void Send(xBase* to, uint32_t event, std::vector<uint8_t> params = {})
{
    zEntEvent(nullptr, 0, to, event, params.empty() ? nullptr : reinterpret_cast<Sext::EventAny*>(params.data()),
              static_cast<uint32_t>(params.size()), FE_YES);
}

// Player 0 stands where the test puts it.
class PlayerAt : public zPlayerQueriesNone
{
public:
    // Any index but 0 answers false and leaves `position` unwritten.
    bool ModelPosition(int index, xVec3& position) const override
    {
        if (index != 0)
            return false;
        position = at;
        return true;
    }
    xVec3 at = {0, 0, 0};
};

// An object that stands at its own matrix.
class Carrier : public World::xOGEntity
{
public:
    Carrier() : xOGEntity(nullptr) {}
    // The same matrix is handed out for every argument, so a test moves the object by writing to
    // `mat`.
    xMat4x3* DriveGetCurMat(int) override { return &mat; }
    xMat4x3 mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
};

// Gives each test a render scene, a light kit manager and a player, all reached by the engine
// through global pointers. They have to be in place before the first light is set up, because a
// light enters the scene that primaryScene names at that time.
class xLightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Graphics::LightKitManager::g_instance = &kits;
        scene = std::make_unique<Fixtures::TestScene>(8, 8, 8, 32);
        World::WorldPrivate::primaryScene = &scene->scene;
        zSetPlayerQueries(&player);
        // The player starts at the position in LightRecord, at distance 0, so no light is hidden
        // by distance until a test moves the player away.
        player.at = {1, 2, 3};
    }
    void TearDown() override
    {
        // The lights leave first, while the render scene they are attached to still exists; the
        // global pointers are cleared afterwards so that the next test can't reach a dead object.
        xLightSceneExit();
        zSetPlayerQueries(nullptr);
        World::WorldPrivate::primaryScene = nullptr;
        scene.reset();
        Graphics::LightKitManager::g_instance = nullptr;
    }

    // Adds a light to the world and runs its Setup. Only the first call in a test makes the slots,
    // since xLightTotal is 0 until then; `sceneLights` has no effect in later calls, so the first
    // one must ask for enough. A failed add is reported and returned as null, which callers check,
    // because ASSERT macros can't be used in a function that returns a value.
    xLightEnt* AddLight(uint64_t uid, const json& record, uint32_t sceneLights = 4)
    {
        if (xLightTotal() == 0)
            xLightSceneSetup(sceneLights);
        xLightEnt* light = world.Add<xLightEnt>(uid, "light", record);
        EXPECT_NE(light, nullptr);
        if (light)
            light->Setup();
        return light;
    }

    // The colour last sent to the renderer light.
    static Math::Vector4 Sent(const xLightData& data) { return data.ngLight->GetColor(); }

    // Alpha is not compared; tests that care about it read the colour fields themselves.
    static void ExpectColor(const Math::Vector4& c, float r, float g, float b, const char* what)
    {
        EXPECT_NEAR(c.x(), r, 1e-4f) << what;
        EXPECT_NEAR(c.y(), g, 1e-4f) << what;
        EXPECT_NEAR(c.z(), b, 1e-4f) << what;
    }

    Fixtures::LogicWorld world;
    Graphics::LightKitManager kits;
    std::unique_ptr<Fixtures::TestScene> scene;
    PlayerAt player;
};

TEST_F(xLightTest, SetupPutsTheRecordsLightInThePrimaryScene)
{
    for (bool on : {true, false})
    {
        SCOPED_TRACE(on ? "initially on" : "initially off");
        // The bool is added to the id, which gives 0x501 in the first pass and 0x500 in the
        // second, so both lights live side by side.
        xLightEnt* light = AddLight(kLight + on, LightRecord(on, 2.0f));
        ASSERT_NE(light, nullptr);
        const xLightData& data = light->data;
        EXPECT_EQ(xLightAt(xLightTotal() - 1), &data) << "the scene lights follow the 16 temporary ones";
        ASSERT_NE(data.ngLight, nullptr);
        EXPECT_EQ(data.ngLight->scene, &scene->scene);
        EXPECT_EQ(data.ngLight->viewportVisibleMask, 0xFFFF);
        EXPECT_TRUE(data.ngLight->Attached());
        // 0.8 times 2 is 1.6: the product is not clamped to 1.
        ExpectColor(Sent(data), 1.6f, 0.8f, 0.4f, "the record's colour times its intensity");
        // A light that is off stays attached with its colour already set; the mask of 0 is what
        // keeps it from lighting anything.
        EXPECT_EQ(data.ngLight->lightMask, on ? 3 : 0);
        EXPECT_EQ((data.flags & XLIGHT_LIT) != 0, on);
        EXPECT_EQ((data.flags & XLIGHT_ON_REQUESTED) != 0, on);
        EXPECT_TRUE(data.flags & XLIGHT_IN_SCENE);
        EXPECT_FLOAT_EQ(data.lightPos.y, 2.0f);
    }
    EXPECT_EQ(xLightTotal(), kLightTempCount + 2);
    EXPECT_EQ(scene->scene.lightsPointSpot.Size(), 2);

    xLightSceneExit();
    EXPECT_EQ(xLightTotal(), 0);
    EXPECT_EQ(scene->scene.lightsPointSpot.Size(), 0) << "scene exit takes the lights out of the render scene";
}

TEST_F(xLightTest, FadesOnAndOffOverTheirSeconds)
{
    xLightEnt* light = AddLight(kLight, LightRecord(false));
    ASSERT_NE(light, nullptr);
    xLightData& data = light->data;

    // The event's float is the length of the fade in seconds; without it the switch is immediate.
    Send(light, eEventOn, Floats({2.0f}));
    EXPECT_EQ(data.ngLight->lightMask, 3) << "the mask is set at once";
    ExpectColor(Sent(data), 0, 0, 0, "a fade on starts black");
    // One of two seconds has passed, so the red is 0.8 * 0.5 = 0.4.
    xLightUpdateAll(1.0f);
    ExpectColor(Sent(data), 0.4f, 0.2f, 0.1f, "half way: half the record's colour");
    xLightUpdateAll(1.0f);
    ExpectColor(Sent(data), 0.8f, 0.4f, 0.2f, "the end: the record's colour");
    EXPECT_FLOAT_EQ(data.transTimeLeft, 0.0f);

    Send(light, eEventOff, Floats({1.0f}));
    // Switching off works the other way round from switching on: the mask and the lit flag change
    // at the end of the fade, otherwise the light would vanish before it had faded.
    EXPECT_TRUE(data.flags & XLIGHT_LIT) << "lit until the fade ends";
    xLightUpdateAll(0.5f);
    ExpectColor(Sent(data), 0.4f, 0.2f, 0.1f, "half way off");
    xLightUpdateAll(0.5f);
    EXPECT_FALSE(data.flags & (XLIGHT_LIT | XLIGHT_ON_REQUESTED));
    EXPECT_EQ(data.ngLight->lightMask, 0);

    // On again at once: the record's colour, not the fade's last step.
    Send(light, eEventOn);
    // The fade off left black as the last colour sent. Setting the mask alone would give a light
    // that is on but black, so the colour has to be sent again.
    ExpectColor(Sent(data), 0.8f, 0.4f, 0.2f, "on without a fade after a fade off");
    EXPECT_EQ(data.ngLight->lightMask, 3);

    // A negative fade switches at once and leaves no transition behind.
    Send(light, eEventOff, Floats({-1.0f}));
    EXPECT_FALSE(data.flags & XLIGHT_LIT);
    EXPECT_FLOAT_EQ(data.transTimeLeft, 0.0f);
}

TEST_F(xLightTest, ToggleTwiceReturnsTheRequestedState)
{
    for (bool on : {true, false})
    {
        SCOPED_TRACE(on ? "from on" : "from off");
        xLightEnt* light = AddLight(kLight + on, LightRecord(on));
        ASSERT_NE(light, nullptr);
        Send(light, Util::EventId("Toggle"));
        // The first toggle must flip the requested state whichever way the record starts, and the
        // second must bring the mask back along with the flag.
        EXPECT_EQ((light->data.flags & XLIGHT_ON_REQUESTED) != 0, !on);
        Send(light, Util::EventId("Toggle"));
        EXPECT_EQ((light->data.flags & XLIGHT_ON_REQUESTED) != 0, on);
        EXPECT_EQ(light->data.ngLight->lightMask, on ? 3 : 0);
    }
}

TEST_F(xLightTest, ALightHidesBeyondItsDistanceAndReturnsOnlyWithinIt)
{
    xLightEnt* light = AddLight(kLight, LightRecord(true, 1.0f, {{"LODDistance", 10.0}}));
    ASSERT_NE(light, nullptr);
    const xLightData& data = light->data;
    struct Step
    {
        float distance;
        bool hidden;
    };
    // Out along x from the light at (1, 2, 3): shown to 12, hidden from beyond
    // 12 back to 10.
    const Step steps[] = {{11.0f, false}, {12.5f, true}, {11.0f, true}, {10.5f, true}, {9.9f, false}, {11.9f, false}};
    // The steps share one light and their order matters, as the answer depends on the state
    // before. At 11 the light is shown on the way out but hidden on the way back, because it
    // returns only within 10. The last step, 11.9, shows that a light which has returned is again
    // held to the outer limit of 12.
    for (const Step& s : steps)
    {
        // The player moves along x only, so the distance to the light is exactly s.distance.
        player.at = {1.0f + s.distance, 2.0f, 3.0f};
        xLightUpdateAll(0.016f);
        EXPECT_EQ((data.flags & XLIGHT_HIDDEN_BY_LOD) != 0, s.hidden) << "at " << s.distance;
        if (s.hidden)
            ExpectColor(Sent(data), 0, 0, 0, "hidden: black");
        else
            ExpectColor(Sent(data), 0.8f, 0.4f, 0.2f, "shown: its colour");
    }
}

TEST_F(xLightTest, AnAttachedLightFollowsItsObject)
{
    xLightEnt* light = AddLight(kLight, LightRecord(true));
    ASSERT_NE(light, nullptr);
    xLightData& data = light->data;
    Carrier carrier;
    // A quarter turn about y: left = -z, at = +x.
    carrier.mat.left = {0, 0, -1};
    carrier.mat.at = {1, 0, 0};
    carrier.mat.pos = {10, 0, 0};
    // The link is made by hand after Setup, so it takes the next event to mark the carrier as
    // always updating.
    data.attachedTo = &carrier;
    data.attachedOffset = {1, 0, 2};
    Send(light, eEventOn);
    EXPECT_TRUE(carrier.baseFlags & XBASE_ALWAYS_UPDATE) << "the object it follows keeps updating";
    xLightUpdateAll(0.016f);
    // The offset is laid along the carrier's rows: (10, 0, 0) + 1 * left (0, 0, -1) + 2 * at (1,
    // 0, 0) = (12, 0, -1).
    EXPECT_NEAR(data.ngLight->posInvRadius.x(), 12.0f, 1e-5f);
    EXPECT_NEAR(data.ngLight->posInvRadius.z(), -1.0f, 1e-5f);
    EXPECT_TRUE(data.flags & XLIGHT_MOVED);

    // The scene's begin measures the offset from where the object stands.
    carrier.mat.pos = {5, 5, 5};
    Send(light, eEventSceneBegin);
    // The light stood at (12, 0, -1), and less (5, 5, 5) that is (7, -5, -6). The difference is
    // kept along the world axes; turned into the carrier's frame, x would be 6.
    EXPECT_NEAR(data.attachedOffset.x, 7.0f, 1e-5f);
    EXPECT_NEAR(data.attachedOffset.y, -5.0f, 1e-5f);

    // The effect spawner places its own lights: the position is left alone.
    carrier.typeID = 259;
    xLightSetPos(&data, {3, 3, 3});
    // If the light still followed, this update would move its x to 5 - 6 = -1, from the carrier's
    // position and the offset's z along its at row.
    xLightUpdateAll(0.016f);
    EXPECT_FLOAT_EQ(data.ngLight->posInvRadius.x(), 3.0f);

    Send(light, eEventOff);
    EXPECT_FALSE(carrier.baseFlags & XBASE_ALWAYS_UPDATE);
}

TEST_F(xLightTest, ResetEventPutsTheRecordBack)
{
    xLightEnt* light = AddLight(kLight, LightRecord(true, 2.0f));
    ASSERT_NE(light, nullptr);
    xLightData& data = light->data;
    // Position, radius, colour and the on state are all changed first, so the reset has something
    // to undo in each of them.
    xLightSetPos(&data, {9, 9, 9});
    xLightSetRadius(&data, 1.0f);
    Send(light, 0x565D8AE2, Floats({0.1f, 0.2f, 0.3f, 0.0f}));
    ExpectColor(Sent(data), 0.2f, 0.4f, 0.6f, "the colour event times the intensity");
    Send(light, eEventOff);

    Send(light, eEventReset);
    EXPECT_TRUE(data.flags & XLIGHT_LIT);
    EXPECT_FALSE(data.flags & XLIGHT_MOVED);
    EXPECT_FLOAT_EQ(data.ngLight->posInvRadius.x(), 1.0f);
    EXPECT_FLOAT_EQ(data.ngLight->boundData.x(), 5.0f);
    ExpectColor(Sent(data), 1.6f, 0.8f, 0.4f, "the record's colour");
}

TEST_F(xLightTest, FlickerFadesOverTheShorterOfItsBlendAndItsTimer)
{
    // The light's record names the effect by id, so the effect must be in the world before the
    // light's Setup looks for it. A random time of 0 makes the timer exactly 0.05, which lets the
    // test expect exact numbers.
    world.Add(kEffect, "Light_Effect_Flicker",
              {{"flickerRange", {{"r", 0.0}, {"g", 0.0}, {"b", 0.0}, {"a", 0.0}}},
               {"flickerTime", 0.05},
               {"randomFlickerTime", 0.0},
               {"blendTime", 0.1}});
    xLightEnt* light = AddLight(kLight, LightRecord(true, 1.0f, {{"lightEffect", kEffect}}));
    ASSERT_NE(light, nullptr);
    xLightData& data = light->data;
    ASSERT_NE(data.lightEffect, nullptr);
    EXPECT_TRUE(data.lightEffectRunning);
    EXPECT_FLOAT_EQ(data.lightEffectSpeed, 1.0f) << "a speed of 0 counts as 1";
    // This first update starts a flicker: the timer holds its full 0.05 s rather than what 0.016 s
    // would leave of it.
    xLightUpdateAll(0.016f);
    EXPECT_FLOAT_EQ(data.flickerData.time, 0.05f);
    EXPECT_FLOAT_EQ(data.totalTransTime, 0.05f) << "min(blend 0.1, timer 0.05)";

    // Stopped with restore: the colour it started from, at once.
    std::vector<uint8_t> restore = {1};
    Send(light, Util::EventId("Stop Light Effect"), restore);
    EXPECT_FALSE(data.lightEffectRunning);
    EXPECT_FLOAT_EQ(data.transTimeLeft, 0.0f);
    ExpectColor(Sent(data), 0.8f, 0.4f, 0.2f, "restored");

    Send(light, Util::EventId("Set Light Effect Speed"), Floats({-2.0f}));
    // A speed of -2 leaves 1 in force, while 0.5 below is taken as it is.
    EXPECT_FLOAT_EQ(data.lightEffectSpeed, 1.0f);
    Send(light, Util::EventId("Set Light Effect Speed"), Floats({0.5f}));
    EXPECT_FLOAT_EQ(data.lightEffectSpeed, 0.5f);
}

TEST_F(xLightTest, StrobeCarriesItsOvershootIntoTheNextFade)
{
    xBase* strobe = world.Add(kEffect, "Light_Effect_Strobe",
                              {{"minColor", {{"r", 0.1}, {"g", 0.1}, {"b", 0.1}, {"a", 0.0}}},
                               {"fadeUpTime", 0.3},
                               {"fadeDownTime", 0.2},
                               {"timeAtMax", 1.0},
                               {"timeAtMin", 0.5}});
    ASSERT_NE(strobe, nullptr);
    // The record gives the minimum colour an alpha of 0, yet it reads 1 once the effect is in the
    // world. The strobe later fades towards this alpha.
    EXPECT_FLOAT_EQ(static_cast<xLightEffectStrobe*>(strobe)->asset->minColor.a.get(), 1.0f);
    xLightEnt* light = AddLight(kLight, LightRecord(true, 1.0f, {{"lightEffect", kEffect}}));
    ASSERT_NE(light, nullptr);
    xLightData& data = light->data;
    EXPECT_EQ(data.strobeData.stage, 1);

    // The update of 0.02 s ends stage 1 at once and passes into stage 0, the fade down. The whole
    // step counts as overshoot, so the fade gets 0.2 - 0.02 = 0.18 s and the stage timer 0.18 +
    // 0.5 at the minimum = 0.68 s.
    xLightUpdateAll(0.02f);
    EXPECT_EQ(data.strobeData.stage, 0);
    EXPECT_NEAR(data.totalTransTime, 0.18f, 1e-6f) << "the fade down, 0.02 s shorter";
    EXPECT_NEAR(data.strobeData.time, 0.68f, 1e-6f);
    EXPECT_FLOAT_EQ(data.endColor.a, 1.0f) << "towards the minimum, not off";
}

TEST_F(xLightTest, StartLightEffectTakesOnlyALightEffect)
{
    world.Add(kEffect, "Light_Effect_Flicker", {{"flickerTime", 1.0}});
    world.Add(kCounter, "Counter", json::object());
    xLightEnt* light = AddLight(kLight, LightRecord(true));
    ASSERT_NE(light, nullptr);
    xLightData& data = light->data;
    struct Case
    {
        uint64_t id;
        bool effect;
    };
    // The three ids are a light effect, an object of another kind and no object at all. The first
    // pass leaves an effect on the light, so the later ones also show that a wrong id clears the
    // old effect instead of keeping it.
    for (const Case& c : {Case{kEffect, true}, Case{kCounter, false}, Case{0x999, false}})
    {
        Sext::EventActionStartLightEffect params{};
        params.paramWidgetAssetID.Set(c.id);
        zEntEvent(nullptr, 0, light, Util::EventId("Start Light Effect"), &params, sizeof params, FE_YES);
        EXPECT_EQ(data.lightEffect != nullptr, c.effect) << std::hex << c.id;
        EXPECT_EQ(data.lightEffectRunning, c.effect) << std::hex << c.id;
        // Cleared by hand so that the next pass can't inherit a running effect.
        data.lightEffectRunning = false;
    }
}

TEST_F(xLightTest, SixteenTemporaryLightsAtMost)
{
    // With no scene lights asked for, the temporary slots are the only ones.
    xLightSceneSetup(0);
    Fixtures::RecordBlob record("light", LightRecord(true));
    ASSERT_TRUE(record.Fix("light"));
    auto* asset = &record.As<Sext::LightAsset>();
    std::vector<xLightData*> taken;
    for (int i = 0; i < kLightTempCount; ++i)
    {
        xLightData* data = xLightCreateTempInternal(asset, nullptr);
        ASSERT_NE(data, nullptr) << i;
        EXPECT_EQ(data->ngLight->scene, &scene->scene);
        EXPECT_EQ(data->ngLight->lightMask, 3);
        taken.push_back(data);
    }
    EXPECT_EQ(xLightTempCount(), kLightTempCount);
    EXPECT_EQ(xLightCreateTempInternal(asset, nullptr), nullptr) << "the 17th answers null";

    // The second call on the same slot must change nothing, or the count would fall to 14 with 15
    // lights still in use.
    xLightDestroyTempInternal(taken[3]);
    xLightDestroyTempInternal(taken[3]);
    EXPECT_EQ(xLightTempCount(), kLightTempCount - 1) << "a second destroy gives nothing back";
    // The slot outlives the destroy: its data can still be read, and only the renderer light has
    // left the scene.
    EXPECT_EQ(taken[3]->ngLight->scene, nullptr);
    // Slot 3 is the only free one, so the create has to find it in the middle of the used ones.
    EXPECT_EQ(xLightCreateTempInternal(asset, nullptr), taken[3]) << "the freed one is taken again";
    EXPECT_EQ(scene->scene.lightsPointSpot.Size(), kLightTempCount);
}

TEST_F(xLightTest, TheSceneDutiesSetUpUpdateAndEndTheLights)
{
    // The duties are global. They are saved here, emptied so that only the light duties run in the
    // steps below, and put back at the end for the tests that follow.
    const zSceneDutySet saved = zSceneSaveDuties();
    zSceneRestoreDuties({});
    zLightInstallSceneDuties();
    auto owner = std::make_unique<zScene>();
    // No light record is in the scene's packs: room for the temporary lights only.
    zSceneRunStep(SCENE_STEP_SETUP_WORLD, owner.get());
    EXPECT_EQ(xLightTotal(), kLightTempCount);
    xLightEnt* stray = world.Add<xLightEnt>(kLight + 1, "light", LightRecord(true));
    ASSERT_NE(stray, nullptr);
    stray->Setup();
    // Without a slot the light has no renderer light and ngLight stays null. The event sent to it
    // afterwards must cope with that and must not take a slot.
    EXPECT_EQ(stray->data.ngLight, nullptr);
    EXPECT_NE(world.reports.find("no light slot is left for light 0x501"), std::string::npos) << world.reports;
    Send(stray, eEventOn, Floats({1.0f}));
    EXPECT_EQ(xLightTotal(), kLightTempCount);

    json record = LightRecord(false);
    // The id in the record's base is the uid that the state dump shows for this temporary light.
    record["base"] = {{"id", kLight}, {"baseFlags", 1}};
    Fixtures::RecordBlob blob("light", record);
    ASSERT_TRUE(blob.Fix("light"));
    xLightData* temp = xLightCreateTempInternal(&blob.As<Sext::LightAsset>(), nullptr);
    ASSERT_NE(temp, nullptr);
    xLightOn(temp, true, 1.0f);
    // Half of the one-second fade passes in this step, so the red stands at 0.4.
    zSceneRunStep(SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, owner.get(), 0.5f);
    ExpectColor(Sent(*temp), 0.4f, 0.2f, 0.1f, "the frame's update");
    // The same step with the first frame flag set: the fade must stand still, or the colour would
    // reach the full 0.8.
    zSceneRunStep(SCENE_STEP_UPDATE_TRIGGERS_AND_LIGHTS, owner.get(), 0.5f, zSceneFrame{true, false});
    ExpectColor(Sent(*temp), 0.4f, 0.2f, 0.1f, "paused: no update");

    const json dump = json::parse(System::BuildStateDump());
    // Just the slot in use is listed: neither the free slots nor the stray light without one
    // appear.
    ASSERT_EQ(dump["lights"].size(), 1u) << dump["lights"];
    const json& entry = dump["lights"][0];
    EXPECT_EQ(entry["uid"], "0x500");
    EXPECT_EQ(entry["onRequested"], true);
    EXPECT_EQ(entry["lit"], true);
    EXPECT_EQ(entry["hiddenByDistance"], false);
    EXPECT_EQ(entry["attachedTo"], "0x0");
    EXPECT_NEAR(entry["colorSent"][0].get<float>(), 0.4f, 1e-5f);

    zSceneRunStep(SCENE_STEP_EXIT_LINKS_AND_LIGHTS, owner.get());
    EXPECT_EQ(xLightTotal(), 0);
    EXPECT_EQ(scene->scene.lightsPointSpot.Size(), 0);
    zSceneRestoreDuties(saved);
}

} // namespace xLightTest
