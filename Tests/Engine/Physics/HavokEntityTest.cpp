// AddToHavokSimWorld: layers, motions and the physics wish of entities.
#include "Engine/Physics/HavokEntity.h"

#include "Engine/Physics/HavokWorld.h"
#include "Tests/fixtures/PhysicsBlobs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Fixtures::PhysicsBlobs;

// A box as the blob's one shape, with the blob's collision filter word.
Tools::CollisionMeshDesc BoxBlob(uint32_t collFilter = 0)
{
    Tools::CollisionMeshDesc desc;
    desc.collFilter = collFilter;
    desc.shapes.push_back(Tools::CollisionShapeDesc::Box({1, 1, 1}));
    desc.rootShape = 0;
    return desc;
}

// An entity with the fields AddToHavokSimWorld reads and writes. The view points back into this
// object, so it must stay where it was built and must not be copied.
struct Entity
{
    // Both bits of the physics wish are set; a failed creation clears them.
    uint8_t collisionOn = 0xC0;
    // Layers fit in five bits, 0 to 31, so 32 shows that no layer has been stored yet.
    uint32_t stored = 32;
    xHavokPhysicsObject physics;
    hkVector4 postScale{0, 0, 0};
    HavokEntityView view;

    Entity(const World::CollisionMeshBlobEntity* mesh, uint32_t rttid, uint8_t chkby, float mass)
    {
        view.rttid = rttid;
        view.id = 0xE17;
        view.owner = this;
        view.collType = 1;
        view.chkby = chkby;
        view.collisionOn = &collisionOn;
        view.storedCollisionLayer = &stored;
        view.hasModel = true;
        // Only the second row is lengthened, so the scale handed back for the bodies should be (1,
        // 2, 1). The position differs on each axis to expose a swapped component.
        view.modelRows[1] = hkVector4(0, 2, 0);
        view.modelPosition = hkVector4(3, 4, 5);
        view.collMesh = mesh;
        view.mass = mass;
        view.friction = 0.5f;
        view.physicsObject = &physics;
        view.rigidBodyPostScale = &postScale;
    }
    ~Entity()
    {
        // This runs before the members are destroyed, so the bodies leave the shared world while
        // the physics object still exists.
        xHavok_RemoveFromSimWorld(physics.physicsSystem);
    }
};

TEST_F(PhysicsBlobs, EntitiesGetTheLayerAndMotionOfTheirKind)
{
    World::CollisionMeshBlobEntity* plain = Load(0x400, BoxBlob());
    World::CollisionMeshBlobEntity* noCam = Load(0x401, BoxBlob(2));
    ASSERT_TRUE(plain && noCam) << assets.reports;
    // The rows differ in few fields so that each choice stands out. With chkby 0 the mass still
    // makes the body dynamic but its layer is the one without collision, and a platform without
    // mass is keyframed where a plain entity would be fixed.
    const struct
    {
        const char* what;
        const World::CollisionMeshBlobEntity* mesh;
        uint32_t rttid;
        uint8_t chkby;
        float mass;
        unsigned layer;
        hkpMotion::MotionType motion;
    } cases[] = {
        {"chkby 0", plain, 1, 0, 1.0f, eNoCollisionLayer, hkpMotion::MOTION_DYNAMIC},
        {"with mass", plain, 1, 1, 2.0f, eDynamicSimpleObjLayer, hkpMotion::MOTION_DYNAMIC},
        {"without mass", plain, 1, 1, 0.0f, eFixedLayer, hkpMotion::MOTION_FIXED},
        {"blob filter 2", noCam, 1, 1, 0.0f, eFixedNoCamLayer, hkpMotion::MOTION_FIXED},
        {"platform", plain, kRTTID_Platform, 1, 0.0f, eKeyFrameObjLayer, hkpMotion::MOTION_KEYFRAMED},
    };
    for (const auto& c : cases)
    {
        // A new entity per case: its destructor empties the world again before the next one is
        // added.
        Entity e(c.mesh, c.rttid, c.chkby, c.mass);
        ASSERT_TRUE(AddToHavokSimWorld(e.view)) << c.what;
        const hkpRigidBody* body = e.physics.GetRigidBody(0);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(xHavok_InSimWorld(body)) << c.what;
        // The layer is the low five bits of the filter word; the higher bits are masked off before
        // comparing.
        EXPECT_EQ(body->getCollisionFilterInfo() & 31, c.layer) << c.what;
        EXPECT_EQ(e.stored, c.layer) << c.what;
        EXPECT_EQ(body->getMotionType(), c.motion) << c.what;
        EXPECT_EQ(body->getUserData(), reinterpret_cast<uintptr_t>(&e)) << "the entity owns its bodies";
        EXPECT_TRUE(Fixtures::Near(e.postScale, hkVector4(1, 2, 1)));
        EXPECT_TRUE(Fixtures::Near(body->getPosition(), hkVector4(3, 4, 5)));
    }
}

