// Animation tables: name patterns and their captures, states counted up by
// their trailing digits, the filing of transitions into their source states
// (own destination, defaults and conditionals, placeholder destinations), list
// order, variant files and the temporary pools.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xStrHash.h"
#include "Tests/Core/x/xMemLevelFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

class xAnimTableTest : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        table = xAnimTableNew("test", 0, nullptr, nullptr);
    }

    xAnimState* State(const char* name, uint32_t flags = 0)
    {
        return xAnimTableNewState(table, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 0, 0);
    }
    xAnimTransition* Tran(const char* source, const char* dest, uint32_t flags = 0, uint16_t priority = 0,
                          xAnimConditional cond = nullptr)
    {
        return xAnimTableNewTransition(table, source, dest, cond, nullptr, nullptr, flags, 0, 0.0f, 0.0f, priority, 0,
                                       0.0f, nullptr);
    }
    static std::vector<xAnimTransition*> Entries(const xAnimTransitionList* list)
    {
        std::vector<xAnimTransition*> out;
        for (; list; list = list->Next)
            out.push_back(list->T);
        return out;
    }
    std::vector<std::string> StateNames() const
    {
        std::vector<std::string> out;
        for (const xAnimState* s = table->StateList; s; s = s->Next)
            out.push_back(s->Name);
        return out;
    }

    xAnimTable* table = nullptr;
};

uint32_t Pass(xAnimTransition*, xAnimSingle*, void*)
{
    return 1;
}

TEST(xAnimMatchName, PatternsMatchWholeNamesLeftToRight)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool matches;
    } const cases[] = {
        {"Idle#", "Idle12", true},
        {"Idle#", "Idle", false},
        {"Idle#", "IdleX", false},
        {"Idle#", "Idle1X", false},
        {"Idle*", "Idle", true},
        {"Idle*", "IdleHappy3", true},
        {"Idle*", "Walk", false},
        {"Idle+", "Idle", false},
        {"Idle+", "IdleA", true},
        {"Walk?", "Walk1", true},
        {"Walk?", "Walk", false},
        {"Walk?", "Walk12", false},
        {"(Run|Walk)#", "Walk02", true},
        {"(Run|Walk)#", "Jump02", false},
        {"(|Walk)#", "Walk1", true},          // an empty alternative never matches
        {"((Ru|Wa)n|Hop)", "Wan", true},       // nested groups
        {"<Idle*;IdleHappy>", "Idle3", true},  // a but not b
        {"<Idle*;IdleHappy>", "IdleHappy1", false},
        {"<Walk*>", "Walk9", true},
        {"*(1|2)", "Run2", true},               // the run stops at any alternative's first character
        {"*a", "banana", false},                // no backtracking: the run stops at the first 'a'
        {"a)b", "a)b", true},                   // a stray closer is a literal
        {"a|b;c>", "a|b;c>", true},
        {"{Walk}#", "Walk5", true},
    };
    for (const Case& c : cases)
    {
        char captures[kAnimCaptureBytes];
        EXPECT_EQ(xAnimMatchName(c.pattern, c.name, captures), c.matches) << c.pattern << " against " << c.name;
    }
}

TEST(xAnimMatchName, CapturesFollowEachOtherEndedByOne)
{
    char captures[kAnimCaptureBytes];
    ASSERT_TRUE(xAnimMatchName("{*}_{#}", "Walk_12", captures));
    EXPECT_STREQ(captures, "Walk");
    EXPECT_STREQ(captures + 5, "12");
    EXPECT_EQ(captures[8], 1) << "the end mark after the last capture";
    ASSERT_TRUE(xAnimMatchName("Idle", "Idle", captures));
    EXPECT_EQ(captures[0], 1) << "no capture";
    // A failed alternative leaves no capture behind.
    ASSERT_TRUE(xAnimMatchName("({A}x|{A}y)", "Ay", captures));
    EXPECT_STREQ(captures, "A");
    EXPECT_EQ(captures[2], 1);
}

