// String tables: the live table of a StringsAsset blob and the look-ups that
// every text of the game goes through.
#include "Engine/UI/NGStrings.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace {

// The table's parts, in place in the blob.
struct TableView
{
    // The parts follow the header in this order, four bytes per hash and per offset: with count 3
    // the hashes start right after the header, the offsets 12 bytes later and the strings 24 bytes
    // later.
    uint32_t count;
    const be<uint32_t>* hashes;
    const be<uint32_t>* offsets;
    const char* strings;
};

// Tests no bounds itself, so CheckTable calls it only after showing that both word arrays fit in
// the blob.
TableView View(const World::StringsBlobAsset* asset)
{
    const uint32_t count = asset->count;
    const auto* words = reinterpret_cast<const be<uint32_t>*>(asset + 1);
    return {count, words, words + count, reinterpret_cast<const char*>(words + 2 * size_t(count))};
}

} // namespace

// Compares instead of subtracting: 0xF0000000 - 1 read as an int is negative and would sort the
// larger hash first.
int xTextAssetCompFn(unsigned a, unsigned b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

namespace NGStrings {

const char wrongLangagePacked[] = "WRONG LANGUAGE PACKED!";

// For a missing key *length is left as it was, so callers must test the returned pointer before
// reading the length.
const char* FindString(unsigned id, unsigned* length)
{
    const World::StringsAssetBlobEntity* table = World::StringsAssetBlobEntity::strings;
    if (!table)
    {
        if (length)
            *length = sizeof wrongLangagePacked - 1;
        return wrongLangagePacked;
    }
    const TableView view = View(table->asset);
    const int i = xTextAssetBinaryLookup(view.hashes, id, xTextAssetCompFn, view.count);
    if (i < 0)
        return nullptr;
    // Offsets count from the start of the string data. Their range is not tested here, since
    // Create runs CheckTable before a table is built. The result points into the blob and lasts no
    // longer than it.
    const char* text = view.strings + uint32_t(view.offsets[i]);
    if (length)
        *length = static_cast<unsigned>(std::strlen(text));
    return text;
}

const char* FindString(const char* key, unsigned* length)
{
    return FindString(Util::StringHashBB(key), length);
}

uint32_t WideKeyHash(const wchar_t* key)
{
    uint32_t h = 0;
    // The mask keeps the low 16 bits where wchar_t is wider, and the sum wraps modulo 2^32. "AB"
    // gives 65 * 131 + 66 = 8581, and so does "AB}"; an empty key gives 0.
    for (; *key && *key != L'}'; ++key)
        h = h * 131u + (static_cast<uint32_t>(*key) & 0xFFFFu);
    return h;
}

const char* FindString(const wchar_t* key, unsigned* length)
{
    return FindString(WideKeyHash(key), length);
}

bool CheckTable(const void* data, size_t size, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (size < sizeof(World::StringsBlobAsset))
        return fail("the blob of " + std::to_string(size) + " bytes is shorter than a string table's header");
    const auto* asset = static_cast<const World::StringsBlobAsset*>(data);
    // Held in 64 bits so that 8 * count cannot wrap: for 0x20000000 strings it would come to 0 in
    // 32 bits and slip through the size test.
    const uint64_t count = uint32_t(asset->count);
    const uint64_t dataStart = sizeof(World::StringsBlobAsset) + 8 * count;
    if (dataStart > size)
        return fail(std::to_string(count) + " strings need " + std::to_string(dataStart) +
                    " bytes of hashes and offsets; the blob has " + std::to_string(size));
    const TableView view = View(asset);
    const size_t dataSize = size - dataStart;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Equal neighbours are refused as well as descending ones; the binary search in FindString
        // relies on this order.
        if (i > 0 && uint32_t(view.hashes[i]) <= uint32_t(view.hashes[i - 1]))
            return fail("the key hashes are not in ascending order at string " + std::to_string(i));
        const uint32_t offset = view.offsets[i];
        // The offset is tested first, as dataSize - offset would otherwise wrap and let memchr run
        // past the blob.
        if (offset >= dataSize || !std::memchr(view.strings + offset, 0, dataSize - offset))
            return fail("string " + std::to_string(i) + " (offset " + std::to_string(offset) +
                        ") does not end inside the blob");
    }
    return true;
}

} // namespace NGStrings

namespace World {

bool StringsAssetBlobEntity::initialized = false;
StringsAssetBlobEntity* StringsAssetBlobEntity::strings = nullptr;

StringsAssetBlobEntity::StringsAssetBlobEntity(EntityHandleBase* handle, const StringsBlobAsset* data)
    : BlobEntity(handle), asset(data)
{
    typeID = handle->typeID;
    if (!initialized)
    {
        initialized = true;
        strings = this;
    }
}

Entity* StringsAssetBlobEntity::Create(EntityHandleBase* handle, StringsBlobAsset* data)
{
    std::string error;
    if (!NGStrings::CheckTable(data, size_t(handle->blobSize), &error))
    {
        OSReport("Strings: string table 0x%016llX refused: %s\n", UidOf(handle), error.c_str());
        return nullptr;
    }
    return NewEntityInBlock<StringsAssetBlobEntity>(sizeof(StringsAssetBlobEntity), 16, eMemMgrTag_Strings, handle,
                                                    data);
}

void StringsAssetBlobEntity::Deactivate()
{
    // Another table still alive is not promoted: look-ups give the fallback text until the next
    // one is constructed. The statics must be cleared before the block is destroyed, or look-ups
    // would follow a dead pointer.
    if (strings == this)
    {
        initialized = false;
        strings = nullptr;
    }
    DestroyEntityBlock(this);
}

namespace {

Util::RTTID_CreateRegistration s_stringsCreate("StringsAsset",
                                               &CreateEntry<StringsBlobAsset, &StringsAssetBlobEntity::Create>);

} // namespace

} // namespace World
