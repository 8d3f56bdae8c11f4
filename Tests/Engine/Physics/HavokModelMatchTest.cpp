// Physics objects and rendered models in agreement: transform conversions and
// blending, flattened shape transforms, bodies placed on a skeleton's pose (or
// its bind pose when not animated this frame) and on a model's parts, models
// posed from bodies blended with their animation, and a hinged pair that falls
// as a ragdoll with its joints following.
#include "Engine/Physics/HavokPhysicsObject.h"
#include "Tests/fixtures/PhysicsBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace HavokModelMatchTest {

using Fixtures::Near;

// The word that ties a body to a part of the model: the kind in the top byte, the anchor flag at
// bit 16 and the joint or renderable index in the low bits. An anchored body on joint 0 is thus
// 0x4A010000, and one on joint 1 is 0x4A000001.
constexpr uint32_t kJoint = uint32_t('J') << 24;
constexpr uint32_t kRenderable = uint32_t('R') << 24;
constexpr uint32_t kAnchor = 0x10000;
constexpr float kPi = 3.14159265f;

// A rotation about an axis, given in degrees, followed by a move to the position.
hkTransform Pose(const hkVector4& axis, float degrees, const hkVector4& position)
{
    return hkTransform(hkQuaternion(axis, degrees * kPi / 180), position);
}

// Compares the three basis columns and the origin by distance, all against one tolerance.
// Comparing columns and not quaternions avoids the two signs a quaternion has for the same
// rotation.
bool NearTransform(const hkTransform& a, const hkTransform& b, float tolerance = 1e-4f)
{
    for (int i = 0; i < 3; ++i)
    {
        if ((a.getBasis().getColumn(i) - b.getBasis().getColumn(i)).length() > tolerance)
            return false;
    }
    return Near(a.getOrigin(), b.getOrigin(), tolerance);
}

bool Orthonormal(const hkTransform& t)
{
    // A determinant of 1 rules out mirroring and a change of volume; the length and the dot
    // product look for stretch and shear.
    const btMatrix3x3& b = t.getBasis();
    return std::fabs(b.determinant() - 1) < 1e-4f && std::fabs(b.getColumn(0).length() - 1) < 1e-4f &&
           std::fabs(b.getColumn(1).dot(b.getColumn(2))) < 1e-4f;
}

// Two joints: the root at the origin, and joint 1 a metre above it turned 90
// degrees about z; each bind matrix is its rest pose inverted.
struct TwoJointSkeleton
{
    // The members are initialised in this order, and it matters: the bind matrices are computed
    // from the rest poses, and the skeleton is then built on the bind matrices and parents.
    hkTransform rest[2] = {hkTransform::getIdentity(), Pose({0, 0, 1}, 90, {0, 1, 0})};
    hkTransform bind[2] = {rest[0].inverse(), rest[1].inverse()};
    // 0xFF stands for no parent, which makes joint 0 the root; joint 1 hangs from it.
    uint8_t parents[2] = {0xFF, 0};
    PhysicsSkeleton skeleton{2, bind, parents};
};

class ModelMatch : public Fixtures::PhysicsBlobs
{
protected:
    // Boxes at the origin and 1.5 m up, associated as given, joined by a hinge
    // about z at 0.75 m.
    World::CollisionMeshBlobEntity* HingedPair(uint64_t uid, uint32_t first, uint32_t second)
    {
        Tools::CollisionMeshDesc desc = System({{0, 0, 0}, {0, 1.5f, 0}}, {1, 1}, {first, second});
        Tools::CollisionConstraintDesc hinge;
        hinge.bodyA = 0;
        hinge.bodyB = 1;
        // The pivots are given in each body's own space and name one point: 0 + 0.75 from below
        // and 1.5 - 0.75 from above.
        hinge.pivotA = {0, 0.75f, 0};
        hinge.pivotB = {0, -0.75f, 0};
        hinge.axisA = hinge.axisB = {0, 0, 1};
        desc.constraints.push_back(hinge);
        return Load(uid, desc);
    }
    bool Create(xHavokPhysicsObject& object, World::CollisionMeshBlobEntity* blob, const hkTransform& at,
                const PhysicsSkeleton* skeleton, hkpMotion::MotionType motion = hkpMotion::MOTION_KEYFRAMED)
    {
        // The layer is the keyframed one whatever the motion, so a caller that wants another must
        // set the filter before adding the system to the world.
        return object.CreateFromPackedData(skeleton, blob, at, 2.0f, 1.0f, 0.0f, 0.0f, 0.05f,
                                           HK_COLLIDABLE_QUALITY_MOVING, motion, eKeyFrameObjLayer,
                                           hkVector4(1, 1, 1), nullptr);
    }
    TwoJointSkeleton s;
};

