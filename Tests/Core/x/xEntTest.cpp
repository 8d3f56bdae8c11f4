// The older engine's physical entity over real models (a textured quad) and
// collision meshes written by the tools: riders told of moves, turning to face,
// the motion frame, visibility through save and load, the collision layer at
// scene start, surface look-ups and the ragdoll state machine.
#include "Core/x/xEnt.h"
#include "Core/x/EntCollisionListener.h"
#include "Core/x/xEntModelMatch.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xMath.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSerial.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/Globals.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/FourCC.h"
#include "Engine/World/World.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Entities.h"
#include "Tests/fixtures/EntityWorld.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace xEntTest {

using nlohmann::json;

// Both ids belong to the fixture. A test first ties a collision mesh to kMeshModel with
// MeshModel(), then names kMeshModel in the entity's asset, so the same model id can stand for a
// different mesh in each test.
constexpr uint64_t kModel = Fixtures::EntityWorld::kQuadModel, kMeshModel = Fixtures::EntityWorld::kMeshModel;
constexpr uint64_t kNoCamMesh = 0x400, kTriangleMesh = 0x401;
constexpr uint64_t kOwnSurface = 0x500, kTriangleSurface = 0x501;
constexpr uint32_t kPlatform = 86, kSimpleObject = 90, kOther = 1;

// Records every call of the driven-link tree.
class RecordingLinks : public zGameDrivenLinksStandIn
{
public:
    // The passOn flag goes into the recorded text, so an expected "moved" also checks that the
    // move was to be passed on.
    void Moved(World::xOGEntity*, bool passOn) override { calls.push_back(passOn ? "moved" : "moved no pass"); }
    std::vector<std::string> calls;
};

using Fixtures::EntityWorld;

// Two updates per case: the first takes in the starting matrix, then the test changes the matrix
// directly, and the second has to notice the difference. The recorder runs through both, so a call
// from the first update would fail the case too.
TEST_F(EntityWorld, BeginUpdateTellsRidersOfAMoveOnlyAndNeverForAPlatform)
{
    const struct
    {
        const char* what;
        uint32_t type;
        bool driving;
        // A move of a millionth along z still has to be reported, so the position must not be
        // compared with a coarser tolerance than that.
        xVec3 move;
        // A turn changes the axes and leaves the position alone, which must not count as a move.
        bool turn;
        std::vector<std::string> calls;
    } cases[] = {
        {"a moved driver", kOther, true, {0, 0, 1e-6f}, false, {"moved"}},
        {"a driver turned in place", kOther, true, {0, 0, 0}, true, {}},
        {"a moved platform", kPlatform, true, {1, 0, 0}, false, {}},
        {"a moved entity driving nothing", kOther, false, {1, 0, 0}, false, {}},
    };
    for (const auto& c : cases)
    {
        // A new recorder for each case keeps calls made for an earlier entity out of the
        // comparison.
        RecordingLinks links;
        g_game.drivenLinks = &links;
        xEnt* ent = Make(Asset(json::object()), c.type, XENT_COLLTYPE_DYN);
        ent->isDriving = c.driving;
        xEntBeginUpdate(ent, nullptr, 0);
        ent->Model()->Mat.pos += c.move;
        if (c.turn)
            xMat3x3Euler(&ent->Model()->Mat, 1.0f, 0, 0);
        xEntBeginUpdate(ent, nullptr, 0);
        EXPECT_EQ(links.calls, c.calls) << c.what;
        // After the update the old matrix has caught up with the model and the frame asks for no
        // motion. Without that, the same move would be reported again by the next update.
        EXPECT_EQ(ent->frame->oldmat.pos, ent->Model()->Mat.pos) << c.what;
        EXPECT_EQ(ent->frame->mode, 0u) << c.what;
    }
}

// Half a turn is about 3.1416 radians and a step is at most 1 x 1 = 1 radian. Three full steps
// leave 0.1416, so the first three calls answer false and the fourth, which covers the rest,
// answers true.
TEST_F(EntityWorld, TurningToAnExactlyOppositeDirectionTakesLimitedStepsAndNeverMakesNaN)
{
    xEnt* ent = Make(Asset(json::object()), kOther, XENT_COLLTYPE_DYN);
    // The cross product of two opposite directions is zero and cannot be normalised into a turning
    // axis. The frame therefore starts with up as its rotation axis, and the steps must come out
    // finite.
    ent->frame->rot.axis = {0, 1, 0};
    const xVec3 back{0, 0, -1};
    const bool expected[] = {false, false, false, true};
    for (bool faces : expected)
    {
        EXPECT_EQ(xEntTurnToFace(ent, &back, 1.0f, 1.0f), faces);
        EXPECT_FALSE(std::isnan(ent->frame->drot.angle));
        EXPECT_LE(std::fabs(ent->frame->drot.angle), 1.0f + 1e-6f) << "at most speed x dt a step";
        // xEntTurnToFace leaves its step in the frame, and the model turns when xEntMove applies
        // it. Without this call the next step would measure the same angle again.
        xEntMove(ent, nullptr, 1.0f);
        // No xEntBeginUpdate runs in this loop to clear the frame's mode, so it is cleared by
        // hand. Otherwise the parts asked for in one step would still be marked in the next.
        ent->frame->mode = 0;
    }
    const xMat4x3& m = ent->Model()->Mat;
    // The other two axes are checked as well as the facing one, since a bad rotation axis could
    // spoil them while the comparison below looks at the facing direction alone.
    for (float v : {m.left.x, m.left.y, m.left.z, m.up.x, m.up.y, m.up.z, m.at.x, m.at.y, m.at.z})
        EXPECT_FALSE(std::isnan(v));
    EXPECT_TRUE(xVec3Eq(&m.at, &back, 1e-4f)) << m.at.x << " " << m.at.y << " " << m.at.z;
    EXPECT_TRUE(xEntTurnToFace(ent, &back, 1.0f, 1.0f)) << "facing it already";
}

