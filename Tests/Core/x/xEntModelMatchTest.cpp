// Entities' bodies and the renderer's model in agreement: a two-body system on
// the tools' skinned strip placed on the strip's animated pose (or its bind
// pose when not posed this frame), and the strip's joints posed from the
// bodies, blended with its animation.
#include "Core/x/xEntModelMatch.h"
#include "Engine/System/Globals.h"
#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/Skeleton.h"
#include "Tests/fixtures/ImportedMesh.h"
#include "Tests/fixtures/LoadedModel.h"
#include "Tests/fixtures/PhysicsBlobs.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xEntModelMatchTest {

constexpr uint32_t kJoint = uint32_t('J') << 24;
constexpr uint32_t kAnchor = 0x10000;
constexpr float kPi = 3.14159265f;

hkTransform Pose(float degreesAboutZ, const hkVector4& position)
{
    return hkTransform(hkQuaternion(hkVector4(0, 0, 1), degreesAboutZ * kPi / 180), position);
}

hkTransform FromMatrix(const Math::Matrix43& m)
{
    hkTransform t;
    xHavokPhysicsObject::ConvertGraphicsTransformToHKTransform(m, t);
    return t;
}

Math::Matrix43 ToMatrix(const hkTransform& t)
{
    Math::Matrix43 m;
    xHavokPhysicsObject::ConvertHKTransformToGraphicsTransform(t, m);
    return m;
}

::testing::AssertionResult NearTransform(const hkTransform& a, const hkTransform& b, float tolerance = 1e-3f)
{
    for (int i = 0; i < 3; ++i)
    {
        if ((a.getBasis().getColumn(i) - b.getBasis().getColumn(i)).length() > tolerance)
            return ::testing::AssertionFailure() << "axis " << i << " differs";
    }
    if ((a.getOrigin() - b.getOrigin()).length() > tolerance)
    {
        return ::testing::AssertionFailure() << "at (" << a.getOrigin().x() << ", " << a.getOrigin().y() << ", "
                                             << a.getOrigin().z() << ")";
    }
    return ::testing::AssertionSuccess();
}

// The strip's joints: the scene root the tools add, the strip's root at the
// origin and its tip a metre along x, which the strip's animation turns 90
// degrees about z by its second second; one box on the strip's root and one
// on its tip, half a metre past it.
class xEntModelMatch : public Fixtures::PhysicsBlobs
{
protected:
    void SetUp() override
    {
        PhysicsBlobs::SetUp();
        Memory::CreateThreadStack(256 * 1024, 0);
        savedFrame = Globals::updateFrameNumber;
        imported = std::make_unique<Fixtures::ImportedMesh>(
            dir.Write("strip.gltf", Fixtures::FileText(Fixtures::WriteGltf(Fixtures::SkinnedStrip()))));
        loaded = std::make_unique<Fixtures::LoadedModel>(*imported);
        render = &loaded->NewModel(ToMatrix(root));
        skeleton = std::make_unique<xEntPhysicsSkeleton>(loaded->skeleton);
        World::CollisionMeshBlobEntity* blob =
            Load(0x700, System({{0, 0, 0}, {1.5f, 0, 0}}, {1, 1}, {kJoint | kAnchor | 1, kJoint | 2}));
        ASSERT_NE(blob, nullptr) << assets.reports;
        ASSERT_TRUE(object.CreateFromPackedData(&skeleton->Get(), blob, root, 2.0f, 1.0f, 0.0f, 0.0f, 0.05f,
                                                HK_COLLIDABLE_QUALITY_MOVING, hkpMotion::MOTION_KEYFRAMED,
                                                eKeyFrameObjLayer, hkVector4(1, 1, 1), nullptr));
        xEntModelMatchInstall();
    }
    void TearDown() override
    {
        xEntModelMatchRemove();
        Globals::updateFrameNumber = savedFrame;
        loaded.reset();
        imported.reset();
        Memory::DestroyThreadStack();
        PhysicsBlobs::TearDown();
    }

    // The strip's animation at `time` into this frame's joints.
    void Animate(float time)
    {
        Fixtures::RecordBlob& held = imported->Held(imported->OfType("ComboAnimBlob").uid);
        ASSERT_TRUE(loaded->skeleton.Evaluate(*render, held.As<World::ComboAnimBlobAssetV2>(), time));
    }
    // The tip joint's model-space pose from this frame's skinning matrix.
    hkTransform TipPose() const
    {
        return FromMatrix(render->joints->data[2]) * skeleton->Get().jointMatrices[2].inverse();
    }

