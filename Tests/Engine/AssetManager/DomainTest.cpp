// Domains without files: the domain manager, blob registration with its
// language rule and domain references, activation in creation order within
// the time slice, and the unload. Blobs are placed in the main volume the way a
// parcel places them.
#include "Core/x/xStrHash.h"
#include "Engine/AssetManager/BlobGlob.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/AssetManager/DomainActivities.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/AssetManager/ParcelLoad.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Domains::Domain;
using Domains::DomainMgr;
using World::EntityHandleBase;

// A clock that moves by a fixed step at every reading.
class ChargingClock : public OSClock
{
public:
    // OSTime counts nanoseconds here: 0.04 s becomes a step of 40,000,000.
    explicit ChargingClock(double seconds) : step(static_cast<OSTime>(seconds * 1e9)) {}
    // Returns the time before the step is added, so the first reading is 0 and the n-th is (n - 1)
    // steps. Time passes only by being read, which makes the number of handles processed in a time
    // slice exact.
    OSTime Now() override
    {
        const OSTime now = ticks;
        ticks += step;
        return now;
    }

    OSTime ticks = 0;
    OSTime step;
};

// The creation callback is a plain function with no way to reach the fixture, so the running
// test's list is reached through this pointer. It is set in SetUp and cleared in TearDown.
std::vector<uint64_t>* s_created = nullptr;

// Stands in for a type's real creation function: it notes the uid and makes no entity, so the
// tests see the order of creation without needing valid entity data.
World::Entity* RecordCreation(EntityHandleBase* handle, void*)
{
    s_created->push_back(handle->blobUID);
    return nullptr;
}

// Brings up the memory manager, the entity manager and the domain module for each test, and takes
// them down in reverse. Tests add blobs by hand through Add, then drive the domain manager one
// Update at a time, each standing for a frame.
class DomainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Domains::DynaMemMgr::Create());
        ASSERT_TRUE(World::CreateEntityManager());
        Domains::domainMod.Startup(0);
        manager = Domains::GetDomainMgr();
        ASSERT_NE(manager, nullptr);
        entities = World::GetEntityManager();
        mainVolume = Domains::DynaMemMgr::Get()->GetVolume(Domains::MEMVOL_IDX_MAIN);
        // Taken after all startup allocations, so a later return to this number means that the
        // blobs' blocks are all back.
        emptyMain = mainVolume->AllocatedBytes();
        s_created = &created;
        OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    }

    void TearDown() override
    {
        // The sink writes into a member of this fixture and a clock is a local of its test, so
        // both are detached before the shutdown calls. A test that ends early on a failed
        // assertion may not have removed its clock itself.
        OSSetReportSink(nullptr, nullptr);
        OSSetClock(nullptr);
        Domains::domainMod.Shutdown(0);
        World::DestroyEntityManager();
        Domains::DynaMemMgr::Destroy();
        // The type table is global, so the real creation functions go back in, or later tests
        // would call RecordCreation with a null list.
        for (auto& [tid, saved] : patchedCreates)
            Util::g_rttidDataTable[tid].createCB = saved;
        s_created = nullptr;
    }

    // Registers `bytes` as blob `uid` of `domain` the way a parcel does.
    bool Add(Domain* domain, uint64_t uid, uint32_t key, const std::vector<uint8_t>& bytes, uint16_t lang = 0,
             uint8_t flags = Domains::Blobloid::BLOB_FLAG_CREATE)
    {
        Domains::MemHandle* block = Domains::DynaMem::Acquire(int(bytes.size()), -1, &Domains::blobMemCB,
                                                              Domains::MEMVOL_IDX_MAIN);
        EXPECT_NE(block, nullptr);
        std::memcpy(block->Data(), bytes.data(), bytes.size());
        const Domains::BlobAddArg arg{int(key), int(bytes.size()), block, 0, flags, lang, nullptr};
        // The block is handed over with the call and Add does not release it, even on false. False
        // means that the blob was refused or that a copy already present was kept; the allocation
        // checks in the tests confirm that the block comes back in both cases.
        return Domains::BlobGlob::InsertBlobloid(uid, arg, domain->domainPriv->refMask, domain->domainPriv);
    }

    // Types that make an entity and keep their blobs as stored, in creation order.
    std::vector<uint32_t> CreatableTypes(size_t count)
    {
        // Index 0 is what blobs of unknown type get, so the search starts at 1. Types with a fixCB
        // are left out because the tests' four zero bytes would have to pass it.
        std::vector<uint32_t> types;
        for (uint32_t tid = 1; tid < Util::RTTID_TYPE_COUNT; ++tid)
        {
            const Util::RTTID_Data& type = Util::g_rttidDataTable[tid];
            if (type.createSort > 0 && !type.fixCB && type.wmlType != 0)
                types.push_back(tid);
        }
        // Ascending createSort, so types[0] is activated before types[1]; the expected orders in
        // the tests rely on this.
        std::sort(types.begin(), types.end(), [](uint32_t a, uint32_t b) {
            return Util::g_rttidDataTable[a].createSort < Util::g_rttidDataTable[b].createSort;
        });
        EXPECT_GE(types.size(), count);
        types.resize(count);
        for (uint32_t tid : types)
        {
            // The old function is saved before it is overwritten; TearDown puts it back.
            patchedCreates.emplace_back(tid, Util::g_rttidDataTable[tid].createCB);
            Util::g_rttidDataTable[tid].createCB = RecordCreation;
        }
        return types;
    }

    // Blobs carry the type's wmlType as their key, not its table index; registration turns the key
    // back into the index.
    static uint32_t KeyOf(uint32_t tid) { return Util::g_rttidDataTable[tid].wmlType; }
    // A key that no type has: its blobs get type index 0.
    static constexpr uint32_t kNoType = 0xDEADBEEF;

    // Steps the manager until the domain is gone (its unload ends it).
    void UnloadFully(const char* name)
    {
        // This call only starts the unload; the Updates carry it out. The limit of 100 frames
        // turns an unload that hangs into a failed test instead of an endless loop.
        manager->UnloadDomain(name);
        for (int frame = 0; frame < 100 && manager->FindDomain(name); ++frame)
            manager->Update();
        ASSERT_EQ(manager->FindDomain(name), nullptr) << name << " did not finish unloading";
    }

    DomainMgr* manager = nullptr;
    World::EntityManager* entities = nullptr;
    Domains::MemVolume* mainVolume = nullptr;
    int emptyMain = 0;
    std::string reports;
    std::vector<uint64_t> created;
    // Pairs of type index and original creation function, filled by CreatableTypes.
    std::vector<std::pair<uint32_t, Util::RTTID_CreateFn>> patchedCreates;
};