TEST(HavokTransforms, ConvertInterpolateAndFlatten)
{
    const hkTransform t = Pose({1, 2, 3}, 40, {4, 5, 6});
    Math::Matrix43 m;
    xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(t, m);
    Math::Vector p;
    // The same point goes through both forms. Because the pose turns as well as moves, a
    // transposed rotation would send it elsewhere, which a test of the origin alone would miss.
    Math::Mul(p, Math::Vector(1, 0, 0), m);
    const hkVector4 expected = t * hkVector4(1, 0, 0);
    EXPECT_TRUE(Near(hkVector4(p.x(), p.y(), p.z()), expected)) << "the engine's matrix moves points alike";
    hkTransform back;
    xHavokPhysicsObject::ConvertGraphicsTransformToHKTransform(m, back);
    EXPECT_TRUE(NearTransform(back, t));

    // Scale and shear never reach a body.
    Math::Matrix43 scaled;
    // The three factors differ, so no uniform correction could undo them. The conversion must give
    // back the rotation and position of t unchanged.
    Math::Mul(scaled, Math::MatrixOpScale, m, Math::Vector(1, 3, 0.5f));
    xHavokPhysicsObject::ConvertGraphicsTransformToHKTransform(scaled, back);
    EXPECT_TRUE(Orthonormal(back));
    EXPECT_TRUE(NearTransform(back, t)) << "only the scale went";

    // Blending: the ends, and halfway with the rotation slerped and scale dropped.
    Math::Matrix43 a, b, out;
    xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(Pose({0, 1, 0}, 0, {0, 0, 0}), a);
    // The start is doubled in size and the end is not, so a blend that carried scale along would
    // show 2 at t = 0 and 1.5 halfway.
    Math::Mul(a, Math::MatrixOpScale, a, 2.0f);
    xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(Pose({0, 1, 0}, 90, {2, 4, 0}), b);
    const struct
    {
        // The halfway row has half the angle, 45 of 90 degrees, and half the way, (1, 2, 0) of (2,
        // 4, 0).
        float t, degrees;
        hkVector4 position;
    } blends[] = {{0, 0, {0, 0, 0}}, {0.5f, 45, {1, 2, 0}}, {1, 90, {2, 4, 0}}};
    for (const auto& c : blends)
    {
        xHavokPhysicsObject::InterpolateTransformsNoScale(out, a, b, c.t);
        hkTransform h;
        xHavokPhysicsObject::ConvertGraphicsTransformToHKTransform(out, h);
        EXPECT_TRUE(NearTransform(h, Pose({0, 1, 0}, c.degrees, c.position))) << c.t;
        EXPECT_NEAR(out.GetScale().x(), 1.0f, 1e-5f) << c.t;
    }

    // A box moved by a transform wrapper inside a translate wrapper.
    auto* box = new hkpBoxShape(hkVector4(0.5f, 0.5f, 0.5f));
    auto* turned = new hkpConvexTransformShape(box, Pose({0, 1, 0}, 90, {1, 0, 0}));
    auto* moved = new hkpConvexTranslateShape(turned, hkVector4(0, 2, 0));
    hkTransform flat;
    // The wrappers combine into one transform from the innermost shape to the outermost: the inner
    // offset (1, 0, 0) and the outer (0, 2, 0) give (1, 2, 0) with the quarter turn kept. A shape
    // without wrappers gives the identity.
    xHavokPhysicsObject::GetFlattenedTransform(moved, flat);
    EXPECT_TRUE(NearTransform(flat, Pose({0, 1, 0}, 90, {1, 2, 0})));
    xHavokPhysicsObject::GetFlattenedTransform(box, flat);
    EXPECT_TRUE(NearTransform(flat, hkTransform::getIdentity()));

    // Placing a body by its flattened shape puts the box itself at the target.
    hkpRigidBodyCinfo info;
    info.m_shape = moved;
    auto* body = new hkpRigidBody(info);
    const hkTransform target = Pose({1, 0, 0}, 30, {5, 0, 0});
    // The body's own transform becomes the target times the inverse of the flattened one. Here its
    // origin ends up near (5, -1.23, -1.87), while the box inside it sits at (5, 0, 0) with the 30
    // degree turn. That is why the check multiplies the two back together.
    xHavokPhysicsObject::SetFlattenedHKTransform(body, target, TELEPORT, 1.0f / 60);
    xHavokPhysicsObject::GetFlattenedTransform(moved, flat);
    EXPECT_TRUE(NearTransform(body->getTransform() * flat, target));
    // The test gives back its own references, starting with the outermost holder.
    body->removeReference();
    moved->removeReference();
    turned->removeReference();
    box->removeReference();
}

