// Catapults: the choice of parabola as a table, and a throw of a solid box made
// from records the tools write (its path along +Z, the launch done at the end,
// an object without a body ignored, a second launch ending the first throw).
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/WorldObjects/zCatapult.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/Game/WorldObjects/BoxWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zCatapultTest {

constexpr uint64_t kCatapult = 0xC254000000001000ull;
constexpr uint64_t kBox = 0xC254000000002000ull;
constexpr uint32_t kLaunch = Util::EventId("Catapult Launch");
constexpr uint32_t kLaunchDone = Util::EventId("Catapult Launch Done");

// The list is static, so it outlives a single test. SetUp empties it, and tests that count events
// clear it again just before the part they measure.
std::vector<uint32_t>& Heard()
{
    static std::vector<uint32_t> heard;
    return heard;
}
// The catapult's own handler, kept when SetUp swaps in the recorder. It has to be read before the
// swap, or HearThenHandle would end up calling itself.
xBaseEventCB s_handle = nullptr;
// Notes the event before passing it on, so an event that the handler sends in turn to the catapult
// comes later in the list. The handler's result is returned unchanged.
int HearThenHandle(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    Heard().push_back(event);
    return s_handle(from, to, event, params);
}

TEST(CatapultParabola, TheRootNearerHalfGravityIsChosen)
{
    // The height is qA * s * s + qB * s, with s running from 0 to 1 over the throw whatever
    // throwTime is. At s = 1 the height is qA + qB: -9.899 + 10.899 = 1, the end height of the
    // second row.
    const struct
    {
        float arc, end, throwTime, qA, qB, peakAt;
    } rows[] = {
        // Arc 2 to the start height: b = 8 (a = -8) is nearer -4.9 than b = 0.
        {2, 0, 1, -8, 8, 0.5f},
        // Arc 3 ending 1 up over 2 s: the arc peaks at 3 at s = 0.5505.
        {3, 1, 2, -9.899f, 10.899f, 0.5505f},
        // A target above the arc: P = A, s = 0, the throw ends at its top.
        {2, 5, 1, -2, 4, 1.0f},
        // Flat: both roots are b = 0.
        {0, 0, 1, 0, 0, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("arc " + std::to_string(row.arc) + " end " + std::to_string(row.end));
        float qA = 0, qB = 0;
        zCatapultChooseParabola(row.arc, row.end, row.throwTime, qA, qB);
        EXPECT_NEAR(qA, row.qA, 1e-3f);
        EXPECT_NEAR(qB, row.qB, 1e-3f);
        // The flat row has qA = 0 and so no vertex. Dividing would give no number, and its peakAt
        // is not used.
        if (qA != 0.0f)
        {
            // The vertex of the parabola. For the first row it is 8 / 16 = 0.5, where the height
            // is -8 * 0.25 + 8 * 0.5 = 2, the arc asked for.
            const float peak = -qB / (2 * qA);
            EXPECT_NEAR(peak, row.peakAt, 1e-3f);
            EXPECT_NEAR(qA * peak * peak + qB * peak, row.arc, 1e-3f) << "it peaks at the arc height";
        }
    }
}

class Catapults : public WorldObjectsFixture::BoxWorld
{
protected:
    void SetUp() override
    {
        BoxWorld::SetUp();
        zWorldObjectsInstall();
        ASSERT_NE(assets.Activate(WorldObjectsFixture::kBoxModel), nullptr) << assets.reports;
        // The same throw as the first row of the parabola table, 5 ahead in one second. The
        // positions expected in the tests below follow from these numbers.
        assets.Record(kCatapult, "Catapult",
                      {{"base", {{"id", kCatapult}, {"baseFlags", 1}}},
                       {"TargetDistance", 5},
                       {"TargetHeight", 0},
                       {"ArcHeight", 2},
                       {"ThrowTime", 1}});
        catapult = xBaseCast<zCatapult>(xBaseFromEntity(assets.Activate<World::Entity>(kCatapult)));
        ASSERT_NE(catapult, nullptr) << assets.reports;
        catapult->Setup();
        s_handle = catapult->eventFunc;
        catapult->eventFunc = HearThenHandle;
        Heard().clear();
    }
    void TearDown() override
    {
        zWorldObjectsRemove();
        BoxWorld::TearDown();
    }
    void Launch(uint64_t object)
    {
        // The event's parameters are laid out by hand: the id of the object to throw is big-endian
        // at byte 16, and the rest stays zero.
        unsigned char params[24] = {};
        Endian::StoreBig(params + 16, object);
        zEntEvent(nullptr, 0, catapult, kLaunch, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_NO);
    }
    zCatapult* catapult = nullptr;
};

TEST_F(Catapults, TheThrownBodyFollowsTheArcAlongZAndTheLaunchEndsAtTheThrowTime)
{
    zEntSimpleObj* box = SimpleBox(kBox, {{"Pos", {{"x", 0}, {"y", 10}, {"z", 0}}}, {"physicsData", {{"mass", 1}}}});
    ASSERT_NE(box, nullptr);
    hkpRigidBody* body = xEntFirstBody(box);
    ASSERT_NE(body, nullptr);
    const hkVector4 start = body->getPosition();
    Launch(kBox);
    ASSERT_EQ(catapult->body, body);
    const float dt = 1.0f / 60;
    for (int frame = 1; frame <= 30; ++frame)
    {
        // The catapult is updated before each physics step, so what it does to the body takes
        // effect in that same frame.
        catapult->Update(dt);
        xHavok_UpdateSimWorld(dt);
    }
    EXPECT_NEAR(body->getPosition().y() - start.y(), 2.0f, 0.1f) << "2 above its start at s = 0.5";
    EXPECT_NEAR(body->getPosition().z() - start.z(), 2.5f, 0.1f) << "2.5 ahead along +Z";
    // Whether the launch itself passes through the recorder is left open. Anything else heard by
    // half time, above all the launch done, fails.
    EXPECT_TRUE(Heard().empty() || Heard() == std::vector<uint32_t>{kLaunch});
    // The throw takes 60 frames, and two more are allowed for rounding in the summed steps. The
    // loop stops as soon as the body is let go, so the position checked below is the one at
    // release. A frame covers 5 / 60 = 0.083, so the tolerance of 0.2 spans about two.
    for (int frame = 31; frame <= 62 && catapult->body; ++frame)
    {
        catapult->Update(dt);
        xHavok_UpdateSimWorld(dt);
    }
    EXPECT_EQ(catapult->body, nullptr);
    EXPECT_NEAR(body->getPosition().z() - start.z(), 5.0f, 0.2f);
    EXPECT_EQ(std::count(Heard().begin(), Heard().end(), kLaunchDone), 1);
}

TEST_F(Catapults, AnObjectWithoutABodyIsIgnoredAndASecondLaunchEndsTheFirstThrow)
{
    Launch(0x1234); // names nothing
    EXPECT_EQ(catapult->body, nullptr);
    zEntSimpleObj* first = SimpleBox(kBox, {{"Pos", {{"x", 0}, {"y", 10}, {"z", 0}}}});
    zEntSimpleObj* second = SimpleBox(kBox + 1, {{"Pos", {{"x", 5}, {"y", 10}, {"z", 0}}}});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Launch(kBox);
    catapult->Update(1.0f / 60);
    // Emptied after the first throw is under way, so the one launch done counted below can only
    // come from the second launch.
    Heard().clear();
    Launch(kBox + 1);
    EXPECT_EQ(catapult->body, xEntFirstBody(second));
    EXPECT_EQ(std::count(Heard().begin(), Heard().end(), kLaunchDone), 1) << "the first throw ended";
}

std::vector<uint32_t>& HeardByThrown()
{
    static std::vector<uint32_t> heard;
    return heard;
}
// Does not pass the event on, so a Kill is written down without the thrown box acting on it.
int ThrownHears(xBase*, xBase*, uint32_t event, Sext::EventAny*)
{
    HeardByThrown().push_back(event);
    return 1;
}

TEST_F(Catapults, ATouchEndsTheThrowAndKillsAThrownPlayerOnly)
{
    const struct
    {
        const char* what;
        uint32_t thrownType; // 85: a player
        bool killed;
    } rows[] = {{"an object is only let go", 0, false}, {"a player is killed", 85, true}};
    uint64_t uid = kBox;
    float x = 0.0f; // each row 20 apart
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The wall stands on the path, which would otherwise run to z = 5.
        zEntSimpleObj* wall = SimpleBox(uid++, {{"Pos", {{"x", x}, {"y", 10}, {"z", 3.5}}}});
        zEntSimpleObj* thrown =
            SimpleBox(uid++, {{"Pos", {{"x", x}, {"y", 10}, {"z", 0}}}, {"physicsData", {{"mass", 1}}}});
        x += 20.0f;
        ASSERT_NE(wall, nullptr);
        ASSERT_NE(thrown, nullptr);
        if (row.thrownType)
            thrown->baseType = row.thrownType;
        thrown->eventFunc = ThrownHears;
        HeardByThrown().clear();
        Heard().clear();
        Launch(thrown->id);
        ASSERT_NE(catapult->body, nullptr);
        int frames = 0;
        for (; frames < 60 && catapult->body; ++frames)
        {
            catapult->Update(1.0f / 60);
            xHavok_UpdateSimWorld(1.0f / 60);
        }
        // Untouched, the throw would last about 60 frames. Ending before 55 shows that the touch
        // ended it and not the clock.
        EXPECT_LT(frames, 55) << "the wall ends the throw before its time";
        EXPECT_EQ(std::count(Heard().begin(), Heard().end(), kLaunchDone), 1);
        EXPECT_EQ(std::count(HeardByThrown().begin(), HeardByThrown().end(), Util::EventId("Kill")),
                  row.killed ? 1 : 0);
    }
}

} // namespace zCatapultTest
