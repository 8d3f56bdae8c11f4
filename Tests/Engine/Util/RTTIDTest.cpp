/*
 * Checks the global type tables and the queries over them. The fixture fills the tables before
 * each test, and the tests then compare key lookup, parent chains, subtype walks, creation order
 * and record links with fixed type indices. Two of the checks compare one view of the tables with
 * another: subtype walks with the parent chains, and linked records with the type keys. The
 * indices and counts written here must change together with the type list.
 */
#include "Engine/Util/RTTID.h"

#include "Core/x/xStrHash.h"
#include "Schema/RecordType.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace Util;

class RTTIDTest : public ::testing::Test
{
protected:
    // The tables are globals and the fixture is rebuilt for each test, so one process may run the
    // initialisation several times. The expected child lists and creation positions must still
    // hold after a repeat.
    void SetUp() override { RTTID_TableInit(); }
};

TEST_F(RTTIDTest, TablesHoldEveryTypeOnceWithDistinctKeys)
{
    std::set<uint32_t> keys, created;
    for (uint32_t i = 0; i < g_rttidMaxType; ++i)
    {
        EXPECT_EQ(g_rttidDataTable[i].tid, i);
        // Slot i of the hash table is not type i: that table is ordered by key, the data table by
        // type index.
        keys.insert(g_rttidHash[i].wmlTypeID);
        EXPECT_EQ(RTTID_FindKey(g_rttidDataTable[i].wmlType), i) << g_rttidDataTable[i].tidName;
    }
    EXPECT_EQ(keys.size(), 264u);
    for (uint32_t j = 0; j < g_rttidCreateCount; ++j)
        created.insert(g_rttidCreateTable[j].tid);
    EXPECT_EQ(created.size(), 248u);
    for (uint32_t i = 1; i < g_rttidMaxType; ++i)
        EXPECT_LE(g_rttidHash[i - 1].wmlTypeID, g_rttidHash[i].wmlTypeID) << "sorted as unsigned keys";
}

TEST_F(RTTIDTest, KeyLookups)
{
    struct Case
    {
        uint32_t key;
        // Expected type index. Key 0 and the unlisted key 0xDEADBEEF have distinct named results.
        uint32_t tid;
    } const cases[] = {
        {xStrHash("Timer"), 91},       {0, RTTID_UNKNOWN},           {0xDEADBEEF, RTTID_ROOT},
        {xStrHash("Player"), 85},      {xStrHash("PlayerOG"), 0},    {xStrHash("CollisionMesh"), 34},
        {xStrHash("SimpleObject"), 90}, {xStrHash("FontAsset"), 15}, {xStrHash("SaveLoad"), 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RTTID_FindKey(c.key), c.tid) << std::hex << c.key;
}

TEST_F(RTTIDTest, IsTypeFollowsTheParentChain)
{
    struct Case
    {
        // Asks whether a is of type b, so order matters: 41 is of type 2, but 2 is not of type 41.
        // A type counts as its own, and 56 reaches 54 as well as 55.
        uint32_t a, b;
        bool is;
    } const cases[] = {
        {0, 0, true}, {41, 0, false}, {41, 2, true}, {2, 41, false}, {55, 3, true}, {56, 55, true},
        {56, 54, true}, {56, 57, false}, {91, 91, true}, {91, 3, true}, {10, 9, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsType(c.a, c.b), c.is) << c.a << " is " << c.b;
}

TEST_F(RTTIDTest, EachTypesSubTypesAreTheTypesThatAreOfItInIndexOrder)
{
    // Against the parent chains, for every type: a derived type indexed far
    // after its base (WQJet, 245, under NPC_Base, 57) and chains several deep are
    // found, unrelated types are not, and the root holds only itself.
    for (uint32_t base = 0; base < g_rttidMaxType; ++base)
    {
        // Filling expected by ascending index makes the vector comparison catch a wrong order or a
        // repeated visit as well as a missing type.
        std::vector<uint32_t> expected, visited;
        for (uint32_t t = 0; t < g_rttidMaxType; ++t)
        {
            if (IsType(t, base))
                expected.push_back(t);
        }
        ForEachSubType(base, [&](uint32_t t) { visited.push_back(t); });
        EXPECT_EQ(visited, expected) << g_rttidDataTable[base].tidName;
    }
    std::vector<uint32_t> npcs;
    ForEachSubType(57, [&](uint32_t t) { npcs.push_back(t); });
    EXPECT_EQ(npcs, (std::vector<uint32_t>{57, 238, 239, 240, 241, 242, 243, 244, 245}));
    size_t sceneObjects = 0;
    ForEachSubType(54, [&](uint32_t) { ++sceneObjects; });
    EXPECT_GT(sceneObjects, 100u) << "xSceneObj's subtypes span the table, several levels deep";
    int none = 0;
    ForEachSubType(g_rttidMaxType, [&](uint32_t) { ++none; });
    EXPECT_EQ(none, 0) << "an index past the table has no subtypes";
}

TEST_F(RTTIDTest, TreeAndCreationOrder)
{
    std::vector<uint32_t> children;
    // Children form a linked list through the table entries themselves, ended by null.
    for (RTTID_Data* d = g_rttidDataTable[58].children; d; d = d->childNext)
        children.push_back(d->tid);
    EXPECT_EQ(children, (std::vector<uint32_t>{233, 234, 235}));

    // Positions count from 1, and the last, 248, equals the number of distinct types in the
    // creation table. Entity has 0, outside that range.
    EXPECT_EQ(g_rttidDataTable[4].createSort, 1u);   // RawBlob
    EXPECT_EQ(g_rttidDataTable[77].createSort, 248u); // SaveLoad
    EXPECT_EQ(g_rttidDataTable[2].createSort, 0u);   // Entity
    EXPECT_STREQ(g_rttidDataTable[16].uiName, "Art: Texture");
    EXPECT_STREQ(g_rttidDataTable[91].tidName, "Timer");
}

TEST_F(RTTIDTest, TypesFixWithTheirRegisteredRecords)
{
    EXPECT_EQ(g_rttidDataTable[91].fixCB, Schema::FindRecordType("Timer"));
    EXPECT_EQ(g_rttidDataTable[RTTID_ROOT].fixCB, nullptr);
    EXPECT_EQ(g_rttidDataTable[RTTID_UNKNOWN].fixCB, nullptr);
    for (uint32_t i = 0; i < g_rttidMaxType; ++i)
    {
        if (const Schema::RecordType* record = g_rttidDataTable[i].fixCB)
        {
            EXPECT_EQ(record->key, g_rttidDataTable[i].wmlType) << g_rttidDataTable[i].tidName;
        }
    }
}

} // namespace