TEST(xAnimMatchName, CapturesPastTheirBytesFailTheMatch)
{
    const std::string name(126, 'n');
    char captures[kAnimCaptureBytes];
    EXPECT_TRUE(xAnimMatchName("{*}", name.c_str(), captures)) << "126 characters, the zero byte and the end mark fit";
    const std::string longer(127, 'n');
    EXPECT_FALSE(xAnimMatchName("{*}", longer.c_str(), captures));
    EXPECT_FALSE(xAnimMatchName("{*}{*}{*}", (name + "x").c_str(), captures));
}

TEST_F(xAnimTableTest, StatesManyCountTheirTrailingDigitsUp)
{
    struct Case
    {
        const char* name;
        int howMany;
        std::vector<std::string> names;
    } const cases[] = {
        {"Walk09", 2, {"Walk09", "Walk10"}},
        {"Idle01", 3, {"Idle01", "Idle02", "Idle03"}},
        {"Idle9", 2, {"Idle9", "Idle0"}},
        {"Hop99", 2, {"Hop99", "Hop00"}},
        {"Jump", 3, {"Jump", "Jump", "Jump"}},
    };
    for (const Case& c : cases)
    {
        table = xAnimTableNew("many", 0, nullptr, nullptr);
        xAnimTableNewStateMany(table, c.name, c.howMany, 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, 0);
        std::vector<std::string> built = StateNames();
        // The first stays at the head; the others follow newest first.
        ASSERT_EQ(built.size(), c.names.size()) << c.name;
        EXPECT_EQ(built[0], c.names[0]) << c.name;
        for (size_t i = 1; i < built.size(); ++i)
            EXPECT_EQ(built[i], c.names[c.names.size() - i]) << c.name;
    }
}

TEST_F(xAnimTableTest, TheFirstStateStaysAtTheHead)
{
    State("Start");
    State("B");
    State("C");
    EXPECT_EQ(StateNames(), (std::vector<std::string>{"Start", "C", "B"}));
    EXPECT_EQ(xAnimTableGetState(table, "b"), table->StateList->Next->Next) << "names hash without case";
    EXPECT_EQ(xAnimTableGetState(table, "Missing"), nullptr);
    EXPECT_EQ(xAnimTableGetStateID(nullptr, 1), nullptr);
}

TEST_F(xAnimTableTest, AListOfFamiliesFilesIntoEveryState)
{
    const char* names[] = {"Idle1", "Idle2", "IdleHappy1", "IdleHappy12", "IdleHappier3", "Idle", "Walk1"};
    for (const char* n : names)
        State(n);
    State("Dest");
    xAnimTransition* t = Tran("Idle# IdleHappy#,IdleHappier#", "Dest", 0, 0, Pass);
    for (const char* n : names)
    {
        const bool family = std::string(n) != "Idle" && std::string(n) != "Walk1";
        EXPECT_EQ(Entries(xAnimTableGetState(table, n)->List), family ? std::vector<xAnimTransition*>{t}
                                                                      : std::vector<xAnimTransition*>{})
            << n;
    }
    EXPECT_EQ(table->TransitionList, t);
}

TEST_F(xAnimTableTest, NeverIntoItsOwnDestinationUnlessItTransitionsToItself)
{
    xAnimState* walk = State("Walk");
    xAnimState* walkFast = State("WalkFast");
    xAnimTransition* t = Tran("Walk*", "Walk");
    EXPECT_TRUE(Entries(walk->List).empty());
    EXPECT_EQ(Entries(walkFast->List), std::vector<xAnimTransition*>{t});

    table = xAnimTableNew("self", 0, nullptr, nullptr);
    xAnimState* self = State("Walk", AnimState_EndTranToSelf);
    xAnimTransition* toSelf = Tran("Walk*", "Walk");
    EXPECT_EQ(Entries(self->List), std::vector<xAnimTransition*>{toSelf});
}

TEST_F(xAnimTableTest, DefaultsAreFiledEveryTimeConditionalsOnce)
{
    xAnimState* a = State("A");
    State("B");
    xAnimTransition* conditional = Tran("A A", "B", 0, 0, Pass);
    xAnimTransition* fallback = Tran("A, A", "B", AnimTran_Default);
    EXPECT_EQ(Entries(a->List), std::vector<xAnimTransition*>{conditional});
    EXPECT_EQ(Entries(a->Default), (std::vector<xAnimTransition*>{fallback, fallback}));
}