// --- Domains and their reference bits ---------------------------------------------------

TEST_F(DomainTest, ReferenceBitsStartAtFourAndAFreedBitIsTakenAgain)
{
    Domain* first = manager->CreateDomain("a");
    Domain* second = manager->CreateDomain("b");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->domainPriv->refMask, 0x0004u);
    EXPECT_EQ(second->domainPriv->refMask, 0x0008u);
    EXPECT_EQ(first->domStatus, Domain::INITED);
    // Frees 0x0004 while "b" still holds 0x0008, so the next domain must take the lowest free bit
    // and not the one after the last given out.
    UnloadFully("a");
    Domain* third = manager->CreateDomain("c");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->domainPriv->refMask, 0x0004u);
}

TEST_F(DomainTest, TheFifteenthLiveDomainIsRefusedUntilOneUnloads)
{
    // The fourteen masks run from 0x0004 << 0 to 0x0004 << 13, which is 0x8000, the top bit of a
    // 16-bit mask. A fifteenth domain would have no bit left.
    for (int i = 0; i < DomainMgr::kMaxLiveDomains; ++i)
    {
        Domain* domain = manager->CreateDomain(("d" + std::to_string(i)).c_str());
        ASSERT_NE(domain, nullptr) << i;
        EXPECT_EQ(domain->domainPriv->refMask, 0x0004u << i);
    }
    EXPECT_EQ(manager->DomainRequest("one-too-many", nullptr, 0), nullptr);
    EXPECT_NE(reports.find("14 domains are loaded"), std::string::npos) << reports;
    // The refusal must leave no half-made domain behind under that name.
    EXPECT_EQ(manager->FindDomain("one-too-many"), nullptr);

    UnloadFully("d13"); // frees bit 0x8000
    Domain* late = manager->DomainRequest("one-too-many", nullptr, 0);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->domainPriv->refMask, 0x8000u);
}

