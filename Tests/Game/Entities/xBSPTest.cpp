// The level geometry object made by its create function from records written by
// the tools: its fixed bodies for the prototype's mesh and the colliding
// reference-model instances, the visibility count and its events, collision off
// and back, the reference group's entities, lights and other kinds, and the
// physics step gate.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGroup.h"
#include "Core/x/xLight.h"
#include "Core/x/xOGModel.h"
#include "Engine/Graphics/LightKit.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Game/Entities/xBSP.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Entities.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/EntityTestWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TestEntity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xBSPTest {

using nlohmann::json;

// Uids the fixture writes its records under. They only need to differ from each other, from the
// numbers nextUid hands out from 0x9000, and from the platforms' 0x9100 and 0x9101.
constexpr uint64_t kOwnMesh = 0x400, kHouseMesh = 0x401, kShedMesh = 0x402;
constexpr uint64_t kSectionModel = 0x2000, kTownModel = 0x3000, kHouse = 0x4000, kShed = 0x5000;
constexpr uint64_t kGroup = 0x7000, kOtherGroup = 0x7001, kLight = 0x7100, kHiddenLight = 0x7101;
// Stored in place of an instance's layer, it means "take the layer of the instance's own mesh":
// with kMeshDefault a house ends up in layer 5, while a stored 4 is used as it is.
constexpr int kMeshDefault = 0xFFFF;

// Event ids given as numbers; the two below are computed from the event's name instead.
constexpr uint32_t kShow = 0x27858BA2, kHide = 0xAE72E9E5, kClearCounts = 0x2DE3146B;
constexpr uint32_t kIncrement = Util::EventId("BSP Visibility Increment");
constexpr uint32_t kDecrement = Util::EventId("BSP Visibility Decrement");

// Records what the level geometry asks of the world objects and effects.
struct RecordedCall
{
    // Only compared by address with the object a test passed in; the recorder does not own it.
    xBase* object;
    bool visible;
};
class RecordingWorld : public zGameWorldStandIn
{
public:
    void SetBSPVisible(xBase* object, bool visible) override { calls.push_back({object, visible}); }
    std::vector<RecordedCall> calls;
};
class RecordingEffects : public zGameEffectsStandIn
{
public:
    void SetBSPVisible(xBase* object, bool visible) override { calls.push_back({object, visible}); }
    std::vector<RecordedCall> calls;
};
class RecordingEffectSpawns : public zGameEffectSpawnsStandIn
{
public:
    void SetBSPVisible(xBase* object, bool visible) override { calls.push_back({object, visible}); }
    std::vector<RecordedCall> calls;
};

