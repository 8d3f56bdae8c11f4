// The transition-list dump the action tests compare against: on a small table
// it gives each state's lists in the player's order (falling priority, guarded
// before unguarded at equal priority), its default list apart, a destination
// that names no state as empty, and no lists for a state the table lacks.
#include "Tests/fixtures/TransitionLists.h"
#include "Core/x/xAnim.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace TransitionListsTests {
namespace {

using Fixtures::StateTransitions;
using Fixtures::TransitionRow;
using Fixtures::TransitionsOf;

uint32_t Guard(xAnimTransition*, xAnimSingle*, void*)
{
    return 1;
}

class TransitionListsTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        table = xAnimTableNew("small", 0, nullptr, nullptr);
        // The idle may lead back into itself at its end.
        for (const char* name : {"Idle01", "Walk01", "Run01", "Jump01", "Fall01"})
            xAnimTableNewState(table, name, name == std::string("Idle01") ? uint32_t(AnimState_EndTranToSelf) : 0u, 0,
                               1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                               0);
    }
    void Tran(const char* source, const char* dest, uint16_t priority, bool entry, bool exit, uint32_t flags = 0)
    {
        xAnimTableNewTransition(table, source, dest, entry ? Guard : nullptr, exit ? Guard : nullptr, nullptr, flags, 0,
                                0.0f, 0.0f, priority, 0, 0.15f, nullptr);
    }

    xAnimTable* table = nullptr;
};

TEST_F(TransitionListsTest, ListsComeInThePlayersOrderWithTheirDefaultsApart)
{
    Tran("Idle01", "Walk01", 1000, true, false);
    Tran("Idle01", "Fall01", 10, false, false);
    Tran("Idle01", "Run01", 1000, false, false);
    Tran("Idle01", "Jump01", 1000, false, true); // an exit check alone guards too
    Tran("Idle01", "Idle01", 999, false, true, AnimTran_Default);
    Tran("Walk01 Run01", "Idle01", 1000, true, true, AnimTran_Default);
    Tran("Walk01", "Run01", 500, true, false);

    const StateTransitions idle = TransitionsOf(table, "Idle01");
    const StateTransitions expectIdle{
        true,
        {{"Walk01", 1000, true}, {"Jump01", 1000, true}, {"Run01", 1000, false}, {"Fall01", 10, false}},
        {{"Idle01", 999, true}}};
    EXPECT_EQ(idle, expectIdle);

    const StateTransitions walk = TransitionsOf(table, "walk01");
    const StateTransitions expectWalk{true, {{"Run01", 500, true}}, {{"Idle01", 1000, true}}};
    EXPECT_EQ(walk, expectWalk) << "names look up without case";
    EXPECT_EQ(TransitionsOf(table, "Run01").defaults, (std::vector<TransitionRow>{{"Idle01", 1000, true}}));
    EXPECT_EQ(TransitionsOf(table, "Fall01"), (StateTransitions{true, {}, {}}));
}

TEST_F(TransitionListsTest, AMissingDestinationIsEmptyAndAMissingStateHasNoLists)
{
    xAnimTableNewState(table, "Hop1", 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, 0, 0);
    Tran("Hop{#}", "Land@", 7, false,
         false); // no "Land1": the placeholder files a null destination
    EXPECT_EQ(TransitionsOf(table, "Hop1").list, (std::vector<TransitionRow>{{"", 7, false}}));

    const StateTransitions none = TransitionsOf(table, "Swim01");
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.list.empty() && none.defaults.empty());
    EXPECT_FALSE(TransitionsOf(nullptr, "Idle01").found);
}

TEST_F(TransitionListsTest, AFailureMessageSpellsTheListsOut)
{
    Tran("Idle01", "Walk01", 1000, true, false);
    Tran("Idle01", "Idle01", 999, false, false, AnimTran_Default);
    std::ostringstream text;
    text << TransitionsOf(table, "Idle01") << TransitionsOf(table, "Swim01") << TransitionRow{"", 3, false};
    EXPECT_EQ(text.str(), "list:\n  Walk01 p1000 guarded\ndefaults:\n  Idle01 p999 unguarded\n"
                          "(no such state)(no state) p3 unguarded");
}

} // namespace
} // namespace TransitionListsTests