// The bodies the attachment was given, in order.
std::vector<const hkpRigidBody*> s_attached;

TEST_F(PhysicsBlobs, OnlyBodiesWithMassGetContactSounds)
{
    World::CollisionMeshBlobEntity* pair = Load(0x404, System({{0, 0, 0}, {2, 0, 0}}, {1, 1}));
    ASSERT_NE(pair, nullptr) << assets.reports;
    for (float mass : {2.0f, 0.0f})
    {
        // Emptied for each mass, or the two bodies recorded for mass 2 would still be there in the
        // pass for mass 0.
        s_attached.clear();
        Entity e(pair, 1, 1, mass);
        e.view.attachContactSounds = [](hkpRigidBody* body) { s_attached.push_back(body); };
        ASSERT_TRUE(AddToHavokSimWorld(e.view)) << mass;
        // With mass both bodies are expected, in index order; without mass the list must stay
        // empty although the entity has the same two bodies.
        const std::vector<const hkpRigidBody*> expected =
            mass != 0 ? std::vector<const hkpRigidBody*>{e.physics.GetRigidBody(0), e.physics.GetRigidBody(1)}
                      : std::vector<const hkpRigidBody*>{};
        EXPECT_EQ(s_attached, expected) << "mass " << mass;
    }
}

TEST_F(PhysicsBlobs, AFailedCreationClearsThePhysicsWish)
{
    Tools::CollisionMeshDesc empty;
    empty.shapes.push_back(Tools::CollisionShapeDesc::Sphere(1)); // no root shape, no system
    World::CollisionMeshBlobEntity* nothing = Load(0x402, empty);
    World::CollisionMeshBlobEntity* box = Load(0x403, BoxBlob());
    ASSERT_TRUE(nothing && box) << assets.reports;

    // The blob loads, but it offers neither a system nor a root shape to make a body from, so the
    // creation is what fails.
    Entity e(nothing, 1, 1, 1.0f);
    EXPECT_FALSE(AddToHavokSimWorld(e.view));
    EXPECT_EQ(e.collisionOn & 0xC0, 0);
    // The mesh is now a usable one, so the second refusal comes from the cleared wish and not from
    // the blob.
    e.view.collMesh = box;
    EXPECT_FALSE(AddToHavokSimWorld(e.view)) << "later calls make nothing";
    EXPECT_EQ(e.physics.GetNumRigidBodies(), 0u);

    // Wished for again, it is made; the wish withdrawn, its bodies go.
    e.collisionOn = 0x40;
    ASSERT_TRUE(AddToHavokSimWorld(e.view));
    EXPECT_EQ(xHavok_GetWorld()->getNumEntities(), 1);
    // Withdrawing the wish makes the same call take the bodies out, which is why it returns false
    // and the world counts no entities afterwards.
    e.collisionOn = 0;
    EXPECT_FALSE(AddToHavokSimWorld(e.view));
    EXPECT_EQ(e.physics.physicsObjectType, NONE);
    EXPECT_EQ(xHavok_GetWorld()->getNumEntities(), 0);

    // A degenerate scale or a player makes nothing.
    e.collisionOn = 0xC0;
    e.view.modelRows[0] = e.view.modelRows[1] = e.view.modelRows[2] = hkVector4(0, 0, 0);
    EXPECT_FALSE(AddToHavokSimWorld(e.view));
    Entity player(box, kRTTID_Player, 1, 1.0f);
    EXPECT_FALSE(AddToHavokSimWorld(player.view));
}

} // namespace
