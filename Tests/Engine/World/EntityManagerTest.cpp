// Entity handles and the entity manager over blobs in the main memory volume.
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Schema/Sext/Logic.h"
#include "Schema/Sext/NPC.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

using World::EntityHandleBase;
using World::EntityManager;

// Register hands this object over by address, so it sits at namespace scope, where it outlives
// every fixture and the blocks acquired with it.
Domains::MemCallbacks kTestBlobs("test blob");

// The type's index in the RTTID table, used both to compare with a handle's typeID and to patch
// the table. It is not the registration key, which is the hash of the type's name.
constexpr uint32_t kTimer = 91;

// A started entity manager and memory volumes; blobs are placed in the main volume.
class EntityManagerTest : public ::testing::Test
{
protected:
    // The memory volumes come up before the entity manager, and TearDown takes the two down in the
    // opposite order. A failed assertion ends the set-up at once, so manager is not fetched from a
    // manager that was not created.
    void SetUp() override
    {
        ASSERT_TRUE(Domains::DynaMemMgr::Create());
        ASSERT_TRUE(World::CreateEntityManager());
        manager = World::GetEntityManager();
        // The render list works in an array that belongs to the fixture, so TearDown has to take
        // the pool back before the fixture is destroyed.
        World::entitiesUpdateRender.SetPool(renderList, World::kUpdateRenderCapacity);
        // The lambda captures nothing and reaches the fixture's string through its second
        // argument. Text is appended, so the reports of one test pile up until the test clears
        // them.
        OSSetReportSink([](const char* text, void* out) { *static_cast<std::string*>(out) += text; }, &reports);
    }

    void TearDown() override
    {
        // The sink holds the address of reports, so it is detached before anything else ends. A
        // later report would otherwise write into a string that is gone.
        OSSetReportSink(nullptr, nullptr);
        World::entitiesUpdateRender.SetPool(nullptr, 0);
        World::DestroyEntityManager();
        Domains::DynaMemMgr::Destroy();
        // The RTTID table is global, and a patch left in it would change the tests that follow.
        // Entries go back in the order in which they were saved, so a test patches a type's slot
        // only once.
        for (auto& [tid, saved] : patchedCreates)
            Util::g_rttidDataTable[tid].createCB = saved;
        for (auto& [tid, saved] : patchedFixes)
            Util::g_rttidDataTable[tid].fixCB = saved;
    }

    // Registers a blob of the given bytes the way a parcel does.
    EntityHandleBase* Register(uint64_t uid, uint32_t key, const std::vector<uint8_t>& bytes, bool* accepted = nullptr)
    {
        Domains::MemHandle* block = Domains::DynaMem::Acquire(static_cast<int>(bytes.size()), 64, &kTestBlobs,
                                                              Domains::MEMVOL_IDX_MAIN);
        EXPECT_NE(block, nullptr);
        std::memcpy(block->Data(), bytes.data(), bytes.size());
        EntityHandleBase* handle = manager->InsertHandle(uid);
        if (!handle)
        {
            // InsertHandle gives null when the pool is full. No handle has taken the block at that
            // point, so it is released here.
            Domains::DynaMem::Release(block);
            return nullptr;
        }
        // The blob goes in with the hashed key from its header side; InitForBlobloid turns that
        // key into the type index that the handle then carries.
        Domains::BlobAddArg arg{static_cast<int>(key), static_cast<int>(bytes.size()), block, 0, 0, 0, nullptr};
        // A refusal does not take the handle back. The caller still gets it, learns of the refusal
        // only through accepted, and has to call RemoveHandle to free the uid.
        const bool ok = handle->InitForBlobloid(arg);
        if (accepted)
            *accepted = ok;
        return handle;
    }

    // The tools' writer makes the record in its stored form, so each timer goes through the same
    // fix at registration as a blob read from a parcel.
    EntityHandleBase* RegisterTimer(uint64_t uid, double value = 1.0)
    {
        return Register(uid, xStrHash("Timer"),
                        Tools::WriteRecord(*Schema::FindRecordType("Timer"), {{"Value", value}}));
    }

    // Keeps the present function for TearDown before replacing it. Call this before the first
    // Activate of a handle of the type, since that is when the create function runs.
    void PatchCreate(uint32_t tid, Util::RTTID_CreateFn create)
    {
        patchedCreates.emplace_back(tid, Util::g_rttidDataTable[tid].createCB);
        Util::g_rttidDataTable[tid].createCB = create;
    }

