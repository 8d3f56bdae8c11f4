// Simple objects made by their create function from records written by the
// tools, over quad models with and without collision meshes: layers by mass and
// mesh filter, the viewport number, collision switches, the events of their
// table, and the scene's manager passes.
#include "Core/x/EntCollisionListener.h"
#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xEntModelMatch.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/World/World.h"
#include "Game/Anim/zAnimEffectEvents.h"
#include "Game/Anim/zAnimList.h"
#include "Game/Entities/zDestructible.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"
#include "Tests/fixtures/SoundWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/EntityTestWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace zEntSimpleObjTest {

using Fixtures::RecordBlob;
using nlohmann::json;

constexpr uint64_t kModel = Fixtures::EntityTestWorld::kQuadModel;
constexpr uint64_t kMaterial = kModel + 0x100; // a blob of no live older-engine object
// SetUp builds both meshes with BoxMesh and differs only in the filter argument, 2 for kNoCamMesh
// and 0 for kBoxMesh. The expected layer of a massless prop turns on that difference.
constexpr uint64_t kNoCamModel = 0x3000, kNoCamMesh = 0x400;
constexpr uint64_t kBoxModel = 0x5000, kBoxMesh = 0x401;

// Event ids as the event callback takes them. Tests that use an id once pass it as a literal with
// its name beside it.
constexpr uint32_t kResetInPlace = 0xE0F3EC23, kDriveAttach = 0x3FE52B13, kSetAlpha = 0xC50554CC;
constexpr uint32_t kGenericHit = 0x00130037, kCollisionReset = 0x880538A1;

// Records the passengers attached through the driven-link tree.
class RecordingLinks : public zGameDrivenLinksStandIn
{
public:
    // Stores the call and returns null, so no link exists afterwards. The drive-attach test still
    // expects isDriving on the driver, so that flag may not depend on the returned link.
    zNeoDrivenLink* AddChild(World::xOGEntity* parent, World::xOGEntity* child, const xMat4x3*, uint32_t flags, float,
                             int) override
    {
        attached.push_back({parent, child, flags});
        return nullptr;
    }
    // One recorded call. The pointers are borrowed from the test's entities and serve for
    // comparison.
    struct Attach
    {
        World::xOGEntity* driver;
        World::xOGEntity* passenger;
        uint32_t flags;
    };
    std::vector<Attach> attached;
};

// Fixture that owns a scene and makes it the current one for the length of a test. Objects come
// from Make, which goes through the asset registry and the create function, and are filed both in
// the scene's list and in made so that TearDown can take them out again.
class SimpleObjects : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the mesh and model helpers below belong to it and
        // register into the world it prepares.
        EntityTestWorld::SetUp();
        globals.sceneCur = &scene;
        // A mesh is registered before the model that names it.
        BoxMesh(kNoCamMesh, 2);
        BoxMesh(kBoxMesh, 0);
        QuadModel(kNoCamModel, kNoCamMesh);
        QuadModel(kBoxModel, kBoxMesh);
    }
    void TearDown() override
    {
        // Walks made and not the scene's list, because removing entries from a list while walking
        // it would disturb the walk. This happens before the base TearDown, while the entities can
        // still be reached.
        for (zEntSimpleObj* ent : made)
            scene.baseInfo[zEntSimpleObj::kType].Remove(ent);
        // The scene is a member of this fixture, so the global would dangle after the test if it
        // kept pointing here.
        globals.sceneCur = nullptr;
        EntityTestWorld::TearDown();
    }

    // A simple object made from its record by its create function, filed in
    // the scene's list.
    zEntSimpleObj* Make(json fields)
    {
        // Defaults for a usable object: unit scale and the quad model. A test passes just the
        // fields it cares about.
        json record = {{"flags", 1},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kModel}}}};
        // Ids count up from 0x9000, above the model, list and blob ids written as literals here,
        // so an object doesn't replace one of those assets.
        const uint64_t uid = nextUid++;
        record["base"] = {{"id", uid}};
        // The update replaces whole top-level keys and doesn't merge nested ones: a caller's
        // "modelInstance" object takes the place of the default one entirely, so it must name its
        // model itself. Passing "base" would likewise drop the id set just above.
        record.update(fields);
        assets.Register(uid, "SimpleObjectOG",
                        Tools::WriteRecord(*Schema::FindRecordType("SimpleObject"), record));
        // The cast gives null both when activation fails and when the entity is of another type.
        // gtest's fatal assertions need a void function, so the failure is recorded here without
        // stopping and callers check the pointer again before using it.
        auto* ent = dynamic_cast<zEntSimpleObj*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(ent, nullptr) << assets.reports;
        if (ent)
        {
            // Filed in both places: the scene's list as the game would hold it, and made so that
            // TearDown knows what to remove.
            scene.baseInfo[zEntSimpleObj::kType].PushBack(ent);
            made.push_back(ent);
        }
        return ent;
    }

    // The layer sits in the low five bits of the Havok filter info. Masked values run from 0 to
    // 31, so the 0xFF returned for an object without a body can't be mistaken for a layer.
    static uint32_t Layer(zEntSimpleObj* ent)
    {
        const hkpRigidBody* body = ent->physicsObject.GetRigidBody(0);
        return body ? body->getCollisionFilterInfo() & 31 : 0xFF;
    }

    zScene scene;
    // Plain pointers to what Make returned, used for the removal in TearDown and not for deleting.
    std::vector<zEntSimpleObj*> made;
    uint64_t nextUid = 0x9000;
};

