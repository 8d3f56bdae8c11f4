// Conditionals: the comparison of one condition, the logical combination of
// several, the objects their variables read, and the answers they send.
#include "Core/x/xCounter.h"
#include "Core/x/xEvent.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zConditional.h"
#include "Game/Frame/zEntEvent.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace zConditionalTest {

using Fixtures::LogicWorld;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

// The state dump prints this uid as "0x100", the text the dump test searches for, so the two must
// change together.
constexpr uint64_t kConditional = 0x100;
constexpr uint64_t kCounter = 0x200;
constexpr uint64_t kWatcher = 0x300;
constexpr uint32_t kCounterValue = 5; // the variable that reads a counter's count
constexpr uint32_t kIsEnabled = 6;

// The object's value stands on the left of the comparison and the constant on the right. Operators
// 0 to 5 are equal, greater, less, greater or equal, less or equal, and not equal.
json Condition(uint32_t variable, uint32_t op, uint32_t constant, uint64_t object = kCounter)
{
    return {{"value_asset", object}, {"expr1", variable}, {"op", op}, {"constNum", constant}};
}

// A conditional that tells the watcher its answers.
json ConditionalRecord(json first, std::vector<json> more = {}, uint32_t logicalOperator = 0)
{
    // Each link fires when the conditional itself receives the source event and passes the same
    // event on to the watcher, so an answer reaches the watcher only after the conditional has
    // sent it to itself.
    json links = json::array();
    for (const char* event : {"True", "False", "Count Is"})
        links.push_back({{"srcEvent", {{"event", event}}}, {"dstEvent", {{"event", event}}}, {"dstAssetID", kWatcher}});
    // The first condition has its own field and the rest go in a list, so a record always holds at
    // least one condition.
    return {{"Condition", first},
            {"LogicalOperator", logicalOperator},
            {"MoreConditions", more},
            {"EventLinksNew", {{"EventLinksArray", links}}}};
}

TEST(zConditional, EachOperatorComparesTheVariableWithTheConstantAsUnsignedNumbers)
{
    // Each operator has a row on both sides of its boundary: greater holds for 4 against 3 but not
    // for 3 against 3, while greater or equal holds for 3 and fails for 2.
    struct Case
    {
        uint32_t op;
        int count;
        uint32_t constant;
        bool answer;
    } const cases[] = {
        {0, 3, 3, true}, {0, 4, 3, false}, {1, 4, 3, true}, {1, 3, 3, false}, {2, 2, 3, true},
        {2, 3, 3, false}, {3, 3, 3, true}, {3, 2, 3, false}, {4, 3, 3, true}, {4, 4, 3, false},
        {5, 4, 3, true}, {5, 3, 3, false}, {6, 3, 3, false}, // an unknown operator is false
        {1, -3, 3, true}, // a count of -3 reads as 4294967293
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "op " << c.op << ", count " << c.count);
        // A fresh world for each case lets the same uids be used again with another count.
        LogicWorld world;
        world.Add(kCounter, "Counter", {{"Value", c.count}});
        auto* conditional =
            world.Add<zConditional>(kConditional, "Conditional", ConditionalRecord(Condition(kCounterValue, c.op, c.constant)));
        ASSERT_NE(conditional, nullptr);
        EXPECT_EQ(conditional->unitTotal, 1u);
        EXPECT_EQ(zConditional_Evaluate(conditional), c.answer);
    }
}

