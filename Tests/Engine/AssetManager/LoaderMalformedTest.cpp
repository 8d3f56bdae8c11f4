// Malformed game roots: each case breaks one thing of a sound root (a file
// cut short, an offset or size out of range, a record missing) and the whole
// engine runs on it. Every case is reported, nothing of the broken part is
// registered, and the run goes on: the load set still stands by (its domain
// loaded what it could), or no set is made when the boot configuration is gone.
#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/PackFile.h"
#include "Tests/Engine/AssetManager/EngineRunFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using Files = std::map<std::string, Tools::Bytes>;

// SoundRoot's JSON names the pack by this same path, and the cases use it as the key into the file
// map. The two must agree: files[kPack] on a missing key makes an empty entry, and a Store into
// that would write past its end.
constexpr const char* kPack = "l1.pak";

// Where the records of the sound root's pack lie, in bytes from the file's start.
struct PackLayout
{
    // Follows the pack from record to record: the header gives the master table, its first entry
    // the domain table, and the first entry there the parcel and its slice record. Each offset is
    // worked out from the ones before it, so the order of the assignments matters. The first entry
    // is enough because the sound root has one domain with one parcel. Nothing is checked against
    // the pack's size, so the bytes passed in have to be those of a sound pack.
    explicit PackLayout(const Tools::Bytes& pack)
    {
        sectorSize = Load(pack, kHeaderSectorSize);
        // Table positions are stored as sector numbers. With sectors of 2048 bytes, start sector 3
        // means byte 6144. Both factors are widened first, so the product is not limited to 32
        // bits.
        master = size_t(Load(pack, kHeaderStartSector)) * size_t(sectorSize);
        masterEntry = master + sizeof(Loader::TableHeader);
        domainTable = size_t(Load(pack, masterEntry + kEntryStartSector)) * size_t(sectorSize);
        parcelEntry = domainTable + sizeof(Loader::TableHeader);
        parcel = size_t(Load(pack, parcelEntry + kEntryStartSector)) * size_t(sectorSize);
        // Unlike the start sectors, the meta record's position is in bytes and counts from the
        // start of the domain's table, not from the start of the file.
        slices = domainTable + size_t(Load(pack, parcelEntry + kEntryMetaRecord));
        toc = parcel; // the first slice
    }

    // Reads a field as the pack stores it, big-endian whatever the host's byte order. The caller
    // makes sure that four bytes follow the offset.
    static int32_t Load(const Tools::Bytes& bytes, size_t offset) { return Endian::LoadBig<int32_t>(&bytes[offset]); }

    // These offsets come from the loader's own structs and follow them when a field moves. Those
    // of the slice record and the table of contents further down are plain numbers and have to be
    // kept in step by hand.
    static constexpr size_t kHeaderSectorSize = offsetof(Loader::FileHeader, sectorSize);
    static constexpr size_t kHeaderStartSector = offsetof(Loader::FileHeader, startSector);
    static constexpr size_t kHeaderTableSize = offsetof(Loader::FileHeader, tableSize);
    static constexpr size_t kTableEntryCount = offsetof(Loader::TableHeader, entryCount);
    static constexpr size_t kEntryNamePtr = offsetof(Loader::TableEntry, namePtr);
    static constexpr size_t kEntryStartSector = offsetof(Loader::TableEntry, startSector);
    static constexpr size_t kEntrySizeOnDisk = offsetof(Loader::TableEntry, sizeOnDisk);
    static constexpr size_t kEntryAlignment = offsetof(Loader::TableEntry, memoryAlignment);
    static constexpr size_t kEntryMetaCount = offsetof(Loader::TableEntry, metaBlockCount);
    static constexpr size_t kEntryMetaRecord = offsetof(Loader::TableEntry, metaRecord);
    // The slice record: type, size, slice count, then 16-byte slices {type, start, size, align}.
    static constexpr size_t kMetaType = 0;
    static constexpr size_t kMetaSize = 4;
    static constexpr size_t kSliceCount = 8;
    // The first slice begins at byte 16 of the record and has four fields of 4 bytes: its type is
    // at 16, its start at 20 and its size at 24.
    static constexpr size_t kSlice0Type = 16;
    static constexpr size_t kSlice0Size = 24;
    // The table of contents: element count, then 32-byte elements {size, offset, blob size, ...}.
    static constexpr size_t kElementCount = 0;
    // The first element begins at byte 32 of the table of contents, with its size at 32, its
    // offset at 36 and its blob size at 40.
    static constexpr size_t kElement0Size = 32;
    static constexpr size_t kElement0BlobSize = 40;