// Runs each prop through set-up, collision off and collision on. The third case reuses the mesh
// with filter 2 but has mass 3, which shows that mass decides before the mesh filter is
// considered.
TEST_F(SimpleObjects, CollisionOnPutsPropsOnTheLayerOfTheirMassAndMesh)
{
    const struct
    {
        const char* what;
        uint64_t model;
        float mass;
        uint32_t layer;
    } cases[] = {
        {"a massless prop whose mesh has filter 2", kNoCamModel, 0, eFixedNoCamLayer},
        {"a massless prop", kBoxModel, 0, eFixedLayer},
        {"a prop with mass", kNoCamModel, 3, eDynamicSimpleObjLayer},
    };
    for (const auto& c : cases)
    {
        zEntSimpleObj* ent = Make({{"Collision", 2},
                                   {"physicsData", {{"mass", c.mass}}},
                                   {"modelInstance", {{"modelPrototypeID", c.model}}}});
        ASSERT_NE(ent, nullptr);
        // Set-up is what gives an object with Collision 2 its physics system, so the layer can't
        // be read before it.
        zEntSimpleObj_Setup(ent);
        ASSERT_NE(ent->physicsObject.physicsSystem, nullptr) << c.what;
        EXPECT_EQ(Layer(ent), c.layer) << c.what;
        // The body survives this event and just changes layer; had it been removed, Layer would
        // return 0xFF and the check below would fail.
        zEntSimpleObjEventCB(nullptr, ent, 0x6EDB6DE9, nullptr); // "Collision Off"
        EXPECT_EQ(Layer(ent), uint32_t(eNoCollisionLayer)) << c.what;
        EXPECT_EQ(ent->collType, 0) << c.what;
        zEntSimpleObjEventCB(nullptr, ent, 0x4B1B1469, nullptr); // "Collision On"
        EXPECT_EQ(Layer(ent), c.layer) << c.what;
        // The stored layer has to agree with the one the body returned to, since switching
        // collision off overwrote the layer in the body itself.
        EXPECT_EQ(ent->storedCollisionLayer, c.layer) << c.what;
    }
}

TEST_F(SimpleObjects, APropGivenBodiesWithMassByCollisionOnFallsDrawnWhereItsBodyIs)
{
    // Matched through the renderer's model, as the game installs it.
    struct MatchInstalled
    {
        // Install and remove are tied to a local object's lifetime, so the matcher is taken out
        // even when a fatal assertion leaves the test early.
        MatchInstalled() { xEntModelMatchInstall(); }
        ~MatchInstalled() { xEntModelMatchRemove(); }
    } installed;
    // Mass 1 with Collision 0: the mass is in the record, yet no bodies exist until the event asks
    // for them. This is the case where an object first treated as still has to become a moving
    // one.
    zEntSimpleObj* ent = Make({{"Collision", 0},
                               {"Pos", {{"x", 1}, {"y", 3}, {"z", -2}}},
                               {"physicsData", {{"mass", 1}}},
                               {"modelInstance", {{"modelPrototypeID", kBoxModel}}}});
    ASSERT_NE(ent, nullptr);
    zEntSimpleObj_Setup(ent);
    ASSERT_EQ(ent->physicsObject.physicsSystem, nullptr) << "no collision at its set-up";
    EXPECT_FALSE(ent->sflags & SIMPLEOBJ_RENDER_UPDATE) << "a still prop is posed once";
    // The flag and the model's updater change together: no render update goes with the do-nothing
    // updater, and the event below must switch both, or the body would fall while the drawn model
    // stayed behind.
    EXPECT_EQ(ent->Model()->updater, &World::g_modelUpdateNone);

    zEntSimpleObjEventCB(nullptr, ent, 0x4B1B1469, nullptr); // "Collision On"
    // Fetched after the event, because the object had no physics system before it.
    hkpRigidBody* body = xEntFirstBody(ent);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_DYNAMIC);
    EXPECT_TRUE(ent->sflags & SIMPLEOBJ_RENDER_UPDATE) << "its bodies have mass: it updates every frame";
    EXPECT_EQ(ent->Model()->updater, &World::g_modelUpdateDefault);

    const float start = body->getPosition().y();
    const Graphics::Renderable3D* drawn = ent->Model()->GetRenderModel()->GetRenderable(0);
    // Sixty steps of 1/60 make one simulated second. The order inside is that of a frame: physics
    // moves the body, the entity update and render update follow, and then the drawn matrix is
    // compared with the body's transform of this same step.
    for (int frame = 0; frame < 60; ++frame)
    {
        xHavok_UpdateSimWorld(1.0f / 60);
        zEntSimpleObj_Update(ent, &scene, 1.0f / 60);
        ent->UpdateRender();
        Math::Matrix43 want;
        xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(body->getTransform(), want);
        const Math::Matrix43& got = drawn->GetWorldMatrix();
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                // Covers the nine rotation elements and the three of the translation. The
                // assertion is fatal so that a mismatch stops at its first frame and doesn't
                // repeat up to 720 times (60 frames of 12 elements).
                ASSERT_NEAR(got.v[r].data[c], want.v[r].data[c], 1e-4f)
                    << "frame " << frame << ", row " << r << ", column " << c;
            }
        }
    }
    // Without this the loop above could pass with a body that never moved, as a resting model and
    // a resting body agree too.
    EXPECT_LT(body->getPosition().y(), start - 1.0f) << "it fell";
}

TEST_F(SimpleObjects, CollisionOneEndsInitWithCollisionOffAndItsResetGivesType1)
{
    // Set-up isn't called here: the zeros checked below are what the create function leaves,
    // although the record asks for collision 1. The value from the record appears after the reset
    // event.
    zEntSimpleObj* ent = Make({{"Collision", 1}});
    ASSERT_NE(ent, nullptr);
    EXPECT_EQ(ent->collType, 0);
    EXPECT_EQ(ent->chkby, 0);
    zEntSimpleObjEventCB(nullptr, ent, kCollisionReset, nullptr);
    EXPECT_EQ(ent->collType, 1);
    EXPECT_EQ(ent->chkby, 0x1C);
}

// The stored number has one subtracted and is kept unsigned: 4 becomes 3, 1 becomes 0, and 0
// becomes 0xFFFFFFFF.
TEST_F(SimpleObjects, TheViewportNumberIsOneBasedSoZeroWrapsAround)
{
    const struct
    {
        int stored;
        uint32_t orientRef;
    } cases[] = {{0, 0xFFFFFFFF}, {1, 0}, {4, 3}};
    for (const auto& c : cases)
    {
        // A new object for each case, because the number is taken from the record while the object
        // is made.
        zEntSimpleObj* ent = Make({{"orientRef", c.stored}});
        ASSERT_NE(ent, nullptr);
        EXPECT_EQ(ent->orientRef, c.orientRef) << c.stored;
    }
}

// Every renderable of the model's camera-relative mode (-1: renderables
// disagree or there are none).
int CameraRelativeMode(zEntSimpleObj* ent)
{
    const Graphics::Model* render = ent->Model()->GetRenderModel();
    int mode = -1;
    // A null render model skips the loop and gives -1. The entity itself must have a model, since
    // Model() is followed without a check.
    for (int i = 0; render && i < render->renderableCount; ++i)
    {
        const int flags = render->GetRenderable(i)->cameraRelativeFlags;
        // The first renderable sets the mode and later ones must match it. For a model whose
        // renderables have modes 0 and 1 the answer is -1, which equals none of the modes the
        // tests expect.
        if (mode != -1 && mode != flags)
            return -1;
        mode = flags;
    }
    return mode;
}

