// The number dispenser and the effect spawn pool: the order numbers and slots
// come out in, the take-over of a self-returning copy, returns with live and
// finished resources, the scene's exit, and the reserve entry of an exhausted
// kind.
#include "Tests/Game/Effects/EffectWorld.h"

#include <set>
#include <vector>

namespace EffectTests {
namespace {

TEST(NumberPoolTest, FreshNumbersFirstThenReleasedOnesOldestFirstAndAfreshOnceAllAreBack)
{
    NumberPool pool;
    pool.SetSize(4);
    // Each step a Get ('g', with the number it gives) or a Release ('r').
    const struct
    {
        char op;
        uint32_t n;
    } steps[] = {
        {'g', 1}, {'g', 2}, {'g', 3}, {'g', 4}, {'r', 3}, {'r', 1}, {'g', 3}, {'g', 1}, {'g', 0},
        // Every number back: numbering starts again at 1.
        {'r', 1}, {'r', 2}, {'r', 3}, {'r', 4}, {'g', 1}, {'g', 2},
        // A number released while fresh ones remain waits behind them.
        {'r', 1}, {'g', 3}, {'g', 4}, {'g', 1}, {'g', 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        if (steps[i].op == 'r')
            pool.Release(steps[i].n);
        else
            EXPECT_EQ(pool.Get(), steps[i].n) << "step " << i;
    }
    EXPECT_EQ(pool.FreeCount(), 0u);
    // Nothing, a number past the size, and a cleared pool hand out or take nothing.
    pool.Release(0);
    pool.Release(9);
    EXPECT_EQ(pool.Get(), 0u);
    pool.Clear();
    pool.Release(1);
    EXPECT_EQ(pool.Get(), 0u);
}

class SpawnPoolTest : public EffectWorld
{
protected:
    // Books every slot, each kept by its caller (not started to return itself).
    std::vector<FX::zFXSpawn*> BookAll()
    {
        std::vector<FX::zFXSpawn*> all;
        while (FX::zFXSpawn* spawn = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("test"))
            all.push_back(spawn);
        return all;
    }
};

TEST_F(SpawnPoolTest, SlotsComeOutInOrderAndAFullPoolTakesOverOnlyASelfReturningCopy)
{
    for (int i = 0; i < 3; ++i)
    {
        FX::zFXSpawn* spawn = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("test");
        ASSERT_NE(spawn, nullptr);
        EXPECT_EQ(spawn->FXPoolIndex, i);
    }
    std::vector<FX::zFXSpawn*> all = BookAll();
    EXPECT_EQ(all.size(), 253u);
    EXPECT_EQ(zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("test"), nullptr) << "every copy is kept";

    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 5)});
    FX::zFXSpawn* oneShot = all[100];
    oneShot->Init(script, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, true);
    oneShot->Update(0.25f);
    ASSERT_TRUE(oneShot->Playing());
    kind.log.clear();
    FX::zFXSpawn* taken = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("test");
    EXPECT_EQ(taken, oneShot) << "the self-returning copy is taken over";
    EXPECT_EQ(kind.log, (std::vector<std::string>{"kill 0", "release 0"}));
    EXPECT_FALSE(taken->Playing());
    EXPECT_EQ(zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("test"), nullptr) << "its new caller keeps it";
}

TEST_F(SpawnPoolTest, AReturnedCopyKeepsItsSlotWhileItsResourcesLiveAndAnIdleOneGoesAtOnce)
{
    kind.linger = true;
    kind.logUpdates = false;
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 0)});
    FX::zFXSpawn* live = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("live");
    live->Init(script, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, false);
    zFXScriptSpawnPtMgr::UpdateAll(0.25f);
    ASSERT_EQ(live->mFxState[0], FX::eRunning);
    zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(live);
    for (int i = 0; i < 3; ++i)
        zFXScriptSpawnPtMgr::UpdateAll(0.25f);
    EXPECT_FALSE(live->isFree) << "its particles still live";
    kind.Die();
    zFXScriptSpawnPtMgr::UpdateAll(0.25f);
    EXPECT_TRUE(live->isFree);

    // Started but not playing (its chance failed), or never started at all:
    // freed at the next update once returned.
    FX::zFXSpawnObject* silent = Script(Timing(-1, 0, false, 0), {Event(0, 5)});
    FX::zFXSpawn* idle = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("idle");
    idle->Init(silent, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_FALSE(idle->Playing());
    FX::zFXSpawn* unused = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("unused");
    for (FX::zFXSpawn* spawn : {idle, unused})
        zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(spawn);
    zFXScriptSpawnPtMgr::UpdateAll(0.25f);
    EXPECT_TRUE(idle->isFree);
    EXPECT_TRUE(unused->isFree);

    // A second return, of a free copy or of something not from the pool, does
    // nothing: every slot is booked once only.
    zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(idle);
    zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(idle);
    zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(script);
    const std::vector<FX::zFXSpawn*> all = BookAll();
    EXPECT_EQ(all.size(), 256u);
    EXPECT_EQ(std::set<FX::zFXSpawn*>(all.begin(), all.end()).size(), 256u);
}