TEST_F(ModelMatch, ASystemOnASkeletonReportsTheTransformItWasMadeAt)
{
    const hkTransform at = Pose({0, 1, 0}, 30, {2, 0, 1});
    const struct
    {
        // In the second case the root body is tied to a renderable, so no body stands for joint 0.
        // Joint 1 rests a metre up and turned 90 degrees, and that offset must be taken out for
        // the answer to equal the creation transform.
        const char* what;
        uint32_t first, second;
    } cases[] = {{"both joints driven", kJoint | kAnchor | 0, kJoint | 1},
                 {"only joint 1 driven", kRenderable | kAnchor | 0, kJoint | 1}};
    uint64_t uid = 0x500;
    for (const auto& c : cases)
    {
        World::CollisionMeshBlobEntity* blob = HingedPair(uid++, c.first, c.second);
        ASSERT_NE(blob, nullptr) << assets.reports;
        xHavokPhysicsObject object;
        ASSERT_TRUE(Create(object, blob, at, &s.skeleton)) << c.what;
        hkTransform t;
        object.GetTransform(t);
        EXPECT_TRUE(NearTransform(t, at)) << c.what;
    }
}

TEST_F(ModelMatch, BodiesFollowTheAnimatedPoseOrTheBindPose)
{
    World::CollisionMeshBlobEntity* blob = HingedPair(0x510, kJoint | kAnchor | 0, kJoint | 1);
    ASSERT_NE(blob, nullptr) << assets.reports;
    xHavokPhysicsObject object;
    ASSERT_TRUE(Create(object, blob, hkTransform::getIdentity(), &s.skeleton));
    // Where body 1 lies in model space when the skeleton is at rest, half a metre beyond joint 1.
    const hkTransform body1AtRest(hkQuaternion::getIdentity(), hkVector4(0, 1.5f, 0));
    const hkTransform bent = Pose({0, 0, 1}, -30, {0, 1, 0}); // joint 1 animated
    const hkTransform root = Pose({0, 1, 0}, 45, {5, 0, 0});

    struct Case
    {
        std::string what;
        bool animated;
        JointTransformSpace space;
        hkTransform joint1;    // what the joint buffer holds
        hkTransform expected1; // where body 1 goes
    };
    // The chain reads from the right: the resting body is taken into joint 1's space, carried by
    // the animated joint, then by the model. The body's origin (0, 1.5, 0) becomes (0.5, 0, 0),
    // then about (0.43, 0.75, 0), and finally about (5.31, 0.75, -0.31). Skinning matrices already
    // contain the bind matrix, so the same place is expected from them.
    const Case cases[] = {
        {"model-space pose", true, MODEL_SPACE, bent, root * bent * s.bind[1] * body1AtRest},
        {"skinning matrices", true, MODEL_INV_BIND_SPACE, bent * s.bind[1], root * bent * s.bind[1] * body1AtRest},
        {"not animated this frame: bind pose", false, MODEL_SPACE, bent, root * body1AtRest},
    };
    for (const Case& c : cases)
    {
        // Joint 0 rests at the origin, so its bind matrix is the identity and body 0 lands on the
        // model's root in all three cases.
        hkTransform joints[2] = {c.space == MODEL_SPACE ? hkTransform::getIdentity() : s.bind[0], c.joint1};
        PhysicsRenderedModel model;
        model.rootTransform = root;
        model.skeleton = &s.skeleton;
        model.joints = joints;
        // When this is false the buffer may be stale. The third case leaves the bent joint in it
        // on purpose, and body 1 must still go to its rest place, (5, 1.5, 0).
        model.jointsWrittenThisFrame = c.animated;
        object.MatchPhysicsToRenderedModel(model, TELEPORT, c.space);
        EXPECT_TRUE(NearTransform(object.GetRigidBody(0)->getTransform(), root)) << c.what;
        EXPECT_TRUE(NearTransform(object.GetRigidBody(1)->getTransform(), c.expected1)) << c.what;
    }

    // A model scaled unevenly still gives bodies pure rotations.
    hkTransform joints[2] = {hkTransform::getIdentity(), bent};
    PhysicsRenderedModel model;
    model.rootTransform = root;
    // The scale goes into the basis alone, so the model stays at (5, 0, 0) while its axes have
    // unequal lengths.
    model.rootTransform.getBasis() = root.getBasis().scaled(hkVector4(1, 2, 0.5f));
    model.skeleton = &s.skeleton;
    model.joints = joints;
    model.jointsWrittenThisFrame = true;
    object.MatchPhysicsToRenderedModel(model, TELEPORT, MODEL_SPACE);
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_TRUE(Orthonormal(object.GetRigidBody(i)->getTransform())) << "body " << i;

    // Keyframed bodies in the world are driven there over the frame's time.
    xHavok_AddToSimWorld(object.physicsSystem);
    model.rootTransform = Pose({0, 1, 0}, 0, {6, 0, 0});
    model.frameTime = 0.5f;
    const hkVector4 before = object.GetRigidBody(0)->getPosition();
    object.MatchPhysicsToRenderedModel(model, KEYFRAMED, MODEL_SPACE);
    // Body 0 has to go from x = 5 to x = 6 in 0.5 s, hence 2 m/s. The world is not stepped here,
    // so the position must still be the old one.
    EXPECT_TRUE(Near(object.GetRigidBody(0)->getLinearVelocity(), (hkVector4(6, 0, 0) - before) * 2))
        << "a metre in half a second";
    EXPECT_TRUE(Near(object.GetRigidBody(0)->getPosition(), before)) << "driven, not placed";
    // The system leaves the world before the object goes out of scope.
    xHavok_RemoveFromSimWorld(object.physicsSystem);
}

