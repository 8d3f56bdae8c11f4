// Fuzzes the reading of animation sets, packages and lists. The input's first
// byte picks the record (set, package, list) and how it is made: even, the
// rest is the blob as it stands; odd, the tools write a record from names,
// counts and values the input chooses, and the input's remaining bytes are
// then written over it as (offset, value) pairs. A blob that passes the
// record's check and fix is read as at pack load: a set into a table of its
// owner's (which has states of its own), a package into its entries with every
// look-up and a table's lending after it, a list into its table. Two of the
// blob ids the writer chooses from are loaded animations, so records find
// their files; sounds go to a sound system that knows every event.
#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimSet.h"
#include "Core/x/xMemMgr.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Anim/zAnimList.h"
#include "Game/Anim/zAnimPackage.h"
#include "Platform/OS/OS.h"
#include "Schema/RecordType.h"
#include "Tests/fuzz/FuzzBlob.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tools/Records/RecordJson.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Ids the written records choose from; the first two are loaded animations.
const uint64_t kIds[] = {0x7001, 0x7002, 0x7003, 0};

// A cursor over the fuzzer's bytes that the record makers share. It never moves past the end, so
// the bytes left are never fewer than zero.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    // Past the end it gives 0 without moving. A short input therefore still makes a complete
    // record, and since a count read there is 0, the loops come to an end.
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Bytes 0 and 1, modulo 4, give the loaded animations, 2 an id that Setup loads nothing for
    // and 3 the id zero.
    uint64_t Id() { return kIds[Byte() % 4]; }
    size_t Left() const { return size - at; }
};

// Playing always answers 1 and nothing looks at the sound it is given, so the ids in a record need
// not name real sounds.
class AnySound : public zSoundAssetSystem
{
public:
    bool Setup(zSoundAssetMultiple*) override { return true; }
    uint32_t Play(zSoundAssetMultiple*, uint64_t, const xVec3*, uint32_t) override { return 1; }
    void SetVolume(uint32_t, float) override {}
    void Stop(zSoundAssetMultiple*, uint64_t) override {}
    void KeyOff(zSoundAssetMultiple*, uint64_t) override {}
    void StopAll(zSoundAssetMultiple*) override {}
    bool IsLooping(const zSoundAssetMultiple*) override { return false; }
    void Unregister(zSoundAssetMultiple*) override {}
};

// Every set type's owner builds a table with two states of its own.
xAnimTable* OwnTable()
{
    xAnimTable* table = xAnimTableNew("fuzz", 0, nullptr, nullptr);
    // Both names are among those SetRecord chooses from, so a set can meet a state that already
    // exists as well as bring new ones.
    for (const char* name : {"idle", "hit"})
        xAnimTableNewState(table, name, 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, 0, 0);
    return table;
}

// One object stands for every owner. Each creation gives a new table, and the calls that remove
// one do nothing.
class Owners : public xAnimSetNPCTables, public xAnimSetObjectOwner
{
public:
    xAnimTable* _CreateAnimTable(uint32_t, uint64_t) override { return last = OwnTable(); }
    void _DestroyAnimTable(uint32_t, uint64_t) override {}
    xAnimTable* CreateAnimTable(uint64_t) override { return last = OwnTable(); }
    void RemoveAnimTable(uint64_t) override {}

    xAnimTable* last = nullptr;
};

// The count is read first, then the values in the order they are written: braced lists are
// evaluated from left to right, so one input always makes the same record. Times run from 0 to 255
// / 64, just under 4, and an end may come before its start.
json Sounds(Input& in)
{
    json sounds = json::array();
    for (int i = in.Byte() % 6; i > 0; --i)
        sounds.push_back({{"StartTime", in.Byte() / 64.0},
                          {"EndTime", in.Byte() / 64.0},
                          {"Sound", {{"sourceString", "bank"}, {"indices", {{"entries", {in.Byte()}}}}}}});
    return sounds;
}

// As with the sounds, up to five entries, but each names its effect by one of the four ids.
json Effects(Input& in)
{
    json effects = json::array();
    for (int i = in.Byte() % 6; i > 0; --i)
        effects.push_back({{"StartTime", in.Byte() / 64.0}, {"EndTime", in.Byte() / 64.0}, {"FXSpawnID", in.Id()}});
    return effects;
}