TEST_F(SimpleObjects, OrientationTypesDrawTheModelInTheirCameraRelativeMode)
{
    using R = Graphics::Renderable3D;
    const struct
    {
        const char* what;
        int type;
        int mode;
    } cases[] = {
        {"default", SIMPOBJ_Default, 0},
        {"face the camera", SIMPOBJ_FaceCamera, R::CAMREL_BILLBOARD},
        {"face the camera, yaw only", SIMPOBJ_FaceCameraYawOnly, R::CAMREL_BILLBOARD_UP},
        {"face the camera, world up", SIMPOBJ_FaceCameraWorldUp, R::CAMREL_BILLBOARD_UP2},
        {"face the camera, pitch only", SIMPOBJ_FaceCameraPitchOnly, R::CAMREL_BILLBOARD_AXIS},
        {"the camera's plane", SIMPOBJ_FaceCameraPlane, R::CAMREL_ORIENT},
        {"the camera's plane, yaw only", SIMPOBJ_FaceCameraPlaneYawOnly, R::CAMREL_HEADING},
        {"face the player (turned by its update)", SIMPOBJ_FacePlayer, 0},
    };
    for (const auto& c : cases)
    {
        // The orientation type is stored above bit 0 of SimpleFlags, so a type of value 3 is
        // written as 6. Leaving out the shift would select a different type.
        zEntSimpleObj* ent = Make({{"SimpleFlags", c.type << 1}});
        ASSERT_NE(ent, nullptr) << c.what;
        EXPECT_EQ(CameraRelativeMode(ent), c.mode) << c.what;
        // Facing the player is the odd one out: its mode stays 0 and a flag on the entity marks
        // it, so the turning is left to the update and not to the camera-relative drawing.
        EXPECT_EQ((ent->sflags & SIMPLEOBJ_FACE_PLAYER) != 0, c.type == SIMPOBJ_FacePlayer) << c.what;
        // A reset to another type changes the mode: the asset's type comes back.
        zEntSimpleObj_SetOrientation(ent, SIMPOBJ_FaceCameraPlane);
        zEntSimpleObj_Reset(ent, &scene);
        EXPECT_EQ(CameraRelativeMode(ent), c.mode) << c.what << " after a reset";
    }

    // Facing the camera: a prop at the origin seen from +x turns its z axis to +x.
    zEntSimpleObj* ent = Make({{"SimpleFlags", SIMPOBJ_FaceCamera << 1}});
    ASSERT_NE(ent, nullptr);
    Math::Matrix43 camera = Math::_matIdentity, out;
    // Element 3 of a row is its translation, so this puts the camera at (10, 0, 0).
    camera.v[0].data[3] = 10;
    R::ComputeObjectMatrix(out, camera, 0.1f, 1.0f, 0.0f, Math::_matIdentity, CameraRelativeMode(ent));
    // Element 2 of each row together forms the z axis. The expected (1, 0, 0) is the unit
    // direction from the prop at the origin to the camera.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(out.v[r].data[2], r == 0 ? 1.0f : 0.0f, 1e-5f) << "z axis component " << r;
}

TEST_F(SimpleObjects, TheCameraLockedTranslationEventFollowsTheCamerasPositionByItsFlags)
{
    using R = Graphics::Renderable3D;
    const struct
    {
        bool height, ground;
        int mode;
    } cases[] = {{false, false, 0},
                 {true, false, R::CAMREL_FOLLOW_HEIGHT},
                 {false, true, R::CAMREL_FOLLOW_GROUND},
                 {true, true, R::CAMREL_FOLLOW}};
    // The object starts with a camera-facing mode, so the first case, with both flags off, shows
    // the event clearing an existing mode. The same object serves all four cases, which shows that
    // each event replaces the mode: after height alone, ground alone gives just the ground mode
    // and not both.
    zEntSimpleObj* ent = Make({{"SimpleFlags", SIMPOBJ_FaceCamera << 1}});
    ASSERT_NE(ent, nullptr);
    for (const auto& c : cases)
    {
        // The blob holds the event's own record type while the callback takes the general event
        // view. It has to stay alive for the call, which is why it is a named local.
        RecordBlob params("EventActionSetSkyDome", {{"param0", c.height}, {"param1", c.ground}});
        zEntSimpleObjEventCB(nullptr, ent, 0x06C193EE, &params.As<Sext::EventAny>());
        EXPECT_EQ(CameraRelativeMode(ent), c.mode) << c.height << " " << c.ground;
    }
}