    // Borrowed from World: valid from SetUp until DestroyEntityManager in TearDown.
    EntityManager* manager = nullptr;
    // Backing store of World::entitiesUpdateRender. Its elements are not initialised, so read the
    // list through that object and its Size, not through this array.
    EntityHandleBase* renderList[World::kUpdateRenderCapacity];
    std::string reports;
    std::vector<std::pair<uint32_t, Util::RTTID_CreateFn>> patchedCreates;
    // Filled directly by the test that swaps a type's fix record; each entry holds the type index
    // and the record pointer to put back.
    std::vector<std::pair<uint32_t, const Schema::RecordType*>> patchedFixes;
};

TEST_F(EntityManagerTest, HandlesAreFoundByUidAndByTypeInUnsignedUidOrder)
{
    // The values tell a full unsigned comparison from two wrong ones. Comparing only the low 32
    // bits would put 1 << 32 first, as its low word is 0; a signed comparison would read the last
    // uid as -16 and put that first.
    const uint64_t uids[] = {1ull << 32, (1ull << 32) - 1, 0xFFFFFFFFFFFFFFF0ull};
    for (uint64_t uid : uids)
        ASSERT_NE(RegisterTimer(uid), nullptr);

    EXPECT_EQ(manager->CountEntityByType(kTimer), 3u);
    EXPECT_EQ(manager->FindEntityHandleByType(kTimer, 0)->blobUID, (1ull << 32) - 1);
    EXPECT_EQ(manager->FindEntityHandleByType(kTimer, 1)->blobUID, 1ull << 32);
    EXPECT_EQ(manager->FindEntityHandleByType(kTimer, 2)->blobUID, 0xFFFFFFFFFFFFFFF0ull);
    // With three timers the valid indices are 0 to 2, so 3 is the first one past the end and has
    // to give null in both look-ups.
    EXPECT_EQ(manager->FindEntityHandleByType(kTimer, 3), nullptr);
    EXPECT_EQ(manager->FindEntityByType(kTimer, 3), nullptr);
    EXPECT_EQ(manager->CountEntityByType(kTimer + 1), 0u);

    EntityHandleBase* h = manager->FindHandle(1ull << 32);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(manager->FindAsset(1ull << 32), h->BlobData());
    EXPECT_EQ(manager->FindHandle(12345), nullptr);
    EXPECT_EQ(manager->FindAsset(12345), nullptr);

    // Removal has to reach both look-ups: the uid is no longer found, and the count by type falls
    // from 3 to 2.
    manager->RemoveHandle(h);
    EXPECT_EQ(manager->FindHandle(1ull << 32), nullptr);
    EXPECT_EQ(manager->CountEntityByType(kTimer), 2u);
}

TEST_F(EntityManagerTest, RegistrationFixesTheBlobOnce)
{
    EntityHandleBase* h = RegisterTimer(0x77, 4.5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->typeID, kTimer);
    // The fix works in place, so the handle's own data can be read as the typed asset straight
    // after registration.
    const auto* timer = static_cast<Sext::xTimerAsset*>(h->BlobData());
    EXPECT_EQ(timer->base.baseType.get(), kTimer) << "the header's key became the type index";
    EXPECT_EQ(timer->Value.get(), 4.5f);
}