// Up to seven animations, each with a name from a short list, so that repeated names and variants
// are common.
json SetRecord(Input& in)
{
    static const char* const kNames[] = {"idle", "walk", "hit", "run"};
    // The variants include an empty one, numbered ones, plain text and a "/@" with no number after
    // it.
    static const char* const kVariants[] = {"", "/@2", "/@7", "dusty", " x", "/@"};
    static const char* const kLayouts[] = {"One", "Two", "Three", "Six", "Grid"};
    json animations = json::array();
    for (int i = in.Byte() % 8; i > 0; --i)
    {
        json a = {{"Name", kNames[in.Byte() % 4]}, {"Variant", kVariants[in.Byte() % 6]}, {"Loop", in.Byte() % 3},
                  {"UserFlag", in.Byte() % 3},     {"Speed", in.Byte() / 32.0}};
        // The layout decides which member is written: the last one, "Grid", gets a grid of its
        // own, the others a flat list of blobs.
        const int layout = in.Byte() % 5;
        a["BlobLayout"] = kLayouts[layout];
        if (layout == 4)
        {
            // x is 0 to 2 and y is 1 or 2, so the grid holds from none to four blobs. The list
            // always has exactly x * y * z entries; sizes that disagree with it can only come from
            // the bytes written over the record later.
            const int x = in.Byte() % 3, y = 1 + in.Byte() % 2, z = 1;
            a["Grid"] = {{"SizeX", x}, {"SizeY", y}, {"SizeZ", z}, {"Blobs", json::array()}};
            for (int k = 0; k < x * y * z; ++k)
                a["Grid"]["Blobs"].push_back(in.Id());
        }
        else
        {
            a["Blobs"] = json::array();
            // Six ids whatever the layout is called, enough for the largest of the named ones.
            for (int k = 0; k < 6; ++k)
                a["Blobs"].push_back(in.Id());
        }
        a["Sounds"] = Sounds(in);
        a["Effects"] = Effects(in);
        a["SoundTriggers"] = json::array();
        for (int k = in.Byte() % 6; k > 0; --k)
            a["SoundTriggers"].push_back({{"UID", in.Id()}, {"EventType", in.Byte() % 5}});
        animations.push_back(a);
    }
    return {{"AnimSetType", in.Byte() % 50}, {"Animations", animations}};
}

// Characters run from 0 to 10, states and kinds from 0 to 2. Several items may name the same
// combination, and the flags to replace sounds or effects are independent of whether any are
// given.
json PackageRecord(Input& in)
{
    json items = json::array();
    for (int i = in.Byte() % 6; i > 0; --i)
        items.push_back({{"StateID", in.Byte() % 3},
                         {"Character", in.Byte() % 11},
                         {"Kind", in.Byte() % 3},
                         {"Blob", in.Id()},
                         {"BlobMiddle", in.Id()},
                         {"BlobRight", in.Id()},
                         {"ReplaceSounds", in.Byte() % 2},
                         {"Sounds", Sounds(in)},
                         {"ReplaceEffects", in.Byte() % 2},
                         {"Effects", Effects(in)}});
    return {{"ItemList", items}, {"VariationNameString", "v"}};
}

// Up to 44 entries, among them ids with no animation behind them.
json ListRecord(Input& in)
{
    json entries = json::array();
    for (int i = in.Byte() % 45; i > 0; --i)
        entries.push_back({{"AnimID", in.Id()}, {"RandomStart", in.Byte() % 2}});
    return {{"EntryList", entries}};
}

// The results are thrown away: what is tested is that every look-up can be made on a package that
// passed its check.
void ReadPackage(zAnimPackage& package, Owners& owners)
{
    // Players run to 13, beyond the characters up to 10 that PackageRecord writes, so look-ups
    // that find no entry are made too.
    for (int player = 0; player < 14; ++player)
    {
        for (uint32_t state = 0; state < 3; ++state)
        {
            // The outputs start as null and zero, so a look-up that leaves them alone does not
            // leave them indeterminate.
            xAnimSoundEffect* sounds = nullptr;
            xAnimVFX_Effect* vfx = nullptr;
            uint32_t count = 0;
            for (int kind = 0; kind < 3; ++kind)
            {
                package.GetRawData(player, state, kind);
                package.GetRawDataByIndex(player, state, kind);
            }
            package.GetSoundData(player, state, &sounds);
            package.GetVFXData(player, state, &vfx, &count);
            package.GetSoundDataByIndex(player, state, &sounds);
            package.GetVFXDataByIndex(player, state, &vfx, &count);
            package.GetShouldOverwriteSound(player, state);
            package.GetShouldOverwriteVFX(player, state);
        }
    }
    package.LoadDefaultAnimSetEffects(owners.CreateAnimTable(0));
}