// Puts a scene, a light kit manager and a few meshes and models around the entity world. Tests
// make their objects with Make, MakeLight and Group, drive them with Send and read the outcome
// with Layer and Shown, which look at the physics body and the render model rather than at the
// section's own fields.
class LevelGeometry : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        // The base comes first, as the records below are written into its assets.
        EntityTestWorld::SetUp();
        globals.sceneCur = &scene;
        Graphics::LightKitManager::g_instance = &kits;
        // The mesh's layer 0 is not what the section's own body gets: the tests expect that body
        // in eFixedLayer. Only reference instances stored with 0xFFFF look at their mesh's layer.
        BoxMesh(kOwnMesh, 0);
        BoxMesh(kHouseMesh, 5);       // instances stored with 0xFFFF take layer 5
        BoxMesh(kShedMesh, eNoCollisionLayer); // ... and these none
        QuadModel(kSectionModel, kOwnMesh);
        QuadModel(kHouse, kHouseMesh);
        QuadModel(kShed, kShedMesh);
        // The town: its own mesh, three houses (on the root, on a child
        // transform that doubles and moves by (3, 0, 0), on the root) and two
        // sheds, with their stored layers.
        Math::Matrix43 placing = MathTesting::Translation(3, 0, 0);
        // Only the three axis rows are doubled, not the row with the translation, so an instance
        // on this transform is twice as large but still stands at x 3, not 6.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                placing.v[r].data[c] *= 2.0f;
        // The four ref lists run in parallel, one entry for each instance. Instance 1, for
        // example, is a house on parent 1 (the child transform; parent 0 is the root) with 0xFFFF
        // stored, so it is placed at x 3 and takes layer 5. Adding an instance means adding an
        // entry to each list.
        assets.TexturedQuad(kTownModel, kTownModel + 0x100, GXColor{255, 255, 255, 255}, {}, json::object(),
                            {{"collmeshID", kOwnMesh},
                             {"childTransforms", {Fixtures::MatrixJson(placing)}},
                             {"childParents", {0}},
                             {"refModels", {kHouse, kHouse, kHouse, kShed, kShed}},
                             {"refParents", {0, 1, 0, 0, 0}},
                             {"refFilters", {4, kMeshDefault, int(eNoCollisionLayer), kMeshDefault, 6}},
                             {"refFlags", {1, 1, 1, 1, 1}}});
    }
    void TearDown() override
    {
        // The sections were linked into the fixture's scene by Make, so they are taken out while
        // both the list and the sections still exist, before the base tears its world down.
        for (xBSP* bsp : made)
            scene.baseInfo[xBSP::kType].Remove(bsp);
        xLightSceneExit();
        g_game.world = g_gameStandIns.world;
        g_game.effects = g_gameStandIns.effects;
        g_game.effectSpawns = g_gameStandIns.effectSpawns;
        Graphics::LightKitManager::g_instance = nullptr;
        globals.sceneCur = nullptr;
        // Last, after the globals no longer point at the fixture's scene and kits.
        EntityTestWorld::TearDown();
    }

    // A section made from its record by its create function.
    xBSP* Make(json fields, uint64_t model = kSectionModel)
    {
        // The least a section needs: shown, at scale 1, with a model. A test's fields are laid
        // over it one top-level key at a time, so passing "modelInstance" replaces that whole
        // object.
        json record = {{"flags", 1},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", model}}}};
        // Each section gets a uid of its own, so several made in one test do not share a record.
        const uint64_t uid = nextUid++;
        record["base"] = {{"id", uid}, {"baseFlags", 1}};
        // Make({}) passes a null value, not an empty object, and update() throws on anything but
        // an object.
        if (fields.is_object())
            record.update(fields);
        assets.Record(uid, "BSP", record);
        auto* bsp = dynamic_cast<xBSP*>(assets.Activate<World::Entity>(uid));
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. On
        // failure the caller gets null and has to check for it.
        EXPECT_NE(bsp, nullptr) << assets.reports;
        if (bsp)
        {
            // The scene's list is what zScene code can find sections by; `made` remembers which
            // ones TearDown has to unlink again.
            scene.baseInfo[xBSP::kType].PushBack(bsp);
            made.push_back(bsp);
        }
        return bsp;
    }

    // A light of colour (0.8, 0.4, 0.2), set up; `baseFlags` as stored.
    xLightEnt* MakeLight(uint64_t uid, bool on, uint16_t baseFlags = 1)
    {
        // Done only while the light total is zero, so that a second light in the same test does
        // not set the scene's lights up again.
        if (xLightTotal() == 0)
            xLightSceneSetup(4);
        assets.Record(uid, "light",
                      {{"base", {{"id", uid}, {"baseFlags", baseFlags}}},
                       {"InitiallyOn", on},
                       {"PointSpotAsset",
                        {{"lightType", 0},
                         {"lightMask", 3},
                         {"color", {{"r", 0.8}, {"g", 0.4}, {"b", 0.2}}},
                         {"intensity", 1.0},
                         {"radius", 5.0}}}});
        auto* light = dynamic_cast<xLightEnt*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(light, nullptr) << assets.reports;
        // Activating the record does not replace this step: the tests look at the light's flags as
        // they are after Setup.
        if (light)
            light->Setup();
        return light;
    }

    // Makes a group from uids. An item may name a record that is not written yet, which lets two
    // groups hold each other: the first is activated before the second one's record exists.
    void Group(uint64_t uid, std::vector<uint64_t> items)
    {
        assets.Record(uid, "Group",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}}, {"maxDynamicSize", -1}, {"items", items}});
        EXPECT_NE(assets.Activate<World::Entity>(uid), nullptr);
    }

    static void Send(xBase* to, uint32_t event) { zEntEvent(nullptr, 0, to, event, nullptr, 0, FE_YES); }

    // The layer is the low five bits of Havok's filter word, so a real one is at most 31. 0xFF can
    // never come out of the mask, and a missing body therefore fails a comparison with any layer.
    static uint32_t Layer(const xEnt* ent, unsigned body = 0)
    {
        const hkpRigidBody* rigid = ent->physicsObject.GetRigidBody(body);
        return rigid ? rigid->getCollisionFilterInfo() & 31 : 0xFF;
    }
    // Needs both the entity's own visible flag and a render model with a positive visible count.
    // The two can differ: an entity hidden through its section's group keeps the flag, yet is not
    // shown.
    static bool Shown(xEnt* ent)
    {
        const Graphics::Model* render = ent->Model() ? ent->Model()->GetRenderModel() : nullptr;
        return (ent->flags & 0x01) && render && render->visibleCount > 0;
    }

    zScene scene;
    Graphics::LightKitManager kits;
    // Not owned; kept for TearDown.
    std::vector<xBSP*> made;
    uint64_t nextUid = 0x9000;
};