TEST_F(EntityManagerTest, UnknownAndZeroKeysRegisterWithoutFix)
{
    // A pattern without zero bytes, so that the memcmp below would notice a fix that changed the
    // blob.
    const std::vector<uint8_t> bytes(32, 0xAB);
    // The two keys end differently: one that matches no type gives RTTID_ROOT, while key 0 gives
    // RTTID_UNKNOWN. Neither counts as a refusal.
    EntityHandleBase* unknown = Register(1, 0xDEADBEEF, bytes);
    EntityHandleBase* zero = Register(2, 0, bytes);
    ASSERT_NE(unknown, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(unknown->typeID, Util::RTTID_ROOT);
    EXPECT_EQ(zero->typeID, Util::RTTID_UNKNOWN);
    EXPECT_EQ(0, std::memcmp(unknown->BlobData(), bytes.data(), bytes.size()));
    unknown->Activate();
    EXPECT_EQ(unknown->entity, nullptr) << "no create function: activation only counts";
    EXPECT_EQ(unknown->rc.count, 1);
    unknown->Deactivate();
    EXPECT_EQ(unknown->rc.count, 0);
}

// A test entity that counts its ends.
struct CountingEntity : World::Entity
{
    using World::Entity::Entity;
    // The entity owns itself and is gone when this returns, so the caller must not touch it
    // afterwards. The counter is static and survives the delete.
    void Deactivate() override
    {
        ++deactivations;
        delete this;
    }
    void UpdateRender() override { ++renders; }
    // The counters are shared by all tests in the process, so a test sets those it reads back to
    // zero before it starts.
    static inline int deactivations = 0;
    static inline int renders = 0;
    static inline int creates = 0;
};

// Matches the create function slot of the RTTID table. The entity is allocated with new because
// its Deactivate deletes it.
World::Entity* CreateCounting(EntityHandleBase* handle, void*)
{
    ++CountingEntity::creates;
    return new CountingEntity(handle);
}

TEST_F(EntityManagerTest, FirstReferenceMakesTheEntityAndTheLastEndsIt)
{
    PatchCreate(kTimer, CreateCounting);
    CountingEntity::creates = CountingEntity::deactivations = 0;
    EntityHandleBase* h = RegisterTimer(5);

    // The count goes 1, 2, 1, 0 over the four calls. Only the step from 0 to 1 creates the entity,
    // and only the step from 1 to 0 ends it and clears the handle's pointer.
    h->Activate();
    h->Activate();
    EXPECT_EQ(CountingEntity::creates, 1);
    h->Deactivate();
    EXPECT_NE(h->entity, nullptr);
    EXPECT_EQ(h->rc.count, 1);
    EXPECT_EQ(CountingEntity::deactivations, 0);
    h->Deactivate();
    EXPECT_EQ(CountingEntity::deactivations, 1);
    EXPECT_EQ(h->entity, nullptr);
}

TEST_F(EntityManagerTest, RenderListTakesOnlyFlaggedHandlesAndSkipsUnreferencedOnes)
{
    PatchCreate(kTimer, CreateCounting);
    CountingEntity::renders = 0;
    EntityHandleBase* flagged = RegisterTimer(1);
    EntityHandleBase* plain = RegisterTimer(2);
    // The flag has to be set before AddEntityToWorld, which decides there whether the handle joins
    // the render list.
    flagged->updateFlags |= EntityHandleBase::UPDATE_RENDER;

    for (EntityHandleBase* h : {flagged, plain})
    {
        h->Activate();
        h->AddEntityToWorld();
    }
    ASSERT_EQ(World::entitiesUpdateRender.Size(), 1);
    World::UpdateRenderList();
    EXPECT_EQ(CountingEntity::renders, 1);

    // This drops the only reference, and the entity deletes itself. The handle is still listed, so
    // the render pass must check for that rather than call through to an entity that no longer
    // exists.
    flagged->Deactivate();
    World::UpdateRenderList();
    EXPECT_EQ(CountingEntity::renders, 1) << "a listed handle without references is skipped";
    EXPECT_EQ(World::entitiesUpdateRender.Size(), 1) << "and stays listed";
    flagged->RemoveEntityFromWorld();
    EXPECT_EQ(World::entitiesUpdateRender.Size(), 0);
    plain->Deactivate();
}

TEST_F(EntityManagerTest, CollisionMeshBlobIsFixedPastItsHeaderAndCreatedWithItsData)
{
    // The record behind the header is fixed as the type's record says; a timer
    // record stands in for the collision-mesh record here.
    constexpr uint32_t kCollisionMesh = 34;
    patchedFixes.emplace_back(kCollisionMesh, Util::g_rttidDataTable[kCollisionMesh].fixCB);
    Util::g_rttidDataTable[kCollisionMesh].fixCB = Schema::FindRecordType("Timer");
    // Static, so that the lambda below can write to it without a capture and still serve as a
    // plain create function.
    static void* created;
    // Returning null is allowed: the handle then has no entity, and the later Deactivate only
    // lowers the count.
    PatchCreate(kCollisionMesh, [](EntityHandleBase*, void* data) -> World::Entity* {
        created = data;
        return nullptr;
    });

    const std::vector<uint8_t> record = Tools::WriteRecord(*Schema::FindRecordType("Timer"), {{"Value", 7.0}});
    // 16 bytes of header and 48 of packfile come first, so the record appended below starts at
    // byte 64, which is where the test looks for the fixed timer.
    std::vector<uint8_t> bytes(16 + 48, 0);
    Endian::StoreBig<uint32_t>(&bytes[0], 0x4841564B);
    Endian::StoreBig<uint32_t>(&bytes[4], 48); // the packfile's size
    bytes.insert(bytes.end(), record.begin(), record.end());

    EntityHandleBase* h = Register(9, xStrHash("CollisionMesh"), bytes);
    ASSERT_NE(h, nullptr);
    const auto* timer = reinterpret_cast<Sext::xTimerAsset*>(static_cast<char*>(h->BlobData()) + 64);
    EXPECT_EQ(timer->base.baseType.get(), kTimer);
    h->Activate();
    // The create function gets the start of the blob, header included, and not the record at byte
    // 64.
    EXPECT_EQ(created, h->BlobData());
    h->Deactivate();

    // A header that claims more than the blob holds is refused.
    Endian::StoreBig<uint32_t>(&bytes[4], 4000);
    // Starts as true, so the check below fails if Register returns before it has a result to
    // store. The vector can be used again because Register fixed a copy and left these bytes in
    // stored form.
    bool accepted = true;
    EntityHandleBase* bad = Register(10, xStrHash("CollisionMesh"), bytes, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_NE(reports.find("collision-mesh header"), std::string::npos) << reports;
    manager->RemoveHandle(bad);
}

// Only a collision mesh has the physics header: the record of another type
// whose first word reads as the header's tag is checked and fixed from the
// blob's start, where its readers read it (an offset past its end refuses it).
TEST_F(EntityManagerTest, AnotherTypesRecordStartingWithTheHeadersTagIsFixedFromItsStart)
{
    std::vector<uint8_t> bytes =
        Tools::WriteRecord(*Schema::FindRecordType("NPCTemplate"), {{"Collectibles", {{{"Type", 1}}}}});
    // The character uid's first word reads as the tag; its second as a small packfile.
    Endian::StoreBig<uint32_t>(&bytes[0], 0x4841564B);
    // If these words were taken for a header, the fix would start at 16 + 8 = 24 and leave the
    // real offsets untouched, so the reads below would not find the collectible.
    Endian::StoreBig<uint32_t>(&bytes[4], 8);
    EntityHandleBase* h = Register(11, xStrHash("NPCTemplate"), bytes);
    ASSERT_NE(h, nullptr);
    const auto* stored = static_cast<const Sext::NPCTemplate*>(h->BlobData());
    ASSERT_EQ(stored->Collectibles.size(), 1u);
    EXPECT_EQ(stored->Collectibles.begin()->Type.get(), 1u) << "fixed where it is read";

    Endian::StoreBig<uint32_t>(&bytes[272], 0x999A0001); // the collectibles' offset, far past the end
    bool accepted = true;
    EntityHandleBase* bad = Register(12, xStrHash("NPCTemplate"), bytes, &accepted);
    EXPECT_FALSE(accepted);
    manager->RemoveHandle(bad);
}

TEST_F(EntityManagerTest, RefusedBlobIsReportedWithUidAndTypeAndNeverListedByType)
{
    std::vector<uint8_t> bytes = Tools::WriteRecord(*Schema::FindRecordType("Timer"), {{"Value", 1.0}});
    Endian::StoreBig<uint32_t>(&bytes[32], 0x00FFFFF0); // the link array's data, far past the end
    bool accepted = true;
    EntityHandleBase* h = Register(0xABCDEF, xStrHash("Timer"), bytes, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_NE(reports.find("blob 0x0000000000ABCDEF of type Timer"), std::string::npos) << reports;
    // The refused handle still exists under its uid here, but the look-up by type does not see it.
    // Only the RemoveHandle below brings HandleCount to 0.
    EXPECT_EQ(manager->CountEntityByType(kTimer), 0u);
    manager->RemoveHandle(h);
    EXPECT_EQ(manager->FindHandle(0xABCDEF), nullptr);
    EXPECT_EQ(manager->HandleCount(), 0);
}

// A blob of each record family with an offset past its end or a count larger than
// the rest of the blob: refused at registration, reported with its uid, its type
// and the field.
TEST_F(EntityManagerTest, DamagedRecordsOfEachFamilyAreReportedWithUidTypeAndField)
{
    // One element with default fields is enough to make the array non-empty, so that its count and
    // offset words are in use and can be damaged.
    const nlohmann::json oneLink = {{"EventLinksArray", {nlohmann::json::object()}}};
    struct Case
    {
        // Kept apart from the name in the report because the two can differ: the record Player is
        // reported as type PlayerOG.
        const char* record; // registered name
        const char* type;   // type name in the report
        nlohmann::json value;
        size_t at;          // the damaged word
        // Replaces either an offset or a count. The offset 0xFFFFFFFF also covers wrap-around,
        // since in 32 bits adding 1 to it gives 0, which would look as if it lay inside the blob.
        uint32_t word;
        const char* field;
    } const cases[] = {
        {"Player", "PlayerOG", {{"EventLinksNew", oneLink}}, 300, 0xFFFFFFFF, "EventLinksArray"},
        {"Platform", "Platform", {{"modelInstance", {{"renderCustomizers", {nlohmann::json::object()}}}}}, 108,
         0x7FFFFFF0, "renderCustomizers"},
        {"Destructible", "Destructible", {{"States", {nlohmann::json::object()}}}, 48, 1000, "States"},
        {"Springboard", "Springboard", {{"EventLinksNew", oneLink}}, 72, 0x7FFFFFF0, "EventLinksArray"},
        {"AnimationSet", "AnimationSet", {{"Animations", {{{"Name", "idle"}}}}}, 4, 0x10000, "Animations"},
        {"ProjectileAsset", "ProjectileAsset",
         {{"ProjectilePhysicsData", {{"SoundsPhysics", {{"SoundHit", {{"sourceString", "hit"}}}}}}}}, 80 + 32,
         0x7FFFFFF0, "sourceString"},
        {"FloatingCollectible", "FloatingCollectible", {{"EventLinksNew", oneLink}}, 16, 0xFFFFFFFF,
         "EventLinksArray"},
        {"CurveCamera", "CurveCamera", {{"NumCurvesType", 1}, {"TwoCurve", {{"BeadValues", {nlohmann::json::object()}}}}},
         60, 0x7FFFFFF0, "BeadValues"},
        {"Camera_Tweak", "Camera_Tweak", {{"EventLinksNew", oneLink}}, 72, 500, "EventLinksArray"},
    };
    // Incremented before use, so the first case gets 0x5001 and no two cases share a uid.
    uint64_t uid = 0x5000;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = Tools::WriteRecord(*Schema::FindRecordType(c.record), c.value);
        // The damage is done after the record is written, so one word is wrong and the rest is
        // well formed. The field named in the report can then be checked exactly.
        Endian::StoreBig<uint32_t>(&bytes[c.at], c.word);
        reports.clear();
        bool accepted = true;
        EntityHandleBase* h = Register(++uid, Schema::FindRecordType(c.record)->key, bytes, &accepted);
        EXPECT_FALSE(accepted) << c.record;
        char expected[96];
        // The space at the end of the format keeps a type name from matching a longer one that
        // starts with it.
        snprintf(expected, sizeof expected, "blob 0x%016llX of type %s ", static_cast<unsigned long long>(uid), c.type);
        EXPECT_NE(reports.find(expected), std::string::npos) << reports;
        EXPECT_NE(reports.find(std::string("'") + c.field + "'"), std::string::npos) << reports;
        manager->RemoveHandle(h);
    }
}

TEST_F(EntityManagerTest, FullHandlePoolRefusesTheNextRegistration)
{
    // Handles are inserted without blobs, as a handle alone takes up a place in the pool.
    for (int i = 0; i < World::kEntityHandleCount; ++i)
        ASSERT_NE(manager->InsertHandle(1000 + i), nullptr) << i;
    // Uid 1 is not among those in use, which start at 1000, so the refusal comes from the full
    // pool and not from a duplicate. The report text below spells out the pool's size and has to
    // follow a change of kEntityHandleCount.
    EXPECT_EQ(manager->InsertHandle(1), nullptr);
    EXPECT_NE(reports.find("all 13824 handles are in use"), std::string::npos) << reports;
    EXPECT_NE(manager->FindHandle(1000), nullptr);
}

TEST_F(EntityManagerTest, StateDumpListsEveryHandle)
{
    PatchCreate(kTimer, CreateCounting);
    // Only this timer gets a reference, so the dump has to cover a live handle and an unreferenced
    // one.
    RegisterTimer(0x1122334455667788ull)->Activate();
    RegisterTimer(3);
    const std::string dump = System::BuildStateDump();
    // The search text relies on the order of the keys and on uids printed in hex without padding.
    // It stops before the size, which depends on how the record is written.
    EXPECT_NE(dump.find(R"({"uid":"0x3","type":91,"typeName":"Timer","size":)"), std::string::npos) << dump;
    EXPECT_NE(dump.find(R"("uid":"0x1122334455667788","type":91,"typeName":"Timer","size":)"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find(R"("live":true)"), std::string::npos) << dump;
    // Drops the last reference so that the entity deletes itself while the manager still exists.
    manager->FindHandle(0x1122334455667788ull)->Deactivate();
}

} // namespace
