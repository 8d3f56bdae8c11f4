// Animation sets read at pack load: each record's blobs make its file (one
// blob, the fixed grids and any grid; a missing blob or an empty grid none),
// the owner of the set's type builds the tables (players, the seven object
// classes, the NPC manager, or nobody) and takes them back at unload, records
// reach their states (variants, states the table lacks, effects, triggers, hint
// sphere, speed), and fileless states borrow the first file.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimSet.h"
#include "Core/x/xStrHash.h"
#include "Game/Services/zPlayerResources.h"
#include "Tests/Core/x/CountingSounds.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/RenderAssetWorld.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Owner calls log this id in decimal: 0x5000 is the 20480 in the expected log lines.
constexpr uint64_t kSet = 0x5000;
// Blobs of 1, 2, ... 6 seconds, so that a file names its first blob.
constexpr uint64_t kBlob1 = 0x7001, kBlob2 = 0x7002, kBlob3 = 0x7003, kBlob4 = 0x7004, kBlob5 = 0x7005,
                   kBlob6 = 0x7006, kMissing = 0x7999;

// A table with the states a class builds: "idle" and "hit".
xAnimTable* ClassTable(const char* name)
{
    // The states start without files, so the Data a test finds in them later came from loading a
    // set. "idle" is made first and therefore heads the list.
    xAnimTable* table = xAnimTableNew(name, 0, nullptr, nullptr);
    for (const char* state : {"idle", "hit"})
        xAnimTableNewState(table, state, AnimState_EndStop, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, 0, 0);
    return table;
}

// Records which owner was asked for what.
struct Calls
{
    // Kept in call order and compared as a whole, so an extra, lost or reordered call fails a
    // test.
    std::vector<std::string> log;
    // Pointers in order of creation, not owned here: the tables lie in the memory level. A
    // players' set adds two, which State() tells apart by index.
    std::vector<xAnimTable*> tables;
};

// SetUp installs one instance for all seven object types, so its log lines carry the asset id but
// no type.
class FakeObject : public xAnimSetObjectOwner
{
public:
    explicit FakeObject(Calls& calls) : calls_(calls) {}
    xAnimTable* CreateAnimTable(uint64_t assetID) override
    {
        calls_.log.push_back("object create " + std::to_string(assetID));
        calls_.tables.push_back(ClassTable("object"));
        return calls_.tables.back();
    }
    // Only logs. The table stays readable after the unload, because its memory goes with the level
    // and not with this call.
    void RemoveAnimTable(uint64_t assetID) override { calls_.log.push_back("object remove " + std::to_string(assetID)); }

private:
    Calls& calls_;
};

// One manager answers for several set types, so its log lines name the type before the asset id.
class FakeNPCs : public xAnimSetNPCTables
{
public:
    explicit FakeNPCs(Calls& calls) : calls_(calls) {}
    xAnimTable* _CreateAnimTable(uint32_t type, uint64_t assetID) override
    {
        calls_.log.push_back("npc create " + std::to_string(type) + " " + std::to_string(assetID));
        calls_.tables.push_back(ClassTable("npc"));
        return calls_.tables.back();
    }
    // Can be asked about a type for which _CreateAnimTable was not called: sets of types 0, 47 and
    // 48 reach it at unload only.
    void _DestroyAnimTable(uint32_t type, uint64_t assetID) override
    {
        calls_.log.push_back("npc destroy " + std::to_string(type) + " " + std::to_string(assetID));
    }

private:
    Calls& calls_;
};

class FakePlayers : public zPlayerResourcesNone
{
public:
    explicit FakePlayers(Calls& calls) : calls_(calls) {}
    // Writes one table per player to tables[0] and tables[1], so the caller's array needs room for
    // two, and returns how many it wrote. It has no counterpart that logs an unload.
    int CreatePlayers(uint32_t type, xAnimTable** tables, World::EntityHandleBase*) override
    {
        calls_.log.push_back("players create " + std::to_string(type));
        for (int i = 0; i < 2; ++i)
        {
            calls_.tables.push_back(ClassTable("player"));
            tables[i] = calls_.tables.back();
        }
        return 2;
    }

private:
    Calls& calls_;
};