TEST_F(ModelMatch, AModelIsPosedFromItsBodiesBlendedWithItsAnimation)
{
    World::CollisionMeshBlobEntity* blob = HingedPair(0x520, kJoint | kAnchor | 0, kJoint | 1);
    ASSERT_NE(blob, nullptr) << assets.reports;
    xHavokPhysicsObject object;
    ASSERT_TRUE(Create(object, blob, hkTransform::getIdentity(), &s.skeleton));
    const hkTransform root = Pose({0, 1, 0}, 45, {5, 0, 0});
    const hkTransform bent = Pose({0, 0, 1}, -30, {0, 1, 0});
    // The bodies take the bent pose.
    hkTransform joints[2] = {hkTransform::getIdentity(), bent};
    PhysicsRenderedModel model;
    model.rootTransform = root;
    model.skeleton = &s.skeleton;
    model.joints = joints;
    model.jointsWrittenThisFrame = true;
    // This sets up the bodies once; the cases below read them and change only the joint buffer.
    object.MatchPhysicsToRenderedModel(model, TELEPORT, MODEL_SPACE);

    struct Case
    {
        std::string what;
        float blend;
        bool animated, applyInvBind;
        hkTransform expected1;
    };
    // The results are in model space, so the model's own turn and move drop out. Joint 1 rests at
    // 90 degrees and the bodies hold it at -30, which puts the halfway blend at 30 degrees. When
    // the animation is not current there is nothing valid to blend with, so the weight of 0.5 is
    // ignored.
    const Case cases[] = {
        {"blend 1: the bodies alone", 1.0f, true, false, bent},
        {"blend above 1 too", 3.0f, true, false, bent},
        {"halfway from the rest pose: 30 degrees", 0.5f, true, false, Pose({0, 0, 1}, 30, {0, 1, 0})},
        {"animation not current: the bodies alone", 0.5f, false, false, bent},
        {"blend 0: nothing", 0.0f, true, false, s.rest[1]},
        {"skinning matrices asked for", 1.0f, true, true, bent * s.bind[1]},
    };
    for (const Case& c : cases)
    {
        // The match writes its result into this buffer, so the animated pose is put back before
        // each case.
        joints[0] = hkTransform::getIdentity();
        joints[1] = s.rest[1]; // the animation holds the rest pose
        model.jointsWrittenThisFrame = c.animated;
        object.MatchRenderedModelToPhysics(model, c.blend, MODEL_SPACE, c.applyInvBind);
        EXPECT_TRUE(NearTransform(joints[1], c.expected1, 2e-4f)) << c.what;
        EXPECT_TRUE(NearTransform(joints[0], hkTransform::getIdentity(), 2e-4f)) << c.what;
    }
}