// The new entity looks along +z, which is the direction asked for. The call has to answer true at
// once and leave the mode at 0, so that a following move has no turn to apply.
TEST_F(EntityWorld, TurningAlreadyFacingChangesNothing)
{
    xEnt* ent = Make(Asset(json::object()), kOther, XENT_COLLTYPE_DYN);
    const xVec3 ahead{0, 0, 1};
    ent->frame->mode = 0;
    EXPECT_TRUE(xEntTurnToFace(ent, &ahead, 0.1f, 1.0f));
    EXPECT_EQ(ent->frame->mode, 0u);
}

// The order of turn and displacement matters in local axes. After a quarter turn of yaw, left is
// (0, 0, -1) and at is (1, 0, 0), so (1, 2, 3) becomes 1 x left + 2 x up + 3 x at = (3, 2, -1).
// Displaced before the turn, the axes are still the world's and the result stays (1, 2, 3).
TEST_F(EntityWorld, TheMotionFrameAppliesItsPartsInTheirSpaceAndOrder)
{
    const struct
    {
        const char* what;
        uint32_t mode;
        xVec3 pos;
        // A displacement must leave the velocity at zero, and a velocity change must leave the
        // position where it was: the new velocity is not turned into a move within the same call.
        xVec3 vel;
    } cases[] = {
        {"displacement in the world", XENT_FRAME_DPOS, {1, 2, 3}, {0, 0, 0}},
        {"displacement in local axes after the turn",
         XENT_FRAME_DPOS | XENT_FRAME_LOCAL | XENT_FRAME_ROT | XENT_FRAME_EULER | XENT_FRAME_ROT_FIRST,
         {3, 2, -1},
         {0, 0, 0}},
        {"displacement before the turn", XENT_FRAME_DPOS | XENT_FRAME_LOCAL | XENT_FRAME_ROT | XENT_FRAME_EULER,
         {1, 2, 3},
         {0, 0, 0}},
        {"velocity change", XENT_FRAME_DVEL, {0, 0, 0}, {4, 5, 6}},
    };
    for (const auto& c : cases)
    {
        xEnt* ent = Make(Asset(json::object()), kOther, XENT_COLLTYPE_DYN);
        xEntFrame& f = *ent->frame;
        f.mode = c.mode;
        // Both the displacement and the velocity change are filled in for each case, so a part
        // whose mode bit is not set has to be ignored even though its value is there.
        f.dpos = {1, 2, 3};
        f.dvel = {4, 5, 6};
        // With the Euler bit set, these vectors carry angles instead of a direction. Starting from
        // zero angles makes the result exactly the quarter turn added below.
        f.rot.axis = {0, 0, 0};
        f.drot.axis = {PI * 0.5f, 0, 0}; // a quarter turn of yaw
        xEntMotionToMatrix(ent, &f, &ent->Model()->Mat);
        EXPECT_TRUE(xVec3Eq(&ent->Model()->Mat.pos, &c.pos, 1e-5f)) << c.what;
        EXPECT_TRUE(xVec3Eq(&f.vel, &c.vel, 1e-5f)) << c.what;
        if (c.mode & XENT_FRAME_DPOS)
        {
            // Clearing the displacement keeps a second application of the same frame from moving
            // the entity twice.
            EXPECT_EQ(f.dpos, (xVec3{0, 0, 0})) << c.what << ": the displacement is used up";
        }
    }
}

TEST_F(EntityWorld, VisibilityGoesThroughSaveAndLoadAndTheHiddenByGeometryBitKeepsTheModelHidden)
{
    // The client id used by the writer and the reader has to be in the table given at start-up.
    // The count of 2 passed there includes the closing zero entry.
    static const st_SERIAL_PERCID_SIZE table[] = {{Util::FourCC("TEST"), 8}, {0, 0}};
    ASSERT_TRUE(xSerialStartup(2, table));
    xEnt* ent = Make(Asset(json::object()), kOther, XENT_COLLTYPE_NONE);
    // Both values go round, hidden first, so a load that always showed or always hid the entity
    // would fail one of the two passes.
    for (bool visible : {false, true})
    {
        if (visible)
            xEntShow(ent);
        else
            xEntHide(ent);
        xSerial out;
        out.setClient(Util::FourCC("TEST"));
        xEntSave(ent, &out);
        xEntUpdateVisibility(ent);
        // The entity is switched to the opposite state after saving. If it kept the saved state,
        // the checks below would pass even if loading did nothing.
        visible ? xEntHide(ent) : xEntShow(ent);
        // Reading goes through a separate xSerial under the same client id, so the value has to
        // come from the stored data and not from the writer object.
        xSerial in;
        in.setClient(Util::FourCC("TEST"));
        xEntLoad(ent, &in);
        EXPECT_EQ((ent->flags & 1) != 0, visible);
        // The flag alone is not enough: the load has to carry the restored state on to the
        // rendered model, whose count is above zero while it is shown.
        EXPECT_EQ(ent->Model()->mModelArt.model.visibleCount > 0, visible) << "the model follows";
    }
    xSerialShutdown();

    xEntHide(ent);
    // The bit is set while the model is already hidden. xEntShow then has to record the wish to be
    // visible in the flags without raising the model's count, so the two may differ for as long as
    // the bit is set.
    ent->baseFlags |= XBASE_BSP_HIDDEN;
    xEntShow(ent);
    EXPECT_TRUE(ent->flags & 1) << "the flag is set";
    EXPECT_EQ(ent->Model()->mModelArt.model.visibleCount, 0) << "the model stays hidden";
}