    const hkTransform root = Pose(30, {2, 1, 0});
    int savedFrame = 0;
    Fixtures::TempDir dir;
    std::unique_ptr<Fixtures::ImportedMesh> imported;
    std::unique_ptr<Fixtures::LoadedModel> loaded;
    Graphics::Model* render = nullptr;
    std::unique_ptr<xEntPhysicsSkeleton> skeleton;
    xHavokPhysicsObject object;
};

TEST_F(xEntModelMatch, TheSkeletonViewHasTheStripsJointsAndBindMatrices)
{
    const PhysicsSkeleton& s = skeleton->Get();
    ASSERT_EQ(s.jointCount, 3);
    const uint8_t parents[] = {0xFF, 0, 1};
    const hkTransform bind[] = {hkTransform::getIdentity(), hkTransform::getIdentity(), Pose(0, {-1, 0, 0})};
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ(s.parents[j], parents[j]) << "joint " << j;
        EXPECT_TRUE(NearTransform(s.jointMatrices[j], bind[j])) << "joint " << j;
    }
}

TEST_F(xEntModelMatch, BodiesArePlacedOnTheModelsPoseOrItsBindPose)
{
    ASSERT_NE(g_xEntModelMatch.physicsToRenderedModel, nullptr);
    const hkTransform tipBodyOnJoint = Pose(0, {0.5f, 0, 0});
    struct Case
    {
        std::string what;
        bool animated; // posed this frame
        hkTransform tip;
    };
    const Case cases[] = {
        {"turned tip", true, Pose(90, {1, 0, 0})},
        {"posed in an earlier frame: the bind pose", false, Pose(0, {1, 0, 0})},
    };
    for (const Case& c : cases)
    {
        Animate(1.0f);
        if (!c.animated)
            ++Globals::updateFrameNumber;
        g_xEntModelMatch.physicsToRenderedModel(object, *render, TELEPORT, MODEL_INV_BIND_SPACE);
        EXPECT_TRUE(NearTransform(object.GetRigidBody(0)->getTransform(), root)) << c.what;
        EXPECT_TRUE(NearTransform(object.GetRigidBody(1)->getTransform(), root * c.tip * tipBodyOnJoint)) << c.what;
        ++Globals::updateFrameNumber;
    }
}

TEST_F(xEntModelMatch, TheModelIsPosedFromItsBodiesBlendedWithItsAnimation)
{
    ASSERT_NE(g_xEntModelMatch.renderedModelToPhysics, nullptr);
    const hkTransform tipBodyOnJoint = Pose(0, {0.5f, 0, 0});
    struct Case
    {
        std::string what;
        bool animated; // the rest pose animated this frame before matching
        float blend;
        float degrees; // the tip's turn after matching
    };
    const Case cases[] = {
        {"the bodies alone", true, 1.0f, -90},
        {"halfway from the animation", true, 0.5f, -45},
        {"animation not current: the bodies alone", false, 0.5f, -90},
    };
    for (const Case& c : cases)
    {
        ++Globals::updateFrameNumber;
        if (c.animated)
            Animate(0.0f);
        object.GetRigidBody(0)->setTransform(root);
        object.GetRigidBody(1)->setTransform(root * Pose(-90, {1, 0, 0}) * tipBodyOnJoint);
        g_xEntModelMatch.renderedModelToPhysics(object, *render, c.blend, MODEL_INV_BIND_SPACE, true);
        EXPECT_EQ(render->joints->updateFrame, uint32_t(Globals::updateFrameNumber)) << c.what;
        EXPECT_TRUE(NearTransform(FromMatrix(render->joints->data[1]), hkTransform::getIdentity())) << c.what;
        EXPECT_TRUE(NearTransform(TipPose(), Pose(c.degrees, {1, 0, 0}))) << c.what;
    }

    // Both ways round: bodies placed on the posed model land where they were.
    const hkTransform tipBody = object.GetRigidBody(1)->getTransform();
    object.GetRigidBody(1)->setTransform(root);
    g_xEntModelMatch.physicsToRenderedModel(object, *render, TELEPORT, MODEL_INV_BIND_SPACE);
    EXPECT_TRUE(NearTransform(object.GetRigidBody(1)->getTransform(), tipBody));
}

} // namespace xEntModelMatchTest