// Bodies come in a fixed order: the prototype's own mesh first, then the instances as stored, with
// those in layer 31 left out rather than given an idle body. Five instances less house 2 and shed
// 0, plus the own mesh, make four bodies.
TEST_F(LevelGeometry, OneFixedBodyForTheOwnMeshAndOneForEachCollidingInstance)
{
    xBSP* bsp = Make({}, kTownModel);
    ASSERT_NE(bsp, nullptr);
    EXPECT_EQ(bsp->collType, XENT_COLLTYPE_BSP);
    // Collision has not been turned off yet, so there is no saved filter word.
    EXPECT_EQ(bsp->storedCollisionLayer, xBSP::kNoStoredLayer);
    EXPECT_TRUE(Shown(bsp)) << "made shown";
    ASSERT_NE(bsp->physicsObject.physicsSystem, nullptr);
    EXPECT_TRUE(xHavok_InSimWorld(bsp->physicsObject.physicsSystem));

    // Fetched to compare addresses: an instance's body has to carry the very mesh entity it was
    // built from.
    const World::CollisionMeshBlobEntity* house = assets.Activate<World::CollisionMeshBlobEntity>(kHouseMesh);
    const World::CollisionMeshBlobEntity* shed = assets.Activate<World::CollisionMeshBlobEntity>(kShedMesh);
    const struct
    {
        const char* what;
        uint32_t layer;
        const World::CollisionMeshBlobEntity* refMesh;
        float x, scale;
    } bodies[] = {
        {"the prototype's own mesh", eFixedLayer, nullptr, 0, 1},
        {"house 0, stored layer 4", 4, house, 0, 1},
        {"house 1, its mesh's layer, placed doubled at x 3", 5, house, 3, 2},
        // house 2 (layer 31) and shed 0 (its mesh's layer, 31) have none
        {"shed 1, stored layer 6", 6, shed, 0, 1},
    };
    // ASSERT, because the loop below reads a body for every row.
    ASSERT_EQ(bsp->physicsObject.GetNumRigidBodies(), std::size(bodies));
    for (unsigned i = 0; i < std::size(bodies); ++i)
    {
        const auto& c = bodies[i];
        const hkpRigidBody* body = bsp->physicsObject.GetRigidBody(i);
        EXPECT_EQ(Layer(bsp, i), c.layer) << c.what;
        EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_FIXED) << c.what;
        EXPECT_FLOAT_EQ(body->getFriction(), 0.5f) << c.what;
        EXPECT_FLOAT_EQ(body->getRestitution(), 0.4f) << c.what;
        // Cast to xBase before the pointer becomes a number: the base part may lie at another
        // address than the xBSP, and a reader can only cast the number back to the type it was
        // stored as.
        EXPECT_EQ(body->getUserData(), reinterpret_cast<uintptr_t>(static_cast<xBase*>(bsp))) << c.what;
        // The property is left off the section's own body, so its presence tells an instance's
        // body from the prototype's.
        EXPECT_EQ(body->hasProperty(kHavokPropertyRefCollMesh), c.refMesh != nullptr) << c.what;
        if (c.refMesh)
        {
            EXPECT_EQ(body->getProperty(kHavokPropertyRefCollMesh).getPtr(), c.refMesh) << c.what;
        }
        EXPECT_NEAR(body->getPosition().x(), c.x, 1e-5f) << c.what;
        // The unit box scaled: its half extent with the convex radius around it.
        const auto* box = dynamic_cast<const hkpBoxShape*>(body->getCollidable()->getShape());
        ASSERT_NE(box, nullptr) << c.what;
        // Half extent plus radius gives 1 for the unit box and 2 for house 1 on the doubled
        // transform, which shows that the scale went into the shape and not just into the
        // placement.
        EXPECT_NEAR(box->getHalfExtents().y() + box->getRadius(), c.scale, 1e-4f) << c.what;
    }
}

