// Event spies: they keep only their enabled bit and their trap count, and have no
// links of their own.
#include "Core/x/xEvent.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zEventSpy.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace zEventSpyTest {

using Fixtures::LogicWorld;
using json = nlohmann::json;

TEST(zEventSpy, EnableDisableAndResetAreAllItAnswers)
{
    LogicWorld world;
    auto* spy = world.Add<zEventSpy>(0x100, "EventSpy",
                                     {{"base", {{"baseFlags", 1}}}, {"FlagLog", true}, {"FlagSkip", true}});
    ASSERT_NE(spy, nullptr);
    EXPECT_TRUE(spy->FlagLog);
    EXPECT_FALSE(spy->FlagAssert);
    EXPECT_TRUE(spy->FlagSkip);
    EXPECT_EQ(spy->linkArray, nullptr);

    zEntEvent(nullptr, 0, spy, eEventDisable, nullptr, FE_NO);
    EXPECT_FALSE(xBaseIsEnabled(spy));
    zEntEvent(nullptr, 0, spy, eEventEnable, nullptr, FE_NO);
    EXPECT_TRUE(xBaseIsEnabled(spy));
    spy->timesTrapped = 3;
    zEntEvent(nullptr, 0, spy, eEventReset, nullptr, FE_NO);
    EXPECT_EQ(spy->timesTrapped, 0);
}

} // namespace zEventSpyTest
