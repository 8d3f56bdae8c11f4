// The per-scene depot: registering creators (at most N, one per source type,
// null ignored), building the items of every creator in order, finding them by
// source id, and forgetting everything with the scene's memory level.
#include "Game/AI/zDepot.h"

#include "Core/x/xMemMgr.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item
{
    int value;
};

// Builds `count` items of its type; item i has the source id type * 100 + i, and
// the index-th of `missing` has none.
class TestCreator final : public zDepotItemCreator<Item>
{
public:
    TestCreator(uint32_t type, int count, int missing = -1) : type_(type), count_(count), missing_(missing)
    {
        items_.resize(static_cast<size_t>(count));
    }

    Item* Create(int index, uint64_t& sourceID) override
    {
        calls.push_back(index);
        if (index == missing_)
        {
            item = nullptr;
            return nullptr; // no such object: the entry's id stays 0
        }
        items_[static_cast<size_t>(index)].value = static_cast<int>(type_) * 100 + index;
        sourceID = items_[static_cast<size_t>(index)].value;
        item = &items_[static_cast<size_t>(index)];
        return item;
    }
    uint32_t GetSourceAssetType() const override { return type_; }
    int GetItemCount() const override { return count_; }

    std::vector<int> calls;

private:
    uint32_t type_;
    int count_;
    int missing_;
    std::vector<Item> items_;
};

class zDepotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        level_ = xMemPushBase();
    }
    void TearDown() override { xMemPopBase(level_); }

    int level_ = 0;
};

TEST_F(zDepotTest, CreatorsAreRegisteredOncePerSourceTypeUpToTheLimit)
{
    zDepot<Item, 2> depot;
    TestCreator walls(98, 1), groups(177, 1), otherWalls(98, 3), extra(5, 1);
    EXPECT_EQ(depot.RegisterCreator(nullptr), -1);
    EXPECT_EQ(depot.creators, nullptr) << "null is ignored before the array is taken";
    EXPECT_EQ(depot.RegisterCreator(&walls), 0);
    EXPECT_NE(depot.creators, nullptr) << "the array is taken on first use";
    EXPECT_EQ(depot.RegisterCreator(&otherWalls), -1) << "a second creator of a registered source type";
    EXPECT_EQ(depot.RegisterCreator(&groups), 1);
    Fixtures::ReportCapture report;
    EXPECT_EQ(depot.RegisterCreator(&extra), -1);
    EXPECT_NE(report.text.find("all 2 creators are taken"), std::string::npos) << report.text;
    ASSERT_EQ(depot.creatorCount, 2);
    EXPECT_EQ(depot.creators[0], &walls);
    EXPECT_EQ(depot.creators[1], &groups);
}

TEST_F(zDepotTest, ItemsAreBuiltCreatorByCreatorAndFoundBySourceID)
{
    zDepot<Item, 4> depot;
    TestCreator walls(98, 3, 1), groups(177, 2), none(50, 0);
    depot.RegisterCreator(&walls);
    depot.RegisterCreator(&none);
    depot.RegisterCreator(&groups);
    ASSERT_TRUE(depot.CreateItems());
    ASSERT_EQ(depot.itemCount, 5);
    EXPECT_EQ(walls.calls, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(groups.calls, (std::vector<int>{0, 1}));
    EXPECT_TRUE(none.calls.empty());
    const uint64_t ids[] = {9800, 0, 9802, 17700, 17701};
    for (int i = 0; i < depot.itemCount; ++i)
        EXPECT_EQ(depot.items[i].sourceID, ids[i]) << i;
    EXPECT_EQ(depot.items[1].item, nullptr) << "the missing object leaves an empty entry";
    ASSERT_NE(depot.FindItem(17701), nullptr);
    EXPECT_EQ(depot.FindItem(17701)->value, 17701);
    EXPECT_EQ(depot.FindItem(9802)->value, 9802);
    EXPECT_EQ(depot.FindItem(12345), nullptr);

    // Built again, the depot starts empty: the items are the new build's.
    ASSERT_TRUE(depot.CreateItems());
    EXPECT_EQ(depot.itemCount, 5);
    EXPECT_EQ(walls.calls.size(), 6u);
}

TEST_F(zDepotTest, ADepotWithoutObjectsIsEmpty)
{
    zDepot<Item, 1> depot;
    EXPECT_TRUE(depot.CreateItems());
    EXPECT_EQ(depot.itemCount, 0);
    TestCreator none(179, 0);
    depot.RegisterCreator(&none);
    EXPECT_TRUE(depot.CreateItems());
    EXPECT_EQ(depot.items, nullptr);
    EXPECT_EQ(depot.FindItem(0), nullptr);
}

// The creator array lies in the scene's level: a depot that outlives the scene
// (the behaviour trees' is static) forgets it with the scene, and the next
// scene's first registration takes a new one from its own level.
TEST_F(zDepotTest, AClearedDepotRegistersAfreshInTheNextLevel)
{
    static zDepot<Item, 1> depot;
    TestCreator trees(179, 2);
    for (int scene = 0; scene < 2; ++scene)
    {
        const int level = xMemPushBase();
        EXPECT_EQ(depot.RegisterCreator(&trees), 0) << "scene " << scene;
        ASSERT_TRUE(depot.CreateItems());
        EXPECT_EQ(depot.itemCount, 2);
        depot.Clear();
        EXPECT_EQ(depot.creators, nullptr);
        EXPECT_EQ(depot.creatorCount, 0);
        EXPECT_EQ(depot.FindItem(17900), nullptr);
        xMemPopBase(level);
    }
}

} // namespace