TEST_F(DomainTest, NamesAreLowerCasedAndANameOf128CharactersIsRefusedNotCut)
{
    Domain* domain = manager->DomainRequest("Level01", nullptr, 0);
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(domain->Name(), "level01");
    EXPECT_EQ(manager->DomainRequest("LEVEL01", nullptr, 0), domain) << "the same domain, not loaded again";

    // The limit counts the terminator: 127 characters and a zero fill 128 bytes.
    const std::string fits(127, 'x');
    const std::string tooLong(128, 'x');
    EXPECT_EQ(manager->DomainRequest(tooLong.c_str(), nullptr, 0), nullptr);
    EXPECT_NE(reports.find("shorter than 128"), std::string::npos) << reports;
    // Checked before the 127-character name is requested: had the long name been cut to fit, the
    // cut form would be found here.
    EXPECT_EQ(manager->FindDomain(fits.c_str()), nullptr) << "no cut name was made";
    Domain* longest = manager->DomainRequest(fits.c_str(), nullptr, 0);
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(std::strlen(longest->Name()), 127u);
}

TEST_F(DomainTest, UnloadingAnUnknownDomainDoesNothing)
{
    Domain* domain = manager->CreateDomain("kept");
    ASSERT_TRUE(Add(domain, 1, kNoType, {1, 2, 3, 4}));
    manager->UnloadDomain("unknown");
    manager->UnloadDomain(std::string(300, 'y').c_str());
    // Gives an unload started by mistake a frame in which to show itself.
    manager->Update();
    EXPECT_EQ(manager->FindDomain("kept"), domain);
    EXPECT_EQ(domain->domStatus, Domain::INITED);
    EXPECT_FALSE(manager->IsDomainUnloading());
    EXPECT_NE(entities->FindHandle(1), nullptr);
}

// --- What a load queues --------------------------------------------------------------------

TEST_F(DomainTest, ALoadQueuesTheParcelsOfEachLanguageFromNeutralOnAndACheckpoint)
{
    // A language expands from general to specific: 0x0409 has the primary language 9, so it loads
    // 0, 9 and 0x0409. For 9 the primary and the full language are the same, and for 0 all three
    // are, so repeats are not queued.
    struct Case
    {
        uint16_t langID;
        std::vector<uint16_t> languages;
    };
    const Case cases[] = {
        {0x0409, {0, 9, 0x0409}},
        {9, {0, 9}},
        {0, {0}},
    };
    for (const Case& c : cases)
    {
        Domain* domain = manager->CreateDomain("queued");
        // Called directly and without an Update, so the queue can be read before any activity has
        // run.
        domain->domainPriv->StartLoad(c.langID);
        EXPECT_EQ(domain->domStatus, Domain::LOADING);

        struct Queued
        {
            uint32_t kind;
            uint16_t lang;
            int key;
            bool operator==(const Queued&) const = default;
        };
        std::vector<Queued> expected;
        for (uint16_t lang : c.languages)
        {
            // Four parcels per language, with textures in two parcels told apart by their keys 0
            // and 1. For 0x0409 that makes twelve parcels, then one checkpoint.
            expected.push_back({Loader::SECTION_TYPE_MEMFAST, lang, 0});
            expected.push_back({Loader::SECTION_TYPE_PARCEL, lang, 0});
            expected.push_back({Loader::SECTION_TYPE_TEXTURE, lang, 0});
            expected.push_back({Loader::SECTION_TYPE_TEXTURE, lang, 1});
        }
        std::vector<Queued> queued;
        int checkpoints = 0;
        // Parcels are collected in queue order, so the comparison below checks the order as well
        // as the contents.
        for (Domains::Activity* activity : domain->domainPriv->activityQueue)
        {
            if (auto* parcel = dynamic_cast<Domains::ActLoadParcel*>(activity))
                queued.push_back({parcel->SectionType(), parcel->parcelLangID, parcel->UserKey()});
            else if (auto* checkpoint = dynamic_cast<Domains::ActCheckpoint*>(activity))
            {
                EXPECT_EQ(checkpoint->checkpoint, Domains::ActCheckpoint::CHECKPOINT_LOADED);
                EXPECT_EQ(activity, domain->domainPriv->activityQueue.Back()[0]) << "the checkpoint comes last";
                ++checkpoints;
            }
        }
        EXPECT_EQ(queued, expected) << "language 0x" << std::hex << c.langID;
        EXPECT_EQ(checkpoints, 1);
        manager->UnloadDomain("queued"); // aborts the parcels before any of them ran
        for (int frame = 0; frame < 10 && manager->FindDomain("queued"); ++frame)
            manager->Update();
        // The next case creates a domain of the same name, so this one has to be gone.
        ASSERT_EQ(manager->FindDomain("queued"), nullptr);
    }
}