// The choice goes in steps. With chkby at 0 the kind decides: a platform is keyframed, another
// entity collides with nothing. With chkby set, no mass means fixed, and filter 2 on the mesh
// turns that into the no-camera fixed layer. With mass the entity is dynamic whatever the filter.
TEST_F(EntityWorld, TheLayerAtSceneStartFollowsCheckMassKindAndTheMeshFilter)
{
    BoxMesh(kNoCamMesh, 2);
    // The mesh has to be loaded before the model that names it. The cases on kMeshModel get filter
    // 2 through this model, those on kModel do not.
    MeshModel(kNoCamMesh);
    const struct
    {
        const char* what;
        uint32_t type;
        uint8_t chkby;
        float mass;
        uint64_t model;
        uint32_t layer;
    } cases[] = {
        {"unchecked platform", kPlatform, 0, 0, kModel, eKeyFrameObjLayer},
        {"unchecked other", kOther, 0, 0, kModel, eNoCollisionLayer},
        {"massless", kOther, 0x18, 0, kModel, eFixedLayer},
        {"massless on a filter-2 mesh", kOther, 0x18, 0, kMeshModel, eFixedNoCamLayer},
        {"with mass on a filter-2 mesh", kOther, 0x18, 2, kMeshModel, eDynamicSimpleObjLayer},
    };
    for (const auto& c : cases)
    {
        xEnt* ent = Make(Asset({{"physicsData", {{"mass", c.mass}}}, {"modelInstance", {{"modelPrototypeID", c.model}}}}),
                         c.type, XENT_COLLTYPE_NONE);
        ent->chkby = c.chkby;
        // The filter is asked for without adding the entity to the physics world, so the answer
        // has to come from the asset, the model's mesh and chkby, with no body to look at.
        EXPECT_EQ(ent->GetSceneInitCollisionFilter(), c.layer) << c.what;
    }
}

TEST_F(EntityWorld, SurfacesComeFromTheEntityThenFromTheTouchedTriangle)
{
    assets.Record(kOwnSurface, "SurfaceGamePlay", json::object());
    assets.Record(kTriangleSurface, "SurfaceGamePlay", json::object());
    Tools::CollisionMeshDesc mesh;
    // Two triangles sharing an edge make a unit square in the ground plane. Their order matters,
    // since the shape keys 0 and 1 used below select them.
    mesh.shapes.push_back(Tools::CollisionShapeDesc::Mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},
                                                          {{{0, 1, 2}}, {{1, 3, 2}}}));
    mesh.rootShape = 0;
    mesh.surfaces = {kTriangleSurface};
    // The first number indexes the mesh's surface list and -1 means no surface. Triangle 0
    // therefore answers with kTriangleSurface and triangle 1 with none.
    mesh.triangles = {{0, {}}, {-1, {}}};
    ASSERT_NE(Load(kTriangleMesh, mesh), nullptr) << assets.reports;
    MeshModel(kTriangleMesh);

    xEnt* ent = Make(Asset({{"modelInstance", {{"modelPrototypeID", kMeshModel}}}}), kOther, XENT_COLLTYPE_DYN);
    ASSERT_TRUE(xEntAddToHavokSimWorld(ent)) << assets.reports;
    const hkpRigidBody* body = ent->physicsObject.GetRigidBody(0);
    ASSERT_NE(body, nullptr);
    const auto* triangleSurface = xEntFindSurface(kTriangleSurface);
    ASSERT_NE(triangleSurface, nullptr);

    const struct
    {
        // Key 0 is the triangle with a surface and key 1 the one without. 0xFFFFFFFF selects no
        // triangle and 7 lies past the two there are; both must give null instead of reading
        // outside the list.
        uint32_t key;
        const Sext::SurfaceGamePlay* surface;
        bool fromTriangles;
    } cases[] = {{0, triangleSurface, true}, {1, nullptr, false}, {0xFFFFFFFF, nullptr, false}, {7, nullptr, false}};
    for (const auto& c : cases)
    {
        // The flag starts as the opposite of what is expected, so the look-up has to write it in
        // both directions, also when it finds no surface.
        bool fromTriangles = !c.fromTriangles;
        EXPECT_EQ(xGetSurface(body, c.key, &fromTriangles), c.surface) << c.key;
        EXPECT_EQ(fromTriangles, c.fromTriangles) << c.key;
    }

    // The entity's own surface answers every key, 0xFFFFFFFF too.
    ent->pSurface = xEntFindSurface(kOwnSurface);
    ASSERT_NE(ent->pSurface, nullptr);
    // Passing null for the last argument is allowed when the caller doesn't need to know where the
    // surface came from. Key 1 gave null above and now gives the entity's surface, so that one
    // comes before the triangles.
    for (uint32_t key : {0u, 1u, 0xFFFFFFFFu})
        EXPECT_EQ(xGetSurface(body, key, nullptr), ent->pSurface) << key;

    // A body of no live entity answers nothing.
    ent->baseFlags &= uint16_t(~XBASE_ENTITY);
    EXPECT_EQ(xGetSurface(body, 0, nullptr), nullptr);
}