// Runs a set through its whole life. The constructor registers the blobs, SetUp installs the fake
// owners, Load writes a record and activates it, and the reader then asks a fake for tables and
// fills their states. The fakes note what they were asked in `calls`, through which State() and
// Seconds() look at the result. world.ReleaseAll() unloads the set and brings the owners' remove
// calls.
class xAnimSetTest : public xMemLevelTest
{
protected:
    xAnimSetTest() : object(calls), npcs(calls), players(calls)
    {
        const uint64_t ids[] = {kBlob1, kBlob2, kBlob3, kBlob4, kBlob5, kBlob6};
        // The spec's length grows by 10 for each second: i = 2 registers kBlob3 with 30, which
        // lasts 3 seconds. kMissing is left out on purpose, so that a record can name a blob
        // nobody registered.
        for (int i = 0; i < 6; ++i)
            world.Register(ids[i], "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(10 * (i + 1))));
    }
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        // These seven types go to the object owner. The other types used here go to the players
        // (32, 33, 34, 47, 48) or the NPC manager (0, 12).
        for (uint32_t type : {23u, 24u, 26u, 35u, 36u, 37u, 38u})
            xAnimSetInstallObjectOwner(type, &object);
        xAnimSetInstallNPCTables(&npcs);
        zSetPlayerResources(&players);
    }
    void TearDown() override
    {
        // Unloading calls the owners' remove functions and takes queued sounds away, so it comes
        // while the fakes are still installed and before the base class's teardown.
        world.ReleaseAll();
        for (uint32_t type : {23u, 24u, 26u, 35u, 36u, 37u, 38u})
            xAnimSetInstallObjectOwner(type, nullptr);
        // The installed pointers outlast a test but the fakes are members of it, so they must be
        // cleared before the fixture is destroyed.
        xAnimSetInstallNPCTables(nullptr);
        zSetPlayerResources(nullptr);
        xMemLevelTest::TearDown();
    }

    // Loads a set of `type` and makes its live object (which reads it).
    void Load(uint32_t type, const std::vector<json>& animations, uint64_t uid = kSet)
    {
        // Record only describes the set; the owner is called and the states are filled during
        // Activate. Sets alive together need different uids.
        world.Record(uid, "AnimationSet", {{"AnimSetType", type}, {"Animations", json(animations)}});
        world.Activate(uid);
    }

    // Tables are indexed by order of creation, and at() throws if the owner was not asked for that
    // many. A name the table lacks gives null.
    xAnimState* State(const char* name, int table = 0) { return xAnimTableGetState(calls.tables.at(table), name); }
    // The first blob's duration of a state's file (seconds), -1 without one.
    float Seconds(const xAnimState* state)
    {
        // Takes a null state as well as one without a file. The blobs last 1 to 6 seconds, so -1
        // cannot be mistaken for one of them.
        return state && state->Data ? xAnimFileBlob(state->Data)->duration.get() : -1.0f;
    }

    // Declared before the fakes, which hold references to it, so it is built before them and
    // destroyed after them.
    Calls calls;
    FakeObject object;
    FakeNPCs npcs;
    FakePlayers players;
    Fixtures::RenderAssetWorld world;
};

// The layout has to suit the number of blobs: "One", "Two", "Three" and "Six" take 1, 2, 3 and 6.
// Callers overwrite or add keys, such as Speed or Variant, on the returned object.
json Record(const char* name, std::vector<uint64_t> blobs, const char* layout = "One")
{
    json ids = json::array();
    for (uint64_t id : blobs)
        ids.push_back(id);
    return {{"Name", name}, {"BlobLayout", layout}, {"Blobs", ids}, {"Speed", 1.0}};
}

