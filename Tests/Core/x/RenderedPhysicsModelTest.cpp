// Loose props: the default body description, the fallback model for a missing
// model asset, a body set up, added and destroyed with its model, and the
// conversions between the older engine's matrices and the kit's transforms.
#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/World/World.h"
#include "Tests/fixtures/MissingModelName.h"
#include "Tests/fixtures/PhysicsWorld.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tests/fixtures/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace RenderedPhysicsModelTest {

using Fixtures::Near;

// Takes RenderedPhysicsModel props through set-up and Destroy and checks both halves, the rigid
// body in the simulation world and the model that shows it. The Props fixture adds a quad model, a
// primary scene and a memory level to the physics world; the fallback model can be found only
// after a test emplaces its name record. The matrix conversions are plain functions and are tested
// without a fixture.
constexpr uint64_t kModel = 0x1000, kMaterial = 0x2000;

// A quad model and, when asked, the name record of the fallback model placing it.
class Props : public Fixtures::PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // The name pack's table of contents comes from a memory level of the test's.
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        // Pushed after the memory manager is ready, which an earlier test in the same process may
        // already have seen to.
        level = xMemPushBase();
        assets.TexturedQuad(kModel, kMaterial, GXColor{255, 255, 255, 255});
        xMath3Init();
        World::WorldPrivate::primaryScene = &scene.scene;
    }
    void TearDown() override
    {
        // The name record goes before the level its table of contents came from. Left to the
        // member's destructor it would go too late, since that runs after TearDown.
        fallback.reset();
        xMemPopBase(level);
        World::WorldPrivate::primaryScene = nullptr;
        PhysicsWorld::TearDown();
    }
    Fixtures::RenderAssetWorld assets;
    Fixtures::TestScene scene;
    std::optional<Fixtures::MissingModelName> fallback;
    int level = 0;
};