    int32_t sectorSize;
    size_t master;
    size_t masterEntry;
    size_t domainTable;
    size_t parcelEntry;
    size_t parcel;
    size_t slices;
    size_t toc;
};

// The writing side of PackLayout::Load. It overwrites four bytes in place, so the file keeps its
// length and the other records stay where they were. The offset must leave room for those four
// bytes.
void Store(Tools::Bytes& bytes, size_t offset, int32_t value)
{
    Endian::StoreBig<int32_t>(&bytes[offset], value);
}

// Changes one field of the pack, found from the layout.
std::function<void(Files&)> Field(size_t PackLayout::*record, size_t field, int32_t value)
{
    // The change runs later, on the case's own copy of the files, so the lambda holds its
    // arguments by value. The layout is computed before the store, while the pack is still sound.
    // Field(&L::masterEntry, L::kEntrySizeOnDisk, -5), for example, finds the first entry of the
    // master table and writes -5 into its size.
    return [=](Files& files) {
        Tools::Bytes& pack = files[kPack];
        Store(pack, PackLayout(pack).*record + field, value);
    };
}

// Changes one field of the pack's header.
std::function<void(Files&)> Header(size_t field, int32_t value)
{
    // The header lies at the very start of the pack, so a field's offset in the struct is its
    // offset in the file and no layout is needed.
    return [=](Files& files) { Store(files[kPack], field, value); };
}

// Keeps the first `size` bytes of a file. The size has to be below the file's length, because
// resize would otherwise lengthen it with zero bytes. A size of 0 leaves an empty file in the
// root, which is a different case from a file that has been erased.
std::function<void(Files&)> Cut(const char* file, size_t size)
{
    return [=](Files& files) { files[file].resize(size); };
}

// One way to break the sound root. `breakIt` changes a fresh copy of the files, and `report` is a
// piece of text that has to turn up somewhere in the engine's reports, not a whole message.
struct Case
{
    const char* name;
    std::function<void(Files&)> breakIt;
    const char* report;    // in the reports
    bool loadSet = true;   // a load set is made (it names a domain) and stands by
};

class LoaderMalformed : public Fixtures::EngineRun
{
protected:
    // Builds the root anew on each call, so what one case breaks cannot reach the next. The blob
    // of 3000 zeros makes the parcel long enough for a cut 100 bytes into it to leave it
    // incomplete.
    static Files SoundRoot()
    {
        return Build(Tools::Json::parse(R"({
          "bootIni": { "FirstDomain": "level01" },
          "packs": [ { "path": "l1.pak", "domains": [ { "name": "level01", "parcels": [
            { "kind": "P", "blobs": [ { "uid": 1, "text": "first" }, { "uid": 2, "zeros": 3000 } ] } ] } ] } ]
        })")).Files();
    }
};

