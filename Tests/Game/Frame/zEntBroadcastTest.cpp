// The scene's broadcasts: to every scene object but groups, type by type in
// increasing number and in list order, or to the objects of exactly one type
// (groups too); nothing without a current scene.
#include "Core/x/xGameServices.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/TestEntity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zEntBroadcastTest {

// Two kinds of scene object (a move point, a breakaway platform), groups, and an
// older-engine kind outside the scene objects (a collidable).
constexpr uint32_t kPoint = 81, kBreakaway = 110, kGroup = 80, kMarker = 49, kEvent = 0x77;

std::vector<std::string> s_received;

class Receiver : public Fixtures::TestEntity
{
public:
    Receiver(const char* name, uint32_t type) : name(name)
    {
        typeID = type;
        baseFlags = XBASE_ENABLED;
        eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
            const auto* self = static_cast<Receiver*>(to);
            s_received.push_back(std::string(self->name) + (from ? " from" : "") + (params ? " with" : "") + " " +
                                 std::to_string(event));
            return 0;
        };
    }
    const char* name;
};

class Broadcasts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Util::RTTID_TableInit();
        s_received.clear();
        globals.sceneCur = &scene;
        for (Receiver* r : {&breakaway, &pointA, &group, &marker, &pointB})
            scene.baseInfo[r->typeID].PushBack(r);
    }
    void TearDown() override
    {
        for (Receiver* r : {&breakaway, &pointA, &group, &marker, &pointB})
            scene.baseInfo[r->typeID].Remove(r);
        globals.sceneCur = nullptr;
    }

    zScene scene;
    Receiver breakaway{"breakaway", kBreakaway}, pointA{"point a", kPoint}, group{"group", kGroup},
        marker{"collidable", kMarker}, pointB{"point b", kPoint};
};

TEST_F(Broadcasts, EventAllReachesEverySceneObjectButGroupsInTypeThenListOrder)
{
    ASSERT_TRUE(Util::IsType(kPoint, 54) && Util::IsType(kBreakaway, 54) && Util::IsType(kGroup, 54));
    ASSERT_FALSE(Util::IsType(kMarker, 54));
    Sext::EventAny params;
    zEntEventAll(&breakaway, 0, kEvent, &params);
    EXPECT_EQ(s_received, (std::vector<std::string>{"point a from with 119", "point b from with 119",
                                                    "breakaway from with 119"}));
}

TEST_F(Broadcasts, EventAllOfTypeReachesExactlyThatTypeGroupsIncluded)
{
    zEntEventAllOfType(kEvent, kGroup);
    zEntEventAllOfType(kEvent, kPoint);
    zEntEventAllOfType(kEvent, kMarker);
    EXPECT_EQ(s_received, (std::vector<std::string>{"group 119", "point a 119", "point b 119", "collidable 119"}));

    globals.sceneCur = nullptr;
    s_received.clear();
    zEntEventAllOfType(kEvent, kPoint);
    zEntEventAll(nullptr, 0, kEvent, nullptr);
    EXPECT_TRUE(s_received.empty()) << "no scene, no broadcast";
}

} // namespace zEntBroadcastTest
