// The ninja manager's attack slots: one holder a slot, the others queued in
// the order they asked while they keep asking every frame; the holder keeps the
// slot for its attack time or until it lets go (at once or after a delay);
// slots outside 0 to 3 are refused; the scene's exit empties every slot.
#include "Game/NPC/zNPCNinjaManager.h"

#include "Game/Frame/zModule.h"
#include "Game/NPC/zNPCGeneric.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class zNPCNinjaManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& npc : npcs)
            npc = std::make_unique<zNPCGeneric>(nullptr);
        ninja.flags = zModule::kDefaultFlags;
        ninja.ModulePrepUse();
    }
    void TearDown() override { ninja.Clear(); }

    // The NPCs queued on the slot, oldest first.
    std::vector<const zNPCBase*> Queue(int slot)
    {
        std::vector<const zNPCBase*> queued;
        for (const zNPCNinjaManager::NinjaSlot& waiting : ninja.slots[slot].waitingQueue)
            queued.push_back(waiting.npc);
        return queued;
    }

    zNPCNinjaManager& ninja = zNPCNinjaManager::Manager();
    std::unique_ptr<zNPCGeneric> npcs[3];
};

constexpr float kFrame = 1.0f / 60;

TEST_F(zNPCNinjaManagerTest, NotWhilePausedNorInCinematicsAndEverySlotEmpty)
{
    EXPECT_EQ(ninja.flags & (zModule::flg_updateWhenPaused | zModule::flg_updateInCinematic), 0u);
    for (const zNPCNinjaManager::AttackSlot& slot : ninja.slots)
    {
        EXPECT_EQ(slot.curAttacker, nullptr);
        EXPECT_EQ(slot.remainingAttackTime, 0.0f);
        EXPECT_EQ(slot.delayReleaseTime, 0.0f);
    }
}

// Of two NPCs asking a free slot in one frame the first attacks and the second
// waits; the second takes the slot after the release only while it keeps
// asking every frame.
TEST_F(zNPCNinjaManagerTest, TheFirstOfTwoAttacksAndTheSecondGetsTheSlotOnlyWhileItAsksEveryFrame)
{
    zNPCBase* first = npcs[0].get();
    zNPCBase* second = npcs[1].get();
    for (bool asksEveryFrame : {true, false})
    {
        SCOPED_TRACE(asksEveryFrame ? "asking every frame" : "skipping a frame");
        ninja.Clear();
        EXPECT_TRUE(zNPCNinjaManager::_RequestAttack(first, 1, 5.0f));
        EXPECT_FALSE(zNPCNinjaManager::_RequestAttack(second, 1, 5.0f));
        EXPECT_EQ(Queue(1), std::vector<const zNPCBase*>{second});
        EXPECT_TRUE(zNPCNinjaManager::_RequestAttack(first, 1, 5.0f)) << "the holder asking again keeps it";
        ninja.Timestep(kFrame);

        if (asksEveryFrame)
        {
            EXPECT_FALSE(zNPCNinjaManager::_RequestAttack(second, 1, 5.0f));
        }
        zNPCNinjaManager::_ReleaseAttack(second, 1, 0.0f); // not the holder: nothing
        EXPECT_EQ(ninja.slots[1].curAttacker, first);
        zNPCNinjaManager::_ReleaseAttack(first, 1, 0.0f);
        EXPECT_EQ(ninja.slots[1].curAttacker, nullptr);
        ninja.Timestep(kFrame);
        EXPECT_EQ(Queue(1).size(), asksEveryFrame ? 1u : 0u) << "only an NPC that asked this frame stays queued";

        // A third NPC asks first; the slot is the second's only when it waits.
        EXPECT_EQ(zNPCNinjaManager::_RequestAttack(npcs[2].get(), 1, 5.0f), !asksEveryFrame);
        EXPECT_EQ(zNPCNinjaManager::_RequestAttack(second, 1, 5.0f), asksEveryFrame);
        EXPECT_TRUE(Queue(1).size() <= 1u);
    }
}

// The attack time runs out (below 0) and frees the slot; a release with a
// delay keeps it that long (a delay that runs down to exactly 0 frees it),
// during which the holder is refused.
TEST_F(zNPCNinjaManagerTest, AttackTimeAndReleaseDelayFreeTheSlot)
{
    // Steps of 1/8 s add up exactly.
    zNPCBase* npc = npcs[0].get();
    ASSERT_TRUE(zNPCNinjaManager::_RequestAttack(npc, 0, 0.5f));
    for (int i = 0; i < 4; ++i)
        ninja.Timestep(0.125f);
    EXPECT_EQ(ninja.slots[0].curAttacker, npc) << "at 0 it still holds";
    ninja.Timestep(0.125f);
    EXPECT_EQ(ninja.slots[0].curAttacker, nullptr);

    ASSERT_TRUE(zNPCNinjaManager::_RequestAttack(npc, 2, 100.0f));
    zNPCNinjaManager::_ReleaseAttack(npc, 2, 0.25f);
    EXPECT_FALSE(zNPCNinjaManager::_RequestAttack(npc, 2, 100.0f)) << "a release is running";
    ninja.Timestep(0.125f);
    EXPECT_EQ(ninja.slots[2].curAttacker, npc);
    ninja.Timestep(0.125f);
    EXPECT_EQ(ninja.slots[2].curAttacker, nullptr);
    EXPECT_EQ(ninja.slots[2].delayReleaseTime, 0.0f);
}

TEST_F(zNPCNinjaManagerTest, ASlotOutsideTheFourIsRefusedAndAQueueHoldsThirtyTwo)
{
    for (int slot : {-1, 4, 7})
    {
        EXPECT_FALSE(zNPCNinjaManager::_RequestAttack(npcs[0].get(), slot, 1.0f)) << slot;
        zNPCNinjaManager::_ReleaseAttack(npcs[0].get(), slot, 0.0f);
    }
    for (const zNPCNinjaManager::AttackSlot& slot : ninja.slots)
        EXPECT_EQ(slot.curAttacker, nullptr);

    ASSERT_TRUE(zNPCNinjaManager::_RequestAttack(npcs[0].get(), 3, 1.0f));
    std::vector<std::unique_ptr<zNPCGeneric>> waiting;
    for (int i = 0; i < 40; ++i)
    {
        waiting.push_back(std::make_unique<zNPCGeneric>(nullptr));
        EXPECT_FALSE(zNPCNinjaManager::_RequestAttack(waiting.back().get(), 3, 1.0f));
    }
    const std::vector<const zNPCBase*> queued = Queue(3);
    ASSERT_EQ(queued.size(), 32u);
    EXPECT_EQ(queued.front(), waiting[0].get());
    EXPECT_EQ(queued.back(), waiting[31].get()) << "the first 32 to ask, in order";
    ninja.Clear();
}

TEST_F(zNPCNinjaManagerTest, TheScenesExitEmptiesEverySlotAndQueue)
{
    ASSERT_TRUE(zNPCNinjaManager::_RequestAttack(npcs[0].get(), 0, 9.0f));
    EXPECT_FALSE(zNPCNinjaManager::_RequestAttack(npcs[1].get(), 0, 9.0f));
    ninja.SceneExit();
    EXPECT_EQ(ninja.slots[0].curAttacker, nullptr);
    EXPECT_TRUE(Queue(0).empty());
    EXPECT_TRUE(zNPCNinjaManager::_RequestAttack(npcs[1].get(), 0, 9.0f)) << "the next scene starts empty";
}

} // namespace