// Crates with mass pushed along floors of entities whose own surface the case
// chooses, stepped through the world with the entity layer installed: the
// crates' contact listeners see the floors' surfaces.
TEST_F(EntityWorld, ContactsWithAnEntitysBodiesSeeItsSurfaceInTheWorld)
{
    constexpr uint64_t kDamaging = 0x510, kIce = 0x511, kFloorMesh = 0x410, kCrateMesh = 0x411;
    constexpr uint64_t kFloorModel = 0x3400, kCrateModel = 0x3600;
    assets.Record(kDamaging, "SurfaceGamePlay", {{"InstantDamageAmount", 5}, {"Friction", 1}});
    assets.Record(kIce, "SurfaceGamePlay", {{"Friction", 0}});
    // The first element is spelled as std::pair so that the list's type can be deduced; the second
    // takes the same type from its braces. The sizes are half extents: the floor's top is at y 0.5
    // and a resting crate's centre at 0.5 + 0.5 = 1.
    for (const auto& [mesh, half] : {std::pair{kFloorMesh, Tools::Vec3{4, 0.5f, 4}}, {kCrateMesh, {0.5f, 0.5f, 0.5f}}})
    {
        Tools::CollisionMeshDesc desc;
        desc.shapes.push_back(Tools::CollisionShapeDesc::Box(half));
        desc.rootShape = 0;
        ASSERT_NE(Load(mesh, desc), nullptr) << assets.reports;
    }
    QuadModel(kFloorModel, kFloorMesh);
    QuadModel(kCrateModel, kCrateMesh);
    // The layer goes in before any body is added, so the bodies made below are set up with it in
    // place.
    xEntInstallLayer();

    const struct
    {
        const char* what;
        uint64_t surface; // the floor's own
        bool falls;       // through the floor
        // A crate at 4 m/s with friction 1 under gravity of about 9.8 stops after 4 x 4 / (2 x
        // 9.8), or about 0.8 m. Without friction it covers about 4 m in the second simulated. The
        // ranges leave room for the first small drop and the solver.
        float minSlide, maxSlide;
    } cases[] = {
        {"a floor without a surface brakes with its body's friction", 0, false, 0.2f, 1.5f},
        {"an icy surface lets the crate slide on", kIce, false, 3.0f, 5.0f},
        {"a damaging surface gives no response", kDamaging, true, 0, 5.0f},
    };
    // From 3 m left of the centre, a frictionless slide of 4 m ends 1 m right of it. The floor
    // reaches 4 m each way, so the crate doesn't run off the edge.
    constexpr float kStart = -3, kSpeed = 4; // along x, from the floor's centre
    std::vector<xEnt*> crates;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The cases share one world. Floors 8 m wide and 20 m apart leave a gap of 12 m, so a
        // crate cannot reach another case's floor.
        const float x = 20.0f * float(i);
        xEnt* floor = Make(Asset({{"surfaceID", cases[i].surface},
                                  {"physicsData", {{"friction", 1}}},
                                  {"Pos", {{"x", x}, {"y", 0}, {"z", 0}}},
                                  {"modelInstance", {{"modelPrototypeID", kFloorModel}}}}),
                           kOther, XENT_COLLTYPE_DYN);
        // The crate starts at y 1.05, 0.05 above its resting height, so it begins clear of the
        // floor and makes contact during the simulation.
        xEnt* crate = Make(Asset({{"physicsData", {{"mass", 1}, {"friction", 1}}},
                                  {"Pos", {{"x", x + kStart}, {"y", 1.05f}, {"z", 0}}},
                                  {"modelInstance", {{"modelPrototypeID", kCrateModel}}}}),
                           kOther, XENT_COLLTYPE_DYN);
        for (xEnt* ent : {floor, crate})
        {
            // This has to come before the entity is added: at 0 an entity that isn't a platform
            // belongs on the layer that collides with nothing, and the crate would fall through in
            // each case.
            ent->chkby = 0x18;
            ASSERT_TRUE(xEntAddToHavokSimWorld(ent)) << cases[i].what << assets.reports;
        }
        hkpRigidBody* body = crate->physicsObject.GetRigidBody(0);
        // The crate, which has mass, carries the one listener and the floor has none, so each
        // contact of the pair is handled from the crate's side alone.
        EXPECT_EQ(body->getCollisionListeners().size(), 1u) << cases[i].what << ": a body with mass listens";
        EXPECT_TRUE(floor->physicsObject.GetRigidBody(0)->getCollisionListeners().empty()) << cases[i].what;
        body->setLinearVelocity(hkVector4(kSpeed, 0, 0));
        crates.push_back(crate);
    }
    // Sixty steps of a sixtieth make one second, the time the slide ranges are worked out for.
    for (int i = 0; i < 60; ++i)
        xHavok_UpdateSimWorld(1.0f / 60);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const hkVector4 p = crates[i]->physicsObject.GetRigidBody(0)->getPosition();
        if (cases[i].falls)
        {
            // The floor's underside is at -0.5. A centre below that has gone right through and is
            // not merely sunk into the top.
            EXPECT_LT(p.y(), -0.5f) << cases[i].what;
            continue;
        }
        EXPECT_NEAR(p.y(), 1.0f, 0.1f) << cases[i].what;
        const float slid = p.x() - (20.0f * float(i) + kStart);
        EXPECT_GT(slid, cases[i].minSlide) << cases[i].what;
        EXPECT_LT(slid, cases[i].maxSlide) << cases[i].what;
    }
    // The layer and the surface look-up are global and outlast this test's entities, so both are
    // cleared for the tests that follow.
    g_xEntLayer = {};
    EntCollisionListener::SetSurfaceLookup(nullptr);
}

// An entity on the tools' skinned strip (joints: the scene root, the strip's
// root at the origin, its tip a metre along x) whose prototype names a packed
// system of a box on the strip's root and one half a metre past its tip, added
// to the world.
class SkinnedSystemWorld : public EntityWorld
{
protected:
    void SetUp() override
    {
        EntityWorld::SetUp();
        Memory::CreateThreadStack(256 * 1024, 0);
    }

    // Tear-down runs in the reverse order of SetUp: the thread's stack is made after the base
    // fixture and goes before it.
    void TearDown() override
    {
        Memory::DestroyThreadStack();
        EntityWorld::TearDown();
    }

    // The entity, or null after a failure. `hinged`: the two boxes are joined
    // by a hinge about z at the strip's tip.
    xEnt* SkinnedSystem(bool hinged = false)
    {
        constexpr uint64_t kStrip = 0x6000, kStripMesh = 0x420;
        // A body's joint is packed into one number: the letter in the top byte, the anchor in bit
        // 16 and the joint's index in the low bits. 'J' is 0x4A, so the first body carries
        // 0x4A010001, the anchor on joint 1, and the second 0x4A000002, joint 2.
        constexpr uint32_t kJoint = uint32_t('J') << 24, kAnchor = 0x10000;
        Tools::CollisionMeshDesc desc = System({{0, 0, 0}, {1.5f, 0, 0}}, {1, 1}, {kJoint | kAnchor | 1, kJoint | 2});
        if (hinged)
        {
            Tools::CollisionConstraintDesc hinge;
            hinge.bodyA = 0;
            hinge.bodyB = 1;
            // Each pivot is given in its own body's space and both must name the same point. The
            // first body is at x 0 and 0 + 1 = 1; the second is at 1.5 and 1.5 - 0.5 = 1. The
            // hinge therefore starts without strain.
            hinge.pivotA = {1, 0, 0};
            hinge.pivotB = {-0.5f, 0, 0};
            hinge.axisA = hinge.axisB = {0, 0, 1};
            desc.constraints.push_back(hinge);
        }
        if (!Load(kStripMesh, desc))
            return nullptr;
        assets.MeshFile(kStrip, "strip.gltf", Fixtures::WriteGltf(Fixtures::SkinnedStrip()), kModel + 0x100,
                        {{"collmeshID", kStripMesh}});
        xEnt* ent = Make(Asset({{"physicsData", {{"mass", 1}}}, {"modelInstance", {{"modelPrototypeID", kStrip}}}}),
                         kOther, XENT_COLLTYPE_DYN);
        // The type is checked as well as the success of the add, because the tests go on to use
        // joints and a second body, which a single rigid body would not have.
        if (!xEntAddToHavokSimWorld(ent) || ent->physicsObject.physicsObjectType != SYSTEM)
            return nullptr;
        return ent;
    }
};

