// Collidables: a bare entity lending its owner a collision body; set-up, the
// collision it leaves and takes back as its check mask changes, whether it may
// be driven, events forwarded to the owner, and the owner's model left alone.
#include "Core/x/xEntLayer.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Entities/zCollidable.h"
#include "Game/Frame/zEntEvent.h"
#include "Tests/fixtures/EntityTestWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TestEntity.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zCollidableTest {

constexpr uint64_t kBoxModel = 0x5000, kBoxMesh = 0x401;

// The owner's callback is a lambda without captures and cannot reach the fixture, so it records
// here. The vector outlives each test, which is why SetUp clears it.
std::vector<uint32_t> s_ownerEvents;

class Collidables : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        s_ownerEvents.clear();
        BoxMesh(kBoxMesh, 0);
        QuadModel(kBoxModel, kBoxMesh);
        owner.baseFlags = XBASE_ENABLED;
        owner.eventFunc = [](xBase*, xBase*, uint32_t event, Sext::EventAny*) {
            s_ownerEvents.push_back(event);
            return 0;
        };
        collidable = xBaseNew<zCollidable>(nullptr);
        collidable->owner = &owner;
        collidable->eventFunc = zCollidableEventCB;
    }
    void TearDown() override
    {
        // Read before Deactivate, because nothing here touches the collidable after that call. The
        // pointer is null in tests that never call LendBoxModel, and ownerModel then keeps the
        // value it was made with.
        World::xOGModel* model = collidable->Model();
        collidable->Deactivate();
        if (model)
            ownerModel.data = model; // the owner's handle destroys it
        ownerModel.Destroy();
        EntityTestWorld::TearDown();
    }

    // The owner's model of the box, lent to the collidable, and its bodies.
    void LendBoxModel()
    {
        instance = std::make_unique<Fixtures::RecordBlob>("ModelInstance", nlohmann::json{{"modelPrototypeID", kBoxModel}});
        ASSERT_TRUE(instance->Fix("ModelInstance"));
        // The model must be in place before the two collision calls below, since the bodies are
        // made for the box it shows.
        collidable->ogModel.data = World::xOGModel::Create(instance->As<World::ModelInstanceAsset>(),
                                                           World::ModelInstanceArticle::eDontCastShadow);
        ASSERT_NE(collidable->Model(), nullptr) << assets.reports;
        collidable->SetupCollision(xBox{});
        ASSERT_TRUE(xEntAddToHavokSimWorld(collidable)) << assets.reports;
    }

    // Reads body 0, so LendBoxModel must have run first. The tests compare the whole filter value
    // with a layer number, not just some of its bits.
    uint32_t Filter() const { return collidable->physicsObject.GetRigidBody(0)->getCollisionFilterInfo(); }

    Fixtures::TestEntity owner;
    zCollidable* collidable = nullptr;
    std::unique_ptr<Fixtures::RecordBlob> instance;
    World::xOGModelHandle ownerModel;
};

TEST_F(Collidables, StartAsTypeFortyNineWithAFrameAndCollisionOn)
{
    EXPECT_EQ(collidable->baseType, zCollidable::kType);
    EXPECT_EQ(xBaseCast<zCollidable>(collidable), collidable) << "made without a handle, still its own type";
    EXPECT_EQ(collidable->baseFlags, 0);
    ASSERT_NE(collidable->frame, nullptr);
    EXPECT_EQ(collidable->frame->mode, 0u);
    EXPECT_EQ(collidable->CollisionOn(), 1);

    // The flags checked above are still 0; this call is what raises the enabled and entity bits
    // and fills both masks. An empty box and no model are enough for that.
    collidable->SetupCollision(xBox{});
    EXPECT_EQ(collidable->chkby, 0x18);
    EXPECT_EQ(collidable->penby, 0x18);
    EXPECT_EQ(collidable->flags, 0x01);
    EXPECT_EQ(collidable->baseFlags, XBASE_ENABLED | XBASE_ENTITY);
    EXPECT_EQ(collidable->collType, XENT_COLLTYPE_DYN);
}

TEST_F(Collidables, LeaveCollisionWhileNothingChecksAndTakeItBack)
{
    LendBoxModel();
    xMat4x3 m{};
    m.left = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 1};
    m.pos = {4, 5, 6};
    // One call has to place both the frame's matrix and the model's, so each is checked against
    // the same position.
    collidable->ResetMat(m);
    EXPECT_EQ(collidable->frame->oldmat.pos, m.pos);
    EXPECT_EQ(collidable->Model()->Mat.pos, m.pos);

    // Changing the mask is only a field write. The filter is read after the UpdateCollision that
    // follows, which has to notice the new mask as well as move the model.
    collidable->chkby = 0;
    collidable->UpdateCollision(xVec3{1, 2, 3});
    EXPECT_EQ(Filter(), uint32_t(eNoCollisionLayer));
    EXPECT_EQ(collidable->Model()->Mat.pos, (xVec3{1, 2, 3}));
    collidable->chkby = 0x18;
    m.pos = {7, 8, 9};
    collidable->UpdateCollision(m);
    EXPECT_EQ(Filter(), uint32_t(eDynamicSimpleObjLayer));
    // The position goes from (4, 5, 6) to (1, 2, 3) to (7, 8, 9). The frame must hold the middle
    // one, so the vector overload's move counts as the previous matrix.
    EXPECT_EQ(collidable->frame->oldmat.pos, (xVec3{1, 2, 3})) << "the matrix before the move";
    EXPECT_EQ(collidable->Model()->Mat.pos, m.pos);
}

TEST_F(Collidables, AreDrivableOnlyForABreakawayPlatformAndForwardEveryEventToTheOwner)
{
    const struct
    {
        uint32_t ownerType;
        bool drivable;
    } cases[] = {{110, true}, {86, false}};
    for (const auto& c : cases)
    {
        // Only the owner's type changes between the cases, so the answer must be worked out from
        // the owner at each call and not kept from an earlier one.
        owner.baseType = c.ownerType;
        EXPECT_EQ(collidable->IsDrivable(), c.drivable) << c.ownerType;
    }
    // SetupCollision is not called in this test, so the flags it would leave are set by hand
    // before events are sent.
    collidable->baseFlags = XBASE_ENABLED | XBASE_ENTITY;
    zEntEvent(nullptr, collidable, 0x1234, nullptr);
    zEntEvent(nullptr, collidable, 0x5678, nullptr);
    EXPECT_EQ(s_ownerEvents, (std::vector<uint32_t>{0x1234, 0x5678}));

    // With no owner both paths must cope with null: the drivable answer is false, and the event
    // count stays at the two already recorded.
    collidable->owner = nullptr;
    EXPECT_FALSE(collidable->IsDrivable());
    zEntEvent(nullptr, collidable, 0x9ABC, nullptr);
    EXPECT_EQ(s_ownerEvents.size(), 2u) << "without an owner nothing is forwarded";
}

} // namespace zCollidableTest
