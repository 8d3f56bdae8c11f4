/*
 * Builds small domain directory files in memory with the content tools' writer and checks how the
 * engine reads them. Lookups go through a bare Directory view laid over the bytes, and Validate
 * has to accept the bytes first, because the view is given a pointer and no size. The refusal
 * tests damage a good file by cutting it or overwriting one field. The last test takes the other
 * path: bytes in a DynaMem block, registered with the global directory manager, then looked up by
 * domain name.
 */
#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Tools/Pack/DirectoryWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Tools::Bytes;

// The directory file in a heap buffer of its exact size (reads past it are caught).
struct File
{
    explicit File(Bytes bytes) : bytes(std::move(bytes)) {}
    // The view points into this File's buffer, so it must not outlive the File.
    Loader::Directory View() const { return Loader::Directory(bytes.data()); }
    bool Valid() const { return Loader::Directory::Validate(bytes.data(), int(bytes.size())); }
    Bytes bytes;
};

// Gives a miss its own text, so a table of cases can expect a missing name the same way it expects
// a path.
std::string PackOf(const Loader::Directory& directory, const char* name)
{
    const Loader::MAPEntry* entry = directory.FindEntry(name);
    return entry ? directory.PackFileName(*entry) : "<none>";
}

TEST(DomainDirectory, LookupsFoldASCIILetterCaseAndTheFirstEntryWins)
{
    // The first two names are equal once case is folded, so a lookup of level01 must give p/l1.pak
    // although the second entry matches its spelling exactly.
    const File file(Tools::WriteDomainDirectory({{"Level01", "p/l1.pak", 1},
                                                 {"level01", "p/x.pak", 2},
                                                 {"Hub_2", "p/hub.pak", 3},
                                                 {"caf\xC9", "p/upper.pak", 4}}));
    ASSERT_TRUE(file.Valid());
    const struct
    {
        const char* name;
        const char* pack;
    } cases[] = {
        {"LEVEL01", "p/l1.pak"},
        {"level01", "p/l1.pak"},
        {"hub_2", "p/hub.pak"},
        {"HUB_2", "p/hub.pak"},
        {"caf\xC9", "p/upper.pak"},
        {"CAF\xC9", "p/upper.pak"},
        {"caf\xE9", "<none>"}, // letters outside A-Z compare as stored
        {"level1", "<none>"},
        {"", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackOf(file.View(), c.name), c.pack) << c.name;
}

TEST(DomainDirectory, AnEmptyDirectoryFindsNothing)
{
    const File file(Tools::WriteDomainDirectory({}));
    // A directory with no entries is still a valid file; only its lookups come back null.
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(file.View().FindEntry("anything"), nullptr);
}

TEST(DomainDirectory, EveryTruncationIsRefused)
{
    const Bytes whole = Tools::WriteDomainDirectory({{"alpha", "a.pak", 0}, {"beta", "b.pak", 0}});
    // The uncut file must pass first, or the refusals below would prove nothing.
    ASSERT_TRUE(File(whole).Valid());
    for (size_t size = 0; size < whole.size(); ++size)
        EXPECT_FALSE(File(Bytes(whole.begin(), whole.begin() + long(size))).Valid()) << size << " bytes";
}

TEST(DomainDirectory, OffsetsAndCountsOutsideTheFileAreRefused)
{
    const Bytes good = Tools::WriteDomainDirectory({{"alpha", "a.pak", 0}});
    // The first entry follows the header directly; its name offset is 8 bytes in and its path
    // offset 12 bytes in.
    const int entry = int(sizeof(Loader::MAPHeader));
    const struct
    {
        const char* what;
        int offset;   // of the big-endian 32-bit field to overwrite
        int32_t value;
    } cases[] = {
        {"negative count", 0, -1},
        {"count beyond the file", 0, 2},
        {"huge count", 0, 0x7FFFFFFF},
        {"name before the file", entry + 8, -4},
        {"name beyond the file", entry + 8, 1000},
        {"path at the file's end", entry + 12, int32_t(good.size())},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy, so exactly one field is wrong at a time.
        Bytes bad = good;
        // Writes the highest byte first: 1000 is 0x3E8 and is stored as 00 00 03 E8, and -4 as FF
        // FF FF FC.
        for (int i = 0; i < 4; ++i)
            bad[size_t(c.offset + i)] = uint8_t(uint32_t(c.value) >> (24 - 8 * i));
        EXPECT_FALSE(File(bad).Valid()) << c.what;
    }
}

TEST(DomainDirectory, RegistrationKeepsASoundFileAndRefusesABadOne)
{
    ASSERT_TRUE(Domains::DynaMemMgr::Create());
    const Bytes good = Tools::WriteDomainDirectory({{"Level01", "p/l1.pak", 1}});
    const auto load = [](const Bytes& bytes) {
        Domains::MemHandle* block = Domains::DynaMem::Acquire(int(bytes.size()), -1,
                                                              Loader::GetMemCallbacks_DomainDirectory(),
                                                              Domains::MEMVOL_IDX_WORK);
        std::memcpy(block->Data(), bytes.data(), bytes.size());
        block->Unlock();
        return block;
    };
    Loader::DomainDirMgr& manager = *Loader::DomainDirectoryManager();

    Domains::MemHandle* bad = load(Bytes(good.begin(), good.end() - 3));
    EXPECT_FALSE(Loader::RegisterDomainUIDDirectory(bad, int(good.size()) - 3));
    EXPECT_EQ(manager.PackFilePath("level01"), nullptr);
    EXPECT_FALSE(Loader::RegisterDomainUIDDirectory(bad, bad->Size() + 1)) << "a size beyond the block";
    // A refused block stays the caller's, so the test releases it here; the accepted one below is
    // not released by hand.
    Domains::DynaMem::Release(bad);

    Domains::MemHandle* file = load(good);
    ASSERT_TRUE(Loader::RegisterDomainUIDDirectory(file, int(good.size())));
    EXPECT_STREQ(manager.PackFilePath("LEVEL01"), "p/l1.pak");
    EXPECT_EQ(manager.PackFilePath("level02"), nullptr);
    EXPECT_EQ(manager.PackFilePath(nullptr), nullptr);

    // The manager is global: it is reset before the heap goes away, so that the registration does
    // not carry over into later tests.
    manager = Loader::DomainDirMgr{};
    Domains::DynaMemMgr::Destroy();
}

} // namespace