TEST_F(xAnimSetTest, TheOwnerOfTheSetTypeBuildsTheTablesAndTakesThemBack)
{
    // Loading and unloading need not go to the same owner. Type 47 has its two tables built by the
    // players and given back to the NPC manager, type 32 is given back to nobody, and type 0
    // builds nothing yet is still reported at unload.
    struct Case
    {
        uint32_t type;
        const char* load;   // the call at load
        const char* unload; // the call at unload
        size_t tables;
    } const cases[] = {
        {0, "", "npc destroy 0 20480", 0},
        {23, "object create 20480", "object remove 20480", 1},
        {38, "object create 20480", "object remove 20480", 1},
        {32, "players create 32", "", 2},
        {34, "players create 34", "", 2},
        {47, "players create 47", "npc destroy 47 20480", 2},
        {48, "players create 48", "npc destroy 48 20480", 2},
        {12, "npc create 12 20480", "npc destroy 12 20480", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Assigns to the same object rather than replacing it, so the references in the fakes stay
        // valid and table indices start at 0 again.
        calls = Calls{};
        Load(c.type, {Record("idle", {kBlob1})});
        EXPECT_EQ(calls.log, (c.load[0] ? std::vector<std::string>{c.load} : std::vector<std::string>{}));
        ASSERT_EQ(calls.tables.size(), c.tables);
        // One record must reach every table the owner returned: for the players, both "idle"
        // states play the 1 second blob.
        for (size_t t = 0; t < c.tables; ++t)
            EXPECT_EQ(Seconds(State("idle", int(t))), 1.0f) << "table " << t;
        // Clears the log alone, so that what follows holds just the calls made by the unload.
        calls.log.clear();
        world.ReleaseAll();
        EXPECT_EQ(calls.log, (c.unload[0] ? std::vector<std::string>{c.unload} : std::vector<std::string>{}));
        // Every case loads under kSet, so the old handle has to leave the entity manager before
        // the next case records that uid again.
        World::GetEntityManager()->RemoveHandle(world.Handle(kSet));
    }
}

TEST_F(xAnimSetTest, StandInsBuildNoTableAndSaySo)
{
    // Null undoes what SetUp installed. The three loads then take one route each: 35 the object
    // owner, 12 the NPC manager, 33 the players.
    xAnimSetInstallObjectOwner(35, nullptr);
    xAnimSetInstallNPCTables(nullptr);
    zSetPlayerResources(nullptr);
    Load(35, {Record("idle", {kBlob1})}, kSet);
    Load(12, {Record("idle", {kBlob1})}, kSet + 1);
    Load(33, {Record("idle", {kBlob1})}, kSet + 2);
    // The fakes still exist, so a line in the log would mean that one was called after it had been
    // uninstalled.
    EXPECT_TRUE(calls.log.empty());
    for (const char* said : {"zHammer is not built yet", "no player roster is installed"})
        EXPECT_NE(report.find(said), std::string::npos) << said << " in: " << report;
}

TEST_F(xAnimSetTest, EachLayoutMakesItsGridAndAMissingBlobOrAnEmptyGridNone)
{
    // 2 x 1 x 2 needs four blobs. They are listed backwards, so the file's first is kBlob4 and the
    // state must show 4 seconds.
    const json grid = {{"Name", "aim"},
                       {"BlobLayout", "Grid"},
                       {"Grid", {{"SizeX", 2}, {"SizeY", 1}, {"SizeZ", 2}, {"Blobs", {kBlob4, kBlob3, kBlob2, kBlob1}}}}};
    const json empty = {{"Name", "flat"},
                        {"BlobLayout", "Grid"},
                        {"Grid", {{"SizeX", 2}, {"SizeY", 0}, {"SizeZ", 1}, {"Blobs", json::array()}}}};
    // The list holds 255 blobs, as many as the size read without a sign would need, so it is the
    // negative size that refuses the grid and not a shortage of blobs.
    const json negative = {{"Name", "back"},
                           {"BlobLayout", "Grid"},
                           {"Grid", {{"SizeX", 255}, {"SizeY", 1}, {"SizeZ", 1},
                                     {"Blobs", std::vector<uint64_t>(255, kBlob1)}}}}; // a size of -1 as stored
    // Order matters: "idle" comes first, so its 2 second file is the one "hit" borrows. "lost" has
    // one good blob and one unknown, which is enough to leave it without a file.
    Load(12, {Record("idle", {kBlob2}), Record("walk", {kBlob1, kBlob2}, "Two"),
              Record("turn", {kBlob3, kBlob1, kBlob2}, "Three"),
              Record("run", {kBlob6, kBlob5, kBlob4, kBlob3, kBlob2, kBlob1}, "Six"), grid, empty, negative,
              Record("lost", {kBlob1, kMissing}, "Two")});
    struct Case
    {
        const char* state;
        int x, y, z;
        float seconds;
    } const cases[] = {{"idle", 1, 1, 1, 2.0f}, {"walk", 2, 1, 1, 1.0f}, {"turn", 3, 1, 1, 3.0f},
                       {"run", 3, 2, 1, 6.0f},  {"aim", 2, 1, 2, 4.0f}};
    for (const Case& c : cases)
    {
        const xAnimState* state = State(c.state);
        ASSERT_TRUE(state && state->Data) << c.state;
        // The fixed layouts become grids too: "Two" is 2 x 1 x 1, "Three" is 3 x 1 x 1, and "Six"
        // is 3 x 2 x 1 rather than a row of six.
        EXPECT_EQ((std::vector<int>{state->Data->NumAnims[0], state->Data->NumAnims[1], state->Data->NumAnims[2]}),
                  (std::vector<int>{c.x, c.y, c.z}))
            << c.state;
        EXPECT_EQ(Seconds(state), c.seconds) << c.state;
        EXPECT_EQ(state->Data->ID, xStrHash(c.state));
        // This bit marks a borrowed file, so a state with a file of its own must not carry it.
        EXPECT_FALSE(state->UserFlags & 0x40000000) << c.state;
    }
    // A record without a file makes no state; the class's state that got no
    // file plays the table's first file, marked.
    for (const char* name : {"flat", "back", "lost"})
        EXPECT_EQ(State(name), nullptr) << name;
    // "hit" comes from the class's table and no record names it, so it exists but got no file from
    // the list.
    const xAnimState* hit = State("hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(Seconds(hit), 2.0f) << "idle's file, the first in list order";
    EXPECT_TRUE(hit->UserFlags & 0x40000000);
    EXPECT_NE(report.find("'flat' has a grid of 2 x 0 x 1"), std::string::npos) << report;
    EXPECT_NE(report.find("'back' has a grid of -1 x 1 x 1"), std::string::npos) << report;
}

TEST_F(xAnimSetTest, ConstantPosesOfOneKeyFrameLoadAsGridsAndAMorphOnlyBlobMarksItsFile)
{
    // Four constant poses (segments of one key frame, no keyed stream) at the
    // corners of a 2 x 2 grid: corner (x, y) stands at (x, y, 0), turned about
    // z by a quarter turn times x + 2y.
    const uint64_t corners[] = {0x7101, 0x7102, 0x7103, 0x7104};
    // A quaternion about z holds the sine and cosine of half the angle, scalar last. For n = 1 the
    // turn is 90 degrees and half of it 45, giving (0, 0, 0.707, 0.707).
    const auto turn = [](int n) {
        const float half = 0.25f * float(M_PI) * float(n);
        return Tools::AnimQuat{0, 0, std::sin(half), std::cos(half)};
    };
    for (int n = 0; n < 4; ++n)
    {
        Tools::ComboAnimSpec spec = Fixtures::AnimSpec(10);
        // x runs fastest, as in the grid's blob list: n = 2 gives (0, 1, 0). A single value in
        // place of the track is what makes the channel constant.
        spec.channels[0].translations = {{float(n % 2), float(n / 2), 0}};
        spec.channels[0].rotations = {turn(n)};
        world.Register(corners[n], "ComboAnimBlob", Tools::WriteComboAnim(spec));
    }
    // Morph weights alone: the joints hold still.
    Tools::ComboAnimSpec blink = Fixtures::AnimSpec(10);
    blink.morphOnly = true;
    blink.morphCount = 1;
    blink.morphIndices = {0};
    blink.morphWeights = {std::vector<uint8_t>(11, 128)};
    world.Register(0x7105, "ComboAnimBlob", Tools::WriteComboAnim(blink));
    const json grid = {{"Name", "aim"},
                       {"BlobLayout", "Grid"},
                       {"Grid", {{"SizeX", 2}, {"SizeY", 2}, {"SizeZ", 1}, {"Blobs", corners}}}};
    Load(12, {grid, Record("blink", {0x7105})});

    const xAnimState* aim = State("aim");
    ASSERT_TRUE(aim && aim->Data) << report;
    for (int n = 0; n < 4; ++n)
        EXPECT_NE(aim->Data->RawData[n], nullptr) << "corner " << n;
    // Positions blend linearly between corners. At (0.75, 1) corners 2 and 3 mix as 0.25 * 0 +
    // 0.75 * 1, so x is 0.75 while y stays 1.
    const struct
    {
        float at[2];
        float x, y;
        int corner; // the pose's rotation, where it lies on a corner; -1 between
    } cases[] = {
        {{0, 0}, 0, 0, 0},          {{1, 0}, 1, 0, 1},        {{0, 1}, 0, 1, 2},       {{1, 1}, 1, 1, 3},
        {{0.5f, 0}, 0.5f, 0, -1},   {{0, 0.25f}, 0, 0.25f, -1}, {{1, 0.5f}, 1, 0.5f, -1},
        {{0.75f, 1}, 0.75f, 1, -1},
    };
    for (const auto& c : cases)
    {
        Math::Vector t[1], s[1];
        Math::Quaternion q[1];
        // A file takes one parameter per grid axis. SizeZ is 1, so the third has nothing to blend
        // and stays 0.
        const float at[3] = {c.at[0], c.at[1], 0};
        // The poses are constant, so the time does not affect the result. The pose asks for one
        // joint and no morph weights.
        xAnimFileEval(aim->Data, 0.5f, at, xAnimPose{t, s, q, 1, nullptr, 0}, nullptr);
        EXPECT_NEAR(t[0].data[0], c.x, 1e-5f) << c.at[0] << ", " << c.at[1];
        EXPECT_NEAR(t[0].data[1], c.y, 1e-5f) << c.at[0] << ", " << c.at[1];
        if (c.corner >= 0)
        {
            const Tools::AnimQuat want = turn(c.corner);
            // q and -q are the same rotation, so the dot product's absolute value is compared with
            // 1 instead of the components.
            const float d = q[0].v.data[0] * want[0] + q[0].v.data[1] * want[1] + q[0].v.data[2] * want[2] +
                            q[0].v.data[3] * want[3];
            EXPECT_NEAR(std::fabs(d), 1.0f, 1e-4f) << "the stored rotation of corner " << c.corner;
        }
    }

    const xAnimState* blinking = State("blink");
    ASSERT_TRUE(blinking && blinking->Data) << report;
    EXPECT_TRUE(blinking->Data->FileFlags & xAnimFile_MorphOnly);
    // No bones are counted although the spec still has its channels, since the blob was written as
    // morph only.
    EXPECT_EQ(blinking->Data->BoneCount, 0);
    EXPECT_EQ(blinking->Data->MorphCount, 1);
}

TEST_F(xAnimSetTest, RecordsReachTheirStatesWithVariantsAndNewStates)
{
    std::vector<json> variants;
    // Four variants for a state that holds three. The first three go to MultiFile under the ids 2,
    // 7 and the hash of "dusty"; "/@9" finds no room and only changes the state's Data.
    const char* names[] = {"/@2", "/@7", "dusty", "/@9"};
    for (int i = 0; i < 4; ++i)
    {
        // Relies on the blob ids being consecutive: i = 3 gives 0x7004, the 4 second blob expected
        // in Data below.
        json r = Record("hit", {kBlob1 + uint64_t(i)});
        r["Variant"] = names[i];
        variants.push_back(r);
    }
    // The class's table has no "spin", so this record has to create the state, carrying its flags,
    // speed, effects and sounds with it.
    json spin = Record("spin", {kBlob5});
    spin["Loop"] = 1;
    spin["UserFlag"] = 1;
    spin["Speed"] = 2.5;
    json effects = json::array(), triggers = json::array();
    // Six effects and six triggers, and five sounds below, each exceed the four that a state
    // keeps, so both the cut and its report line are exercised.
    for (int i = 0; i < 6; ++i)
    {
        effects.push_back({{"StartTime", 0.1 * i}, {"EndTime", 1.0 + i}, {"FXSpawnID", 0x100 + i}});
        triggers.push_back({{"UID", 0x200 + i}, {"EventType", i % 4}});
    }
    json sounds = json::array();
    for (int i = 0; i < 5; ++i)
        sounds.push_back({{"StartTime", 0.2 * i},
                          {"EndTime", 0},
                          {"Sound", {{"sourceString", "bank"}, {"indices", {{"entries", {i + 1}}}}}}});
    spin["Sounds"] = sounds;
    spin["Effects"] = effects;
    spin["SoundTriggers"] = triggers;
    spin["HintSphere"] = "0x300";
    json hold = Record("hold", {kBlob6});
    // A leading blank gives variant id 0, so the file goes straight to the state's Data and no
    // MultiFile is made.
    hold["Variant"] = " spaced";
    variants.push_back(spin);
    variants.push_back(hold);
    // Made before the load and alive past ReleaseAll below, so that it can count the sounds
    // unregistered by the unload.
    CountingSounds counting;
    Load(12, variants);

    const xAnimState* hit = State("hit");
    ASSERT_TRUE(hit && hit->MultiFile);
    ASSERT_EQ(hit->MultiFile->Count, 3u);
    const uint32_t ids[] = {2, 7, xStrHash("dusty")};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(hit->MultiFile->Files[i].ID, ids[i]);
        // Variant i came from blob i + 1, so the file under id 2 lasts 1 second and the one under
        // id 7 lasts 2.
        EXPECT_EQ(xAnimFileBlob(hit->MultiFile->Files[i].File)->duration.get(), float(i + 1));
    }
    EXPECT_EQ(Seconds(hit), 4.0f) << "the fourth variant's file is the state's";

    const xAnimState* spinning = State("spin");
    ASSERT_NE(spinning, nullptr);
    EXPECT_EQ(spinning->Flags & AnimState_EndMask, AnimState_EndLoop);
    EXPECT_TRUE(spinning->UserFlags & 0x04000000);
    EXPECT_EQ(spinning->Speed, 2.5f);
    EXPECT_EQ(spinning->TriggerHintSphere, 0x300u);
    ASSERT_EQ(spinning->mNumVFXEffects, 4u) << "the first four effects";
    for (uint32_t i = 0; i < 4; ++i)
    {
        const xAnimVFX_Effect& e = spinning->VFXEffects[i];
        EXPECT_NEAR(e.startTime, 0.1f * float(i), 1e-6f);
        EXPECT_EQ(e.endTime, 1.0f + float(i));
        EXPECT_EQ(e.totalTime, 0.0f);
        EXPECT_EQ(e.spawnSource->FXSpawnID.Get(), 0x100u + i);
        EXPECT_EQ(spinning->SoundFXMultiples[i].UID, 0x200u + i) << "the first four triggers";
        EXPECT_EQ(spinning->SoundFXMultiples[i].EventType, i % 4);
    }
    // The report gives the counts found in the record, not the four of each that were kept.
    EXPECT_NE(report.find("'spin' has 6 effects, 5 sounds and 6 placed-sound triggers"), std::string::npos) << report;

    // The first four sounds, in record order, set up and queued for the set
    // until it is unloaded.
    int n = 0;
    // Follows the list by Next and counts with n, so both the order and the length are checked:
    // sound n starts at 0.2 * n and has event index n + 1.
    for (const xAnimSoundEffect* sound = spinning->SoundEffects; sound; sound = sound->Next, ++n)
    {
        EXPECT_NEAR(sound->startTime, 0.2f * float(n), 1e-6f);
        EXPECT_TRUE(sound->SoundAsset.IsInitialized());
        EXPECT_EQ(sound->SoundAsset.eventPath[0], n + 1);
        EXPECT_TRUE(sound->SoundAsset.stopOnAnimEnd);
        EXPECT_EQ(sound->surfaceTypeID, 0u);
    }
    EXPECT_EQ(n, 4);
    // The fifth sound was dropped before queueing, so the queue holds exactly those the state
    // lists.
    EXPECT_EQ(AnimSetup::SAQueueCount(), 4);
    // Fetched before the unload because its address is the key of the count below. It stays
    // readable, as the state lies in the memory level.
    const xAnimSoundEffect* first = spinning->SoundEffects;
    world.ReleaseAll();
    EXPECT_EQ(AnimSetup::SAQueueCount(), 0);
    // Exactly one: the unload must unregister the sound, and must not do so twice.
    EXPECT_EQ(counting.unregistered[&first->SoundAsset], 1);

    const xAnimState* held = State("hold"); // the table lives on with the memory level
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Flags & AnimState_EndMask, AnimState_EndStop);
    EXPECT_EQ(held->MultiFile, nullptr) << "a name beginning with a blank is no variant";
    EXPECT_EQ(held->UserFlags & 0x04000000, 0u);
}