TEST_F(LoaderMalformed, EveryBrokenRootIsReportedAndNothingOfItIsRegistered)
{
    using L = PackLayout;
    // The cut inside the parcel needs an absolute position, taken here from a sound pack. The
    // cases made with Field work out their own layout.
    const PackLayout layout(SoundRoot().at(kPack));
    const Case cases[] = {
        {"empty boot.ini", Cut("boot.ini", 0), "'boot.ini' could not be read", false},
        {"no boot.ini", [](Files& f) { f.erase("boot.ini"); }, "'boot.ini' could not be read", false},
        {"no directory", [](Files& f) { f.erase("domainUID.dir"); }, "'domainUID.dir' could not be read"},
        {"directory cut short", Cut("domainUID.dir", 8), "domain directory refused"},
        {"directory entry count past its end",
         [](Files& f) { Store(f["domainUID.dir"], offsetof(Loader::MAPHeader, numEntry), 1000); },
         "domain directory refused"},
        {"directory name outside the file",
         [](Files& f) {
             // The first entry follows the header directly. Its path field is given an offset of 1
             // MiB, far past the end of this small directory.
             Store(f["domainUID.dir"], sizeof(Loader::MAPHeader) + offsetof(Loader::MAPEntry, domainPath), 1 << 20);
         },
         "domain directory refused"},
        {"first domain not in the directory",
         [](Files& f) { f["boot.ini"] = Tools::Bytes{'F', 'i', 'r', 's', 't', 'D', 'o', 'm', 'a', 'i', 'n', '=',
                                                       'n', 'o', 'n', 'e'}; },
         "domain 'none' is not in the domain directory"},
        {"no pack file", [](Files& f) { f.erase(kPack); }, "skipped: the file cannot be opened"},
        {"pack cut inside its header", Cut(kPack, 100), "skipped: reading the pack header"},
        {"pack cut after its header", Cut(kPack, sizeof(Loader::FileHeader)), "master table"},
        {"pack cut inside the parcel", Cut(kPack, layout.parcel + 100), "section of l1.pak refused"},
        {"sector size 0", Header(L::kHeaderSectorSize, 0), "sector size 0"},
        {"negative sector size", Header(L::kHeaderSectorSize, -2048), "sector size -2048"},
        {"master table beyond the file", Header(L::kHeaderStartSector, 1 << 20), "master table"},
        {"master table of 0 bytes", Header(L::kHeaderTableSize, 0), "master table"},
        {"master table larger than the file", Header(L::kHeaderTableSize, 1 << 28), "master table"},
        {"master table counts too many entries", Field(&L::master, L::kTableEntryCount, 1000),
         "section table l1.pak refused"},
        {"domain name outside the master table", Field(&L::masterEntry, L::kEntryNamePtr, 1 << 20),
         "section table l1.pak refused"},
        {"domain table beyond the file", Field(&L::masterEntry, L::kEntryStartSector, 1 << 20), "section table"},
        {"domain table of negative size", Field(&L::masterEntry, L::kEntrySizeOnDisk, -5), "section table"},
        {"domain table counts too many entries", Field(&L::domainTable, L::kTableEntryCount, 1000),
         "section table level01 refused"},
        {"parcel beyond the file", Field(&L::parcelEntry, L::kEntryStartSector, 1 << 12),
         "section of l1.pak refused"},
        {"parcel larger than the file", Field(&L::parcelEntry, L::kEntrySizeOnDisk, 1 << 24),
         "section of l1.pak refused"},
        {"parcel aligned beyond any volume", Field(&L::parcelEntry, L::kEntryAlignment, 1 << 30),
         "no room in the main volume"},
        {"parcel without meta records", Field(&L::parcelEntry, L::kEntryMetaCount, 0), "no slice record"},
        {"meta records outside the table", Field(&L::parcelEntry, L::kEntryMetaRecord, 1 << 20),
         "section table level01 refused"},
        {"slice record of another type", Field(&L::slices, L::kMetaType, 0x58595A00), "no slice record"},
        {"slice record longer than the table", Field(&L::slices, L::kMetaSize, 1 << 20),
         "section table level01 refused"},
        {"slice count past the record", Field(&L::slices, L::kSliceCount, 1000), "slice count outside"},
        {"more data slices than tables of contents", Field(&L::slices, L::kSlice0Type, Loader::SLICE_TYPE_DATA),
         "data slices without a table of contents"},
        {"slices past the parcel", Field(&L::slices, L::kSlice0Size, 1 << 20), "slices run past"},
        {"element count past the table of contents", Field(&L::toc, L::kElementCount, 1000),
         "element count outside"},
        {"elements past their data slice", Field(&L::toc, L::kElement0Size, 1 << 20), "elements run past"},
        {"blob larger than its element", Field(&L::toc, L::kElement0BlobSize, 1 << 20),
         "blob larger than its element"},
    };
    int rootNumber = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reports of the case before would otherwise still be there, and a matching text among
        // them could satisfy this case's search.
        reports.clear();
        Files files = SoundRoot();
        c.breakIt(files);
        root = "/case" + std::to_string(++rootNumber); // a drive of its own for each case
        Install(files);

        Start();
        // A set that stands by ends the wait at once. Where no set is expected there is nothing to
        // wait for, so the engine runs 200 frames and the list of sets must still be empty.
        if (c.loadSet)
            EXPECT_TRUE(StepUntil(Standby)) << Reports();
        else
        {
            Steps(200);
            EXPECT_EQ(FirstLoadSet(), nullptr);
        }
        // These checks do not end the test when they fail, so a failing case still reaches Stop()
        // and the next one starts from a stopped engine.
        EXPECT_NE(Reports().find(c.report), std::string::npos) << Reports();
        // No handle means that no blob was registered, and no bytes in the main volume mean that
        // the memory taken for the broken parcel was given back. Both are read before Stop(),
        // while the entity manager still exists.
        EXPECT_EQ(World::GetEntityManager()->HandleCount(), 0);
        EXPECT_EQ(MainVolumeBytes(), 0);
        Stop();
    }
}

} // namespace