TEST_F(LevelGeometry, TheCountShowsAtZeroToOneAndHidesAtOneToZero)
{
    xBSP* bsp = Make({});
    ASSERT_NE(bsp, nullptr);
    // Starts from a fresh physics world with the step gate at 0, so that the last check sees the
    // gate being opened by this test. The section's system was in the old world and has to be
    // added to the new one.
    xHavok_DeleteAndCreate();
    xHavok_AddToSimWorld(bsp->physicsObject.physicsSystem);
    ASSERT_EQ(STEP_HKWORLD, 0);

    // Rows build on each other and cannot be reordered. Only the changes 0 to 1 and 1 to 0 act;
    // the show and hide events change the visibility but not the count. So after a hide at count
    // 1, the step to 2 leaves the section hidden, and it takes a show event to bring it back.
    const struct
    {
        const char* what;
        uint32_t event;
        uint8_t count;
        bool shown;
        uint32_t layer;
    } steps[] = {
        {"the scene's begin checks a count of 0: hidden", eEventSceneBegin, 0, false, eNoCollisionLayer},
        {"a decrement at 0 changes nothing", kDecrement, 0, false, eNoCollisionLayer},
        {"0 to 1 shows it", kIncrement, 1, true, eFixedLayer},
        {"hidden by event", kHide, 1, false, eNoCollisionLayer},
        {"1 to 2 changes nothing", kIncrement, 2, false, eNoCollisionLayer},
        {"shown by event", kShow, 2, true, eFixedLayer},
        {"2 to 1 changes nothing", kDecrement, 1, true, eFixedLayer},
        {"1 to 0 hides it", kDecrement, 0, false, eNoCollisionLayer},
        {"another decrement at 0 changes nothing", kDecrement, 0, false, eNoCollisionLayer},
        {"0 to 1 again", kIncrement, 1, true, eFixedLayer},
        {"the counts cleared with no update", kClearCounts, 0, true, eFixedLayer},
    };
    for (const auto& s : steps)
    {
        Send(bsp, s.event);
        EXPECT_EQ(bsp->visibilityCount, s.count) << s.what;
        EXPECT_EQ(Shown(bsp), s.shown) << s.what;
        EXPECT_EQ(Layer(bsp), s.layer) << s.what;
    }
    // Clearing resets the previous count together with the current one, while the section stays as
    // it was shown.
    EXPECT_EQ(bsp->prevVisibilityCount, 0);
    EXPECT_EQ(STEP_HKWORLD, 1) << "the first visibility check lets the physics world step";
}

TEST_F(LevelGeometry, AlwaysVisibleAndAlwaysCollideSectionsKeepTheirState)
{
    xBSP* always = Make({{"AlwaysVisible", true}});
    xBSP* solid = Make({{"AlwaysCollide", true}});
    ASSERT_NE(always, nullptr);
    ASSERT_NE(solid, nullptr);

    // Hidden first, so that the scene's begin has something to undo; without this the check would
    // pass on a section that was never touched.
    Send(always, kHide);
    Send(always, eEventSceneBegin);
    EXPECT_TRUE(Shown(always)) << "an always-visible section shows on every update";
    // The count goes 0, 1, 0 and stays at 0. The second step is the one that would hide an
    // ordinary section.
    for (uint32_t event : {kIncrement, kDecrement, kDecrement})
    {
        Send(always, event);
        EXPECT_TRUE(Shown(always)) << "the count never hides it";
    }

    Send(solid, kHide);
    EXPECT_FALSE(Shown(solid));
    EXPECT_EQ(Layer(solid), uint32_t(eFixedLayer)) << "hidden, it still collides";
    // Count 0 to 1 to 0: the last step hides the section again, and even then its body keeps its
    // layer.
    Send(solid, kIncrement);
    Send(solid, kDecrement);
    EXPECT_FALSE(Shown(solid));
    EXPECT_EQ(Layer(solid), uint32_t(eFixedLayer));
}

