// The base of the object classes: an object's model goes with it, and the
// collision events set an entity's collision-event value in the low half of
// its culling byte while the high half stays.
#include "Core/x/xEntLayer.h"
#include "Core/x/xEvent.h"
#include "Game/Frame/zEntEvent.h"
#include "Tests/fixtures/TestEntity.h"

#include <gtest/gtest.h>

#include <vector>

namespace xEntityBaseTest {

using Fixtures::TestEntity;

// Filled by RecordDestroy in call order. It is shared by the whole file, so a test must clear it
// before counting on its contents.
std::vector<World::xOGModel*> s_destroyed;

void RecordDestroy(World::xOGModel* model)
{
    s_destroyed.push_back(model);
}

TEST(xOGEntity, TheModelGoesWithTheObjectOnceAndTheHandleIsEmptied)
{
    s_destroyed.clear();
    // The destroy hook is static and so outlives this test. The old one is kept here and put back
    // on the last line.
    const auto real = World::xOGModelHandle::deferDestroy;
    World::xOGModelHandle::deferDestroy = RecordDestroy;
    // A made-up address is enough, because RecordDestroy only stores the pointer and the checks
    // only compare it.
    auto* model = reinterpret_cast<World::xOGModel*>(uintptr_t{0x5000});

    TestEntity* entity = xBaseNew<TestEntity>();
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->ogModel.IsSet()) << "a new object has no model";
    entity->ogModel.data = model;
    entity->ogModel.Destroy();
    EXPECT_FALSE(entity->ogModel.IsSet());
    entity->ogModel.Destroy();
    EXPECT_EQ(s_destroyed, std::vector<World::xOGModel*>{model}) << "an empty handle destroys nothing";

    // Deactivation destroys the model the object holds, and frees the object.
    entity->ogModel.data = model;
    // The entity must not be touched after this call, so the check below reads only s_destroyed:
    // one entry from the first Destroy, one from here.
    entity->Deactivate();
    EXPECT_EQ(s_destroyed, (std::vector<World::xOGModel*>{model, model}));
    World::xOGModelHandle::deferDestroy = real;
}

class CollisionEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_entity = &entity;
        // The lambda captures nothing and finds the fixture's entity through the static s_entity.
        // Any other object gets a null culling byte.
        g_xEntLayer.cullByte = [](xBase* object) -> uint8_t* { return object == s_entity ? &s_entity->cullByte : nullptr; };
        entity.baseFlags = XBASE_ENABLED | XBASE_ENTITY;
        entity.eventFunc = [](xBase*, xBase*, uint32_t, Sext::EventAny*) { return 0; };
    }

    void TearDown() override
    {
        // The hook goes before s_entity is cleared. With s_entity null, the lambda would match a
        // null object and take a member's address through a null pointer.
        g_xEntLayer = {};
        s_entity = nullptr;
    }

    static inline TestEntity* s_entity = nullptr;
    TestEntity entity;
};

TEST_F(CollisionEvents, SetTheEntitysValueAndKeepTheOtherHalfOfTheByte)
{
    // Off and Disappear put 2 in the low half, On and Appear put 1. So 0xA5 becomes 0xA2 on
    // Collision Off: the high A stays and the 5 is replaced.
    const struct
    {
        const char* what;
        uint32_t event;
        uint16_t baseFlags;
        uint8_t before;
        uint8_t after;
    } cases[] = {
        {"Collision Off", eEventCollisionOff, XBASE_ENABLED | XBASE_ENTITY, 0xA5, 0xA2},
        {"Collision On", eEventCollisionOn, XBASE_ENABLED | XBASE_ENTITY, 0xA5, 0xA1},
        {"Appear", eEventAppear, XBASE_ENABLED | XBASE_ENTITY, 0x32, 0x31},
        {"Disappear", eEventDisappear, XBASE_ENABLED | XBASE_ENTITY, 0xF0, 0xF2},
        {"another event", eEventStop, XBASE_ENABLED | XBASE_ENTITY, 0xA5, 0xA5},
        {"an object without the entity bit", eEventCollisionOff, XBASE_ENABLED, 0xA5, 0xA5},
        {"a disabled entity (its callback does not run)", eEventCollisionOff, XBASE_ENTITY, 0xA5, 0xA5},
    };
    for (const auto& c : cases)
    {
        // Both fields are set again for each row, so no row depends on what the one before it
        // left.
        entity.baseFlags = c.baseFlags;
        entity.cullByte = c.before;
        zEntEvent(nullptr, 0, &entity, c.event, nullptr, FE_NO);
        EXPECT_EQ(entity.cullByte, c.after) << c.what;
    }
}

TEST_F(CollisionEvents, AForcedEventSetsTheValueOfADisabledEntity)
{
    // These flags leave the byte alone under FE_NO in the table above, so the change from 0x70 to
    // 0x72 comes from FE_YES.
    entity.baseFlags = XBASE_ENTITY;
    entity.cullByte = 0x70;
    zEntEvent(nullptr, 0, &entity, eEventCollisionOff, nullptr, FE_YES);
    EXPECT_EQ(entity.cullByte, 0x72);
}

} // namespace xEntityBaseTest