// A state's speed that is no finite number would make its time, and every pose
// drawn from it, none: the state plays at speed 1, said in one line.
TEST_F(xAnimSetTest, AStateSpeedThatIsNoFiniteNumberPlaysAtSpeedOne)
{
    const struct
    {
        const char* name;
        float speed;
        const char* said;
    } cases[] = {
        {"run", std::numeric_limits<float>::quiet_NaN(), "state 'run' has a Speed of nan"},
        {"fall", -std::numeric_limits<float>::infinity(), "state 'fall' has a Speed of -inf"},
    };
    // An ordinary speed shares the set with the bad ones, which shows that a bad speed affects its
    // own state and not its neighbours.
    std::vector<json> records{Record("slow", {kBlob1})};
    records[0]["Speed"] = 0.5;
    for (const auto& c : cases)
    {
        records.push_back(Record(c.name, {kBlob2}));
        records.back()["Speed"] = c.speed;
    }
    Load(12, records);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const xAnimState* state = State(c.name);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->Speed, 1.0f);
        // The newline is part of the searched text, so the message must end there. The sign of the
        // infinity is kept in it.
        EXPECT_NE(report.find(std::string(c.said) + ", not a finite number; it plays at speed 1\n"), std::string::npos)
            << report;
    }
    const xAnimState* slow = State("slow");
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->Speed, 0.5f) << "a finite speed is kept";
}

TEST(AnimationSetVariantID, NamesNumbersAndNothing)
{
    // Null, empty and blank-led names are no variant and give 0. "/@" takes the number after it,
    // all digits included, so "/@15" is 15 and not 1; without digits the whole name is hashed like
    // any other.
    const struct
    {
        const char* name;
        uint32_t id;
    } cases[] = {{nullptr, 0}, {"", 0}, {" x", 0}, {"/@2", 2}, {"/@15", 15}, {"/@", xStrHash("/@")},
                 {"dusty", xStrHash("dusty")}};
    // Streaming a null char pointer is undefined, so the failure message puts a word in its place.
    for (const auto& c : cases)
        EXPECT_EQ(AnimationSetVariantID(c.name), c.id) << (c.name ? c.name : "null");
}

} // namespace