TEST_F(LevelGeometry, CollisionOffSavesTheFilterWordAndOnRebuildsEveryLayer)
{
    xBSP* bsp = Make({}, kTownModel);
    ASSERT_NE(bsp, nullptr);
    const uint32_t layers[] = {eFixedLayer, 4, 5, 6};
    ASSERT_EQ(bsp->physicsObject.GetNumRigidBodies(), std::size(layers));
    // Mind the argument: true turns collision off, false turns it on.
    xBSPTurnCollisionOnOff(bsp, true);
    // One word is saved for the whole section, although it has four bodies. Layers 4, 5 and 6
    // cannot come back from it, so turning collision on has to work them out again for each
    // instance.
    EXPECT_EQ(bsp->storedCollisionLayer, uint32_t(eFixedLayer));
    for (unsigned i = 0; i < std::size(layers); ++i)
        EXPECT_EQ(Layer(bsp, i), uint32_t(eNoCollisionLayer)) << "body " << i;
    xBSPTurnCollisionOnOff(bsp, false);
    for (unsigned i = 0; i < std::size(layers); ++i)
        EXPECT_EQ(Layer(bsp, i), layers[i]) << "body " << i;
}

TEST_F(LevelGeometry, TheReferenceGroupFollowsTheSection)
{
    xBSP* member = Make({});
    ASSERT_NE(member, nullptr);
    xLightEnt* light = MakeLight(kLight, true);
    // Stored as hidden by the level geometry: lit at set-up, then managed by it.
    xLightEnt* hidden = MakeLight(kHiddenLight, true, 1 | XBASE_BSP_HIDDEN);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(hidden, nullptr);
    // Setting up a light stored as hidden marks it as managed, although nothing has hidden it in
    // this test so far.
    EXPECT_TRUE(hidden->data.flags & XLIGHT_DISTANCE_MANAGED);
    // Two groups that hold each other; the first also a material's data.
    Group(kOtherGroup, {kGroup, kHiddenLight});
    // The walk through the group has to end although kOtherGroup leads back to kGroup, and has to
    // pass over the item that is no entity. kHiddenLight can only be reached through the inner
    // group.
    Group(kGroup, {member->id, kLight, kOtherGroup, kSectionModel + 0x100});
    xBSP* bsp = Make({{"ReferenceGroup", kGroup}});
    ASSERT_NE(bsp, nullptr);
    ASSERT_NE(bsp->referenceGroup, nullptr);

    Send(bsp, eEventSceneBegin); // count 0: hidden, and its group with it
    EXPECT_FALSE(Shown(member));
    EXPECT_TRUE(member->flags & 0x01) << "the entity keeps its wish to be seen";
    EXPECT_TRUE(member->baseFlags & XBASE_BSP_HIDDEN);
    EXPECT_EQ(Layer(member), uint32_t(eNoCollisionLayer));
    // The member's collision went off with it, so its filter word is now saved for the way back.
    EXPECT_EQ(member->storedCollisionLayer, uint32_t(eFixedLayer));
    for (xLightEnt* l : {light, hidden})
    {
        // Two flags keep apart what a light does and what it was asked to do. Hiding clears only
        // the first, which is how the light can come back by itself later.
        EXPECT_FALSE(l->data.flags & XLIGHT_LIT) << l->id;
        EXPECT_TRUE(l->data.flags & XLIGHT_ON_REQUESTED) << "still asked to be on: " << l->id;
        EXPECT_TRUE(l->baseFlags & XBASE_BSP_HIDDEN) << l->id;
    }

    Send(bsp, kIncrement);
    EXPECT_TRUE(Shown(member));
    EXPECT_FALSE(member->baseFlags & XBASE_BSP_HIDDEN);
    EXPECT_EQ(Layer(member), uint32_t(eFixedLayer));
    // Back to the "nothing saved" value once the layer is restored.
    EXPECT_EQ(member->storedCollisionLayer, xBSP::kNoStoredLayer);
    for (xLightEnt* l : {light, hidden})
    {
        EXPECT_TRUE(l->data.flags & XLIGHT_LIT) << "lit again: " << l->id;
        EXPECT_FALSE(l->baseFlags & XBASE_BSP_HIDDEN) << l->id;
    }

    // A light switched off while its section is hidden stays off when it shows.
    Send(bsp, kDecrement);
    // Takes back the request while the section is hidden. Showing the section lights only what is
    // still asked to be on; the other light, left alone, is the counterpart that does come back.
    xLightOn(&light->data, false, 0.0f);
    Send(bsp, kIncrement);
    EXPECT_FALSE(light->data.flags & XLIGHT_LIT);
    EXPECT_TRUE(hidden->data.flags & XLIGHT_LIT);
}