TEST_F(SkinnedSystemWorld, ASystemOnASkinnedModelIsAssociatedWithItsJointsAndPosesThem)
{
    xEnt* ent = SkinnedSystem();
    ASSERT_NE(ent, nullptr) << assets.reports;
    const PhysicsJointRelativeTransforms* joints = ent->physicsObject.GetJointRelativeTransforms();
    ASSERT_NE(joints, nullptr) << "the model's skeleton reached the system's creation";
    // Joint 1 is the root because its body carries the anchor bit. Joint 0, the scene root, has no
    // body and is expected as -1 below.
    EXPECT_EQ(joints->rootRigidBodyJointIndex, 1);
    const int bodyOfJoint[] = {-1, 0, 1};
    ASSERT_EQ(joints->bodyRelativeJointTransforms.size(), std::size(bodyOfJoint));
    for (size_t j = 0; j < std::size(bodyOfJoint); ++j)
        EXPECT_EQ(joints->bodyRelativeJointTransforms[j].rigidBodyIndex, bodyOfJoint[j]) << "joint " << j;

    // The tip's box turned a quarter about z around the tip joint: posed from
    // the bodies alone, the tip joint turns with it and stays where it was.
    constexpr float kQuarter = 1.5707964f;
    // The box's centre lay 0.5 m past the joint along x. A quarter turn about z carries that
    // offset from (0.5, 0, 0) to (0, 0.5, 0), so around the joint at x 1 the centre lands on (1,
    // 0.5, 0).
    ent->physicsObject.GetRigidBody(1)->setTransform(
        hkTransform(hkQuaternion(hkVector4(0, 0, 1), kQuarter), hkVector4(1, 0.5f, 0)));
    Graphics::Model* render = ent->Model()->GetRenderModel();
    ASSERT_NE(render, nullptr);
    // The matching is installed globally. Removing it in a destructor covers the early return of a
    // failed ASSERT as well as the normal end.
    struct MatchInstalled
    {
        MatchInstalled() { xEntModelMatchInstall(); }
        ~MatchInstalled() { xEntModelMatchRemove(); }
    } installed;
    // A new frame number makes this a frame in which no pose has been written yet, so the joints
    // read below come from this match.
    ++Globals::updateFrameNumber;
    g_xEntModelMatch.renderedModelToPhysics(ent->physicsObject, *render, 1.0f, MODEL_SPACE, false);
    ASSERT_NE(render->joints, nullptr);
    const Math::Matrix43& tip = render->joints->data[2];
    const float expected[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}}; // rows: x, y, z axes, position
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            // The matrix is stored by component: v[c] holds component c of the three axes in
            // data[0] to data[2] and of the position in data[3]. The position's x is therefore
            // v[0].data[3].
            const float value = r < 3 ? tip.v[c].data[r] : tip.v[c].data[3];
            EXPECT_NEAR(value, expected[r][c], 1e-3f) << "row " << r << " column " << c;
        }
    }
}

TEST_F(SkinnedSystemWorld, ASystemOnASkinnedModelPlacesTheModelWhereItsBodiesAre)
{
    xEnt* ent = SkinnedSystem();
    ASSERT_NE(ent, nullptr) << assets.reports;

    // The system turned a quarter about y and carried to (2, 0.5, -1): the
    // model's rows are the turned axes and its position the system's.
    constexpr float kQuarter = 1.5707964f;
    for (int b = 0; b < 2; ++b)
    {
        hkTransform placed = ent->physicsObject.GetRigidBody(b)->getTransform();
        const hkTransform turn(hkQuaternion(hkVector4(0, 1, 0), kQuarter), hkVector4(2, 0.5f, -1));
        // The turn is multiplied from the left, so both bodies go round the world's origin as one
        // piece and keep their places relative to each other. The second goes from (1.5, 0, 0) to
        // (0, 0, -1.5) and then to (2, 0.5, -2.5).
        placed = turn * placed;
        ent->physicsObject.GetRigidBody(b)->setTransform(placed);
    }
    hkTransform system;
    ent->physicsObject.GetTransform(system);
    // A time step of zero leaves no motion of the entity's own, so a change in the matrix comes
    // from the bodies.
    xEntUpdate(ent, nullptr, 0);
    const xMat4x3& m = ent->Model()->Mat;
    const xVec3* rows[] = {&m.left, &m.up, &m.at};
    for (int r = 0; r < 3; ++r)
    {
        // The engine keeps the axes in the matrix's rows and Havok keeps them in the basis's
        // columns, so row r is compared with column r.
        const hkVector4 axis = system.getBasis().getColumn(r);
        EXPECT_NEAR(rows[r]->x, axis.x(), 1e-4f) << "row " << r;
        EXPECT_NEAR(rows[r]->y, axis.y(), 1e-4f) << "row " << r;
        EXPECT_NEAR(rows[r]->z, axis.z(), 1e-4f) << "row " << r;
    }
    EXPECT_NEAR(m.pos.x, system.getOrigin().x(), 1e-4f);
    EXPECT_NEAR(m.pos.y, system.getOrigin().y(), 1e-4f);
    EXPECT_NEAR(m.pos.z, system.getOrigin().z(), 1e-4f);
    // The comparisons above would also pass if neither the system's transform nor the model had
    // moved. This rules that out, since at the origin the sum would be 0.
    EXPECT_GT(std::fabs(m.pos.x) + std::fabs(m.pos.z), 1.0f) << "the model moved with its bodies";
}