// --- Registration: languages and references ------------------------------------------------------

TEST_F(DomainTest, AMoreSpecificLanguageReplacesACopyAndAFullLanguageCopyStays)
{
    struct Case
    {
        uint16_t present;
        uint16_t arriving;
        bool replaced;
    };
    const Case cases[] = {
        {0, 9, true},           // neutral gives way to the primary language
        {9, 0x0409, true},      // primary gives way to the full language
        {0, 0x0409, true},
        {0x0409, 9, false},     // a full language copy is never replaced
        {0x0409, 0x0809, false},
        {9, 9, false},          // the same language: the first copy stays
        {0, 0, false},
    };
    // All cases share one domain, and each takes a new uid, so no case sees a copy left by
    // another.
    Domain* domain = manager->CreateDomain("lang");
    uint64_t uid = 100;
    for (const Case& c : cases)
    {
        ++uid;
        ASSERT_TRUE(Add(domain, uid, kNoType, {0xAA, 0xAA, 0xAA, 0xAA}, c.present));
        // Add's result doubles as the answer: true when the arriving copy took over, false when
        // the present one stayed. The byte 0xAA or 0xBB then shows whose data survived.
        EXPECT_EQ(Add(domain, uid, kNoType, {0xBB, 0xBB, 0xBB, 0xBB}, c.arriving), c.replaced);
        const EntityHandleBase* handle = entities->FindHandle(uid);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->langID, c.replaced ? c.arriving : c.present) << c.present << " then " << c.arriving;
        EXPECT_EQ(*static_cast<const uint8_t*>(handle->BlobData()), c.replaced ? 0xBB : 0xAA);
        EXPECT_EQ(handle->domRefMaskList, domain->domainPriv->refMask);
        // A replacement must not leave the domain's tree pointing at the old handle, so the lookup
        // has to return the very handle that the entity manager holds.
        EXPECT_EQ(domain->domainPriv->myHandleTree.Find(*handle), handle) << "the copy kept is in the tree";
    }
    EXPECT_EQ(domain->GetAssetCount(), int(std::size(cases))) << "a replaced copy's uid is listed once";
    EXPECT_EQ(entities->HandleCount(), int(std::size(cases)));
    // Every refused or replaced copy gave its block back.
    EXPECT_EQ(mainVolume->AllocatedBytes() - emptyMain, int(std::size(cases)) * 64);
}

TEST_F(DomainTest, ASharedBlobLivesUntilItsLastDomainUnloadsWhicheverGoesFirst)
{
    // Both unload orders are run, since the first domain owns the memory and the second only
    // refers to it. The masks are the same in each round because both bits are free again at its
    // end.
    for (const bool firstGoesFirst : {true, false})
    {
        Domain* first = manager->CreateDomain("first");
        Domain* second = manager->CreateDomain("second");
        ASSERT_TRUE(Add(first, 7, kNoType, {1, 2, 3, 4}));
        // False does not mean that nothing happened: the second domain's bit is still added to the
        // handle, giving 0x0004 | 0x0008 = 0x000C, while the memory stays with the first.
        EXPECT_FALSE(Add(second, 7, kNoType, {9, 9, 9, 9})) << "an equal-language copy stays as it is";
        ASSERT_TRUE(Add(second, 8, kNoType, {5, 6, 7, 8}));

        EntityHandleBase* shared = entities->FindHandle(7);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(entities->HandleCount(), 2);
        EXPECT_EQ(shared->domRefMaskList, 0x000C);
        EXPECT_EQ(shared->memOwnerRefMask, 0x0004);
        EXPECT_EQ(second->GetAssetCount(), 2) << "the second domain records the shared blob";

        UnloadFully(firstGoesFirst ? "first" : "second");
        shared = entities->FindHandle(7);
        ASSERT_NE(shared, nullptr) << "the other domain still holds it";
        EXPECT_EQ(shared->domRefMaskList, firstGoesFirst ? 0x0008 : 0x0004);
        // If the owner goes first, ownership passes to the domain that remains, from 0x0004 to
        // 0x0008; if the other goes first, the owner stays 0x0004. The bytes are the first
        // domain's in either case.
        EXPECT_EQ(shared->memOwnerRefMask, shared->domRefMaskList);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(shared->BlobData()),
                                       static_cast<uint8_t*>(shared->BlobData()) + 4),
                  (std::vector<uint8_t>{1, 2, 3, 4}));

        UnloadFully(firstGoesFirst ? "second" : "first");
        EXPECT_EQ(entities->FindHandle(7), nullptr);
        EXPECT_EQ(entities->HandleCount(), 0);
        EXPECT_EQ(mainVolume->AllocatedBytes(), emptyMain) << "every blob's block is back";
    }
}