TEST_F(SpawnPoolTest, AfterTheScenesExitEveryCallReturnsNullOrDoesNothing)
{
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 5)});
    FX::zFXSpawn* kept = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("kept");
    kept->Init(script, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, false);
    zFXScriptSpawnPtMgr::UpdateAll(0.25f);
    kind.log.clear();
    zFXScriptSpawnPtMgr::SceneExit();
    EXPECT_EQ(kind.log, (std::vector<std::string>{"kill 0", "release 0"}));
    EXPECT_TRUE(zFXScriptSpawnPtMgr::SceneInvalid());
    EXPECT_EQ(zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("late"), nullptr);
    kind.log.clear();
    zFXScriptSpawnPtMgr::ReturnPoolSpawnPoint(kept);
    zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(kept);
    zFXScriptSpawnPtMgr::UpdateAll(0.25f);
    zFXScriptSpawnPtMgr::Reset();
    EXPECT_TRUE(kind.log.empty());
}

TEST_F(SpawnPoolTest, AResetFreesEveryCopyAndThePoolStays)
{
    FX::zFXSpawnObject* script = Script(Timing(-1), {Event(0, 5)});
    for (int i = 0; i < 3; ++i)
        zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("a")->Init(script, nullptr, nullptr, -1, nullptr, nullptr, nullptr,
                                                             nullptr, false);
    zFXScriptSpawnPtMgr::Reset();
    EXPECT_FALSE(zFXScriptSpawnPtMgr::SceneInvalid());
    FX::zFXSpawn* again = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("b");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->FXPoolIndex, 3) << "the freed slots wait behind those never booked";
    again->Init(script, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(again->mNumEvents, 1u) << "its arrays are made again";
}

// The particle kind's 1,023 numbers, then the reserve entry 0 for one copy at a
// time: a second copy's event is inert instead of driving the same resource.
TEST_F(SpawnPoolTest, AnExhaustedKindLendsItsReserveEntryToOneCopyAtATime)
{
    kind.logUpdates = false;
    std::vector<json> events;
    for (int i = 0; i < 16; ++i)
        events.push_back(Event(0, 5));
    FX::zFXSpawnObject* sixteen = Script(Timing(-1), events);
    FX::zFXSpawnObject* one = Script(Timing(-1), {Event(0, 5)});
    for (int i = 0; i < 63; ++i)
        zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("full")->Init(sixteen, nullptr, nullptr, -1, nullptr, nullptr,
                                                                nullptr, nullptr, false);
    // 63 x 16 = 1,008 entries; 15 are left.
    std::vector<FX::zFXSpawn*> singles;
    for (int i = 0; i < 17; ++i)
    {
        singles.push_back(zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("single"));
        singles.back()->Init(one, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, false);
    }
    EXPECT_EQ(singles[14]->mLookupList[0], 1023);
    EXPECT_EQ(singles[15]->mLookupList[0], 0) << "the reserve";
    EXPECT_EQ(singles[16]->mLookupList[0], -1) << "inert";
    EXPECT_EQ(singles[16]->KindOf(0), nullptr);
    singles[16]->Update(0.25f);
    EXPECT_EQ(singles[16]->mFxState[0], FX::eRunning) << "its clock still runs";

    zFXScriptSpawnPtMgr::_ImmediateReturnPoolSpawnPoint(singles[15]);
    FX::zFXSpawn* next = zFXScriptSpawnPtMgr::GetNewPoolSpawnPoint("single");
    next->Init(one, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(next->mLookupList[0], 0) << "the reserve is lent again once given back";
    EXPECT_EQ(FX::zFXSceneTables().pools[FX::FXKIND_PARTICLES].FreeCount(), 0u);
}

} // namespace
} // namespace EffectTests