TEST_F(SimpleObjects, ResetInPlaceKeepsThePositionWhileEverythingElseResets)
{
    zEntSimpleObj* ent = Make({{"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}}});
    ASSERT_NE(ent, nullptr);
    const xVec3 moved{7, 8, 9};
    // Moves the model directly, past the frame's old matrix, so the object now differs from its
    // record's (1, 2, 3).
    ent->Model()->Mat.pos = moved;
    ent->moreFlags |= 0x200;
    xEntHide(ent);
    zEntSimpleObjEventCB(nullptr, ent, kResetInPlace, nullptr);
    EXPECT_EQ(ent->Model()->Mat.pos, moved);
    // The old matrix must take the kept position too; otherwise the difference between the two
    // would look like a movement made in this frame.
    EXPECT_EQ(ent->frame->oldmat.pos, moved);
    EXPECT_TRUE(ent->flags & 1) << "shown again";

    // The plain reset is the contrast: from the same moved state it goes back to the record's
    // position, so the result above came from the in-place event.
    zEntSimpleObjEventCB(nullptr, ent, 0xA8B93047, nullptr); // "Reset"
    EXPECT_EQ(ent->Model()->Mat.pos, (xVec3{1, 2, 3}));
}

TEST_F(SimpleObjects, DriveAttachWithoutParametersMakesTheSenderThePassenger)
{
    RecordingLinks links;
    g_game.drivenLinks = &links;
    zEntSimpleObj* driver = Make(json::object());
    zEntSimpleObj* sender = Make(json::object());
    ASSERT_TRUE(driver && sender);
    // Null parameters are a valid call, and the sender becomes the passenger.
    zEntSimpleObjEventCB(sender, driver, kDriveAttach, nullptr);

    RecordBlob params("EventActionDrivenBy", {{"param0", true}, {"param2", true}});
    zEntSimpleObjEventCB(sender, driver, kDriveAttach, &params.As<Sext::EventAny>());
    ASSERT_EQ(links.attached.size(), 2u);
    EXPECT_EQ(links.attached[0].driver, driver);
    EXPECT_EQ(links.attached[0].passenger, sender);
    EXPECT_EQ(links.attached[1].passenger, sender) << "no id named: still the sender";
    // The parameters become bits: param0 gives 1 and param2 gives 4, which makes 5.
    EXPECT_EQ(links.attached[1].flags, 5u);
    EXPECT_TRUE(driver->isDriving);

    // A named passenger is the live object of its id; an id of no live object
    // (here a material's) attaches nothing.
    zEntSimpleObj* named = Make(json::object());
    ASSERT_NE(named, nullptr);
    // Three ids, one attachment: the count goes from 2 to 3 for the live object. An id that is
    // given but not found doesn't fall back to the sender, unlike an id that is left out.
    for (uint64_t id : {named->id, kMaterial, uint64_t{0xDEAD}})
    {
        RecordBlob byId("EventActionDrivenBy", {{"specificPassenger", id}});
        zEntSimpleObjEventCB(sender, driver, kDriveAttach, &byId.As<Sext::EventAny>());
    }
    ASSERT_EQ(links.attached.size(), 3u);
    EXPECT_EQ(links.attached[2].passenger, named);
}

TEST_F(SimpleObjects, AnAlphaOutsideTheUnitRangeReappliesTheCurrentAlpha)
{
    zEntSimpleObj* ent = Make(json::object());
    ASSERT_NE(ent, nullptr);
    // A start value that none of the cases passes in, so keeping it can be told from setting it.
    ent->Model()->colorMultiplier.data[3] = 0.25f;
    const struct
    {
        // The cases run in order on one object and build on each other: -1 and 2 leave the
        // starting 0.25, 0.5 is taken, 7 then keeps that 0.5, and 0 is accepted because the ends
        // of the range belong to it.
        float param;
        float alpha;
    } cases[] = {{-1, 0.25f}, {2, 0.25f}, {0.5f, 0.5f}, {7, 0.5f}, {0, 0}};
    for (const auto& c : cases)
    {
        RecordBlob params("EventActionOneFloat", {{"param0", c.param}});
        zEntSimpleObjEventCB(nullptr, ent, kSetAlpha, &params.As<Sext::EventAny>());
        EXPECT_FLOAT_EQ(ent->Model()->colorMultiplier.data[3], c.alpha) << c.param;
        EXPECT_FLOAT_EQ(ent->Model()->colorMultiplier.data[0], 1.0f) << "the colour is kept";
    }
}

TEST_F(SimpleObjects, ResetRestoresTheAlphaOfTheInstanceElseOfTheMaterial)
{
    // A quad whose renderables carry a colour multiplier an instance may set.
    constexpr uint64_t kTinted = 0x6000, kKeyColor = 0x503;
    const json formats = json::array({Fixtures::Format("colorMultiplier", 0, 16, 0)});
    assets.TexturedQuad(kTinted, kTinted + 0x100, GXColor{255, 255, 255, 255}, formats, json::object(),
                        {{"instanceParamKeys", {kKeyColor}},
                         {"instanceParamData", {{{"paramIndex", 0}, {"paramType", 0}}}}});
    // Instance parameters are stored as raw 32-bit words, so floats go in by bit pattern: 0.75 is
    // written as 0x3F400000. A numeric conversion would turn it into 0.
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    const json tinted = {{"modelPrototypeID", kTinted},
                         {"instanceParams",
                          {{{"key", kKeyColor}, {"words", {bits(0.5f), bits(0.5f), bits(0.5f), bits(0.75f)}}}}}};
    // An untouched object with no instance parameters supplies the material's alpha, so the
    // expected value is read from the model and not written down here.
    zEntSimpleObj* plainRef = Make({{"modelInstance", {{"modelPrototypeID", kTinted}}}});
    ASSERT_NE(plainRef, nullptr);
    const float materialAlpha = plainRef->Model()->GetRenderModel()->GetRenderable(0)->localColorMul.data[3];
    const struct
    {
        const char* what;
        json instance;
        float alpha;
    } cases[] = {{"the instance's alpha", tinted, 0.75f},
                 {"the material's alpha", {{"modelPrototypeID", kTinted}}, materialAlpha}};
    for (const auto& c : cases)
    {
        zEntSimpleObj* ent = Make({{"modelInstance", c.instance}});
        ASSERT_NE(ent, nullptr) << c.what;
        Graphics::Renderable3D* rend = ent->Model()->GetRenderModel()->GetRenderable(0);
        // The write below uses this handle to find the multiplier's place in the parameter data,
        // so a renderable without one must stop the test first.
        ASSERT_NE(rend->colorMulHandle, Graphics::Renderable::kNoHandle) << c.what;
        // The renderable's own multiplier changed behind the model's back, and
        // a set-alpha event: reset brings both back.
        rend->paramData->GetArray<float>(rend->colorMulHandle)[3] = 0.1f;
        RecordBlob params("EventActionOneFloat", {{"param0", 0.3f}});
        zEntSimpleObjEventCB(nullptr, ent, kSetAlpha, &params.As<Sext::EventAny>());
        zEntSimpleObj_Reset(ent, &scene);
        // Two alphas are restored, to different values. The renderable's returns to the instance's
        // 0.75 or to the material's, while the model's own multiplier goes from the event's 0.3 to
        // 1 in both cases.
        EXPECT_FLOAT_EQ(rend->localColorMul.data[3], c.alpha) << c.what;
        EXPECT_FLOAT_EQ(ent->Model()->colorMultiplier.data[3], 1.0f) << c.what << ": the fade helper starts opaque";
    }
}

TEST_F(SimpleObjects, ATextureBlendWithAnUnknownDiffuseTextureSetsOnlyTheBlendTimes)
{
    zEntSimpleObj* ent = Make(json::object());
    ASSERT_NE(ent, nullptr);
    // Cleared first, so that the render-update flag seen at the end can only have been set by the
    // event.
    ent->sflags = 0;
    RecordBlob params("EventActionSetTextureBlend",
                      {{"param0", 2.0f}, {"param1", 0.25f}, {"param2", 0.75f}, {"param3", 0xBAD}, {"param4", 0xBAD}});
    zEntSimpleObjEventCB(nullptr, ent, 0x37B8CA1C, &params.As<Sext::EventAny>());
    const World::xOGModel& m = *ent->Model();
    EXPECT_EQ(m.blendTime, 2.0f);
    // The running time starts at the full 2 seconds, equal to the blend's length. The unknown
    // texture ids don't stop the times from being set.
    EXPECT_EQ(m.blendTimeCurrent, 2.0f);
    EXPECT_EQ(m.blendStart, 0.25f);
    EXPECT_EQ(m.blendEnd, 0.75f);
    EXPECT_TRUE(ent->sflags & SIMPLEOBJ_RENDER_UPDATE) << "the model updates every frame again";
    EXPECT_EQ(m.updater, &World::g_modelUpdateDefault);
}

TEST_F(SimpleObjects, AHitOnADynamicBodyAppliesNoImpulse)
{
    // Mass and Collision 2 are both needed: together they give a body that is dynamic right after
    // set-up, which the checks below insist on.
    zEntSimpleObj* ent =
        Make({{"Collision", 2}, {"physicsData", {{"mass", 2}}}, {"modelInstance", {{"modelPrototypeID", kBoxModel}}}});
    ASSERT_NE(ent, nullptr);
    zEntSimpleObj_Setup(ent);
    hkpRigidBody* body = ent->physicsObject.GetRigidBody(0);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->getMotionType(), hkpMotion::MOTION_DYNAMIC);
    // A copy and not a reference, so it keeps the velocity from before the hit. No simulation step
    // runs in this test, so gravity can't change the velocity between the two readings.
    const hkVector4 before = body->getLinearVelocity();
    RecordBlob hit("EventActionHit", {{"knockback", {{"x", 0}, {"y", 50}, {"z", 0}}}});
    zEntSimpleObjEventCB(nullptr, ent, kGenericHit, &hit.As<Sext::EventAny>());
    EXPECT_EQ(body->getLinearVelocity(), before) << "the hit left the body alone";
    // The same knock-back as an impulse would have moved it.
    ent->physicsObject.ApplyLinearImpulse(hkVector4(0, 50, 0), 1);
    EXPECT_NE(body->getLinearVelocity(), before);
}

// Each of the four other objects differs from the still one in a single respect: mass, an
// animation player, a destructible record, or no model. Exactly one object may therefore end up
// with the always-update flag.
TEST_F(SimpleObjects, TheManagerMarksOnlyMasslessStillPropsWithAModelStatic)
{
    zEntSimpleObj* still = Make(json::object());
    zEntSimpleObj* heavy = Make({{"physicsData", {{"mass", 1}}}});
    zEntSimpleObj* animated = Make(json::object());
    zEntSimpleObj* destructible = Make(json::object());
    // A model id of 0 gives an object whose Model() is null, so the manager's pass has to cope
    // with that, and the code below must not go through this object's model.
    zEntSimpleObj* bare = Make({{"modelInstance", {{"modelPrototypeID", 0}}}});
    ASSERT_TRUE(still && heavy && animated && destructible && bare);
    EXPECT_EQ(bare->Model(), nullptr) << "no model and no missing-model reference";
    xMemPool pool;
    // The smallest real player: one from a local pool over a table without states, enough to make
    // the model's Anim pointer non-null.
    xAnimTable* table = xAnimTableNew("t", 0, nullptr, nullptr);
    xAnimPoolInit(&pool, 1, 1, 1);
    animated->Model()->Anim = xAnimPoolAlloc(&pool, animated, table, animated->Model());
    // An empty record is enough, because here just the presence of the pointer sets this object
    // apart.
    zDestructible record{};
    destructible->destructible = &record;

    // The model and the old matrix are set apart on purpose. An update copies the position over,
    // so 5 in the old matrix afterwards is the trace that the update ran.
    still->Model()->Mat.pos = {5, 0, 0};
    still->frame->oldmat.pos = {0, 0, 0};
    zEntSimpleObj_MgrInit();
    for (zEntSimpleObj* ent : {still, heavy, animated, destructible, bare})
        EXPECT_EQ((ent->baseFlags & XBASE_ALWAYS_UPDATE) != 0, ent == still) << ent->id;
    EXPECT_EQ(still->frame->oldmat.pos, (xVec3{5, 0, 0})) << "the static prop was updated once";
    EXPECT_EQ(heavy->frame->oldmat.pos, (xVec3{0, 0, 0})) << "the others were not";

    // The pool and the record are locals of this test, while the objects live on into TearDown.
    // Both pointers are cleared so that nothing there follows them to dead memory.
    animated->Model()->Anim = nullptr;
    destructible->destructible = nullptr;
}

TEST_F(SimpleObjects, TheManagerUpdatesEveryAwakeVisiblePropEachFrame)
{
    zEntSimpleObj* awake = Make(json::object());
    zEntSimpleObj* culled = Make(json::object());
    zEntSimpleObj* hidden = Make(json::object());
    ASSERT_TRUE(awake && culled && hidden);
    // Culled and hidden are separate flags, and either alone has to keep an object out of the
    // pass, so each gets an object of its own.
    culled->baseFlags |= XBASE_CULLED;
    hidden->baseFlags |= XBASE_BSP_HIDDEN;
    // Moves the models and leaves the old matrices at the origin. An old matrix that reads (1, 1,
    // 1) afterwards marks an object the pass updated.
    for (zEntSimpleObj* ent : {awake, culled, hidden})
        ent->Model()->Mat.pos = {1, 1, 1};
    zEntSimpleObj_MgrCustomUpdate(&scene, 0.1f);
    for (zEntSimpleObj* ent : {awake, culled, hidden})
        EXPECT_EQ(ent->frame->oldmat.pos == (xVec3{1, 1, 1}), ent == awake) << ent->id;
}

TEST_F(SimpleObjects, TheSceneRunsTheManagerThroughItsDutiesAndSavesVisibility)
{
    // Duties are global, so the set found here is kept and put back at the end for the tests that
    // follow.
    const zSceneDutySet duties = zSceneSaveDuties();
    zEntSimpleObjInstallSceneServices();
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_SETUP_SIMPLE_OBJECTS));
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_UPDATE_SIMPLE_OBJECTS));
    EXPECT_TRUE(zSceneDutyInstalled(SCENE_DUTY_EXIT_SIMPLE_OBJECTS));
    zEntSimpleObj* still = Make(json::object());
    ASSERT_NE(still, nullptr);
    // Goes through the scene's step and not straight to the manager. The flag checked next is the
    // one the manager's initial pass puts on still props, so it proves that the installed duty was
    // called.
    zSceneRunStep(SCENE_STEP_SETUP_SIMPLE_OBJECTS, &scene);
    EXPECT_TRUE(still->baseFlags & XBASE_ALWAYS_UPDATE);
    ASSERT_NE(zSceneFindSaveKind(zEntSimpleObj::kType), nullptr);
    EXPECT_NE(zSceneFindSaveKind(zEntSimpleObj::kType)->save, nullptr);
    zEntSimpleObjRemoveSceneServices();
    zSceneRestoreDuties(duties);
}

