// Physics objects made from collision-mesh blobs: shared-out scalars, scaled
// systems, anchors and filters, joints, keyframed motion.
#include "Engine/Physics/HavokPhysicsObject.h"

#include "Engine/Physics/HavokWorld.h"
#include "Tests/fixtures/PhysicsBlobs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Fixtures::Near;
using Fixtures::PhysicsBlobs;

// Loads small packed collision meshes through the fixture, turns each into a physics object with
// CreateAt, and checks the resulting bodies, constraints, joint map and velocities against values
// worked out by hand. The blob stays the shared source: two tests build more than one object from
// one blob, so creation has to leave the packed data as it was. Bodies can be read as soon as an
// object is created; only the keyframing test puts its system into the world. The constants build
// association words: a kind in the top byte, an anchor flag at bit 16 and an index in the low 16
// bits.
constexpr uint32_t kJoint = uint32_t('J') << 24, kRenderable = uint32_t('R') << 24, kAnchor = 0x10000;

// The identity transform leaves the bodies at their packed positions times the scale, which the
// expected positions rely on. The defaults are overridden from left to right, so a test that wants
// another filter has to spell out mass and motion too.
bool CreateAt(xHavokPhysicsObject& object, const World::CollisionMeshBlobEntity* blob, const hkVector4& scale,
              float mass = 10.0f, hkpMotion::MotionType motion = hkpMotion::MOTION_DYNAMIC,
              unsigned filter = eDynamicSimpleObjLayer, const PhysicsSkeleton* skeleton = nullptr)
{
    return object.CreateFromPackedData(skeleton, blob, hkTransform::getIdentity(), mass, 1.0f, 1.0f, 1.0f, 1.0f,
                                       HK_COLLIDABLE_QUALITY_MOVING, motion, filter, scale, nullptr);
}