TEST_F(Props, TheDefaultDescriptionIsALooseUnitSphereWithoutAModel)
{
    hkpRigidBodyCinfo info;
    const Math::Vector position(1, 2, 3), euler(0.5f, 0, 0);
    RenderedPhysicsModel::SetupDefaultHavokInfo(info, nullptr, &position, &euler);
    ASSERT_NE(info.m_shape, nullptr);
    // The type is asserted first because the cast to a sphere below is valid for no other shape.
    ASSERT_EQ(info.m_shape->getType(), HK_SHAPE_SPHERE);
    EXPECT_FLOAT_EQ(static_cast<const hkpSphereShape*>(info.m_shape)->getRadius(), 1.0f);
    const struct
    {
        const char* what;
        float value, expected;
    } scalars[] = {{"mass", info.m_mass, 1},           {"friction", info.m_friction, 1},
                   {"restitution", info.m_restitution, 0}, {"linear damping", info.m_linearDamping, 0.1f},
                   {"angular damping", info.m_angularDamping, 0.05f}, {"penetration", info.m_allowedPenetrationDepth, -1}};
    for (const auto& s : scalars)
        EXPECT_FLOAT_EQ(s.value, s.expected) << s.what;
    EXPECT_EQ(info.m_motionType, hkpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(info.m_collisionFilterInfo, unsigned(ePlayerLayer));
    EXPECT_EQ(info.m_numUserDatasInContactPointProperties, 3);
    EXPECT_TRUE(Near(info.m_position, hkVector4(1, 2, 3)));
    // A heading of 0.5 rad turns about y.
    EXPECT_NEAR(info.m_rotation.getAngle(), 0.5f, 1e-5f);
    // The same turn can be written about y or about -y, so the sign of the axis is left open.
    EXPECT_NEAR(std::fabs(info.m_rotation.getAxis().y()), 1.0f, 1e-5f);
}

TEST_F(Props, AMissingModelAssetShowsTheFallbackModel)
{
    RenderedPhysicsModel prop;
    // The same prop is asked twice, first with no fallback named. The second call succeeding shows
    // that the first left nothing in the way.
    prop.SetupRenderedModel(nullptr, QV_RPM_OWNER_LEVER, nullptr, World::ModelInstanceArticle::eDontCastShadow);
    EXPECT_EQ(prop.renderModel, nullptr) << "no fallback named: no model" << assets.reports;

    fallback.emplace(assets, kModel);
    prop.SetupRenderedModel(nullptr, QV_RPM_OWNER_LEVER, nullptr, World::ModelInstanceArticle::eDontCastShadow);
    ASSERT_NE(prop.renderModel, nullptr) << assets.reports;
    // Ownership decides what Destroy does with the model further down.
    EXPECT_TRUE(prop.isOwnedModel);
    EXPECT_EQ(prop.renderModel->updater, &World::g_modelUpdateNone) << "the body moves it, not its updater";
    EXPECT_EQ(static_cast<World::Entity*>(prop.renderModel->GetPrototype()), assets.Handle(kModel)->entity) << "the fallback's model";

    // A body set up and added: in the world with its owner kind; the model shows.
    hkpRigidBodyCinfo info;
    const Math::Vector at(0, 5, 0);
    RenderedPhysicsModel::SetupDefaultHavokInfo(info, nullptr, &at, nullptr);
    int userData = 0;
    prop.Setup(nullptr, info, QV_RPM_OWNER_LEVER, &userData, true, World::ModelInstanceArticle::eDontCastShadow);
    ASSERT_NE(prop.physicsRigidBody, nullptr);
    EXPECT_TRUE(xHavok_InSimWorld(prop.physicsRigidBody));
    EXPECT_EQ(prop.physicsRigidBody->getProperty(kHavokPropertyOwner).m_data, uint64_t(QV_RPM_OWNER_LEVER));
    EXPECT_EQ(prop.physicsRigidBody->getUserData(), reinterpret_cast<uintptr_t>(&userData));
    EXPECT_TRUE(Near(prop.initialTransform.getOrigin(), hkVector4(0, 5, 0)));
    EXPECT_GT(prop.renderModel->GetRenderModel()->visibleCount, 0);
    xMat4x3 m;
    prop.GetPhysicsMatrix(&m);
    // No world step runs in this test, so the height can be compared exactly.
    EXPECT_EQ(m.pos.y, 5.0f);

    // Destroy clears the prop's pointer, so the model's address is kept for the comparison and for
    // its release.
    World::xOGModel* model = prop.renderModel;
    // Static because the replacement hook captures nothing, and cleared by hand because it keeps
    // its value if the test is run again.
    static World::xOGModel* deferred;
    deferred = nullptr;
    const auto destroy = World::xOGModelHandle::deferDestroy;
    // The replacement only notes the model and does not free it. The real hook is put back right
    // after Destroy, and the test then releases the model itself in its last line.
    World::xOGModelHandle::deferDestroy = [](World::xOGModel* m) { deferred = m; };
    prop.Destroy();
    World::xOGModelHandle::deferDestroy = destroy;
    EXPECT_EQ(deferred, model) << "the owned model goes the deferred way";
    EXPECT_EQ(prop.physicsRigidBody, nullptr);
    EXPECT_EQ(prop.renderModel, nullptr);
    EXPECT_EQ(xHavok_GetWorld()->getNumEntities(), 0) << "the body left the world";
    model->DeferDestroy();
}

TEST(RenderedPhysicsModelConversions, MatricesAndTransformsAgree)
{
    const hkTransform t(hkQuaternion(hkVector4(1, 2, 3).normalized(), 0.7f), hkVector4(4, 5, 6));
    xMat4x3 m;
    RenderedPhysicsModel::ConvertHavokTransformToxMat(t, m);
    EXPECT_NEAR(m.pos.z, 6.0f, 1e-6f);
    // A column of the kit's rotation becomes a row of the engine's matrix.
    const hkVector4 x = t.getBasis().getColumn(0);
    EXPECT_NEAR(m.left.x, x.x(), 1e-6f) << "the left row is the x axis";
    EXPECT_NEAR(m.left.y, x.y(), 1e-6f);
    for (bool orthonormalise : {false, true})
    {
        hkTransform back;
        RenderedPhysicsModel::ConvertxMatTransformToHavok(m, back, orthonormalise);
        EXPECT_TRUE(Near(back.getOrigin(), t.getOrigin()));
        // A quaternion and its negative are the same rotation, so a dot product of -1 is as good
        // as 1.
        EXPECT_NEAR(std::fabs(back.getRotation().dot(t.getRotation())), 1.0f, 1e-5f) << orthonormalise;
    }
    // A sheared matrix is rebuilt from its at axis when asked.
    m.up.assign(m.up.x + 0.3f * m.left.x, m.up.y + 0.3f * m.left.y, m.up.z + 0.3f * m.left.z);
    hkTransform rebuilt;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(m, rebuilt, true);
    EXPECT_TRUE(Near(rebuilt.getBasis().getColumn(2), t.getBasis().getColumn(2), 1e-4f)) << "at kept";
    EXPECT_NEAR(rebuilt.getBasis().determinant(), 1.0f, 1e-4f);
}

} // namespace RenderedPhysicsModelTest