// A crate with mass and hit and scrape sounds dropped onto a conveyor floor
// whose surface has sound type 3, in the real world with the game's services.
TEST_F(SimpleObjects, ACrateHeardLandingOnAConveyorPlaysItsSoundsForTheFloorsSurfaceAndIsCarried)
{
    constexpr uint64_t kConveyor = 0x520, kFloorMesh = 0x420, kFloorModel = 0x3800;
    // The numbers come back below: sound type 3 as the variant of the hit sound, and the velocity
    // of 2 along +x as the crate's drift.
    assets.Record(kConveyor, "SurfaceGamePlay",
                  {{"Friction", 1},
                   {"SoundType", 3},
                   {"SurfaceVelocity", {{"magnitude", 2}, {"direction", {{"x", 1}, {"y", 0}, {"z", 0}}}}}});
    Tools::CollisionMeshDesc desc;
    desc.shapes.push_back(Tools::CollisionShapeDesc::Box({6, 0.5f, 6}));
    desc.rootShape = 0;
    ASSERT_NE(Load(kFloorMesh, desc), nullptr) << assets.reports;
    QuadModel(kFloorModel, kFloorMesh);

    const zSceneDutySet duties = zSceneSaveDuties();
    zEntSimpleObjInstallSceneServices();
    xEntInstallLayer();
    // The crate's sounds: a short hit ("jump" of the small project) and a
    // looping scrape ("hum").
    Fixtures::SoundWorld world({Fixtures::SmallProject("hit"), Fixtures::SmallProject("scrap")});
    Fixtures::SoundPlays sounds(world);
    // Prepared before the objects' set-up, which is where the crate gets its physics sound
    // sources. DeInitInstances at the end is the counterpart.
    zSoundSourcesPhysics::InitMemory();
    // A clock that moves when told to. The loop advances it by the same 1/60 second as the
    // physics, so results don't depend on how fast the test runs.
    OSFakeClock clock;
    OSSetClock(&clock);

    auto bank = [](const char* name, int event) {
        // The index path has two entries, the top group 0 and then the event in it.
        return json{{"sourceString", name}, {"indices", {{"entries", {0, event}}}}};
    };
    // No mass is given, so the floor stays fixed while its surface drags what lies on it.
    zEntSimpleObj* floor = Make({{"Collision", 2},
                                 {"surfaceID", kConveyor},
                                 {"modelInstance", {{"modelPrototypeID", kFloorModel}}}});
    // Starts two units up, so there is a fall and a landing to hear. Friction gives the conveyor
    // its hold on the crate; without it there would be no carrying along +x.
    zEntSimpleObj* crate =
        Make({{"Collision", 2},
              {"Pos", {{"x", 0}, {"y", 2}, {"z", 0}}},
              {"physicsData",
               {{"mass", 1},
                {"friction", 1},
                {"SoundsPhysics",
                 {{"SoundHit", bank("hit.fdp", 0)},
                  {"SoundScrape", bank("scrap.fdp", 2)},
                  {"PhysicsData", {{"MinVelocity", 0.5}, {"MaxVelocity", 20}, {"MinRun", 0.5}, {"MaxRun", 5}}}}}}},
              {"modelInstance", {{"modelPrototypeID", kBoxModel}}}});
    ASSERT_TRUE(floor && crate);
    for (zEntSimpleObj* ent : {floor, crate})
        zEntSimpleObj_Setup(ent);
    hkpRigidBody* body = crate->physicsObject.GetRigidBody(0);
    ASSERT_NE(body, nullptr);
    // Checked ahead of the simulation, so that a silent run can be told from a crate that never
    // got its sound sources.
    ASSERT_TRUE(crate->soundSourcesPhysics.IsInitialized());

    // 120 steps are two simulated seconds, which must cover the fall, the landing and the ride on
    // the conveyor.
    for (int i = 0; i < 120; ++i)
    {
        clock.AdvanceSeconds(1.0 / 60);
        xHavok_UpdateSimWorld(1.0f / 60);
    }
    ASSERT_FALSE(sounds.calls.empty()) << "the landing is heard";
    const Fixtures::SoundPlays::Call& hit = sounds.calls[0];
    EXPECT_EQ(hit.project, "hit");
    EXPECT_EQ(Fixtures::SoundPlays::KeyOf(hit.ref, hit.event), crate->id);
    EXPECT_EQ(hit.variant, 3u) << "the floor's surface sound type is handed on";
    auto* hitSound = static_cast<zSoundAssetMultiple*>(hit.ref);
    // Called for its effect on the reference and not for its result: it selects the crate's entry
    // by the id used as key, and pos is read after that.
    hitSound->GetEvent(crate->id);
    EXPECT_EQ(hitSound->pos, &crate->Model()->Mat.pos) << "the sound follows the crate's model";
    const float volume = Fixtures::SoundPlays::VolumeOf(hit.event);
    EXPECT_GT(volume, 0.0f);
    EXPECT_LT(volume, 1.0f);
    bool scraped = false;
    // The scrape may come anywhere after the hit, so the whole list of calls is searched and not a
    // fixed position.
    for (const auto& call : sounds.calls)
        scraped |= call.project == "scrap";
    EXPECT_TRUE(scraped) << "the conveyor drags the crate over the floor";
    // At a belt speed of 2 the crate could cover this distance in a quarter of a second; the small
    // limit leaves time for the fall and for picking up speed.
    EXPECT_GT(body->getPosition().x(), 0.5f) << "the conveyor carries the crate along +x";

    // The clock is a local of this test, so the global must let go of it before it is destroyed.
    OSSetClock(nullptr);
    zSoundSourcesPhysics::DeInitInstances();
    // Layer and surface lookup are global state as well. They are emptied so that later tests
    // start without them.
    g_xEntLayer = {};
    EntCollisionListener::SetSurfaceLookup(nullptr);
    zEntSimpleObjRemoveSceneServices();
    zSceneRestoreDuties(duties);
}