TEST_F(PhysicsBlobs, ASystemsMassIsSharedOutByItsPackedMasses)
{
    // The packed masses 1, 3 and 0 give a divisor of 4, so a mass of 10 becomes 10 x 1/4 = 2.5 and
    // 10 x 3/4 = 7.5. The body packed with 0 still gets 2.5, as if packed with 1, but adds nothing
    // to the divisor: the three sum to 12.5, not 10.
    World::CollisionMeshBlobEntity* blob = Load(0x300, System({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, {1, 3, 0}));
    ASSERT_NE(blob, nullptr) << assets.reports;
    xHavokPhysicsObject object;
    ASSERT_TRUE(CreateAt(object, blob, hkVector4(1, 1, 1)));
    EXPECT_EQ(object.physicsObjectType, SYSTEM);
    const float expected[] = {2.5f, 7.5f, 2.5f};
    ASSERT_EQ(object.GetNumRigidBodies(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(object.GetRigidBody(i)->getMass(), expected[i], 1e-5f) << "body " << i;
    object.SetMass(0.0f);
    EXPECT_NEAR(object.GetRigidBody(1)->getMass(), 7.5f, 1e-5f) << "a mass of 0 changes nothing";
    object.SetFriction(2.0f);
    EXPECT_NEAR(object.GetRigidBody(0)->getFriction(), 1.0f, 1e-5f) << "2 x the packed 0.5";
}

TEST_F(PhysicsBlobs, AScaledSystemMovesItsBodiesAndPivotsAndKeepsOrRenormalisesItsAxes)
{
    Tools::CollisionMeshDesc desc = System({{1, 0, 0}, {0, 2, 0}}, {1, 1});
    Tools::CollisionConstraintDesc hinge;
    hinge.bodyA = 0;
    hinge.bodyB = 1;
    hinge.pivotA = {0.5f, 0, 0};
    hinge.pivotB = {0, -1, 0};
    // An axis at 45 degrees in the XY plane turns under a non-uniform scale and keeps its
    // direction under a uniform one. Axis B lies along Y, so neither scale below can turn it.
    hinge.axisA = {0.70710678f, 0.70710678f, 0};
    hinge.axisB = {0, 1, 0};
    desc.constraints.push_back(hinge);
    World::CollisionMeshBlobEntity* blob = Load(0x301, desc);
    ASSERT_NE(blob, nullptr) << assets.reports;

    // With scale (1, 2, 1) axis A becomes (0.707, 1.414, 0), which is no longer of unit length;
    // normalising gives about (0.447, 0.894, 0).
    const struct
    {
        hkVector4 scale;
        hkVector4 axisA;
    } cases[] = {
        {hkVector4(2, 2, 2), hkVector4(0.70710678f, 0.70710678f, 0)},
        {hkVector4(1, 2, 1), hkVector4(1, 2, 0).normalized()},
    };
    for (const auto& c : cases)
    {
        // Each pass builds a new object from the same blob. The expected values start from the
        // packed numbers, so the second pass would fail if the first had scaled the blob in place.
        xHavokPhysicsObject object;
        ASSERT_TRUE(CreateAt(object, blob, c.scale));
        EXPECT_TRUE(Near(object.GetRigidBody(0)->getPosition(), hkVector4(1, 0, 0) * c.scale));
        EXPECT_TRUE(Near(object.GetRigidBody(1)->getPosition(), hkVector4(0, 2, 0) * c.scale));
        // Guards the index 0 and the cast below, which is unchecked and needs the constraint's
        // data to be a hinge's.
        ASSERT_EQ(object.physicsSystem->getConstraints().size(), 1u);
        const auto* data =
            static_cast<const hkpHingeConstraintData*>(object.physicsSystem->getConstraints()[0]->getData());
        // Pivots scale per component, as positions do: pivot B goes from (0, -1, 0) to (0, -2, 0)
        // under both scales.
        EXPECT_TRUE(Near(data->m_pivot[0], hkVector4(0.5f, 0, 0) * c.scale));
        EXPECT_TRUE(Near(data->m_pivot[1], hkVector4(0, -1, 0) * c.scale));
        EXPECT_TRUE(Near(data->m_axis[0], c.axisA)) << c.scale.y();
        EXPECT_TRUE(Near(data->m_axis[1], hkVector4(0, 1, 0)));
    }
}

TEST_F(PhysicsBlobs, OnlyAnchorsTakeTheCallersLayerAndMotion)
{
    World::CollisionMeshBlobEntity* blob = Load(0x302, System({{0, 0, 0}, {2, 0, 0}}, {1, 1}));
    ASSERT_NE(blob, nullptr);
    xHavokPhysicsObject object;
    ASSERT_TRUE(CreateAt(object, blob, hkVector4(1, 1, 1), 2.0f, hkpMotion::MOTION_KEYFRAMED, eKeyFrameObjLayer));
    const hkpRigidBody* anchor = object.GetRigidBody(0);
    const hkpRigidBody* other = object.GetRigidBody(1);
    // IsAnchorBody takes a body of the packed system, not the instance made from it, hence the
    // lookup in the blob.
    const auto& packed = blob->GetPhysicsSystem(0, 0)->getRigidBodies();
    EXPECT_TRUE(object.IsAnchorBody(packed[0]));
    EXPECT_FALSE(object.IsAnchorBody(packed[1]));
    EXPECT_EQ(anchor->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
    // The low 5 bits of a filter word hold the layer (mask 31); the bits from 16 up hold the
    // system group.
    EXPECT_EQ(anchor->getCollisionFilterInfo() & 31, uint32_t(eKeyFrameObjLayer));
    EXPECT_EQ(other->getMotionType(), hkpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(other->getCollisionFilterInfo() & 31, uint32_t(eDynamicSimpleObjLayer));
    EXPECT_EQ(other->getQualityType(), HK_COLLIDABLE_QUALITY_MOVING) << "a higher quality is kept";
    EXPECT_NE(anchor->getCollisionFilterInfo() >> 16, 0u) << "the system has a group of its own";
    // Bodies in one system group are filtered by their sub-system ids, so the whole system has to
    // get the same group for those ids to count.
    EXPECT_EQ(anchor->getCollisionFilterInfo() >> 16, other->getCollisionFilterInfo() >> 16);
}

TEST_F(PhysicsBlobs, APackedFilterWordLendsOnlyItsTwoSubSystemFields)
{
    // Bits of the packed word outside 0-4 and 16-20 reach neither the sub-system
    // fields' neighbours nor the system group.
    Tools::CollisionMeshDesc desc = System({{0, 0, 0}}, {1});
    desc.bodies[0].filterWord = 0xFFF3FFE2; // sub-system 19, not with 2, every other bit set
    World::CollisionMeshBlobEntity* blob = Load(0x303, desc);
    ASSERT_NE(blob, nullptr);
    xHavokPhysicsObject object;
    ASSERT_TRUE(CreateAt(object, blob, hkVector4(1, 1, 1)));
    // The group is given out at creation and not known beforehand, so it is read back from the
    // word and only the bits below it are compared with fixed values.
    const uint32_t info = object.GetRigidBody(0)->getCollisionFilterInfo();
    const uint32_t group = info >> 16;
    // The 19 lands in bits 5-9 and the 2 in bits 10-14. Bit 15 has to be 0 although it is set in
    // the packed word.
    EXPECT_EQ(info, group << 16 | 19u << 5 | 2u << 10 | eDynamicSimpleObjLayer);

    // A plain layer change replaces only the low 5 bits. The second case also passes bits 5-15,
    // which are dropped, and both sub-system fields end up 0 while the group stays. Both cases act
    // on one body, so the one that clears the fields comes last.
    const struct
    {
        unsigned layer;
        uint32_t expected;
    } filters[] = {
        {ePOWLayer, group << 16 | 19u << 5 | 2u << 10 | ePOWLayer},
        {eNoCollisionLayer | 0xFFE0u, group << 16 | eNoCollisionLayer},
    };
    for (const auto& f : filters)
    {
        object.SetCollisionFilter(f.layer);
        EXPECT_EQ(object.GetRigidBody(0)->getCollisionFilterInfo(), f.expected) << f.layer;
    }
}

TEST_F(PhysicsBlobs, AJointIndexPastTheSkeletonDrivesNoJoint)
{
    // Body 0 is an anchor tied to joint 1, body 1 names joint 40000 and body 2 is tied to
    // renderable 7. The 40000 fits the 16-bit index field but would turn into -25536 if read as
    // signed.
    World::CollisionMeshBlobEntity* blob =
        Load(0x304, System({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {1, 1, 1},
                           {kJoint | kAnchor | 1, kJoint | 40000, kRenderable | 7}));
    ASSERT_NE(blob, nullptr);
    const hkTransform joints[2] = {hkTransform::getIdentity(),
                                   hkTransform(hkQuaternion::getIdentity(), hkVector4(0, 1, 0))};
    const uint8_t parents[2] = {0xFF, 0};
    const PhysicsSkeleton skeleton{2, joints, parents};
    xHavokPhysicsObject object;
    ASSERT_TRUE(CreateAt(object, blob, hkVector4(1, 1, 1), 3.0f, hkpMotion::MOTION_DYNAMIC, eDynamicSimpleObjLayer,
                         &skeleton));
    const PhysicsJointRelativeTransforms* map = object.GetJointRelativeTransforms();
    ASSERT_NE(map, nullptr);
    // The map has one entry per joint, not per body. Joint 1 follows body 0; joint 0 has no body
    // and holds -1, which also shows that index 40000 was not redirected to it.
    ASSERT_EQ(map->bodyRelativeJointTransforms.size(), 2u);
    EXPECT_EQ(map->bodyRelativeJointTransforms[1].rigidBodyIndex, 0);
    EXPECT_EQ(map->bodyRelativeJointTransforms[1].transformSpace, RIGID_BODY_RELATIVE);
    EXPECT_EQ(map->bodyRelativeJointTransforms[0].rigidBodyIndex, -1);
    EXPECT_EQ(map->rootRigidBodyJointIndex, 1);

    // A second object of the blob shares the map; the map goes with the last.
    {
        // The inner scope destroys this object before the pointer is compared again, so its
        // cleanup runs while the first object still uses the map.
        xHavokPhysicsObject second;
        ASSERT_TRUE(CreateAt(second, blob, hkVector4(1, 1, 1), 3.0f, hkpMotion::MOTION_DYNAMIC,
                             eDynamicSimpleObjLayer, &skeleton));
        EXPECT_EQ(second.GetJointRelativeTransforms(), map);
    }
    EXPECT_EQ(object.GetJointRelativeTransforms(), map);

    // The association survives the owner taking the bodies' user data.
    object.SetOwner(&object);
    // Kind 1 is a joint and 2 a renderable. Body 1 still reports 40000: the skeleton's size limits
    // the map, not the association itself.
    const struct
    {
        unsigned body;
        int kind;
        unsigned index;
    } links[] = {{0, 1, 1}, {1, 1, 40000}, {2, 2, 7}};
    for (const auto& l : links)
    {
        // Starts at a value none of the links use, so an index that was never written shows up.
        unsigned index = 99;
        EXPECT_EQ(object.GetGraphicsAssociationDataFromRigidBody(object.GetRigidBody(l.body), index), l.kind);
        EXPECT_EQ(index, l.index);
    }
    // After this the pointer in map must not be followed, since the object has given up its share.
    object.Cleanup();
    EXPECT_EQ(object.physicsObjectType, NONE);
    EXPECT_EQ(object.GetJointRelativeTransforms(), nullptr);
}

TEST_F(PhysicsBlobs, AShapeBlobMakesOneBodyAndKeyframedMotionDrivesIt)
{
    Tools::CollisionMeshDesc desc;
    desc.shapes.push_back(Tools::CollisionShapeDesc::Box({1, 0.2f, 1}));
    // An index into shapes. Naming a root shape is what lets a blob without a system make a body.
    desc.rootShape = 0;
    World::CollisionMeshBlobEntity* blob = Load(0x305, desc);
    ASSERT_NE(blob, nullptr);
    xHavokPhysicsObject object;
    ASSERT_TRUE(CreateAt(object, blob, hkVector4(1, 1, 1), 0.0f, hkpMotion::MOTION_KEYFRAMED, eKeyFrameObjLayer));
    EXPECT_EQ(object.physicsObjectType, SHAPE);
    // Keyframed motion reaches only bodies that are in the world, so the system goes in before the
    // update.
    xHavok_AddToSimWorld(object.physicsSystem);
    // The body is at the origin, so reaching (0, 1, 0) in 0.5 takes a velocity of 1 / 0.5 = 2
    // along Y. No step follows, so the body stays where it is.
    object.UpdateKeyframedMotion(0.5f, hkVector4(0, 1, 0), hkQuaternion::getIdentity());
    EXPECT_TRUE(Near(object.GetRigidBody(0)->getLinearVelocity(), hkVector4(0, 2, 0)));
    object.ZeroKeyframedMotion();
    EXPECT_TRUE(Near(object.GetRigidBody(0)->getLinearVelocity(), hkVector4(0, 0, 0)));

    object.SetPosition(hkVector4(3, 0, 0));
    hkTransform t;
    object.GetTransform(t);
    EXPECT_TRUE(Near(t.getOrigin(), hkVector4(3, 0, 0)));
    hkVector4 centre;
    float radius = 0;
    object.GetBoundingSphere(centre, radius);
    EXPECT_TRUE(Near(centre, hkVector4(3, 0, 0), 1e-3f));
    // The sphere around the box reaches its corners: sqrt(1 + 0.04 + 1) is about 1.428.
    EXPECT_NEAR(radius, hkVector4(1, 0.2f, 1).length(), 1e-2f);
    xHavok_RemoveFromSimWorld(object.physicsSystem);
}

TEST_F(PhysicsBlobs, ABlobWithoutSystemOrShapeMakesNothing)
{
    Tools::CollisionMeshDesc desc;
    // The sphere is in the shape list, but no root shape names it.
    desc.shapes.push_back(Tools::CollisionShapeDesc::Sphere(1));
    World::CollisionMeshBlobEntity* blob = Load(0x306, desc);
    ASSERT_NE(blob, nullptr);
    xHavokPhysicsObject object;
    EXPECT_FALSE(CreateAt(object, blob, hkVector4(1, 1, 1)));
    EXPECT_EQ(object.GetNumRigidBodies(), 0u);
    object.Activate(); // per-body operations without a system do nothing
}

} // namespace