TEST_F(LevelGeometry, OtherKindsGoToTheirOwnSubsystems)
{
    RecordingWorld world;
    RecordingEffects effects;
    RecordingEffectSpawns spawns;
    g_game.world = &world;
    g_game.effects = &effects;
    g_game.effectSpawns = &spawns;
    // Each row gives a type id, whether the function reports it as handled, and the calls expected
    // at each recorder. Being handled does not imply a call: 57 and 247 are accepted yet reach
    // none of the three, while 86 and 300 are turned down.
    const struct
    {
        uint32_t type;
        bool handled;
        int worldCalls, effectCalls, spawnCalls;
    } kinds[] = {
        {110, true, 1, 0, 0}, {161, true, 1, 0, 0}, {164, true, 1, 0, 0}, {105, true, 0, 1, 0},
        {259, true, 0, 0, 1}, {260, true, 0, 0, 1}, {117, true, 0, 1, 0}, {57, true, 0, 0, 0},
        {247, true, 0, 0, 0}, {86, false, 0, 0, 0}, {300, false, 0, 0, 0},
    };
    for (const auto& k : kinds)
    {
        for (bool visible : {false, true})
        {
            world.calls.clear();
            effects.calls.clear();
            spawns.calls.clear();
            // A new object for each pass, so no flag set while hiding carries over into showing.
            Fixtures::TestEntity object;
            object.typeID = k.type;
            EXPECT_EQ(xBSPUpdateVisibilityRefGroup_ForEverythingElse(&object, visible), k.handled) << k.type;
            ASSERT_EQ(int(world.calls.size()), k.worldCalls) << k.type;
            ASSERT_EQ(int(effects.calls.size()), k.effectCalls) << k.type;
            ASSERT_EQ(int(spawns.calls.size()), k.spawnCalls) << k.type;
            // At most one list holds calls for a row. For rows that expect none this falls through
            // to the empty spawn list, and the loop below does nothing.
            const std::vector<RecordedCall>& calls =
                k.worldCalls ? world.calls : k.effectCalls ? effects.calls : spawns.calls;
            for (const RecordedCall& call : calls)
            {
                EXPECT_EQ(call.object, &object) << k.type;
                EXPECT_EQ(call.visible, visible) << k.type;
            }
        }
    }
}

// Counts the models given the player's costume.
class CostumedPlayers : public zGamePlayersStandIn
{
public:
    // Keeps the model's address, so a test can tell how often a costume was applied and to which
    // model.
    void ApplyCostume(World::xOGModel& model) override { models.push_back(&model); }
    std::vector<World::xOGModel*> models;
};