// An animation list whose entries carry sounds: entry 2's blob is missing (it
// makes no states), entry 3 names no sound.
class ListedObjects : public SimpleObjects
{
protected:
    // No asset is registered under kMissing, which is what makes its list entry fail.
    static constexpr uint64_t kList = 0x6100, kBlob = 0x7000, kMissing = 0x7999;

    void SetUp() override
    {
        SimpleObjects::SetUp();
        // An object with a list takes its animation player from the scene's pool, so the pool must
        // be ready before the tests make one.
        xAnimPoolInit(&scene.mempool, 4, 1, 1);
        for (uint64_t i = 0; i < 4; ++i)
            assets.Register(kBlob + i, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10)));
        // States are numbered by the entry's place in the list, and a failed entry keeps its
        // number: entry 2 is lost, and the two after it still become stop03 and stop04.
        const json entries = json::array({Entry(kBlob, "idle", 0, 0.0f, 0.0f), Entry(kBlob + 1, "bank", 2, 0.5f, 1.5f),
                                          Entry(kMissing, "lost", 3, 0.0f, 0.0f), Entry(kBlob + 2, "", 1, 0.0f, 0.0f),
                                          Entry(kBlob + 3, "four", 1, 0.25f, -1.0f)});
        assets.Record(kList, "AnimList", {{"EntryList", entries}});
        list = assets.Activate<zAnimList>(kList);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the list
        // and its table without checking them again.
        ASSERT_TRUE(list && list->atbl) << assets.reports;
    }
    void TearDown() override
    {
        // The list's sound references live in the registry until the scene's
        // exit takes them out; the world's memory goes with the fixture.
        zEntSimpleObj_SceneExit();
        SimpleObjects::TearDown();
    }

    // Builds one list entry. The sound is addressed by a path of two indices, the top group 0 and
    // then the event, and the tests read the second one back from indicesTree[1].
    static json Entry(uint64_t blob, const char* bank, int index, float start, float end)
    {
        return {{"AnimID", blob},
                {"SoundStartTime", start},
                {"SoundEndTime", end},
                {"Sound", {{"sourceString", bank}, {"indices", {{"entries", {0, index}}}}}}};
    }

    // Null means either that the state doesn't exist or that it has no sound. A test that has to
    // tell these apart asks the table for the state itself.
    xAnimSoundEffect* SoundOf(const char* state) const
    {
        const xAnimState* s = xAnimTableGetState(list->atbl, state);
        return s ? s->SoundEffects : nullptr;
    }

    zAnimList* list = nullptr;
};