TEST_F(SkinnedSystemWorld, AHingedPairKnockedOverComesBackFromAResetAtRest)
{
    xEnt* ent = SkinnedSystem(true);
    ASSERT_NE(ent, nullptr) << assets.reports;
    ASSERT_EQ(ent->physicsObject.physicsSystem->getConstraints().size(), 1u) << "the pair is hinged";
    std::vector<hkTransform> rest;
    // The rest placements are taken right after the add, before a step or a push, because they are
    // what the reset has to bring back.
    for (unsigned b = 0; b < ent->physicsObject.GetNumRigidBodies(); ++b)
        rest.push_back(ent->physicsObject.GetRigidBody(b)->getTransform());
    ASSERT_EQ(rest.size(), 2u);

    // Knocked over: the tip's box folded a quarter turn up about the hinge at
    // the tip (x 1), and the pair left to fall and tumble for a while.
    constexpr float kQuarter = 1.5707964f;
    // The fold keeps the hinge together: the second body's pivot (-0.5, 0, 0) turns to (0, -0.5,
    // 0), and added to (1, 0.5, 0) it is at (1, 0, 0) again. The solver thus starts from a pose
    // the joint allows.
    ent->physicsObject.GetRigidBody(1)->setTransform(
        hkTransform(hkQuaternion(hkVector4(0, 0, 1), kQuarter), hkVector4(1, 0.5f, 0)));
    ent->physicsObject.GetRigidBody(0)->setAngularVelocity(hkVector4(1, 2, 0));
    for (int i = 0; i < 45; ++i)
        xHavok_UpdateSimWorld(1.0f / 60);
    const hkTransform knocked = ent->physicsObject.GetRigidBody(1)->getTransform();
    // Seen from the first body, the fall and tumble the two share drop out and the bend at the
    // hinge remains. At rest the second body is at (1.5, 0, 0) in that space and a quarter fold
    // puts it at (1, 0.5, 0), about 0.7 m away, well over the limit of 0.2.
    const hkTransform relative = ent->physicsObject.GetRigidBody(0)->getTransform().inverse() * knocked;
    ASSERT_GT((relative.getOrigin() - rest[0].inverse() * rest[1].getOrigin()).length(), 0.2f)
        << "the pair folded at its hinge";

    struct MatchInstalled
    {
        MatchInstalled() { xEntModelMatchInstall(); }
        ~MatchInstalled() { xEntModelMatchRemove(); }
    } installed;
    ++Globals::updateFrameNumber; // no pose written in the reset's frame: the rest pose
    xEntReset(ent);
    for (unsigned b = 0; b < 2; ++b)
    {
        const hkpRigidBody* body = ent->physicsObject.GetRigidBody(b);
        const hkTransform& t = body->getTransform();
        EXPECT_LT((t.getOrigin() - rest[b].getOrigin()).length(), 1e-4f) << "body " << b;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_LT((t.getBasis().getColumn(c) - rest[b].getBasis().getColumn(c)).length(), 1e-4f)
                << "body " << b << ", axis " << c;
        }
        // The speeds are compared with exactly zero, because a small velocity left over would
        // start the pair moving again in the next step.
        EXPECT_EQ(body->getLinearVelocity().length(), 0.0f) << "body " << b << " is at rest";
        EXPECT_EQ(body->getAngularVelocity().length(), 0.0f) << "body " << b << " is at rest";
    }
}

// Records the notifications a ragdoll gives.
class RecordingListener : public RagdollCallbackListener
{
public:
    void RagdollFullyOn(xEnt*) override { calls.push_back("on"); }
    void RagdollFullyOff(xEnt*) override { calls.push_back("off"); }
    void RagdollBlendInStarted(xEnt*) override { calls.push_back("in"); }
    void RagdollBlendOutStarted(xEnt*) override { calls.push_back("out"); }
    // The weight arrives through a pointer, so a listener could change it. This one copies it and
    // leaves it as it is, and the blend under test runs on its own numbers.
    void RagdollAdjustBlend(xEnt*, float* w) override { weights.push_back(*w); }
    // This notification is left out of the list, so the calls compared below are the four changes
    // of state alone.
    void RagdollMatched(xEnt*) override {}
    std::vector<std::string> calls;
    std::vector<float> weights;
};