TEST_F(LevelGeometry, APlatformShownWithItsSectionWearsThePlayersCostumeWhenItAsksForIt)
{
    CostumedPlayers players;
    g_game.players = &players;
    for (bool asks : {false, true})
    {
        // 0x9100 for the platform that does not ask and 0x9101 for the one that does, so each has
        // its own record.
        const uint64_t uid = 0x9100 + asks;
        assets.Record(uid, "Platform",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"modelInstance", {{"modelPrototypeID", kSectionModel}}},
                       {"QXCostumeChange", asks}});
        // Only the handle is taken, not an activated entity; the platform is then put together by
        // hand from the handle's record.
        World::EntityHandleBase* handle = assets.Handle(uid);
        ASSERT_NE(handle, nullptr);
        // A platform as its entity class will make it (its create function comes later).
        zEnt platform(handle);
        platform.asset = static_cast<const Sext::xEntAsset*>(handle->BlobData());
        platform.baseFlags = XBASE_ENTITY;
        platform.flags = 0x01;
        platform.ogModel.data =
            World::xOGModel::Create(platform.asset->modelInstance, World::ModelInstanceArticle::eDontCastShadow);
        ASSERT_NE(platform.Model(), nullptr);
        players.models.clear();
        // Hidden first, then shown: the costume belongs to the showing, so this call must leave
        // the list empty even for the platform that asks.
        EXPECT_TRUE(xBSPUpdateVisibilityRefGroup_ForEntities(&platform, false));
        EXPECT_TRUE(players.models.empty()) << "hidden: no costume";
        EXPECT_TRUE(xBSPUpdateVisibilityRefGroup_ForEntities(&platform, true));
        EXPECT_EQ(players.models.size(), asks ? 1u : 0u) << (asks ? "asks" : "does not ask");
        if (asks && !players.models.empty())
        {
            EXPECT_EQ(players.models[0], platform.Model());
        }
    }
}

TEST_F(LevelGeometry, TemplateMembersFollowWithTheirUpdateCulling)
{
    RecordingWorld world;
    g_game.world = &world;
    Fixtures::TestEntity hammer, plain;
    hammer.typeID = 157;
    plain.typeID = 78;
    // The null stands for an empty slot, which counts towards the 3 but has to be skipped without
    // ending the walk: `plain` comes after it and must still be reached.
    World::xOGEntity* members[] = {&hammer, nullptr, &plain};
    xBSPUpdateVisibilityRefGroup_ForTemplateMembers(members, 3, false);
    EXPECT_TRUE(hammer.baseFlags & XBASE_BSP_HIDDEN);
    EXPECT_TRUE(plain.baseFlags & XBASE_BSP_HIDDEN);
    // Both members get the flag, but only type 157 is also passed on to the world; type 78 is not.
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_EQ(world.calls[0].object, &hammer);
    xBSPUpdateVisibilityRefGroup_ForTemplateMembers(members, 3, true);
    EXPECT_FALSE(hammer.baseFlags & XBASE_BSP_HIDDEN);
    EXPECT_FALSE(plain.baseFlags & XBASE_BSP_HIDDEN);
    // The list was not cleared in between, so 2 means one more call, again for the hammer alone.
    ASSERT_EQ(world.calls.size(), 2u);
    EXPECT_TRUE(world.calls[1].visible);
}

TEST_F(LevelGeometry, TheSceneUpdatesSectionsAndTheDumpShowsTheirCount)
{
    // Looks the section's type up in the scene's table and calls the update found there, which
    // also proves that the type is registered.
    const zSceneUpdateKind* kind = zSceneFindUpdateKind(xBSP::kType);
    ASSERT_NE(kind, nullptr);
    ASSERT_NE(kind->update, nullptr);
    EXPECT_EQ(kind->paused, SCENE_PAUSED_SKIP);
    xBSP* bsp = Make({});
    ASSERT_NE(bsp, nullptr);
    kind->update(bsp, &scene, 1.0f / 60.0f);
    // The count is still 0 here, yet the section stays shown: this update does not hide it,
    // whereas the scene's begin event does.
    EXPECT_TRUE(Shown(bsp));

    // Two increments and a hide event leave the count at 2 with the section hidden, so the dump
    // must take the count from the section and not derive it from what is seen.
    Send(bsp, kIncrement);
    Send(bsp, kIncrement);
    Send(bsp, kHide);
    System::JsonWriter writer;
    // DumpState writes only its members, so the caller has to open and close the object around
    // them for the text to parse.
    writer.BeginObject();
    bsp->DumpState(writer);
    writer.EndObject();
    const json dumped = json::parse(writer.Text());
    EXPECT_EQ(dumped["visibilityCount"], 2);
    // The body's live layer, now off, as against the saved word below that brings it back.
    EXPECT_EQ(dumped["bodyLayer"], int(eNoCollisionLayer));
    EXPECT_EQ(dumped["collisionLayer"], int(eFixedLayer)) << "the saved filter word";
}

} // namespace xBSPTest