TEST_F(ListedObjects, AnObjectPlaysItsListsTableAndItsNumberedStatesShareTheEntrysSound)
{
    zEntSimpleObj* ent = Make({{"animListID", kList}});
    ASSERT_NE(ent, nullptr);
    EXPECT_EQ(ent->atbl, list->atbl);
    const xAnimPlay* play = ent->Model()->Anim;
    ASSERT_NE(play, nullptr) << "a player from the scene's pool";
    EXPECT_EQ(play->Table, list->atbl);
    ASSERT_NE(play->Single[0].State, nullptr);
    EXPECT_STREQ(play->Single[0].State->Name, "stop00");

    const struct
    {
        const char* stop;
        const char* loop;
        const char* bank; // null: no sound
        int32_t index;
        float start, end;
    } cases[] = {
        {"stop00", "loop00", "idle", 0, 0.0f, 0.0f},
        {"stop01", "loop01", "bank", 2, 0.5f, 1.5f},
        {"stop03", "loop03", nullptr, 0, 0, 0},      // an empty source name
        {"stop04", "loop04", "four", 1, 0.25f, -1.0f}, // its own, not the missing entry's
    };
    for (const auto& c : cases)
    {
        const xAnimSoundEffect* sound = SoundOf(c.stop);
        // Compares addresses: both states must point to one effect object, not to two with equal
        // contents. For the entry without a sound both are null.
        EXPECT_EQ(SoundOf(c.loop), sound) << c.loop << " shares " << c.stop << "'s sound";
        if (!c.bank)
        {
            EXPECT_EQ(sound, nullptr) << c.stop;
            continue;
        }
        ASSERT_NE(sound, nullptr) << c.stop;
        EXPECT_STREQ(sound->SoundAsset.soundSourceName, c.bank) << c.stop;
        ASSERT_EQ(sound->SoundAsset.indicesCount, 2) << c.stop;
        EXPECT_EQ(sound->SoundAsset.indicesTree[1], c.index) << c.stop;
        // The qualified name calls the base class's version even if a derived class overrides it.
        EXPECT_TRUE(sound->SoundAsset.zSoundAsset::IsInitialized()) << c.stop << " set up from its entry";
        EXPECT_TRUE(zSoundAsset_Find(&sound->SoundAsset)) << c.stop << " registered";
        EXPECT_EQ(sound->startTime, c.start) << c.stop;
        EXPECT_EQ(sound->endTime, c.end) << c.stop;
        EXPECT_EQ(sound->totalTime, 0.0f) << c.stop;
        EXPECT_EQ(sound->Next, nullptr) << c.stop;
    }
    // Asks for the state and not for its sound, because SoundOf would give null for a silent state
    // too.
    EXPECT_EQ(xAnimTableGetState(list->atbl, "stop02"), nullptr) << "the missing blob made no states";
}

