// The placed hit button's body in the physics world: made at the scene's set-up
// where the record places the model, key-framed on the key-framed objects'
// layer with the button in its user data, made once, and let go safely by a
// button that outlives its world; a placement of a tiki or a hit button that
// is no number is refused. The models and their box collision meshes are
// written by the tools.
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/WorldObjects/zHitButton.h"
#include "Game/WorldObjects/zTiki.h"
#include "Tests/fixtures/EntityTestWorld.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zPlacedObjectTest {
namespace {

constexpr uint64_t kMesh = 0xA877000000000100ull;
constexpr uint64_t kModel = 0xA877000000000200ull;
constexpr uint64_t kTiki = 0xA877000000000301ull;
constexpr uint64_t kHoveringTiki = 0xA877000000000302ull;
constexpr uint64_t kButton = 0xA877000000000303ull;

class PlacedBodies : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        BoxMesh(kMesh, 0);
        QuadModel(kModel, kMesh);
        // Live before the objects, as a level's models are made before them.
        EXPECT_NE(assets.Activate(kModel), nullptr) << assets.reports;
    }
    zHitButton* Button()
    {
        assets.Record(kButton, "HitButton",
                      {{"base", {{"id", kButton}, {"baseFlags", 1}}}, {"pos", {{"x", -1}, {"y", 0}, {"z", 4}}},
                       {"modelInstance", {{"modelPrototypeID", kModel}}}, {"ButtonType", 2}});
        return assets.Activate<zHitButton>(kButton);
    }
};

TEST_F(PlacedBodies, TheSetUpPutsAKeyframedBodyOnTheObjectsLayerWhereTheModelStands)
{
    zHitButton* button = Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->placed.body, nullptr) << "no body before the set-up";
    button->Setup();
    const hkpRigidBody* body = button->placed.body;
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(xHavok_InSimWorld(body));
    EXPECT_EQ(body->getCollisionFilterInfo(), uint32_t(eKeyFrameObjLayer));
    EXPECT_EQ(body->getMotionType(), hkpMotion::MOTION_KEYFRAMED);
    EXPECT_EQ(reinterpret_cast<xBase*>(body->getUserData()), static_cast<xBase*>(button));
    EXPECT_TRUE(Fixtures::Near(body->getPosition(), hkVector4(-1, 0, 4))) << "where the model stands";
    const World::xOGModel* model = button->ogModel.data;
    ASSERT_NE(model, nullptr);
    EXPECT_NEAR(model->Mat.pos.x, -1.0f, 1e-5f);
    EXPECT_NEAR(model->Mat.pos.z, 4.0f, 1e-5f);
    button->Setup();
    EXPECT_EQ(button->placed.body, body) << "one body, made once";
}

TEST_F(PlacedBodies, AnObjectThatOutlivesItsWorldLetsItsBodyGoSafely)
{
    zHitButton* button = Button();
    ASSERT_NE(button, nullptr);
    button->Setup();
    ASSERT_NE(button->placed.body, nullptr);
    // A scene's exit makes the world anew with nothing in it; the object goes later.
    xHavok_DeleteAndCreate();
    EXPECT_FALSE(xHavok_InSimWorld(button->placed.body));
    assets.ReleaseAll();
}

// A record placing the object at no number would put its model's matrix and its
// body there: the placement is refused in one line naming the field, and the
// object stands at the level's default start, the origin, unturned.
TEST_F(PlacedBodies, APlacementThatIsNoNumberIsRefusedAndTheObjectStandsAtTheOrigin)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* type;
        uint64_t uid;
        const char* group;
        const char* field;
        float value;
        const char* line;
    } cases[] = {
        {"Tiki", kTiki, "Pos", "y", nan,
         "Tiki 0xA877000000000301: its Pos.y is nan, not a finite number; it is placed at the level's default "
         "start, the origin, unturned and at unit scale\n"},
        {"Tiki", kHoveringTiki, "Orientation", "pitch", -inf,
         "Tiki 0xA877000000000302: its Orientation.pitch is -inf, not a finite number; it is placed at the level's "
         "default start, the origin, unturned and at unit scale\n"},
        {"HitButton", kButton, "rot", "yaw", inf,
         "HitButton 0xA877000000000303: its rot.yaw is inf, not a finite number; it is placed at the level's "
         "default start, the origin, unturned and at unit scale\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        const bool tiki = std::string(c.type) == "Tiki";
        nlohmann::json record = {{"base", {{"id", c.uid}, {"baseFlags", 1}}},
                                 {tiki ? "Pos" : "pos", {{"x", 2}, {"y", 1}, {"z", 3}}},
                                 {tiki ? "Orientation" : "rot", {{"yaw", 1.5707964}}},
                                 {"modelInstance", {{"modelPrototypeID", kModel}}}};
        record[c.group][c.field] = c.value;
        assets.Record(c.uid, c.type, record);
        assets.reports.clear();
        World::xOGEntity* object = assets.Activate<World::xOGEntity>(c.uid);
        ASSERT_NE(object, nullptr) << assets.reports;
        EXPECT_EQ(assets.reports, c.line);
        const World::xOGModel* model = object->ogModel.data;
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Mat.pos.x, 0.0f);
        EXPECT_EQ(model->Mat.pos.y, 0.0f);
        EXPECT_EQ(model->Mat.pos.z, 0.0f);
        EXPECT_EQ(model->Mat.at.z, 1.0f) << "unturned";
    }
}

} // namespace
} // namespace zPlacedObjectTest