TEST_F(xAnimTableTest, ListsKeepPriorityThenConditionalsThenFilingOrder)
{
    xAnimState* s = State("S");
    State("D");
    xAnimTransition* a = Tran("S", "D");
    xAnimTransition* b = Tran("S", "D");
    xAnimTransition* c = Tran("S", "D");
    EXPECT_EQ(Entries(s->List), (std::vector<xAnimTransition*>{a, c, b}));
    xAnimTransition* guarded = Tran("S", "D", 0, 0, Pass);
    EXPECT_EQ(Entries(s->List), (std::vector<xAnimTransition*>{guarded, a, c, b}));
    xAnimTransition* high = Tran("S", "D", 0, 1000);
    xAnimTransition* highGuarded = Tran("S", "D", 0, 1000, Pass);
    // Below the head, a new conditional one goes before the first of its
    // priority.
    xAnimTransition* guarded2 = Tran("S", "D", 0, 0, Pass);
    EXPECT_EQ(Entries(s->List), (std::vector<xAnimTransition*>{highGuarded, high, guarded2, guarded, a, c, b}));
}

TEST_F(xAnimTableTest, PlaceholderDestinationsComeFromEachSourcesCaptures)
{
    xAnimState* s1 = State("Src1");
    xAnimState* s2 = State("Src2");
    xAnimState* s3 = State("Src3");
    xAnimState* p1 = State("Prefix1");
    xAnimState* p2 = State("Prefix2");
    xAnimTransition* t = Tran("Src{#}", "Prefix@");
    ASSERT_EQ(Entries(s1->List).size(), 1u);
    ASSERT_EQ(Entries(s2->List).size(), 1u);
    ASSERT_EQ(Entries(s3->List).size(), 1u) << "an at sign files a missing destination as null";
    EXPECT_EQ(Entries(s1->List)[0]->Dest, p1);
    EXPECT_EQ(Entries(s2->List)[0]->Dest, p2);
    EXPECT_EQ(Entries(s3->List)[0]->Dest, nullptr);
    // Each state has its own record; the first is the table's.
    EXPECT_EQ(table->TransitionList, t);
    EXPECT_NE(Entries(s1->List)[0], Entries(s2->List)[0]);
    EXPECT_EQ(table->TransitionList->Next, nullptr) << "the copies are not in the table's list";

    table = xAnimTableNew("tilde", 0, nullptr, nullptr);
    xAnimState* t1 = State("Src1");
    xAnimState* t3 = State("Src3");
    xAnimState* q1 = State("Prefix1");
    Tran("Src{#}", "Prefix~");
    ASSERT_EQ(Entries(t1->List).size(), 1u);
    EXPECT_EQ(Entries(t1->List)[0]->Dest, q1);
    EXPECT_TRUE(Entries(t3->List).empty()) << "a tilde skips a source whose destination is missing";
}