TEST_F(ModelMatch, NoJointDrivenByABodyLeavesTheAnimatedPose)
{
    // Both bodies are tied to renderables, so although a skeleton is given, no joint has a body
    // and the root joint index is -1.
    World::CollisionMeshBlobEntity* blob = HingedPair(0x530, kRenderable | kAnchor | 0, kRenderable | 1);
    ASSERT_NE(blob, nullptr) << assets.reports;
    xHavokPhysicsObject object;
    ASSERT_TRUE(Create(object, blob, hkTransform::getIdentity(), &s.skeleton));
    ASSERT_EQ(object.GetJointRelativeTransforms()->rootRigidBodyJointIndex, -1);
    const hkTransform animated = Pose({1, 0, 0}, 20, {0, 2, 0});
    hkTransform joints[2] = {hkTransform::getIdentity(), animated};
    PhysicsRenderedModel model;
    model.skeleton = &s.skeleton;
    model.joints = joints;
    model.jointsWrittenThisFrame = true;
    // Full weight and a request for skinning matrices are the settings that would change the
    // buffer most. The tolerance of 0 below demands that the joints keep their exact values.
    object.MatchRenderedModelToPhysics(model, 1.0f, MODEL_INV_BIND_SPACE, true);
    EXPECT_TRUE(NearTransform(joints[1], animated, 0)) << "no physics pose: the animation stays";
    EXPECT_TRUE(NearTransform(joints[0], hkTransform::getIdentity(), 0));
}

TEST_F(ModelMatch, AModelWithoutASkeletonMovesItsPartsWithItsBodies)
{
    World::CollisionMeshBlobEntity* blob = HingedPair(0x540, kRenderable | kAnchor | 0, kRenderable | 1);
    ASSERT_NE(blob, nullptr) << assets.reports;
    xHavokPhysicsObject object;
    ASSERT_TRUE(Create(object, blob, hkTransform::getIdentity(), nullptr));
    // The root (renderable 0) and one child part (renderable 1) drawn twice its size.
    hkTransform child = Pose({0, 1, 0}, 0, {0, 1.5f, 0});
    // The size is held in the basis of the child's transform, with its origin unchanged.
    child.getBasis() = child.getBasis().scaled(hkVector4(2, 2, 2));
    // The defaults are copied from child before it is handed to the model, so they keep the
    // starting pose when the match later overwrites child.
    const hkTransform defaults[2] = {hkTransform::getIdentity(), child};
    // The one child hangs from index 0, the root. The slots then map renderable 0 to the root and
    // renderable 1 to that child.
    const uint16_t parents[1] = {0};
    const uint16_t slots[2] = {0, 1};
    PhysicsRenderedModel model;
    model.rootTransform = Pose({0, 1, 0}, 90, {3, 0, 0});
    model.childCount = 1;
    model.childTransforms = &child;
    model.childParents = parents;
    model.renderableCount = 2;
    model.renderableSlots = slots;
    model.defaultLocals = defaults;
    object.MatchPhysicsToRenderedModel(model, TELEPORT, MODEL_SPACE);
    EXPECT_TRUE(NearTransform(object.GetRigidBody(0)->getTransform(), model.rootTransform));
    // The child's offset (0, 1.5, 0) lies on the axis of the quarter turn, so the part only gains
    // the root's (3, 0, 0).
    EXPECT_TRUE(NearTransform(object.GetRigidBody(1)->getTransform(), Pose({0, 1, 0}, 90, {3, 1.5f, 0})));
    EXPECT_TRUE(Orthonormal(object.GetRigidBody(1)->getTransform())) << "the part's scale stays with the model";

    // The part's body swings; the model follows, its part keeping its size.
    object.GetRigidBody(1)->setTransform(Pose({0, 0, 1}, 90, {3, 1, 1}));
    object.MatchRenderedModelToPhysics(model, 1.0f, MODEL_SPACE, false);
    // The child's transform is relative to the root, so the body's world pose is taken back
    // through it. The offset (0, 1, 1) from the root turns into (-1, 1, 0).
    const hkTransform expected = model.rootTransform.inverse() * Pose({0, 0, 1}, 90, {3, 1, 1});
    EXPECT_TRUE(Near(child.getOrigin(), expected.getOrigin()));
    EXPECT_NEAR(child.getBasis().getColumn(0).length(), 2.0f, 1e-4f);
    // The columns still carry the size of 2; dividing it out leaves the rotation to compare.
    EXPECT_TRUE(Near(child.getBasis().getColumn(1) / 2, expected.getBasis().getColumn(1)));
}