TEST_F(DomainTest, ABlobRefusedByItsCheckAndFixIsDroppedAndTheNextOneRegisters)
{
    const Schema::RecordType& timer = *Schema::FindRecordType("Timer");
    const std::vector<uint8_t> good = Tools::WriteRecord(timer, {{"Value", 2.0}});
    // Four bytes are too few for a Timer record, so the type's check refuses the blob; the
    // complete record under the same key registers below.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + 4);
    Domain* domain = manager->CreateDomain("fix");

    EXPECT_FALSE(Add(domain, 1, xStrHash("Timer"), truncated));
    // The report names the refused blob by its uid, here 1, in sixteen hex digits.
    EXPECT_NE(reports.find("0x0000000000000001"), std::string::npos) << reports;
    EXPECT_EQ(entities->FindHandle(1), nullptr);
    EXPECT_EQ(mainVolume->AllocatedBytes(), emptyMain) << "the refused blob's memory is released";
    EXPECT_EQ(domain->GetAssetCount(), 0);

    EXPECT_TRUE(Add(domain, 2, xStrHash("Timer"), good));
    ASSERT_NE(entities->FindHandle(2), nullptr);
    EXPECT_EQ(domain->GetAssetCount(), 1);
}

// --- Activation --------------------------------------------------------------------------

TEST_F(DomainTest, ActivationFollowsCreationOrderThenUidThreeHandlesAFrameAtFourHundredthsEach)
{
    // Three types in creation order, so the index into this list gives the activation rank of each
    // blob below.
    const std::vector<uint32_t> types = CreatableTypes(3);
    Domain* domain = manager->CreateDomain("act");
    // Registered out of order.
    const std::pair<uint64_t, uint32_t> blobs[] = {
        {50, KeyOf(types[2])}, {40, KeyOf(types[0])}, {0xFFFFFFFF00000000ull, KeyOf(types[1])},
        {30, KeyOf(types[1])}, {10, KeyOf(types[2])}, {20, KeyOf(types[0])},
        {5, KeyOf(types[2])},
    };
    for (const auto& [uid, key] : blobs)
        ASSERT_TRUE(Add(domain, uid, key, {0, 0, 0, 0}));
    // No load ran, so the status that a finished load would leave is set by hand before the
    // hand-off.
    domain->domStatus = Domain::LOADED;
    domain->domainPriv->HandOffToWorld();
    EXPECT_EQ(domain->domStatus, Domain::ACTIVATING);

    ChargingClock clock(0.04);
    OSSetClock(&clock);
    std::vector<size_t> perFrame;
    // Stops at ACTIVE, with ten frames as a guard; perFrame gets one number for each Update.
    for (int frame = 0; frame < 10 && domain->domStatus != Domain::ACTIVE; ++frame)
    {
        const size_t before = created.size();
        manager->Update();
        perFrame.push_back(created.size() - before);
    }
    OSSetClock(nullptr);

    // Type order comes first: types[0] gives 20 and 40, types[1] gives 30 and the large uid,
    // types[2] gives 5, 10 and 50. The large uid tests a full unsigned 64-bit compare: its low
    // half is 0 and its sign bit is set, so a 32-bit or signed compare would put it before 30.
    EXPECT_EQ(created, (std::vector<uint64_t>{20, 40, 30, 0xFFFFFFFF00000000ull, 5, 10, 50}));
    // Three a frame (the third reading passes 0.1 s); the walk's end, then the
    // hand-off checkpoint.
    EXPECT_EQ(perFrame, (std::vector<size_t>{3, 3, 1, 0}));
    EXPECT_EQ(domain->domStatus, Domain::ACTIVE);
    // Activation takes exactly one reference on each handle, which the unload has to drop again.
    for (const auto& [uid, key] : blobs)
        EXPECT_EQ(entities->FindHandle(uid)->rc.count, 1) << uid;
}