// The entity manager with the two loaded animations, once.
bool Setup()
{
    // Reports are swallowed, so the runs print nothing through the OS.
    OSSetReportSink([](const char*, void*) {}, nullptr);
    // The type table has to be filled before the name is looked up in it below.
    Util::RTTID_TableInit();
    xMemInit();
    if (!Domains::DynaMemMgr::Create() || !World::CreateEntityManager())
        return false;
    // Static because its address is handed to the allocator, and the blocks stay in use after this
    // function returns.
    static Domains::MemCallbacks kBlobs{"fuzzed animations"};
    // The two ids used are the first two of kIds, which is why their order there matters.
    for (int i = 0; i < 2; ++i)
    {
        Tools::ComboAnimSpec spec;
        spec.frameCount = 10;
        spec.channels.resize(1);
        const std::vector<uint8_t> bytes = Tools::WriteComboAnim(spec);
        Domains::MemHandle* block =
            Domains::DynaMem::Acquire(static_cast<int>(bytes.size()), 64, &kBlobs, Domains::MEMVOL_IDX_MAIN);
        const int tid = Util::RTTID_FindName("ComboAnimBlob");
        // A negative index means the name was not found. It must be tested before the table is
        // read with it.
        if (!block || tid < 0)
            return false;
        // The block is filled before the handle is initialised from it, so the handle never sees a
        // block without its data.
        std::memcpy(block->Data(), bytes.data(), bytes.size());
        World::EntityHandleBase* handle = World::GetEntityManager()->InsertHandle(kIds[i]);
        Domains::BlobAddArg arg{static_cast<int>(Util::g_rttidDataTable[tid].wmlType), static_cast<int>(bytes.size()),
                                block, 0, 0, 0, nullptr};
        if (!handle || !handle->InitForBlobloid(arg))
            return false;
    }
    return true;
}

} // namespace

// The first byte is split: bit 0 chooses between a written record and raw bytes, and the rest
// modulo 3 the record. 3 gives a written package (3 >> 1 = 1), 4 a raw list (4 >> 1 = 2) and 0 a
// raw set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Setup runs on the first call only and its result is kept; if it failed, every later input
    // returns at once.
    static const bool ready = Setup();
    static AnySound sounds;
    static Owners owners;
    // An empty input has no first byte to choose by.
    if (!ready || size == 0 || size > (1u << 16))
        return 0;
    zSetSoundAssetSystem(&sounds);
    xAnimSetInstallNPCTables(&owners);
    // The one owner answers for all these set types, so a set of any of them gets a table.
    for (uint32_t type : {23u, 24u, 26u, 35u, 36u, 37u, 38u})
        xAnimSetInstallObjectOwner(type, &owners);

    Input in{data, size};
    const uint8_t how = in.Byte();
    static const char* const kTypes[] = {"AnimationSet", "AnimPackage", "AnimList"};
    const int kind = (how >> 1) % 3;
    const Schema::RecordType* type = Schema::FindRecordType(kTypes[kind]);
    if (!type)
        return 0;
    std::vector<uint8_t> bytes;
    if (how & 1)
    {
        // Only the chosen maker runs, so it alone takes bytes; what it leaves becomes the changes
        // below.
        const json record = kind == 0 ? SetRecord(in) : kind == 1 ? PackageRecord(in) : ListRecord(in);
        try
        {
            bytes = Tools::WriteRecord(*type, record);
        }
        catch (const std::exception&)
        {
            // The writer refused the values, so there is no blob to read and the input is done.
            return 0;
        }
        // Each change takes three bytes, two for the offset and one for the value; one or two left
        // over are ignored. The offset is taken modulo the record's size: 257 in a record of 200
        // bytes changes byte 57. An empty record is kept out, as the modulo would divide by zero.
        while (in.Left() >= 3 && !bytes.empty())
        {
            const size_t offset = (size_t(in.Byte()) << 8 | in.Byte()) % bytes.size();
            bytes[offset] = in.Byte();
        }
    }
    else
        bytes.assign(data + 1, data + size);

    FuzzBlob blob(bytes.data(), bytes.size());
    // The check and fix work on the blob's own bytes, so the readers below must use blob.data and
    // not the vector. The casts below rest on this having succeeded.
    if (!Schema::CheckAndFix(*type, blob.data, blob.end(), blob.data, nullptr))
        return 0;
    World::EntityHandleBase handle;
    // None of the ids a record can choose, so the blob never refers to itself.
    handle.blobUID = 0x5000;
    // Paired with the pop at the end, which gives back what the run took, so runs do not pile up.
    // A return between the two would break the pairing.
    const int level = xMemPushBase();
    if (kind == 0)
    {
        // The set is read and unloaded with the same id and the same record.
        const auto* set = reinterpret_cast<const Sext::AnimationSet*>(blob.data);
        AnimationSetRead(handle.blobUID, set, &handle);
        AnimationSetUnload(handle.blobUID, set);
    }
    else if (kind == 1)
    {
        if (auto* package = xBaseNew<zAnimPackage>(&handle))
        {
            package->Init(reinterpret_cast<const Sext::AnimPackage*>(blob.data), handle.blobUID);
            // The look-ups come after Init, which ties the package to the blob, and before it is
            // deactivated.
            ReadPackage(*package, owners);
            package->Deactivate();
        }
    }
    else if (auto* list = xBaseNew<zAnimList>(&handle, reinterpret_cast<const Sext::AnimList*>(blob.data)))
        list->Deactivate();
    // Last, once the object made from the blob has been deactivated, as it may lie in the memory
    // given back here.
    xMemPopBase(level);
    return 0;
}