TEST_F(ModelMatch, AHingedPairFallsAsARagdollWithItsJointsFollowing)
{
    // The floor's centre is half a metre down and its half height is 0.5, so its top is at y = 0.
    AddBox(hkVector4(0, -0.5f, 0), hkVector4(20, 0.5f, 20), hkpMotion::MOTION_FIXED, eFixedLayer);
    World::CollisionMeshBlobEntity* blob = HingedPair(0x550, kJoint | kAnchor | 0, kJoint | 1);
    ASSERT_NE(blob, nullptr) << assets.reports;
    xHavokPhysicsObject object;
    // Tilted 80 degrees about x, body 1 starts only about 0.26 m higher than body 0, as 1.5 times
    // cos 80 is 0.26.
    const hkTransform start = Pose({1, 0, 0}, 80, {0, 3, 0}); // lying nearly flat, 3 m up
    ASSERT_TRUE(Create(object, blob, start, &s.skeleton, hkpMotion::MOTION_DYNAMIC));
    // Creation used the keyframed layer, so the ragdoll layer is set before the bodies enter the
    // world.
    object.SetCollisionFilter(eRagdollsLayer);
    xHavok_AddToSimWorld(object.physicsSystem);
    // 180 steps of 1/60 s make three seconds. A free fall of 3 m takes about 0.8 s, which leaves
    // time for the pair to settle.
    for (int i = 0; i < 180; ++i)
        xHavok_UpdateSimWorld(1.0f / 60);
    for (unsigned i = 0; i < 2; ++i)
    {
        const float y = object.GetRigidBody(i)->getPosition().y();
        EXPECT_GT(y, 0.3f) << "body " << i << " rests on the floor";
        EXPECT_LT(y, 1.2f) << "body " << i << " fell";
    }
    const float apart = (object.GetRigidBody(1)->getPosition() - object.GetRigidBody(0)->getPosition()).length();
    // The two pivot arms of 0.75 m add up to 1.5 m when in line, so the distance shows that the
    // pair has neither come apart nor folded far.
    EXPECT_NEAR(apart, 1.5f, 0.05f) << "the hinge held them together";

    hkTransform joints[2] = {hkTransform::getIdentity(), s.rest[1]};
    PhysicsRenderedModel model;
    // The model's root stays at the starting transform although the bodies have fallen, so the
    // joints have to take up the whole difference.
    model.rootTransform = start;
    model.skeleton = &s.skeleton;
    model.joints = joints;
    object.MatchRenderedModelToPhysics(model, 1.0f, MODEL_SPACE, false);
    // For each joint the entry gives the body that drives it and the joint's fixed offset from
    // that body. Body times offset must give the same world transform as root times joint.
    const auto& entries = object.GetJointRelativeTransforms()->bodyRelativeJointTransforms;
    for (int j = 0; j < 2; ++j)
    {
        const hkTransform world = model.rootTransform * joints[j];
        const hkTransform fromBody =
            object.GetRigidBody(unsigned(entries[size_t(j)].rigidBodyIndex))->getTransform() * entries[size_t(j)].mat;
        EXPECT_TRUE(NearTransform(world, fromBody, 1e-3f)) << "joint " << j << " follows its body";
    }
    xHavok_RemoveFromSimWorld(object.physicsSystem);
}

} // namespace HavokModelMatchTest
