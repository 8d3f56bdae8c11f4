// The game's texts: one string table per language, a blob loaded with the
// language's pack, looked up by the hash of a text's key. The first table
// created serves every look-up until it is destroyed.
#pragma once

#include "Engine/World/Entity.h"
#include "Schema/World/StringsAsset.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace NGStrings {

// The text of a key (hashed up to its end or a "}", Util::StringHashBB), and
// its length in bytes when `length` is given; null when the loaded table does
// not hold the key; the fallback text (below) while no table is loaded.
const char* FindString(const char* key, unsigned* length = nullptr);
// The text of a key's hash.
const char* FindString(unsigned id, unsigned* length = nullptr);
// The text of a key of 16-bit characters (the Flash host's keys): the same
// recurrence over the unsigned 16-bit values, up to 0 or a "}".
const char* FindString(const wchar_t* key, unsigned* length = nullptr);

// The key hash of a wide key.
uint32_t WideKeyHash(const wchar_t* key);

// The text every look-up gives while no string table is loaded.
extern const char wrongLangagePacked[];

// Whether `size` bytes at `data` are a whole string table: the counts fit,
// the hashes ascend, every offset starts a string that ends inside the blob.
// False with the reason in `error`.
bool CheckTable(const void* data, size_t size, std::string* error);

} // namespace NGStrings

// Compares two key hashes as unsigned numbers: -1, 0 or 1.
int xTextAssetCompFn(unsigned a, unsigned b);
// The index of `key` among `count` sorted values (a binary search that
// includes both ends), or -1. Values are anything that reads as unsigned (the
// tables' big-endian words too).
template <class Value>
int xTextAssetBinaryLookup(const Value* values, unsigned key, int (*compare)(unsigned, unsigned), unsigned count)
{
    int lo = 0, hi = static_cast<int>(count);
    while (hi > lo)
    {
        const int mid = (lo + hi) / 2;
        const int c = compare(key, static_cast<unsigned>(values[mid]));
        if (c == 0)
            return mid;
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

namespace World {

// The live string table of a StringsAsset blob.
class StringsAssetBlobEntity : public BlobEntity
{
public:
    StringsAssetBlobEntity(EntityHandleBase* handle, const StringsBlobAsset* data);

    // Refused (null, reported) when the blob is no whole table.
    static Entity* Create(EntityHandleBase* handle, StringsBlobAsset* data);
    void Deactivate() override;
    void ReplaceAsset(const Asset*, const Asset*) override {}
    bool IsReplaceable() const override { return false; }

    const StringsBlobAsset* asset;

    // The table that serves the look-ups: the first one created, until it is
    // destroyed; null while none is.
    static bool initialized;
    static StringsAssetBlobEntity* strings;
};

} // namespace World