// The look-up index made when transitions are filed must file and find exactly
// what walking the state list does. The same table is built twice: once as
// usual, and once with a deeper memory level open while its transitions are
// filed, where the list is walked (list nodes taken in chunks there would go
// before the table).
TEST_F(xAnimTableTest, TheIndexFilesAndFindsWhatTheListWalkDoes)
{
    // Names that share prefixes, one whose hash equals another's (names hash
    // without case), digits for '#' and captures for placeholders.
    const char* const names[] = {"Start",   "Idle",     "Idle1",   "Idle12",  "IDLE1",  "IdleHappy2",
                                 "Idlex",   "Walk1",    "Walk2",   "WalkFast", "Run01", "Run02",
                                 "RunHop",  "Prefix1",  "Prefix2", "Dest",    "Src1",   "Src3"};
    struct TranCase
    {
        const char* source;
        const char* dest;
        uint32_t flags;
        uint16_t priority;
        bool guarded;
    } const trans[] = {
        {"Idle1 idle1,Walk1", "Dest", 0, 0, true},        // plain names; "idle1" finds the first of its hash
        {"Idle*", "Dest", 0, 2, false},                    // a prefix and '*'
        {"Idle#", "Walk1", AnimTran_Default, 0, false},    // a prefix and '#'
        {"*", "Start", 0, 1, true},                        // every state
        {"(Run|Walk)#", "Dest", 0, 0, false},              // a group: no prefix
        {"Run* Run01 Idle*", "RunHop", 0, 3, false},       // one state named twice
        {"Src{#}", "Prefix@", 0, 0, false},                // placeholders
        {"Src{#}", "Prefix~", AnimTran_Default, 0, false},
        {"Walk{*}", "Idle~", 0, 0, true},
        {"Missing Idlex*", "Missing", 0, 0, false},
        {"Start", "", 0, 0, false},
    };
    // Each state's lists as "destination/priority" in order, and each name's look-up.
    const auto build = [&](bool deeperLevelOpen) {
        table = xAnimTableNew("indexed", 0, nullptr, nullptr);
        for (const char* n : names)
            State(n);
        const int deeper = deeperLevelOpen ? xMemPushBase() : -1;
        for (size_t i = 0; i < std::size(trans); ++i)
        {
            const TranCase& t = trans[i];
            Tran(t.source, t.dest, t.flags, t.priority, t.guarded ? Pass : nullptr);
            // A state added after the first transitions is found by the later ones.
            if (i == 3)
                State("Idle7");
        }
        std::vector<std::string> seen;
        for (const xAnimState* s = table->StateList; s; s = s->Next)
        {
            std::string lists = std::string(s->Name) + ":";
            for (const xAnimTransitionList* l : {s->List, s->Default})
            {
                for (const xAnimTransition* t : Entries(l))
                    lists += std::string(" ") + (t->Dest ? t->Dest->Name : "-") + "/" + std::to_string(t->Priority);
                lists += " |";
            }
            seen.push_back(lists);
        }
        for (const char* n : names)
        {
            const xAnimState* found = xAnimTableGetState(table, n);
            seen.push_back(std::string("find ") + n + " = " + (found ? found->Name : "-"));
        }
        EXPECT_EQ(xAnimTableIndexed(table), !deeperLevelOpen);
        if (deeperLevelOpen)
            xMemPopBase(deeper);
        return seen;
    };
    const std::vector<std::string> indexed = build(false);
    const std::vector<std::string> walked = build(true);
    EXPECT_EQ(indexed, walked);
    // A few of the expectations both share.
    const auto line = [&](const std::string& name) {
        for (const std::string& l : indexed)
        {
            if (l.rfind(name + ":", 0) == 0)
                return l;
        }
        return std::string();
    };
    EXPECT_EQ(line("Run01"), "Run01: RunHop/3 Start/1 Dest/0 | |") << "named twice, filed once";
    EXPECT_EQ(line("Src1"), "Src1: Start/1 Prefix1/0 | Prefix1/0 |");
    EXPECT_EQ(line("Src3"), "Src3: Start/1 -/0 | |") << "an at sign files a missing destination as null, a tilde skips it";
}

// Bytes the innermost memory level holds in its blocks.
size_t LevelBytes()
{
    const xMemWatermark::WaterMark& mark = gxMemWatermark.watermarkList[gxMemWatermark.numWatermarks - 1];
    size_t used = mark.blockFree - mark.blockPtr->free;
    for (const xMemBlock* b = mark.blockPtr->next; b; b = b->next)
        used += xMemWatermark::kBlockFree - b->free;
    return used;
}

// A table lies in the memory level it was made at and goes with it, unseen by
// anything else: filing its transitions must take from that level only the
// records and their list nodes. The index the filing goes through lies in the
// heap and serves the next table: at the table's level, each load of a level
// whose tables are built where nothing pops them would leave one more behind.
TEST_F(xAnimTableTest, FilingTakesOnlyRecordsAndListNodesFromTheTablesLevel)
{
    constexpr int kStates = 300;
    std::vector<std::string> names;
    names.reserve(kStates);
    for (int i = 0; i < kStates; ++i)
    {
        names.push_back("State" + std::to_string(i));
        State(names.back().c_str());
    }
    const size_t before = LevelBytes();
    const int oversizedBefore = gxMemWatermark.overSizedCount;
    Tran("*", "State0");
    ASSERT_TRUE(xAnimTableIndexed(table));
    // One record and a node in every state but the destination, the nodes
    // taken in chunks of at most 32.
    const size_t nodes = kStates - 1 + 31;
    const size_t most = ((sizeof(xAnimTransition) + 15) & ~size_t(15)) + nodes * sizeof(xAnimTransitionList);
    EXPECT_LE(LevelBytes() - before, most);
    EXPECT_EQ(gxMemWatermark.overSizedCount, oversizedBefore);
    EXPECT_EQ(Entries(xAnimTableGetState(table, "State7")->List).size(), 1u);
}

