/*
 * Binds delegates to member functions and to a free function, calls them and checks which object
 * was changed. The target function is a template argument and the object a run-time pointer, so
 * two delegates are equal when both agree. The bound objects are locals that outlive the calls.
 */
#include "Engine/Util/Delegate.h"

#include <gtest/gtest.h>

namespace {

struct Counter
{
    int total = 0;
    void Bump() { ++total; }
    int Add(int a, int b) { return total += a + b; }
    bool Check(int a, int b, int c) { return total == a + b + c; }
};

// Counts calls across the whole process, so a test sets it to 0 before it calls.
int g_staticCalls = 0;
void SearchDone(int* task, int state)
{
    ++g_staticCalls;
    *task = state;
}

TEST(Delegate, MemberTargetsRunOnTheirObject)
{
    // Two objects of one type show that a call reaches the bound one: a ends at 2, b at 3 + 4 = 7.
    Counter a, b;
    Util::DelegateP0<void> bumpA = Util::DelegateP0<void>::Member<Counter, &Counter::Bump>(&a);
    Util::DelegateP2<int, int, int> addB = Util::DelegateP2<int, int, int>::Member<Counter, &Counter::Add>(&b);
    Util::DelegateP3<bool, int, int, int> checkB =
        Util::DelegateP3<bool, int, int, int>::Member<Counter, &Counter::Check>(&b);

    bumpA();
    bumpA();
    EXPECT_EQ(addB(3, 4), 7);
    EXPECT_EQ(a.total, 2);
    EXPECT_EQ(b.total, 7);
    EXPECT_TRUE(checkB(1, 2, 4));
    EXPECT_FALSE(checkB(1, 2, 3));
}

TEST(Delegate, StaticTargetIgnoresTheObject)
{
    auto d = Util::DelegateP2<void, int*, int>::Static<&SearchDone>();
    int task = 0;
    g_staticCalls = 0;
    d(&task, 3);
    EXPECT_EQ(task, 3);
    EXPECT_EQ(g_staticCalls, 1);
}

TEST(Delegate, UnboundUntilGivenATargetAndComparable)
{
    Counter c;
    Util::DelegateP0<void> none;
    EXPECT_FALSE(none.IsBound());
    auto one = Util::DelegateP0<void>::Member<Counter, &Counter::Bump>(&c);
    auto same = Util::DelegateP0<void>::Member<Counter, &Counter::Bump>(&c);
    Counter other;
    auto elsewhere = Util::DelegateP0<void>::Member<Counter, &Counter::Bump>(&other);
    EXPECT_TRUE(one.IsBound());
    EXPECT_EQ(one, same);
    EXPECT_NE(one, elsewhere);
}

} // namespace