TEST_F(DomainTest, AnUnloadDuringActivationDropsOnlyTheReferencesTaken)
{
    const std::vector<uint32_t> types = CreatableTypes(1);
    Domain* domain = manager->CreateDomain("half");
    // Uids 1 to 5 are to become entities; 6 and 7 are the two kinds that activation passes over
    // without taking a reference.
    for (uint64_t uid = 1; uid <= 5; ++uid)
        ASSERT_TRUE(Add(domain, uid, KeyOf(types[0]), {0, 0, 0, 0}));
    ASSERT_TRUE(Add(domain, 6, KeyOf(types[0]), {0, 0, 0, 0}, 0, 0)); // asks for no entity
    ASSERT_TRUE(Add(domain, 7, kNoType, {0, 0, 0, 0}));                // of no type
    domain->domainPriv->HandOffToWorld();
    ChargingClock clock(0.04);
    OSSetClock(&clock);
    // A single frame, so the unload below finds the walk partly done: 7, 1 and 2 visited, 3 to 6
    // not yet reached.
    manager->Update();
    OSSetClock(nullptr);
    // The types' creation order puts the untyped blob first: two of the first
    // three handles make entities.
    ASSERT_EQ(created, (std::vector<uint64_t>{1, 2}));
    // The release must tell handles with a reference from those without: 1 and 2 hold one, the
    // others none. Dropping one from each handle alike would take the counts of the others below
    // zero.
    UnloadFully("half");
    EXPECT_EQ(entities->HandleCount(), 0);
    EXPECT_EQ(mainVolume->AllocatedBytes(), emptyMain);

    // The same seven blobs, now activated to the end on the normal clock, to show which handles
    // take a reference at all.
    Domain* whole = manager->CreateDomain("whole");
    for (uint64_t uid = 1; uid <= 7; ++uid)
        ASSERT_TRUE(Add(whole, uid, uid == 7 ? kNoType : KeyOf(types[0]), {0, 0, 0, 0}, 0, uid == 6 ? 0 : 1));
    whole->domainPriv->HandOffToWorld();
    for (int frame = 0; frame < 10 && whole->domStatus != Domain::ACTIVE; ++frame)
        manager->Update();
    for (uint64_t uid = 1; uid <= 7; ++uid)
        EXPECT_EQ(entities->FindHandle(uid)->rc.count, uid <= 5 ? 1 : 0) << uid;
}

// The asset list spans several blocks (256 ids a block); the release walks it
// across frames, picking up each frame where the last one stopped.
TEST_F(DomainTest, TheReleaseWalksAnAssetListOfSeveralBlocksAcrossFrames)
{
    // 600 ids fill two blocks of 256 and put 88 in a third, so the walk crosses two block borders.
    constexpr uint64_t kBlobs = 600;
    Domain* domain = manager->CreateDomain("long");
    for (uint64_t uid = 1; uid <= kBlobs; ++uid)
        ASSERT_TRUE(Add(domain, uid * 7, kNoType, {1, 2, 3, 4}));
    ASSERT_EQ(domain->GetAssetCount(), int(kBlobs));
    // Uids are multiples of 7, so an index returned in place of an id would not match: index 0
    // holds 7 and index 599 holds 4200.
    for (int i = 0; i < int(kBlobs); ++i)
        ASSERT_EQ(domain->GetAssetIDFromList(i), uint64_t(i + 1) * 7) << "in the order added, at " << i;

    // Every clock reading moves a thousandth of a second: 100 releases a frame.
    ChargingClock clock(0.001);
    OSSetClock(&clock);
    manager->UnloadDomain("long");
    int frames = 0;
    for (; frames < 100 && manager->FindDomain("long"); ++frames)
    {
        const int before = entities->HandleCount();
        manager->Update();
        // At 0.001 s a reading, a slice of 0.1 s is used up after 100 releases. A larger drop
        // would mean that the walk ignores the clock.
        EXPECT_LE(before - entities->HandleCount(), 100) << "frame " << frames;
    }
    OSSetClock(nullptr);
    EXPECT_EQ(manager->FindDomain("long"), nullptr);
    // 600 releases at no more than 100 a frame need at least 6 frames; further frames may go to
    // the other steps of the unload.
    EXPECT_GE(frames, int(kBlobs / 100));
    EXPECT_EQ(entities->HandleCount(), 0);
    EXPECT_EQ(mainVolume->AllocatedBytes(), emptyMain);
}

} // namespace