TEST(zConditional, SeveralConditionsCombineByTheLogicalOperator)
{
    // The counter below holds 2, so comparing for equality with 2 holds and with 9 fails.
    const json isTrue = Condition(kCounterValue, 0, 2);
    const json isFalse = Condition(kCounterValue, 0, 9);
    // Operator 0 needs all conditions and 1 needs any; another value answers false even when both
    // conditions hold, but is not consulted for a single condition. The unknown variable is
    // compared with 0 on purpose: if it merely read as zero, the condition would hold, so the
    // false answer shows that the condition itself fails.
    struct Case
    {
        const char* what;
        json first;
        std::vector<json> more;
        uint32_t logicalOperator;
        bool answer;
    } const cases[] = {
        {"one condition answers alone whatever the operator", isTrue, {}, 1, true},
        {"one false condition with operator 2", isFalse, {}, 2, false},
        {"all true", isTrue, {isTrue, isTrue}, 0, true},
        {"not all true", isTrue, {isFalse}, 0, false},
        {"any true", isFalse, {isFalse, isTrue}, 1, true},
        {"none true", isFalse, {isFalse}, 1, false},
        {"an unknown operator", isTrue, {isTrue}, 2, false},
        {"an unknown variable is false", Condition(20, 0, 0), {isTrue}, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogicWorld world;
        world.Add(kCounter, "Counter", {{"Value", 2}});
        auto* conditional = world.Add<zConditional>(kConditional, "Conditional",
                                                    ConditionalRecord(c.first, c.more, c.logicalOperator));
        // The total counts the first condition together with the list, so two more conditions give
        // 3.
        EXPECT_EQ(conditional->unitTotal, 1 + c.more.size());
        EXPECT_EQ(zConditional_Evaluate(conditional), c.answer);
    }
}

TEST(zConditional, EvaluateSendsTheAnswerToItselfForItsLinksAndTheDumpShowsIt)
{
    LogicWorld world;
    auto* counter = world.Add<xCounter>(kCounter, "Counter", {{"Value", 0}});
    // The watcher is a plain counter whose received events are recorded in world.received; the
    // conditional is not recorded until the spy is set further down.
    LogicWorld::Watch(world.Add(kWatcher, "Counter"));
    auto* conditional =
        world.Add<zConditional>(kConditional, "Conditional", ConditionalRecord(Condition(kCounterValue, 0, 0)));
    // The dump is built anew on each call, so the same lambda shows the result before and after an
    // evaluation.
    const auto lastResult = [] {
        const json dump = json::parse(System::BuildStateDump());
        for (const json& object : dump["objects"])
        {
            if (object["uid"] == "0x100")
                return object["lastResult"].get<std::string>();
        }
        // An object absent from the dump gives a text that matches no expected result, so the
        // comparison fails with a readable message.
        return std::string("missing");
    };
    // Until the first evaluation the dump tells "none", which keeps a conditional never asked
    // apart from one that answered false.
    EXPECT_EQ(lastResult(), "none");

    // The condition is count equal to 0: it holds now and sends True, then fails once the count is
    // 1 and sends False.
    zEntEvent(nullptr, 0, conditional, eEventEvaluate, nullptr, FE_NO);
    counter->count = 1;
    zEntEvent(nullptr, 0, conditional, eEventEvaluate, nullptr, FE_NO);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{kConditional, kWatcher, eEventTrue, nullptr},
                                                             {kConditional, kWatcher, eEventFalse, nullptr}}));
    EXPECT_EQ(lastResult(), "false");

    // "Evaluate Counter Value" announces the first variable as a 16-bit count.
    world.received.clear();
    counter->count = 7;
    // With the spy on, the conditional's own events are recorded too, so its Count Is appears at
    // index 1, ahead of the copy its link sends to the watcher at index 2.
    world.Spy(conditional);
    zEntEvent(nullptr, 0, conditional, eEventEvaluateCounterValue, nullptr, FE_NO);
    ASSERT_EQ(world.received.size(), 3u);
    EXPECT_EQ(world.received[1], (ReceivedEvent{kConditional, kConditional, eEventCountIs, nullptr}));
    // The count travels with the high byte first, so 7 is 0x00 0x07.
    EXPECT_EQ(world.received[1].bytes, (std::vector<uint8_t>{0x00, 0x07}));
    EXPECT_EQ(world.received[2], (ReceivedEvent{kConditional, kWatcher, eEventCountIs, nullptr}));
}

TEST(zConditional, AVariableGivenAnObjectOfTheWrongTypeReadsZero)
{
    LogicWorld world;
    // The timer's value is not zero, so the comparison with 0 below can hold only if that value is
    // not taken for a count.
    world.Add(0x400, "Timer", {{"Value", 5.0}});
    world.Add(kCounter, "Counter", {{"Value", 4}});
    // The count of a timer, and whether a missing object is enabled.
    auto* ofTimer = world.Add<zConditional>(kConditional, "Conditional",
                                            ConditionalRecord(Condition(kCounterValue, 0, 0, 0x400)));
    // No object has uid 0x999. The second conditional needs a uid of its own because both live in
    // the same world.
    auto* ofNothing =
        world.Add<zConditional>(0x101, "Conditional", ConditionalRecord(Condition(kIsEnabled, 0, 0, 0x999)));
    // A wrong type still takes part in the comparison as 0, and 0 equals 0, so the answer is true,
    // unlike the unknown variable above, which makes its condition false.
    EXPECT_TRUE(zConditional_Evaluate(ofTimer));
    EXPECT_EQ(zConditional_GetCount(ofTimer), 0u);
    // The report names the variable, the type it expects and the object's actual type, with the
    // uid padded to 16 hex digits.
    EXPECT_NE(world.reports.find("variable 5 reads a Counter, but object 0x0000000000000400 is a Timer"),
              std::string::npos)
        << world.reports;
    EXPECT_TRUE(zConditional_Evaluate(ofNothing));
}

} // namespace zConditionalTest