TEST_F(xAnimTableTest, BlendTimesAndTablesGiveReciprocals)
{
    State("A");
    State("B");
    EXPECT_FLOAT_EQ(xAnimTableNewTransition(table, "A", "B", nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0.25f,
                                            nullptr)
                        ->BlendRecip,
                    4.0f);
    EXPECT_EQ(Tran("A", "B")->BlendRecip, 0.0f);
    // Delays 0.5 s and 0.25 s; rates 1024 (1 s) and 0 (instant): the longest is 1.5 s.
    const uint16_t perBone[] = {512, 1024, 256, 0, 0xFFFF, 0};
    EXPECT_FLOAT_EQ(xAnimTableNewTransition(table, "A", "B", nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0.0f,
                                            perBone)
                        ->BlendRecip,
                    1.0f / 1.5f);
    const uint16_t none[] = {0, 0, 0xFFFF, 0};
    EXPECT_EQ(xAnimBlendTableRecip(none), 0.0f);
}

TEST_F(xAnimTableTest, VariantsHoldAtMostThreeAndDataFollowsTheNewest)
{
    xAnimState* s = State("Idle", 2);
    xAnimFile files[5] = {};
    files[4].FileFlags = xAnimFile_MorphOnly;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(xAnimTableAddFileID(table, &files[i], xStrHash("Idle"), 100 + i, 8), s);
    ASSERT_NE(s->MultiFile, nullptr);
    EXPECT_EQ(s->MultiFile->Count, 3u);
    EXPECT_EQ(s->MultiFile->Files[2].File, &files[2]);
    EXPECT_EQ(s->Data, &files[3]) << "a fourth variant changes only Data";
    EXPECT_EQ(table->AnimIndex, 1u << 2);
    xAnimTableAddFile(table, &files[4], "Idle, Missing");
    EXPECT_EQ(s->Data, &files[4]);
    EXPECT_EQ(table->MorphIndex, 1u << 2);
    EXPECT_EQ(xAnimTableAddFileID(table, &files[0], xStrHash("Missing"), 0, 0), nullptr);
}

TEST_F(xAnimTableTest, TheDefaultBeforeEnterPicksAVariant)
{
    xAnimState* s = State("Idle");
    xAnimFile files[2] = {};
    xAnimTableAddFileID(table, &files[0], s->ID, 1, 2);
    xAnimTableAddFileID(table, &files[1], s->ID, 2, 2);
    for (int i = 0; i < 20; ++i)
    {
        xAnimDefaultBeforeEnter(nullptr, s, nullptr);
        EXPECT_TRUE(s->Data == &files[0] || s->Data == &files[1]);
    }
}

TEST_F(xAnimTableTest, TemporaryPoolsHandOutCopiesUpToTheirCount)
{
    xAnimTempTransitionInit(2);
    xAnimTempStateInit(1);
    xAnimState* s = State("S", AnimState_CopyOnWrite);
    xAnimState* copy = xAnimTempStateAlloc(s);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Flags, AnimState_CopyOnWrite | AnimState_Temp);
    EXPECT_EQ(copy->Next, nullptr);
    EXPECT_EQ(xAnimTempStateAlloc(s), nullptr) << "the pools do not grow";
    xAnimTempStateFree(copy);
    EXPECT_NE(xAnimTempStateAlloc(s), nullptr);

    xAnimTransition* a = xAnimTempTransitionAlloc(nullptr);
    xAnimTransition* b = xAnimTempTransitionAlloc(Tran("S", "S", 0x08));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Flags, AnimTran_Temp);
    EXPECT_EQ(b->Flags, 0x08u | AnimTran_Temp);
    EXPECT_EQ(xAnimTempTransitionAlloc(nullptr), nullptr);
    EXPECT_EQ(xAnimTempTransitionsInUse(), 2u);
    xAnimTempTransitionFree(a);
    xAnimTempTransitionFree(b);
    EXPECT_EQ(xAnimTempTransitionsInUse(), 0u);
}

} // namespace