TEST_F(EntityWorld, ARagdollBlendsInStaysForItsTimeAndBlendsOut)
{
    ASSERT_NE(Load(kTriangleMesh, System({{0, 0, 0}, {0, 1, 0}}, {1, 1})), nullptr) << assets.reports;
    MeshModel(kTriangleMesh);
    xEnt* ent = Make(Asset({{"physicsData", {{"mass", 1}}}, {"modelInstance", {{"modelPrototypeID", kMeshModel}}}}),
                     kOther, XENT_COLLTYPE_DYN);
    ASSERT_TRUE(xEntAddToHavokSimWorld(ent)) << assets.reports;
    ASSERT_EQ(ent->physicsObject.physicsObjectType, SYSTEM);

    // Matched both ways through the renderer's model, as the game installs it
    // (taken out again however the test ends).
    struct MatchInstalled
    {
        MatchInstalled() { xEntModelMatchInstall(); }
        ~MatchInstalled() { xEntModelMatchRemove(); }
    } installed;
    // The time in ragdoll counts from the update that turned it fully on: one
    // update blends in, the time on runs out, then the blend-out.
    struct Step
    {
        RagdollState state;
        float weight;
        float timeLeft; // of the time on, while on
    };
    const struct
    {
        const char* what;
        // The times are sums of powers of two and exact in floating point, so the countdown
        // reaches zero in the update named. Steps such as 0.1 could round and end one update late.
        float blendIn, blendOut, timeOn, dt;
        std::vector<Step> steps;
    } cases[] = {
        {"halves",
         0.5f,
         0.5f,
         0.5f,
         0.25f,
         {
             {RAGDOLL_TRANSITION_ON, 0.5f, 0.5f},   // half the blend-in
             {RAGDOLL_ON, 1.0f, 0.25f},             // blended in; the time on starts counting
             {RAGDOLL_TRANSITION_OFF, 1.0f, 0.0f},  // the time on ran out
             {RAGDOLL_TRANSITION_OFF, 0.5f, 0.0f},  // half the blend-out
             {RAGDOLL_OFF, 0.0f, 0.0f},             // blended out
         }},
        {"a blend-in of one update",
         0.125f,
         0.25f,
         0.25f,
         0.125f,
         {
             {RAGDOLL_ON, 1.0f, 0.125f},            // on, with 0.125 left
             {RAGDOLL_TRANSITION_OFF, 1.0f, 0.0f},  // blending out
             {RAGDOLL_TRANSITION_OFF, 0.5f, 0.0f},
             {RAGDOLL_OFF, 0.0f, 0.0f},             // off after the fourth
         }},
    };
    // Both cases run on the same entity, so the second one also shows that a ragdoll can be
    // entered again after it has been fully off.
    for (const auto& c : cases)
    {
        RecordingListener listener;
        ent->SetInRagdollForDuration(c.blendIn, c.blendOut, c.timeOn, &listener);
        // The state changes within the call itself, before the first update has given the blend
        // any weight.
        EXPECT_EQ(ent->ragdollState, RAGDOLL_TRANSITION_ON) << c.what;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            // Cleared before each update, so that the count of one below means the listener is
            // asked once per update, including the last one at weight 0.
            listener.weights.clear();
            ent->UpdateRagdoll(c.dt, MODEL_INV_BIND_SPACE, true);
            EXPECT_EQ(ent->ragdollState, s.state) << c.what << ", update " << i + 1;
            if (s.state == RAGDOLL_ON)
            {
                EXPECT_NEAR(ent->ragdollStateOnTimeRemaining, s.timeLeft, 1e-6f) << c.what << ", update " << i + 1;
            }
            ASSERT_EQ(listener.weights.size(), 1u) << c.what;
            EXPECT_NEAR(listener.weights[0], s.weight, 1e-5f) << c.what << ", update " << i + 1;
        }
        EXPECT_EQ(listener.calls, (std::vector<std::string>{"in", "on", "out", "off"})) << c.what;
        // The listener lives for one pass of the loop. The entity must have let go of it by now,
        // or it would be left with a pointer to a destroyed object.
        EXPECT_EQ(ent->ragdollListener, nullptr) << c.what << ": forgotten once off";
        for (unsigned i = 0; i < ent->physicsObject.GetNumRigidBodies(); ++i)
        {
            const hkpRigidBody* body = ent->physicsObject.GetRigidBody(i);
            // The collision layer is in the low five bits of the filter info. Once off, the bodies
            // collide with nothing, are fixed and stand still, so they no longer act in the
            // simulation.
            EXPECT_EQ(body->getCollisionFilterInfo() & 31, uint32_t(eNoCollisionLayer)) << "body " << i;
            EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_FIXED) << "body " << i;
            EXPECT_EQ(body->getLinearVelocity().length(), 0.0f) << "body " << i;
            EXPECT_EQ(body->getAngularVelocity().length(), 0.0f) << "body " << i;
        }
    }

    RecordingListener listener;
    listener.weights.clear();
    ent->UpdateRagdoll(0.25f, MODEL_INV_BIND_SPACE, true);
    EXPECT_TRUE(listener.weights.empty()) << "off does nothing";
}

TEST_F(EntityWorld, ARagdollWithoutATimeLimitStaysOnAndOnlyASystemEntersOne)
{
    // This entity was never added to the physics world and has no system to enter a ragdoll with.
    // Both calls have to leave the state alone instead of failing on the absent bodies.
    xEnt* plain = Make(Asset(json::object()), kOther, XENT_COLLTYPE_DYN);
    plain->SetInRagdoll(0.1f, nullptr);
    EXPECT_EQ(plain->ragdollState, RAGDOLL_OFF) << "no physics system";
    plain->SetOutOfRagdoll(0.1f);
    EXPECT_EQ(plain->ragdollState, RAGDOLL_OFF) << "no physics object";

    ASSERT_NE(Load(kTriangleMesh, System({{0, 0, 0}, {0, 1, 0}}, {1, 1})), nullptr) << assets.reports;
    MeshModel(kTriangleMesh);
    xEnt* ent = Make(Asset({{"physicsData", {{"mass", 1}}}, {"modelInstance", {{"modelPrototypeID", kMeshModel}}}}),
                     kOther, XENT_COLLTYPE_DYN);
    ASSERT_TRUE(xEntAddToHavokSimWorld(ent));
    // A time on of 0 means no limit, not an immediate end. The twenty updates below make 5
    // seconds, far past the blend-out of 0.5, and the ragdoll is still on. A null listener is
    // allowed.
    ent->SetInRagdollForDuration(0.0f, 0.5f, 0.0f, nullptr);
    for (int i = 0; i < 20; ++i)
        ent->UpdateRagdoll(0.25f, MODEL_INV_BIND_SPACE, true);
    EXPECT_EQ(ent->ragdollState, RAGDOLL_ON);
    // The blend-out given here replaces the 0.5 from before: at 0.25 an update that one would be
    // half way after the single update below, while 0 is off at once.
    ent->SetOutOfRagdoll(0.0f);
    ent->UpdateRagdoll(0.25f, MODEL_INV_BIND_SPACE, true);
    EXPECT_EQ(ent->ragdollState, RAGDOLL_OFF);
}