TEST_F(ListedObjects, ObjectsSharingAListMakeItsSoundsOnceAndTheSceneExitUnregistersEachOnce)
{
    zEntSimpleObj* first = Make({{"animListID", kList}});
    ASSERT_NE(first, nullptr);
    // The pointers are kept because the states forget their sounds at the scene's exit, and the
    // registry is asked about the same objects after that.
    const xAnimSoundEffect* idle = SoundOf("stop00");
    const xAnimSoundEffect* bank = SoundOf("stop01");
    ASSERT_TRUE(idle && bank);
    // A second object over the same list and table. Making its sounds again would replace the
    // effects the first object's states point to, so the addresses must stay as they were.
    zEntSimpleObj* second = Make({{"animListID", kList}});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SoundOf("stop00"), idle) << "the table's states already had their sounds";
    EXPECT_EQ(SoundOf("stop01"), bank);

    for (const xAnimSoundEffect* sound : {idle, bank})
        EXPECT_TRUE(zSoundAsset_Find(&sound->SoundAsset)) << sound->SoundAsset.soundSourceName;
    // TearDown calls this again, so a second exit has to work when the states no longer hold
    // sounds.
    zEntSimpleObj_SceneExit();
    for (const xAnimSoundEffect* sound : {idle, bank})
        EXPECT_FALSE(zSoundAsset_Find(&sound->SoundAsset)) << "unregistered at the scene's exit";
    for (const char* state : {"stop00", "loop00", "stop01", "loop01", "stop04", "loop04"})
        EXPECT_EQ(SoundOf(state), nullptr) << state << " forgot its unregistered sound";
}

TEST_F(ListedObjects, AnAnimatedPropOverStaticGeometryKeepsItsRenderUpdate)
{
    zEntSimpleObj* listed = Make({{"animListID", kList}});
    zEntSimpleObj* still = Make(json::object());
    ASSERT_TRUE(listed && still);
    const Graphics::Renderable3D* r = listed->Model()->GetRenderModel()->GetRenderable(0);
    // The premise of the test: over static geometry a still prop loses its render update, so both
    // objects must use it for the comparison to mean anything.
    ASSERT_TRUE(r && r->geom && r->geom->type == Graphics::Node::T_StaticGeometry) << "the quad is static geometry";
    for (zEntSimpleObj* ent : {listed, still})
        zEntSimpleObj_Setup(ent);
    EXPECT_TRUE(listed->sflags & SIMPLEOBJ_RENDER_UPDATE) << "its table moves and blends the quad";
    EXPECT_EQ(listed->Model()->updater, &World::g_modelUpdateDefault);
    EXPECT_FALSE(still->sflags & SIMPLEOBJ_RENDER_UPDATE);
    EXPECT_EQ(still->Model()->updater, &World::g_modelUpdateNone) << "a still prop is posed once";
}

TEST_F(ListedObjects, AnObjectWithoutAListHasNoTableAndADebugResetKeepsTheSounds)
{
    zEntSimpleObj* bare = Make(json::object());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->atbl, nullptr);
    EXPECT_EQ(bare->Model()->Anim, nullptr);

    zEntSimpleObj* ent = Make({{"animListID", kList}});
    ASSERT_NE(ent, nullptr);
    const xAnimSoundEffect* bank = SoundOf("stop01");
    ASSERT_NE(bank, nullptr);
    // Moves the player away from its first state, so that finding stop00 at the end shows the
    // reset at work.
    xAnimPlaySetState(&ent->Model()->Anim->Single[0], xAnimTableGetState(list->atbl, "loop01"), 0.5f);
    zEntSimpleObj_DebugReset(ent, &scene);
    EXPECT_EQ(ent->atbl, list->atbl);
    EXPECT_EQ(SoundOf("stop01"), bank) << "made once";
    EXPECT_STREQ(ent->Model()->Anim->Single[0].State->Name, "stop00");
}

TEST_F(ListedObjects, TheObjectHearsItsStatesSoundsOncePerEntryThroughTheAnimationEvents)
{
    zEntSimpleObj* ent = Make({{"animListID", kList}});
    ASSERT_NE(ent, nullptr);
    xAnimPlay* play = ent->Model()->Anim;
    ASSERT_NE(play, nullptr);
    // Both sides are converted to the same base class before comparing, because the base parts of
    // one object can have different addresses.
    EXPECT_EQ(static_cast<xEffectAttachIntf*>(play->Object), static_cast<xEffectAttachIntf*>(ent))
        << "the player's owner is the entity";

    // The entries' banks: "idle" plays "jump" (event 0 of the small project's
    // top group), "bank" plays "hum" (event 2). The list's references were
    // made before their projects were loaded, so they are fixed up now.
    Fixtures::SoundWorld world({Fixtures::SmallProject("idle"), Fixtures::SmallProject("bank")});
    Fixtures::SoundPlays heard(world);
    zSoundAsset_Fix();
    zAnimEffectEvents events;
    xAnimSetEffectServices(&events);
    InitAnimFXInstances();
    // Fifteen updates of 0.1 s reach 1.5 s, so the loop wraps once. One call in total shows that
    // wrapping doesn't start the sound again.
    for (int i = 0; i < 15; ++i) // past the end of its 1-second loop
        xAnimPlayUpdate(play, 0.1f, true);
    ASSERT_EQ(heard.calls.size(), 1u) << "the idle loop's sound, once however long it plays";
    EXPECT_EQ(heard.calls[0].project, "idle");
    EXPECT_EQ(Fixtures::SoundPlays::KeyOf(heard.calls[0].ref, heard.calls[0].event), ent->id);
    auto* idle = static_cast<zSoundAssetMultiple*>(heard.calls[0].ref);
    idle->GetEvent(ent->id);
    EXPECT_EQ(idle->pos, &ent->Model()->Mat.pos) << "the sound follows the entity's model";

    // "AnimPlay" 2 switches to stop01 at once; its sound starts after 0.5 s.
    Fixtures::RecordBlob params("EventActionAnimPlay", json{{"param0", 2}, {"param3", -1.0f}});
    // The animation number counts from one: 2 selects entry 1 of the list, whose state is stop01.
    zEntSimpleObjEventCB(nullptr, ent, 0x6A66E1C9, &params.As<Sext::EventAny>());
    ASSERT_STREQ(play->Single[0].State->Name, "stop01");
    // Stops at 0.4 s, short of the 0.5 s start time. The next update of 0.2 s reaches 0.6 s and
    // passes it, which is where the second call has to appear.
    xAnimPlayUpdate(play, 0.4f, true);
    EXPECT_EQ(heard.calls.size(), 1u) << "not before its start";
    xAnimPlayUpdate(play, 0.2f, true);
    ASSERT_EQ(heard.calls.size(), 2u);
    EXPECT_EQ(heard.calls[1].project, "bank");

    // The instances are released while the event service is still installed, and the global is
    // then cleared because the service is a local of this test.
    DeInitAnimFXInstances(false);
    xAnimSetEffectServices(nullptr);
}

} // namespace zEntSimpleObjTest