TEST_F(EntityWorld, InitAndResetTakeTheAssetAndKeepTheClassBits)
{
    const Sext::xEntAsset& asset = Asset({{"flags", 0},
                                          {"subtype", 4},
                                          {"moreFlags", 0x35},
                                          {"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}},
                                          {"Scale", {{"x", 2}, {"y", 1}, {"z", 1}}}});
    xEnt* ent = Make(asset, kOther, XENT_COLLTYPE_PLAYER);
    EXPECT_TRUE(ent->baseFlags & XBASE_ENTITY);
    EXPECT_EQ(ent->subType, 4);
    EXPECT_EQ(ent->moreFlags, 0x35);
    EXPECT_EQ(ent->CollisionOn(), 1);
    EXPECT_EQ(ent->transl, xEntDefaultTranslate);
    EXPECT_EQ(ent->pflags, XENT_PFLAG_MOVE | XENT_PFLAG_VELOCITY);
    EXPECT_EQ(ent->chkby, 0);
    EXPECT_EQ(ent->Model()->Mat.pos, (xVec3{1, 2, 3}));
    // The scale is kept in the matrix itself, as the length of its rows: 2 along x makes the left
    // row 2 long.
    EXPECT_NEAR(ent->Model()->Mat.left.length(), 2.0f, 1e-6f) << "rows scaled";
    // A blend-in time of 0 is a real request, so the unused value is -1 and cannot be taken for
    // one.
    EXPECT_EQ(ent->ragdollTotalBlendInTime, -1.0f);

    ent->moreFlags = 0x7F00;
    ent->miscflags = 0x09;
    ent->Model()->Mat.pos = {9, 9, 9};
    xEntReset(ent);
    // The reset takes the low byte from the asset and keeps the high one: 0x7F00 with 0x35 gives
    // 0x7F35. The other flags, miscflags, are cleared whole.
    EXPECT_EQ(ent->moreFlags, 0x7F35) << "the class's byte survives";
    EXPECT_EQ(ent->miscflags, 0);
    EXPECT_EQ(ent->Model()->Mat.pos, (xVec3{1, 2, 3}));
    // The old matrix goes back with the model. If it stayed behind, the next xEntBeginUpdate would
    // take the jump back for a move and tell the riders.
    EXPECT_EQ(ent->frame->oldmat.pos, (xVec3{1, 2, 3}));
    EXPECT_FALSE(ent->flags & 1);
}

TEST_F(EntityWorld, TheEntityLayerAnswersForEntitiesOnly)
{
    xEntInstallLayer();
    xEnt* ent = Make(Asset(json::object()), kOther, XENT_COLLTYPE_NONE);
    EXPECT_TRUE(xEntIsVisible(ent));
    ent->baseFlags |= XBASE_ENABLED;
    // The answer is true although the call hides the entity, so it must not be read as the new
    // visibility; xEntIsVisible gives that.
    EXPECT_TRUE(xEntShowOrHide(ent, false));
    EXPECT_FALSE(xEntIsVisible(ent));
    xEntSetCollisionEventReceived(ent, 2);
    // The received event is in the low four bits of the byte. The upper four are masked off
    // because they are not part of it.
    EXPECT_EQ(ent->cullByte & 0x0F, 2);
    EXPECT_EQ(xEntGetPhysicsObject(ent), nullptr) << "no bodies";
    g_xEntLayer = {};
}

// Answers which entity a link hangs from.
class OneDriverLinks : public zGameDrivenLinksStandIn
{
public:
    World::xOGEntity* Driver(const zNeoDrivenLink* link) override { return link == kLink ? driver : nullptr; }
    // An arbitrary address serves as the link's identity. Driver() compares it and does not read
    // through it, so no real link object is needed.
    static inline const zNeoDrivenLink* const kLink = reinterpret_cast<const zNeoDrivenLink*>(uintptr_t{0x60});
    World::xOGEntity* driver = nullptr;
};

TEST_F(EntityWorld, TheStateDumpShowsPlacementCollisionPhysicsAndTheDriver)
{
    ASSERT_NE(Load(kTriangleMesh, System({{0, 0, 0}}, {1})), nullptr) << assets.reports;
    MeshModel(kTriangleMesh);
    xEnt* driver = Make(Asset({{"base", {{"id", 0xD1}}}}), kOther, XENT_COLLTYPE_NONE);
    xEnt* ent = Make(Asset({{"Pos", {{"x", 1}, {"y", 2}, {"z", 3}}},
                            {"physicsData", {{"mass", 1}}},
                            {"modelInstance", {{"modelPrototypeID", kMeshModel}}}}),
                     kOther, XENT_COLLTYPE_DYN);
    ent->chkby = 0x18;
    ASSERT_TRUE(xEntAddToHavokSimWorld(ent));
    OneDriverLinks links;
    links.driver = driver;
    g_game.drivenLinks = &links;
    ent->DriveSetDriver(const_cast<zNeoDrivenLink*>(OneDriverLinks::kLink));

    // DumpState writes its members into an object that is already open, so the helper opens and
    // closes it and parses the text back to compare values.
    const auto dump = [](const xEnt* e) {
        System::JsonWriter json;
        json.BeginObject();
        e->DumpState(json);
        json.EndObject();
        return json::parse(json.Text());
    };
    json riding = dump(ent);
    EXPECT_EQ(riding["position"], json::array({1, 2, 3}));
    EXPECT_EQ(riding["visible"], true);
    EXPECT_EQ(riding["collisionType"], XENT_COLLTYPE_DYN);
    EXPECT_EQ(riding["collisionLayer"], eDynamicSimpleObjLayer);
    EXPECT_EQ(riding["physicsKind"], SYSTEM);
    EXPECT_EQ(riding["motionType"], hkpMotion::MOTION_DYNAMIC);
    // The driver is shown by its asset id as hexadecimal text, so 0xD1 from the asset comes out as
    // the string "0xD1".
    EXPECT_EQ(riding["driver"], "0xD1") << riding.dump();

    // The driver was never added to the physics world and hangs from nothing itself, so its dump
    // has no motion type and no driver, and NONE as its physics kind.
    json alone = dump(driver);
    EXPECT_TRUE(alone["motionType"].is_null());
    EXPECT_TRUE(alone["driver"].is_null());
    EXPECT_EQ(alone["physicsKind"], NONE);
}

} // namespace xEntTest
